#include "PathMode.h"
#include "Engine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineInterpreters.h"
#include "EngineLog.h"
#include "EngineNumbers.h"
#include "EngineParams.h"
#include "EngineReset.h"
#include "MotionInterpolation.h"
#include "PathArc.h"
#include "PathModeLines.h"
#include "PathPlanner.h"
#include "PointMode.h"
#include "SignalMap.h"
#include "StepRing.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr int INPUT_WAIT_UNARMED = 2000;
constexpr int32_t WAIT_MS_MAX = 1000000;
constexpr int VALUE_ERROR = 67;   // "Wert ungültig"
constexpr int WAIT_ENTRY_MAX = 255;         // 50 ms waits one entry carries
// Ring entries the largest line may queue: "W1000000" is 20,000 waits. A line is
// read only while they fit, since a full ring would be emptied ahead of time.
constexpr uint32_t LINE_ROOM = WAIT_MS_MAX / 50 + 100;

bool AllZero(const int32_t d[4]) { return (d[0] | d[1] | d[2] | d[3]) == 0; }

} // namespace

void Engine::QueueCommandCount() { PushSpecialEntry(SK_BEFEHL_INC, 0); }

// With INCCM 0 every executed line counts; otherwise only "E" lines do.
void Engine::CountLine()
{
    if (EngineParamValue(EP_INCCM) == 0)
        QueueCommandCount();
}

// Waits of 50 ms that make a path starting from idle begin M2TZ milliseconds,
// rounded up to whole waits, after its line was read.
int Engine::StartDelayWaits() { return (EngineParamValue(EP_M2TZ) - 1) / 50 + 1; }

bool Engine::StartsFromIdle() { return g_PathState == PATH_IDLE && g_PathContinuous == 0; }

// A move started while a stop is pending would queue no step and hold the move
// flag up for good; the stop takes over at the end of the pass instead.
bool Engine::StopPending() { return g_BrakeRequest || g_MotionAborted; }

namespace {

bool ValidSpeedIndex(int s) { return s >= 0 && s < SPEED_COUNT; }

} // namespace

// The speed number right behind the command letter: stored as n - 1 before the
// range check, as the host reads a refused number back. 0 or the error code.
int Engine::ReadSpeedNumber(const char* field)
{
    if (*field == 0 || *field == ',')
        return 3;
    const int32_t n = AsciiToLong(field);
    g_PathSpeedIndex = n == INT32_MIN ? INT32_MIN : n - 1;
    return ValidSpeedIndex(g_PathSpeedIndex) ? 0 : 2;
}

namespace {

// Text after the first comma, "" when there is none.
const char* AfterSpeedField(const char* line)
{
    const char* comma = std::strchr(line + 1, ',');
    return comma ? comma + 1 : "";
}

} // namespace

void Engine::DropArc()
{
    g_ChordCount = g_ChordPosition = g_BatchFirst = g_BatchSize = 0;
    g_PlannerInputs.arcRadius = 0;
}

void Engine::ResyncCommandedSteps()
{
    for (int a = 0; a < 4; ++a)
        g_AxisSteps[a] = GetEngineAxisPosition(a);
}

void Engine::ClearLineBuffer()
{
    g_CommandLineLength = 0;
    std::memset(g_CommandLine, 0, sizeof g_CommandLine);
}

void Engine::DiscardCommandBytes()
{
    while (CommandAvailable())
        ReadCommandByte();
}

void Engine::QueueWaits(int n)
{
    while (n > WAIT_ENTRY_MAX) {
        PushSpecialEntry(SK_WARTE_50MS, WAIT_ENTRY_MAX);
        n -= WAIT_ENTRY_MAX;
    }
    if (n != 0)
        PushSpecialEntry(SK_WARTE_50MS, n);
}

namespace {

// ---- Lines -------------------------------------------------------------------

} // namespace

// V, L (kind 'V' or 'L') and the axis-only form (kind 0). Every field is read
// before any commanded position changes, so a refused line moves nothing.
void Engine::PathMoveLine(const char* line, char kind)
{
    const char* text = line;
    if (kind != 0) {
        if (const int e = ReadSpeedNumber(line + 1)) {
            EngineError(e);
            return;
        }
        text = AfterSpeedField(line);
    } else if (!ValidSpeedIndex(g_PathSpeedIndex)) {
        // No accepted speed number yet, or the last one was refused.
        EngineError(2);
        return;
    }
    PathAxisField fields[PATH_MAX_FIELDS];
    int count = 0;
    if (ReadPathAxisFields(text, fields, &count) != 0) {
        EngineError(12);
        return;
    }
    if (count == 0) {
        EngineError(3);
        return;
    }
    const bool units = (kind != 0 ? kind : g_PathMoveKind) == 'V';
    // A target the engine cannot hold refuses the line before anything moves.
    if (!ApplyPathAxisFields(fields, count, units, g_AxisSteps, g_AxisUnits, g_PathDelta)) {
        EngineError(VALUE_ERROR);
        return;
    }
    if (kind != 0)
        g_PathMoveKind = kind;
    CountLine();
    if (StartsFromIdle()) {
        if (kind != 0 && EngineParamValue(EP_M2TZ) == 0)
            UpdateEngineClock();
        else
            PushSpecialEntry(SK_WARTE_50MS, StartDelayWaits());
    }
    g_PathState = PATH_MOVE_ACCEPTED;
    if (kind != 'V')
        g_PathContinuous = 0;
    if (g_PathMoveCountdown >= 0)
        --g_PathMoveCountdown;
}

void Engine::PathSpeedLine(const char* line) { PathMoveLine(line, 'V'); }

void Engine::StepLine(const char* line) { PathMoveLine(line, 'L'); }

void Engine::AxisOnlyLine(const char* line) { PathMoveLine(line, 0); }

// The first comma field behind the letter; nullptr when the line has none.
const char* Engine::FirstField(const char* line) { return NextToken(line + 1); }

// The number of the first field, within lo..hi: error 3 when the field is
// missing, rangeError when the number lies outside.
bool Engine::FirstNumber(const char* line, int32_t lo, int32_t hi, int rangeError, int32_t& v)
{
    const char* f = FirstField(line);
    if (!f) {
        EngineError(3);
        return false;
    }
    v = AsciiToLong(f);
    if (v < lo || v > hi) {
        EngineError(rangeError);
        return false;
    }
    return true;
}

void Engine::PathSpindleLine(const char* line)
{
    int32_t v;
    if (!FirstNumber(line, 0, 255, 43, v))
        return;
    PushSpecialEntry(SK_DREHZAHL, v);
    CountLine();
}

void Engine::SpeedEntryLine(const char* line)
{
    const char* number = FirstField(line);
    const char* speed = number ? NextToken(nullptr) : nullptr;
    if (!speed) {
        EngineError(3);
        return;
    }
    const int32_t n = AsciiToLong(number);
    if (n < 1 || n > SPEED_COUNT) {
        EngineError(2);
        return;
    }
    const int32_t v = AsciiToLong(speed);
    if (v < 10 || v > 10000000) {
        EngineError(4);
        return;
    }
    SpeedTable[n - 1].speed = v;
    SpeedTable[n - 1].cached = 0;
}

namespace {

int HexPair(const char* line) { return ParseHex(std::string(line + 1, 2).c_str()); }

bool HasHexPair(const char* line) { return IsHexDigit(line[1]) && IsHexDigit(line[2]); }

} // namespace

void Engine::SignalLine(const char* line)
{
    if (!HasHexPair(line)) {
        EngineError(46);
        return;
    }
    const int v = HexPair(line);
    PushSpecialEntry(SK_SIGNAL, v);
    CountLine();
    const int32_t bsz = EngineParamValue(EP_BSZ);
    for (int k = 0; k < 2; ++k)
        if ((bsz >> k & 1) && (v >> k & 1) && !IsOutputOn(242 + k))
            ++g_SignalSwitchOns[k];
}

void Engine::OutputLine(const char* line)
{
    int32_t n;
    if (!FirstNumber(line, 0, 127, 9, n))
        return;
    const char* state = NextToken(nullptr);
    if (!state || (state[0] != '0' && state[0] != '1')) {
        EngineError(11);
        return;
    }
    if (IsOutputMapped(n)) {
        const bool on = state[0] == '1';
        PushSpecialEntry(SK_SET_OUTPUT, on ? n : n == 0 ? SET_OUTPUT_ZERO_OFF : -n);
    }
    CountLine();
}

void Engine::DwellLine(const char* line)
{
    int32_t ms;
    if (!FirstNumber(line, 0, WAIT_MS_MAX, 45, ms))
        return;
    BrakeToStop();
    QueueWaits(ms / 50);
    CountLine();
}

void Engine::InputWaitLine(const char* line)
{
    int32_t n;
    if (!FirstNumber(line, -255, 255, 66, n))
        return;
    if (n != 0 && IsInputMapped(std::abs(n))) {
        BrakeToStop();
        PushSpecialEntry(SK_WARTE_50MS, 1);
        g_PathInputWait = n + INPUT_WAIT_UNARMED;
    }
    CountLine();
}

// The bits of a "C" line, from bit 0 up. Bits 1 and 2 do nothing.
void Engine::FlagsLine(const char* line)
{
    if (!HasHexPair(line)) {
        EngineError(3);
        return;
    }
    const int v = HexPair(line);
    if (v == 0) {
        g_PathNoRamp = false;
        g_PathContinuous = 0;
        return;
    }
    if (v & 1)
        g_PathContinuous = 1;
    if (v & 8)
        SetOverrideState(2);
    if (v & 16)
        SetOverrideState(0);
    if (v & 32)
        g_PathNoRamp = true;
    if (v & 64)
        SetOverrideState(4);
    if (v & 128) {
        const int x = InputPinIndex(221);
        if (x != 0)
            PushSpecialEntry(SK_SONDER, x);
    }
}

void Engine::CountdownLine(const char* line)
{
    int32_t n;
    if (FirstNumber(line, INT32_MIN, INT32_MAX, 3, n))
        g_PathMoveCountdown = n;
}

void Engine::EndLine(const char*)
{
    if (EngineParamValue(EP_INCCM) != 0)
        QueueCommandCount();
}

namespace {

// ---- Arcs --------------------------------------------------------------------

} // namespace

// Reads every field of a "K" line: 0, or the error of the first bad field (12
// for a letter that is neither an axis nor P or R, VALUE_ERROR for a number
// beyond 32 bits).
int Engine::ReadArcFields(const char* text, ArcFields& f)
{
    for (const char* p = text; *p;) {
        if (*p == ',') {
            ++p;
            continue;
        }
        const int64_t v = AsciiToLong(p + 1);
        const int a = AxisIndex(*p);
        const bool letter = a <= 3 || *p == 'P' || *p == 'p' || *p == 'R' || *p == 'r';
        if (!letter)
            return 12;
        if (!DecimalFits(p + 1))
            return VALUE_ERROR;
        if (a <= 3) {
            const int64_t offset = (*p >= 'A' && *p <= 'Z') ? v - g_AxisUnits[a] : v;
            if (offset < INT32_MIN || offset > INT32_MAX)
                return VALUE_ERROR;
            f.axis[a] = static_cast<int32_t>(offset);
        } else if (*p == 'P' || *p == 'p') {
            f.sweep = static_cast<int32_t>(v);
        }
        while (*p && *p != ',')
            ++p;
    }
    return 0;
}

// Every point of the arc's circle lies where the engine can hold it, in units
// and in steps of both axes of its plane.
bool Engine::ArcWithinReach(const PathArc& arc)
{
    for (int e = 0; e < 2; ++e) {
        const int a = arc.axes[e];
        for (const double end : {arc.centre[e] - arc.radius - 1, arc.centre[e] + arc.radius + 1}) {
            if (!(end > INT32_MIN && end < INT32_MAX))
                return false;
            const int64_t steps = UnitsToStepsWide(static_cast<int64_t>(end), a);
            if (steps <= INT32_MIN || steps >= INT32_MAX)
                return false;
        }
    }
    return true;
}

namespace {

// Plane and centre offsets of the current point; false when the fields name
// no plane (error 3).
bool ArcPlane(ArcFields& f, int& plane, double& i, double& j)
{
    int32_t* c = f.axis;
    const bool x = c[0] != NOT_GIVEN, y = c[1] != NOT_GIVEN, z = c[2] != NOT_GIVEN, u = c[3] != NOT_GIVEN;
    if (!x && !y && !z)
        return false;
    if (x && !y && !z && !u)
        c[1] = 0;
    else if (y && !x && !z && !u)
        c[0] = 0;
    else if (z && !x && !y && !u)
        c[0] = 0;
    struct Plane {
        int first, second;
    };
    static constexpr Plane PLANES[3] = {{0, 1}, {0, 2}, {1, 2}};
    for (int k = 0; k < 3; ++k) {
        if (c[PLANES[k].first] != NOT_GIVEN && c[PLANES[k].second] != NOT_GIVEN) {
            plane = k;
            i = c[PLANES[k].first];
            j = c[PLANES[k].second];
            return true;
        }
    }
    return false;
}

} // namespace

// Cuts the next batch of chords into the table when the arc position has run
// past the rows it holds.
void Engine::FillChordBatch()
{
    if (g_ChordPosition < g_BatchFirst + g_BatchSize)
        return;
    g_BatchFirst = g_ChordPosition;
    g_BatchSize = FillArcChords(g_Arc, g_BatchFirst, g_ChordTable, ARC_CHORD_TABLE, g_AxisUnits, g_AxisSteps,
                                [this](int32_t units, int axis) { return UnitsToSteps(units, axis); });
}

int32_t* Engine::CurrentChord() { return g_ChordTable[g_ChordPosition - g_BatchFirst]; }

void Engine::ArcLine(const char* line)
{
    if (const int e = ReadSpeedNumber(line + 1)) {
        EngineError(e);
        return;
    }
    const char* text = AfterSpeedField(line);
    if (*text == 0) {
        EngineError(3);
        return;
    }
    ArcFields f;
    if (const int e = ReadArcFields(text, f)) {
        EngineError(e);
        return;
    }
    int plane = 0;
    double i = 0, j = 0;
    if (!ArcPlane(f, plane, i, j)) {
        EngineError(3);
        return;
    }
    if (i == 0 && j == 0)
        return;   // the centre is the current point: nothing to cut
    if (f.sweep == NOT_GIVEN || f.sweep == 0) {
        EngineError(3);
        return;
    }
    PathArc arc;
    PlanPathArc(arc, plane, i, j, g_AxisUnits, f.sweep, EngineParamValue(EP_KF));
    if (!ArcWithinReach(arc)) {
        EngineError(VALUE_ERROR);
        return;
    }
    g_Arc = arc;
    g_ChordCount = g_Arc.chords;
    g_ChordPosition = g_BatchFirst = g_BatchSize = 0;
    FillChordBatch();
    CountLine();
    if (StartsFromIdle())
        PushSpecialEntry(SK_WARTE_50MS, StartDelayWaits());
    g_PathState = PATH_NEXT_CHORD;
    g_PathContinuous = 0;
}

namespace {

// ---- Line dispatch -----------------------------------------------------------

struct PathCommand {
    char letter;
    void (Engine::*execute)(const char* line);
};

constexpr PathCommand PATH_COMMANDS[] = {
    {'V', &Engine::PathSpeedLine},     {'L', &Engine::StepLine},     {'X', &Engine::AxisOnlyLine}, {'x', &Engine::AxisOnlyLine},
    {'Y', &Engine::AxisOnlyLine},  {'y', &Engine::AxisOnlyLine}, {'Z', &Engine::AxisOnlyLine}, {'z', &Engine::AxisOnlyLine},
    {'U', &Engine::AxisOnlyLine},  {'u', &Engine::AxisOnlyLine}, {'D', &Engine::PathSpindleLine},  {'G', &Engine::SpeedEntryLine},
    {'K', &Engine::ArcLine},       {'A', &Engine::SignalLine},   {'Q', &Engine::OutputLine},   {'W', &Engine::DwellLine},
    {'I', &Engine::InputWaitLine}, {'C', &Engine::FlagsLine},    {'T', &Engine::CountdownLine}, {'E', &Engine::EndLine},
};

} // namespace

void Engine::ExecutePathLine(const char* line)
{
    for (const PathCommand& c : PATH_COMMANDS) {
        if (c.letter == line[0]) {
            (this->*c.execute)(line);
            return;
        }
    }
    char text[48];
    std::snprintf(text, sizeof text, "-c:%c-d:%d-h:%x-", line[0], line[0], line[0]);
    EngineLog(text);
    EngineError(31);
}

// Reads until one line is complete and executes it; at most one line a pass.
void Engine::ReadAndExecuteLine()
{
    if (QueuedEntries() + LINE_ROOM > STEP_RING_MASK)
        return;
    while (CommandAvailable()) {
        if (!AssembleLineByte(ReadCommandByte(), g_CommandLine, g_CommandLineLength))
            continue;
        g_CommandLine[g_CommandLineLength] = 0;   // the CR
        ExecutePathLine(g_CommandLine);
        ClearLineBuffer();
        return;
    }
}

namespace {

// ---- Junctions ---------------------------------------------------------------

} // namespace

// Corner, stop or pass at the start of a line move or chord with deltas d.
void Engine::ApplyJunctionRules(const int32_t d[4], bool chord)
{
    const int s = ValidSpeedIndex(g_PathSpeedIndex) ? g_PathSpeedIndex : 0;
    const double limit = SpeedTable[s].angle * PI / 180;
    const JunctionAction action =
        JunctionRule(d, limit, g_SpeedIndex != s, EngineParamValue(EP_RMP), chord);
    g_CornerAngles[0] = g_Junction.xyAngle;
    g_CornerAngles[1] = g_Junction.zAngle;
    g_PlannerInputs.xyCornerAngle = g_Junction.xyAngle;
    g_PlannerInputs.continuous = g_PathContinuous != 0;
    switch (action) {
    case JUNCTION_CORNER_XY: BrakeForCorner(0); break;
    case JUNCTION_CORNER_Z: BrakeForCorner(1); break;
    case JUNCTION_STOP: BrakeToStop(); break;
    case JUNCTION_PASS: break;
    }
}

namespace {

// ---- States ------------------------------------------------------------------

} // namespace

void Engine::EmitLineMove()
{
    FahreRelativ(&g_PathDelta[0], &g_PathDelta[1], &g_PathDelta[2], &g_PathDelta[3], g_PathNewMove);
    g_PathNewMove = 0;
    g_PathPending = 0;
    if (!AllZero(g_PathDelta))
        return;
    g_PathContinuous = 0;
    g_PathState = PATH_RUNNING_OUT;
    if (g_PathMoveCountdown == 0) {
        BrakeToStop();
        g_PathMoveCountdown = -1;
    }
}

void Engine::StartLineMove()
{
    if (g_LimitBits != 0) {
        g_PathState = PATH_IDLE;   // the move is dropped
        return;
    }
    if (StopPending())
        return;
    if (AllZero(g_PathDelta)) {
        g_PathContinuous = 0;
        g_PathState = IsMoving() ? PATH_RUNNING_OUT : PATH_IDLE;
        return;
    }
    ApplyJunctionRules(g_PathDelta, false);
    g_SpeedIndex = g_PathSpeedIndex;
    g_PathNewMove = 1;
    g_PathState = PATH_EMITTING_MOVE;
    EmitLineMove();
}

// The queued tail ends in a deceleration when no further line comes in time.
void Engine::RunOut()
{
    const int p = IsMoving();
    if (p <= 2 * RemainingRampSteps() && p < g_PathPending && !GetBrakedFlag())
        BrakeToStop();
    g_PathPending = p;
    if (p == 0) {
        ResyncCommandedSteps();
        g_PathState = PATH_IDLE;
    }
}

void Engine::EmitChord()
{
    int32_t* d = CurrentChord();
    FahreRelativ(&d[0], &d[1], &d[2], &d[3], g_PathNewMove);
    g_PathNewMove = 0;
    g_PathPending = 0;
    if (!AllZero(d))
        return;
    g_PathContinuous = 0;
    ++g_ChordPosition;
    g_PathState = PATH_NEXT_CHORD;
}

void Engine::StartChord()
{
    if (g_LimitBits != 0) {
        DropArc();
        g_PathState = PATH_IDLE;
        return;
    }
    if (StopPending())
        return;
    // A chord too short to move any axis is passed over: it has no direction to
    // judge and no step that would end its move.
    while (g_ChordPosition < g_ChordCount) {
        FillChordBatch();
        if (!AllZero(CurrentChord()))
            break;
        ++g_ChordPosition;
    }
    if (g_ChordPosition >= g_ChordCount) {
        DropArc();
        g_PathState = IsMoving() ? PATH_RUNNING_OUT : PATH_IDLE;
        g_PathContinuous = 0;
        return;
    }
    ApplyJunctionRules(CurrentChord(), true);
    g_SpeedIndex = g_PathSpeedIndex;
    g_PathNewMove = 1;
    g_PlannerInputs.arcRadius = static_cast<int32_t>(std::min(g_Arc.radius, 2147483647.0));
    g_PathState = PATH_EMITTING_CHORD;
    EmitChord();
}

void Engine::FinishStop()
{
    // An input wait holds the move flag up; it ends with the stop, or the stop
    // would wait for itself.
    if (g_PathInputWait != 0) {
        g_PathInputWait = 0;
        SetMoveFlag(0);
    }
    // The brake can cut the ring right behind a move's direction entry: no
    // step follows that would end that move, and the stop would wait for good.
    if (QueuedEntries() == 0 && IsMoving() == 1)
        SetMoveFlag(0);
    if (IsMoving())
        return;
    for (int a = 0; a < 4; ++a) {
        g_AxisSteps[a] = GetEngineAxisPosition(a);
        g_AxisUnits[a] = StepsToUnits(g_AxisSteps[a], a);
    }
    DiscardCommandBytes();
    ClearLineBuffer();
    DropArc();
    g_PathState = PATH_IDLE;
}

void Engine::StepPathState()
{
    switch (g_PathState) {
    case PATH_IDLE: g_PathContinuous = 0; break;
    case PATH_STOP_REQUESTED:
        BrakeQueuedSteps();
        g_PathState = PATH_STOPPING;
        break;
    case PATH_RUNNING_OUT: RunOut(); break;
    case PATH_EMITTING_MOVE: EmitLineMove(); break;
    case PATH_MOVE_ACCEPTED: StartLineMove(); break;
    case PATH_STOPPING: FinishStop(); break;
    case PATH_EMITTING_CHORD: EmitChord(); break;
    case PATH_NEXT_CHORD: StartChord(); break;
    default: g_PathState = PATH_IDLE; break;
    }
}

// No line is read while an input wait is pending; once the path has finished,
// the wait arms and ends when the input reaches the asked state.
void Engine::ServeInputWait()
{
    if (g_PathState != PATH_IDLE)
        return;
    SetMoveFlag(1);
    if (g_PathInputWait > 1000)
        g_PathInputWait -= INPUT_WAIT_UNARMED;
    const int n = g_PathInputWait;
    const bool reached = n > 0 ? IsInputActive(n) != 0 : IsInputActive(-n) == 0;
    if (reached) {
        g_PathInputWait = 0;
        SetMoveFlag(0);
    }
}

void Engine::PathModeInterpreter()
{
    if (g_PathInputWait != 0)
        ServeInputWait();
    else if (g_PathState == PATH_IDLE || g_PathState == PATH_RUNNING_OUT)
        ReadAndExecuteLine();
    StepPathState();
    if (g_BrakeRequest) {
        g_BrakeRequest = false;
        g_PathState = PATH_STOP_REQUESTED;
    }
    if (g_MotionAborted) {
        g_MotionAborted = false;
        g_PathState = PATH_STOPPING;
    }
    if (g_LimitBits != 0 && EngineParamValue(EP_ESRAMP) == 0)
        DiscardSteps();
}

void Engine::EnterPathMode()
{
    ClearJunctionMemory();
    for (int32_t& d : g_PathDelta)
        d = 0;
    SetBrakedFlag(1);
    g_PathNewMove = 1;
    g_PathState = PATH_IDLE;
    ClearLineBuffer();
    g_PathNoRamp = false;
    g_PathContinuous = 0;
    ResyncCommandedSteps();
    SetOverrideState(0);
    ResetPlanners();
    DropArc();
    g_PathInputWait = 0;
    SetMoveFlag(0);
    g_PathEntered = true;
}

void Engine::LeavePathMode()
{
    g_Junction.xyDirection = 0;
    g_Junction.zSlope = 0;
    SetBrakedFlag(1);
    for (int32_t& d : g_PathDelta)
        d = 0;
    g_PathNewMove = 1;
    g_PathState = PATH_IDLE;
    ClearLineBuffer();
    if (g_PathEntered)
        DiscardCommandBytes();
    g_PathEntered = false;
    g_PathNoRamp = false;
    g_PathContinuous = 0;
    SetOverrideState(0);
    DropArc();
    g_PathInputWait = 0;
    SetMoveFlag(0);
}

int Engine::PathModeState() { return g_PathState; }

bool Engine::PathWorkPending()
{
    return EngineMode == 2 && (QueuedEntries() != 0 || CommandAvailable() || g_CommandLineLength != 0 ||
                               g_PathState != PATH_IDLE);
}

bool Engine::PathRunning()
{
    return EngineMode == 2 && (QueuedEntries() != 0 || CommandAvailable() || g_PathState != PATH_IDLE);
}

bool Engine::PathStopping()
{
    return EngineMode == 2 && (g_BrakeRequest || g_MotionAborted || g_PathState == PATH_STOP_REQUESTED ||
                               g_PathState == PATH_STOPPING);
}

void Engine::ResetPathModeState()
{
    g_PathState = PATH_IDLE;
    g_PathSpeedIndex = -1;
    g_PathMoveKind = 0;
    std::memset(g_PathDelta, 0, sizeof g_PathDelta);
    g_PathNewMove = 1;
    g_PathPending = 0;
    g_PathMoveCountdown = -1;
    g_PathInputWait = 0;
    g_PathContinuous = 0;
    g_SignalSwitchOns[0] = g_SignalSwitchOns[1] = 0;
    g_Arc = PathArc{};
    std::memset(g_ChordTable, 0, sizeof g_ChordTable);
    g_ChordCount = g_ChordPosition = g_BatchFirst = g_BatchSize = 0;
    g_PathEntered = false;
    g_Junction = JunctionMemory{};
}
