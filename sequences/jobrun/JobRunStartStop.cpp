// The job run's hold and start states (80 to 95: fresh start, resume at a
// stored element, restart, the approach before the first element) and its
// stop states (40 to 53: halt the controller, wait until it is idle, keep the
// stop position).
//
// State map (-> next; "push" runs a program mode on top and comes back):
//   JR_STOP                "@B"                            -> JR_STOP_REPLY
//   JR_STOP_REPLY          its answer                      -> JR_IDLE_POLL
//   JR_EXIT                the common exit (JobRunEnd.cpp)
//   JR_SAVE_STOP_POSITION  position kept, end macro        -> JR_END_POLL
//   JR_END_POLL            after 500 ms "@X"               -> JR_END_POLL_REPLY
//   JR_END_POLL_REPLY      busy -> JR_END_POLL; idle -> JR_JOB_END
//   JR_STOP_Z_UP           "@B" while the end polls        -> JR_END_POLL
//   JR_END_OF_COPIES       "@X"                            -> JR_IDLE_POLL_REPLY
//   JR_IDLE_POLL           "@X"                            -> JR_IDLE_POLL_REPLY
//   JR_IDLE_POLL_REPLY     busy -> JR_IDLE_PAUSE; idle -> JR_SAVE_STOP_POSITION
//   JR_IDLE_PAUSE          150 ms                          -> JR_IDLE_BLOCK_QUERY
//   JR_IDLE_BLOCK_QUERY    "@N"                            -> JR_IDLE_BLOCK_REPLY
//   JR_IDLE_BLOCK_REPLY    progress shown                  -> JR_IDLE_BLOCK_PAUSE
//   JR_IDLE_BLOCK_PAUSE    150 ms                          -> JR_IDLE_POLL
//   (both pauses leave for JR_OVERRIDE on an override request)
//   JR_HOLD                waits for Weiter or Neustart    -> JR_FRESH_START | JR_RESUME_*
//   JR_RESUME_TOOL_CHANGE  -> JR_RESUME_START_MACRO | JR_MANUAL_TOOL_CHANGE | JR_AUTO_TOOL_CHANGE
//   JR_RESUME_START_MACRO  job-start macro                 -> JR_RESUME_DOUBLE_HEAD
//   JR_RESUME_DOUBLE_HEAD  -> JR_RESUME_OEM_SPINDLE         -> JR_RESUME_APPROACH
//   JR_RESUME_APPROACH     -> JR_RESUME_LOWER | JR_RESUME_DOSING | JR_RESUME_POSITION
//   JR_RESUME_LOWER        -> JR_RESUME_DOSING             -> JR_RESUME_POSITION
//   JR_RESUME_POSITION     push the laser height measuring -> JR_RESUME_LASER_MEASURED
//   JR_RESUME_LASER_MEASURED                               -> JR_STREAM_START | JR_STOP
//   JR_FRESH_START         tool macro                      -> JR_FRESH_IDLE_POLL
//   JR_FRESH_IDLE_POLL     after 150 ms "@X"               -> JR_FRESH_IDLE_REPLY
//   JR_FRESH_IDLE_REPLY    busy -> JR_FRESH_IDLE_POLL; idle -> JR_TOOL_MEASURE_CHECK
//   JR_TOOL_MEASURE_CHECK  push tool measuring when due    -> JR_OEM_START_POSITION
//   JR_OEM_START_POSITION                                  -> JR_STREAM_START
//   JR_STREAM_START                                        -> the format's stream entry
#include <cmath>
#include <cstdlib>

#include "sequences/jobrun/JobRunInterruption.h"
#include "sequences/jobrun/JobRunStream.h"
#include "sequences/jobrun/JobPanel.h"
#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Texts.h"
#include "core/Units.h"
#include "files/MacroFiles.h"
#include "job/DataFormats.h"
#include "job/JobModel.h"
#include "job/RunCursor.h"
#include "core/Views.h"
#include "link/LinkState.h"
#include "core/SpindleTool.h"
#include "sequences/jobrun/JobRun.h"


namespace {

void LogBoth(const QString& text)
{
    ProtocolLog(text);
    WriteLogLine(text);
}

void FocusStop()
{
    if (!TheJobRun().panel)
        return;
    TheJobRun().panel->Stop.isDefault = true;
    TheJobRun().panel->Stop.focused = true;
    TheJobRun().panel->Weiter.focused = false;
}

// A reply time-out counts as an answer here, so a silent controller cannot hold the stop and end
// states for good. Reading the flag clears it, so the next query needs its own answer or its own
// time-out. PollIdle does not use this helper and waits for a real answer.
bool ReplyArrived()
{
    if (Controller().Answered() || RunWork().replyTimedOut) {
        RunWork().replyTimedOut = false;
        return true;
    }
    return false;
}

// ResumeToolChange sends 1 and 2 to the manual change and 4 to the changer. With 0 or 3 the run
// changes no tool itself on resume.
bool ToolChangesByHandOrChanger()
{
    const int32_t ww = Param(P_WW);
    return ww == 1 || ww == 2 || ww == 4;
}

// Shared by the first start and the restart; the stopwatch is restarted here, while Resume lets it
// run on. The state set at the end is the one the run continues in once the job-start macro, if it
// has lines, is through.
void StartFromTheTop(const char* logText)
{
    RewindJobCursor();
    LogBoth(QString::fromLatin1(logText));
    StopwatchCommand(3);
    SetJobCopy(0, 0);
    TheRun().resumeMode = 0;
    RunJobMacro(MAKRO_JOB_START);
    FocusStop();
    ClearMacroOffsets();
    Go(JR_FRESH_START);
}

// Reads the element after the scan into the element fields; false at the end.
bool PeekResumeElement(bool threeD)
{
    int32_t tool = 0;
    // A local copy, so the run's own pen state stays as the scan left it, whatever the read does
    // to this one.
    bool penUp = TheRun().penUp;  // the scan has set the pen state already
    if (!ReadRunElement(threeD, tool, penUp))
        return false;
    // A negative tool number stands for the job tool. At the end of the data this line is not
    // reached and firstTool keeps its earlier value.
    TheRun().firstTool = FoldTool(tool < 0 ? TheJobRun().jobTool : tool);
    return true;
}

// Finds the element to go on with, decides where the head has to return to, and sets block count
// and progress to match. The elements before it are scanned twice: the first pass yields position
// and pen state, then the peek reads one element further, and the second pass puts the reader back
// in front of that element.
void Resume()
{
    // A count of 0 would divide by zero below. Example: position 250 with 100 elements per copy
    // gives 249 % 100 + 1 = 50, so 49 elements are scanned and element 50 is the next one.
    const int32_t perCopy = TheRun().elementsPerCopy > 0 ? TheRun().elementsPerCopy : 1;
    // Element n of its copy, counted from 1: the last element of a copy is n =
    // perCopy, not 0.
    const int32_t n = TheRun().jobPosition >= 1 ? (TheRun().jobPosition - 1) % perCopy + 1 : 1;
    LogBoth(QStringLiteral("Resume job"));
    StopwatchCommand(1);
    // Must come before the peek, which falls back on jobTool for a negative tool number, and
    // before the comparison that decides on a tool change.
    if (ToolChangesByHandOrChanger())
        TheJobRun().jobTool = TheRun().savedTool;
    const bool threeD = IsFormat3D();
    const int walk = threeD ? 3 : 1;
    const bool startFrom = RunWork().startFromKind != 0;
    ScanJobElements(n - 1, walk, false);
    // Pen state and first tool are kept aside here and put back after the second scan, which may
    // change both.
    const bool penUpAtResume = TheRun().penUp;
    PeekResumeElement(threeD);
    const int32_t t = TheRun().firstTool;
    // A straight move can go on from where the head stopped, but an arc has to begin at its own
    // start point. A chosen start element has nothing to do with the stop position either. In both
    // cases the last position found by the scan replaces the saved one.
    if (TheRun().elemType == ELEM_ARC || startFrom) {
        TheRun().savedX = TheRun().scanX;
        TheRun().savedY = TheRun().scanY;
        if (threeD) {
            TheRun().savedZ = TheRun().scanZ;
            TheRun().savedU = TheRun().scanU;
        } else if (TheRun().scanZ != 0) {
            TheRun().savedZ = TheRun().scanZ;
        }
    }
    // Clearing both first keeps values from before the stop out of the resumed run. If power is
    // still 0 after the scan, ResumeApproach takes it from the tool table; if the feed is still 0,
    // it sends none.
    if (threeD) {
        TheRun().lastPower = 0;
        TheRun().lastFeed = 0;
        ScanJobElements(n - 1, walk, true);
        TheRun().savedOutputBits = JobOutputByte();
    } else {
        ScanJobElements(n - 1, walk, true);
        // Drops the values 8, 32 and 128 from the saved byte: 255 becomes 87. The 3-D branch takes
        // the byte as it stands after the scan instead.
        TheRun().savedOutputBits = TheRun().savedOutputBits & (1 | 2 | 4 | 16 | 64);
    }
    TheRun().penUp = penUpAtResume;
    TheRun().firstTool = t;
    // The next state is set before the macro is started, so the run finds the tool change when the
    // macro returns. ResumeToolChange tests the tools again.
    if (t != 0 && t != TheJobRun().jobTool && ToolChangesByHandOrChanger()) {
        Go(JR_RESUME_TOOL_CHANGE);
        RunJobMacro(MAKRO_BEFORE_TOOL_CHANGE);
    } else {
        Go(JR_RESUME_START_MACRO);
    }
    // After a stop in element 42, 41 blocks count as done; a chosen start position is used as it
    // is. sentBlockCount gets the same number because PollUntilIdle compares it with the block
    // number the controller reports.
    const int32_t block = startFrom ? TheRun().jobPosition : TheRun().jobPosition - 1;
    SendLine("@N%d", block);
    TheJobRun().sentBlockCount = block;
    // The elements behind the resume point, in the units progress counts.
    const int64_t behind = TheRun().elementCount > 0
                               ? int64_t(block) * TheRun().progressTotal / TheRun().elementCount
                               : 0;
    // Block 50 of 200 elements with a progress total of 1000 starts the display at 250. The
    // product is formed in 64 bits, since a long job could overflow 32.
    TheRun().progress.Start(int32_t(behind), block);
    // Used up here, so that a later hold waits for the operator again instead of resuming at once.
    TheRun().resumeMode = 0;
    TheRun().resumedMove = true;
    FocusStop();
}

// State 80: fresh start, resume or restart.
void Hold()
{
    // At position 0, or when resuming is switched off and no start point was chosen, the job
    // starts at once without waiting. Otherwise the state repeats until resumeMode becomes 2
    // (resume) or 3 (restart).
    const bool startFrom = RunWork().startFromKind != 0;
    if (TheRun().jobPosition == 0 || (!Param(P_RESUME) && !startFrom)) {
        StartFromTheTop("Start job");
    } else {
        switch (TheRun().resumeMode) {
        case 3:
            // StreamStart takes position 0 as the sign of a fresh start and then moves to the safe
            // height, so a restart has to clear it.
            TheRun().jobPosition = 0;
            if (ToolChangesByHandOrChanger())
                TheJobRun().jobTool = TheRun().savedTool;
            StartFromTheTop("Restart job");
            break;
        case 2:
            Resume();
            break;
        default:
            // Overrides are still served during the wait; the return code brings the run back to
            // this state.
            if (TheRun().overrideRequest != 0) {
                TheRun().overrideReturn = RETURN_HOLD;
                Go(JR_OVERRIDE);
            }
            return;  // waiting for the operator
        }
    }
    NoteMachineBusy(true);
    // Cleared after Resume has read it: a chosen start point holds for one start. The waiting
    // branch returns earlier and keeps it.
    RunWork().startFromKind = 0;
    RunWork().startFromValue = 0;
}

void ResumeToolChange()
{
    // The macro state is the default and stays in force when no change is due; the tool-change
    // states below replace it.
    Go(JR_RESUME_START_MACRO);
    if (TheRun().firstTool == 0 || TheRun().firstTool == TheJobRun().jobTool)
        return;
    RunSpindleTool().currentTool = TheRun().firstTool;
    TheRun().stateTick = Now();
    if (Param(P_WW) == 4)
        Go(JR_AUTO_TOOL_CHANGE);
    else if (Param(P_WW) == 1 || Param(P_WW) == 2)
        Go(JR_MANUAL_TOOL_CHANGE);
}

void ResumeDoubleHead()
{
    Go(JR_RESUME_OEM_SPINDLE);
    // Tool 3 uses macro slot 19; the comparison is true for tool numbers above 0. The macro is
    // started inside the condition, so the knife angle is taken over only when that slot has lines
    // and the tool is a cut pass.
    if (TheMachineStatus().doubleHeadAvailable && TheRun().savedTool + 16 > 16 && RunJobMacro(TheRun().savedTool + 16) &&
        IsCutPassSelected(TheRun().savedTool))
        KnifeFromFourthAxis();
    SetZeroZFromToolLength(1, TheRun().savedTool);
}

void ResumeOemSpindle()
{
    Go(JR_RESUME_APPROACH);
    // Skipped after a stop. The other outputs go off before output 1 comes on, and the wait
    // follows the power command so the spindle is up to speed before the approach.
    if ((Param(P_OEM) == 6 || Param(P_OEM) == 7) && Param(P_SEP) && !TheRun().stopped) {
        SetJobOutputBit(1000, false);
        SetJobOutputBit(5, false);
        SetJobOutputBit(1, true);
        SendLine("D%d", TheRun().lastPower);
        WaitAfterSpindleOn();
        if (!Param(P_LVZ))
            SendLine("V3,Z0");
    }
}

// State 85: lift, spindle on, rapid to the stop position, lower.
void ResumeApproach()
{
    const bool threeD = IsFormat3D();
    if ((threeD || IsRotaryInUse()) && TheMachineState().has4thAxis) {
        SendLine("W50");
        SendLine("V7,U%ld", long(TheRun().savedU));
    }
    // Z counts downwards here, so a smaller value is higher. With the head at 500 and a safe
    // height of 200 it is lifted to 200; with the head at 100 it keeps its height instead of being
    // lowered. machineZ then holds the commanded height, because the reported position lags behind
    // the line just sent.
    int32_t machineZ = TheMachineState().machinePosZ;
    const int32_t z = SafeHeight();
    if (z >= machineZ) {
        SendLine("V3,Z%ld", long(machineZ));
    } else if (!(Param(P_LVZ) && TheRun().savedZ == machineZ)) {
        // Left out when P_LVZ is set and the head still stands at the saved height: it was not
        // lifted at the stop, so it stays down.
        SendLine("V3,Z%ld", long(z));
        machineZ = z;
    }
    const uint8_t saved = TheRun().savedOutputBits;
    if (threeD) {
        if (saved & 1)
            SetJobOutputBit(1, false);
        SetJobOutputBit(5, true);
    } else {
        SetJobOutputBit(5, false);
        SetJobOutputBit(1, true);
    }
    if (threeD || !IsLaserMachine()) {
        // SaveStopPosition sets the power to 0, so it is derived again from the first tool's
        // speed. The limit matters: a converted value of 300 would be sent as 255.
        if (TheRun().lastPower == 0)
            TheRun().lastPower = std::min(SpindleSpeedToPwm(ToolParam(P_WD1, TheRun().firstTool)), 255);
        SendLine("D%d", TheRun().lastPower);
    }
    WaitAfterSpindleOn();
    // Tool 3 gives G203, the same number ResumeLower uses in its V command for formats with job
    // speeds.
    if (TheRun().lastFeed != 0)
        SendLine("G%d,%ld", TheSpindleTool().currentTool + 200, long(TheRun().lastFeed));
    SendRapidXY(TheRun().savedX, TheRun().savedY, TheMachineState().machinePosX, TheMachineState().machinePosY);
    // With the pen up there is nothing to lower and no dosing to start, so both states are
    // skipped.
    if (TheRun().penUp) {
        Go(JR_RESUME_POSITION);
        return;
    }
    SendLine("C08");
    if (saved & 2)
        SetJobOutputBit(2, true);
    // A cut pass goes down with its own height and turns the knife first, then skips
    // JR_RESUME_LOWER. knifeUp notes that the knife still stands P_SCHNH above its cutting depth.
    if (IsCutPassSelected(TheRun().savedTool)) {
        TheRun().knifeUp = true;
        const int32_t tool = TheRun().savedTool > 0 ? TheRun().savedTool : 1;
        // Example before the tool length is applied: 1000 + 0 + 300 - 50 + 2 passes of 100 = 1450.
        // passCount puts the knife back at the depth of the pass that was interrupted.
        const int32_t kz = ApplyJobToolLength(Param(P_UZ) + MacroOffsetZ() + ToolParam(P_WT1, tool) -
                                              Param(P_SCHNH) +
                                              ToolParam(P_WZK1, tool) * TheRun().passCount);
        SendLine("V3,Z%ld", long(kz));
        SendLine("W50");
        // At least 1, because a turn of 0 would keep the loops below from ending. They shift the
        // target by whole turns to the shorter way round: with 3600 steps per turn, the axis at
        // 100 and the target at 3500, the target becomes -100, a move of 200 steps instead of
        // 3400.
        const int32_t turn = std::max(1, Param(P_X4AN));
        while (TheRun().savedU - TheMachineState().machinePosU > turn / 2)
            TheRun().savedU -= turn;
        while (TheMachineState().machinePosU - TheRun().savedU > turn / 2)
            TheRun().savedU += turn;
        SendLine("V7,U%ld", long(TheRun().savedU));
        // Steps and angle describe the same knife position and must be set together: 900 of 3600
        // steps is a quarter turn, pi / 2.
        TheRun().knifeSteps = TheRun().savedU;
        TheRun().knifeAngle = 2 * M_PI * TheRun().savedU / turn;
        Go(JR_RESUME_DOSING);
        return;
    }
    if (!(Param(P_LVZ) && TheRun().savedZ == TheMachineState().machinePosZ)) {
        const int32_t h = ClampZToWorkArea(ApplyJobToolLength(Param(P_UZ) + MacroOffsetZ()));
        // Sent only when it goes up from the commanded height. The way down belongs to
        // ResumeLower, after the macro started below.
        if (h < machineZ)
            SendLine("V3,Z%ld", long(h));
    }
    Go(JR_RESUME_LOWER);
    RunJobMacro(MAKRO_BEFORE_PD);
}

void ResumeLower()
{
    Go(JR_RESUME_DOSING);
    const int32_t format = Param(P_SP);
    // Tool 2 lowers with V202 when the format brings its own speeds and P_GI is not 1, otherwise
    // with V102.
    const bool feedSet = DataFormatHas(format, FORMAT_JOB_SPEEDS) && Param(P_GI) != 1;
    SendLine("V%d,Z%ld", TheSpindleTool().currentTool + (feedSet ? 200 : 100), long(TheRun().savedZ));
    // The torch macro takes the place of the usual one, but only if it has lines; otherwise the
    // usual macro runs, so lowering is not left without it.
    if (!(TheMachineStatus().torchHeightControlOn && RunJobMacro(MAKRO_PROG_1 + 10)))
        RunJobMacro(MAKRO_AFTER_PD);
}

void ResumeDosing()
{
    Go(JR_RESUME_POSITION);
    if (!(IsDosing() || IsLaserMachine()))
        return;
    SetJobOutputBit(3, true);
    // Full power for the set time, then back to the working power.
    if (Param(P_DSEIN)) {
        SendLine("D255");
        SendLine("W%d", Param(P_DSEIN));
        SendLine("D%d", TheRun().lastPower);
    }
}

void ResumePosition()
{
    Go(JR_RESUME_LASER_MEASURED);
    // These are the start point of the next move. With the pen up the head was not lowered to
    // savedZ, so the height it really has counts.
    TheRun().lastX = TheRun().savedX;
    TheRun().lastY = TheRun().savedY;
    TheRun().lastZ = TheRun().penUp ? TheMachineState().machinePosZ : TheRun().savedZ;
    TheRun().lastU = TheRun().savedU;
    if (IsLaserMachine() && Param(P_KLHOEHENERM)) {
        TheWerkwahl().request = 2;
        PushMode(MODE_TOOL_CHANGE);
    }
}

// Both the fresh start and the resume come through here after the measuring mode has returned. A
// cancelled measurement ends as a stop; the flag is cleared so that it does not end the next run
// too.
void AfterLaserMeasuring(int32_t next)
{
    if (IsLaserMachine() && Param(P_KLHOEHENERM) && IsFormat3D())
        BeginJobRun();
    if (TheJobRun().laserMeasureCancelled) {
        TheJobRun().laserMeasureCancelled = false;
        TheRun().stopped = true;
        Go(JR_STOP);
        return;
    }
    Go(next);
}

void FreshToolMacro()
{
    // Runs only when the first tool is already the job tool. If they differ, a tool change is
    // still to come in the stream.
    if (Param(P_WW) != 0 && TheRun().firstTool == TheJobRun().jobTool && TheJobRun().jobTool != 0 &&
        RunJobMacro(TheJobRun().jobTool + 16) && IsCutPassSelected(TheJobRun().jobTool))
        KnifeFromFourthAxis();
    TheRun().stateTick = Now();
    Go(JR_FRESH_IDLE_POLL);
}

void PollIdle(int32_t state)
{
    if (state == JR_FRESH_IDLE_POLL) {
        if (Now() - TheRun().stateTick < 150)
            return;
        // Older answers are dropped before the query, or one of them would pass for the reply to
        // this "@X". The same order is kept at the other polls.
        Controller().Forget();
        SendLine("@X");
        PlottenStepTimeout(0);
        Go(JR_FRESH_IDLE_REPLY);
        return;
    }
    if (!Controller().Answered()) {
        PlottenStepTimeout(Param(P_TOP));
        return;
    }
    TheRun().stateTick = Now();
    // Still busy: the fresh tick makes the next query wait another 150 ms.
    Go(TheConnectionStatus().machineBusy ? JR_FRESH_IDLE_POLL : JR_TOOL_MEASURE_CHECK);
}

void ToolMeasureCheck()
{
    ProtocolLog(QStringLiteral("Tool meas. check"));
    Go(JR_OEM_START_POSITION);
    const bool oem = Param(P_OEM) == 6 || Param(P_OEM) == 7;
    if (oem && !Param(P_WLDONE) && Param(P_WW) == 4 && TheRun().firstTool == TheJobRun().jobTool &&
        TheJobRun().jobTool > 0 && Param(P_LAUTOMESS) && TheMachineState().hasLengthSensor) {
        ProtocolLog(QStringLiteral("Tool meas. necessary"));
        // Tool 5 gives request 405. The return matters: the laser request below would overwrite
        // this one and push a second mode.
        TheWerkwahl().request = 400 + TheJobRun().jobTool;
        PushMode(MODE_TOOL_CHANGE);
        return;
    }
    if (IsLaserMachine() && Param(P_KLHOEHENERM)) {
        TheWerkwahl().request = 2;
        PushMode(MODE_TOOL_CHANGE);
    }
}

void OemStartPosition()
{
    if (Param(P_OEM) == 6 || Param(P_OEM) == 7) {
        // Z goes to 0 first, so the head is up before it travels in X and Y.
        SendLine("V3,Z0");
        SendLine("V1,X%d,Y%d", Param(P_UX), Param(P_UY));
    }
    AfterLaserMeasuring(JR_STREAM_START);
}

// State 95: the first element follows.
void StreamStart()
{
    SetZeroZFromToolLength(1, TheJobRun().jobTool);
    if (TheJobRun().panel) {
        TheJobRun().panel->StatusLabel = GetText(6, 63);
        TheJobRun().panel->Stop.caption = GetText(3, 1);
        if (TheMachineState().printMode3D) {
            TheJobRun().panel->Weiter.caption = GetText(3, 47);
            TheJobRun().panel->SpindleOverrideButtonsEnabled = false;
        } else {
            TheJobRun().panel->Weiter.enabled = false;
        }
        TheJobRun().panel->Neustart.enabled = false;
    }
    if (TheMachineState().printMode3D)
        RunWork().printerPaused = false;
    TheMakro().linesSent = 0;
    ShowMachineBusy(1);
    TheRun().linesSinceSync = Param(P_MBS);
    TheRun().syncTick = Now();
    Go(StreamEntryState());
    Controller().ForgetEvent(2);
    Controller().ForgetEvent(3);

    const bool threeD = IsFormat3D();
    // Fresh starts only; after a resume this would lift the head off the position the approach has
    // just reached. With P_NOZD set the line is sent only if it moves the head up.
    if (!threeD && TheRun().jobPosition == 0) {
        const int32_t z = SafeHeight();
        if (!Param(P_NOZD) || z < TheMachineState().machinePosZ)
            SendLine("V3,Z%ld", long(z));
    }
    if (WaitForStartOption()) {
        if (TheJobRun().panel)
            TheJobRun().panel->Label1 = GetText(6, 26);
        SendLine("I-255");
        SendLine("I255");
        TheRun().showStartHint = true;
    } else {
        TheRun().showStartHint = false;
    }
    if (Param(P_WAS))
        SendLine("I227");
    // A resume normally arrives with the power already set. Otherwise the first tool's speed is
    // used when tool selection is on, then the job tool's, then the plain P_WD1.
    if (TheRun().lastPower == 0) {
        int32_t speed = Param(P_WD1);
        if (Param(P_WW) != 0 && TheRun().firstTool > 0)
            speed = ToolParam(P_WD1, TheRun().firstTool);
        else if (TheJobRun().jobTool > 0)
            speed = ToolParam(P_WD1, TheJobRun().jobTool);
        TheRun().lastPower = std::min(SpindleSpeedToPwm(speed), 255);
        if (!IsLaserMachine()) {
            SendLine("D%d", TheRun().lastPower);
            WaitAfterSpindleOn();
        }
    }
    SetJobOutputBit(-6, false);
    SetJobOutputBit(5, true);
    if (!(threeD && Param(P_NOAO))) {
        // With a tool change ahead output 1 stays off, so the spindle does not start for a tool
        // that is about to be put away.
        const bool toolChangeDue = ToolChangesByHandOrChanger() && TheRun().firstTool != TheJobRun().jobTool;
        if (!toolChangeDue && !(JobOutputByte() & 1)) {
            SetJobOutputBit(7, false);
            SetJobOutputBit(1, true);
            const bool sendPower = (Param(P_MCL) && !Param(P_UL)) || !Param(P_AUTOLASGX);
            if (TheRun().lastPower != 0 && sendPower) {
                SendLine("D%d", TheRun().lastPower);
                WaitAfterSpindleOn();
            }
        }
    }
    // Last on purpose: the fresh-start test above still needs the old value.
    TheRun().jobPosition = 0;
}

// --- stop -----------------------------------------------------------------------------

void StopNow()
{
    // "@B" goes out before the outputs are switched, so the halt is not held up by them.
    // stopRequested later decides in SaveStopPosition whether the job-end macro runs.
    Controller().Forget();
    TheRun().stopRequested = true;
    SendLine("@B");
    PlottenStepTimeout(0);
    SetJobOutputBit(2, false);
    SetJobOutputBit(3, true);
    SetJobOutputBit(1, false);
    SetJobOutputBit(5, false);
    Go(JR_STOP_REPLY);
}

void AfterStopReply()
{
    if (!ReplyArrived()) {
        PlottenStepTimeout(Param(P_TOP));
        return;
    }
    Go(JR_IDLE_POLL);
    if (TheMachineStatus().torchHeightControlOn)
        RunJobMacro(MAKRO_PROG_1 + 11);
}

// State 43: the controller stands; keep the stop position, lift, switch off.
void SaveStopPosition()
{
    // Relies on the position query that PollUntilIdle pushes just before this state. Position,
    // tool, outputs and power are stored first, because the lines further down lift the head,
    // switch outputs off and clear lastPower; Resume works from these values.
    SendRaw("@@\r@M2\r");
    SendLine("C10");
    TheRun().savedX = TheMachineState().machinePosX;
    TheRun().savedY = TheMachineState().machinePosY;
    TheRun().savedZ = TheMachineState().machinePosZ;
    TheRun().savedU = TheMachineState().machinePosU;
    if (IsCutPassSelected(TheSpindleTool().currentTool))
        TheRun().savedU %= std::max(1, Param(P_X4AN));
    const int32_t ww = Param(P_WW);
    TheRun().savedTool = (ww == 0 || ww == 3) ? TheSpindleTool().currentTool : TheRun().spindleTool;
    TheRun().savedOutputBits = JobOutputByte();
    TheRun().savedPower = TheRun().lastPower;
    ProtocolLogF("Saved Pos. X = %ld", long(TheRun().savedX));
    ProtocolLogF("Saved Pos. Y = %ld", long(TheRun().savedY));
    ProtocolLogF("Saved Pos. Z = %ld", long(TheRun().savedZ));
    ProtocolLogF("Saved Pos. 4 = %ld", long(TheRun().savedU));
    ProtocolLogF("Saved Pen = %ld", long(TheRun().penUp ? 1 : 0));
    ProtocolLogF("Saved spindle = %ld", long(TheRun().savedTool));
    SetJobOutputBit(-2, false);
    SetJobOutputBit(-3, true);
    if (Param(P_LVZ) != 1) {
        const int32_t z = SafeHeight();
        // Lifts when the head is below the safe height, or in any case unless P_NOZD is set, but
        // not when no block was sent. The lift comes before D0, so the tool is still turning while
        // it leaves the material.
        if ((TheMachineState().machinePosZ > z || !Param(P_NOZD)) && TheJobRun().sentBlockCount > 0) {
            SendLine("V3,Z%ld", long(z));
            SendLine("D0");
        } else {
            SendLine("D0");
        }
    } else {
        SendLine("D0");
    }
    TheRun().lastPower = 0;
    SetJobOutputBit(-1, false);
    if (!TheRun().stopped)
        SetJobOutputBit(6, false);
    SetJobOutputBit(-5, true);
    for (int q = 100; q <= 107; ++q)
        SendLine("Q%d,0", q);
    SendLine("W100");
    TheRun().stateTick = Now();
    Go(JR_END_POLL);
    // A job that ran to its end runs this macro; after a requested stop it depends on
    // P_MAKJOBENDCANCEL.
    if (!TheRun().stopRequested || Param(P_MAKJOBENDCANCEL))
        RunJobMacro(MAKRO_JOB_END);
}

void EndPoll(int32_t state)
{
    switch (state) {
    case JR_END_POLL:
        if (Now() - TheRun().stateTick < 500)
            return;
        Controller().Forget();
        SendLine("@X");
        PlottenStepTimeout(0);
        Go(JR_END_POLL_REPLY);
        return;
    case JR_END_POLL_REPLY:
        if (!ReplyArrived()) {
            PlottenStepTimeout(Param(P_TOP));
            return;
        }
        // An offline link ends the wait, since the busy flag would no longer be refreshed.
        // Otherwise the poll repeats after another 500 ms, which also covers the motion of the
        // job-end macro.
        if ((TheConnectionStatus().machineBusy || TheMachineStatus().statusInputBit) && !TheConnectionStatus().linkOffline) {
            TheRun().stateTick = Now();
            Go(JR_END_POLL);
            return;
        }
        Go(JR_JOB_END);
        PushRequest(CMD_QUERY_POS_Z);
        return;
    case JR_STOP_Z_UP:
        SendLine("@B");
        ProtocolLog(QStringLiteral("Stopp Z up"));
        Go(JR_END_POLL);
        return;
    default:
        break;
    }
}

void EndOfCopies()
{
    LogBoth(QStringLiteral("End job"));
    Controller().Forget();
    SendLine("@X");
    PlottenStepTimeout(0);
    // The query is already out, so the run enters the loop at the reply and skips JR_IDLE_POLL.
    Go(JR_IDLE_POLL_REPLY);
}

// One round asks "@X" for idle and, while the answer is busy, "@N" for the block number, with a
// 150 ms pause after each. Both a stop and a regular end leave it for JR_SAVE_STOP_POSITION.
void PollUntilIdle(int32_t state)
{
    switch (state) {
    case JR_IDLE_POLL:
        Controller().Forget();
        SendLine("@X");
        PlottenStepTimeout(0);
        Go(JR_IDLE_POLL_REPLY);
        return;
    case JR_IDLE_POLL_REPLY: {
        if (!ReplyArrived()) {
            PlottenStepTimeout(Param(P_TOP));
            return;
        }
        // "@X" is answered at once, before the controller has taken up the
        // path lines sent just before it: a regular end also waits until the
        // controller counted every block that was sent.
        const bool blocksDone = !TheRun().blockMode || TheRun().stopped || TheMachineStatus().blockNumber >= TheJobRun().sentBlockCount;
        const bool idle = (!(TheConnectionStatus().machineBusy || TheMachineStatus().statusInputBit) && blocksDone) || TheConnectionStatus().linkOffline;
        if (!idle) {
            TheRun().stateTick = Now();
            Go(JR_IDLE_PAUSE);
            return;
        }
        // Idle with block number 0 may mean that the job has not begun to move, so without a stop,
        // the start option or a lost link the polling goes on.
        if (TheMachineStatus().blockNumber > 0 || TheRun().stopped || WaitForStartOption() || TheConnectionStatus().linkOffline) {
            Go(JR_SAVE_STOP_POSITION);
            PushRequest(CMD_QUERY_POS_XYZ);
            return;
        }
        TheRun().stateTick = Now();
        Go(JR_IDLE_PAUSE);
        return;
    }
    case JR_IDLE_PAUSE:
    case JR_IDLE_BLOCK_PAUSE:
        if (TheRun().overrideRequest != 0) {
            // The code tells the override states which of the two pauses to return to, so the loop
            // goes on where it was left.
            TheRun().overrideReturn = state == JR_IDLE_PAUSE ? RETURN_END_POLL : RETURN_END_WAIT;
            Go(JR_OVERRIDE);
            return;
        }
        if (Now() - TheRun().stateTick < 150)
            return;
        Go(state == JR_IDLE_PAUSE ? JR_IDLE_BLOCK_QUERY : JR_IDLE_POLL);
        return;
    case JR_IDLE_BLOCK_QUERY:
        Controller().Forget();
        SendLine("@N");
        PlottenStepTimeout(0);
        Go(JR_IDLE_BLOCK_REPLY);
        return;
    case JR_IDLE_BLOCK_REPLY:
        if (!ReplyArrived()) {
            PlottenStepTimeout(Param(P_TOP));
            return;
        }
        ShowSyncProgress();
        TheViews().ShowFileListLine(TheMachineStatus().blockNumber);
        TheRun().stateTick = Now();
        Go(JR_IDLE_BLOCK_PAUSE);
        return;
    default:
        break;
    }
}

} // namespace

// Carries out one step of the given state; the handlers choose the next one with Go. A state
// number outside this group sends the run back to JR_PREPARE.
void StepStartStop(int32_t state)
{
    switch (state) {
    case JR_STOP: StopNow(); break;
    case JR_STOP_REPLY: AfterStopReply(); break;
    case JR_EXIT: StepEnd(JR_EXIT); break;
    case JR_SAVE_STOP_POSITION: SaveStopPosition(); break;
    case JR_END_POLL:
    case JR_END_POLL_REPLY:
    case JR_STOP_Z_UP: EndPoll(state); break;
    case JR_END_OF_COPIES: EndOfCopies(); break;
    case JR_IDLE_POLL:
    case JR_IDLE_POLL_REPLY:
    case JR_IDLE_PAUSE:
    case JR_IDLE_BLOCK_QUERY:
    case JR_IDLE_BLOCK_REPLY:
    case JR_IDLE_BLOCK_PAUSE: PollUntilIdle(state); break;
    case JR_HOLD: Hold(); break;
    case JR_RESUME_TOOL_CHANGE: ResumeToolChange(); break;
    case JR_RESUME_START_MACRO: Go(JR_RESUME_DOUBLE_HEAD); RunJobMacro(MAKRO_JOB_START); break;
    case JR_RESUME_DOUBLE_HEAD: ResumeDoubleHead(); break;
    case JR_RESUME_OEM_SPINDLE: ResumeOemSpindle(); break;
    case JR_RESUME_APPROACH: ResumeApproach(); break;
    case JR_RESUME_LOWER: ResumeLower(); break;
    case JR_RESUME_DOSING: ResumeDosing(); break;
    case JR_RESUME_POSITION: ResumePosition(); break;
    case JR_RESUME_LASER_MEASURED: AfterLaserMeasuring(JR_STREAM_START); break;
    case JR_FRESH_START: FreshToolMacro(); break;
    case JR_FRESH_IDLE_POLL:
    case JR_FRESH_IDLE_REPLY: PollIdle(state); break;
    case JR_TOOL_MEASURE_CHECK: ToolMeasureCheck(); break;
    case JR_OEM_START_POSITION: OemStartPosition(); break;
    case JR_STREAM_START: StreamStart(); break;
    default: Go(JR_PREPARE); break;
    }
}
