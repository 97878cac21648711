// The tick thread's fixed schedule: a tick that runs past the next slots skips them
// and the engine counts what it skipped.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineLog.h"
#include "EngineTimer.h"
#include "StepRing.h"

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

std::mutex g_LoggedLock;
std::vector<std::string> g_Logged;
void KeepLogged(const char* text, bool)
{
    std::lock_guard lock(g_LoggedLock);
    g_Logged.emplace_back(text);
}
bool Logged(const std::string& start)
{
    std::lock_guard lock(g_LoggedLock);
    for (const std::string& line : g_Logged)
        if (line.rfind(start, 0) == 0)
            return true;
    return false;
}
} // namespace

TEST(TickSchedule, ATickThatOverrunsIsCountedInTheStatistics)
{
    {
        std::lock_guard lock(g_LoggedLock);
        g_Logged.clear();
    }
    // The log is kept from the open on: a busy machine may make the first ticks
    // skip, and the log says so at most once a second.
    SetEngineLogSink(KeepLogged);
    EngineHarness engine({"DEBUG=1"}, EngineClockKind::RealTime);
    ASSERT_TRUE(WaitForEngine([] { return EngineTimerStatistics().ticks > 0; }, 5000))
        << "the statistics count the ticks run";
    const EngineTickStatistics before = EngineTimerStatistics();

    g_SlowTicks.store(1);
    SetEngineTickObserver(SlowTickOnce);
    ASSERT_TRUE(WaitForEngine([&] { return g_SlowTicks.load() < 0 && EngineTimerStatistics().ticks > before.ticks + 1; },
                              5000));
    SetEngineTickObserver(nullptr);

    const EngineTickStatistics after = EngineTimerStatistics();
    // 35 ms from a slot on: the next three slots have passed when the tick ends.
    EXPECT_GE(after.skippedTicks - before.skippedTicks, 3u);
    EXPECT_GT(after.ticks, before.ticks);
    engine.Send("@-\r");
    EXPECT_EQ(engine.Receive(1), "\r") << "the engine ticks on";

    // The engine's log (the library's log window) shows the running count.
    EXPECT_TRUE(Logged("Takte ausgelassen: "));
    SetEngineLogSink(nullptr);

    dx_comm_close();
    const std::string log = ReadWholeFileText(engine.File("dralbex.deb"));
    EXPECT_NE(log.find("++++ Ticks skipped: "), std::string::npos) << log;
    EXPECT_NE(log.find("--- Takte ausgelassen: "), std::string::npos) << log;
    // The counts of the whole session close the file.
    const size_t total = log.rfind("--- Takte: ");
    ASSERT_NE(total, std::string::npos) << log;
    EXPECT_NE(log.find(", davon ausgelassen: ", total), std::string::npos) << log;
}

TEST(TickSchedule, StatisticsStartFromNothingWithEachOpen)
{
    {
        EngineHarness engine({}, EngineClockKind::RealTime);
        g_SlowTicks.store(1);
        SetEngineTickObserver(SlowTickOnce);
        // However late a busy machine runs the thread: the slow tick and the one after it.
        ASSERT_TRUE(WaitForEngine([] { return g_SlowTicks.load() < 0; }, 10000));
        SetEngineTickObserver(nullptr);
        EXPECT_GE(EngineTimerStatistics().skippedTicks, 3u) << "35 ms from a slot on";
    }
    // The next open counts from nothing; on the test's clock no tick of its own
    // comes late, so nothing but a carried count could show.
    EngineHarness engine;
    EXPECT_EQ(EngineTimerStatistics().skippedTicks, 0u);
    const uint64_t ticks = EngineTimerStatistics().ticks;
    EXPECT_LT(ticks, 3u) << "the first engine's ticks are not counted on";
    PassEngineTime(50);
    EXPECT_GE(EngineTimerStatistics().ticks, ticks + 5);
    EXPECT_EQ(EngineTimerStatistics().skippedTicks, 0u);
}

namespace {
std::atomic<int64_t> g_EarliestNs{INT64_MAX};
std::atomic<int> g_Observed{0};
void KeepEarliest(int64_t latenessNs)
{
    int64_t seen = g_EarliestNs.load();
    while (latenessNs < seen && !g_EarliestNs.compare_exchange_weak(seen, latenessNs)) {
    }
    g_Observed.fetch_add(1);
}
} // namespace

// The tick wakes before its slot and spins to it: it still never runs early.
TEST(TickSchedule, AnEarlyWakeUpNeverRunsTheTickBeforeItsSlot)
{
    SetEngineTickWakeEarly(5000);
    EXPECT_EQ(EngineTickWakeEarly(), 2000) << "clamped";
    EngineHarness engine({}, EngineClockKind::RealTime);
    g_EarliestNs.store(INT64_MAX);
    g_Observed.store(0);
    SetEngineTickObserver(KeepEarliest);
    // A number of ticks, not a stretch of time: a busy machine runs the thread late.
    EXPECT_TRUE(WaitForEngine([] { return g_Observed.load() > 3; }, 10000));
    SetEngineTickObserver(nullptr);
    SetEngineTickWakeEarly(DEFAULT_TICK_WAKE_EARLY_US);
    EXPECT_GE(g_EarliestNs.load(), 0);
}

namespace {
// The process's locked memory in KB, as the kernel counts it.
long LockedKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmLck:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

// The address sanitizer's run-time answers mlock with success and locks
// nothing, so what is locked cannot be seen under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMlockIsNoOp = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMlockIsNoOp = true;
#else
constexpr bool kMlockIsNoOp = false;
#endif
#else
constexpr bool kMlockIsNoOp = false;
#endif
} // namespace

TEST(TickMemory, OnlyTheEnginesOwnWorkingMemoryIsLocked)
{
    if (kMlockIsNoOp)
        GTEST_SKIP() << "the address sanitizer's mlock locks nothing";
    const long before = LockedKb();
    ASSERT_GE(before, 0) << "no VmLck in /proc/self/status";
    {
        EngineHarness engine({}, EngineClockKind::RealTime);
        // The thread locks its stack before its first tick.
        EXPECT_TRUE(WaitForEngine([] { return EngineTimerStatistics().ticks > 0; }, 10000));
        if (!EngineTimerStatistics().stackLocked)
            GTEST_SKIP() << "this process may not lock memory";
        const long open = LockedKb();
        // The step ring and the command ring the tick works in, and its stack.
        const long rings = long(sizeof(StepRingBlock) + COMMAND_RING_SIZE) / 1024;
        EXPECT_GE(open - before, rings);
        EXPECT_LT(open - before, rings + 1024);

        // Nothing the host allocates afterwards is locked with it.
        std::vector<char> large(32u << 20);
        std::memset(large.data(), 1, large.size());
        EXPECT_EQ(LockedKb(), open);
    }
    EXPECT_EQ(LockedKb(), before) << "closing the engine unlocks what it locked";
}

TEST(TickMemory, ARangeIsLockedAndUnlockedByWholePages)
{
    if (kMlockIsNoOp)
        GTEST_SKIP() << "the address sanitizer's mlock locks nothing";
    std::vector<char> buffer(300000, 7);
    const long before = LockedKb();
    if (!LockEngineMemory(buffer.data() + 5, buffer.size() - 10))
        GTEST_SKIP() << "this process may not lock memory";
    const long locked = LockedKb() - before;
    EXPECT_GE(locked, 292);   // every page the range touches
    EXPECT_LE(locked, 300);
    EXPECT_EQ(buffer[5], 7) << "the contents stay";
    UnlockEngineMemory(buffer.data() + 5, buffer.size() - 10);
    EXPECT_EQ(LockedKb(), before);
}
