/*
 * Switches the program between an online and an offline controller link, keeping the link flag,
 * status panel, enabled commands and ready mark in the registry in step. Going online also marks
 * parameters for sending again; going offline may first report an error and removes two files. The
 * machine panel is handled apart from this by ShowMachineBusy.
 */
#include "ConnectionStatus.h"
#include "ProgramRoot.h"

#include <QFile>

#include "Views.h"
#include "ErrorReporter.h"
#include "MachineSettings.h"
#include "MachineState.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "ProgramRoot.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "Texts.h"
#include "Startup.h"
#include "MachineStatusView.h"
#include "Settings.h"

ConnectionStatus& TheConnectionStatus() { return ProgramRoot::Current().Part<ConnectionStatus>(); }

namespace {

// Commands that need the controller; re-homing and the waits for inputs only
// go off with the link (the next check gives them back).
constexpr Setting kLinkCommands[] = {Setting::ControllerCommands, Setting::FactoryResetCommand,
                                     Setting::DigitizingCommand};
constexpr Setting kOfflineOnly[] = {Setting::RehomingCommand, Setting::WaitForZ, Setting::WaitForStart,
                                    Setting::WaitForSpindle, Setting::WaitForClamping};

// Parameters that the next homing and job start send again.
void ForceResend()
{
    ChangeSettings().Resend(Resend::HomingParams).Resend(Resend::Speeds).Resend(Resend::ToolPlungeSpeeds);
    ChangeSettings().Resend(Resend::ToolFeedSpeeds).Resend(Resend::ToolWbd).Resend(Resend::ToolLiftSpeeds);
    const struct {
        int first, last;
    } ranges[] = {{58, 60}, {34, 48}, {723, 725}};
    // Both ends count: {58, 60} resets entries 58, 59 and 60.
    for (const auto& r : ranges)
        for (int i = r.first; i <= r.last; ++i)
            ParamTable[i].lastSent = -1;
    // The count is held to 0 to 30. With 4 tools, the entries from P_WE1 to P_WE1 + 3 are reset,
    // and likewise in the other three families.
    const int tools = qBound(0, TheMachineState().toolCount, 30);
    for (int family : {P_WE1, P_WV1, P_WBD1, P_WAU1})
        for (int t = 0; t < tools; ++t)
            ParamTable[family + t].lastSent = -1;
}

void ShowPanel(int panel, int textId, bool ownerDrawn = false)
{
    TheViews().SetStatusPanel(panel, GetText(TEXT_MESSAGES, textId), ownerDrawn);
}

void RemoveIfPresent(const QString& path)
{
    if (QFile::exists(path))
        QFile::remove(path);
}

} // namespace

void SetConnectionOnline()
{
    ProtocolLog(QStringLiteral("Connection online"));
    TheConnectionStatus().linkOffline = false;
    ShowPanel(STATUS_PANEL_LINK, 21);
    for (Setting s : kLinkCommands)
        TheMachineSettings().SetEnabled(s, true);
    ForceResend();
    TheViews().ResetJobPosition();
    // While the drives are not ready, the registry mark keeps its value.
    if (!TheMachineStatus().drivesNotReady)
        RegistryWrite(REG_MACHINE_READY, 1);
}

namespace {
// Set while the loss is being reported: the error box takes the link offline
// itself; when it could not push its mode (full stack) that inner call must
// not report the loss once more.
struct OfflineReport {
    bool reporting = false;
};
} // namespace

void SetConnectionOffline()
{
    bool& reporting = ProgramRoot::Current().Part<OfflineReport>().reporting;
    const int mode = Zustand(ZUSTAND_REQUEST);
    // The loss is reported only on the change from online, and only when idle or with a job
    // loaded; in other modes the link goes offline without this box. The flag is still unset here,
    // so the test must come before the steps below.
    if (!TheConnectionStatus().linkOffline && !reporting && (mode == MODE_IDLE || mode == MODE_JOB_LOADED)) {
        reporting = true;
        ShowErrorMessage(100, 0, 0);
        reporting = false;
    }
    ProtocolLog(QStringLiteral("Connection offline"));
    TheConnectionStatus().linkOffline = true;
    ShowPanel(STATUS_PANEL_LINK, 22);
    for (Setting s : kLinkCommands)
        TheMachineSettings().SetEnabled(s, false);
    for (Setting s : kOfflineOnly)
        TheMachineSettings().SetEnabled(s, false);
    TheViews().ResetJobPosition();
    RemoveIfPresent(TheStartup().lenPath);
    RemoveIfPresent(TheStartup().rdyPath);
    RegistryWrite(REG_MACHINE_READY, 0);
}

void NoteMachineBusy(bool busy) { TheConnectionStatus().machineBusy = busy; }

// Drives that are not ready outrank the given state. A state other than 0 or 1, such as 2, then
// leaves the flag and the panel as they are and only repaints.
void ShowMachineBusy(int state)
{
    if (TheMachineStatus().drivesNotReady) {
        TheConnectionStatus().machineBusy = false;
        ShowPanel(STATUS_PANEL_MACHINE, 144, true);
    } else if (state == 0) {
        TheConnectionStatus().machineBusy = false;
        ShowPanel(STATUS_PANEL_MACHINE, 28);
    } else if (state == 1) {
        TheConnectionStatus().machineBusy = true;
        ShowPanel(STATUS_PANEL_MACHINE, 29);
    }
    TheViews().RepaintStatusBar();
}
