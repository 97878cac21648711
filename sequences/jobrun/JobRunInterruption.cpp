// The states that interrupt the streaming of a job: overrides (700, 701),
// programmed halt and single step (740 to 745), waiting until the machine is
// idle (760 to 763) and the fourth-axis jog while the run is held (800 to
// 813); besides them the torch height control's cycle and signals. The tool
// changes (400 to 412, 650 to 672) are in JobRunInterruptionToolChange.cpp.
//
// State map (-> next). A poll state that finds an override request leaves for
// JR_OVERRIDE and comes back to its return point (JobRunInterruption.h).
//   JR_OVERRIDE            override lines sent             -> JR_OVERRIDE_REPLY
//   JR_OVERRIDE_REPLY                                      -> the return point
//   JR_HALT                after 150 ms "@X"               -> JR_HALT_POLL_REPLY
//   JR_HALT_POLL_REPLY     busy -> JR_HALT_BLOCK_QUERY; idle -> JR_HALT_WAIT
//   JR_HALT_BLOCK_QUERY    "@N"                            -> JR_HALT_BLOCK_REPLY
//   JR_HALT_BLOCK_REPLY                                    -> JR_HALT
//   JR_HALT_WAIT           Weiter, Stop or a single-step key -> JR_HALT_CONTINUE
//   JR_HALT_CONTINUE                                       -> the format's stream entry
//   JR_WAIT_IDLE .. JR_WAIT_IDLE_BLOCK_REPLY  as the halt, with 50 ms; idle -> the
//                          stored return state or the stream entry
//   JR_JOG_4TH "@M0" -> JR_JOG_GEAR "#G87" -> JR_JOG_M1 "@M1" -> JR_JOG_START "$E87"
//     -> JR_JOG_STARTED -> JR_JOG_HELD (while the button is held) -> JR_JOG_BRAKE "@B"
//     -> JR_JOG_POLL "@X" -> JR_JOG_POLL_REPLY: busy -> JR_JOG_POLL_PAUSE -> JR_JOG_POLL;
//        idle "@M0" -> JR_JOG_RESTORE_U "#PU" -> JR_JOG_M2 "@M2" -> JR_JOG_END -> JR_HOLD
#include "sequences/jobrun/JobRunInterruption.h"

#include <cstdio>
#include <cstdlib>

#include "sequences/jobrun/JobPanel.h"
#include "core/Views.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"

namespace {


int32_t ReturnState(int32_t point)
{
    // Indexed by the return points of JobRunInterruption.h.
    static constexpr int32_t kStates[] = {
        JR_PREPARE,          JR_IDLE_BLOCK_QUERY, JR_IDLE_POLL,         JR_HOLD,
        JR_BUFFER_FULL,      JR_MANUAL_POLL,      JR_MANUAL_BACK_POLL,  JR_PUT_BACK_POLL,
        JR_GRAB_POLL,        JR_CHANGER_BACK_POLL, JR_HALT,             JR_WAIT_IDLE,
        JR_FETCH_BLOCK_QUERY, JR_FETCH_POLL};
    if (point >= RETURN_END_POLL && point <= RETURN_FETCH_POLL)
        return kStates[point];
    return StreamEntryState();
}

void ContinueAfterOverride()
{
    Go(ReturnState(TheRun().overrideReturn));
    TheRun().overrideReturn = RETURN_STREAM;
    TheRun().overrideRequest = 0;
}

// Feed or spindle override by 5 % within 10..200 %, sent with 100 % as 0.
void StepOverride(int32_t request)
{
    const bool feed = request == 1 || request == -1;
    int32_t value = feed ? TheMachineStatus().feedOverride : TheMachineStatus().spindleOverride;
    if (request < 0 && value > 10)
        value -= 5;
    if (request > 0 && value < 200)
        value += 5;
    NoteOverride(feed, value);
    SendLine(feed ? "@O%d" : "@C%d", value == 100 ? 0 : value);
    ShowOverrideLabels();
    if (feed && Param(P_SELPING))
        RegistryWrite(REG_CURRENT_SPD_OVR, TheMachineStatus().feedOverride);
}

// Z correction of the torch height control; only controller family 0 takes it.
bool SendZCorrection(int32_t request)
{
    if (TheMachineState().controllerFamily != 0)
        return false;
    if (request == 10) {
        SendLine("@GZ0");
        return true;
    }
    if (TheJobRun().zCorrection == 0)
        return false;
    SendLine(request == 3 ? "@GZ%d" : "@GZ-%d", TheJobRun().zCorrection);
    return true;
}

// 700: apply the pending override and wait for its answer in 701. A request
// that sends nothing goes straight back: no answer will come.
void ApplyOverride()
{
    Controller().Forget();
    const int32_t r = TheRun().overrideRequest;
    bool sent = false;
    if (r == 1 || r == -1 || r == 2 || r == -2) {
        StepOverride(r);
        sent = true;
    } else if (r == 3 || r == -3 || r == 10) {
        sent = SendZCorrection(r);
    }
    if (!sent) {
        ContinueAfterOverride();
        return;
    }
    PlottenStepTimeout(0);
    TheRun().syncTick = Now();
    Go(JR_OVERRIDE_REPLY);
}

void AfterOverride()
{
    if (ReplyIn(ReplyTimeLimit()))
        ContinueAfterOverride();
}

void EnableWeiter(bool on)
{
    if (TheMachineState().printMode3D || !TheJobRun().panel)
        return;
    TheJobRun().panel->Weiter.enabled = on;
    TheJobRun().panel->Weiter.focused = on;
    TheJobRun().panel->Refresh();
}

void StepHalt(int32_t state)
{
    switch (state) {
    case JR_HALT: SendAfter(150, "@X", JR_HALT_POLL_REPLY, RETURN_HALT); break;
    case JR_HALT_POLL_REPLY:
        if (IdleAnswer(JR_HALT_BLOCK_QUERY)) {
            EnableWeiter(true);
            Go(JR_HALT_WAIT);
        }
        break;
    case JR_HALT_BLOCK_QUERY: SendAfter(150, "@N", JR_HALT_BLOCK_REPLY, RETURN_HALT); break;
    case JR_HALT_BLOCK_REPLY: BlockAnswer(JR_HALT); break;
    case JR_HALT_WAIT: break;  // Weiter, Stop or the controller's single-step keys move on
    case JR_HALT_CONTINUE:
        EnableWeiter(false);
        // The halt element is done: on with the next element.
        Go(StreamEntryState());
        break;
    default: Go(JR_HOLD); break;
    }
}

void StepWaitIdle(int32_t state)
{
    switch (state) {
    case JR_WAIT_IDLE: SendAfter(50, "@X", JR_WAIT_IDLE_REPLY, RETURN_IDLE_WAIT); break;
    case JR_WAIT_IDLE_REPLY:
        if (IdleAnswer(JR_WAIT_IDLE_BLOCK_QUERY)) {
            Go(TheRun().returnState ? TheRun().returnState : StreamEntryState());
            TheRun().returnState = 0;
        }
        break;
    case JR_WAIT_IDLE_BLOCK_QUERY: SendAfter(50, "@N", JR_WAIT_IDLE_BLOCK_REPLY, RETURN_IDLE_WAIT); break;
    case JR_WAIT_IDLE_BLOCK_REPLY: BlockAnswer(JR_WAIT_IDLE); break;
    default: break;
    }
}

// One line of the jog after the answer to the previous one.
void JogLine(const char* line, int32_t next)
{
    Controller().Forget();
    SendLine("%s", line);
    PlottenStepTimeout(0);
    Go(next);
}

void StepJog(int32_t state)
{
    const bool waitsForReply = state != JR_JOG_4TH && state != JR_JOG_HELD && state != JR_JOG_BRAKE &&
                               state != JR_JOG_POLL_PAUSE;
    if (waitsForReply && !ReplyIn(ReplyTimeLimit()))
        return;
    char line[32];
    switch (state) {
    case JR_JOG_4TH: JogLine("@M0", JR_JOG_GEAR); break;
    case JR_JOG_GEAR:
        // Slot 87 is the fourth axis's slow manual speed, the one manual mode
        // keeps loaded there.
        std::snprintf(line, sizeof line, "#G87,%ld", long(Param(P_X4GM2)));
        JogLine(line, JR_JOG_M1);
        break;
    case JR_JOG_M1: JogLine("@M1", JR_JOG_START); break;
    case JR_JOG_START:
        JogLine(TheRun().jog4Direction == 1 ? "$E87,u9999999" : "$E87,u-9999999", JR_JOG_STARTED);
        break;
    case JR_JOG_STARTED: Go(JR_JOG_HELD); break;
    case JR_JOG_HELD: break;  // jogging while the button is held
    case JR_JOG_BRAKE: JogLine("@B", JR_JOG_POLL); break;
    case JR_JOG_POLL: JogLine("@X", JR_JOG_POLL_REPLY); break;
    case JR_JOG_POLL_REPLY:
        if (TheConnectionStatus().machineBusy) {
            TheRun().stateTick = Now();
            Go(JR_JOG_POLL_PAUSE);
        } else {
            JogLine("@M0", JR_JOG_RESTORE_U);
        }
        break;
    case JR_JOG_RESTORE_U:
        // The logical fourth-axis position of the stop is restored.
        std::snprintf(line, sizeof line, "#PU,%ld", long(TheRun().savedU));
        JogLine(line, JR_JOG_M2);
        break;
    case JR_JOG_M2: JogLine("@M2", JR_JOG_END); break;
    case JR_JOG_END: Go(JR_HOLD); break;
    case JR_JOG_POLL_PAUSE:
        // The reply flag is still set: "@X" goes out again at once.
        if (Now() - TheRun().stateTick >= 150)
            Go(JR_JOG_POLL);
        break;
    default: Go(JR_HOLD); break;
    }
}

bool CorrectionNeedsSwitchOn()
{
    const int32_t mode = Param(P_ZHKENA);
    return mode == 2 || mode == 4 || mode == 5;
}

} // namespace

// --- shared polling steps ------------------------------------------------------------

void SendAfter(uint32_t delay, const char* line, int32_t next, int32_t back)
{
    if (TheRun().overrideRequest != 0) {
        TheRun().overrideReturn = back;
        Go(JR_OVERRIDE);
        return;
    }
    if (Now() - TheRun().stateTick < delay)
        return;
    Controller().Forget();
    SendLine("%s", line);
    PlottenStepTimeout(0);
    Go(next);
}

bool ReplyIn(int32_t limit)
{
    if (Controller().Answered())
        return true;
    PlottenStepTimeout(limit);
    return false;
}

bool IdleAnswer(int32_t busyState)
{
    if (!ReplyIn(ReplyTimeLimit()))
        return false;
    if (!TheConnectionStatus().machineBusy)
        return true;
    TheRun().stateTick = Now();
    Go(busyState);
    return false;
}

void BlockAnswer(int32_t next)
{
    if (!ReplyIn(10 * ReplyTimeLimit()))
        return;
    ShowJobProgress(TheRun().progress.ElementsDone(TheMachineStatus().blockNumber), TheRun().progressTotal);
    TheRun().stateTick = Now();
    Go(next);
}

int32_t ToolMacroState() { return StreamEntryState() + 6; }

// --- the group table -------------------------------------------------------------------

void StepInterruption(int32_t state)
{
    if (state >= JR_MANUAL_TOOL_CHANGE && state <= JR_MANUAL_END)
        StepManualToolChange(state);
    else if (state >= JR_AUTO_TOOL_CHANGE && state <= JR_AUTO_CHANGE_END)
        StepAutoToolChange(state);
    else if (state == JR_OVERRIDE)
        ApplyOverride();
    else if (state == JR_OVERRIDE_REPLY)
        AfterOverride();
    else if (state >= JR_HALT && state <= JR_HALT_CONTINUE)
        StepHalt(state);
    else if (state >= JR_WAIT_IDLE && state <= JR_WAIT_IDLE_BLOCK_REPLY)
        StepWaitIdle(state);
    else if (state >= JR_JOG_4TH && state <= JR_JOG_POLL_PAUSE)
        StepJog(state);
    else
        Go(JR_HOLD);
}

int32_t InterruptionTimeoutState(int32_t state)
{
    if (state == JR_OVERRIDE_REPLY) {
        // The override was sent; without its answer the run still goes on
        // where it was, instead of re-synchronising into the stream.
        const int32_t next = ReturnState(TheRun().overrideReturn);
        TheRun().overrideReturn = RETURN_STREAM;
        TheRun().overrideRequest = 0;
        return next;
    }
    // The jog runs while the job is held: never stream from here.
    if (state >= JR_JOG_4TH && state <= JR_JOG_HELD)
        return 807;
    if (state >= JR_JOG_BRAKE && state <= JR_JOG_POLL_PAUSE)
        return JR_HOLD;
    return -1;
}

// --- torch height control ------------------------------------------------------------

void TorchHeightCycle()
{
    const int32_t cycle = Param(P_ZHKZYKLUS);
    if (Now() - TheJobRun().zCorrectionTick <= uint32_t(cycle))
        return;
    TheJobRun().zCorrection = 0;
    const int32_t mode = Param(P_ZHKENA);
    if (mode == 3) {
        int32_t a = int32_t(int8_t(TheMachineStatus().liveA)) + Param(P_ZHKZAEOFF);
        const int32_t band = Param(P_ZHKZAETOT);
        if (band != 0)
            a = a >= band ? a - band : a <= -band ? a + band : 0;
        TheJobRun().zCorrection = int32_t(int64_t(std::abs(a)) * Param(P_ZHKZVERST) / 4);
        TheJobRun().zCorrectionRequest = a > 0 ? 2 : a < 0 ? -2 : 0;
        if (TheMachineState().posInfoOpen)
            TheViews().PosInfoUpdate(5, a);
    }
    const int32_t request = TheJobRun().zCorrectionRequest;
    if (request == 0 && TheJobRun().zCorrectionLastRequest == 0)
        return;
    TheJobRun().zCorrectionLastRequest = request;
    if (request == 0)
        TheRun().overrideRequest = 10;
    if ((request == 1 || request == -1) && (!CorrectionNeedsSwitchOn() || TheMakro().thcSwitchedOn)) {
        TheRun().overrideRequest = request * 3;
        TheJobRun().zCorrection = std::max(Param(P_OLZKORR), 10);
        if (TheJobRun().zCorrectionReleased) {
            TheJobRun().zCorrectionReleased = false;
            TheJobRun().zCorrectionRequest = 0;
        }
    }
    if (request == 2 || request == -2)
        TheRun().overrideRequest = request > 0 ? 3 : -3;
    TheJobRun().zCorrectionTick = Now();
}
