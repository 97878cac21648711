// An open starts the engine as the process did: nothing a session set, moved or
// left half done reaches the next one, with or without a close between.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineParams.h"
#include "PointMode.h"
#include "Engine.h"

namespace {

// Leaves as much behind as a session can: positions, homing deviations, host
// offsets, overrides, parameters kept only in memory, a mode, a running move and
// half a line.
void LeaveStateBehind(EngineHarness& engine)
{
    RunConversation(engine, {
        {"#PX,500\r", "\r"},
        {"#C477,1,2,3,4\r", "\r"},
        {"#C5,0\r", "\r"},
        {"#G7,4321\r", "\r"},
        {"#UY,20\r", "\r"},
        {"@OS150\r", "\r"},
        {"@N17\r", "\r"},
        {"@@\r", "\r"},
        {"@M1\r", "\r"},
        {"$L1,y100000\r", "\r"},
    });
    {
        std::lock_guard hold(EngineCycleLock());
        ProcessEngine().g_ReferenceDeviation[0] = -8;
        ProcessEngine().g_ReferenceDeviation[1] = 59;
    }
    engine.Send("$L1,x5");
}

const std::vector<Exchange> FRESH_ANSWERS = {
    {"@M\r", "@M00\r"},
    {"&C17\r", "&C17,0,0,0,0\r"},
    {"&C477\r", "&C477,0,0,0,0\r"},
    {"&C5\r", "&C5,1\r"},
    {"&G7\r", "&G7,1000\r"},
    {"&UY\r", "&UY,0\r"},
    {"@OS\r", "@OS100\r"},
    {"@N\r", "@N0\r"},
    {"@PX\r", "@PX0\r"},
    {"@PY\r", "@PY0\r"},
    {"&PX\r", "&PX,0\r"},
    {"@+\r", "@+p0o0s0g-\r"},
};

} // namespace

TEST(FreshEngine, OpenAfterCloseStartsFromNothing)
{
    {
        EngineHarness engine({"PS=1"});
        LeaveStateBehind(engine);
    }
    EngineHarness engine({"PS=1"});
    RunConversation(engine, FRESH_ANSWERS);
}

TEST(FreshEngine, SecondOpenWithoutCloseStartsFromNothing)
{
    EngineHarness engine({"PS=1"});
    LeaveStateBehind(engine);
    dx_comm_open();
    RunConversation(engine, FRESH_ANSWERS);
}
