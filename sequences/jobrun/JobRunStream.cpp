// Pipeline steps shared by the three streaming groups: fetching an element,
// the elements that are not moves, the tool checks, the pen-down macro, the
// tool take-over and the flow check.
//
// State map of each streaming group (JR_STREAM_2D, JR_STREAM_25D, JR_STREAM_3D
// and the states after them, named per format; StreamStates holds them):
//   fetch (the group's entry)  next element -> element; the job's end ->
//                          JR_END_OF_COPIES
//   element                -> pen lift (macro), fetch, JR_HALT or JR_WAIT_IDLE
//   pen lift macro         -> pen lift -> tool change macro -> tool decision
//   tool decision          -> tool macro, fetch, JR_MANUAL_TOOL_CHANGE,
//                          JR_AUTO_TOOL_CHANGE or JR_WAIT_IDLE (then the tool macro)
//   tool macro             -> offsets (2-D: JR_2D_KNIFE_AFTER_TOOL_MACRO first)
//   offsets                -> pen lower -> move, or fetch
//   move                   -> flow or arc (2-D knife: offsets, pen lift macro)
//   arc                    -> flow
//   flow                   -> fetch, JR_SYNC, JR_OVERRIDE or JR_BUFFER_FULL
#include "sequences/jobrun/JobRunStream.h"
#include "sequences/jobrun/JobRunInterruption.h"

#include <cmath>
#include <cstdlib>

#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Settings.h"
#include "core/UnitConvert.h"
#include "core/Units.h"
#include "files/MacroFiles.h"
#include "job/JobModel.h"
#include "job/RunCursor.h"
#include "link/LinkState.h"
#include "core/SpindleTool.h"
#include "sequences/jobrun/JobRun.h"

namespace {

// Each format's states in the order of StreamStates' fields.
constexpr StreamStates k2D = {JR_STREAM_2D, JR_2D_ELEMENT, JR_2D_PEN_LIFT_MACRO, JR_2D_PEN_LIFT,
    JR_2D_TOOL_CHANGE_MACRO, JR_2D_TOOL_DECISION, JR_2D_TOOL_MACRO, JR_2D_OFFSETS,
    JR_2D_PEN_LOWER, JR_2D_MOVE, JR_2D_ARC, JR_2D_FLOW};
constexpr StreamStates k25D = {JR_STREAM_25D, JR_25D_ELEMENT, JR_25D_PEN_LIFT_MACRO, JR_25D_PEN_LIFT,
    JR_25D_TOOL_CHANGE_MACRO, JR_25D_TOOL_DECISION, JR_25D_TOOL_MACRO, JR_25D_OFFSETS,
    JR_25D_PEN_LOWER, JR_25D_MOVE, JR_25D_ARC, JR_25D_FLOW};
constexpr StreamStates k3D = {JR_STREAM_3D, JR_3D_ELEMENT, JR_3D_PEN_LIFT_MACRO, JR_3D_PEN_LIFT,
    JR_3D_TOOL_CHANGE_MACRO, JR_3D_TOOL_DECISION, JR_3D_TOOL_MACRO, JR_3D_OFFSETS,
    JR_3D_PEN_LOWER, JR_3D_MOVE, JR_3D_ARC, JR_3D_FLOW};

int32_t WW() { return Param(P_WW); }
// Setting 4 alone is not enough: without an available changer the answer is false, and
// StreamToolDecision then handles the tool through its default branch.
bool ToolChanger() { return Param(P_WW) == 4 && TheMachineStatus().atcAvailable; }

// The pen state starts from the current one, so a reader that leaves penUp alone keeps it. Nothing
// is stored when the read fails, which leaves pen and tool as they were when the job ends.
bool ReadElement(StreamKind kind)
{
    int32_t tool = 0;
    bool penUp = TheRun().penUp;
    if (!ReadRunElement(kind == STREAM_3D, tool, penUp))
        return false;
    TheRun().penUp = penUp;
    // A 3-D element with tool -1 stands for the job's own tool, so the comparisons of currentTool
    // with jobTool further on do not see it as a new tool number.
    if (kind == STREAM_3D && tool == -1)
        tool = TheJobRun().jobTool;
    // currentTool holds the tool the element asks for, and jobTool the one last taken over. The
    // tool steps work on the difference between the two.
    RunSpindleTool().currentTool = FoldTool(tool);
    return true;
}

// A further copy of a 3-D job starts with its zero point and the spindle on.
void StartNextCopy3D()
{
    if (Param(P_USEMULTIPLE0))
        BeginJobRun();
    // A power left over from the copy before is kept. On a laser machine the value is forced to 0,
    // yet the D line still goes out.
    if (TheRun().lastPower == 0) {
        int32_t power = std::min(SpindleSpeedToPwm(Param(P_SDREH)), 255);
        if (IsLaserMachine())
            power = 0;
        TheRun().lastPower = power;
        SendLine("D%d", power);
    }
    if (!Param(P_NOAO)) {
        SetJobOutputBit(7, false);
        SetJobOutputBit(1, true);
        WaitAfterSpindleOn();
    }
}

// Numbers from -8 to 8 go to the job's output bits, larger ones out as Q lines: 12 gives "Q12,1"
// and -12 gives "Q12,0". Controller firmware below 12004 gets no Q line, and 3-D jobs stop at 127.
void SendSwitch(StreamKind kind, int32_t n)
{
    if (n >= -8 && n <= 8) {
        if (n == 0)
            return;
        // Must be read before the bit is set, or the change from off to on could no longer be seen
        // and the wait would be lost.
        const bool spindleWasOff = (JobOutputByte() & 1) == 0;
        SetJobOutputBit(n, true);
        if (n == 1 && spindleWasOff)
            WaitAfterSpindleOn();
        return;
    }
    if (TheMachineStatus().controllerFirmwareVersion < 12004)
        return;
    const int32_t limit = kind == STREAM_3D ? 127 : INT32_MAX;
    if (n > 0 && n <= limit)
        SendLine("Q%d,1", n);
    else if (n < 0 && -n <= limit)
        SendLine("Q%d,0", -n);
}

void SendPower(int32_t power)
{
    // Capping comes before the comparison, so a request for 300 while 255 is already set sends
    // nothing and does not wait again.
    power = std::min(power, 255);
    if (power == TheRun().lastPower)
        return;
    TheRun().lastPower = power;
    SendLine("D%d", power);
    WaitAfterSpindleOn();
}

void Feed25D()
{
    if (Param(P_GI)) {
        // The tool feed needs a tool number of at least 1; before a tool is taken over jobTool can
        // be 0 or -1, and tool 1 stands in.
        const int32_t t = TheJobRun().jobTool > 0 ? TheJobRun().jobTool : 1;
        TheRun().feedX = TheRun().feedY = TheRun().feedZ = ToolParam(P_WV1, t);
    } else {
        const int32_t values[3] = {TheRun().elemX, TheRun().elemY, TheRun().elemZ};
        const int limits[3] = {P_GMX, P_GMY, P_GMZ};
        int32_t* feeds[3] = {&TheRun().feedX, &TheRun().feedY, &TheRun().feedZ};
        for (int a = 0; a < 3; ++a) {
            int32_t v = int32_t(SpeedFromDisplay(values[a]));
            v = std::min(v, Param(limits[a]));
            // An axis whose converted value is 0 or less keeps its previous feed, so one element
            // can change a single axis.
            if (v > 0)
                *feeds[a] = v;
        }
    }
    ChangeSettings().Resend(Resend::ToolFeedSpeeds);
}

void Feed3D()
{
    if (Param(P_GI) || TheRun().elemX < 1 || IsLaserMachine())
        return;
    // The unlimited value is kept aside because the fourth axis has its own limit, P_X4GM, and
    // must not inherit the X and Y limits applied to s.
    const int32_t raw = int32_t(SpeedFromDisplay(TheRun().elemX));
    int32_t s = raw;
    if (!Param(P_SELPING)) {
        s = std::min(s, Param(P_GMX));
        s = std::min(s, Param(P_GMY));
    }
    int32_t tool = 0;
    // The feed goes to the first tool known: jobTool, then currentTool, then firstTool. The G
    // number is the tool plus 200, so tool 3 at 1500 gives "G203,1500".
    if (TheJobRun().jobTool > 0) {
        SendLine("G%d,%ld", TheJobRun().jobTool + 200, long(s));
        tool = TheJobRun().jobTool;
        // The element may already name a tool that has not been taken over yet; it gets the same
        // feed so that it does not start with an old one.
        if (TheSpindleTool().currentTool != TheJobRun().jobTool && TheSpindleTool().currentTool > 0)
            SendLine("G%d,%ld", TheSpindleTool().currentTool + 200, long(s));
    } else if (TheSpindleTool().currentTool != 0) {
        SendLine("G%d,%ld", TheSpindleTool().currentTool + 200, long(s));
        tool = TheSpindleTool().currentTool;
    } else if (TheRun().firstTool != 0) {
        SendLine("G%d,%ld", TheRun().firstTool + 200, long(s));
        tool = TheRun().firstTool;
    }
    // The per-tool speeds lie one after another from P_WV1, tool 3 at P_WV1 + 2. The range check
    // keeps the index inside the thirty entries.
    if (tool >= 1 && tool <= 30)
        ChangeSettings().LastSent(P_WV1 + tool - 1, s);
    TheRun().needSpeedPrefix = true;
    TheRun().lastFeed = s;
    ChangeSettings().Resend(Resend::ToolFeedSpeeds);
    TheRun().feedU = TheMachineState().has4thAxis ? std::min(raw, Param(P_X4GM)) : 0;
}

void Power3D()
{
    // A laser reads the value as a percentage, ignores P_DI and does not wait for a spindle; other
    // machines go through SendPower.
    if (IsLaserMachine()) {
        const int32_t power = LaserPowerFromPercent(TheRun().elemX);
        if (power != TheRun().lastPower) {
            TheRun().lastPower = power;
            SendLine("D%d", power);
        }
        return;
    }
    if (!Param(P_DI))
        SendPower(SpindleSpeedToPwm(TheRun().elemX));
}

} // namespace

// Fills the run's element fields once the read has succeeded, so at the job's end the last element
// is still there. Tool and pen state go back to the caller, who decides whether to store them. The
// 2-D reader has no U, which therefore stays 0.
bool ReadRunElement(bool threeD, int32_t& tool, bool& penUp)
{
    int32_t type = 0, x = 0, y = 0, z = 0, u = 0, line = 0;
    const bool ok = threeD ? NextJobElement3D(type, x, y, z, u, penUp, tool, line)
                           : NextJobElement2D(type, x, y, z, penUp, tool, line);
    if (!ok)
        return false;
    TheRun().elemType = type;
    TheRun().elemX = x;
    TheRun().elemY = y;
    TheRun().elemZ = z;
    TheRun().elemU = u;
    TheRun().elemLine = line;
    // Remembers whether a probe result was already pending when this element was read;
    // StreamProbeShift needs it to avoid shifting the Z value twice.
    TheRun().elemOnProbedZero = TheMakro().probePreviousZeroZ != 0;
    TheRun().progress.ElementRead(type, IsRotaryInUse() || IsKnifeInUse());
    return true;
}

void SendBlockMark()
{
    TheJobRun().sentBlockCount += 1;
    SendLine("E");
    TheRun().progress.BlockSent(TheJobRun().sentBlockCount);
}

const StreamStates& StatesOf(StreamKind kind)
{
    return kind == STREAM_2D ? k2D : kind == STREAM_25D ? k25D : k3D;
}

// An arc's end record carries no point (the cursor hands it out at 0, 0); it
// reaches the pipeline only where the arc's chords are streamed one by one.
bool ElementHasXY()
{
    // A coordinate of -1 means absent, and both must be absent for the element to have no
    // position: X -1 with Y 500 still counts as one.
    return TheRun().elemType != ELEM_ARC_END && !(TheRun().elemX == -1 && TheRun().elemY == -1);
}
bool ElementHasXYZ() { return !(TheRun().elemX == -1 && TheRun().elemY == -1 && TheRun().elemZ == -1); }

void KnifeFromFourthAxis()
{
    TheRun().knifeSteps = TheMachineState().machinePosU;
    // The step position becomes an angle as a share of one turn: with P_X4AN at 3600, position 900
    // gives a quarter turn, pi/2. The lower bound of 1 avoids dividing by zero.
    TheRun().knifeAngle = 2 * M_PI * TheMachineState().machinePosU / std::max(1, Param(P_X4AN));
}

void StreamFetch(StreamKind kind)
{
    const StreamStates& s = StatesOf(kind);
    if (!ReadElement(kind)) {
        // True means the run's next state has been settled there and must not be overwritten.
        // False means a further copy follows, which is fetched from its beginning.
        if (NextCopyOrEnd())
            return;
        if (kind == STREAM_3D)
            StartNextCopy3D();
        Go(s.fetch);
        return;
    }
    // A 3-D element waits for its own state, and its block mark is sent there; the other formats
    // send the mark and handle the element within this same step.
    if (kind == STREAM_3D) {
        Go(s.element);
        return;
    }
    if (TheRun().blockMode)
        SendBlockMark();
    StreamElement(kind);
}

void StreamElement(StreamKind kind)
{
    const StreamStates& s = StatesOf(kind);
    if (kind == STREAM_3D && TheRun().blockMode)
        SendBlockMark();
    // Fetch is the default, and the cases below replace it where needed. It is set before
    // RunJobMacro is called, so the state to continue with is already in place when a macro
    // starts; the other steps keep this order too.
    Go(s.fetch);
    const int32_t n = TheRun().elemX;
    switch (TheRun().elemType) {
    case ELEM_MACRO:
        RunJobMacro(n + 26);
        break;
    case ELEM_HALT:
        // With the start option the wait is sent as two input lines and the pipeline goes on
        // fetching; otherwise the run itself stops in JR_HALT.
        if (kind == STREAM_3D && WaitForStartOption()) {
            SendLine("I-255");
            SendLine("I255");
        } else {
            Go(JR_HALT);
            TheRun().stateTick = Now();
        }
        break;
    case ELEM_SYNC:
        if (kind == STREAM_3D) {
            TheRun().returnState = s.fetch;
            TheRun().stateTick = Now();
            Go(JR_WAIT_IDLE);
        }
        break;
    case ELEM_WAIT_INPUT:
        if ((n >= 1 && n <= 255) || (n >= -255 && n <= -1))
            SendLine("I%d", n);
        break;
    case ELEM_DWELL:
        // A value out of range is dropped, not clamped: 30000 is sent for a 3-D job and skipped
        // for the other formats.
        if (n >= 1 && n <= (kind == STREAM_3D ? 999999 : 29999))
            SendLine("W%d", n);
        break;
    case ELEM_SWITCH:
        SendSwitch(kind, n);
        break;
    case ELEM_FEED:
        if (kind == STREAM_25D)
            Feed25D();
        else if (kind == STREAM_3D)
            Feed3D();
        break;
    case ELEM_POWER:
        if (kind == STREAM_2D) {
            // A 2-D power element with tool 0 enters at the pen lift, past the lift macro. It has
            // no move to make, so StreamToolDecision sends it back to fetch unless an automatic
            // change is due.
            if (TheSpindleTool().currentTool == 0)
                Go(s.penLift);
        } else if (kind == STREAM_25D) {
            if (!Param(P_DI))
                SendPower(SpindleSpeedToPwm(n));
        } else {
            Power3D();
        }
        break;
    case ELEM_MOVE_XY:
    case ELEM_MOVE_AXES:
    case ELEM_ARC:
    case ELEM_ARC_END:
        Go(s.penLiftMacro);
        break;
    case ELEM_NO_MOVE:
        // It carries no move but can still bring a tool change, so it runs through the tool steps
        // until StreamOffsets returns it to fetch.
        if (kind == STREAM_3D)
            Go(s.penLiftMacro);
        break;
    default:
        break;
    }
}

void StreamPenLiftMacro(StreamKind kind)
{
    const StreamStates& s = StatesOf(kind);
    Go(s.penLift);
    if (TheRun().penUp && !TheRun().penWasUp && !(kind == STREAM_3D && TheRun().elemType == ELEM_NO_MOVE)) {
        // With torch height control on, its own macro comes first; the general macro runs if that
        // one reports false.
        if (!(TheMachineStatus().torchHeightControlOn && RunJobMacro(MAKRO_PROG_1 + 11)))
            RunJobMacro(MAKRO_BEFORE_PU);
    }
}

void StreamToolChangeMacro(StreamKind kind)
{
    const StreamStates& s = StatesOf(kind);
    Go(s.toolDecision);
    if (WW() == 0 || WW() == 3 || TheSpindleTool().currentTool == TheJobRun().jobTool)
        return;
    if (kind == STREAM_2D && !ElementHasXY())
        return;
    if (TheSpindleTool().currentTool < 1) {
        // Putting a tool away without taking a new one needs a changer, and in 2-D also a move
        // already made, so a job does not open with this macro.
        if (TheMachineStatus().atcAvailable && (kind != STREAM_2D || TheRun().hasMoved))
            RunJobMacro(MAKRO_BEFORE_TOOL_CHANGE);
    } else {
        RunJobMacro(MAKRO_BEFORE_TOOL_CHANGE);
    }
}

void StreamToolDecision(StreamKind kind)
{
    const StreamStates& s = StatesOf(kind);
    const bool power = TheRun().elemType == ELEM_POWER;
    // In 3-D a tool below 1 counts as having no position, which skips the change and goes on to
    // the tool macro step.
    const bool noPosition = !ElementHasXY() || (kind == STREAM_3D && TheSpindleTool().currentTool < 1);
    if (TheSpindleTool().currentTool == TheJobRun().jobTool || noPosition) {
        Go(kind != STREAM_3D && power ? s.fetch : s.toolMacro);
        return;
    }
    if (kind != STREAM_3D && TheSpindleTool().currentTool < 1) {
        if (WW() == 4 && TheRun().hasMoved) {
            TheRun().needSpeedPrefix = true;
            TheRun().stateTick = Now();
            Go(JR_AUTO_TOOL_CHANGE);
        } else {
            // Without a tool, a pen-up move carries on, while a pen-down or power element is
            // dropped and the next one fetched.
            Go(TheRun().penUp && !power ? s.toolMacro : s.fetch);
        }
        return;
    }
    // Kept in a copy because the default branch below resets currentTool to the job's tool, while
    // the speed lookup still needs the tool the element asked for.
    const int32_t newTool = TheSpindleTool().currentTool;
    int32_t next = s.toolMacro;
    switch (WW()) {
    case 1:
    case 2:
        next = JR_MANUAL_TOOL_CHANGE;
        break;
    case 3:
        if (kind == STREAM_2D) {
            // The tool macro must not start while the machine is still moving, so JR_WAIT_IDLE is
            // put in between with the tool macro as its return state.
            TheRun().returnState = s.toolMacro;
            next = JR_WAIT_IDLE;
        }
        break;
    case 4:
        if (TheMachineStatus().atcAvailable) {
            next = JR_AUTO_TOOL_CHANGE;
            break;
        }
        [[fallthrough]];
    default:
        RunSpindleTool().currentTool = TheJobRun().jobTool < 1 ? 1 : TheJobRun().jobTool;
        break;
    }
    TheRun().needSpeedPrefix = true;
    const int32_t ww = WW();
    const int32_t speed = ToolParam(P_WD1, newTool);
    // Settings 1, 2 and 4 are left out here, and a tool speed of 0 means none is given, so the
    // present power stays.
    if (ww != 1 && ww != 2 && ww != 4 && speed != 0 && (kind == STREAM_2D || Param(P_DI) == 1)) {
        const int32_t power = std::min(SpindleSpeedToPwm(speed), 255);
        const bool autoLaser = Param(P_AUTOLASGX) && !(Param(P_MCL) && !Param(P_UL));
        if (power != TheRun().lastPower) {
            // Recorded even when the automatic laser setting holds back the D line, so later
            // comparisons work with the new tool's power.
            TheRun().lastPower = power;
            if (!autoLaser) {
                SendLine("D%d", power);
                WaitAfterSpindleOn();
            }
        }
    }
    if (kind == STREAM_2D) {
        TheRun().passCount = 0;
        JobResumePoint(0);
    }
    TheRun().stateTick = Now();
    Go(next);
}

void StreamToolMacro(StreamKind kind)
{
    const StreamStates& s = StatesOf(kind);
    Go(kind == STREAM_2D ? JR_2D_KNIFE_AFTER_TOOL_MACRO : s.offsets);
    if (TheSpindleTool().currentTool == TheJobRun().jobTool || WW() == 0)
        return;
    if (kind == STREAM_3D && TheSpindleTool().currentTool < 1)
        return;
    if (kind == STREAM_2D) {
        if (!ElementHasXY())
            return;
        // With setting 3 a 2-D tool macro needs a pen change or a cut pass tool. This works
        // because penWasUp still holds the old state until the pen-lower step.
        if (WW() == 3 && TheRun().penUp == TheRun().penWasUp && !IsCutPassSelected(TheSpindleTool().currentTool))
            return;
    }
    const int slot = TheSpindleTool().currentTool + 16;
    // After a macro that did run, the fourth axis may stand elsewhere, so a cut pass tool takes
    // its knife angle from the machine position again.
    if (slot >= MAKRO_TOOL_1 && RunJobMacro(slot) && IsCutPassSelected(TheSpindleTool().currentTool))
        KnifeFromFourthAxis();
}

void StreamOffsets(StreamKind kind)
{
    const StreamStates& s = StatesOf(kind);
    if (kind == STREAM_3D && TheRun().elemType == ELEM_NO_MOVE) {
        const int32_t ww = WW();
        if (ww == 1 || ww == 2 || ww == 4) {
            // A no-move element does not reach the pen-lower step where tools are otherwise taken
            // over, so it is done here. -1 records that no tool is held.
            TheJobRun().jobTool = TheSpindleTool().currentTool > 0 ? TheSpindleTool().currentTool : -1;
            if (TheSpindleTool().currentTool == 0)
                RunSpindleTool().currentTool = 1;
        }
        Go(s.fetch);
        return;
    }
    const bool position = kind == STREAM_2D ? ElementHasXY() && TheRun().cornerClass < 3 : ElementHasXYZ();
    if (position) {
        int32_t* v[4] = {&TheRun().elemX, &TheRun().elemY, &TheRun().elemZ, &TheRun().elemU};
        // An absent axis must stay at -1: adding an offset of 500 would turn it into a real
        // coordinate of 499.
        for (int a = 0; a < 4; ++a)
            if (*v[a] != -1)
                *v[a] += TheRunCursor().macroOffset[a];
    }
    Go(s.penLower);
    if (!TheRun().penUp && TheRun().penWasUp)
        RunJobMacro(MAKRO_BEFORE_PD);
}

// Makes the element's tool the job's tool, so that the next element with the same number causes no
// change. Pen-down moves do this unless a tool changer is in use, pen-up moves under settings 1, 2
// and 4; elements without a position leave the tool alone.
void StreamTakeOverTool(StreamKind kind)
{
    const int32_t ww = WW();
    const bool position = ElementHasXY();
    const bool ww124 = ww == 1 || ww == 2 || ww == 4;
    const bool down = position && !TheRun().penUp && !ToolChanger();
    const bool up = TheRun().penUp && position && ww124;
    if (!down && !up)
        return;
    // A 2-D pen-up move takes over real tool numbers and leaves out the defaults below, so tool 0
    // does not become tool 1 here.
    if (kind == STREAM_2D && TheRun().penUp) {
        if (TheSpindleTool().currentTool > 0) {
            if (TheSpindleTool().currentTool != TheJobRun().jobTool)
                ProtocolLogF("New tool %d", TheSpindleTool().currentTool);
            TheJobRun().jobTool = TheSpindleTool().currentTool;
            ShowStatusTool(TheJobRun().jobTool);
        }
        return;
    }
    if (TheSpindleTool().currentTool != TheJobRun().jobTool)
        ProtocolLogF("New tool %d", TheSpindleTool().currentTool);
    if (TheSpindleTool().currentTool > 0)
        TheJobRun().jobTool = TheSpindleTool().currentTool;
    // With no tool known so far, a 3-D pen-up move records -1, none held; the remaining cases
    // assume tool 1.
    if (TheJobRun().jobTool == 0)
        TheJobRun().jobTool = (kind == STREAM_3D && TheRun().penUp) ? -1 : 1;
    if (TheSpindleTool().currentTool == 0)
        RunSpindleTool().currentTool = 1;
    ShowStatusTool(TheSpindleTool().currentTool);
    if (ww == 0 || ww == 3)
        TheRun().spindleTool = TheSpindleTool().currentTool;
    if (kind == STREAM_25D && Param(P_GI))
        TheRun().feedX = TheRun().feedY = TheRun().feedZ = ToolParam(P_WV1, TheSpindleTool().currentTool);
}

void StreamAfterLowering(StreamKind kind, bool withPower)
{
    if (Param(P_WZ))
        SendLine("I233");
    if (Param(P_WNS))
        SendLine("W%d", Param(P_WNS));
    TheRun().needSpeedPrefix = true;
    if (withPower && (IsDosing() || IsLaserMachine())) {
        SetJobOutputBit(3, true);
        if (Param(P_DSEIN)) {
            // Full power is given for the P_DSEIN time, then the job's own power is restored from
            // lastPower, which is left unchanged for that reason.
            SendLine("D255");
            SendLine("W%d", Param(P_DSEIN));
            SendLine("D%d", TheRun().lastPower);
        }
    }
    if (!(TheMachineStatus().torchHeightControlOn && RunJobMacro(MAKRO_PROG_1 + 10)))
        RunJobMacro(MAKRO_AFTER_PD);
    // Set last, as it closes the change from up to down; StreamPenLowerBegins leaves it open when
    // it returns true.
    TheRun().penWasUp = TheRun().penUp;
}

// Chooses the move state first and returns true if the pen has to come down. In that case penWasUp
// stays as it is until StreamAfterLowering; otherwise it is brought up to date here.
bool StreamPenLowerBegins(StreamKind kind)
{
    StreamTakeOverTool(kind);
    Go(StatesOf(kind).move);
    if (!TheRun().penUp && TheRun().penWasUp)
        return true;
    TheRun().penWasUp = TheRun().penUp;
    return false;
}

// Returns true if the pen has to be lifted. penWasUp is not touched, because the tool steps that
// follow still compare it with penUp.
bool StreamPenLiftBegins(StreamKind kind)
{
    Go(StatesOf(kind).toolChangeMacro);
    if (!(TheRun().penUp && !TheRun().penWasUp))
        return false;
    if (kind != STREAM_3D) {
        SetJobOutputBit(-3, true);
        SetJobOutputBit(-2, false);
        SetJobOutputBit(4, true);
    }
    if (!Param(P_ZAXDIS) && !Param(P_OVRALL))
        SendLine("C10");
    SendLine("W10");
    return true;
}

void StreamPenLiftEnds(StreamKind kind)
{
    if (Param(P_WZO))
        SendLine("I234");
    if (Param(P_WNH))
        SendLine("W%d", Param(P_WNH));
    TheRun().needSpeedPrefix = true;
    // Ends the output 4 phase that StreamPenLiftBegins started for the formats other than 3-D.
    if (kind != STREAM_3D)
        SetJobOutputBit(-4, true);
}

bool StreamProbeShift()
{
    if (TheMakro().probePreviousZeroZ == 0)
        return false;
    // Only an element read before the probe needs moving onto the new zero
    // point; one read after it (a program macro probes between elements) is
    // there already and would be moved by the change twice.
    if (!TheRun().elemOnProbedZero)
        TheRun().elemZ = TheRun().elemZ - TheMakro().probePreviousZeroZ + Param(P_UZ);
    // Clearing the value makes the shift happen once per probe. The result is true even if the
    // element's Z needed no change.
    TheMakro().probePreviousZeroZ = 0;
    return true;
}

bool StreamRotaryMove()
{
    // Arcs are refused as well, which leaves them to the caller.
    if (!IsRotaryInUse() || TheRun().elemType == ELEM_ARC)
        return false;
    const bool position = ElementHasXY();
    const int32_t dx = TheRun().elemX - TheRun().lastX, dy = TheRun().elemY - TheRun().lastY;
    // Y is turned into a fourth-axis position by exchanging zero points: Y 500 with P_UY 100 and
    // P_X4U 40 gives U 440.
    const int32_t u = TheRun().elemY - Param(P_UY) + Param(P_X4U);
    if (!TheRun().penUp && position && (dx != 0 || dy != 0))
        SendLine("V%d,X%ld,U%ld", TheSpindleTool().currentTool + 200, long(TheRun().elemX), long(u));
    else if (TheRun().penUp && position)
        SendLine("V%d,X%ld,U%ld", std::abs(dx) < std::abs(dy) ? 7 : 1, long(TheRun().elemX), long(u));
    if (position) {
        TheRun().lastX = TheRun().elemX;
        TheRun().lastY = TheRun().elemY;
    }
    TheRun().linesSinceSync += 1;
    return true;
}

// Sends the arc as one K line, with the element's Z value as p. The chords that follow in the job
// describe the same arc, so they are read past and not sent.
void StreamArcLine(StreamKind kind)
{
    SendLine("K%d,x%ld,y%ld,p%ld", TheSpindleTool().currentTool + 200, long(TheRun().elemX), long(TheRun().elemY),
             long(TheRun().elemZ));
    TheRun().linesSinceSync += 1;
    StreamSkipArcLines(kind);
}

// Runs the one step that belongs to the state. Pen lift, pen lower, move and arc come from the
// caller's own steps, the rest are shared. False tells that the state is not part of this group.
bool StepStreamPipeline(StreamKind kind, int32_t state, const StreamOwnSteps& own)
{
    const StreamStates& s = StatesOf(kind);
    if (state == s.fetch) StreamFetch(kind);
    else if (state == s.element) StreamElement(kind);
    else if (state == s.penLiftMacro) StreamPenLiftMacro(kind);
    else if (state == s.penLift) own.penLift();
    else if (state == s.toolChangeMacro) StreamToolChangeMacro(kind);
    else if (state == s.toolDecision) StreamToolDecision(kind);
    else if (state == s.toolMacro) StreamToolMacro(kind);
    else if (state == s.offsets) StreamOffsets(kind);
    else if (state == s.penLower) own.penLower();
    else if (state == s.move) own.move();
    else if (state == s.arc) own.arc();
    else if (state == s.flow) StreamFlowCheck(kind);
    else return false;
    return true;
}

void StreamFlowCheck(StreamKind kind)
{
    const StreamStates& s = StatesOf(kind);
    int32_t next = s.fetch;
    // Lines are counted against P_MBS, so with 20 the 21st line asks for a sync; the time
    // condition does the same for slow stretches.
    if (TheRun().linesSinceSync > Param(P_MBS) || Now() - TheRun().syncTick > 1000) {
        TheRun().stateTick = Now();
        next = JR_SYNC;
    }
    // An override request replaces a sync chosen above. The sync is not lost, since its counters
    // are not reset here and the condition still holds at the next check. Event 3 likewise stays
    // pending while an override goes first.
    if (TheRun().overrideRequest != 0) {
        TheRun().overrideReturn = RETURN_STREAM;
        next = JR_OVERRIDE;
    } else if (Controller().Event(3)) {
        Controller().ForgetEvent(3);
        TheRun().stateTick = Now();
        next = JR_BUFFER_FULL;
    }
    Go(next);
}

// Reads to the arc's end without sending anything, but follows the chord points, so lastX, lastY
// and lastZ stand at the arc's end for the next move's distances.
void StreamSkipArcLines(StreamKind kind)
{
    TheRun().needSpeedPrefix = true;
    const bool penUp = TheRun().penUp;
    for (;;) {
        if (!ReadElement(kind)) {
            // The job ended inside the arc: end as the fetch would.
            if (NextCopyOrEnd())
                return;
            break;
        }
        if (TheRun().elemType == ELEM_ARC_END)
            break;
        const bool move = TheRun().elemType == ELEM_MOVE_XY || TheRun().elemType == ELEM_MOVE_AXES;
        if (!move)
            continue;
        if (TheRun().elemX != -1)
            TheRun().lastX = TheRun().elemX;
        if (TheRun().elemY != -1)
            TheRun().lastY = TheRun().elemY;
        if (kind != STREAM_2D && TheRun().elemType == ELEM_MOVE_AXES && TheRun().elemZ != -1)
            TheRun().lastZ = TheRun().elemZ;
    }
    // ReadElement overwrote the pen state with that of the skipped records; the arc's own state is
    // put back before the flow check.
    TheRun().penUp = penUp;
    Go(StatesOf(kind).flow);
}
