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
#include "core/ControllerFacts.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/SharedState.h"
#include "core/Texts.h"
#include "core/Units.h"
#include "files/MacroFiles.h"
#include "job/DataFormats.h"
#include "job/JobModel.h"
#include "job/RunCursor.h"
#include "core/Views.h"
#include "link/LinkState.h"

extern bool g_ReplyTimedOut;

namespace {

void LogBoth(const QString& text)
{
    ProtocolLog(text);
    WriteLogLine(text);
}

void FocusStop()
{
    if (!PlottenPanel)
        return;
    PlottenPanel->Stop.isDefault = true;
    PlottenPanel->Stop.focused = true;
    PlottenPanel->Weiter.focused = false;
}

bool ReplyArrived()
{
    if (Controller().Answered() || g_ReplyTimedOut) {
        g_ReplyTimedOut = false;
        return true;
    }
    return false;
}

bool ToolChangesByHandOrChanger()
{
    const int32_t ww = Param(P_WW);
    return ww == 1 || ww == 2 || ww == 4;
}

void StartFromTheTop(const char* logText)
{
    RewindJobCursor();
    LogBoth(QString::fromLatin1(logText));
    StopwatchCommand(3);
    TheRunCursor().copyIndexX = TheRunCursor().copyIndexY = 0;
    g_Run.resumeMode = 0;
    RunJobMacro(MAKRO_JOB_START);
    FocusStop();
    for (int32_t& o : TheRunCursor().macroOffset)
        o = 0;
    Go(JR_FRESH_START);
}

// Reads the element after the scan into the element fields; false at the end.
bool PeekResumeElement(bool threeD)
{
    int32_t tool = 0;
    bool penUp = g_Run.penUp;  // the scan has set the pen state already
    if (!ReadRunElement(threeD, tool, penUp))
        return false;
    g_Run.firstTool = FoldTool(tool < 0 ? g_JobTool : tool);
    return true;
}

void Resume()
{
    const int32_t perCopy = g_Run.elementsPerCopy > 0 ? g_Run.elementsPerCopy : 1;
    // Element n of its copy, counted from 1: the last element of a copy is n =
    // perCopy, not 0.
    const int32_t n = g_Run.jobPosition >= 1 ? (g_Run.jobPosition - 1) % perCopy + 1 : 1;
    LogBoth(QStringLiteral("Resume job"));
    StopwatchCommand(1);
    if (ToolChangesByHandOrChanger())
        g_JobTool = g_Run.savedTool;
    const bool threeD = IsFormat3D();
    const int walk = threeD ? 3 : 1;
    const bool startFrom = g_StartFromKind != 0;
    ScanJobElements(n - 1, walk, false);
    const bool penUpAtResume = g_Run.penUp;
    PeekResumeElement(threeD);
    const int32_t t = g_Run.firstTool;
    if (g_Run.elemType == ELEM_ARC || startFrom) {
        g_Run.savedX = g_Run.scanX;
        g_Run.savedY = g_Run.scanY;
        if (threeD) {
            g_Run.savedZ = g_Run.scanZ;
            g_Run.savedU = g_Run.scanU;
        } else if (g_Run.scanZ != 0) {
            g_Run.savedZ = g_Run.scanZ;
        }
    }
    if (threeD) {
        g_Run.lastPower = 0;
        g_Run.lastFeed = 0;
        ScanJobElements(n - 1, walk, true);
        g_Run.savedOutputBits = JobOutputByte();
    } else {
        ScanJobElements(n - 1, walk, true);
        g_Run.savedOutputBits = g_Run.savedOutputBits & (1 | 2 | 4 | 16 | 64);
    }
    g_Run.penUp = penUpAtResume;
    g_Run.firstTool = t;
    if (t != 0 && t != g_JobTool && ToolChangesByHandOrChanger()) {
        Go(JR_RESUME_TOOL_CHANGE);
        RunJobMacro(MAKRO_BEFORE_TOOL_CHANGE);
    } else {
        Go(JR_RESUME_START_MACRO);
    }
    const int32_t block = startFrom ? g_Run.jobPosition : g_Run.jobPosition - 1;
    SendLine("@N%d", block);
    g_SentBlockCount = block;
    // The elements behind the resume point, in the units progress counts.
    const int64_t behind = g_Run.elementCount > 0
                               ? int64_t(block) * g_Run.progressTotal / g_Run.elementCount
                               : 0;
    g_Run.progress.Start(int32_t(behind), block);
    g_Run.resumeMode = 0;
    g_Run.resumedMove = true;
    FocusStop();
}

// State 80: fresh start, resume or restart.
void Hold()
{
    const bool startFrom = g_StartFromKind != 0;
    if (g_Run.jobPosition == 0 || (!Param(P_RESUME) && !startFrom)) {
        StartFromTheTop("Start job");
    } else {
        switch (g_Run.resumeMode) {
        case 3:
            g_Run.jobPosition = 0;
            if (ToolChangesByHandOrChanger())
                g_JobTool = g_Run.savedTool;
            StartFromTheTop("Restart job");
            break;
        case 2:
            Resume();
            break;
        default:
            if (g_Run.overrideRequest != 0) {
                g_Run.overrideReturn = RETURN_HOLD;
                Go(JR_OVERRIDE);
            }
            return;  // waiting for the operator
        }
    }
    g_MachineBusy = true;
    g_StartFromKind = 0;
    g_StartFromValue = 0;
}

void ResumeToolChange()
{
    Go(JR_RESUME_START_MACRO);
    if (g_Run.firstTool == 0 || g_Run.firstTool == g_JobTool)
        return;
    g_CurrentTool = g_Run.firstTool;
    g_Run.stateTick = Now();
    if (Param(P_WW) == 4)
        Go(JR_AUTO_TOOL_CHANGE);
    else if (Param(P_WW) == 1 || Param(P_WW) == 2)
        Go(JR_MANUAL_TOOL_CHANGE);
}

void ResumeDoubleHead()
{
    Go(JR_RESUME_OEM_SPINDLE);
    if (g_DoubleHeadAvailable && g_Run.savedTool + 16 > 16 && RunJobMacro(g_Run.savedTool + 16) &&
        IsCutPassSelected(g_Run.savedTool))
        KnifeFromFourthAxis();
    SetZeroZFromToolLength(1, g_Run.savedTool);
}

void ResumeOemSpindle()
{
    Go(JR_RESUME_APPROACH);
    if ((Param(P_OEM) == 6 || Param(P_OEM) == 7) && Param(P_SEP) && !g_Run.stopped) {
        SetJobOutputBit(1000, false);
        SetJobOutputBit(5, false);
        SetJobOutputBit(1, true);
        SendLine("D%d", g_Run.lastPower);
        WaitAfterSpindleOn();
        if (!Param(P_LVZ))
            SendLine("V3,Z0");
    }
}

// State 85: lift, spindle on, rapid to the stop position, lower.
void ResumeApproach()
{
    const bool threeD = IsFormat3D();
    if ((threeD || IsRotaryInUse()) && g_Has4thAxis) {
        SendLine("W50");
        SendLine("V7,U%ld", long(g_Run.savedU));
    }
    int32_t machineZ = g_MachinePosZ;
    const int32_t z = SafeHeight();
    if (z >= machineZ) {
        SendLine("V3,Z%ld", long(machineZ));
    } else if (!(Param(P_LVZ) && g_Run.savedZ == machineZ)) {
        SendLine("V3,Z%ld", long(z));
        machineZ = z;
    }
    const uint8_t saved = g_Run.savedOutputBits;
    if (threeD) {
        if (saved & 1)
            SetJobOutputBit(1, false);
        SetJobOutputBit(5, true);
    } else {
        SetJobOutputBit(5, false);
        SetJobOutputBit(1, true);
    }
    if (threeD || !IsLaserMachine()) {
        if (g_Run.lastPower == 0)
            g_Run.lastPower = std::min(SpindleSpeedToPwm(ToolParam(P_WD1, g_Run.firstTool)), 255);
        SendLine("D%d", g_Run.lastPower);
    }
    WaitAfterSpindleOn();
    if (g_Run.lastFeed != 0)
        SendLine("G%d,%ld", g_CurrentTool + 200, long(g_Run.lastFeed));
    SendRapidXY(g_Run.savedX, g_Run.savedY, g_MachinePosX, g_MachinePosY);
    if (g_Run.penUp) {
        Go(JR_RESUME_POSITION);
        return;
    }
    SendLine("C08");
    if (saved & 2)
        SetJobOutputBit(2, true);
    if (IsCutPassSelected(g_Run.savedTool)) {
        g_Run.knifeUp = true;
        const int32_t tool = g_Run.savedTool > 0 ? g_Run.savedTool : 1;
        const int32_t kz = ApplyJobToolLength(Param(P_UZ) + MacroOffsetZ() + ToolParam(P_WT1, tool) -
                                              Param(P_SCHNH) +
                                              ToolParam(P_WZK1, tool) * g_Run.passCount);
        SendLine("V3,Z%ld", long(kz));
        SendLine("W50");
        const int32_t turn = std::max(1, Param(P_X4AN));
        while (g_Run.savedU - g_MachinePosU > turn / 2)
            g_Run.savedU -= turn;
        while (g_MachinePosU - g_Run.savedU > turn / 2)
            g_Run.savedU += turn;
        SendLine("V7,U%ld", long(g_Run.savedU));
        g_Run.knifeSteps = g_Run.savedU;
        g_Run.knifeAngle = 2 * M_PI * g_Run.savedU / turn;
        Go(JR_RESUME_DOSING);
        return;
    }
    if (!(Param(P_LVZ) && g_Run.savedZ == g_MachinePosZ)) {
        const int32_t h = ClampZToWorkArea(ApplyJobToolLength(Param(P_UZ) + MacroOffsetZ()));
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
    const bool feedSet = DataFormatHas(format, FORMAT_JOB_SPEEDS) && Param(P_GI) != 1;
    SendLine("V%d,Z%ld", g_CurrentTool + (feedSet ? 200 : 100), long(g_Run.savedZ));
    if (!(g_TorchHeightControlOn && RunJobMacro(MAKRO_PROG_1 + 10)))
        RunJobMacro(MAKRO_AFTER_PD);
}

void ResumeDosing()
{
    Go(JR_RESUME_POSITION);
    if (!(IsDosing() || IsLaserMachine()))
        return;
    SetJobOutputBit(3, true);
    if (Param(P_DSEIN)) {
        SendLine("D255");
        SendLine("W%d", Param(P_DSEIN));
        SendLine("D%d", g_Run.lastPower);
    }
}

void ResumePosition()
{
    Go(JR_RESUME_LASER_MEASURED);
    g_Run.lastX = g_Run.savedX;
    g_Run.lastY = g_Run.savedY;
    g_Run.lastZ = g_Run.penUp ? g_MachinePosZ : g_Run.savedZ;
    g_Run.lastU = g_Run.savedU;
    if (IsLaserMachine() && Param(P_KLHOEHENERM)) {
        g_WerkzeugRequest = 2;
        PushMode(MODE_TOOL_CHANGE);
    }
}

void AfterLaserMeasuring(int32_t next)
{
    if (IsLaserMachine() && Param(P_KLHOEHENERM) && IsFormat3D())
        BeginJobRun();
    if (g_LaserMeasureCancelled) {
        g_LaserMeasureCancelled = false;
        g_Run.stopped = true;
        Go(JR_STOP);
        return;
    }
    Go(next);
}

void FreshToolMacro()
{
    if (Param(P_WW) != 0 && g_Run.firstTool == g_JobTool && g_JobTool != 0 &&
        RunJobMacro(g_JobTool + 16) && IsCutPassSelected(g_JobTool))
        KnifeFromFourthAxis();
    g_Run.stateTick = Now();
    Go(JR_FRESH_IDLE_POLL);
}

void PollIdle(int32_t state)
{
    if (state == JR_FRESH_IDLE_POLL) {
        if (Now() - g_Run.stateTick < 150)
            return;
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
    g_Run.stateTick = Now();
    Go(g_MachineBusy ? JR_FRESH_IDLE_POLL : JR_TOOL_MEASURE_CHECK);
}

void ToolMeasureCheck()
{
    ProtocolLog(QStringLiteral("Tool meas. check"));
    Go(JR_OEM_START_POSITION);
    const bool oem = Param(P_OEM) == 6 || Param(P_OEM) == 7;
    if (oem && !Param(P_WLDONE) && Param(P_WW) == 4 && g_Run.firstTool == g_JobTool &&
        g_JobTool > 0 && Param(P_LAUTOMESS) && g_HasLengthSensor) {
        ProtocolLog(QStringLiteral("Tool meas. necessary"));
        g_WerkzeugRequest = 400 + g_JobTool;
        PushMode(MODE_TOOL_CHANGE);
        return;
    }
    if (IsLaserMachine() && Param(P_KLHOEHENERM)) {
        g_WerkzeugRequest = 2;
        PushMode(MODE_TOOL_CHANGE);
    }
}

void OemStartPosition()
{
    if (Param(P_OEM) == 6 || Param(P_OEM) == 7) {
        SendLine("V3,Z0");
        SendLine("V1,X%d,Y%d", Param(P_UX), Param(P_UY));
    }
    AfterLaserMeasuring(JR_STREAM_START);
}

// State 95: the first element follows.
void StreamStart()
{
    SetZeroZFromToolLength(1, g_JobTool);
    if (PlottenPanel) {
        PlottenPanel->StatusLabel = GetText(6, 63);
        PlottenPanel->Stop.caption = GetText(3, 1);
        if (g_3DPrintMode) {
            PlottenPanel->Weiter.caption = GetText(3, 47);
            PlottenPanel->SpindleOverrideButtonsEnabled = false;
        } else {
            PlottenPanel->Weiter.enabled = false;
        }
        PlottenPanel->Neustart.enabled = false;
    }
    if (g_3DPrintMode)
        g_PrinterPaused = false;
    g_MacroLinesSent = 0;
    ShowMachineBusy(1);
    g_Run.linesSinceSync = Param(P_MBS);
    g_Run.syncTick = Now();
    Go(StreamEntryState());
    Controller().ForgetEvent(2);
    Controller().ForgetEvent(3);

    const bool threeD = IsFormat3D();
    if (!threeD && g_Run.jobPosition == 0) {
        const int32_t z = SafeHeight();
        if (!Param(P_NOZD) || z < g_MachinePosZ)
            SendLine("V3,Z%ld", long(z));
    }
    if (WaitForStartOption()) {
        if (PlottenPanel)
            PlottenPanel->Label1 = GetText(6, 26);
        SendLine("I-255");
        SendLine("I255");
        g_Run.showStartHint = true;
    } else {
        g_Run.showStartHint = false;
    }
    if (Param(P_WAS))
        SendLine("I227");
    if (g_Run.lastPower == 0) {
        int32_t speed = Param(P_WD1);
        if (Param(P_WW) != 0 && g_Run.firstTool > 0)
            speed = ToolParam(P_WD1, g_Run.firstTool);
        else if (g_JobTool > 0)
            speed = ToolParam(P_WD1, g_JobTool);
        g_Run.lastPower = std::min(SpindleSpeedToPwm(speed), 255);
        if (!IsLaserMachine()) {
            SendLine("D%d", g_Run.lastPower);
            WaitAfterSpindleOn();
        }
    }
    SetJobOutputBit(-6, false);
    SetJobOutputBit(5, true);
    if (!(threeD && Param(P_NOAO))) {
        const bool toolChangeDue = ToolChangesByHandOrChanger() && g_Run.firstTool != g_JobTool;
        if (!toolChangeDue && !(JobOutputByte() & 1)) {
            SetJobOutputBit(7, false);
            SetJobOutputBit(1, true);
            const bool sendPower = (Param(P_MCL) && !Param(P_UL)) || !Param(P_AUTOLASGX);
            if (g_Run.lastPower != 0 && sendPower) {
                SendLine("D%d", g_Run.lastPower);
                WaitAfterSpindleOn();
            }
        }
    }
    g_Run.jobPosition = 0;
}

// --- stop -----------------------------------------------------------------------------

void StopNow()
{
    Controller().Forget();
    g_Run.stopRequested = true;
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
    if (g_TorchHeightControlOn)
        RunJobMacro(MAKRO_PROG_1 + 11);
}

// State 43: the controller stands; keep the stop position, lift, switch off.
void SaveStopPosition()
{
    SendRaw("@@\r@M2\r");
    SendLine("C10");
    g_Run.savedX = g_MachinePosX;
    g_Run.savedY = g_MachinePosY;
    g_Run.savedZ = g_MachinePosZ;
    g_Run.savedU = g_MachinePosU;
    if (IsCutPassSelected(g_CurrentTool))
        g_Run.savedU %= std::max(1, Param(P_X4AN));
    const int32_t ww = Param(P_WW);
    g_Run.savedTool = (ww == 0 || ww == 3) ? g_CurrentTool : g_Run.spindleTool;
    g_Run.savedOutputBits = JobOutputByte();
    g_Run.savedPower = g_Run.lastPower;
    ProtocolLogF("Saved Pos. X = %ld", long(g_Run.savedX));
    ProtocolLogF("Saved Pos. Y = %ld", long(g_Run.savedY));
    ProtocolLogF("Saved Pos. Z = %ld", long(g_Run.savedZ));
    ProtocolLogF("Saved Pos. 4 = %ld", long(g_Run.savedU));
    ProtocolLogF("Saved Pen = %ld", long(g_Run.penUp ? 1 : 0));
    ProtocolLogF("Saved spindle = %ld", long(g_Run.savedTool));
    SetJobOutputBit(-2, false);
    SetJobOutputBit(-3, true);
    if (Param(P_LVZ) != 1) {
        const int32_t z = SafeHeight();
        if ((g_MachinePosZ > z || !Param(P_NOZD)) && g_SentBlockCount > 0) {
            SendLine("V3,Z%ld", long(z));
            SendLine("D0");
        } else {
            SendLine("D0");
        }
    } else {
        SendLine("D0");
    }
    g_Run.lastPower = 0;
    SetJobOutputBit(-1, false);
    if (!g_Run.stopped)
        SetJobOutputBit(6, false);
    SetJobOutputBit(-5, true);
    for (int q = 100; q <= 107; ++q)
        SendLine("Q%d,0", q);
    SendLine("W100");
    g_Run.stateTick = Now();
    Go(JR_END_POLL);
    if (!g_Run.stopRequested || Param(P_MAKJOBENDCANCEL))
        RunJobMacro(MAKRO_JOB_END);
}

void EndPoll(int32_t state)
{
    switch (state) {
    case JR_END_POLL:
        if (Now() - g_Run.stateTick < 500)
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
        if ((g_MachineBusy || TheMachineStatus().statusInputBit) && !g_LinkOffline) {
            g_Run.stateTick = Now();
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
    Go(JR_IDLE_POLL_REPLY);
}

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
        const bool blocksDone = !g_Run.blockMode || g_Run.stopped || TheMachineStatus().blockNumber >= g_SentBlockCount;
        const bool idle = (!(g_MachineBusy || TheMachineStatus().statusInputBit) && blocksDone) || g_LinkOffline;
        if (!idle) {
            g_Run.stateTick = Now();
            Go(JR_IDLE_PAUSE);
            return;
        }
        if (TheMachineStatus().blockNumber > 0 || g_Run.stopped || WaitForStartOption() || g_LinkOffline) {
            Go(JR_SAVE_STOP_POSITION);
            PushRequest(CMD_QUERY_POS_XYZ);
            return;
        }
        g_Run.stateTick = Now();
        Go(JR_IDLE_PAUSE);
        return;
    }
    case JR_IDLE_PAUSE:
    case JR_IDLE_BLOCK_PAUSE:
        if (g_Run.overrideRequest != 0) {
            g_Run.overrideReturn = state == JR_IDLE_PAUSE ? RETURN_END_POLL : RETURN_END_WAIT;
            Go(JR_OVERRIDE);
            return;
        }
        if (Now() - g_Run.stateTick < 150)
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
        g_Run.stateTick = Now();
        Go(JR_IDLE_BLOCK_PAUSE);
        return;
    default:
        break;
    }
}

} // namespace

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
