// How a job run ends: the error stop after a controller status (450 to 462),
// the end while the link is offline (500 to 503), and the job end with its
// repeats, final settings and the after-job move (600 to 613); state 42 is the
// exit of the error paths.
#include <algorithm>
#include <cstdio>

#include "sequences/jobrun/JobRunState.h"
#include "PlottenPanel.h"
#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/CoreServices.h"
#include "core/ErrorReporter.h"
#include "core/KeyState.h"
#include "core/ControllerFacts.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/SharedState.h"
#include "core/Texts.h"
#include "core/WorkOffsets.h"
#include "files/MacroFiles.h"
#include "job/RunCursor.h"
#include "link/LinkHooks.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"

extern bool g_ReplyTimedOut;
void ResetStepWatchReport();

namespace {

bool ReplyArrived()
{
    if (g_ReplyLineReceived || g_ReplyTimedOut) {
        g_ReplyTimedOut = false;
        return true;
    }
    return false;
}

void SendAwaited(const char* format, int32_t value = 0)
{
    g_ReplyLineReceived = 0;
    SendLine(format, value);
    PlottenStepTimeout(0);
}

void HidePanel()
{
    if (PlottenPanel)
        PlottenPanel->ShowRequest = false;
    UpdatePlotPanel();
}

// Leaves mode 7: the run's last state is 0.
void EndRun()
{
    g_Run.plzustand = 0;
    ResetStepWatchReport();
    if (g_CurrentMode == MODE_JOB_RUN)
        Zustand(ZUSTAND_POP);
    g_EndStepsThisTick = true;
}

void AfterJobMove()
{
    g_PosfahrTarget = 0;
    PushMode(MODE_MOVE_TO_POSITION);
}

void FinalExit()
{
    if (g_GuardHoodOpen)
        ShowErrorMessage(12);
    EndRun();
    const int32_t ww = Param(P_WW);
    if (ww == 0 || ww == 3)
        RegistryWrite(REG_LAST_TOOL, g_CurrentTool);
    HidePanel();
    ClearRunCounters(false);
}

void ErrorStop(int32_t state)
{
    if (state != 450 && !ReplyArrived()) {
        PlottenStepTimeout(Param(P_TOP));
        return;
    }
    switch (state) {
    case 450:
        SendAwaited("@B");
        Go(451);
        return;
    case 459:
        g_Run.stateTick = Now();
        SendAwaited("@X");
        Go(460);
        return;
    case 460:
        if (g_MachineBusy && !g_LinkOffline) {
            if (Now() - g_Run.stateTick >= 50)
                Go(459);
            return;
        }
        SendAwaited("@M1");
        Go(461);
        return;
    case 461:
        SendAwaited("$D0");
        g_Run.lastPower = 0;
        Go(462);
        return;
    case 462: {
        SendAwaited(Param(P_SZDZ) ? "$A00" : "$A40");
        SetJobOutputBit(0, false);
        SetJobOutputBit(7, false);
        const int32_t status = g_Run.errorStatus;
        g_Run.errorStatus = 0;
        FinalExit();
        if (status != 0)
            ShowErrorMessage(200 + status);
        return;
    }
    default:
        // 451..458: the eight job outputs off, one per reply.
        SendAwaited("@Q%d,0", 100 + state - 451);
        Go(state + 1);
        return;
    }
}

void Offline(int32_t state)
{
    switch (state) {
    case 500:
        StopwatchCommand(3);
        Go(501);
        return;
    case 501:
        ShowMachineBusy(1);
        g_Run.stateTick = Now();
        if (PlottenPanel) {
            PlottenPanel->Label1 = GetText(6, 127);
            PlottenPanel->Label1LeftAligned = true;
            PlottenPanel->Label2 = QStringLiteral("%1%").arg(g_Run.offlineCount);
        }
        ShowStatusTool(1);
        g_Run.spindleTool = 1;
        Go(502);
        return;
    case 502:
        g_Run.stopped = false;
        if (g_Run.offlineCount > 100) {
            EndRun();
            HidePanel();
            ShowMachineBusy(0);
            StopwatchCommand(2);
            if (Param(P_SEP))
                AfterJobMove();
            return;
        }
        if (Now() - g_Run.stateTick >= 500) {
            g_Run.offlineCount += 1;
            Go(501);
        }
        return;
    case 503:
        g_Run.offlineCount = 101;
        Go(502);
        return;
    default:
        return;
    }
}

void RepeatOrFinish()
{
    const bool autoRepeat = Param(P_AW) != 0;
    if (autoRepeat && !g_Run.stopped) {
        ProtocolLog(QStringLiteral("Autowiederholung"));
    } else if (g_ProgramRepeatCount > 0 && !g_Run.stopped) {
        g_ProgramRepeatCount -= 1;
        ProtocolLog(QStringLiteral("Programmwiederholung"));
    } else {
        if (g_3DPrintMode) {
            if (Param(P_SEP))
                AfterJobMove();
            SetJobOutputBit(-6, true);
            Go(603);
        } else {
            SetJobOutputBit(-6, true);
            Go(605);
        }
        return;
    }
    SendLine("@N0");
    g_SentBlockCount = 0;
    HidePanel();
    Go(601);
    if (Param(P_SEP))
        AfterJobMove();
}

void RepeatStart(int32_t state)
{
    if (state == 601) {
        CreateJobPanel();
        g_Run.panelWanted = false;
        PlottenPanel->ShowRequest = true;
        UpdatePlotPanel();
        SendAwaited("@M2");
        Go(602);
        return;
    }
    if (!ReplyArrived()) {
        PlottenStepTimeout(Param(P_TOP));
        return;
    }
    RewindJobCursor();
    g_CopyIndexX = g_CopyIndexY = 0;
    g_Run.penWasUp = true;
    Go(JR_STREAM_START);
}

void SendEndQueueEntry(int32_t next)
{
    g_ReplyLineReceived = 0;
    SendRaw(g_Run.startQueue[g_Run.queueIndex]);
    PlottenStepTimeout(0);
    Go(next);
}

void AwaitEndQueueReply(int32_t sendState)
{
    if (!ReplyArrived()) {
        PlottenStepTimeout(Param(P_TOP));
        return;
    }
    g_Run.queueIndex += 1;
    Go(g_Run.startQueue[g_Run.queueIndex][0] ? sendState : 612);
}

void Finish()
{
    if (!ReplyArrived()) {
        PlottenStepTimeout(3000);
        return;
    }
    if (g_GuardHoodOpen)
        ShowErrorMessage(12);
    const bool stopped = g_Run.stopped;
    EndRun();
    const int32_t ww = Param(P_WW);
    if (ww == 0 || ww == 3)
        RegistryWrite(REG_LAST_TOOL, g_CurrentTool);
    HidePanel();
    StopwatchCommand(2);
    if (Param(P_SEP) && !stopped)
        AfterJobMove();
    if (!stopped) {
        RegistryWrite(REG_CURRENT_JOB_PROGRESS, 100);
        g_JobProgressPercent = 100;
        CallHook(g_LinkHooks.ShowFileListLine, 0);
        g_JobCompleted = true;
    }
    g_Run.stopped = false;
    if (g_Run.pendingKeyMessage) {
        PushBackMessage(g_Run.pendingKeyMessage);
        g_Run.pendingKeyMessage = 0;
    }
    const int32_t zhk = Param(P_ZHKENA);
    if (g_TorchHeightControlOn && (zhk == 2 || zhk == 4 || zhk == 5) && g_JobStopReason) {
        const int codes[4] = {0, 62, 63, 59};
        if (g_JobStopReason >= 1 && g_JobStopReason <= 3)
            ShowErrorMessage(codes[g_JobStopReason]);
        g_JobStopReason = 0;
    }
    if (g_3DPrintMode && g_PrinterPaused) {
        Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    } else if (Param(P_USEMULTIPLE0)) {
        TakeZeroFromParameters();
        const int32_t n = g_SelectedZeroPoint >= 0 && g_SelectedZeroPoint <= 5 ? g_SelectedZeroPoint : 0;
        CallService(g_JobRunHooks.ShowZeroPointButton, QStringLiteral("G%1").arg(54 + n));
        ProtocolLogF("Nullpunkt-Button G%d", 54 + g_SelectedZeroPoint);
        if (g_PosInfoOpen) {
            CallService(g_Services.PosInfoUpdate, 0, g_LivePosX);
            CallService(g_Services.PosInfoUpdate, 1, g_LivePosY);
            CallService(g_Services.PosInfoUpdate, 2, g_LivePosZ);
        }
    }
    ClearRunCounters(false);
}

void JobEnd(int32_t state)
{
    switch (state) {
    case 600: RepeatOrFinish(); return;
    case 601:
    case 602: RepeatStart(state); return;
    case 603:
        SendAwaited("@M2");
        Go(604);
        return;
    case 604:
        if (!ReplyArrived()) {
            PlottenStepTimeout(Param(P_TOP));
            return;
        }
        Go(605);
        return;
    case 605:
        if (g_Run.stopped) {
            SendAwaited("@N");
            Go(606);
        } else {
            g_Run.jobPosition = 0;
            Go(609);
        }
        return;
    case 606:
        if (!ReplyArrived()) {
            PlottenStepTimeout(Param(P_TOP));
            return;
        }
        g_Run.jobPosition = g_BlockNumber;
        ProtocolLogF("Saved command = %ld", long(g_Run.jobPosition));
        [[fallthrough]];
    case 609:
        SendLine("C10");
        BuildEndQueue();
        Go(g_Run.startQueue[0][0] ? (state == 609 ? 610 : 607) : 612);
        return;
    case 607: SendEndQueueEntry(608); return;
    case 608: AwaitEndQueueReply(607); return;
    case 610: SendEndQueueEntry(611); return;
    case 611: AwaitEndQueueReply(610); return;
    case 612:
        if (g_3DPrintMode && !g_PrinterPaused)
            g_Run.jobPosition = 0;
        Go(613);
        if (g_InProcessLink) {
            SendAwaited("@-");
        } else {
            g_ReplyTimedOut = true;  // nothing to wait for
        }
        return;
    case 613: Finish(); return;
    default: return;
    }
}

} // namespace

void StepEnd(int32_t state)
{
    if (state == JR_EXIT)
        FinalExit();
    else if (state >= 450 && state <= 462)
        ErrorStop(state);
    else if (state >= 500 && state <= 503)
        Offline(state);
    else if (state >= 600 && state <= 613)
        JobEnd(state);
    else
        Go(0);
}

void BuildEndQueue()
{
    int count = 0;
    auto add = [&](const char* format, long value = 0) {
        if (count >= JOB_START_QUEUE_SIZE - 1)
            return;
        char* entry = g_Run.startQueue[count++];
        const int n = std::snprintf(entry, JOB_START_LINE_SIZE - 1, format, value);
        entry[std::min(n, JOB_START_LINE_SIZE - 2)] = '\r';
        entry[std::min(n, JOB_START_LINE_SIZE - 2) + 1] = 0;
    };
    add("@M");
    if (IsRotaryInUse()) {
        add("@M0");
        add("#NU,%ld", Param(P_X4AN));
        add("#MU,%ld", Param(P_X4GM));
        add("@M2");
    }
    if (g_3DPrintMode) {
        add("@M0");
        add("#PU,0");
        add("@M2");
        g_MachinePosU = 0;
        if (!g_PrinterPaused)
            g_Run.jobPosition = 0;
    }
    const int endless[4] = {P_ENDLOSX, P_ENDLOSY, P_ENDLOSZ, P_ENDLOSU};
    if (Param(endless[0]) || Param(endless[1]) || Param(endless[2]) || Param(endless[3])) {
        static const char* const kLines[4] = {"#PX,0", "#PY,0", "#PZ,0", "#PU,0"};
        int32_t* live[4] = {&g_LivePosX, &g_LivePosY, &g_LivePosZ, &g_LivePosU};
        int32_t* machine[4] = {&g_MachinePosX, &g_MachinePosY, &g_MachinePosZ, &g_MachinePosU};
        add("@M0");
        for (int a = 0; a < 4; ++a) {
            if (!Param(endless[a]))
                continue;
            add(kLines[a]);
            *live[a] = 0;
            *machine[a] = 0;
        }
        add("@M2");
    }
    g_Run.startQueue[count][0] = 0;
    g_Run.queueCount = count;
    g_Run.queueIndex = 0;
}
