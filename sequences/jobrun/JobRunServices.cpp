// Operations around the job run's state machine: stop, resume, restart and
// overrides; the key poll; the element scan with its element-to-line table;
// the job output byte; laser power; the built-in plasma and tool-change
// macros; knife angle and speed ratio; tools; progress; the job panel.
#include <QCoreApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sequences/jobrun/JobRunState.h"
#include "sequences/jobrun/JobPanel.h"
#include "core/Views.h"
#include "core/FahrMeldung.h"
#include "core/KeyState.h"
#include "core/MachineSettings.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamChangeLog.h"
#include "core/ProgramMode.h"
#include "core/ProgramRoot.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "core/UiHelpers.h"
#include "core/UnitConvert.h"
#include "core/Units.h"
#include "files/KeyFiles.h"
#include "files/MacroFiles.h"
#include "job/DataFormats.h"
#include "job/JobModel.h"
#include "job/RunCursor.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/MachineStatus.h"
#include "link/MessageQueue.h"
#include "core/SpindleTool.h"
#include "sequences/jobrun/JobRun.h"

// 0 reset, 1 start (on from where it stood), 2 stop, 3 reset and start, as the
// operator's stopwatch takes them.
void StopwatchCommand(int command)
{
    // The running interval is added to the elapsed time before a reset clears it, so command 3
    // passes through the three steps in turn: halt, zero, start. A start while the watch already
    // runs keeps the old start time, so no time is lost.
    JobRunWork& w = RunWork();
    if ((command == 2 || command == 0 || command == 3) && w.stopwatchRunning) {
        w.stopwatchElapsed += Now() - w.stopwatchStart;
        w.stopwatchRunning = false;
    }
    if (command == 0 || command == 3)
        w.stopwatchElapsed = 0;
    if ((command == 1 || command == 3) && !w.stopwatchRunning) {
        w.stopwatchStart = Now();
        w.stopwatchRunning = true;
    }
    TheViews().StopwatchCommand(command);
}

namespace {
// The two range tests rest on the order of the state values: a state inserted between JR_WAIT_IDLE
// and JR_WAIT_IDLE_BLOCK_REPLY, or between JR_IDLE_POLL and JR_IDLE_BLOCK_PAUSE, counts as polling
// too. CancelJob then leaves the job tool alone in it.
bool InPollingState(int32_t s)
{
    return s == JR_MANUAL_POLL || s == JR_MANUAL_POLL_REPLY || s == JR_MANUAL_BLOCK_QUERY ||
           s == JR_MANUAL_BLOCK_REPLY || s == JR_MANUAL_BACK_POLL || s == JR_MANUAL_BACK_REPLY ||
           (s >= JR_WAIT_IDLE && s <= JR_WAIT_IDLE_BLOCK_REPLY) || s == JR_END_POLL ||
           s == JR_END_POLL_REPLY || (s >= JR_IDLE_POLL && s <= JR_IDLE_BLOCK_PAUSE);
}

void LogBoth(const QString& text)
{
    ProtocolLog(text);
    WriteLogLine(text);
}
} // namespace

// --- steering the run ---------------------------------------------------------------

void CancelJob()
{
    // The state is read once, and the special states are sorted out in order before the general
    // stop at the end. The stopped flag is set on the paths that take the stop; the early returns
    // for a message and for a run already ending leave it as it was.
    const int32_t s = TheRun().plzustand;
    if (s == JR_HALT_WAIT) {
        // A stop in single step is a stop like any other: the run must not
        // end as completed, and it can be resumed where it halted.
        Go(JR_STOP);
        TheRun().stopped = true;
        return;
    }
    // The request is dropped here: neither the state nor the stopped flag changes.
    if (s == JR_MANUAL_MESSAGE)
        return;
    // The state is not switched from here; only the count and the flag change, and the run has to
    // leave JR_OFFLINE_WAIT by itself.
    if (s == JR_OFFLINE_WAIT) {
        TheRun().offlineCount = 101;
        TheRun().stopped = true;
        return;
    }
    // A hold with job position 0 is not caught here and goes on to the checks below.
    if (s == JR_HOLD && TheRun().jobPosition != 0) {
        Go(JR_END_CLOSE);
        TheRun().stopped = true;
        return;
    }
    if (s == JR_PREPARE || (s >= JR_JOB_END && s <= JR_END_FINISH) ||
        (s >= JR_ERROR_STOP && s <= JR_ERROR_FINISH) || s == JR_EXIT || s == JR_SAVE_STOP_POSITION ||
        s == JR_STOP_Z_UP || s == JR_STOP || s == JR_STOP_REPLY) {
        // Already stopping or ending (or not running): nothing more to stop.
        if (s >= JR_STOP && s <= JR_STOP_Z_UP)
            TheRun().stopped = true;
        return;
    }
    // Outside the polling states the job's tool may already be ahead of the one in the spindle. It
    // is set back in the job, the status display and the run alike, except while a macro runs in a
    // tool decision or when P_WW is 4 and a changer is available.
    if (!InPollingState(s)) {
        const bool macroInToolDecision =
            (s == JR_2D_TOOL_DECISION || s == JR_25D_TOOL_DECISION || s == JR_3D_TOOL_DECISION) &&
            TheModes().currentMode == MODE_MACRO;
        const bool changer = Param(P_WW) == 4 && TheMachineStatus().atcAvailable;
        if (!macroInToolDecision && !changer && TheJobRun().jobTool != TheSpindleTool().currentTool) {
            TheJobRun().jobTool = TheSpindleTool().currentTool;
            ShowStatusTool(TheJobRun().jobTool);
            TheRun().spindleTool = TheJobRun().jobTool;
        }
    }
    // In the closing poll only the Z lift is left to do, so this path skips the log entry, the
    // stopwatch stop and the macro abort of an ordinary stop.
    if (s == JR_END_POLL || s == JR_END_POLL_REPLY) {
        Go(JR_STOP_Z_UP);
    } else {
        Go(JR_STOP);
        LogBoth(QStringLiteral("Cancel job"));
        StopwatchCommand(2);
        if (TheModes().currentMode == MODE_MACRO)
            MakroAbbrechen();
    }
    TheRun().stopped = true;
}

void ResumeJob()
{
    // A single-step halt continues at once. Otherwise only the mode is noted for the run to pick
    // up: position 1 means nothing lies before it, so it gets 3, the same value RestartJob sets,
    // and other positions get 2.
    TheRun().stopRequested = false;
    if (TheRun().plzustand == JR_HALT_WAIT) {
        Go(JR_HALT_CONTINUE);
        return;
    }
    TheRun().resumeMode = TheRun().jobPosition == 1 ? 3 : 2;
}

void RestartJob()
{
    TheRun().stopRequested = false;
    TheRun().resumeMode = 3;
}

void RequestOverride(int32_t r)
{
    // A new request overwrites one not yet taken. The values 3 and -3 become a height correction
    // of 1 and -1, 10 clears that correction, and other values are ignored.
    switch (r) {
    case 1:
    case -1:
    case 2:
    case -2:
        TheRun().overrideRequest = r;
        break;
    case 3:
    case -3:
        if (TheMachineStatus().torchHeightControlOn && Param(P_ZHKENA) < 3)
            TheJobRun().zCorrectionRequest = r / 3;
        break;
    case 10:
        TheJobRun().zCorrectionRequest = 0;
        break;
    default:
        break;
    }
}

int32_t GetOverrideRequest() { return TheRun().overrideRequest; }
void SetOverrideRequest(int32_t r) { TheRun().overrideRequest = r; }

void JogFourthAxisHeld(int32_t direction)
{
    // A jog starts only from a hold inside a job and only for a direction of 1 or more; direction
    // 0, the release, acts only once the state is JR_JOG_HELD.
    if (TheRun().plzustand == JR_HOLD && TheRun().jobPosition != 0 && direction >= 1) {
        TheRun().jog4Direction = direction;
        Go(JR_JOG_4TH);
    } else if (TheRun().plzustand == JR_JOG_HELD && direction == 0) {
        Go(JR_JOG_BRAKE);
    }
}

int32_t GetJobPosition() { return TheRun().jobPosition; }

void ResetJobPosition()
{
    TheRun().jobPosition = 0;
    TheRun().resumeMode = 0;
}

int32_t GetJobElementCount() { return TheRun().elementCount; }

int32_t GetJobElementLine(int32_t n)
{
    if (n < 0 || n >= JOB_LINE_TABLE_SIZE || !RunWork().lineTableValid)
        return 1;
    return RunWork().lineTable[n];
}

void AdjustResumeZForToolLength(int32_t oldLength, int32_t newLength, int32_t tool)
{
    // The saved height moves by the difference in tool length, and only for the tool it was saved
    // with: with savedZ 5000, an old length of 20000 and a new one of 21000, it becomes 6000.
    if (TheRun().jobPosition != 0 && Param(P_RESUME) && tool == TheRun().savedTool)
        TheRun().savedZ = TheRun().savedZ - oldLength + newLength;
}

int32_t GetJobTool() { return TheJobRun().jobTool; }
int32_t GetCurrentTool() { return TheSpindleTool().currentTool; }

SpindleTool& RunSpindleTool() { return ProgramRoot::Current().Part<SpindleTool>(); }

void SelectTool(int32_t n)
{
    // Folds the number into 0 to toolCount, so stepping past either end wraps round: with 8 tools,
    // 9 gives 0 and -1 gives 8. The second addition is needed because the C++ remainder of a
    // negative number is negative. toolCount must not be negative.
    const int32_t t = ((n % (TheMachineState().toolCount + 1)) + TheMachineState().toolCount + 1) % (TheMachineState().toolCount + 1);
    RunSpindleTool().currentTool = t;
    TheJobRun().jobTool = t;
    RegistryWrite(REG_LAST_TOOL, t);
    ShowStatusTool(t);
    TheRun().spindleTool = t;
    ProtocolLogF("New tool %d", t);
    SetZeroZFromToolLength(1, t);
}

void SelectToolQuiet(int32_t n)
{
    // Same folding as in SelectTool, but the spindle's current tool, the protocol and the Z zero
    // stay untouched. The job tool can therefore differ from the spindle's tool afterwards, which
    // is the difference CancelJob looks for.
    const int32_t t = ((n % (TheMachineState().toolCount + 1)) + TheMachineState().toolCount + 1) % (TheMachineState().toolCount + 1);
    TheJobRun().jobTool = t;
    RegistryWrite(REG_LAST_TOOL, t);
    ShowStatusTool(t);
    TheRun().spindleTool = t;
}

// --- progress ---------------------------------------------------------------------

void ShowJobProgress(int32_t done, int32_t total)
{
    // Progress is held in hundredths of a percent and capped at 99 %, so the display does not
    // claim completion by itself. 1 of 3 gives 3333, shown as 33%. An empty total gives 1, which
    // shows as 0%, and avoids the division by zero.
    int64_t p = total == 0 ? 1 : int64_t(double(done) / total * 10000);
    if (p > 9900)
        p = 9900;
    if (p < 0)
        p = 0;
    char text[40];
    // From 10000 elements on, one element is worth 0.01 % or less, so two decimals are shown to
    // keep the figure moving.
    if (total >= 10000)
        std::snprintf(text, sizeof text, "%3.2f%%", double(p) * 0.01);
    else
        std::snprintf(text, sizeof text, "%ld%%     ", long(p / 100));
    SetJobProgressText(QString::fromLatin1(text));
    TheJobRun().jobProgressPercent = int32_t(p / 100);
}

void SetJobProgressText(const QString& text)
{
    // Without a panel the text is dropped; ShowJobProgress still records the percentage.
    if (!TheJobRun().panel)
        return;
    TheJobRun().panel->Label2 = text;
    TheJobRun().panel->Refresh();
}

// --- job output byte --------------------------------------------------------------------

uint8_t JobOutputByte() { return RunWork().outputByte; }

uint8_t SetJobOutputBit(int32_t request, bool send)
{
    // Requests 1 to 8 set bit 0 to 7, and -1 to -8 clear them. With P_IGSIG set the request has no
    // effect at all: no bit, no power line and no spindle note.
    if (Param(P_IGSIG))
        return RunWork().outputByte;
    const uint8_t before = RunWork().outputByte;
    const bool laser = IsLaserMachine();
    const bool autoLaser = Param(P_AUTOLASGX) != 0;
    if (request >= 1 && request <= 8) {
        const uint8_t bit = uint8_t(1u << (request - 1));
        // P_SZDZ inverts the seventh output, so request 7 clears its bit and -7, further down,
        // sets it. NoteSpindleSwitched still gets the logical on or off, not the level.
        if (request == 7 && Param(P_SZDZ))
            RunWork().outputByte &= uint8_t(~bit);
        else
            RunWork().outputByte |= bit;
        if (request == 7)
            NoteSpindleSwitched(true);
        // The power line goes out ahead of the output line and does not depend on the byte having
        // changed. With P_AUTOLASGX, outputs 1 and 2 send zero power and output 3 the last power;
        // without it, 1 and 2 send the last power.
        if (laser && send) {
            if (request == 1 || request == 2)
                autoLaser ? SendLine("D0") : SendLine("D%d", TheRun().lastPower);
            else if (request == 3 && autoLaser)
                SendLine("D%d", TheRun().lastPower);
        }
    } else if (request <= -1 && request >= -8) {
        // Request -3, for example, gives 1 << 2 = 4, so bit 2 is cleared.
        const uint8_t bit = uint8_t(1u << (-request - 1));
        if (request == -7 && Param(P_SZDZ))
            RunWork().outputByte |= bit;
        else
            RunWork().outputByte &= uint8_t(~bit);
        // Request -7 also resets P_WLDONE, so the note of a done tool measurement does not outlive
        // it.
        if (request == -7) {
            NoteSpindleSwitched(false);
            ChangeSettings().Value(P_WLDONE, 0);
            ProtocolLog(QStringLiteral("Tool meas. delete"));
        }
        if (laser && send && request >= -3)
            SendLine("D0");
    } else if (request == 0) {
        RunWork().outputByte = 0;
    } else if (request == 1000) {
        // Only the bit of request 7, with value 64, survives.
        RunWork().outputByte &= 64;
    }
    // The line is sent only on a change within this call. After a call with send false, repeating
    // the same request with send true finds the byte unchanged and sends no output line, so
    // whoever changes it silently has to take care of sending it.
    if (send && RunWork().outputByte != before)
        SendLine("A%02X", RunWork().outputByte);
    return RunWork().outputByte;
}

// --- element scan ---------------------------------------------------------------------

int32_t ScanJobElements(int32_t n, int32_t walk, bool replay)
{
    // Walks the job from its start until n counted elements are read, or to the end for n = -2.
    // Walk 3 uses the 3-D reader, other values the 2-D one; walk 1 also collects feeds, power and
    // passes. After a limited walk the cursor stays where it stopped; only n = -2 rewinds it.
    RewindJobCursor();
    JobResumePoint(0);
    const bool threeD = walk == 3;
    if (threeD) {
        // Reduces the output byte to the bit of request 7 without sending, so that a replay builds
        // the outputs up from a known state.
        SetJobOutputBit(1000, false);
        BeginJobRun();
    }
    RunWork().lineTableValid = true;
    const bool countArcLines = IsRotaryInUse() || IsKnifeInUse();
    int32_t count = 0;
    int32_t passes = 0;
    bool penUp = true, penWasUp = true;
    int32_t firstTool = 0;
    bool inArc = false;
    // Before the first move the tool stands where the machine stands: a walk
    // that ends before any move must not hand on the end of an earlier walk
    // (the counting walk ends at the job's last point) as a place to go to.
    int32_t scanX = TheMachineState().machinePosX, scanY = TheMachineState().machinePosY, scanZ = TheMachineState().machinePosZ, scanU = 0;
    RunProgress units;
    for (;;) {
        // Checked before reading, so the cursor does not run past the last counted element. An n
        // of 0 reads nothing.
        if (n != -2 && count >= n)
            break;
        int32_t type = 0, x = 0, y = 0, z = 0, u = 0, tool = 0, line = 0;
        bool pu = penUp;
        const bool ok = threeD ? NextJobElement3D(type, x, y, z, u, pu, tool, line)
                               : NextJobElement2D(type, x, y, z, pu, tool, line);
        if (!ok)
            break;
        tool = FoldTool(tool);
        units.ElementRead(type, countArcLines);
        // The first tool above 0 counts. In the 3-D walk, zero point elements are left out, as
        // their tool would otherwise be taken for the first one used.
        if (firstTool == 0 && tool > 0 && !(threeD && (type == ELEM_ZERO_POINT || type == ELEM_ZERO_POINT_DATA)))
            firstTool = tool;
        const bool move = type == ELEM_MOVE_XY || type == ELEM_MOVE_AXES;
        // The 3-D stream sends an arc as one line with one block mark and reads
        // past its lines and its end: the controller's block count, which marks
        // the listing's line, counts the arc once.
        const bool insideArc3D = threeD && inArc;
        // insideArc3D is taken before this flag changes, so the arc's opening element counts and,
        // in 3-D, its end does not. An arc with 10 line moves thus counts 1 in 3-D, 2 (start and
        // end) in the 2-D counting walk, and 12 in walk 1 or with a rotary axis or knife in use.
        if (type == ELEM_ARC)
            inArc = true;
        // Arc line elements count once, with their arc, in the 2-D counting walk.
        const bool arcLine = (!threeD && inArc && move && !countArcLines && walk == 0) || insideArc3D;
        if (type == ELEM_ARC_END)
            inArc = false;
        // The table starts at index 1. When it is full, counting goes on but the whole table is
        // declared invalid, so line lookups fall back to 1.
        if (!arcLine) {
            ++count;
            if (count < JOB_LINE_TABLE_SIZE)
                RunWork().lineTable[count] = line;
            else
                RunWork().lineTableValid = false;
        }
        if (walk == 1) {
            // With P_DI set, power elements in the job are passed over and lastPower stays as it
            // was; P_GI does the same for the feeds below.
            if (type == ELEM_POWER && !Param(P_DI))
                TheRun().lastPower = std::min(SpindleSpeedToPwm(x), 255);
            if (type == ELEM_FEED && !Param(P_GI)) {
                TheRun().feedX = std::min(int32_t(SpeedFromDisplay(x)), Param(P_GMX));
                TheRun().feedY = std::min(int32_t(SpeedFromDisplay(y)), Param(P_GMY));
                TheRun().feedZ = std::min(int32_t(SpeedFromDisplay(z)), Param(P_GMZ));
                TheRun().lastFeed = std::min(TheRun().feedX, TheRun().feedY);
            }
            if (move) {
                penWasUp = penUp;
                penUp = pu;
                // Repeated passes hang on the pen edges: the resume point gets 1 when the pen goes
                // down for a first pass, and 2 at each lift while passes are left. With a P_WPW1
                // of 2, successive lifts take the counter to 1, 2 and back to 0.
                const int32_t wpw = ToolParam(P_WPW1, tool);
                if (!penUp && penWasUp && passes == 0)
                    JobResumePoint(1);
                if (penUp && !penWasUp && tool > 0 && passes < wpw) {
                    ++passes;
                    JobResumePoint(2);
                } else if (penUp && !penWasUp) {
                    passes = 0;
                }
                // A move with both x and y at -1 carries no position, so the last one stands.
                if (x != -1 || y != -1) {
                    scanX = x;
                    scanY = y;
                    scanZ = z;
                }
            }
        } else if (threeD) {
            if (move) {
                penWasUp = penUp;
                penUp = pu;
                scanX = x;
                scanY = y;
                scanZ = z;
                scanU = u;
            }
            if (replay) {
                // Switches are replayed into the byte without sending, so it ends up as the job
                // would have left it at the element reached.
                if (type == ELEM_SWITCH && x >= -8 && x <= 8 && x != 0)
                    SetJobOutputBit(x, false);
                if (type == ELEM_FEED)
                    TheRun().lastFeed = std::min(std::min(int32_t(SpeedFromDisplay(x)), Param(P_GMX)), Param(P_GMY));
                if (type == ELEM_POWER)
                    TheRun().lastPower = IsLaserMachine() ? LaserPowerFromPercent(x)
                                                       : std::min(SpindleSpeedToPwm(x), 255);
            }
        } else if (move) {
            penWasUp = penUp;
            penUp = pu;
        }
    }
    TheRun().firstTool = firstTool;
    TheRun().scanX = scanX;
    TheRun().scanY = scanY;
    TheRun().scanZ = scanZ;
    // A U of 0 is taken as not given by the job, and the saved value stands in for it.
    TheRun().scanU = scanU == 0 ? TheRun().savedU : scanU;
    if (walk == 1 || threeD) {
        TheRun().passCount = passes;
        TheRun().penUp = penUp;
        TheRun().penWasUp = penWasUp;
        // Starting in the middle of a pen-down stretch of a tool with several passes: the pen is
        // reported as up, before and now, and the edge is forced, so the run does not take itself
        // to be inside a pass it did not begin.
        if (walk == 1 && RunWork().startFromKind != 0 && !penUp && ToolParam(P_WPW1, firstTool) != 0) {
            TheRun().forcePenUpEdge = true;
            TheRun().penUp = TheRun().penWasUp = true;
        }
    }
    // Only the full count fills in the job totals. With 3 elements per copy, entry 4 takes line
    // entry 1 and entry 6 takes entry 3. An empty job gives a total of 0, so the loop with its
    // remainder by count is not entered.
    if (n == -2) {
        TheRun().elementsPerCopy = count;
        const int64_t all = int64_t(count) * CopiesX() * CopiesY();
        // Copies repeat the lines of the first copy.
        for (int64_t j = count + 1; j <= all && j < JOB_LINE_TABLE_SIZE; ++j)
            RunWork().lineTable[j] = RunWork().lineTable[(j - 1) % count + 1];
        if (all >= JOB_LINE_TABLE_SIZE)
            RunWork().lineTableValid = false;
        // The product with the copies is kept in 64 bits and limited here, since a large job with
        // many copies could exceed 32 bits.
        count = int32_t(std::min<int64_t>(all, INT32_MAX));
        TheRun().elementCount = count;
        TheRun().progressTotal =
            int32_t(std::min<int64_t>(int64_t(units.ElementsRead()) * CopiesX() * CopiesY(), INT32_MAX));
        RewindJobCursor();
    }
    return count;
}

// --- power, macros, knife, speeds ---------------------------------------------------------

int32_t LaserPowerFromPercent(int32_t p)
{
    // Zero must leave before the limits below, or the minimum power would turn an off laser on.
    if (p == 0)
        return 0;
    int32_t result;
    const int32_t sp = Param(P_SP);
    if (Param(P_LASERUGRAY) && DataFormatHas(sp, FORMAT_POWER_CURVE)) {
        const int32_t b0 = Param(P_LASERB0), b50 = Param(P_LASERB50), b100 = Param(P_LASERB100);
        // Two straight lines through the values at 0, 50 and 100 percent. With 10, 40 and 90, p =
        // 25 gives 10 + 30 * 25 / 50 = 25 percent, then (25 * 255 + 50) / 100 = 64; the added 50
        // rounds to the nearest step.
        const int32_t v = p <= 50 ? b0 + (b50 - b0) * p / 50 : b50 + (p - 50) * (b100 - b50) / 50;
        result = (v * 255 + 50) / 100;
    } else {
        // The maximum is applied last, so it wins if the two limits cross.
        p = std::max(p, Param(P_LASERMINPWM));
        p = std::min(p, Param(P_LASERMAXPWM));
        result = p * 255 / 100;
    }
    return std::clamp(result, 0, 255);
}

void FreePlasmaMacros()
{
    ClearMacro(MAKRO_PROG_1 + 10);
    ClearMacro(MAKRO_PROG_1 + 11);
}

void BuildPlasmaMacros()
{
    // The commands below are appended, so without clearing first a second build would leave the
    // sequence in the macros twice.
    FreePlasmaMacros();
    const int off = MAKRO_PROG_1 + 11, find = MAKRO_PROG_1 + 10;
    const int32_t zhk = Param(P_ZHKENA);
    const bool fourFive = zhk == 4 || zhk == 5;
    // The number given here with command 36 (91, 116 or 243) is the one command 35 takes for the
    // same P_ZHKENA in the find macro. The two macros must be changed together.
    if (zhk == 3) {
        AppendMacroCommand(off, 36, 91);
    } else if (fourFive) {
        AppendMacroCommand(off, 36, 116);
        AppendMacroCommand(off, 47);
    } else {
        AppendMacroCommand(off, 36, 243);
    }
    const bool probe = Param(P_ZHKZOSENA) != 0;
    AppendMacroCommand(find, 20, Param(P_ZHKZOSMESS));
    if (zhk == 3) {
        if (probe) {
            AppendMacroCommand(find, 35, 90);
            AppendMacroCommand(find, 45);
            AppendMacroCommand(find, 36, 90);
        }
        AppendMacroCommand(find, 35, 91);
    } else if (fourFive) {
        if (probe)
            AppendMacroCommand(find, 45);
    } else {
        if (probe)
            AppendMacroCommand(find, 45);
        AppendMacroCommand(find, 35, 243);
    }
    AppendMacroCommand(find, 20, Param(P_GEZ));
    // The second command 3 further down takes the same difference with the opposite sign, so the
    // two cancel: with P_ZHKZOSRUECK 4000 and P_ZHKZOSSCHNITT 1500 they are -2500 and 2500.
    AppendMacroCommand(find, 3, Param(P_ZHKZOSSCHNITT) - Param(P_ZHKZOSRUECK));
    if (fourFive) {
        AppendMacroCommand(find, 46);
        AppendMacroCommand(find, 35, 116);
    }
    AppendMacroCommand(find, 30, 100);
    // The speed is distance times 1000 over P_ZHKOSZEIT: 2500 in 500 gives 5000. A time of 0
    // counts as 1 to avoid dividing by zero. The result is raised to at least 100, which also
    // catches a negative distance, and P_GEZ is applied last, so it wins.
    const int32_t time = Param(P_ZHKOSZEIT) == 0 ? 1 : Param(P_ZHKOSZEIT);
    int64_t s = int64_t(Param(P_ZHKZOSRUECK) - Param(P_ZHKZOSSCHNITT)) * 1000 / time;
    s = std::min<int64_t>(std::max<int64_t>(s, 100), Param(P_GEZ));
    AppendMacroCommand(find, 20, int32_t(s));
    AppendMacroCommand(find, 3, Param(P_ZHKZOSRUECK) - Param(P_ZHKZOSSCHNITT));
    AppendMacroCommand(find, 30, 50);
    if (probe && TheJobRun().arcGoodAssigned && zhk >= 2 && zhk <= 5)
        AppendMacroCommand(find, 31, 200);
}

void BuildToolChangeMacros()
{
    if (!Param(P_ATCNOSTOP) || Param(P_WW) != 4)
        return;
    // A slot that already has commands keeps them. This also makes repeated calls harmless, since
    // a slot filled once has a head.
    for (int slot : {MAKRO_BEFORE_TOOL_CHANGE, MAKRO_AFTER_TOOL_CHANGE})
        if (!TheMacros().heads[slot])
            AppendMacroCommand(slot, 30, 10);
}

void SetPlotPanelFirstButton(bool on)
{
    if (Param(P_ATCNOSTOP) && Param(P_WW) == 4 && TheJobRun().panel)
        TheJobRun().panel->Stop.enabled = on;
}

bool IsCutPassSelected(int32_t tool)
{
    if (!IsKnifeInUse())
        return false;
    // 0 selects each tool, 1 the odd and 2 the even numbers; tool 0 counts as even.
    switch (Param(P_SCHNENA2)) {
    case 0: return true;
    case 1: return (tool % 2) != 0;
    case 2: return (tool % 2) == 0;
    default: return false;
    }
}

void WaitAfterSpindleOn()
{
    // No wait is needed when the power is 0 or output 1 is off, as nothing is spinning up.
    if (TheRun().lastPower == 0 || !(RunWork().outputByte & 1))
        return;
    if (Param(P_SZEIT))
        SendLine("W%d", Param(P_SZEIT));
    // The wait needs the spindle-ready input, which the set-up check offers
    // only when it is assigned.
    if (Param(P_WSP) && TheMachineSettings().Enabled(Setting::WaitForSpindle))
        SendLine("I228");
}

int32_t JobAngleHelper(int32_t dx, int32_t dy)
{
    // Turns a segment's direction into a knife angle in thousandths of a degree. It updates
    // knifeAngle and cornerClass, and knifeSteps when P_DREH360 is off, so it must be called once
    // per segment and in job order. A segment without X and Y travel keeps the last direction.
    double a = TheRun().knifeAngle;
    if (dx != 0 || dy != 0) {
        if (dy == 0)
            a = dx > 0 ? 0 : M_PI;
        else if (dx == 0)
            a = dy > 0 ? M_PI / 2 : -M_PI / 2;
        else if (dx == dy)
            a = dx > 0 ? M_PI / 4 : -3 * M_PI / 4;
        else if (dx == -dy)
            a = dx < 0 ? 3 * M_PI / 4 : -M_PI / 4;
        else
            a = std::atan2(double(dy), double(dx));
    }
    double change;
    const int32_t turn = std::max(1, Param(P_X4AN));
    if (Param(P_DREH360)) {
        // The angle is folded into one turn beginning at this lower end. With P_X4OFF 1000 and
        // P_X4AN 4000 the range runs from -90 up to 270 degrees, so -135 becomes 225.
        const double low = -2 * M_PI * Param(P_X4OFF) / turn;
        while (a >= low + 2 * M_PI)
            a -= 2 * M_PI;
        while (a < low)
            a += 2 * M_PI;
        // The difference is not folded here, because the axis stays within its one turn: going
        // from 260 to -80 degrees counts as a turn of 340. Its sign does not matter, as only the
        // magnitude is used.
        change = TheRun().knifeAngle - a;
    } else {
        change = a - TheRun().knifeAngle;
        // Here the shorter way counts: from 170 to -170 degrees is -340, which becomes 20.
        while (change >= M_PI)
            change -= 2 * M_PI;
        while (change < -M_PI)
            change += 2 * M_PI;
    }
    const double magnitude = std::fabs(change);
    // Class 0 lies below the small angle, class 1 below the large one, and class 2 begins at the
    // large angle itself.
    if (magnitude < TheRun().knifeLargeAngle)
        TheRun().cornerClass = magnitude < TheRun().knifeSmallAngle ? 0 : 1;
    else
        TheRun().cornerClass = 2;
    TheRun().knifeAngle = a;
    int64_t result = int64_t(a * 180000 / M_PI);
    if (!Param(P_DREH360)) {
        // The target is shifted by whole turns to within half a turn of the last one, so the axis
        // runs on instead of unwinding. From 170000 to -170000 the result is 190000. The value can
        // therefore grow beyond a full turn.
        while (result - TheRun().knifeSteps > 180000)
            result -= 360000;
        while (TheRun().knifeSteps - result > 180000)
            result += 360000;
        TheRun().knifeSteps = int32_t(result);
    }
    return int32_t(result);
}

int32_t LimitAxisSpeedRatio(int32_t dx, int32_t dy, int32_t dz, int32_t maxX, int32_t maxY,
                            int32_t maxZ, int32_t vX, int32_t vY, int32_t vZ)
{
    // Distances and products are in 64 bits, since the absolute value of the smallest 32-bit
    // number and the multiplications below would overflow 32.
    const int64_t d[3] = {std::llabs(dx), std::llabs(dy), std::llabs(dz)};
    const int64_t limit[3] = {maxX, maxY, maxZ};
    const int64_t want[3] = {vX, vY, vZ};
    // Without travel there is no dominant axis to divide by, so the last feed stands.
    if (d[0] == 0 && d[1] == 0 && d[2] == 0)
        return TheRun().lastFeed;
    int dom = 0;
    if (d[1] > d[dom])
        dom = 1;
    if (d[2] > d[dom])
        dom = 2;
    // The speed is that of the axis with the longest travel; it is lowered until the others keep
    // their limits. With dx 300, dy 400, a Y speed of 1000 and an X limit of 600, X would need
    // 750, so v becomes 600 * 400 / 300 = 800. The dominant axis is not held to its own limit, so
    // its wanted speed must arrive limited.
    int64_t v = want[dom];
    static const int order[3][2] = {{1, 2}, {0, 2}, {1, 0}};
    for (int other : order[dom]) {
        if (d[other] == 0)
            continue;
        // This can only lower v, so a limit met for the first axis still holds after the second.
        if (v * d[other] / d[dom] > limit[other])
            v = limit[other] * d[dom] / d[other];
    }
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// --- the job panel ----------------------------------------------------------------------

void ShowOverrideLabels()
{
    if (!TheJobRun().panel)
        return;
    TheJobRun().panel->FeedLabel = QStringLiteral("%1%").arg(TheMachineStatus().feedOverride);
    TheJobRun().panel->SpindleLabel = QStringLiteral("%1%").arg(TheMachineStatus().spindleOverride);
}

void CreateJobPanel()
{
    // An existing panel is reused and its buttons are set afresh, so the call may be repeated
    // during a run.
    if (!TheJobRun().panel)
        TheJobRun().panel = new JobPanel;
    JobPanel& p = *TheJobRun().panel;
    p.AllowClose = false;
    p.Stop.enabled = true;
    if (TheMachineState().printMode3D) {
        p.Weiter.enabled = true;
        p.Weiter.caption = GetText(3, RunWork().printerPaused ? 19 : 47);
        // While printing in 3-D, the override buttons are usable only during a pause.
        p.SpindleOverrideButtonsEnabled = RunWork().printerPaused;
    } else {
        p.Weiter.enabled = false;
    }
    p.Neustart.enabled = false;
    ShowOverrideLabels();
    // Without extended I/O or with older firmware the spindle controls are off. The override
    // buttons keep the state set above in 3-D print mode.
    if (!TheMachineStatus().extendedIoAvailable || TheMachineStatus().controllerFirmwareVersion < 14001) {
        p.SpindleControlsEnabled = false;
        if (!TheMachineState().printMode3D)
            p.SpindleOverrideButtonsEnabled = false;
    }
    p.Refresh();
}

void UpdatePlotPanel()
{
    if (!TheJobRun().panel)
        return;
    JobPanel* panel = TheJobRun().panel;
    // ShowRequest decides the panel's life: while it is set, the panel is shown once and then kept
    // in front; once it is cleared, the next call takes the panel down.
    if (panel->ShowRequest) {
        if (!panel->Visible) {
            // The flag pairs the lock with the release at the end, so the controls are locked once
            // and released once however often this is called.
            if (!RunWork().runControlsLocked) {
                RunWork().runControlsLocked = true;
                LockRunControlsFor(MODE_JOB_RUN, true);
                EnableMainWindowControls(false);
            }
            panel->Visible = true;
            if (panel->Weiter.enabled)
                panel->Weiter.focused = true;
            panel->Refresh();
            panel->Show();
        } else {
            panel->Refresh();
            // The panel is not raised over an open message box or offset dialog, which would
            // otherwise be covered while waiting for an answer.
            if (!TheMessageWindows().messageBoxOpen && !TheMakro().offsetDialogOpen && panel->IsShown())
                panel->Raise();
        }
        return;
    }
    // The shared pointer is cleared before the delete, so a call arriving while the panel goes
    // down finds no panel instead of a dying one.
    TheJobRun().panel = nullptr;
    TheRun().panelWanted = false;
    // A handler of the panel's window may be running below this call (a box
    // it opened keeps the tick going): the window then goes once that handler
    // returns.
    delete panel;
    if (RunWork().runControlsLocked) {
        RunWork().runControlsLocked = false;
        LockRunControlsFor(MODE_JOB_RUN, false);
        EnableMainWindowControls(true);
    }
}

void EnableMainWindowControls(bool on) { TheViews().EnableMainWindowControls(on); }

