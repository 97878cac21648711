// How a job run ends: the error stop after a controller status (450 to 462),
// the end while the link is offline (500 to 503), and the job end with its
// repeats, final settings and the after-job move (600 to 613); state 42 is the
// exit of the error paths.
//
// State map (-> next; the awaited states wait for the controller's answer):
//   JR_ERROR_STOP          "@B"                            -> JR_ERROR_OUTPUTS_OFF
//   JR_ERROR_OUTPUTS_OFF .. JR_ERROR_OUTPUTS_LAST  one job output off each -> next
//   JR_ERROR_IDLE_POLL     "@X"                            -> JR_ERROR_IDLE_REPLY
//   JR_ERROR_IDLE_REPLY    busy -> JR_ERROR_IDLE_POLL; idle "@M1" -> JR_ERROR_POWER_OFF
//   JR_ERROR_POWER_OFF     "$D0"                           -> JR_ERROR_FINISH
//   JR_ERROR_FINISH        outputs reset, the run exits
//   JR_OFFLINE             stopwatch stopped               -> JR_OFFLINE_SHOW
//   JR_OFFLINE_SHOW        count shown                     -> JR_OFFLINE_WAIT
//   JR_OFFLINE_WAIT        every 500 ms -> JR_OFFLINE_SHOW; after 100 the run ends
//   JR_OFFLINE_NOW         count set to the end            -> JR_OFFLINE_WAIT
//   JR_JOB_END             repeat -> JR_REPEAT; printer -> JR_END_PRINTER_PARK;
//                          else -> JR_END_POSITION
//   JR_REPEAT              panel again, "@M2"              -> JR_REPEAT_REPLY
//   JR_REPEAT_REPLY        cursor rewound                  -> JR_STREAM_START
//   JR_END_PRINTER_PARK    "@M2"                           -> JR_END_PRINTER_PARK_REPLY
//   JR_END_PRINTER_PARK_REPLY                              -> JR_END_POSITION
//   JR_END_POSITION        stopped: "@N" -> JR_END_POSITION_REPLY; else -> JR_END_QUEUE_BUILD
//   JR_END_POSITION_REPLY  block kept as the job position, then as JR_END_QUEUE_BUILD
//   JR_END_QUEUE_BUILD     end queue    -> JR_END_QUEUE_SEND (_STOPPED) | JR_END_CLOSE
//   JR_END_QUEUE_SEND(_STOPPED) / JR_END_QUEUE_REPLY(_STOPPED)  line by line -> JR_END_CLOSE
//   JR_END_CLOSE           "@-" on the built-in link       -> JR_END_FINISH
//   JR_END_FINISH          the run ends
#include <algorithm>
#include <cstdio>

#include "sequences/jobrun/JobRunState.h"
#include "sequences/jobrun/JobPanel.h"
#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/PositionMove.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/KeyState.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/RecentFiles.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/WorkOffsets.h"
#include "files/MacroFiles.h"
#include "job/RunCursor.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "link/MachineStatus.h"
#include "link/MachineFacts.h"
#include "core/SpindleTool.h"

void ResetStepWatchReport();

namespace {

// Tells whether the wait for the last awaited command is over, by an answer or by replyTimedOut.
// The flag is used up here, so one timeout ends one wait and cannot also satisfy the next.
// JR_END_CLOSE sets it by hand when it sent nothing, which lets Finish() pass at once.
bool ReplyArrived()
{
    if (Controller().Answered() || RunWork().replyTimedOut) {
        RunWork().replyTimedOut = false;
        return true;
    }
    return false;
}

// Sends a command whose answer a later step checks with ReplyArrived(). Forget() must come before
// the send, or an answer to an earlier command could count for this one. The watchdog call with 0
// restarts the time allowed for the step.
void SendAwaited(const char* format, int32_t value = 0)
{
    Controller().Forget();
    SendLine(format, value);
    PlottenStepTimeout(0);
}

// Only withdraws the wish to be visible; the panel object stays, and UpdatePlotPanel() acts on the
// change.
void HidePanel()
{
    if (TheJobRun().panel)
        TheJobRun().panel->ShowRequest = false;
    UpdatePlotPanel();
}

// Leaves mode 7: the run's last state is 0.
void EndRun()
{
    TheRun().plzustand = JR_PREPARE;
    ResetStepWatchReport();
    // Pops only while mode 7 is the current mode, so that another mode on top is not removed in
    // its place.
    if (TheModes().currentMode == MODE_JOB_RUN)
        Zustand(ZUSTAND_POP);
    RunWork().endStepsThisTick = true;
}

// Pushes the move as a mode of its own. After EndRun() it follows the finished run; pushed from
// RepeatOrFinish() it lies above mode 7, which gets no ticks until the move is over and then goes
// on in the state set before.
void AfterJobMove()
{
    AimPositionMove(POSFAHR_BY_SEP);
    PushMode(MODE_MOVE_TO_POSITION);
}

// Exit without the bookkeeping of a regular end: unlike Finish(), it neither marks the job
// completed nor counts it in the operating counters. ErrorStop() and JR_EXIT both end here.
void FinalExit()
{
    if (TheMachineStatus().guardHoodOpen)
        ShowErrorMessage(12);
    EndRun();
    const int32_t ww = Param(P_WW);
    if (ww == 0 || ww == 3)
        RegistryWrite(REG_LAST_TOOL, TheSpindleTool().currentTool);
    HidePanel();
    ClearRunCounters(false);
}

void ErrorStop(int32_t state)
{
    // One gate for the whole chain: each state after the first sends its command only when the
    // previous one has been answered or has timed out. Until then the watchdog runs with the limit
    // P_TOP.
    if (state != JR_ERROR_STOP && !ReplyArrived()) {
        PlottenStepTimeout(Param(P_TOP));
        return;
    }
    switch (state) {
    case JR_ERROR_STOP:
        SendAwaited("@B");
        Go(JR_ERROR_OUTPUTS_OFF);
        return;
    case JR_ERROR_IDLE_POLL:
        TheRun().stateTick = Now();
        SendAwaited("@X");
        Go(JR_ERROR_IDLE_REPLY);
        return;
    case JR_ERROR_IDLE_REPLY:
        // A busy flag counts only while the link is up; offline, the chain goes on instead of
        // polling. While busy, the next "@X" waits until 50 ms after the last one.
        if (TheConnectionStatus().machineBusy && !TheConnectionStatus().linkOffline) {
            if (Now() - TheRun().stateTick >= 50)
                Go(JR_ERROR_IDLE_POLL);
            return;
        }
        SendAwaited("@M1");
        Go(JR_ERROR_POWER_OFF);
        return;
    case JR_ERROR_POWER_OFF:
        SendAwaited("$D0");
        // Keeps the remembered power in step with the "$D0" just sent.
        TheRun().lastPower = 0;
        Go(JR_ERROR_FINISH);
        return;
    case JR_ERROR_FINISH: {
        SendAwaited(Param(P_SZDZ) ? "$A00" : "$A40");
        // Both calls change only the run's own output byte, since send is false: request 0 clears
        // all the bits, request 7 then sets bit 7.
        SetJobOutputBit(0, false);
        SetJobOutputBit(7, false);
        // The status is taken and cleared before the exit, and its message comes after the run has
        // left its mode. Status 5, for example, shows message 205.
        const int32_t status = TheRun().errorStatus;
        TheRun().errorStatus = 0;
        FinalExit();
        if (status != 0)
            ShowErrorMessage(200 + status);
        return;
    }
    default:
        // 451..458: the eight job outputs off, one per reply.
        SendAwaited("@Q%d,0", 100 + state - JR_ERROR_OUTPUTS_OFF);
        // Relies on the states being numbered without gaps: 451 sends "@Q100,0", 458 sends
        // "@Q107,0", and the state after that is the idle poll.
        Go(state + 1);
        return;
    }
}

// Stands in for streaming while the link is offline: a percentage counts up in the panel, then the
// run ends. Each round through JR_OFFLINE_SHOW restarts the 500 ms, so a count from 0 takes about
// 50 seconds to pass 100.
void Offline(int32_t state)
{
    switch (state) {
    case JR_OFFLINE:
        StopwatchCommand(3);
        Go(JR_OFFLINE_SHOW);
        return;
    case JR_OFFLINE_SHOW:
        ShowMachineBusy(1);
        TheRun().stateTick = Now();
        if (TheJobRun().panel) {
            TheJobRun().panel->Label1 = GetText(6, 127);
            TheJobRun().panel->Label1LeftAligned = true;
            TheJobRun().panel->Label2 = QStringLiteral("%1%").arg(TheRun().offlineCount);
        }
        ShowStatusTool(1);
        TheRun().spindleTool = 1;
        Go(JR_OFFLINE_WAIT);
        return;
    case JR_OFFLINE_WAIT:
        // Cleared on every pass, so a stop flagged during the count does not outlast it.
        TheRun().stopped = false;
        if (TheRun().offlineCount > 100) {
            EndRun();
            HidePanel();
            ShowMachineBusy(0);
            StopwatchCommand(2);
            if (Param(P_SEP))
                AfterJobMove();
            return;
        }
        if (Now() - TheRun().stateTick >= 500) {
            TheRun().offlineCount += 1;
            Go(JR_OFFLINE_SHOW);
        }
        return;
    case JR_OFFLINE_NOW:
        // 101 is the first value above the limit, so the next wait step ends the run without
        // showing a further count.
        TheRun().offlineCount = 101;
        Go(JR_OFFLINE_WAIT);
        return;
    default:
        return;
    }
}

// Decides between another pass and the end. Automatic repeat (P_AW) comes first and leaves
// programRepeatCount untouched; otherwise a count of 2 gives two more passes. A stopped run never
// repeats. The lines after the if chain are reached only for a repeat.
void RepeatOrFinish()
{
    const bool autoRepeat = Param(P_AW) != 0;
    if (autoRepeat && !TheRun().stopped) {
        ProtocolLog(QStringLiteral("Autowiederholung"));
    } else if (RunWork().programRepeatCount > 0 && !TheRun().stopped) {
        RunWork().programRepeatCount -= 1;
        ProtocolLog(QStringLiteral("Programmwiederholung"));
    } else {
        if (TheMachineState().printMode3D) {
            if (Param(P_SEP))
                AfterJobMove();
            // Request -6 clears job bit 6 and, with send set, passes the change to the controller.
            SetJobOutputBit(-6, true);
            Go(JR_END_PRINTER_PARK);
        } else {
            SetJobOutputBit(-6, true);
            Go(JR_END_POSITION);
        }
        return;
    }
    SendLine("@N0");
    TheJobRun().sentBlockCount = 0;
    HidePanel();
    Go(JR_REPEAT);
    if (Param(P_SEP))
        AfterJobMove();
}

// Starts the next pass in two steps. CreateJobPanel() must leave a panel behind, because the
// pointer is used without a check. The cursor is rewound only after the "@M2" wait is over, and
// the run re-enters at JR_STREAM_START rather than at its beginning.
void RepeatStart(int32_t state)
{
    if (state == JR_REPEAT) {
        CreateJobPanel();
        TheRun().panelWanted = false;
        TheJobRun().panel->ShowRequest = true;
        UpdatePlotPanel();
        SendAwaited("@M2");
        Go(JR_REPEAT_REPLY);
        return;
    }
    if (!ReplyArrived()) {
        PlottenStepTimeout(Param(P_TOP));
        return;
    }
    RewindJobCursor();
    SetJobCopy(0, 0);
    TheRun().penWasUp = true;
    Go(JR_STREAM_START);
}

// BuildEndQueue() has already put the carriage return on each line, so the entry goes out raw.
void SendEndQueueEntry(int32_t next)
{
    Controller().Forget();
    SendRaw(TheRun().startQueue[TheRun().queueIndex]);
    PlottenStepTimeout(0);
    Go(next);
}

void AwaitEndQueueReply(int32_t sendState)
{
    if (!ReplyArrived()) {
        PlottenStepTimeout(Param(P_TOP));
        return;
    }
    TheRun().queueIndex += 1;
    // An empty entry marks the end of the queue. With "@M" as the only line, the index goes from 0
    // to 1, entry 1 is empty, and the state becomes JR_END_CLOSE.
    Go(TheRun().startQueue[TheRun().queueIndex][0] ? sendState : JR_END_CLOSE);
}

void Finish()
{
    if (!ReplyArrived()) {
        PlottenStepTimeout(3000);
        return;
    }
    if (TheMachineStatus().guardHoodOpen)
        ShowErrorMessage(12);
    // Read once up front, because the flag is cleared further down while the move and the
    // completion steps depend on it.
    const bool stopped = TheRun().stopped;
    // Must precede AfterJobMove(): the pop has to take mode 7 off the stack before the move mode
    // is pushed.
    EndRun();
    const int32_t ww = Param(P_WW);
    if (ww == 0 || ww == 3)
        RegistryWrite(REG_LAST_TOOL, TheSpindleTool().currentTool);
    HidePanel();
    StopwatchCommand(2);
    if (Param(P_SEP) && !stopped)
        AfterJobMove();
    if (!stopped) {
        RegistryWrite(REG_CURRENT_JOB_PROGRESS, 100);
        TheJobRun().jobProgressPercent = 100;
        TheViews().ShowFileListLine(0);
        TheJobRun().jobCompleted = true;
        // The operating counters count the run and keep its duration.
        NoteJobFinished(int32_t(RunWork().stopwatchElapsed / 1000));
    }
    TheRun().stopped = false;
    // A key message held back during the run is returned to the queue now that the run has ended,
    // and cleared so that it is delivered once.
    if (TheRun().pendingKeyMessage) {
        PushBackMessage(TheRun().pendingKeyMessage);
        TheRun().pendingKeyMessage = 0;
    }
    const int32_t zhk = Param(P_ZHKENA);
    if (TheMachineStatus().torchHeightControlOn && (zhk == 2 || zhk == 4 || zhk == 5) && TheJobRun().jobStopReason) {
        // Indexed by the stop reason, with slot 0 unused: reason 1 shows message 62, 2 shows 63
        // and 3 shows 59. The reason is cleared afterwards even when it lies outside that range.
        const int codes[4] = {0, 62, 63, 59};
        if (TheJobRun().jobStopReason >= 1 && TheJobRun().jobStopReason <= 3)
            ShowErrorMessage(codes[TheJobRun().jobStopReason]);
        TheJobRun().jobStopReason = 0;
    }
    // EndRun() has popped the mode, so a paused printer job pushes it again and begins at
    // JR_PREPARE with its job position kept. The zero point is not taken over in this case.
    if (TheMachineState().printMode3D && RunWork().printerPaused) {
        Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    } else if (Param(P_USEMULTIPLE0)) {
        TakeZeroFromParameters();
        // A selection outside 0 to 5 falls back to 0 for the button: 2 gives "G56", -1 gives
        // "G54".
        const int32_t n = TheWorkOffsets().selectedZeroPoint >= 0 && TheWorkOffsets().selectedZeroPoint <= 5 ? TheWorkOffsets().selectedZeroPoint : 0;
        TheViews().ShowZeroPointButton(QStringLiteral("G%1").arg(54 + n));
        ProtocolLogF("Nullpunkt-Button G%d", 54 + TheWorkOffsets().selectedZeroPoint);
        if (TheMachineState().posInfoOpen) {
            TheViews().PosInfoUpdate(0, TheMachineStatus().livePosX);
            TheViews().PosInfoUpdate(1, TheMachineStatus().livePosY);
            TheViews().PosInfoUpdate(2, TheMachineStatus().livePosZ);
        }
    }
    ClearRunCounters(false);
}

void JobEnd(int32_t state)
{
    switch (state) {
    case JR_JOB_END: RepeatOrFinish(); return;
    case JR_REPEAT:
    case JR_REPEAT_REPLY: RepeatStart(state); return;
    case JR_END_PRINTER_PARK:
        SendAwaited("@M2");
        Go(JR_END_PRINTER_PARK_REPLY);
        return;
    case JR_END_PRINTER_PARK_REPLY:
        if (!ReplyArrived()) {
            PlottenStepTimeout(Param(P_TOP));
            return;
        }
        Go(JR_END_POSITION);
        return;
    case JR_END_POSITION:
        // After a stop the controller is asked for its block number, which becomes the job
        // position; a run that went through to its end resets the position to 0.
        if (TheRun().stopped) {
            SendAwaited("@N");
            Go(JR_END_POSITION_REPLY);
        } else {
            TheRun().jobPosition = 0;
            Go(JR_END_QUEUE_BUILD);
        }
        return;
    case JR_END_POSITION_REPLY:
        if (!ReplyArrived()) {
            PlottenStepTimeout(Param(P_TOP));
            return;
        }
        TheRun().jobPosition = TheMachineStatus().blockNumber;
        ProtocolLogF("Saved command = %ld", long(TheRun().jobPosition));
        // The state is still JR_END_POSITION_REPLY after falling through, and the choice of send
        // state below depends on that: a stopped run takes the _STOPPED pair, which does the same
        // work under its own state numbers.
        [[fallthrough]];
    case JR_END_QUEUE_BUILD:
        SendLine("C10");
        BuildEndQueue();
        if (!TheRun().startQueue[0][0])
            Go(JR_END_CLOSE);
        else
            Go(state == JR_END_QUEUE_BUILD ? JR_END_QUEUE_SEND : JR_END_QUEUE_SEND_STOPPED);
        return;
    case JR_END_QUEUE_SEND_STOPPED: SendEndQueueEntry(JR_END_QUEUE_REPLY_STOPPED); return;
    case JR_END_QUEUE_REPLY_STOPPED: AwaitEndQueueReply(JR_END_QUEUE_SEND_STOPPED); return;
    case JR_END_QUEUE_SEND: SendEndQueueEntry(JR_END_QUEUE_REPLY); return;
    case JR_END_QUEUE_REPLY: AwaitEndQueueReply(JR_END_QUEUE_SEND); return;
    case JR_END_CLOSE:
        // A paused printer job keeps its position for the next start; one that has ended or been
        // stopped for good drops it.
        if (TheMachineState().printMode3D && !RunWork().printerPaused)
            TheRun().jobPosition = 0;
        Go(JR_END_FINISH);
        if (TheStartup().inProcessLink) {
            SendAwaited("@-");
        } else {
            RunWork().replyTimedOut = true;  // nothing to wait for
        }
        return;
    case JR_END_FINISH: Finish(); return;
    default: return;
    }
}

} // namespace

// Sorts by ranges of state numbers, so a new state must be numbered inside the range of the
// handler that knows it. Any other number sends the run back to JR_PREPARE.
void StepEnd(int32_t state)
{
    if (state == JR_EXIT)
        FinalExit();
    else if (state >= JR_ERROR_STOP && state <= JR_ERROR_FINISH)
        ErrorStop(state);
    else if (state >= JR_OFFLINE && state <= JR_OFFLINE_NOW)
        Offline(state);
    else if (state >= JR_JOB_END && state <= JR_END_FINISH)
        JobEnd(state);
    else
        Go(JR_PREPARE);
}

// Fills the start queue with the closing commands, which JobEnd() then sends one per reply. "@M"
// comes first, and each group of settings is enclosed by "@M0" and "@M2". The positions noted here
// change at once, before the matching lines go out.
void BuildEndQueue()
{
    int count = 0;
    auto add = [&](const char* format, long value = 0) {
        // Keeps the last slot free for the empty entry that ends the queue; lines beyond that are
        // dropped silently.
        if (count >= JOB_START_QUEUE_SIZE - 1)
            return;
        char* entry = TheRun().startQueue[count++];
        const int n = std::snprintf(entry, JOB_START_LINE_SIZE - 1, format, value);
        // snprintf returns the length the text needed, not what fitted, so the index is capped.
        // Text takes at most JOB_START_LINE_SIZE - 2 characters, leaving room for the carriage
        // return and the zero: "@M" puts them at 2 and 3.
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
    if (TheMachineState().printMode3D) {
        add("@M0");
        add("#PU,0");
        add("@M2");
        NoteMachinePosition(3, 0);
        if (!RunWork().printerPaused)
            TheRun().jobPosition = 0;
    }
    const int endless[4] = {P_ENDLOSX, P_ENDLOSY, P_ENDLOSZ, P_ENDLOSU};
    // Tested before the loop so that no empty "@M0"/"@M2" pair is queued. With only P_ENDLOSZ set,
    // the group is "@M0", "#PZ,0", "@M2".
    if (Param(endless[0]) || Param(endless[1]) || Param(endless[2]) || Param(endless[3])) {
        static const char* const kLines[4] = {"#PX,0", "#PY,0", "#PZ,0", "#PU,0"};
        add("@M0");
        for (int a = 0; a < 4; ++a) {
            if (!Param(endless[a]))
                continue;
            add(kLines[a]);
            // The program's own positions follow the "#P" line, or they would still hold the old
            // value for that axis.
            NoteLivePosition(a, 0);
            NoteMachinePosition(a, 0);
        }
        add("@M2");
    }
    TheRun().startQueue[count][0] = 0;
    TheRun().queueCount = count;
    TheRun().queueIndex = 0;
}
