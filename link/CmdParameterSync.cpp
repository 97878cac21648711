// CMD_PARAMETER_SYNC: the configuration download. Every changed controller
// setting as a configuration line, the accessory switches, the lines of
// korvant.dfl and the changed signal assignments; or, when none of that changed
// and the controller keeps parameters, the flagged parameters.
//   Start -> AwaitWindow -> SendLine <-> AwaitLine -> the completion sequence
//     (family 0 keeping parameters: -> the flagged parameters from their "&V0" query)
//   Start, nothing changed, controller keeps parameters -> CMD_WRITE_PARAMETERS from its start
//   Start, offline or nothing to send -> end of the request
#include <QFile>

#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerSteps.h"
#include "core/Views.h"
#include "core/Home.h"
#include "core/MachineSettings.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProtocolLog.h"
#include "core/SignalTables.h"
#include "files/AxisLimits.h"
#include "core/MachineStatusView.h"
#include "link/MachineStatus.h"
#include "files/KeyFiles.h"

namespace {

enum ParameterSyncState : int32_t { kStart = 1, kAwaitWindow, kSendLine, kAwaitLine };

// Ties a configuration line to the parameter that supplies its number, so a new setting needs just
// a table row. The value is passed as long, which is why each format must hold exactly one %ld.
struct SettingLine {
    const char* format;  // with one %ld
    int param;
};

// Step 2: axis settings sent when they differ from what was last sent.
constexpr SettingLine kAxisLines[] = {
    {"#ZX,%ld\r", P_AZX},       {"#ZY,%ld\r", P_AZY},       {"#ZZ,%ld\r", P_AZZ},
    {"#NX,%ld\r", P_ANX},       {"#NY,%ld\r", P_ANY},       {"#NZ,%ld\r", P_ANZ},
    {"#YX,%ld\r", P_FX},        {"#YY,%ld\r", P_FY},        {"#YZ,%ld\r", P_FZ},
    {"#UX,%ld\r", P_SPIELX},    {"#UY,%ld\r", P_SPIELY},    {"#UZ,%ld\r", P_SPIELZ},
    {"#UU,%ld\r", P_SPIELU},    {"#OX,%ld\r", P_OFFSETX},   {"#OY,%ld\r", P_OFFSETY},
    {"#OZ,%ld\r", P_OFFSETZ},
};
// Kept apart from kAxisLines because BuildDownload queues these after the C23 and C45 lines.
constexpr SettingLine kFourthAxisLines[] = {
    {"#ZU,%ld\r", P_X4AZ}, {"#NU,%ld\r", P_X4AN}, {"#YU,%ld\r", P_X4F},
};
// Step 4: per-axis speeds of newer controllers.
constexpr SettingLine kSpeedLines[] = {
    {"#MX,%ld\r", P_GMX},  {"#MY,%ld\r", P_GMY},  {"#MZ,%ld\r", P_GMZ},  {"#MU,%ld\r", P_X4GM},
    {"#RX,%ld\r", P_RMPX}, {"#RY,%ld\r", P_RMPY}, {"#RZ,%ld\r", P_RMPZ}, {"#RU,%ld\r", P_X4RMP},
    {"#SX,%ld\r", P_GSX},  {"#SY,%ld\r", P_GSY},  {"#SZ,%ld\r", P_GSZ},  {"#SU,%ld\r", P_X4GS},
};

// Accessory switches: one line each, 1 when the dialog's box is checked.
struct AccessoryLine {
    int number;
    Setting box;
    // For such a row BuildDownload adds the C35 line straight after the switch line, and only when
    // the box is checked.
    bool probeConfig;  // followed by the C35 line when checked
};
constexpr AccessoryLine kAccessories[] = {
    {492, Setting::Macros, false},        {486, Setting::Digitizing, true}, {496, Setting::RotaryEngraving, false},
    {47, Setting::InputMessages, false}, {483, Setting::Plasma, false},    {489, Setting::FourthAxis, false},
};

// Compared with the length of the whole queue, so the lines BuildDownload has already queued use
// up part of the 80.
constexpr int kDflQueueLimit = 80;
// Counted without the CR; with it, the longest line taken from the file has 50 characters.
constexpr int kDflLineChars = 49;

// Compares with the value last recorded as sent, so a setting that was altered and then put back
// counts as unchanged.
bool Changed(int param) { return ParamTable[param].value != ParamTable[param].lastSent; }

// Queues a line for each table row whose parameter differs from its last sent value. N is deduced
// from the array, so tables of different length share this code.
template <size_t N>
void QueueChanged(const SettingLine (&lines)[N])
{
    for (const SettingLine& line : lines) {
        if (Changed(line.param)) {
            QueueLineF(line.format, static_cast<long>(Param(line.param)));
            // Recorded as soon as the line is queued, not when the controller replies. From here
            // on Changed() is false for this parameter until its value moves again.
            ChangeSettings().Sent(line.param);
        }
    }
}

// Family 0 with older firmware knows one speed set for all axes: the common
// value is compared with the last sent value of its X parameter.
void QueueCommonSpeed(const char* format, int32_t common, int param)
{
    if (common != ParamTable[param].lastSent) {
        QueueLineF(format, static_cast<long>(common));
        // Stores the common value, not the parameter's own. If X is 3000 and the common limit
        // 2500, 2500 is recorded, and the next comparison with 2500 queues nothing.
        ChangeSettings().LastSent(param, common);
    }
}

// The C35 value depends on the firmware alone. BuildDownload can queue this line up to three
// times: for digitizing, the length sensor and the probe options.
void QueueProbeConfig() { QueueLine(FirmwareTakesProbeConfig() ? "#C35,7\r" : "#C35,3\r"); }

// Maps P_X4PROG to a letter: 0 gives 'U', 3 gives 'A', 6 gives 'E'. Without a fourth axis, or with
// a value outside 0 to 6, the result is 0. The range check must come before the index is used.
int32_t FourthAxisLetter()
{
    static const char kLetters[] = "UVWABCE";
    const int32_t k = Param(P_X4PROG);
    return TheMachineState().has4thAxis && k >= 0 && k <= 6 ? kLetters[k] : 0;
}

// Extra configuration lines the machine's installer put into korvant.dfl in
// the home folder. Only whole configuration lines ('#') that fit a queue entry
// are sent, each one logged.
void QueueDflLines()
{
    QFile file(HomePath(QStringLiteral("korvant.dfl")));
    // The file is optional: if it cannot be opened, the download simply goes on without extra
    // lines.
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Tested before each read, so no further line is taken from the file once the queue holds 80
    // entries.
    while (QueueLength() < kDflQueueLimit) {
        // At most 1024 bytes come back per call. A longer line arrives without its line feed, and
        // the test below then ends the reading altogether.
        QByteArray line = file.readLine(1024);
        if (!line.endsWith('\n'))
            break;  // end of file, or a last line without its line feed
        // Removes the LF and then one CR, so files with either kind of line ending give the same
        // text.
        line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        // A CR left inside the text would end the command early and put a second one into the same
        // queue entry. Empty lines fail the '#' test and are logged as not sent too.
        if (!line.startsWith('#') || line.size() > kDflLineChars || line.contains('\r')) {
            ProtocolLog(QStringLiteral("korvant.dfl: line not sent: ") + QString::fromLatin1(line));
            continue;
        }
        ProtocolLog(QStringLiteral("korvant.dfl: ") + QString::fromLatin1(line));
        // The CR that ends a command was removed with the line ending, so it is put back here.
        QueueLine((line + '\r').constData());
    }
}

// Queues the changed inputs, then the changed outputs, and updates the options that depend on
// them. It must run before QueuePorts, which reads output218Assigned.
void QueueSignals()
{
    // Rebuilt from the whole input table on each download, so it drops to false once none of
    // inputs 235 to 238 has a port.
    LinkMachineStatus().hasReferenceSwitches = false;
    for (int i = 0; i < SignalTableLength(TheSignalTables().inputs); ++i) {
        const EZSignalTyp& s = TheSignalTables().inputs[i];
        if (s.number == 0)  // a signal without text: nothing to send
            continue;
        // Inputs 235 to 238, both ends included.
        const bool referenceSwitch = s.number >= 235 && s.number <= 238;
        if (s.changed) {
            if (s.number == 221) {
                // An unassigned probe input (no port) takes the probing options away.
                const bool assigned = s.port != 0;
                LinkMachineStatus().hasProbeInput = assigned;
                if (!assigned) {
                    // Overrides the value BuildDownload set earlier from the firmware, which is
                    // why the signals are queued after the probe options.
                    LinkMachineStatus().hasSurfaceProbe = false;
                    TheMachineSettings().SetOn(Setting::Probe, false);
                    TheMachineSettings().SetOn(Setting::ProbePlate, false);
                }
                TheMachineSettings().SetEnabled(Setting::Probe, assigned);
                TheMachineSettings().SetEnabled(Setting::ProbePlate, assigned);
            }
            QueueLineF("#I%d,%d,%d,%d\r", int(s.number), int(s.port), int(s.bit), int(s.inverted));
            MarkSignalSent(TheSignalTables().inputs, i);
            LinkSession().configLinesQueued = 1;
            // A reassigned reference switch voids the present reference, even if only its bit or
            // its inversion changed.
            if (referenceSwitch)
                TheMachineState().machineReferenced = 0;
        }
        // Stands outside the changed test on purpose: a switch that was assigned long ago and is
        // not sent again still counts.
        if (referenceSwitch && s.port != 0)
            LinkMachineStatus().hasReferenceSwitches = true;
    }
    // Both homing commands follow the flag just rebuilt; one assigned reference switch is enough
    // to enable them.
    TheMachineSettings().SetEnabled(Setting::RehomingCommand, LinkMachineStatus().hasReferenceSwitches);
    TheMachineSettings().SetEnabled(Setting::HomingCommand, LinkMachineStatus().hasReferenceSwitches);

    for (int i = 0; i < SignalTableLength(TheSignalTables().outputs); ++i) {
        const EZSignalTyp& s = TheSignalTables().outputs[i];
        // Unlike the input loop, this can skip unchanged entries at once, because nothing here is
        // collected over the whole table.
        if (s.number == 0 || !s.changed)
            continue;
        QueueLineF("#Q%d,%d,%d,%d\r", int(s.number), int(s.port), int(s.bit), int(s.inverted));
        MarkSignalSent(TheSignalTables().outputs, i);
        LinkSession().configLinesQueued = 1;
        if (s.number == 218)
            LinkMachineStatus().output218Assigned = s.port != 0;
    }
}

// Family 0 gets no C50 line, and family 2 leaves before the second port and the extended I/O flag.
// Only the remaining families can go through all of it.
void QueuePorts()
{
    if (TheMachineState().controllerFamily != 0 && Changed(P_LPT1PORT)) {
        QueueLineF("#C50,%ld\r", static_cast<long>(Param(P_LPT1PORT)));
        ChangeSettings().Sent(P_LPT1PORT);
        LinkSession().configLinesQueued = 1;
    }
    if (TheMachineState().controllerFamily == 2)
        return;
    // Outputs 234 to 241 on the bits of the second parallel port.
    if (TheSignalTables().lpt2Address != 0 && !TheMachineStatus().controllerUsb) {
        // Bit 0 becomes output 234 and bit 7 output 241. These eight lines have no changed test,
        // so they go out with each download while an address is set and the link is not USB.
        for (int bit = 0; bit < 8; ++bit)
            QueueLineF("#Q%d,%ld,%d,0\r", 234 + bit, static_cast<long>(TheSignalTables().lpt2Address), bit);
        LinkSession().configLinesQueued = 1;
    }
    // The flag is only ever raised here. A download without a second port or output 218 leaves it
    // as it was.
    if (Param(P_LPT2PORT) != 0 || LinkMachineStatus().output218Assigned)
        LinkMachineStatus().extendedIoAvailable = true;
}

// Fills the queue in sending order: "@M0", settings, accessory switches, korvant.dfl, signals,
// ports and finally "#W". Numeric settings go out mostly on change, switches each time. Besides
// queueing, it marks values as sent and updates option flags, so calling it twice does not give
// the same queue.
void BuildDownload()
{
    const MachineSettings& settings = TheMachineSettings();
    ClearQueue();
    QueueLine("@M0\r");
    QueueChanged(kAxisLines);
    if (Changed(P_TAKTLAENGE)) {
        // Sent as ten times the parameter: 5 goes out as 50. The unscaled parameter is what gets
        // compared and marked as sent.
        QueueLineF("#C23,%ld\r", static_cast<long>(Param(P_TAKTLAENGE)) * 10);
        ChangeSettings().Sent(P_TAKTLAENGE);
    }
    if (Changed(P_TAKTINV)) {
        QueueLineF("#C45,%d\r", Param(P_TAKTINV) != 0 ? 1 : 0);
        ChangeSettings().Sent(P_TAKTINV);
    }
    QueueChanged(kFourthAxisLines);

    // Must come before the family 0 branch below, which reads maxSpeed, ramp and startSpeed from
    // the common limits.
    ComputeCommonAxisLimits();
    // Exactly one of the two speed formats is sent: per axis for other families and for family 0
    // from firmware 16000, otherwise the common set.
    if (TheMachineState().controllerFamily != 0 || TheMachineStatus().controllerFirmwareVersion >= 16000) {
        QueueChanged(kSpeedLines);
    } else {
        QueueCommonSpeed("#M%ld\r", TheCommonAxisLimits().maxSpeed, P_GMAX);
        QueueCommonSpeed("#R%ld\r", TheCommonAxisLimits().ramp, P_RMPX);
        QueueCommonSpeed("#S%ld\r", TheCommonAxisLimits().startSpeed, P_GSX);
    }
    QueueLine(Param(P_NOGRAFIKECHTZ) == 1 ? "#C52,153\r" : "#C52,53\r");
    if (TheMachineState().controllerFamily == 0 && TheMachineStatus().controllerFirmwareVersion >= 16055 && Changed(P_EAKARTE)) {
        QueueLineF("#C42,%d\r", static_cast<int>(Param(P_EAKARTE)));
        ChangeSettings().Sent(P_EAKARTE);
    }
    // Called before the C36 line is chosen, because that line follows controllerKeysEnabled rather
    // than P_SS itself.
    NoteControllerKeys(Param(P_SS) != 0);
    QueueLine(TheKeyAssignments().controllerKeysEnabled ? "#C36,2\r" : "#C36,0\r");

    for (const AccessoryLine& a : kAccessories) {
        const bool on = settings.On(a.box);
        QueueLineF("#C%d,%d\r", a.number, on ? 1 : 0);
        if (on && a.probeConfig)
            QueueProbeConfig();
    }
    if (Param(P_POSANZ))
        TheViews().PosInfoUpdate(4, FourthAxisLetter());
    QueueLineF("#C497,%d\r", settings.On(Setting::Tangential) ? 1 : 0);
    // Three values: 0 for no tool changer, 1 for one, and 2 when it sits on the fourth axis of a
    // family 0 controller.
    if (settings.On(Setting::ToolChanger))
        QueueLine(settings.On(Setting::ToolChangerOnFourthAxis) && TheMachineState().controllerFamily == 0 ? "#C495,2\r"
                                                                                          : "#C495,1\r");
    else
        QueueLine("#C495,0\r");
    if (settings.On(Setting::LengthSensor)) {
        QueueLine("#C490,1\r");
        QueueProbeConfig();
    } else {
        QueueLine("#C490,0\r");
    }
    // The two probe options share one switch; either of them is enough for "#C491,1".
    if (settings.On(Setting::Probe) || settings.On(Setting::ProbePlate)) {
        QueueLine("#C491,1\r");
        LinkMachineStatus().hasSurfaceProbe = FirmwareTakesProbeConfig();
        QueueProbeConfig();
    } else {
        QueueLine("#C491,0\r");
    }
    QueueLineF("#C487,%d\r", settings.On(Setting::DoubleHead) ? 1 : 0);
    // "@M0" takes up one entry, so a length above 1 means at least one configuration line is
    // waiting. The C52 line has no condition and already satisfies this.
    if (QueueLength() > 1)
        LinkSession().configLinesQueued = 1;

    // The file's lines follow the dialog's settings, so where both name the same number the
    // controller receives the file's line last.
    QueueDflLines();
    QueueSignals();
    QueuePorts();
    // "#W" has to be the last entry, behind all the configuration lines it follows up. The flag is
    // reset afterwards so that the next download starts from 0.
    if (LinkSession().configLinesQueued)
        QueueLine("#W\r");
    LinkSession().configLinesQueued = 0;
}

// Each call does the work of one state and returns. kSendLine and kAwaitLine alternate, one queue
// entry per round, until AdvanceQueue reports the end of the queue.
void ParameterSyncStep()
{
    switch (Sequencer().state) {
    case kStart:
        if (TheConnectionStatus().linkOffline) {
            EndRequest(true);
        } else if (ControllerSetupChanged() || AccessoriesChanged()) {
            OpenWaitBox(0);
            Sequencer().state = kAwaitWindow;
        } else if (Param(P_PCC) && TheMachineStatus().controllerFirmwareVersion >= 10010) {
            // Nothing differs, so no configuration is sent; the request turns into the parameter
            // write, which needs P_PCC and firmware 10010 or later.
            ContinueAs(CMD_WRITE_PARAMETERS);
        } else {
            EndRequest(true);
        }
        break;
    case kAwaitWindow:
        // The download waits here, without a time limit of its own, until the start-up window is
        // no longer pending.
        if (Sequencer().startupWindowPending)
            break;
        SetWaitBoxText(19);
        // Tested again because the flags may have been cleared since kStart while this state was
        // waiting for the window.
        if (!ControllerSetupChanged() && !AccessoriesChanged()) {
            ContinueInCheckCompletion();
            break;
        }
        // Cleared before the queue is built, so a flag raised during the transfer is not wiped out
        // by this download.
        ChangeSettings().ControllerSetup(false).Accessories(false);
        BuildDownload();
        Sequencer().queueIndex = 0;
        Sequencer().state = kSendLine;
        break;
    case kSendLine:
        SendQueueEntry(kAwaitLine);
        break;
    case kAwaitLine:
        // Configuration lines are timed with TransferLimit() instead of the default limit of
        // AwaitReply().
        if (!AwaitReply(TransferLimit()))
            break;
        // False means entries remain, so the next one is sent; true means the last line was
        // answered and the request moves on to its follow-up.
        if (!AdvanceQueue(false))
            Sequencer().state = kSendLine;
        else if (TheMachineState().controllerFamily == 0 && Param(P_PCC) && TheMachineStatus().controllerFirmwareVersion >= 10010)
            ContinueInFlaggedParameterWrite();
        else
            ContinueInCheckCompletion();
        break;
    default:
        break;
    }
}

} // namespace

extern const RequestMachine kParameterSyncRequest = {CMD_PARAMETER_SYNC, "Commands : Parameter Abgleich",
                                                     ParameterSyncStep, kStart};
