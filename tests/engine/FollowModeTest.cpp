// Conversations of follow mode ('!' lines): jogging along a velocity vector until a
// new vector, an all-zero vector or a stop ends it.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineParams.h"
#include "PointMode.h"
#include "SignalMap.h"
#include "StepRing.h"
#include "Engine.h"

namespace {

// Follow mode with every axis at 0.
const std::vector<Exchange> START = {{"@M1\r", "\r"}, {"$C\r", "\r"}, {"@M4\r", "\r"}};

// Takes the cycle lock itself, so a caller that already holds it would block forever.
int32_t Position(int axis)
{
    std::lock_guard hold(EngineCycleLock());
    return GetEngineAxisPosition(axis);
}

} // namespace

TEST(FollowMode, LinesAndTheirErrors)
{
    EngineHarness engine({"PS=0"});
    RunConversation(engine, START);
    // Entry 5 of the table has index 4. The lambda gives the lock back before the conversation
    // starts running cycles.
    const int32_t speedOfEntry5 = [] {
        std::lock_guard hold(EngineCycleLock());
        return ProcessEngine().SpeedTable[4].speed;
    }();
    RunConversation(engine, {
        {"!XA\r", "*067\r"},
        {"!X+\r", "*067\r"},
        {"!X100,Q5\r", "*012\r"},
        {"!Q5\r", "*031\r"},
        {"$E1,X0\r", "*001\r"},
        {"!G\r", "*003\r"},
        {"!G0\r", "*002\r"},
        {"!G401\r", "*002\r"},
        {"!G5\r", "\r"},
        {"!A1G\r", "*046\r"},
        {"!A81\r", "\r"},
        {"@Q242\r", "@Q242,1\r"},
        {"@Q249\r", "@Q249,1\r"},
        {"!B\r", "\r"},
        {"!S\r", "\r"},
        {"!X0\r", "\r"},
        {"@+\r", "@+p0o0s0g-\r"},
    });
    std::lock_guard hold(EngineCycleLock());
    // The only vector accepted in this conversation is X0, so the entry chosen with !G5 must still
    // have its old speed.
    EXPECT_EQ(ProcessEngine().SpeedTable[4].speed, speedOfEntry5) << "an all-zero vector leaves the speed entry";
    EXPECT_EQ(ProcessEngine().g_FollowSpeedIndex, 4) << "refused speed numbers keep the last one";
}

TEST(FollowMode, VectorRunsUntilAZeroVectorBrakesIt)
{
    EngineHarness engine({"PS=0"});
    RunConversation(engine, START);
    RunConversation(engine, {{"!G5\r", "\r"}, {"!x1000\r", "\r"}});
    // The accepted vector sets the speed of the chosen entry: X1000 alone makes it 1000. The
    // lower-case x is taken like X.
    EXPECT_EQ(ProcessEngine().SpeedTable[4].speed, 1000);
    // WaitForEngine holds the cycle lock around the condition, so the lambda reads the position
    // directly; calling Position() here would lock twice.
    ASSERT_TRUE(WaitForEngine([] { return GetEngineAxisPosition(0) > 1200; }, 3000))
        << "X moves on past the first chunk";
    // Names only Y, so X must keep its 1000 and both axes run together.
    RunConversation(engine, {{"!Y-500\r", "\r"}});
    ASSERT_TRUE(WaitForEngine([] { return GetEngineAxisPosition(1) < -50; }, 2000));
    {
        std::lock_guard hold(EngineCycleLock());
        EXPECT_EQ(ProcessEngine().g_FollowVector[0], 1000) << "X keeps its value";
        // The speed stays at 1000, although the vector (1000, -500) is about 1118 long.
        EXPECT_EQ(ProcessEngine().SpeedTable[4].speed, 1000);
    }
    const int32_t x = Position(0);
    PassEngineTime(100);
    EXPECT_GT(Position(0), x) << "X still moves";
    // Every axis is named, because one left out would keep its value and the jog would go on.
    RunConversation(engine, {{"!X0,Y0,Z0,U0\r", "\r"}});
    ASSERT_TRUE(WaitForEngine([] { return ProcessEngine().g_FollowState == 0; }, 3000));
    std::lock_guard hold(EngineCycleLock());
    EXPECT_FALSE(IsMoving());
    // After braking, the stored positions must match where the axes really stand, or the next move
    // would start from a wrong place. The Y check compares units with steps, which fits at one
    // step per unit.
    EXPECT_EQ(ProcessEngine().g_AxisSteps[0], GetEngineAxisPosition(0));
    EXPECT_EQ(ProcessEngine().g_AxisUnits[1], GetEngineAxisPosition(1));
    EXPECT_EQ(ProcessEngine().g_FollowVector[0], 0);
}

TEST(FollowMode, StopsEndTheJog)
{
    for (const char* stop : {"!B\r", "!S\r", "@B\r"}) {
        // Each stop gets a new engine, so no jog or position is carried over from the one before.
        EngineHarness engine({"PS=0"});
        RunConversation(engine, START);
        RunConversation(engine, {{"!G7\r", "\r"}, {"!U-2000\r", "\r"}});
        // The axis must really be moving before the stop is sent; otherwise a stop without effect
        // would pass.
        ASSERT_TRUE(WaitForEngine([] { return GetEngineAxisPosition(3) < -100; }, 2000)) << stop;
        RunConversation(engine, {{stop, "\r"}});
        // Follow mode ending is not enough: the steps must have run out too, before the resting
        // position is taken.
        ASSERT_TRUE(WaitForEngine([] { return ProcessEngine().g_FollowState == 0 && !IsMoving(); }, 3000)) << stop;
        const int32_t u = Position(3);
        PassEngineTime(60);
        EXPECT_EQ(Position(3), u) << stop;
    }
}

TEST(FollowMode, LimitSwitchRefusesTheVector)
{
    EngineHarness engine({"PS=0", "SQ=0", "I243=889,6,0", "I239=889,4,0"});
    RunConversation(engine, START);
    engine.SetPin(10, true);   // X plus
    // A pin change shows up only after a cycle has read it, so the vector must not be sent
    // earlier.
    ASSERT_TRUE(WaitForEngine([] { return IsInputActive(243) != 0; }, 1000));   // read by the cycle
    RunConversation(engine, {
        {"!G1\r", "\r"},
        {"!X500\r", "*033\r"},
        {"@+\r", "@+p0o0s0g-\r"},
    });
    // The refusal must come before any step is made, not after a short move.
    EXPECT_EQ(Position(0), 0) << "nothing moved";
    // The pin is still on here: the switch blocks the plus direction but lets the axis move away
    // from it.
    RunConversation(engine, {{"!X-500\r", "\r"}});
    EXPECT_TRUE(WaitForEngine([] { return GetEngineAxisPosition(0) < -20; }, 2000)) << "away from the switch";
}
