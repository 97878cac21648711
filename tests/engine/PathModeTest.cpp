// Conversations of path mode: streamed lines without acknowledgements, the
// executed-command counter, flow control, input waits, dwells, outputs and arcs.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineInterpreters.h"
#include "EngineParams.h"
#include "PathMode.h"
#include "PointMode.h"
#include "SignalMap.h"
#include "StepRing.h"
#include "Engine.h"

namespace {

const std::vector<Exchange> ENTER_PATH_MODE = {{"@@\r", "\r"}, {"@M2\r", "\r"}};

// An engine opened for a path-mode conversation. The speed number, move kind
// and countdown survive mode changes, but not an open: each test starts fresh.
using PathEngine = EngineHarness;

// Asks `query` until it is answered with `expected` or `ms` have passed; returns
// the last answer.
std::string AskUntil(EngineHarness& engine, const std::string& query, const std::string& expected, int ms)
{
    // The engine's clock (EngineClockSourceMs) is the one that counts, driven or not.
    const int64_t until = EngineClockSourceMs() + ms;
    std::string got;
    do {
        engine.Send(query);
        got = engine.Receive(expected.size(), 200);
        if (got == expected)
            break;
        got += engine.ReceiveFor(20);
    } while (EngineClockSourceMs() < until);
    return Printable(got);
}

// An engine whose cycles the test runs itself, as fast as it likes: the timer's
// cycles are held off, and every queued entry is executed at once after each
// cycle, so that every move runs to its end before the next line.
class DrivenEngine {
public:
    explicit DrivenEngine(const std::vector<std::string>& parameters = {})
        : m_engine(parameters), m_hold(EngineCycleLock())
    {
        m_engine.Send("@@\r@M2\r");
        Cycles(2);
        EXPECT_EQ(Printable(Replies()), "<CR><CR>");
        EXPECT_EQ(ProcessEngine().EngineMode, 2);
    }
    void Send(const std::string& bytes) { m_engine.Send(bytes); }
    void SetPin(int pin, bool on) { m_engine.SetPin(pin, on); }
    // One engine cycle without executing anything it queued.
    void Cycle() { EngineCycle(); }
    void Cycles(int n)
    {
        for (int i = 0; i < n; ++i) {
            EngineCycle();
            ExecuteQueue();
        }
    }
    // Cycles until the path is idle with nothing left to read.
    void RunToIdle(int maxCycles = 200000)
    {
        for (int i = 0; i < maxCycles; ++i) {
            Cycles(1);
            if (ProcessEngine().g_PathState == PATH_IDLE && !CommandAvailable() && QueuedEntries() == 0 && !IsMoving())
                return;
        }
        ADD_FAILURE() << "path still busy, state " << ProcessEngine().g_PathState;
    }
    std::string Replies()
    {
        std::string got;
        while (dx_comm_avail())
            got += dx_comm_getc();
        return got;
    }
    static void ExecuteQueue()
    {
        std::lock_guard steps(EngineStepLock());
        while (QueuedEntries() != 0)
            ExecuteSteps();
        ExecuteSteps();   // the empty ring clears the move flag
    }
    static int CountQueued(uint32_t kind)
    {
        int n = 0;
        StepRingBlock* b = ProcessEngine().g_StepRing.load();
        for (uint32_t i = b->readIndex.load(); i != b->writeIndex.load();) {
            i = (i + 1) & STEP_RING_MASK;
            n += b->kind[i] == kind ? 1 : 0;
        }
        return n;
    }

private:
    PathEngine m_engine;
    std::unique_lock<std::mutex> m_hold;
};

TEST(PathMode, StreamedMoveCountsWithoutReplies)
{
    PathEngine engine;
    RunConversation(engine, ENTER_PATH_MODE);
    RunConversation(engine, {{"V1,X1000\rE\r", ""}});
    EXPECT_EQ(AskUntil(engine, "@N\r", "@N1\r", 3000), "@N1<CR>");
    EXPECT_EQ(AskUntil(engine, "@PX\r", "@PX1000\r", 500), "@PX1000<CR>");
}

TEST(PathMode, RefusedLinesAnswerOnlyTheirError)
{
    PathEngine engine;
    RunConversation(engine, ENTER_PATH_MODE);
    RunConversation(engine, {
        {"V401,X10\r", "*002\r"},
        {"X20\r", "*002\r"},     // the refused speed number never indexes the table
        {"V0,X5\r", "*002\r"},
        {"V\r", "*003\r"},
        {"V5\r", "*003\r"},
        {"V1,X10,W5\r", "*012\r"},
        {"L1,Q10\r", "*012\r"},
        {"v1,X10\r", "*031\r"},
        {"\r", "*031\r"},
        {"B\r", "*031\r"},
        {"D\r", "*003\r"},
        {"D256\r", "*043\r"},
        {"D-1\r", "*043\r"},
        {"G1\r", "*003\r"},
        {"G401,5000\r", "*002\r"},
        {"G1,9\r", "*004\r"},
        {"G1,10000001\r", "*004\r"},
        {"AXZ\r", "*046\r"},
        {"A1\r", "*046\r"},
        {"Q\r", "*003\r"},
        {"Q128,1\r", "*009\r"},
        {"Q7\r", "*011\r"},
        {"Q7,2\r", "*011\r"},
        {"W\r", "*003\r"},
        {"W2000000\r", "*045\r"},
        {"W-1\r", "*045\r"},
        {"I\r", "*003\r"},
        {"I256\r", "*066\r"},
        {"I-256\r", "*066\r"},
        {"C0G\r", "*003\r"},
        {"T\r", "*003\r"},
        {"K1\r", "*003\r"},
        {"K401,x10,P100\r", "*002\r"},
        {"K1,x10,W5,P100\r", "*012\r"},
        {"K1,x1000,u5,P100\r", "*003\r"},
        {"K1,x100\r", "*003\r"},
        {"K1,x100,P0\r", "*003\r"},
        {"K1,X0,Y0,P100\r", ""},     // centre at the current point: nothing, no error
    });
    // Accepted lines that queue no motion answer nothing either.
    RunConversation(engine, {
        {"D100\r", ""}, {"G1,2000\r", ""}, {"A03\r", ""}, {"Q7,1\r", ""}, {"W25\r", ""},
        {"I0\r", ""},   {"C01\r", ""},     {"T5\r", ""},  {"E\r", ""},
    });
    EXPECT_EQ(AskUntil(engine, "@N\r", "@N1\r", 1000), "@N1<CR>");
    RunConversation(engine, {{"@PX\r", "@PX0\r"}});   // none of the refused lines moved
}

TEST(PathMode, EveryLineCountsWithInccmZero)
{
    DrivenEngine engine({"INCCM=0"});
    engine.Send("D10\rA00\rQ7,1\rW25\rI0\rE\rG1,2000\rC00\rT3\rK1,x0,y0,P5\rV1,x10\rx5\rK1,x10,P1000000\r");
    engine.RunToIdle();
    // D, A, Q, W, I and the three motion lines; E, G, C and T do not count.
    EXPECT_EQ(GetCommandCounter(), 8);
    EXPECT_EQ(Printable(engine.Replies()), "");
}

TEST(PathMode, MoveLinesInUnitsAndSteps)
{
    DrivenEngine engine;
    struct Case {
        const char* line;
        int32_t x, y;
    };
    const Case cases[] = {
        {"X100\r", 0, 0},           // before any speed number: refused
        {"V1,X200\r", 200, 0},
        {"V1,X1000,y-500\r", 1000, -500},
        {"x-100\r", 900, -500},
        {"L2,Y10\r", 900, 10},
        {"y5,x1\r", 901, 15},
        {"V1,X10,W5\r", 901, 15},   // refused: moves nothing
        {"V1,x5,x7\r", 908, 15},    // an axis given twice moves by its last field
    };
    for (const Case& c : cases) {
        engine.Send(c.line);
        engine.RunToIdle();
        EXPECT_EQ(GetEngineAxisPosition(0), c.x) << Printable(c.line);
        EXPECT_EQ(GetEngineAxisPosition(1), c.y) << Printable(c.line);
    }
}

TEST(PathMode, LongLineKeepsItsFirst97Characters)
{
    DrivenEngine engine;
    const std::string head = "V1,X7" + std::string(92, ',');   // 97 characters
    engine.Send(head + "Y9999\r");
    engine.RunToIdle();
    EXPECT_EQ(GetEngineAxisPosition(0), 7);
    EXPECT_EQ(GetEngineAxisPosition(1), 0);
    EXPECT_EQ(Printable(engine.Replies()), "");
}

TEST(PathMode, DwellQueuesWaitsOf255AtMost)
{
    DrivenEngine engine;
    struct Case {
        const char* line;
        int waits;
    };
    const Case cases[] = {{"W25\r", 0}, {"W100\r", 2}, {"W100000\r", 2000}};
    for (const Case& c : cases) {
        engine.Send(c.line);
        engine.Cycle();
        EXPECT_EQ(DrivenEngine::CountQueued(SK_WARTE_50MS), c.waits) << Printable(c.line);
        engine.RunToIdle();
    }
}

TEST(PathMode, LinesWaitForRoomInTheStepRing)
{
    DrivenEngine engine;
    engine.Send("V1,x60000\rW1000000\r");
    for (int i = 0; i < 20; ++i)
        engine.Cycle();   // nothing executes: the ring fills with the move
    EXPECT_GT(QueuedEntries(), 60000u);
    EXPECT_EQ(CommandCount(), 9) << "the dwell waits for room for its 20,000 waits";
    EXPECT_EQ(GetEngineAxisPosition(0), 0) << "nothing was executed ahead of time";
    engine.RunToIdle();
    EXPECT_EQ(GetEngineAxisPosition(0), 60000);
}

TEST(PathMode, OutputsSwitchAtTheirPlaceInThePath)
{
    DrivenEngine engine({"Q0=890,2,0", "Q7=890,4,0"});
    struct Case {
        const char* line;
        int output;
        int on;
    };
    const Case cases[] = {
        {"Q7,1\r", 7, 1}, {"Q0,1\r", 0, 1}, {"Q7,0\r", 7, 0}, {"Q0,0\r", 0, 0}, {"Q9,1\r", 9, 0},
    };
    for (const Case& c : cases) {
        engine.Send(c.line);
        engine.RunToIdle();
        engine.Cycles(1);   // the cycle applies the step-time outputs
        EXPECT_EQ(IsOutputOn(c.output), c.on) << Printable(c.line);
    }
    EXPECT_EQ(Printable(engine.Replies()), "");
}

TEST(PathMode, CountdownBrakesAtTheEndOfItsMove)
{
    DrivenEngine engine;
    engine.Send("T2\rV1,x100\r");
    engine.Cycles(2);
    EXPECT_EQ(ProcessEngine().g_PathMoveCountdown, 1);
    engine.Send("x100\r");
    engine.Cycles(1);
    EXPECT_EQ(ProcessEngine().g_PathMoveCountdown, -1);   // reached 0 at the end of the second move, braked
    engine.Send("x100\r");
    engine.RunToIdle();
    EXPECT_EQ(GetEngineAxisPosition(0), 300);
}

TEST(PathMode, FlagsLine)
{
    DrivenEngine engine;
    engine.Send("C01\r");
    engine.Cycles(1);
    EXPECT_EQ(ProcessEngine().g_PathContinuous, 0);   // idle clears it in the same pass
    engine.Send("C20\r");
    engine.Cycles(1);
    EXPECT_TRUE(ProcessEngine().g_PathNoRamp);
    engine.Send("C00\r");
    engine.Cycles(1);
    EXPECT_FALSE(ProcessEngine().g_PathNoRamp);
}

TEST(PathMode, SignalLineCountsSwitchOns)
{
    DrivenEngine engine({"BSZ=1"});
    const int32_t before = ProcessEngine().g_SignalSwitchOns[0];
    engine.Send("A01\rA03\rA02\r");
    engine.RunToIdle();
    EXPECT_EQ(ProcessEngine().g_SignalSwitchOns[0] - before, 2);
}

TEST(PathMode, HalfCircleEndsOppositeItsStart)
{
    PathEngine engine;
    // Chords turn by 3.2 degrees: within a corner angle of 30 they pass unbraked.
    RunConversation(engine, {{"#B1,30\r", "\r"}});
    RunConversation(engine, ENTER_PATH_MODE);
    RunConversation(engine, {{"K1,x1000,P3141593\rE\r", ""}});
    EXPECT_EQ(AskUntil(engine, "@N\r", "@N1\r", 12000), "@N1<CR>");
    RunConversation(engine, {{"@PX\r", "@PX2000\r"}, {"@PY\r", "@PY0\r"}});
}

TEST(PathMode, ArcBeyondTheChordTableRunsInBatches)
{
    DrivenEngine engine({"KF=10"});
    // 316 x 181 / 100 x 10 = 5,710 chords.
    engine.Send("K1,x100000,P3141593\r");
    engine.RunToIdle(50000);
    EXPECT_EQ(GetEngineAxisPosition(0), 200000);
    EXPECT_EQ(GetEngineAxisPosition(1), 0);
    EXPECT_EQ(ProcessEngine().g_AxisUnits[0], 200000);
}

TEST(PathMode, ArcPlanes)
{
    struct Case {
        const char* line;
        int32_t x, y, z;
    };
    const Case cases[] = {
        {"K1,y1000,P3141593\r", 0, 2000, 0},    // only Y: I = 0, XY plane
        {"K1,z500,P3141593\r", 0, 0, 1000},     // only Z: XZ plane, X offset 0
        {"K1,Y500,Z500,P-3141593\r", 0, 1000, 1000},
    };
    for (const Case& c : cases) {
        DrivenEngine engine;
        engine.Send(c.line);
        engine.RunToIdle();
        EXPECT_EQ(GetEngineAxisPosition(0), c.x) << Printable(c.line);
        EXPECT_EQ(GetEngineAxisPosition(1), c.y) << Printable(c.line);
        EXPECT_EQ(GetEngineAxisPosition(2), c.z) << Printable(c.line);
    }
}

TEST(PathMode, InputWaitHoldsTheStreamAndFlowControl)
{
    PathEngine engine({"I5=889,6,0"});
    RunConversation(engine, ENTER_PATH_MODE);
    RunConversation(engine, {{"I5\r", ""}}, 100);
    const std::string line = "E" + std::string(96, 'x') + "\r";
    std::string replies;
    for (int i = 0; i < 658; ++i)
        engine.Send(line);
    replies += engine.ReceiveFor(50);
    EXPECT_EQ(Printable(replies), "") << "no byte 3 before the 659th line";
    engine.Send(line.substr(0, 50));
    engine.Send(line.substr(50));
    replies = engine.ReceiveFor(50);
    EXPECT_EQ(Printable(replies), "<3>");
    RunConversation(engine, {{"@N\r", "@N0\r"}, {"@X\r", "@X14\r"}});   // busy while waiting
    engine.SetPin(10, true);
    replies = engine.ReceiveFor(2500);
    EXPECT_EQ(Printable(replies), "<2>");
    EXPECT_EQ(AskUntil(engine, "@N\r", "@N659\r", 10000), "@N659<CR>");
}

TEST(PathMode, StopDuringAnInputWaitEndsIt)
{
    DrivenEngine engine({"I5=889,6,0"});
    engine.Send("I5\rV1,x10\r");
    engine.Cycles(3);
    EXPECT_NE(ProcessEngine().g_PathInputWait, 0);
    EXPECT_NE(IsMoving(), 0);
    engine.Send("@B\r");
    engine.Cycles(3);
    EXPECT_EQ(ProcessEngine().g_PathInputWait, 0);
    EXPECT_EQ(ProcessEngine().g_PathState, PATH_IDLE);
    EXPECT_EQ(IsMoving(), 0);
    EXPECT_EQ(CommandCount(), 0);   // the waiting line was discarded with the stop
    EXPECT_EQ(GetEngineAxisPosition(0), 0);
}

// A dwell queues no step, so nothing counts as moving while it runs (the spindle
// run-up at a job's start), and the lines behind it are read one per cycle; a
// stop then must still take the dwell and those lines away, or the job runs on
// after it. Until the stop has come to rest the machine reads busy.
TEST(PathMode, StopDuringADwellEndsThePath)
{
    DrivenEngine engine;
    engine.Send("W1000\rC08\rV1,x10\r");
    engine.Cycle();
    {
        std::lock_guard steps(EngineStepLock());
        ExecuteSteps();   // the dwell begins
    }
    ASSERT_EQ(IsMoving(), 0);
    ASSERT_NE(CommandAvailable(), 0);
    engine.Send("@B\r");
    engine.Cycle();
    EXPECT_TRUE(PathStopping()) << "busy while the stop is under way";
    engine.RunToIdle();
    EXPECT_FALSE(PathStopping());
    EXPECT_FALSE(PathWorkPending());
    EXPECT_EQ(GetEngineAxisPosition(0), 0) << "the lines after the dwell were dropped";
}

// Answers the host has not read yet leave too little room for a long answer,
// so a query waits for the host; a brake answers one byte and does not wait.
TEST(PathMode, AStopRunsWhileUnreadAnswersHoldBackTheQueries)
{
    DrivenEngine engine;
    engine.Send("V1,x100000\r");
    for (int i = 0; i < 200 && !IsMoving(); ++i)
        engine.Cycle();
    ASSERT_NE(IsMoving(), 0);
    std::string queries;
    for (int i = 0; i < 13; ++i)
        queries += "@I\r";
    engine.Send(queries);
    engine.Cycles(3);
    ASSERT_LT(ProcessEngine().ReplyRoom(), 201) << "too little room left for another query's answer";
    engine.Send("@B\r");
    engine.Cycles(3);
    EXPECT_TRUE(PathStopping() || IsMoving() == 0) << "the brake waits for the host to read";
    engine.RunToIdle();
    EXPECT_LT(GetEngineAxisPosition(0), 100000);
}

TEST(PathMode, StopWithNothingStreamedStaysIdle)
{
    DrivenEngine engine;
    engine.Send("@B\r");
    engine.Cycles(3);
    EXPECT_FALSE(PathStopping());
    engine.Send("V1,x10\r");
    engine.RunToIdle();
    EXPECT_EQ(GetEngineAxisPosition(0), 10) << "a stop while idle leaves nothing behind for the next move";
}

TEST(PathMode, LeavingDiscardsQueuedLines)
{
    DrivenEngine engine;
    engine.Send("V1,x10\r");
    engine.RunToIdle();
    engine.Send("@M0\rV1,x10\r");
    engine.Cycle();
    EXPECT_EQ(ProcessEngine().EngineMode, 0);
    EXPECT_EQ(CommandCount(), 0);
    EXPECT_EQ(GetEngineAxisPosition(0), 10);
}

// A path that starts from idle begins after the start delay, in whole waits of
// 50 ms; a V or L line without a delay starts at once, the axis-only form waits
// one 50 ms step all the same; a line that continues a running path never waits.
TEST(PathMode, AMoveFromIdleWaitsTheStartDelay)
{
    struct Case {
        const char* m2tz;
        const char* first;    // run to idle before the line under test
        const char* line;
        int waits;
    };
    const Case cases[] = {
        {"M2TZ=200", "", "V1,x10\r", 4},  {"M2TZ=201", "", "L1,x10\r", 5},
        {"M2TZ=0", "", "V1,x10\r", 0},    {"M2TZ=0", "", "L1,x10\r", 0},
        {"M2TZ=0", "V1,x0\r", "x10\r", 1}, {"M2TZ=120", "V1,x0\r", "x10\r", 3},
    };
    for (const Case& c : cases) {
        DrivenEngine engine({c.m2tz});
        engine.Send(c.first);
        engine.RunToIdle();
        engine.Send(c.line);
        engine.Cycle();
        EXPECT_EQ(DrivenEngine::CountQueued(SK_WARTE_50MS), c.waits) << c.m2tz << " " << Printable(c.line);
        // The next line arrives while the first is still queued: it joins the path.
        engine.Send("V1,x10\r");
        engine.Cycle();
        EXPECT_EQ(DrivenEngine::CountQueued(SK_WARTE_50MS), c.waits) << c.m2tz << " " << Printable(c.line);
        engine.RunToIdle();
        EXPECT_EQ(GetEngineAxisPosition(0), 20) << c.m2tz << " " << Printable(c.line);
    }
}

// An active limit switch drops a move that is about to start and, without
// ESRAMP, empties the step ring at the end of every pass; with ESRAMP the ring
// is left to the engine cycle's brake.
TEST(PathMode, ALimitSwitchDropsTheMoveAboutToStart)
{
    for (const char* esramp : {"ESRAMP=0", "ESRAMP=1"}) {
        DrivenEngine engine({esramp, "SQ=0", "PZEIT=0", "I243=889,6,0"});   // the cycles here pass no time
        engine.SetPin(10, true);
        engine.Cycles(5);
        ASSERT_NE(ProcessEngine().g_LimitBits, 0) << esramp;
        engine.Send("V1,x100\rW500\r");
        engine.Cycle();
        EXPECT_EQ(ProcessEngine().g_PathState, PATH_IDLE) << esramp << ": the move was dropped";
        engine.Cycle();
        EXPECT_EQ(DrivenEngine::CountQueued(SK_WARTE_50MS) != 0, std::string(esramp) == "ESRAMP=1") << esramp;
        engine.SetPin(10, false);
        engine.RunToIdle();
        EXPECT_EQ(GetEngineAxisPosition(0), 0) << esramp;
    }
}

// With DY bit 0 a diagonal segment runs at the programmed path speed: the
// leading axis's period grows by the path-length factor. With DY bit 5 the
// first path move clears the corner and Z-rotation planners (bits 1 and 2).
TEST(PathMode, PathPlanningBitsOfDy)
{
    struct Case {
        const char* dy;
        const char* line;
        uint32_t period;   // of the leading axis once the line is queued; speed 1000 steps/s
        int32_t dyAfter;
    };
    const Case cases[] = {
        {"DY=0", "V1,x5000,y5000\r", 1000, 0},
        {"DY=1", "V1,x5000,y5000\r", 1414, 1},
        {"DY=1", "V1,x5000,y2500\r", 1100, 1},
        {"DY=1", "V1,x5000\r", 1000, 1},
        // The acceleration planner ran: after the segment's first step the
        // generator returns to the period that planner started from.
        {"DY=39", "V1,x5000,y5000\r", 1000, 33},
    };
    for (const Case& c : cases) {
        DrivenEngine engine({c.dy});
        engine.Send("G1,1000\r");
        engine.Cycles(1);
        engine.Send(c.line);
        engine.Cycle();
        EXPECT_EQ(ProcessEngine().aktmdauer, c.period) << c.dy << " " << Printable(c.line);
        EXPECT_EQ(ProcessEngine().EngineParamTable[EP_DY].value, c.dyAfter) << c.dy;
    }
}

// The junction of two line moves, judged when the second starts: a turn beyond
// the speed entry's corner angle, a change of speed entry (RMP bit 1) or Z
// starting (RMP bit 2) brakes the queued path (without DY bit 4, to a stop), so
// the first move's last step is slow; a junction that passes keeps it at speed.
TEST(PathMode, JunctionsBrakeTheQueuedPath)
{
    struct Case {
        const char* rmp;
        const char* first;
        const char* second;
        bool braked;
    };
    const Case cases[] = {
        {"RMP=0", "V1,x1000\r", "V1,y1000\r", true},          // 90 degrees
        {"RMP=0", "V1,x1000\r", "V1,x1000,y200\r", false},    // 11 degrees, within 30
        {"RMP=0", "V1,x1000\r", "V1,x-1000\r", true},         // straight back
        {"RMP=0", "V1,x1000\r", "V2,x1000\r", false},
        {"RMP=2", "V1,x1000\r", "V2,x1000\r", true},
        {"RMP=0", "V1,x1000\r", "V1,x1000,z10\r", false},
        {"RMP=4", "V1,x1000\r", "V1,x1000,z10\r", true},
        {"RMP=4", "V1,x1000,z10\r", "V1,x1000,z10\r", false},
        {"RMP=0", "V1,x1000\r", "K1,y1000,P100000\r", false},   // the arc leaves straight on
        {"RMP=0", "V1,x1000\r", "K1,y-1000,P100000\r", true},   // the arc leaves backwards
    };
    // The duration of the n-th queued step (1-based), specials left out.
    const auto stepDuration = [](int n) {
        StepRingBlock* b = ProcessEngine().g_StepRing.load();
        for (uint32_t i = b->readIndex.load(); i != b->writeIndex.load();) {
            i = (i + 1) & STEP_RING_MASK;
            if (b->kind[i] > SK_LAST_SPECIAL && --n == 0)
                return b->kind[i];
        }
        return 0u;
    };
    for (const Case& c : cases) {
        DrivenEngine engine({c.rmp, "S0=5000,30", "S1=8000,30"});
        engine.Send(c.first);
        engine.Cycle();
        const uint32_t atSpeed = stepDuration(1000);
        ASSERT_GT(atSpeed, 0u) << c.rmp << " " << Printable(c.first);
        engine.Send(c.second);
        engine.Cycle();
        EXPECT_EQ(stepDuration(1000) > 2 * atSpeed, c.braked)
            << c.rmp << " " << Printable(c.first) << Printable(c.second) << ": " << atSpeed << " became "
            << stepDuration(1000);
        engine.RunToIdle();
    }
}

} // namespace

namespace {

// A stop while a long line is streaming ends the whole path: the rest of that
// line and the lines queued behind it are dropped, and nothing moves afterwards.
TEST(PathMode, StopDuringLongStreamedLinesStaysStopped)
{
    PathEngine engine;
    RunConversation(engine, ENTER_PATH_MODE);
    std::string lines;
    for (int i = 0; i < 40; ++i)
        lines += i % 2 ? "V1,X0\rE\r" : "V1,X89000\rE\r";
    engine.Send(lines);
    PassEngineTime(300);
    engine.ReceiveFor(10);
    engine.Send("@B\rA57\r");
    engine.ReceiveFor(50);
    EXPECT_EQ(AskUntil(engine, "@X\r", "@X04\r", 5000), "@X04<CR>");
    engine.Send("@PX\r");
    const std::string stoppedAt = engine.ReceiveFor(100);
    PassEngineTime(500);
    EXPECT_EQ(AskUntil(engine, "@X\r", "@X04\r", 200), "@X04<CR>") << "nothing moves after the stop";
    engine.Send("@PX\r");
    EXPECT_EQ(engine.ReceiveFor(100), stoppedAt);
}

// A list with speed entries, spindle and signal entries and right-angle corners,
// streamed as a host streams it (a line every millisecond, then polling), runs
// out to idle every time: a later list starts where the earlier one ended.
TEST(PathMode, StreamedListsWithCornersAndSignalsRunOutToIdle)
{
    // A fast machine, so that the lists move for a fraction of a second.
    PathEngine engine({"MG=80000", "MG1=80000", "MG2=80000", "SG=10000", "SG1=10000", "SG2=10000", "RZ=50",
                       "RZ1=50", "RZ2=50"});
    RunConversation(engine, ENTER_PATH_MODE);
    const char* const list[] = {"G97,15000", "D255",     "A17",   "G99,40000", "V99,x500", "V99,y100", "V99,x-500",
                                "V99,y100",  "V99,x500", "V99,y100", "V99,x-500", "A00",      "D0",       "V97,y4700"};
    for (int round = 1; round <= 3; ++round) {
        for (const char* line : list) {
            engine.Send(std::string(line) + "\r");
            PassEngineTime(1);
        }
        EXPECT_EQ(AskUntil(engine, "@X\r", "@X04\r", 20000), "@X04<CR>") << "round " << round;
        EXPECT_EQ(GetEngineAxisPosition(0), 0) << "round " << round;
        EXPECT_EQ(GetEngineAxisPosition(1), 5000 * round) << "round " << round;
        EXPECT_EQ(ProcessEngine().g_PathState, PATH_IDLE);
        EXPECT_EQ(QueuedEntries(), 0u);
    }
}


} // namespace
