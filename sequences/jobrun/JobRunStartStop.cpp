// The job run's hold and start states (80 to 95: fresh start, resume at a
// stored element, restart, the approach before the first element) and its
// stop states (40 to 53: halt the controller, wait until it is idle, keep the
// stop position).
#include <cmath>
#include <cstdlib>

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
#include "link/LinkHooks.h"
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
    if (g_ReplyLineReceived || g_ReplyTimedOut) {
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
    g_CopyIndexX = g_CopyIndexY = 0;
    g_Run.resumeMode = 0;
    RunJobMacro(MAKRO_JOB_START);
    FocusStop();
    for (int32_t& o : g_MacroOffset)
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
        Go(81);
        RunJobMacro(MAKRO_BEFORE_TOOL_CHANGE);
    } else {
        Go(82);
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
                g_Run.overrideReturn = 3;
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
    Go(82);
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
    Go(84);
    if (g_DoubleHeadAvailable && g_Run.savedTool + 16 > 16 && RunJobMacro(g_Run.savedTool + 16) &&
        IsCutPassSelected(g_Run.savedTool))
        KnifeFromFourthAxis();
    SetZeroZFromToolLength(1, g_Run.savedTool);
}

void ResumeOemSpindle()
{
    Go(85);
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
        Go(88);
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
        Go(87);
        return;
    }
    if (!(Param(P_LVZ) && g_Run.savedZ == g_MachinePosZ)) {
        const int32_t h = ClampZToWorkArea(ApplyJobToolLength(Param(P_UZ) + MacroOffsetZ()));
        if (h < machineZ)
            SendLine("V3,Z%ld", long(h));
    }
    Go(86);
    RunJobMacro(MAKRO_BEFORE_PD);
}

void ResumeLower()
{
    Go(87);
    const int32_t format = Param(P_SP);
    const bool feedSet = DataFormatHas(format, FORMAT_JOB_SPEEDS) && Param(P_GI) != 1;
    SendLine("V%d,Z%ld", g_CurrentTool + (feedSet ? 200 : 100), long(g_Run.savedZ));
    if (!(g_TorchHeightControlOn && RunJobMacro(MAKRO_PROG_1 + 10)))
        RunJobMacro(MAKRO_AFTER_PD);
}

void ResumeDosing()
{
    Go(88);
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
    Go(89);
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
    Go(91);
}

void PollIdle(int32_t state)
{
    if (state == 91) {
        if (Now() - g_Run.stateTick < 150)
            return;
        g_ReplyLineReceived = 0;
        SendLine("@X");
        PlottenStepTimeout(0);
        Go(92);
        return;
    }
    if (!g_ReplyLineReceived) {
        PlottenStepTimeout(Param(P_TOP));
        return;
    }
    g_Run.stateTick = Now();
    Go(g_MachineBusy ? 91 : 93);
}

void ToolMeasureCheck()
{
    ProtocolLog(QStringLiteral("Tool meas. check"));
    Go(94);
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
    g_ControlEvent[2] = g_ControlEvent[3] = 0;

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
    g_ReplyLineReceived = 0;
    g_Run.stopRequested = true;
    SendLine("@B");
    PlottenStepTimeout(0);
    SetJobOutputBit(2, false);
    SetJobOutputBit(3, true);
    SetJobOutputBit(1, false);
    SetJobOutputBit(5, false);
    Go(41);
}

void AfterStopReply()
{
    if (!ReplyArrived()) {
        PlottenStepTimeout(Param(P_TOP));
        return;
    }
    Go(48);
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
    Go(44);
    if (!g_Run.stopRequested || Param(P_MAKJOBENDCANCEL))
        RunJobMacro(MAKRO_JOB_END);
}

void EndPoll(int32_t state)
{
    switch (state) {
    case 44:
        if (Now() - g_Run.stateTick < 500)
            return;
        g_ReplyLineReceived = 0;
        SendLine("@X");
        PlottenStepTimeout(0);
        Go(45);
        return;
    case 45:
        if (!ReplyArrived()) {
            PlottenStepTimeout(Param(P_TOP));
            return;
        }
        if ((g_MachineBusy || g_StatusInputBit) && !g_LinkOffline) {
            g_Run.stateTick = Now();
            Go(44);
            return;
        }
        Go(JR_JOB_END);
        PushRequest(CMD_QUERY_POS_Z);
        return;
    case 46:
        SendLine("@B");
        ProtocolLog(QStringLiteral("Stopp Z up"));
        Go(44);
        return;
    default:
        break;
    }
}

void EndOfCopies()
{
    LogBoth(QStringLiteral("End job"));
    g_ReplyLineReceived = 0;
    SendLine("@X");
    PlottenStepTimeout(0);
    Go(49);
}

void PollUntilIdle(int32_t state)
{
    switch (state) {
    case 48:
        g_ReplyLineReceived = 0;
        SendLine("@X");
        PlottenStepTimeout(0);
        Go(49);
        return;
    case 49: {
        if (!ReplyArrived()) {
            PlottenStepTimeout(Param(P_TOP));
            return;
        }
        // "@X" is answered at once, before the controller has taken up the
        // path lines sent just before it: a regular end also waits until the
        // controller counted every block that was sent.
        const bool blocksDone = !g_Run.blockMode || g_Run.stopped || g_BlockNumber >= g_SentBlockCount;
        const bool idle = (!(g_MachineBusy || g_StatusInputBit) && blocksDone) || g_LinkOffline;
        if (!idle) {
            g_Run.stateTick = Now();
            Go(50);
            return;
        }
        if (g_BlockNumber > 0 || g_Run.stopped || WaitForStartOption() || g_LinkOffline) {
            Go(43);
            PushRequest(CMD_QUERY_POS_XYZ);
            return;
        }
        g_Run.stateTick = Now();
        Go(50);
        return;
    }
    case 50:
    case 53:
        if (g_Run.overrideRequest != 0) {
            g_Run.overrideReturn = state == 50 ? 1 : 2;
            Go(JR_OVERRIDE);
            return;
        }
        if (Now() - g_Run.stateTick < 150)
            return;
        Go(state == 50 ? 51 : 48);
        return;
    case 51:
        g_ReplyLineReceived = 0;
        SendLine("@N");
        PlottenStepTimeout(0);
        Go(52);
        return;
    case 52:
        if (!ReplyArrived()) {
            PlottenStepTimeout(Param(P_TOP));
            return;
        }
        ShowSyncProgress();
        CallHook(g_LinkHooks.ShowFileListLine, g_BlockNumber);
        g_Run.stateTick = Now();
        Go(53);
        return;
    default:
        break;
    }
}

} // namespace

void StepStartStop(int32_t state)
{
    switch (state) {
    case 40: StopNow(); break;
    case 41: AfterStopReply(); break;
    case 42: StepEnd(42); break;
    case 43: SaveStopPosition(); break;
    case 44:
    case 45:
    case 46: EndPoll(state); break;
    case 47: EndOfCopies(); break;
    case 48:
    case 49:
    case 50:
    case 51:
    case 52:
    case 53: PollUntilIdle(state); break;
    case 80: Hold(); break;
    case 81: ResumeToolChange(); break;
    case 82: Go(83); RunJobMacro(MAKRO_JOB_START); break;
    case 83: ResumeDoubleHead(); break;
    case 84: ResumeOemSpindle(); break;
    case 85: ResumeApproach(); break;
    case 86: ResumeLower(); break;
    case 87: ResumeDosing(); break;
    case 88: ResumePosition(); break;
    case 89: AfterLaserMeasuring(JR_STREAM_START); break;
    case 90: FreshToolMacro(); break;
    case 91:
    case 92: PollIdle(state); break;
    case 93: ToolMeasureCheck(); break;
    case 94: OemStartPosition(); break;
    case 95: StreamStart(); break;
    default: Go(0); break;
    }
}
