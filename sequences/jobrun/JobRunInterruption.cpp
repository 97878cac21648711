// The states that interrupt the streaming of a job: overrides (700, 701),
// programmed halt and single step (740 to 745), waiting until the machine is
// idle (760 to 763) and the fourth-axis jog while the run is held (800 to
// 813); besides them the torch height control's cycle and signals. The tool
// changes (400 to 412, 650 to 672) are in JobRunInterruptionToolChange.cpp.
#include "sequences/jobrun/JobRunInterruption.h"

#include <cstdio>
#include <cstdlib>

#include "sequences/jobrun/JobPanel.h"
#include "core/CoreServices.h"
#include "core/ControllerFacts.h"
#include "core/MachineState.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/SharedState.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"

namespace {


int32_t ReturnState(int32_t point)
{
    static constexpr int32_t kStates[] = {0, 51, 48, 80, 22, 401, 410, 651, 664, 670, 740, 760, 661, 659};
    if (point >= RETURN_END_POLL && point <= RETURN_FETCH_POLL)
        return kStates[point];
    return StreamEntryState();
}

void ContinueAfterOverride()
{
    Go(ReturnState(g_Run.overrideReturn));
    g_Run.overrideReturn = 0;
    g_Run.overrideRequest = 0;
}

// Feed or spindle override by 5 % within 10..200 %, sent with 100 % as 0.
void StepOverride(int32_t request)
{
    const bool feed = request == 1 || request == -1;
    int32_t& value = feed ? g_FeedOverride : g_SpindleOverride;
    if (request < 0 && value > 10)
        value -= 5;
    if (request > 0 && value < 200)
        value += 5;
    SendLine(feed ? "@O%d" : "@C%d", value == 100 ? 0 : value);
    ShowOverrideLabels();
    if (feed && Param(P_SELPING))
        RegistryWrite(REG_CURRENT_SPD_OVR, g_FeedOverride);
}

// Z correction of the torch height control; only controller family 0 takes it.
bool SendZCorrection(int32_t request)
{
    if (g_ControllerFamily != 0)
        return false;
    if (request == 10) {
        SendLine("@GZ0");
        return true;
    }
    if (g_ZCorrection == 0)
        return false;
    SendLine(request == 3 ? "@GZ%d" : "@GZ-%d", g_ZCorrection);
    return true;
}

// 700: apply the pending override and wait for its answer in 701. A request
// that sends nothing goes straight back: no answer will come.
void ApplyOverride()
{
    g_ReplyLineReceived = 0;
    const int32_t r = g_Run.overrideRequest;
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
    g_Run.syncTick = Now();
    Go(701);
}

void AfterOverride()
{
    if (ReplyIn(ReplyTimeLimit()))
        ContinueAfterOverride();
}

void EnableWeiter(bool on)
{
    if (g_3DPrintMode || !PlottenPanel)
        return;
    PlottenPanel->Weiter.enabled = on;
    PlottenPanel->Weiter.focused = on;
    PlottenPanel->Refresh();
}

void StepHalt(int32_t state)
{
    switch (state) {
    case 740: SendAfter(150, "@X", 741, RETURN_HALT); break;
    case 741:
        if (IdleAnswer(742)) {
            EnableWeiter(true);
            Go(744);
        }
        break;
    case 742: SendAfter(150, "@N", 743, RETURN_HALT); break;
    case 743: BlockAnswer(740); break;
    case 744: break;  // Weiter, Stop or the controller's single-step keys move on
    case 745:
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
    case 760: SendAfter(50, "@X", 761, RETURN_IDLE_WAIT); break;
    case 761:
        if (IdleAnswer(762)) {
            Go(g_Run.returnState ? g_Run.returnState : StreamEntryState());
            g_Run.returnState = 0;
        }
        break;
    case 762: SendAfter(50, "@N", 763, RETURN_IDLE_WAIT); break;
    case 763: BlockAnswer(760); break;
    default: break;
    }
}

// One line of the jog after the answer to the previous one.
void JogLine(const char* line, int32_t next)
{
    g_ReplyLineReceived = 0;
    SendLine("%s", line);
    PlottenStepTimeout(0);
    Go(next);
}

void StepJog(int32_t state)
{
    const bool waitsForReply = state != 800 && state != 805 && state != 807 && state != 813;
    if (waitsForReply && !ReplyIn(ReplyTimeLimit()))
        return;
    char line[32];
    switch (state) {
    case 800: JogLine("@M0", 801); break;
    case 801:
        std::snprintf(line, sizeof line, "#G87,%ld", long(Param(P_X4GM)));
        JogLine(line, 802);
        break;
    case 802: JogLine("@M1", 803); break;
    case 803: JogLine(g_Run.jog4Direction == 1 ? "$E87,u9999999" : "$E87,u-9999999", 804); break;
    case 804: Go(805); break;
    case 805: break;  // jogging while the button is held
    case 807: JogLine("@B", 808); break;
    case 808: JogLine("@X", 809); break;
    case 809:
        if (g_MachineBusy) {
            g_Run.stateTick = Now();
            Go(813);
        } else {
            JogLine("@M0", 810);
        }
        break;
    case 810:
        // The logical fourth-axis position of the stop is restored.
        std::snprintf(line, sizeof line, "#PU,%ld", long(g_Run.savedU));
        JogLine(line, 811);
        break;
    case 811: JogLine("@M2", 812); break;
    case 812: Go(JR_HOLD); break;
    case 813:
        // The reply flag is still set: "@X" goes out again at once.
        if (Now() - g_Run.stateTick >= 150)
            Go(808);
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
    if (g_Run.overrideRequest != 0) {
        g_Run.overrideReturn = back;
        Go(JR_OVERRIDE);
        return;
    }
    if (Now() - g_Run.stateTick < delay)
        return;
    g_ReplyLineReceived = 0;
    SendLine("%s", line);
    PlottenStepTimeout(0);
    Go(next);
}

bool ReplyIn(int32_t limit)
{
    if (g_ReplyLineReceived)
        return true;
    PlottenStepTimeout(limit);
    return false;
}

bool IdleAnswer(int32_t busyState)
{
    if (!ReplyIn(ReplyTimeLimit()))
        return false;
    if (!g_MachineBusy)
        return true;
    g_Run.stateTick = Now();
    Go(busyState);
    return false;
}

void BlockAnswer(int32_t next)
{
    if (!ReplyIn(10 * ReplyTimeLimit()))
        return;
    ShowJobProgress(g_Run.progress.ElementsDone(g_BlockNumber), g_Run.progressTotal);
    g_Run.stateTick = Now();
    Go(next);
}

int32_t ToolMacroState() { return StreamEntryState() + 6; }

// --- the group table -------------------------------------------------------------------

void StepInterruption(int32_t state)
{
    if (state >= 400 && state <= 412)
        StepManualToolChange(state);
    else if (state >= 650 && state <= 672)
        StepAutoToolChange(state);
    else if (state == 700)
        ApplyOverride();
    else if (state == 701)
        AfterOverride();
    else if (state >= 740 && state <= 745)
        StepHalt(state);
    else if (state >= 760 && state <= 763)
        StepWaitIdle(state);
    else if (state >= 800 && state <= 813)
        StepJog(state);
    else
        Go(JR_HOLD);
}

int32_t InterruptionTimeoutState(int32_t state)
{
    if (state == 701) {
        // The override was sent; without its answer the run still goes on
        // where it was, instead of re-synchronising into the stream.
        const int32_t next = ReturnState(g_Run.overrideReturn);
        g_Run.overrideReturn = 0;
        g_Run.overrideRequest = 0;
        return next;
    }
    // The jog runs while the job is held: never stream from here.
    if (state >= 800 && state <= 805)
        return 807;
    if (state >= 807 && state <= 813)
        return JR_HOLD;
    return -1;
}

// --- torch height control ------------------------------------------------------------

void TorchHeightCycle()
{
    const int32_t cycle = Param(P_ZHKZYKLUS);
    if (Now() - g_ZCorrectionTick <= uint32_t(cycle))
        return;
    g_ZCorrection = 0;
    const int32_t mode = Param(P_ZHKENA);
    if (mode == 3) {
        int32_t a = int32_t(int8_t(g_LiveA)) + Param(P_ZHKZAEOFF);
        const int32_t band = Param(P_ZHKZAETOT);
        if (band != 0)
            a = a >= band ? a - band : a <= -band ? a + band : 0;
        g_ZCorrection = int32_t(int64_t(std::abs(a)) * Param(P_ZHKZVERST) / 4);
        g_ZCorrectionRequest = a > 0 ? 2 : a < 0 ? -2 : 0;
        if (g_PosInfoOpen)
            CallService(g_Services.PosInfoUpdate, 5, a);
    }
    const int32_t request = g_ZCorrectionRequest;
    if (request == 0 && g_ZCorrectionLastRequest == 0)
        return;
    g_ZCorrectionLastRequest = request;
    if (request == 0)
        g_Run.overrideRequest = 10;
    if ((request == 1 || request == -1) && (!CorrectionNeedsSwitchOn() || g_THCSwitchedOn)) {
        g_Run.overrideRequest = request * 3;
        g_ZCorrection = std::max(Param(P_OLZKORR), 10);
        if (g_ZCorrectionReleased) {
            g_ZCorrectionReleased = false;
            g_ZCorrectionRequest = 0;
        }
    }
    if (request == 2 || request == -2)
        g_Run.overrideRequest = request > 0 ? 3 : -3;
    g_ZCorrectionTick = Now();
}
