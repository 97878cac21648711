// Mode 4: jogging. A '!' line gives a velocity vector; the engine repeats its chunk
// of motion until the next vector replaces it or a stop arrives. The largest value
// of the vector becomes the speed of the chunk.
#include "Engine.h"

#include <cctype>
#include <climits>
#include <cstdlib>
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
#include "StepRing.h"

namespace {

enum FollowState : int {
    FS_IDLE = 0,
    FS_BRAKE = 1,
    FS_RUNNING = 2,
    FS_NEW_VECTOR = 3,
    FS_WAIT_STOP = 4,
};

} // namespace

void Engine::FollowAck() { PutReplyByte(13); }

namespace {

void Clear(int32_t* values) { std::memset(values, 0, 4 * sizeof(int32_t)); }

bool AllZero(const int32_t* d) { return d[0] == 0 && d[1] == 0 && d[2] == 0 && d[3] == 0; }

} // namespace

void Engine::FollowRunGenerator(uint8_t newMove)
{
    // A move started while a stop is pending would queue no step and leave the
    // move flag set for good.
    if (newMove && (g_BrakeRequest || g_MotionAborted))
        return;
    FahreRelativ(&g_FollowDelta[0], &g_FollowDelta[1], &g_FollowDelta[2], &g_FollowDelta[3], newMove);
}

int Engine::StateAfterStop() { return IsMoving() ? FS_BRAKE : FS_IDLE; }

namespace {

bool NumberStart(const std::string& field)
{
    const char* p = field.c_str() + 1;
    if (*p == '+' || *p == '-')
        ++p;
    return std::isdigit(static_cast<unsigned char>(*p)) != 0;
}

} // namespace

// The vector is read into a copy first, so a refused line leaves the last vector
// and the running chunk.
void Engine::VectorLine(const char* line)
{
    LineFields fields(line + 1);
    std::string field;
    if (!fields.Next(", \t\r", field)) {
        EngineError(3);
        return;
    }
    const bool inUnits = EngineParamValue(EP_PW) != 0;
    int32_t vector[4];
    std::memcpy(vector, g_FollowVector, sizeof vector);
    do {
        const int a = AxisIndex(field[0]);
        if (a > 3) {
            EngineError(12);
            return;
        }
        if (!NumberStart(field)) {
            EngineError(67);
            return;
        }
        const char* text = field.c_str() + 1;
        vector[a] = AsciiToLong(text);
        // The chunk of a vector is a move of that many units or steps: one the
        // engine cannot count is refused before anything changes.
        const int64_t steps = inUnits ? UnitsToStepsWide(vector[a], a) : vector[a];
        if (!DecimalFits(text) || steps < INT32_MIN || steps > INT32_MAX || !MoveFits(steps, a)) {
            EngineError(67);
            return;
        }
    } while (fields.Next(", ", field));
    std::memcpy(g_FollowVector, vector, sizeof vector);
    Clear(g_FollowDelta);

    if (const int error = LimitErrorForMove(g_FollowVector)) {
        Clear(g_FollowDelta);
        Clear(g_FollowVector);
        g_FollowState = StateAfterStop();
        EngineError(error);
        return;
    }
    FollowAck();
    g_SpeedIndex = g_FollowSpeedIndex;
    int fastest = 0;
    for (int a = 0; a < 4; ++a) {
        g_FollowDelta[a] = inUnits ? UnitsToSteps(g_FollowVector[a], a) : g_FollowVector[a];
        if (std::labs(g_FollowVector[a]) > std::labs(g_FollowVector[fastest]))
            fastest = a;
    }
    // An all-zero vector only stops; it must not leave a speed of 0 in the table.
    if (const int32_t speed = static_cast<int32_t>(std::labs(g_FollowVector[fastest]))) {
        SpeedTable[g_FollowSpeedIndex].speed = speed;
        SpeedTable[g_FollowSpeedIndex].cached = 0;
    }
    g_FollowState = AllZero(g_FollowDelta) ? StateAfterStop() : FS_NEW_VECTOR;
}

// '!G': the speed entry that the following vectors use and overwrite.
void Engine::FollowSpeedLine(const char* line)
{
    LineFields fields(line + 2);
    std::string field;
    if (!fields.Next(",\r", field)) {
        EngineError(3);
        return;
    }
    const int32_t number = AsciiToLong(field.c_str());
    if (number < 1 || number > SPEED_COUNT) {
        EngineError(2);
        return;
    }
    g_FollowSpeedIndex = number - 1;
    FollowAck();
}

bool Engine::FollowMotionRunning() { return g_FollowState == FS_RUNNING || g_FollowState == FS_NEW_VECTOR; }

void Engine::FollowBrakeLine(const char*) { BrakeLineOfMovingMode(FollowMotionRunning()); }

void Engine::FollowStopLine(const char*) { StopLineOfMovingMode(FollowMotionRunning()); }

void Engine::FollowSignalByteLine(const char* line)
{
    if (SignalByteOfLine(line) >= 0)
        FollowAck();
}

namespace {

struct FollowLine {
    char letter;
    void (Engine::*execute)(const char* line);
};

constexpr FollowLine FOLLOW_LINES[] = {
    {'X', &Engine::VectorLine}, {'Y', &Engine::VectorLine}, {'Z', &Engine::VectorLine}, {'U', &Engine::VectorLine},
    {'x', &Engine::VectorLine}, {'y', &Engine::VectorLine}, {'z', &Engine::VectorLine}, {'u', &Engine::VectorLine},
    {'G', &Engine::FollowSpeedLine},  {'B', &Engine::FollowBrakeLine},  {'S', &Engine::FollowStopLine},   {'A', &Engine::FollowSignalByteLine},
};

} // namespace

void Engine::ExecuteFollowLine(const char* line)
{
    if (line[0] != '!') {
        EngineError(1);
        return;
    }
    for (const FollowLine& l : FOLLOW_LINES) {
        if (l.letter == line[1]) {
            (this->*l.execute)(line);
            return;
        }
    }
    EngineError(31);
}

void Engine::FollowStateStep()
{
    switch (g_FollowState) {
    case FS_BRAKE:
        BrakeQueuedSteps();
        g_FollowState = FS_WAIT_STOP;
        break;
    case FS_RUNNING:
        if (AllZero(g_FollowDelta)) {
            std::memcpy(g_FollowDelta, g_FollowSaved, sizeof g_FollowDelta);
            FollowRunGenerator(1);   // the chunk once more
        } else {
            FollowRunGenerator(0);
        }
        break;
    case FS_NEW_VECTOR:
        std::memcpy(g_FollowSaved, g_FollowDelta, sizeof g_FollowSaved);
        if (IsMoving())
            TrimQueue();   // the new vector takes over after about 32 ms
        FollowRunGenerator(1);
        g_FollowState = FS_RUNNING;
        break;
    case FS_WAIT_STOP:
        if (!IsMoving()) {
            g_FollowState = FS_IDLE;
            for (int a = 0; a < 4; ++a) {
                g_AxisSteps[a] = GetEngineAxisPosition(a);
                g_AxisUnits[a] = StepsToUnits(g_AxisSteps[a], a);
            }
            Clear(g_FollowVector);
        }
        break;
    default:
        break;
    }
}

void Engine::FollowApplyStopRequests()
{
    if (g_BrakeRequest) {
        g_BrakeRequest = false;
        g_FollowState = FS_BRAKE;
    }
    if (g_MotionAborted) {
        g_MotionAborted = false;
        Clear(g_FollowDelta);
        Clear(g_FollowVector);
        g_FollowState = FS_WAIT_STOP;
    }
}

void Engine::ResetFollowMode()
{
    g_FollowState = FS_IDLE;
    g_CommandLineLength = 0;
    SetBrakedFlag(1);
}

void Engine::FollowModeInterpreter()
{
    RunCommandLines(&Engine::ExecuteFollowLine);
    FollowStateStep();
    FollowApplyStopRequests();
}

void Engine::EnterFollowMode() { ResetFollowMode(); }

void Engine::LeaveFollowMode()
{
    ResetFollowMode();
    Clear(g_FollowVector);
    HourCounterStore(1, 2, 0);
}

int Engine::FollowModeState() { return g_FollowState; }

void Engine::ResetFollowModeState()
{
    g_FollowState = FS_IDLE;
    Clear(g_FollowVector);
    g_FollowSpeedIndex = 0;
    Clear(g_FollowDelta);
    Clear(g_FollowSaved);
}
