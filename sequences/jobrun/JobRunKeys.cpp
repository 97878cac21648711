// Keys and controller messages while a job runs, called by the main window's
// key timer between ticks: the remote feed override, the handwheel, one
// controller message or key per call (stop, overrides, single step, the torch
// signals), and the torch fault and arc-good timers. What it changes the next
// tick acts on.
#include "sequences/jobrun/JobRunState.h"
#include "sequences/jobrun/JobPanel.h"
#include "core/FahrMeldung.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "files/KeyFiles.h"
#include "job/RunCursor.h"
#include "link/MessageQueue.h"

namespace {

// Each PollJobKeys call runs four steps in a fixed order: the registry override, the handwheel, at
// most one queued message, then the torch timers. They leave their results in TheRun, TheJobRun
// and RunWork, mainly as a new state, a resume mode, an override or Z correction request, or a
// time stamp. A message code above 300 is offered to ControllerMessage and through it to
// TorchMessage; what neither claims is treated as a key by KeyAction. While the run is held at a
// position, start and stop input chooses the resume mode instead of stopping the job.
constexpr int kRelease = 128;

// Key action slots (files/KeyFiles.cpp names them).
enum KeyActionSlot {
    // The values index actionTable directly, so they have to keep to that table's layout.
    KEY_ALT = 0, KEY_SHIFT = 1, KEY_START = 2, KEY_STOP = 3,
    KEY_SPINDLE_OVR_PLUS = 31, KEY_SPINDLE_OVR_MINUS = 32,
    KEY_FEED_OVR_XY_PLUS = 33, KEY_FEED_OVR_XY_MINUS = 34,
    KEY_FEED_OVR_Z_PLUS = 35, KEY_FEED_OVR_Z_MINUS = 36,
    KEY_ESC = 37, KEY_MOLETTE = 62, KEY_QUIT = 63,
};

int32_t Action(KeyActionSlot slot) { return TheKeyAssignments().actionTable[slot]; }

// The manual tool-change message (state 403) closes as if OK was pressed.
void CloseToolChangeMessage() { EndJobMessage(); }

// A stop by key or handwheel: straight to the stop states.
void StopByKey(const char* text)
{
    ProtocolLog(QString::fromUtf8(text));
    // The open message has to be closed while plzustand still tells that it is showing, so this
    // comes before the change to JR_STOP.
    if (TheRun().plzustand == JR_MANUAL_MESSAGE)
        CloseToolChangeMessage();
    Go(JR_STOP);
    TheRun().stopped = true;
    if (TheModes().currentMode == MODE_MACRO)
        MakroAbbrechen();
}

// A hold at position 0 does not count, so a stop key there takes the ordinary route through
// StopByKey.
bool HeldWithPosition() { return TheRun().plzustand == JR_HOLD && TheRun().jobPosition != 0; }

void PollRemoteOverride()
{
    if (!Param(P_SELPING) || Now() - RunWork().lastOverridePoll < 100)
        return;
    RunWork().lastOverridePoll = Now();
    int32_t v = 0;
    if (RegistryRead(REG_INC_DEC_SPD_OVR, &v) && v != 0) {
        ProtocolLog(QStringLiteral("Registry IncDecSpdOvr"));
        // Set back to 0 before it is acted on, so one written value counts once. Values other than
        // 1 and -1 are cleared without a request.
        RegistryWrite(REG_INC_DEC_SPD_OVR, 0);
        if (v == 1 || v == -1)
            RequestOverride(v);
    }
}

// Works one 5 % step of a handwheel override count off; true when it did.
bool WorkOffOverrideSteps(int32_t HandwheelBlock::*count, int32_t request)
{
    // The sign gives the direction: a count of 3 with request 2 asks for 2 and leaves 2 steps, a
    // count of -2 asks for -2 and leaves -1.
    const int32_t steps = Handwheel().*count;
    if (steps == 0)
        return false;
    RequestOverride(steps > 0 ? request : -request);
    SetOverrideSteps(count, steps + (steps > 0 ? -1 : 1));
    return true;
}

void PollHandwheel()
{
    if (!Param(P_HANDRAD) || !TheKeyState().handwheelPresent)
        return;
    // Both events are looked at while held, so a stop taken together with a start wins with
    // resumeMode 3. Override steps wait until the hold is over.
    if (HeldWithPosition()) {
        if (TakeHandwheelEvent(&HandwheelBlock::startEvent))
            TheRun().resumeMode = 2;
        if (TakeHandwheelEvent(&HandwheelBlock::stopEvent))
            TheRun().resumeMode = 3;
        return;
    }
    if (TakeHandwheelEvent(&HandwheelBlock::stopEvent)) {
        StopByKey("Jobstop HR");
        return;
    }
    // The stop above works for every controller family; the overrides below only for families 0
    // and 3.
    if (TheMachineState().controllerFamily != 0 && TheMachineState().controllerFamily != 3)
        return;
    // A reset brings the override back to 100 %.
    if (TakeHandwheelEvent(&HandwheelBlock::spindleOverrideReset))
        SetOverrideSteps(&HandwheelBlock::spindleOverrideSteps, (100 - TheMachineStatus().spindleOverride) / 5);
    // The distance to 100 % is stored as 5 % steps: a feed override of 120 gives (100 - 120) / 5 =
    // -4, worked off one step at a time.
    if (TakeHandwheelEvent(&HandwheelBlock::feedOverrideReset))
        SetOverrideSteps(&HandwheelBlock::feedOverrideSteps, (100 - TheMachineStatus().feedOverride) / 5);
    // While a request is still pending no step is taken off the counts, so each counted step gets
    // a request of its own.
    if (TheRun().overrideRequest != 0)
        return;
    // Feed steps have their turn only when the spindle count is 0, which keeps it to one request
    // per call.
    if (!WorkOffOverrideSteps(&HandwheelBlock::spindleOverrideSteps, 2))
        WorkOffOverrideSteps(&HandwheelBlock::feedOverrideSteps, 1);
}

// The torch's hardware keys and signals; true when the message was one of them.
bool TorchMessage(int32_t code)
{
    if (!TheMachineStatus().torchHeightControlOn)
        return false;
    const int32_t zhk = Param(P_ZHKENA);
    if (zhk == 2 || zhk == 4 || zhk == 5) {
        switch (code) {
        case 500:
            // arcGoodSeen stays set when the arc is lost (756 clears only arcGoodOn); TorchTimers
            // needs it to tell a lost arc from one that never came.
            if (TheJobRun().arcGoodAssigned)
                TheJobRun().arcGoodOn = TheJobRun().arcGoodSeen = true;
            return true;
        case 756:
            if (TheJobRun().arcGoodAssigned) {
                TheJobRun().arcGoodOn = false;
                RunWork().arcLostTick = Now();
            }
            return true;
        case 556:
            // Both key flags are kept because 556 wins while both keys are down. Pressing 555,
            // then 556, requests 1, then -1; the release 812 returns to 1 since 555 is still held,
            // and 811 then reports the release.
            RunWork().hwKey556 = true;
            TheJobRun().zCorrectionRequest = -1;
            TheJobRun().zCorrectionReleased = false;
            return true;
        case 555:
            RunWork().hwKey555 = true;
            if (!RunWork().hwKey556) {
                TheJobRun().zCorrectionRequest = 1;
                TheJobRun().zCorrectionReleased = false;
            }
            return true;
        case 812:
            RunWork().hwKey556 = false;
            if (RunWork().hwKey555)
                TheJobRun().zCorrectionRequest = 1;
            else
                TheJobRun().zCorrectionReleased = true;
            return true;
        case 811:
            RunWork().hwKey555 = false;
            if (RunWork().hwKey556)
                TheJobRun().zCorrectionRequest = -1;
            else
                TheJobRun().zCorrectionReleased = true;
            return true;
        default:
            break;
        }
    }
    if (zhk == 4 || zhk == 5) {
        if (code == 499) {
            // A repeated 499 does not restart the 900 ms, since the tick is taken only when the
            // fault begins. A 755 within that time drops the fault without a stop.
            if (TheMakro().thcSwitchedOn && !RunWork().thcFaultActive) {
                RunWork().thcFaultActive = true;
                RunWork().thcFaultTick = Now();
            }
            return true;
        }
        if (code == 755) {
            RunWork().thcFaultActive = false;
            return true;
        }
    }
    return false;
}

void TorchTimers()
{
    if (!TheMachineStatus().torchHeightControlOn)
        return;
    // The flag is cleared before the cancel so that one fault stops the job once. The stop reason
    // is set before CancelJob: 2 for a fault, 1 for a lost arc.
    if (RunWork().thcFaultActive && Now() - RunWork().thcFaultTick > 900) {
        RunWork().thcFaultActive = false;
        ProtocolLog(QStringLiteral("THC, Fault"));
        TheJobRun().jobStopReason = 2;
        CancelJob();
    }
    // With the height control switched off an arc seen earlier is forgotten, so it cannot time out
    // later.
    if (!TheMakro().thcSwitchedOn) {
        TheJobRun().arcGoodSeen = false;
        return;
    }
    if (TheJobRun().arcGoodSeen && !TheJobRun().arcGoodOn && Now() - RunWork().arcLostTick > 300) {
        ProtocolLog(QStringLiteral("THC, Arcgood clear"));
        TheJobRun().jobStopReason = 1;
        CancelJob();
        TheJobRun().arcGoodSeen = false;
    }
}

// Controller messages (codes above 300); true when the code was one.
bool ControllerMessage(int32_t code)
{
    const int32_t s = TheRun().plzustand;
    switch (code) {
    case 553:
    case 809:
        ProtocolLog(QStringLiteral("Stop vom Controller, Keypad oder Eingang"));
        CancelJob();
        return true;
    case 552:
    case 558:
        // 558 turns single step on and 552 turns it off, both resuming the job. In other states
        // the code is claimed but has no effect.
        if (s == JR_HALT_WAIT) {
            SetJobSingleStep(code == 558);
            if (TheJobRun().panel) {
                TheJobRun().panel->CBEinzelschritt = TheRunCursor().singleStep;
                TheJobRun().panel->Refresh();
            }
            ResumeJob();
        }
        return true;
    case 549:
    case 550:
        // 549 works without conditions, 550 needs one of the two settings; otherwise it is
        // swallowed and does not reach KeyAction.
        if (code == 549 || Param(P_SENSREF) || Param(P_SELPING)) {
            // Handed back to the queue at the job end.
            TheRun().pendingKeyMessage = code;
            ProtocolLog(QStringLiteral("Keypad Ref oder Park"));
            CancelJob();
        }
        return true;
    default:
        return TorchMessage(code);
    }
}

// Z correction keys while held (torch height control with ZHKENA below 3).
bool ZCorrectionKey(int32_t code)
{
    if (!TheMachineStatus().torchHeightControlOn || Param(P_ZHKENA) >= 3)
        return false;
    const int32_t up = Action(KEY_FEED_OVR_Z_PLUS), down = Action(KEY_FEED_OVR_Z_MINUS);
    if (code == up || code == down) {
        TheJobRun().zCorrectionRequest = code == up ? -1 : 1;
        return true;
    }
    // A release arrives as the press code plus 128, so key 40 is released by 168. It ends the
    // correction at once by setting the request to 0.
    if (code == up + kRelease || code == down + kRelease) {
        TheJobRun().zCorrectionRequest = 0;
        return true;
    }
    return false;
}

void KeyAction(int32_t code)
{
    const int32_t s = TheRun().plzustand;
    // In a hold any other key press cancels the job; releases, from 128 up, must not, or letting
    // go of the start key could end it.
    if (HeldWithPosition()) {
        if (code == Action(KEY_START)) {
            TheRun().resumeMode = 2;
        } else if (code == Action(KEY_STOP)) {
            TheRun().resumeMode = 3;
        } else if (code < 128) {
            ProtocolLog(QStringLiteral("Stop vom Controller, Keypad oder Eingang"));
            CancelJob();
        }
        return;
    }
    if (code == Action(KEY_STOP) || code == Action(KEY_ESC)) {
        StopByKey("Jobstop ESC/Keypad");
        return;
    }
    // Asked before the overrides, and it claims the press and release of its two keys.
    if (ZCorrectionKey(code))
        return;
    if (code == Action(KEY_SPINDLE_OVR_PLUS))
        RequestOverride(2);
    else if (code == Action(KEY_SPINDLE_OVR_MINUS))
        RequestOverride(-2);
    else if (code == Action(KEY_FEED_OVR_XY_PLUS))
        RequestOverride(1);
    else if (code == Action(KEY_FEED_OVR_XY_MINUS))
        RequestOverride(-1);
    else if (code == Action(KEY_MOLETTE) && s == JR_MANUAL_MESSAGE)
        Go(JR_MANUAL_COLLET);
    else if (code == Action(KEY_QUIT) && s == JR_MANUAL_MESSAGE)
        CloseToolChangeMessage();
}

void TakeOneMessage()
{
    if (!MessageAvailable())
        return;
    const int32_t raw = PopMessage();
    if (raw == 0)
        return;
    // The modifier state is updated first because the offset added to the code depends on it.
    NoteModifierKey(raw, Action(KEY_ALT), Action(KEY_SHIFT));
    const int32_t code = raw + HeldModifierOffset();
    if (code > 300 && ControllerMessage(code))
        return;
    KeyAction(code);
}

} // namespace

// Lets the job preparation drop a fault left from before, whose 900 ms would otherwise run out in
// the new job.
void ClearThcFault() { RunWork().thcFaultActive = false; }

void PollJobKeys()
{
    PollRemoteOverride();
    PollHandwheel();
    TakeOneMessage();
    // Run after the message is taken, so an arc-good or fault-cleared signal arriving in this call
    // still counts before the times are judged.
    TorchTimers();
}
