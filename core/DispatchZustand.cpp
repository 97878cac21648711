// The per-tick dispatcher: one step of the current mode by its record (see
// ModeRegistry.h), then the parameter save of the integration variants and the
// report of the mode to State.
#include "CoreModes.h"
#include "Views.h"
#include "ErrorReporter.h"
#include "MachineMessages.h"
#include "ModeRegistry.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "Registry.h"
#include "RemoteControl.h"
#include "ZeroPoint.h"

int32_t g_LastReportedMode = -1;
bool g_JobReloadPending = false;
int32_t g_AngleScalingStep = 0;

extern ModeHandler g_HandoverPolls;

namespace {

// One step of the current mode's record, then what its flags add. Returns
// false when the tick ends without the work after it.
bool RunCurrentMode()
{
    const ModeRecord* record = FindModeRecord(g_CurrentMode);
    if (!record)
        return true;
    const ModeFlags flags = record->flags;
    if (record->tick) {
        // The step may register records itself: it runs from a copy.
        const ModeTick tick = record->tick;
        if (!tick())
            return false;
    }
    if (flags.machineMessages)
        ShowMachineMessages(true);
    if (flags.pollsHandover) {
        if (g_HandoverPolls)
            g_HandoverPolls();
        SendPendingZeroPoint();
    }
    if (flags.pollsRemote)
        PollRegistryCommand();
    return true;
}

void SaveParametersAfterRun()
{
    const int oem = Param(P_OEM);
    if (oem != 6 && oem != 7)
        return;
    const bool jobRunEnded = g_LastReportedMode == MODE_JOB_RUN && g_CurrentMode == MODE_JOB_LOADED;
    const bool toolChangeEnded =
        g_LastReportedMode == MODE_TOOL_CHANGE && g_CurrentMode != MODE_TOOL_CHANGE;
    if (jobRunEnded || toolChangeEnded)
        TheViews().ParamSichernClick();
}

void ReportMode()
{
    constexpr int kReloadPendingState = 19;
    if (g_JobReloadPending) {
        if (g_LastReportedMode != kReloadPendingState) {
            RegistryWrite(REG_STATE, kReloadPendingState);
            g_LastReportedMode = kReloadPendingState;
        }
        return;
    }
    if (g_CurrentMode != g_LastReportedMode) {
        RegistryWrite(REG_STATE, g_CurrentMode);
        g_LastReportedMode = g_CurrentMode;
    }
}

} // namespace

void DispatchZustand()
{
    if (!g_DispatchStopped && g_CurrentMode >= 0 && g_CurrentMode <= MODE_LAST) {
        if (!RunCurrentMode())
            return;
    }
    SaveParametersAfterRun();
    ReportMode();
}

void DispatchOpenBox()
{
    if (g_CurrentMode == MODE_QUESTION || g_CurrentMode == MODE_ERROR_BOX)
        DispatchZustand();
}

void ResetProgramModes()
{
    g_CurrentMode = MODE_IDLE;
    g_ModeStackDepth = 0;
    g_DispatchStopped = 0;
    g_LastReportedMode = -1;
    g_JobReloadPending = false;
    g_AngleScalingStep = 0;
    ResetNewsMode();
    ResetBackupMode();
    ResetRemoteControl();
}
