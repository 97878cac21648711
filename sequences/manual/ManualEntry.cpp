// States 0..8: the entry (speed slots, "@M1", positions), READY online and
// the stop of a continuous move.
//   0 entry ─▶ 1 send a list line ⇄ 2 its reply ─▶ 3 "@M1" ─▶ 4 its reply
//   (positions requested) ─▶ 5 shown ─▶ 6 READY; 0 ─▶ 3 without a list,
//   0 ─▶ 74 offline. 7 "@B" ─▶ 8 its reply ─▶ 14 (one axis) or 86 (X and Y).
#include <cstring>

#include "Manual.h"
#include "ManualInternal.h"
#include "ManualView.h"
#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/KeyState.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/Registry.h"
#include "core/UiHelpers.h"
#include "core/Units.h"
#include "core/ZeroPoint.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/MachineFacts.h"

namespace manual {

namespace {

// The reply state compares listIndex with this bound before it looks at the next line's first
// character.
constexpr int kListLines = MAN_LIST_LINES;

// The speed slots in the order of their lines.
struct SpeedSlot {
    int slot;
    int param;
};
constexpr SpeedSlot kSpeedSlots[] = {
    {80, P_GM1X}, {81, P_GM1Y}, {82, P_GM1Z}, {83, P_X4GM1}, {84, P_GM2X},
    {85, P_GM2Y}, {86, P_GM2Z}, {87, P_X4GM2}, {89, P_GABX},
};

const char* const kFourthAxisLetters[] = {"U", "V", "W", "A", "B", "C", "E"};

// The list holds at most 12 lines: "@M0", nine speed slots, "#NU" and "#PU". With the empty line
// that ends it, commandList needs 13 entries, so a new line here needs room there as well.
void BuildCommandList()
{
    int n = 0;
    Format(TheManual().commandList[n++], "@M0\r");
    // Only speeds that differ from lastSent get a line. With one changed speed and no fourth-axis
    // lines the list is just "@M0" and that "#G" line.
    for (const SpeedSlot& s : kSpeedSlots)
        if (Param(s.param) != ParamTable[s.param].lastSent)
            Format(TheManual().commandList[n++], "#G%d,%ld\r", s.slot, long(Param(s.param)));
    for (const SpeedSlot& s : kSpeedSlots)
        ChangeSettings().Sent(s.param);
    if (TheMachineStatus().techRotaryOn && Param(P_RAENA)) {
        // Called before the line is formatted, so that "#NU" carries P_X4AN as it stands
        // afterwards.
        UpdateRotaryCircumference();
        Format(TheManual().commandList[n++], "#NU,%ld\r", long(Param(P_X4AN)));
    }
    // The fourth axis turns as a rotary axis: its count starts again at 0.
    if (TheManual().rotaryAxisMode)
        Format(TheManual().commandList[n++], "#PU,0\r");
    // The empty line is the end mark that EntryGroup looks for after each reply.
    TheManual().commandList[n][0] = 0;
    TheManual().listIndex = 0;
}

void Entry()
{
    for (int32_t& p : TheManual().shownMachinePos)
        p = kNotShown;
    TheManual().prevDrivesNotReady = TheMachineStatus().drivesNotReady;
    // The work-area limits count only on a referenced and homed machine with the link up, and only
    // if P_MBC asks for them. The handwheel's SoftLimitAxis tests this flag, and with it both
    // velocity clamps and the shortening of steps.
    TheManual().softLimitsActive = TheMachineState().machineReferenced && !TheConnectionStatus().linkOffline && TheMachineState().homingCompleted ? Param(P_MBC) != 0 : false;
    TheManual().jogReleased = 1;
    SaveNumLock();
    if (TheMachineState().hasLengthSensor && Param(P_WLENA))
        UpdateReferenceToolLength();
    TheOutputSwitches().coolantOn = TheOutputSwitches().spindleOn = false;
    ManualWatchdog(0);
    TheManual().stopRequested = 0;
    // Keys held, deferred or waiting in a run that ended otherwise are gone:
    // a jog deferred there must not start in this one.
    TheManual().heldJogKey = TheManual().deferredJogKey = TheManual().waitingKey = 0;

    CreatePanel();
    SetJogCaptionsByOrientation();
    ManualView* v = View();
    if (v && Param(P_ZAXDIS))
        v->SwapZCaptions();
    if (Param(P_DREH360)) {
        TheManual().fourthAxisLowerLimit = -double(Param(P_X4OFF));
        // The range is always P_X4AN wide and P_X4OFF shifts it: 36000 with an offset of 9000
        // gives -9000 to 27000.
        TheManual().fourthAxisUpperLimit = double(Param(P_X4AN)) - Param(P_X4OFF);
    }
    if (v) {
        v->SetStepItem(CurrentStepIndex());
        v->SetEndlessReset(Param(P_ENDLESSRST) == 1);
    }
    // Must be read before the next call notes the window as closed.
    TheManual().posInfoWasOpen = TheMachineState().posInfoOpen;
    NotePositionWindowOpen(false);
    ShowAllAxes();
    Controller().Forget();
    Controller().ForgetEvent(4);
    if (v) {
        if (!TheMachineState().has4thAxis)
            v->HideFourthAxis();
        else if (Param(P_X4PROG) >= 0 && Param(P_X4PROG) <= 6)
            v->SetFourthAxisLetter(QString::fromLatin1(kFourthAxisLetters[Param(P_X4PROG)]));
    }

    // Rotary mode needs the list even when no speed is pending, because "#PU,0" travels in it.
    if (ResendPending(Resend::Speeds) || TheManual().rotaryAxisMode) {
        BuildCommandList();
        TheManual().state = MAN_SEND_LIST;
        ChangeSettings().Resend(Resend::Speeds, false);
    } else {
        TheManual().state = MAN_SEND_M1;
    }
    // Tested after the choice above, so that offline wins over both online ways.
    if (TheConnectionStatus().linkOffline)
        TheManual().state = MAN_READY_OFFLINE;
    // Without a panel there is nothing to wait for.
    TheManual().panelPending = v != nullptr;
    AcknowledgeControllerStatus();
    if (v)
        v->StartShowTimer();
    HandwheelEntry();
}

void Ready()
{
    // The time is first set when "@M1" goes out, so the first "$L87" follows more than 5 s after
    // it.
    if (Param(P_SELPING) && Now() - TheManual().periodicNudgeTime > 5000) {
        TheManual().periodicNudgeTime = Now();
        Controller().ForgetEvent(1);
        Controller().Ask("$L87,u1\r");
    }
    if (Controller().PositionAnswered()) {
        // Forgotten at once, so that one answer updates the display and the four registry entries
        // a single time.
        Controller().ForgetPosition();
        if (TheManual().jogAxis >= 0)
            ShowAxisPosition(TheManual().jogAxis);
        for (int axis = 0; axis < 4; ++axis)
            RegistryWrite(REG_LAST_X_POS + axis, MachinePos(axis));
    }
    SendPendingZeroPoint();
    // Last, because it may move the state on to the handwheel's 500.
    HandwheelReady();
}

} // namespace

// One state runs per call. A state still waiting leaves the number unchanged and is run again by
// the next call.
void EntryGroup()
{
    switch (TheManual().state) {
    case MAN_ENTRY:
        Entry();
        break;
    case MAN_SEND_LIST:
        if (TheManual().panelPending)
            break;
        Controller().Ask(TheManual().commandList[TheManual().listIndex]);
        ManualWatchdog(0);
        TheManual().state = MAN_LIST_REPLY;
        break;
    case MAN_LIST_REPLY:
        if (!Controller().Answered()) {
            ManualWatchdog(Param(P_TOP));
            break;
        }
        ++TheManual().listIndex;
        // With two lines in the list, index 1 goes back to sending and index 2 finds the empty
        // line and goes on to "@M1".
        TheManual().state = TheManual().listIndex < kListLines && TheManual().commandList[TheManual().listIndex][0] ? MAN_SEND_LIST : MAN_SEND_M1;
        break;
    case MAN_SEND_M1:
        ManualWatchdog(0);
        Controller().Ask("@M1\r");
        TheManual().periodicNudgeTime = Now();
        TheManual().state = MAN_M1_REPLY;
        break;
    case MAN_M1_REPLY:
        if (!Controller().Answered()) {
            ManualWatchdog(Param(P_TOP));
            break;
        }
        Controller().Forget();
        TheManual().state = MAN_POSITIONS_READ;
        RequestCommand(CMD_QUERY_POS_XYZ);
        break;
    case MAN_POSITIONS_READ:
        ShowAllAxes();
        TheManual().state = MAN_READY;
        break;
    case MAN_READY:
        Ready();
        break;
    case MAN_STOP:
        Controller().Ask("@B\r");
        ManualWatchdog(0);
        TheManual().state = MAN_STOP_REPLY;
        break;
    case MAN_STOP_REPLY:
        if (!Controller().Answered()) {
            ManualWatchdog(Param(P_TOP));
            break;
        }
        // A jogAxis of -1 stands for X and Y moving together.
        TheManual().state = TheManual().jogAxis == -1 ? MAN_XY_POLL : MAN_JOG_POLL;
        break;
    default:
        break;
    }
}

} // namespace manual

// Entry reads this flag when it decides on the list, so it has to be taken before state 0 runs.
void TakeRotaryAxisMode() { TheManual().rotaryAxisMode = Param(P_U3) != 0 && Param(P_MC3) != 0; }
