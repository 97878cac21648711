// Mode 1: '$' lines move to targets in micrometres or steps, stop on a probe input,
// home any set of axes in a given order, zero positions, set the signal byte and the
// spindle entry, and wait. The lines are executed first; then the state machine
// takes one step per cycle, feeding the motion generator.
#include "Engine.h"

#include <cctype>
#include <cstring>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineInterpreters.h"
#include "EngineLog.h"
#include "EngineNumbers.h"
#include "EngineParams.h"
#include "EngineReset.h"
#include "MotionInterpolation.h"
#include "PointMode.h"
#include "SignalMap.h"
#include "StepRing.h"

namespace {

enum PointState : int {
    PS_IDLE = 0,
    PS_STOP = 1,
    PS_WAIT_END = 2,
    PS_MOVING = 4,
    PS_HOME_NEXT_AXIS = 5,
    PS_HOME_SEARCH = 6,
    PS_HOME_SEARCH_BRAKE = 7,
    PS_HOME_PREPARE_FREE = 8,
    PS_HOME_FREE = 9,
    PS_HOME_FREE_PAUSE = 10,
    PS_HOME_OFFSET = 11,
    PS_HOME_OFFSET_MOVE = 12,
    PS_HOME_OFFSET_END = 13,
    PS_HOME_SETTLE = 14,
};

constexpr int32_t HOMING_SEARCH_STEPS = 200000000;
constexpr int VALUE_ERROR = 67;   // "Wert ungültig"
constexpr int32_t HOMING_FREE_STEPS = 500;
constexpr int HOMING_PAUSE_MS = 50;
constexpr int REFERENCE_INPUT = 235;      // X; Y, Z, U follow
constexpr int SECOND_X_REFERENCE = 220;
constexpr int COMMON_LIMIT_INPUT = 229;   // X; Y, Z, U follow
constexpr int PLUS_LIMIT_INPUT = 243;
constexpr int MINUS_LIMIT_INPUT = 239;
constexpr int PROBE_INPUT = 221;
constexpr int STOP_INPUT = 253;
constexpr int HOMING_OUTPUT = 252;
constexpr int FIRST_X_PASS_OUTPUT = 232;

} // namespace

void Engine::PointAck() { PutReplyByte(13); }

void Engine::SendPositionReached()
{
    EngineLogDetail("01");
    PutReplyByte(1);
}

namespace {

bool AllDeltasZero(const int32_t* d) { return d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0; }

} // namespace

void Engine::ClearDeltas() { std::memset(g_PointDelta, 0, sizeof g_PointDelta); }

void Engine::PointRunGenerator(uint8_t newMove)
{
    // A move started while a stop is pending would queue no step and leave the
    // move flag set for good.
    if (newMove && (g_BrakeRequest || g_MotionAborted))
        return;
    FahreRelativ(&g_PointDelta[0], &g_PointDelta[1], &g_PointDelta[2], &g_PointDelta[3], newMove);
}

namespace {

// Bit layout of the supervision: bit 2a plus, bit 2a + 1 minus.
uint8_t DirectionBits(const int32_t* d)
{
    uint8_t bits = 0;
    for (int a = 0; a < 4; ++a) {
        if (d[a] > 0)
            bits |= static_cast<uint8_t>(1u << (2 * a));
        else if (d[a] < 0)
            bits |= static_cast<uint8_t>(2u << (2 * a));
    }
    return bits;
}

} // namespace

void Engine::ReadAxisPositions(int32_t* steps)
{
    for (int a = 0; a < 4; ++a)
        steps[a] = GetEngineAxisPosition(a);
}

void Engine::ZeroAxis(int a)
{
    g_AxisUnits[a] = 0;
    g_AxisSteps[a] = 0;
    SetEngineAxisPosition(a, 0);
}

// The reference input of the axis being homed; a second pass over X uses its own.
int Engine::HomingReferenceInput()
{
    if (g_HomingAxis == 0 && g_SecondXPass)
        return SECOND_X_REFERENCE;
    return REFERENCE_INPUT + g_HomingAxis;
}

bool Engine::HomingReferenceActive() { return IsInputActive(HomingReferenceInput()) != 0; }

namespace {

// ---- lines ----------------------------------------------------------------

} // namespace

// '$E', '$I' and '$L': the targets are worked out on copies, so a refused line
// leaves the commanded positions and a running move as they were.
void Engine::PointMoveLine(const char* line, MoveUnit unit, bool probe)
{
    LineFields fields(line + 2);
    std::string field;
    if (!fields.Next(",\r", field)) {
        EngineError(3);
        return;
    }
    const int32_t speed = AsciiToLong(field.c_str());
    if (speed < 1 || speed > SPEED_COUNT) {
        EngineError(2);
        return;
    }
    // The deltas of a running move stay as they are until this line is accepted:
    // a refused line must not cut that move short.
    int32_t units[4];
    std::memcpy(units, g_AxisUnits, sizeof units);
    int32_t delta[4] = {0, 0, 0, 0};
    bool any = false;
    while (fields.Next(" ,\r", field)) {
        any = true;
        const int a = AxisIndex(field[0]);
        if (a > 3) {
            EngineError(12);
            return;
        }
        const bool absolute = field[0] <= 'Z';
        const char* text = field.c_str() + 1;
        const int64_t number = AsciiToLong(text);
        // A target the engine cannot hold is refused before anything moves.
        AxisTarget target;
        const bool held = DecimalFits(text) &&
                          (unit == MoveUnit::Micrometres
                               ? TargetInUnits(absolute ? number : units[a] + number, a, g_AxisSteps[a], &target)
                               : TargetInSteps(absolute ? number : g_AxisSteps[a] + number, a, g_AxisSteps[a],
                                               &target));
        if (!held) {
            EngineError(VALUE_ERROR);
            return;
        }
        units[a] = target.units;
        delta[a] = target.delta;
    }
    if (!any) {
        EngineError(3);
        return;
    }
    if (AllDeltasZero(delta)) {
        std::memcpy(g_AxisUnits, units, sizeof units);
        PointAck();
        if (EngineParamValue(EP_PS) != 0)
            SendPositionReached();
        return;
    }
    if (g_PointState != PS_IDLE) {
        EngineError(30);
        return;
    }
    if (const int error = LimitErrorForMove(delta)) {
        EngineError(error);
        return;
    }
    std::memcpy(g_AxisUnits, units, sizeof units);
    std::memcpy(g_PointDelta, delta, sizeof delta);
    g_ProbeStopPending = false;   // a probing move before this one ended untouched
    if (probe) {
        if (const int pin = InputPinIndex(PROBE_INPUT)) {
            PushSpecialEntry(SK_SONDER, pin);
            g_ProbeStopPending = true;
        }
    }
    g_PointState = PS_MOVING;
    g_SpeedIndex = speed - 1;
    g_PointNewMove = true;
    PointAck();
}

void Engine::MoveInUnits(const char* line) { PointMoveLine(line, MoveUnit::Micrometres, false); }

void Engine::ProbeMove(const char* line) { PointMoveLine(line, MoveUnit::Micrometres, true); }

void Engine::MoveInSteps(const char* line) { PointMoveLine(line, MoveUnit::Steps, false); }

// '$H': every character must name an axis, each at most once; a line that does
// not is refused as a whole and starts nothing.
void Engine::HomingLine(const char* line)
{
    char list[LINE_BUFFER_SIZE] = {};
    int length = 0;
    bool selected[4] = {false, false, false, false};
    for (const char* p = line + 2; *p && *p != 13; ++p) {
        const int a = AxisIndex(static_cast<char>(std::toupper(static_cast<unsigned char>(*p))));
        if (a > 3 || selected[a]) {
            EngineError(12);
            return;
        }
        selected[a] = true;
        list[length++] = *p;
    }
    if (g_PointState != PS_IDLE) {
        EngineError(30);
        return;
    }
    // An axis standing on its reference switch with the common limit input mapped
    // cannot be told apart from a limit switch: the run cannot begin.
    for (int a = 0; a < 4; ++a) {
        if (selected[a] && IsInputActive(REFERENCE_INPUT + a) && IsInputMapped(COMMON_LIMIT_INPUT + a)) {
            EngineError(63);
            return;
        }
    }
    std::memcpy(g_HomingAxisList, list, sizeof list);
    g_HomingCursor = 0;
    g_SecondXPass = false;
    g_PointState = PS_HOME_NEXT_AXIS;
    PointAck();
}

bool Engine::PointMotionRunning() { return g_PointState == PS_WAIT_END || g_PointState == PS_MOVING; }

void Engine::PointBrakeLine(const char*) { BrakeLineOfMovingMode(PointMotionRunning()); }

void Engine::PointStopLine(const char*) { StopLineOfMovingMode(PointMotionRunning()); }

void Engine::ZeroLine(const char* line)
{
    const char c = line[2];
    if (c == 13 || c == 0) {
        for (int a = 0; a < 4; ++a)
            ZeroAxis(a);
    } else {
        const int a = AxisIndex(c);
        if (a > 3) {
            EngineError(12);
            return;
        }
        ZeroAxis(a);
    }
    g_HomingCount = 0;
    PointAck();
}

void Engine::PointSignalByteLine(const char* line)
{
    const int b = SignalByteOfLine(line);
    if (b < 0)
        return;
    PushSpecialEntry(SK_SIGNAL, b);
    PointAck();
}

void Engine::PointSpindleLine(const char* line)
{
    if (line[2] == 13 || line[2] == 0) {
        EngineError(3);
        return;
    }
    const int32_t n = AsciiToLong(line + 2);
    if (n < 0 || n > 255) {
        EngineError(43);
        return;
    }
    PushSpecialEntry(SK_DREHZAHL, n);
    PointAck();
}

// Holds the whole cycle: nothing else of the engine runs meanwhile.
void Engine::WaitLine(const char* line)
{
    if (line[2] == 13 || line[2] == 0)
        return;
    WaitEngineMillis(AsciiToLong(line + 2));
    PointAck();
}

namespace {

struct PointLine {
    char letter;
    void (Engine::*execute)(const char* line);
};

constexpr PointLine POINT_LINES[] = {
    {'E', &Engine::MoveInUnits}, {'I', &Engine::ProbeMove},  {'L', &Engine::MoveInSteps},  {'H', &Engine::HomingLine},
    {'B', &Engine::PointBrakeLine},   {'S', &Engine::PointStopLine},   {'C', &Engine::ZeroLine},     {'A', &Engine::PointSignalByteLine},
    {'D', &Engine::PointSpindleLine}, {'W', &Engine::WaitLine},
};

} // namespace

void Engine::ExecutePointLine(const char* line)
{
    if (line[0] != '$') {
        EngineError(1);
        return;
    }
    for (const PointLine& l : POINT_LINES) {
        if (l.letter == line[1]) {
            (this->*l.execute)(line);
            return;
        }
    }
    EngineError(31);
}

namespace {

// ---- states ---------------------------------------------------------------

} // namespace

void Engine::Idle()
{
    g_MoveDirectionBits = 0;
    if (IsOutputOn(HOMING_OUTPUT)) {
        ClearOutput(HOMING_OUTPUT);
        ClearOutput(FIRST_X_PASS_OUTPUT);
    }
}

void Engine::StopRequested()
{
    if (g_ProbeStopPending) {
        // The probe stopped the move on purpose: no step is lost.
        g_ProbeStopPending = false;
        const bool referenced = g_EngineReferenced.load();
        DiscardSteps();
        g_EngineReferenced.store(referenced);
    } else {
        BrakeQueuedSteps();
    }
    g_PointState = PS_WAIT_END;
    g_PointRefresh = true;
}

void Engine::WaitForEnd()
{
    if (IsMoving())
        return;
    ReadAxisPositions(g_AxisSteps);
    g_PointState = PS_IDLE;
    if (g_PointRefresh) {
        g_PointRefresh = false;
        for (int a = 0; a < 4; ++a)
            g_AxisUnits[a] = StepsToUnits(g_AxisSteps[a], a);
        g_DirectionLimitCheck = false;
    }
}

void Engine::Moving()
{
    g_MoveDirectionBits = DirectionBits(g_PointDelta);
    PointRunGenerator(g_PointNewMove);
    g_PointNewMove = false;
    if (AllDeltasZero(g_PointDelta)) {
        BrakeToStop();
        g_PointState = PS_WAIT_END;
    }
}

void Engine::FinishHoming()
{
    g_PointState = PS_IDLE;
    SetMoveFlag(0);
    UpdateMotionOutputs();
    if (EngineParamValue(EP_RQ) != 0) {
        EngineLogDetail("04");
        PutReplyByte(4);
    }
    g_EngineReferenced.store(true);
    g_DirectionLimitCheck = false;
    for (std::atomic<int32_t>& offset : g_BacklashOffset)
        offset.store(0);
}

void Engine::HomeNextAxis()
{
    ClearDeltas();
    if (!g_EngineReferenced.load())
        g_HomingCount = 0;
    g_EngineReferenced.store(false);
    g_DirectionLimitCheck = true;
    g_PointState = PS_HOME_SEARCH;
    g_SecondXPass = false;
    SetOutput(HOMING_OUTPUT);
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(g_HomingAxisList[g_HomingCursor])));
    const int a = AxisIndex(c);
    if (a <= 3) {
        g_HomingAxis = a;
        const HomingRecord& r = HomingRecords[a];
        g_SpeedIndex = r.D1;
        g_PointDelta[a] = r.D0 == 1 ? HOMING_SEARCH_STEPS : -HOMING_SEARCH_STEPS;
        if (!IsInputMapped(REFERENCE_INPUT + a))
            g_PointState = PS_HOME_NEXT_AXIS;   // nothing to search for: skipped
        if (c == 'X' && IsOutputOn(FIRST_X_PASS_OUTPUT))
            g_SecondXPass = true;
    } else {
        FinishHoming();
    }
    if (c == 'X' && IsInputMapped(SECOND_X_REFERENCE) && !g_SecondXPass) {
        SetOutput(FIRST_X_PASS_OUTPUT);   // X is homed a second time
    } else {
        if (g_HomingCursor < LINE_BUFFER_SIZE - 1 && g_HomingAxisList[g_HomingCursor])
            ++g_HomingCursor;
        ClearOutput(FIRST_X_PASS_OUTPUT);
    }
    g_PointNewMove = true;
}

void Engine::HomeSearch()
{
    if (!HomingReferenceActive()) {
        g_MoveDirectionBits = DirectionBits(g_PointDelta);
        PointRunGenerator(g_PointNewMove);
        g_PointNewMove = false;
        return;
    }
    if (g_PointNewMove) {
        g_PointState = PS_HOME_PREPARE_FREE;   // already on the switch
    } else if (EngineParamValue(EP_RR) != 0) {
        BrakeQueuedSteps();
        g_PointState = PS_HOME_SEARCH_BRAKE;
    } else {
        DiscardSteps();
        g_PointState = PS_HOME_PREPARE_FREE;
    }
}

void Engine::HomeSearchBrake()
{
    if (!IsMoving())
        g_PointState = PS_HOME_PREPARE_FREE;
}

void Engine::HomePrepareFree()
{
    ClearDeltas();
    g_SpeedIndex = HomingRecords[g_HomingAxis].D2;
    g_PointState = PS_HOME_FREE;
    g_PointNewMove = true;
    if (const int pin = InputPinIndex(REFERENCE_INPUT + g_HomingAxis)) {
        PushSpecialEntry(SK_SONDER, -pin);
        g_ProbeStopPending = true;
    }
}

void Engine::HomeFree()
{
    g_MoveDirectionBits = 0;
    g_PointDelta[g_HomingAxis] = HomingRecords[g_HomingAxis].D0 == 1 ? -HOMING_FREE_STEPS : HOMING_FREE_STEPS;
    PointRunGenerator(g_PointNewMove);
    if (!HomingReferenceActive()) {
        DiscardSteps();
        g_PointState = PS_HOME_FREE_PAUSE;
        g_HomingTimer = EngineMillis();
        g_ProbeStopPending = false;
    }
}

bool Engine::HomingPauseOver() { return EngineMillis() - g_HomingTimer > HOMING_PAUSE_MS; }

void Engine::HomeFreePause()
{
    if (HomingPauseOver())
        g_PointState = PS_HOME_OFFSET;
}

void Engine::HomeOffset()
{
    ClearDeltas();
    // A second pass over X moves by the offset kept in U's record.
    const int recordAxis = g_SecondXPass ? 3 : g_HomingAxis;
    const int32_t offset = HomingRecords[recordAxis].O;
    if (offset == 0) {
        g_PointState = PS_HOME_SETTLE;
        g_HomingTimer = EngineMillis();
        return;
    }
    g_PointDelta[g_HomingAxis] = EngineParamValue(EP_PW) != 0 ? UnitsToSteps(offset, recordAxis) : offset;
    g_SpeedIndex = HomingRecords[g_HomingAxis].D3;
    g_PointState = PS_HOME_OFFSET_MOVE;
    g_PointNewMove = true;
}

void Engine::HomeOffsetMove()
{
    PointRunGenerator(g_PointNewMove);
    g_PointNewMove = false;
    if (AllDeltasZero(g_PointDelta)) {
        BrakeToStop();
        g_PointState = PS_HOME_OFFSET_END;
    }
}

void Engine::HomeOffsetEnd()
{
    if (!IsMoving()) {
        g_PointState = PS_HOME_SETTLE;
        g_HomingTimer = EngineMillis();
    }
}

void Engine::HomeSettle()
{
    if (!HomingPauseOver())
        return;
    g_PointState = PS_HOME_NEXT_AXIS;
    g_ReferenceDeviation[g_HomingAxis] = GetEngineAxisPosition(g_HomingAxis);
    if (g_HomingCount < 2)
        ++g_HomingCount;
    ZeroAxis(g_HomingAxis);
}

void Engine::PointStateStep()
{
    switch (g_PointState) {
    case PS_IDLE: Idle(); break;
    case PS_STOP: StopRequested(); break;
    case PS_WAIT_END: WaitForEnd(); break;
    case PS_MOVING: Moving(); break;
    case PS_HOME_NEXT_AXIS: HomeNextAxis(); break;
    case PS_HOME_SEARCH: HomeSearch(); break;
    case PS_HOME_SEARCH_BRAKE: HomeSearchBrake(); break;
    case PS_HOME_PREPARE_FREE: HomePrepareFree(); break;
    case PS_HOME_FREE: HomeFree(); break;
    case PS_HOME_FREE_PAUSE: HomeFreePause(); break;
    case PS_HOME_OFFSET: HomeOffset(); break;
    case PS_HOME_OFFSET_MOVE: HomeOffsetMove(); break;
    case PS_HOME_OFFSET_END: HomeOffsetEnd(); break;
    case PS_HOME_SETTLE: HomeSettle(); break;
    default: break;
    }
}

// Stop input, brake and abort requests, in this order: an abort beats a brake of
// the same cycle, and either ends a homing run unreferenced.
void Engine::PointApplyStopRequests()
{
    if (IsInputActive(STOP_INPUT) && !g_PointRefresh && PointMotionRunning())
        g_BrakeRequest = true;
    // The step ring of this engine passes the Sonder entry by, so the probing move
    // watches its input here, as a controller does on that entry.
    if (g_ProbeStopPending && PointMotionRunning() && IsInputActive(PROBE_INPUT))
        g_BrakeRequest = true;
    if (g_BrakeRequest) {
        g_BrakeRequest = false;
        g_PointState = PS_STOP;
        g_SecondXPass = false;
    }
    if (g_MotionAborted) {
        g_MotionAborted = false;
        g_PointRefresh = true;
        g_PointState = PS_WAIT_END;
        g_SecondXPass = false;
    }
}

void Engine::ResetPointMode()
{
    g_PointNewMove = true;
    g_PointState = PS_IDLE;
    g_CommandLineLength = 0;
    SetBrakedFlag(1);
    g_DirectionLimitCheck = false;
    g_SecondXPass = false;
    g_ProbeStopPending = false;
    ClearOutput(FIRST_X_PASS_OUTPUT);
    SetOverrideState(0);
}

bool LineFields::Next(const char* separators, std::string& field)
{
    auto ends = [](char c) { return c == 0 || c == 13; };
    while (!ends(*m_cursor) && std::strchr(separators, *m_cursor))
        ++m_cursor;
    if (ends(*m_cursor))
        return false;
    const char* start = m_cursor;
    while (!ends(*m_cursor) && !std::strchr(separators, *m_cursor))
        ++m_cursor;
    field.assign(start, m_cursor);
    return true;
}

void Engine::BrakeLineOfMovingMode(bool running)
{
    if (running)
        g_BrakeRequest = true;
    PointAck();
}

void Engine::StopLineOfMovingMode(bool running)
{
    if (running) {
        g_MotionAborted = true;
        DiscardSteps();
    }
    PointAck();
}

int Engine::SignalByteOfLine(const char* line)
{
    if (!IsHexDigit(line[2]) || !IsHexDigit(line[3])) {
        EngineError(46);
        return -1;
    }
    const char digits[3] = {line[2], line[3], 0};
    const auto b = static_cast<uint8_t>(ParseHex(digits));
    SetSignalByte(b);
    return b;
}

int Engine::LimitErrorForMove(const int32_t values[4])
{
    // Per axis: the error of the plus switch, then of the minus switch.
    static constexpr int ERRORS[4][2] = {{33, 32}, {35, 34}, {37, 36}, {39, 38}};
    int error = 0;
    for (int a = 0; a < 4; ++a) {
        const bool plus = IsInputActive(PLUS_LIMIT_INPUT + a) != 0;
        const bool minus = IsInputActive(MINUS_LIMIT_INPUT + a) != 0;
        if (values[a] > 0 && plus && !minus)
            error = ERRORS[a][0];
        else if (values[a] < 0 && minus && !plus)
            error = ERRORS[a][1];
    }
    return error;
}

void Engine::PointModeInterpreter()
{
    RunCommandLines(&Engine::ExecutePointLine);
    PointStateStep();
    PointApplyStopRequests();
}

void Engine::EnterPointMode() { ResetPointMode(); }

void Engine::LeavePointMode()
{
    ResetPointMode();
    for (int k : {2, 0, 1})
        HourCounterStore(1, k, 0);
}

int Engine::PointModeState() { return g_PointState; }

void Engine::ResetPointModeState()
{
    g_HomingCount = 0;
    g_PointState = PS_IDLE;
    ClearDeltas();
    g_PointNewMove = true;
    g_PointRefresh = false;
    std::memset(g_HomingAxisList, 0, sizeof g_HomingAxisList);
    g_HomingCursor = 0;
    g_HomingAxis = 0;
    g_HomingTimer = 0;
    g_SecondXPass = false;
    g_ProbeStopPending = false;
}
