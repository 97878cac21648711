// The byte channel: routing, flow control and the rings' edge cases.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <regex>
#include <thread>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineLog.h"

TEST(EngineChannel, NoReplyByteForHalfASecondAfterOpen)
{
    EngineHarness engine;
    EXPECT_EQ(Printable(engine.ReceiveFor(500)), "");
}

TEST(EngineChannel, ImmediateLinesAreAcknowledgedWhateverIsQueued)
{
    EngineHarness engine;
    RunConversation(engine, {
        {"@-\r", "\r"},
        {"@R\r", "\r"},
        {"@-\r@R\r", "\r\r"},
    });
}

TEST(EngineChannel, RoutesAtLinesIntoTheImmediateRing)
{
    struct Case {
        const char* sent;
        int immediate;
        int command;
    };
    const Case cases[] = {
        {"@M1\r", 4, 0},          // the whole line with its CR
        {"@M1\rX", 4, 1},         // the next byte goes to the command ring again
        {"AB@C\r", 3, 2},         // from '@' on, the rest of the line is immediate
        {"G1\r", 0, 3},
    };
    for (const Case& c : cases) {
        EngineHarness engine;
        std::lock_guard hold(EngineCycleLock());   // the interpreters stay still
        engine.Send(c.sent);
        EXPECT_EQ(ImmediateCount(), c.immediate) << Printable(c.sent);
        EXPECT_EQ(CommandCount(), c.command) << Printable(c.sent);
    }
}

TEST(EngineChannel, ThrottlesOnceAbove64500AndReleasesOnceBelow50000)
{
    EngineHarness engine;
    std::lock_guard hold(EngineCycleLock());
    engine.Send(std::string(THROTTLE_ABOVE, 'A'));
    EXPECT_EQ(Printable(engine.ReceiveFor(30)), "") << "64,500 queued bytes do not throttle";
    engine.Send("A");
    EXPECT_EQ(Printable(engine.ReceiveFor(30)), "<3>") << "the 64,501st byte throttles";
    engine.Send(std::string(200, 'A'));
    EXPECT_EQ(Printable(engine.ReceiveFor(30)), "") << "throttled once only";

    // The release, as the interpreters see it when they take bytes.
    while (CommandCount() > RELEASE_BELOW)
        ReadCommandByte();
    EXPECT_EQ(Printable(engine.ReceiveFor(30)), "") << "50,000 left is not yet below";
    ReadCommandByte();
    EXPECT_EQ(Printable(engine.ReceiveFor(30)), "<2>");
    for (int i = 0; i < 100; ++i)
        ReadCommandByte();
    EXPECT_EQ(Printable(engine.ReceiveFor(30)), "") << "released once only";
}

TEST(EngineChannel, FullCommandRingKeepsWhatIsQueued)
{
    EngineHarness engine;
    std::lock_guard hold(EngineCycleLock());
    std::string stream;
    for (int i = 0; i < COMMAND_RING_SIZE; ++i)
        stream += static_cast<char>('a' + i % 26);
    engine.Send(stream);
    engine.Send("XYZ");   // a host that ignores byte 3
    EXPECT_EQ(CommandCount(), COMMAND_RING_SIZE);
    std::string taken;
    while (CommandAvailable())
        taken += static_cast<char>(ReadCommandByte());
    EXPECT_EQ(taken, stream);
}

TEST(EngineChannel, EmptyReplyRingGivesZeroAndStaysEmpty)
{
    EngineHarness engine;
    std::lock_guard hold(EngineCycleLock());
    EXPECT_EQ(dx_comm_avail(), 0);
    EXPECT_EQ(dx_comm_getc(), 0);
    EXPECT_EQ(dx_comm_getc(), 0);
    EXPECT_EQ(ReplyCount(), 0);
    PutReplyString("ok\r");
    EXPECT_EQ(Printable(engine.Receive(3)), "ok<CR>");
    EXPECT_EQ(dx_comm_loop(), 1);
}

TEST(EngineChannel, ReplyThatDoesNotFitIsDroppedWhole)
{
    EngineHarness engine;
    std::lock_guard hold(EngineCycleLock());
    PutReplyString(std::string(1000, 'a').c_str());
    PutReplyString(std::string(100, 'b').c_str());
    PutReplyString("ok\r");
    EXPECT_EQ(ReplyCount(), 1003);
    EXPECT_EQ(ChannelReplyStatistics().droppedReplies, 1u);
    EXPECT_EQ(ChannelReplyStatistics().droppedBytes, 100u);
    const std::string got = engine.Receive(1003);
    EXPECT_EQ(got, std::string(1000, 'a') + "ok\r");
}

TEST(EngineChannel, UnreadAnswersHoldBackTheQueriesBehindThem)
{
    // A host that writes 100 "@I" and leaves the answers unread: the engine
    // answers while the reply ring has room for an answer, the queries behind
    // wait in their ring (those that found it full are refused in their place),
    // and no answer is lost: once the host reads, each query has its one
    // answer, whole and in order.
    EngineHarness engine;
    {
        std::lock_guard hold(EngineCycleLock());
        for (int i = 0; i < 100; ++i)
            engine.Send("@I\r");
    }
    PassEngineTime(200);
    {
        std::lock_guard hold(EngineCycleLock());
        EXPECT_GT(ImmediateCount(), 0) << "the queries wait for the host to read";
        EXPECT_GE(ReplyCount(), 12 * 68) << "the reply ring is filled with whole answers";
    }
    const std::string got = engine.Receive(85 * 68 + 15 * 5, 5000);
    const std::regex answer("@I,[0-9A-F]{64}\r");
    size_t at = 0;
    int answered = 0, refused = 0;
    while (at < got.size()) {
        if (got.compare(at, 5, "*022\r") == 0) {
            ++refused;
            at += 5;
        } else {
            ASSERT_TRUE(std::regex_match(got.substr(at, 68), answer)) << "at " << at << ": " << Printable(got.substr(at, 68));
            ++answered;
            at += 68;
        }
    }
    EXPECT_EQ(answered + refused, 100) << Printable(got);
    EXPECT_EQ(answered, 85) << "the immediate ring holds 85 such lines";
    EXPECT_EQ(ChannelReplyStatistics().droppedReplies, 0u);
    RunConversation(engine, {{"@M\r", "@M00\r"}});
}

TEST(EngineChannel, ImmediateLineThatDoesNotFitIsDroppedWholeAndAnswered)
{
    // 85 lines of three bytes leave one byte of the 256: the next "@M" does not
    // fit. Were its '@' queued, the query after it would read "@@M" and set the
    // machine referenced; path mode must stay refused.
    EngineHarness engine;
    std::string flood;
    for (int i = 0; i < 85; ++i)
        flood += "@-\r";
    {
        std::lock_guard hold(EngineCycleLock());
        engine.Send(flood);
        engine.Send("@M\r");
        EXPECT_EQ(ImmediateCount(), 255);
    }
    RunConversation(engine, {
        {"", std::string(85, '\r') + "*022\r"},
        {"@M\r", "@M00\r"},
        {"@M2\r", "*041\r"},
        {"@+\r", "@+p0o0s0g-\r"},
    });
}

TEST(EngineChannel, HundredQueriesAtOnceAreEachAnsweredInOrder)
{
    EngineHarness engine;
    {
        std::lock_guard hold(EngineCycleLock());
        for (int i = 0; i < 100; ++i)
            engine.Send("@N\r");
        engine.Send("@M2\r");
    }
    // The 85 that fit are answered, then each dropped one in its place.
    const std::string expected = [] {
        std::string s;
        for (int i = 0; i < 85; ++i)
            s += "@N0\r";
        for (int i = 85; i < 101; ++i)
            s += "*022\r";
        return s;
    }();
    RunConversation(engine, {{"", expected}});
    // Once the ring has drained, lines fit again and nothing was joined.
    RunConversation(engine, {{"@N\r@M2\r", "@N0\r*041\r"}});
}

TEST(EngineChannel, ReopenLeavesNothingOfTheClosedSession)
{
    struct Case {
        const char* name;
        const char* beforeClose;   // written, never read
        const char* query;
        const char* answer;
    };
    const Case cases[] = {
        {"an unread reply", "@M\r", "@M\r", "@M00\r"},
        {"a partial immediate line", "@M", "@M\r", "@M00\r"},
        {"a partial command line", "#PX,5", "&PX\r", "&PX,0\r"},
        {"queued command lines", "#PX,5\r#PY,7\r", "&PY\r", "&PY,0\r"},
    };
    for (const Case& c : cases) {
        EngineHarness engine;
        {
            std::lock_guard hold(EngineCycleLock());   // nothing of it is executed
            engine.Send(c.beforeClose);
        }
        if (std::string(c.name) == "an unread reply") {
            ASSERT_TRUE(WaitForEngine([] { return ReplyCount() > 0; }, 1000));
        }
        dx_comm_close();
        EXPECT_EQ(dx_comm_avail(), 0) << c.name;
        engine.Send("@M\r");   // written while closed: lost
        dx_comm_open();
        EXPECT_EQ(ImmediateCount() + CommandCount() + ReplyCount(), 0) << c.name;
        RunConversation(engine, {{c.query, c.answer}});
    }
}

TEST(EngineChannel, ReopenWhileAnotherThreadWritesAndReads)
{
    EngineHarness engine({}, EngineClockKind::RealTime);
    std::atomic<bool> stop{false};
    std::thread host([&] {
        while (!stop.load()) {
            dx_comm_puts("@X\r");
            while (dx_comm_avail())
                dx_comm_getc();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
    });
    for (int i = 0; i < 8; ++i) {
        dx_comm_close();
        dx_comm_open();
    }
    stop.store(true);
    host.join();
    dx_comm_close();
    dx_comm_open();
    RunConversation(engine, {{"@M\r", "@M00\r"}});
}

TEST(EngineChannel, ReplyBeforeTheTimerStartedIsDropped)
{
    // Closed channel, link status 0: nothing may be queued.
    PutReplyString("early\r");
    PutReplyByte(13);
    EngineError(5);
    EngineHarness engine;
    EXPECT_EQ(Printable(engine.ReceiveFor(100)), "");
}

TEST(EngineChannel, AfterAllocationFailureNoRingIsTouched)
{
    SimulateRingAllocationFailure(true);
    {
        EngineHarness engine;   // error 22 is raised before replies can be queued
        engine.Send(std::string(70000, 'A'));
        engine.Send("@-\r");
        EXPECT_EQ(CommandCount(), 0);
        EXPECT_EQ(dx_comm_avail(), 0);
        EXPECT_EQ(dx_comm_getc(), 0);
        EXPECT_EQ(Printable(engine.ReceiveFor(50)), "");
    }
    SimulateRingAllocationFailure(false);
    EngineHarness engine;
    RunConversation(engine, {{"@-\r", "\r"}});
}

TEST(EngineChannel, ReopensAsAFreshEngine)
{
    for (int round = 0; round < 3; ++round) {
        EngineHarness engine;
        RunConversation(engine, {{"@-\r", "\r"}});
    }
}

TEST(EngineChannel, SecondOpenWithoutCloseStartsAfresh)
{
    EngineHarness engine({"SQ=1", "I221=889,6,0"});
    engine.SetPin(10, true);
    EXPECT_EQ(Printable(engine.Receive(1)), "<6>");
    dx_comm_open();
    // A fresh engine reports the input that is active when it starts.
    RunConversation(engine, {{"@-\r", "\x06\r"}});
}
