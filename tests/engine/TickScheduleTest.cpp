// The tick thread's fixed schedule: a tick that runs past the next slots skips them
// and the engine counts what it skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineLog.h"
#include "EngineTimer.h"

TEST(TickSchedule, NextSlotKeepsThePhaseAndCountsTheSlotsPassedOver)
{
    constexpr int64_t MS = 1000000;
    struct Case {
        const char* what;
        int64_t scheduled, now;
        int64_t next;
        uint64_t skipped;
    };
    const Case cases[] = {
        {"short tick", 100 * MS, 101 * MS, 110 * MS, 0},
        {"ends just before the next slot", 100 * MS, 110 * MS - 1, 110 * MS, 0},
        {"ends on the next slot", 100 * MS, 110 * MS, 120 * MS, 1},
        {"runs 35 ms", 100 * MS, 135 * MS, 140 * MS, 3},
        {"runs a whole second", 100 * MS, 1100 * MS + 3, 1110 * MS, 100},
        {"woke late, ends in time", 100 * MS, 109 * MS, 110 * MS, 0},
    };
    for (const Case& c : cases) {
        int64_t next = 0;
        EXPECT_EQ(NextTickSlot(c.scheduled, 10 * MS, c.now, &next), c.skipped) << c.what;
        EXPECT_EQ(next, c.next) << c.what;
        EXPECT_GT(next, c.now) << c.what;
        EXPECT_EQ((next - c.scheduled) % (10 * MS), 0) << c.what;
    }
}

namespace {
std::atomic<int> g_SlowTicks{0};
void SlowTickOnce(int64_t)
{
    if (g_SlowTicks.fetch_sub(1) == 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(35));
}
} // namespace

TEST(TickSchedule, ATickThatOverrunsIsCountedInTheStatistics)
{
    EngineHarness engine({"DEBUG=1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const EngineTickStatistics before = EngineTimerStatistics();
    EXPECT_GT(before.ticks, 0u) << "the statistics count the ticks run";

    g_SlowTicks.store(1);
    SetEngineTickObserver(SlowTickOnce);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    SetEngineTickObserver(nullptr);

    const EngineTickStatistics after = EngineTimerStatistics();
    // 35 ms from a slot on: the next three slots have passed when the tick ends.
    EXPECT_GE(after.skippedTicks - before.skippedTicks, 3u);
    EXPECT_GT(after.ticks, before.ticks);
    engine.Send("@-\r");
    EXPECT_EQ(engine.Receive(1), "\r") << "the engine ticks on";

    const std::string log = ReadWholeFileText(engine.File("dralbex.deb"));
    EXPECT_NE(log.find("++++ Ticks skipped: "), std::string::npos) << log;
}

TEST(TickSchedule, StatisticsStartFromNothingWithEachOpen)
{
    {
        EngineHarness engine;
        g_SlowTicks.store(1);
        SetEngineTickObserver(SlowTickOnce);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SetEngineTickObserver(nullptr);
        EXPECT_GT(EngineTimerStatistics().skippedTicks, 0u);
    }
    EngineHarness engine;
    // The new engine's first ticks may come late on a busy machine, but not 35 ms.
    EXPECT_LT(EngineTimerStatistics().skippedTicks, 3u);
}
