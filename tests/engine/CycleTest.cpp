// The cycle's supervision, position reports and events, seen from the host.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineLog.h"
#include "EngineTimer.h"
#include "SignalMap.h"
#include "StepRing.h"
#include "Engine.h"

namespace {

// Queues a slow move of X in the plus direction: `steps` steps of about 100 ms.
void QueueSlowMove(int steps)
{
    // Held over the whole fill, so that no cycle starts on a half-built queue.
    std::lock_guard hold(EngineCycleLock());
    PushSpecialEntry(SK_RICHTUNG, 3);
    // The second argument counts units of 1.6 microseconds: 62500 * 1.6 = 100000 microseconds.
    // Forty such steps last four seconds, far longer than the waits in the tests that use them.
    for (int i = 0; i < steps; ++i)
        PushStep(3, 62500, 0);
}

// Waits for the condition in engine time under a driven clock and in real time otherwise. The
// condition is a plain function pointer, so a lambda passed here cannot capture; what it needs
// must be reachable globally.
bool WaitFor(bool (*condition)(), int ms)
{
    if (EngineClockDriven()) {
        // The condition is tested before each tick, so one that already holds uses up no engine
        // time.
        for (int passed = 0; passed <= ms; passed += ENGINE_TICK_MS) {
            if (condition())
                return true;
            StepEngine();
        }
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

bool Moving()
{
    std::lock_guard hold(EngineCycleLock());
    return IsMoving() != 0;
}

} // namespace

TEST(EngineCycle, PositionReportsOnlyOnChange)
{
    struct Case {
        const char* possend;
        const char* expected;
    };
    // With 100 only the changed axis is reported, with 101 all four axes, including those still at
    // zero. The comparison is exact, so a second report of the same position would fail.
    const Case cases[] = {
        {"POSSEND=0", ""},
        {"POSSEND=100", "!X1234<CR>"},
        {"POSSEND=101", "!X1234Y0Z0U0<CR>"},
    };
    for (const Case& c : cases) {
        EngineHarness engine({c.possend});
        EXPECT_EQ(Printable(engine.ReceiveFor(450)), "") << c.possend << ": a machine at rest sends nothing";
        {
            std::lock_guard hold(EngineCycleLock());
            SetEngineAxisPosition(0, 1234);
        }
        EXPECT_EQ(Printable(engine.ReceiveFor(600)), c.expected) << c.possend;
    }
}

TEST(EngineCycle, AFullReplyRingHoldsBackPositionReportsButNotEvents)
{
    EngineHarness engine({"POSSEND=100", "SQ=1", "I221=889,6,0"});
    {
        // A host that has not read for a while: one byte of room is left.
        std::lock_guard hold(EngineCycleLock());
        // The report "!X1234" with its CR needs seven bytes and cannot fit into the one left, but
        // a single event byte can.
        PutReplyString(std::string(REPLY_RING_SIZE - 1, 'a').c_str());
        SetEngineAxisPosition(0, 1234);
    }
    engine.SetPin(10, true);
    PassEngineTime(500);
    const std::string got = engine.Receive(REPLY_RING_SIZE);
    ASSERT_EQ(got.size(), static_cast<size_t>(REPLY_RING_SIZE));
    EXPECT_EQ(Printable(got.substr(REPLY_RING_SIZE - 1)), "<6>") << "the event still found its byte";
    // The report is held back before it is tried; a failed attempt would have counted as a dropped
    // reply. The change stays pending until there is room.
    EXPECT_EQ(ChannelReplyStatistics().droppedReplies, 0u) << "no report was tried into the full ring";
    EXPECT_EQ(Printable(engine.ReceiveFor(600)), "!X1234<CR>") << "once read, the position follows";
}

TEST(EngineCycle, SingleByteEventsFollowTheirInputs)
{
    // An input line gives port, bit and inversion. In these tests bit 6 follows pin 10, bit 5 pin
    // 12 and bit 4 pin 13.
    EngineHarness engine({"SQ=3", "I221=889,6,0", "I222=889,5,0"});
    // Each event is awaited (a busy machine delays the cycle), then nothing more.
    engine.SetPin(10, true);
    EXPECT_EQ(Printable(engine.Receive(1) + engine.ReceiveFor(60)), "<6>");
    engine.SetPin(12, true);
    EXPECT_EQ(Printable(engine.Receive(1) + engine.ReceiveFor(60)), "<8>");
    engine.SetPin(10, false);
    engine.SetPin(12, false);
    EXPECT_EQ(Printable(engine.Receive(2) + engine.ReceiveFor(60)), "<7><9>");
}

TEST(EngineCycle, EventBytesOffWithoutTheirSqBit)
{
    // Bit 0 of SQ is the one input 221 needs: the same input sends its byte with SQ=1 but not with
    // SQ=2.
    EngineHarness engine({"SQ=2", "I221=889,6,0"});
    engine.SetPin(10, true);
    EXPECT_EQ(Printable(engine.ReceiveFor(60)), "");
}

TEST(EngineCycle, EdgeMessages)
{
    struct Case {
        const char* kbsig;
        int pin;
        std::string rising, falling;
    };
    // The falling message is the rising number plus 256: 481 + 256 = 737 and 552 + 256 = 808.
    const Case cases[] = {
        {"KBSIG=0", 12, "", ""},                       // input 181 needs KBSIG
        {"KBSIG=1", 12, "=481\r", "=737\r"},
        {"KBSIG=0", 13, "=552\r", "=808\r"},         // input 179 always reports
    };
    for (const Case& c : cases) {
        EngineHarness engine({c.kbsig, "SQ=0", "I181=889,5,0", "I179=889,4,0"});
        // Each edge is awaited (a busy machine delays the cycle), then nothing more.
        engine.SetPin(c.pin, true);
        // Where no message is expected this receives zero bytes, and only the 60 ms of silence are
        // checked.
        std::string got = engine.Receive(c.rising.size()) + engine.ReceiveFor(60);
        EXPECT_EQ(Printable(got), Printable(c.rising)) << c.kbsig << " pin " << c.pin << " on";
        engine.SetPin(c.pin, false);
        got = engine.Receive(c.falling.size()) + engine.ReceiveFor(60);
        EXPECT_EQ(Printable(got), Printable(c.falling)) << c.kbsig << " pin " << c.pin << " off";
    }
}

TEST(EngineCycle, InputsAlreadyActiveAtStartRaiseNoEdge)
{
    // The level found at start is the baseline for edges, so an input active from the beginning is
    // not reported as a change.
    EngineHarness engine({"SQ=0", "I179=889,6,1"});   // inverted: active while the pin is off
    EXPECT_EQ(Printable(engine.ReceiveFor(100)), "");
}

TEST(EngineCycle, LimitSwitchWhileMoving)
{
    struct Case {
        const char* esramp;
        bool queueKept;
    };
    // ESRAMP decides how the motion ends: with 0 the queue is thrown away at once, with 1 it is
    // kept and a brake request is raised. The error is 33 either way.
    for (const Case c : {Case{"ESRAMP=0", false}, Case{"ESRAMP=1", true}}) {
        EngineHarness engine({c.esramp, "SQ=0", "I243=889,6,0"});
        QueueSlowMove(40);
        // The switch must close during motion; closed beforehand it raises nothing, as the next
        // test shows.
        ASSERT_TRUE(WaitFor(Moving, 500));
        engine.SetPin(10, true);
        EXPECT_EQ(Printable(engine.ReceiveFor(100)), "*033<CR>") << c.esramp;
        std::lock_guard hold(EngineCycleLock());
        // The move would run for four seconds, so an empty queue after about 100 ms can only have
        // been dropped.
        EXPECT_EQ(QueuedEntries() > 0, c.queueKept) << c.esramp;
        EXPECT_EQ(ProcessEngine().g_BrakeRequest, c.queueKept) << c.esramp;
    }
}

TEST(EngineCycle, LimitAlreadyActiveBeforeTheMoveRaisesNothing)
{
    EngineHarness engine({"SQ=0", "I243=889,6,0"});
    engine.SetPin(10, true);
    // Lets the engine see the closed switch at rest, so the move brings no new edge.
    engine.ReceiveFor(50);
    QueueSlowMove(5);
    EXPECT_EQ(Printable(engine.ReceiveFor(200)), "");
}

TEST(EngineCycle, CommonLimitInputRaises62)
{
    EngineHarness engine({"SQ=0", "I229=889,6,0"});
    QueueSlowMove(40);
    ASSERT_TRUE(WaitFor(Moving, 500));
    engine.SetPin(10, true);
    EXPECT_EQ(Printable(engine.ReceiveFor(100)), "*062<CR>");
}

TEST(EngineCycle, StopInputWhileMovingRaises40Once)
{
    EngineHarness engine({"SQ=0", "I254=889,6,0"});
    engine.SetPin(10, true);
    EXPECT_EQ(Printable(engine.ReceiveFor(60)), "") << "at rest nothing happens";
    // Unlike the limit switch, the stop input counts by its level: it was already active before
    // the move and still raises the error as soon as motion starts. Further cycles with the input
    // still active must not repeat it.
    QueueSlowMove(10);
    EXPECT_EQ(Printable(engine.ReceiveFor(300)), "*040<CR>");
}

TEST(EngineCycle, DriveNotReadyWhileMovingRaises14)
{
    EngineHarness engine({"SQ=0", "RDYTO=20", "I223=889,6,0"});
    QueueSlowMove(40);
    ASSERT_TRUE(WaitFor(Moving, 500));
    engine.SetPin(10, true);
    EXPECT_EQ(Printable(engine.ReceiveFor(200)), "*014<CR>");
    // Left alone, the forty steps would go on for four seconds, so standing still within 500 ms
    // means they were discarded.
    EXPECT_TRUE(WaitFor([] { return !Moving(); }, 500)) << "the queued motion is dropped";
}

TEST(EngineCycle, ADriveNotReadyShorterThanRdytoRaisesNothing)
{
    EngineHarness engine({"SQ=0", "RDYTO=200", "I223=889,6,0"});
    QueueSlowMove(40);
    ASSERT_TRUE(WaitFor(Moving, 500));
    engine.SetPin(10, true);
    EXPECT_EQ(Printable(engine.ReceiveFor(120)), "") << "120 ms of 200";
    engine.SetPin(10, false);
    // The silence outlasts the rest of the 200 ms, so a signal that goes away in time cancels the
    // supervision instead of merely delaying the error.
    EXPECT_EQ(Printable(engine.ReceiveFor(300)), "");
    EXPECT_TRUE(Moving());
    engine.SetPin(10, true);
    EXPECT_EQ(Printable(engine.ReceiveFor(400)), "*014<CR>") << "the time starts again with the new signal";
}

TEST(EngineCycle, TheStartUpWaitIsLeftOutOnlyWithRes12AndInput220Unmapped)
{
    struct Case {
        std::vector<std::string> lines;
        uint32_t queued;
    };
    // Both conditions are needed: RES12=1 alone removes the wait entry, but mapping input 220
    // brings it back.
    const Case cases[] = {
        {{"RES12=0"}, 1},
        {{"RES12=1"}, 0},
        {{"RES12=1", "I220=889,6,0"}, 1},
    };
    for (const Case& c : cases) {
        EngineHarness engine(c.lines);
        // The queue is inspected straight after the start, before this test lets engine time pass
        // and the entry could be used up.
        std::lock_guard hold(EngineCycleLock());
        EXPECT_EQ(QueuedEntries(), c.queued) << c.lines.back();
        if (c.queued) {
            EXPECT_EQ(ProcessEngine().NextEntryKind(), static_cast<uint32_t>(SK_WARTE_50MS)) << c.lines.back();
        }
    }
}

TEST(EngineCycle, PositionReachedByteWhenAMotionEnds)
{
    EngineHarness engine({"PS=1"});
    {
        // Mode, direction and steps go in under one lock, so the motion cannot begin before the
        // mode is set.
        std::lock_guard hold(EngineCycleLock());
        ProcessEngine().EngineMode = 1;
        PushSpecialEntry(SK_RICHTUNG, 3);
        for (int i = 0; i < 20; ++i)
            PushStep(3, 1000, 0);
    }
    // Twenty steps of 1.6 ms take 32 ms, so the window covers the end of the motion and shows that
    // the byte comes once.
    EXPECT_EQ(Printable(engine.ReceiveFor(300)), "<1>");
    std::lock_guard hold(EngineCycleLock());
    EXPECT_EQ(GetEngineAxisPosition(0), 20);
    EXPECT_TRUE(IsOutputOn(231));
    EXPECT_FALSE(IsOutputOn(251));
}

TEST(EngineCycle, StepsRunInRealTime)
{
    // The product's clock: a bound from below holds on a busy machine too.
    EngineHarness engine({}, EngineClockKind::RealTime);
    // Taken before the steps are queued, so the measured time cannot come out shorter than the
    // motion itself.
    const auto start = std::chrono::steady_clock::now();
    {
        // The mask 12 steps the second axis, where 3 in the other tests steps the first.
        std::lock_guard hold(EngineCycleLock());
        // 100 steps of 1.6 ms: 160 ms of motion.
        for (int i = 0; i < 100; ++i)
            PushStep(12, 1000, 0);
    }
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard hold(EngineCycleLock());
        return GetEngineAxisPosition(1) == 100;
    }, 2000));
    const auto took = std::chrono::steady_clock::now() - start;
    // Only the lower bound is checked, with 60 ms of slack below the nominal time; the 2000 ms
    // above are just a timeout.
    EXPECT_GE(took, std::chrono::milliseconds(100));
}

namespace {
// The next tick stalls until the test lets it go (or five seconds pass): the
// stall lasts as long as the test needs, however late a busy machine wakes it.
std::atomic<int> g_StallTicks{0};
// Atomic because the observer runs on the timer's thread while the test's thread sets and reads
// the flags.
std::atomic<bool> g_Stalled{false};
std::atomic<bool> g_Release{false};
void StallOnce(int64_t)
{
    // fetch_sub returns the value before the subtraction, so only the tick that takes the counter
    // from 1 to 0 stalls. Later ticks find 0 or less and pass, including those of the replacement
    // timer.
    if (g_StallTicks.fetch_sub(1) != 1)
        return;
    g_Stalled.store(true);
    for (int i = 0; i < 5000 && !g_Release.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

TEST(EngineCycle, WatchdogRestartsAStalledTimer)
{
    // Needs the real timer: a driven clock ticks from within the test's own calls, and the stall
    // would block the test itself. DEBUG=1 provides the log read at the end.
    EngineHarness engine({"DEBUG=1"}, EngineClockKind::RealTime);
    engine.Send("@-\r");
    EXPECT_EQ(Printable(engine.Receive(1)), "<CR>");
    // Both flags are cleared before the observer goes in; a release left standing would end the
    // stall at once.
    g_Stalled.store(false);
    g_Release.store(false);
    g_StallTicks.store(1);
    SetEngineTickObserver(StallOnce);
    ASSERT_TRUE(WaitFor([] { return g_Stalled.load(); }, 2000));
    // More than the watchdog's 200 ms; later is as good.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    // Removed before the restart so that the new timer does not call it. The stalled tick is
    // already inside and stays there until g_Release.
    SetEngineTickObserver(nullptr);
    engine.Send("@-\r");   // its CR finds the timer stalled
    EXPECT_EQ(Printable(engine.Receive(1)), "<CR>");
    g_Release.store(true);
    engine.Send("@-\r");
    EXPECT_EQ(Printable(engine.Receive(1)), "<CR>") << "the new timer ticks";
    const std::string log = ReadWholeFileText(engine.File("dralbex.deb"));
    EXPECT_NE(log.find("++++ Reset MMTimer\n"), std::string::npos) << log;
}

TEST(EngineCycle, RestartReloadsAndKeepsTheStepsRunning)
{
    EngineHarness engine({"DEBUG=1"});
    PassEngineTime(300);   // the clocks run on
    {
        std::lock_guard hold(EngineCycleLock());
        // Mode 1 and output 5 differ from the state after a start, so the checks below can tell
        // that the restart really reset them.
        ProcessEngine().EngineMode = 1;
        SetOutput(5);
        // The flag is a request: the engine clears it once the restart is done, which is what the
        // wait below looks for.
        ProcessEngine().g_EngineRestart = true;
    }
    ASSERT_TRUE(WaitFor([] {
        std::lock_guard hold(EngineCycleLock());
        return !ProcessEngine().g_EngineRestart;
    }, 1000));
    {
        std::lock_guard hold(EngineCycleLock());
        EXPECT_EQ(ProcessEngine().EngineMode, 0);
        EXPECT_FALSE(IsOutputOn(5));
        EXPECT_TRUE(IsOutputOn(255));
        // Twenty steps of 625 * 1.6 microseconds make 20 ms of motion. If the step clock were out
        // of line with the engine clock, the position would not reach 20 in time.
        for (int i = 0; i < 20; ++i)
            PushStep(3, 625, 0);
    }
    EXPECT_TRUE(WaitFor([] {
        std::lock_guard hold(EngineCycleLock());
        return GetEngineAxisPosition(0) == 20;
    }, 1000)) << "the step clock stays comparable with the restarted engine clock";
    const std::string log = ReadWholeFileText(engine.File("dralbex.deb"));
    EXPECT_NE(log.find("--- ======= \n--- Restart \n--- ======= \n"), std::string::npos) << log;
}
