// The feed override against a path planned far ahead of the machine: the
// whole cut is in the step ring before the operator turns the override, and
// the cut in progress follows at once. The test runs the engine's cycles and
// executes the steps itself, so the speeds are measured in the engine's own
// step time, whatever the machine running the test is doing.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineInterpreters.h"
#include "StepRing.h"
#include "Engine.h"

namespace {

class FeedOverride : public ::testing::Test {
protected:
    EngineHarness engine;
    // The engine's own timer neither runs a cycle nor executes a step while
    // the test holds both.
    std::unique_lock<std::mutex> holdCycles{EngineCycleLock()};
    std::unique_lock<std::mutex> holdSteps{EngineStepLock()};

    void Cycles(int n)
    {
        for (int i = 0; i < n; ++i)
            EngineCycle();
    }
    void Drain()
    {
        while (dx_comm_avail())
            dx_comm_getc();
    }
    // Speed in steps per second over the next `steps` step entries executed.
    double Speed(int steps)
    {
        const int32_t x0 = GetEngineAxisPosition(0);
        const int64_t t0 = ProcessEngine().g_StepClockUs.load();
        for (int i = 0; i < steps && QueuedEntries() != 0; ++i)
            ExecuteSteps();
        const int32_t x1 = GetEngineAxisPosition(0);
        const int64_t t1 = ProcessEngine().g_StepClockUs.load();
        EXPECT_GT(t1, t0);
        return t1 > t0 ? (x1 - x0) * 1e6 / double(t1 - t0) : 0;
    }
    // Plans the cut in path mode with the override on for cutting ("C08", as
    // the job run sends it at every pen-down) until it lies in the ring.
    void PlanCut(const std::string& override)
    {
        engine.Send("@@\r@M2\r");
        Cycles(3);
        engine.Send(override + "G1,10000\rV1,X40000\r");
        for (int i = 0; i < 2000 && QueuedEntries() < 30000; ++i)
            Cycles(1);
        ASSERT_GE(QueuedEntries(), 30000u) << "the cut is planned ahead";
        Drain();
    }
};

// A long cut at 10 mm/s, planned whole; half way through the first part the
// override goes to 50 %: the steps already planned run at half the speed.
TEST_F(FeedOverride, TurningItDownSlowsTheCutAlreadyPlanned)
{
    PlanCut("C08\r");
    Speed(5000);  // the ramp up and some cruise
    const double before = Speed(5000);
    ASSERT_GT(before, 0);
    engine.Send("@O50\r");
    Cycles(1);
    EXPECT_EQ(GetFeedOverride(), 50 * 128 / 100);
    const double after = Speed(5000);
    EXPECT_NEAR(after / before, 0.5, 0.03) << before << " -> " << after << " steps/s";
    // Back to 100 %: the same steps run at the planned speed again.
    engine.Send("@O100\r");
    Cycles(1);
    EXPECT_NEAR(Speed(5000) / before, 1.0, 0.03);
}

// A rapid move planned with the override off for it ("C10", sent at every
// pen-up) keeps its speed whatever the override says.
TEST_F(FeedOverride, MovesPlannedWithoutItKeepTheirSpeed)
{
    PlanCut("C10\r");
    Speed(5000);
    const double before = Speed(5000);
    engine.Send("@O50\r");
    Cycles(1);
    EXPECT_NEAR(Speed(5000) / before, 1.0, 0.03);
}

} // namespace
