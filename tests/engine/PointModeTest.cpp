// Conversations of point mode ('$' lines): moves in micrometres and steps, stops,
// homing against simulated reference switches, outputs, the spindle entry and waits.
// Simulated input pins 10, 12, 13 and 15 are bits 6, 5, 4 and 3 of port 889 (pin 11,
// bit 7, reads inverted, as on a parallel port).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineInterpreters.h"
#include "PointMode.h"
#include "SignalMap.h"
#include "StepRing.h"
#include "Engine.h"

namespace {

// Point mode with every axis at 0.
const std::vector<Exchange> POINT_START = {{"@M1\r", "\r"}, {"$C\r", "\r"}};

// Takes the cycle lock for the read, so nothing that holds that lock can change the state
// meanwhile. Call it without the lock held, as the homing brake test does between two
// conversations.
int PointStateNow()
{
    std::lock_guard hold(EngineCycleLock());
    return ProcessEngine().g_PointState;
}

// Reference switches of a simulated machine: a pin is on while its axis stands at
// or below the switch's position (the switches sit at the minus end).
class Switches {
public:
    // For example, {10, 0, -40} turns pin 10 on while axis 0 stands at -40 or below and off from
    // -39 upward. The position is in engine coordinates, so when homing sets a new zero, the
    // simulated switch shifts along with it.
    struct Switch {
        int pin;
        int axis;
        int32_t at;
    };
    // The simulation's callback captures `this`, so it reads the list inside this very object. A
    // copied or moved instance would leave the callback pointing at the old one.
    explicit Switches(std::vector<Switch> switches)
        : m_switches(std::move(switches)), m_simulation([this] {
              // Each run writes every listed pin, on or off, so a test cannot also drive one of
              // these pins by hand. If two entries shared a pin, the later one would win.
              for (const Switch& s : m_switches)
                  SetSimInputPin(s.pin, GetEngineAxisPosition(s.axis) <= s.at ? 1 : 0);
          })
    {
    }

private:
    // Must stay declared before the simulation: members are built in this order and destroyed in
    // reverse, so the list exists for as long as the callback can read it.
    std::vector<Switch> m_switches;
    EngineSimulation m_simulation;
};

// Puts the point mode start in front of the given lines. Tests that must set pins or positions
// between the start and their first move run POINT_START themselves instead.
void Converse(EngineHarness& engine, std::vector<Exchange> exchanges, int quietMs = 60)
{
    std::vector<Exchange> all = POINT_START;
    all.insert(all.end(), exchanges.begin(), exchanges.end());
    RunConversation(engine, all, quietMs);
}

} // namespace

// One conversation, so the order of the lines counts. `$A05` is binary 101, which is why outputs
// 242 and 244 then read 1 and 243 reads 0. The refused `$H` lines leave the last sign of `@+` at
// '-'; the plain `$H`, which names no axis, finishes at once and turns it to 'r'. `$W` without a
// number is expected to give no reply at all.
TEST(PointMode, LinesWithoutMotion)
{
    EngineHarness engine({"PS=1", "RQ=1"});
    Converse(engine, {
        {"$E1,X0\r", "\r\x01"},
        {"$E1,x0 y0\r", "\r\x01"},
        {"$E401,X5\r", "*002\r"},
        {"$EA,X5\r", "*002\r"},
        {"$E\r", "*003\r"},
        {"$E1\r", "*003\r"},
        {"$E1,Q5\r", "*012\r"},
        {"$L0,X5\r", "*002\r"},
        {"$D300\r", "*043\r"},
        {"$D-1\r", "*043\r"},
        {"$D\r", "*003\r"},
        {"$D120\r", "\r"},
        {"$A1G\r", "*046\r"},
        {"$A\r", "*046\r"},
        {"$A05\r", "\r"},
        {"@Q242\r", "@Q242,1\r"},
        {"@Q243\r", "@Q243,0\r"},
        {"@Q244\r", "@Q244,1\r"},
        {"$CQ\r", "*012\r"},
        {"$CY\r", "\r"},
        {"$B\r", "\r"},
        {"$S\r", "\r"},
        {"$Q\r", "*031\r"},
        {"#G1,5000\r", "*001\r"},
        {"$W\r", ""},
        {"$W30\r", "\r"},
        {"@D08\r", "\r"},
        {"$HXX\r", "*012\r"},
        {"$HXQ\r", "*012\r"},
        {"$H1\r", "*012\r"},
        {"@+\r", "@+p0o0s0g-\r"},
        {"$H\r", "\r\x04"},
        {"@+\r", "@+p0o0s0gr\r"},
    });
}

TEST(PointMode, WaitHoldsTheEngine)
{
    // The wait holds the engine for real time: a bound from below, which a busy
    // machine only makes longer.
    EngineHarness engine({}, EngineClockKind::RealTime);
    // Done before the clock is read, so the time for the start lines does not count towards the
    // wait.
    RunConversation(engine, POINT_START);
    const auto start = std::chrono::steady_clock::now();
    // Both lines go out together, so the second return can only come once the wait has let `@-`
    // through.
    engine.Send("$W200\r@-\r");
    EXPECT_EQ(Printable(engine.Receive(2, 2000)), "<CR><CR>");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
}

TEST(PointMode, MovesInMicrometresAndSteps)
{
    // Two steps per micrometre on X, so units and steps differ.
    EngineHarness engine({"PS=1", "A0=200,100,0,0", "S0=50000,0"});
    // Capital letters give a target, small ones a distance, and a repeated small letter adds up:
    // 1000 + 100 + 100 = 1200. `$E` counts micrometres and `$L` steps, so `$L1,X1000` ends at 500
    // micrometres. `x-400` then leaves 600 steps, which is 300 micrometres, and that makes the
    // following `X300` a move of zero steps.
    Converse(engine, {
        {"$E1,x1000\r", "\r\x01"},
        {"@PX\r", "@PX1000\r"},
        {"@LX\r", "@LX2000\r"},
        {"$E1,x100 x100\r", "\r\x01"},
        {"@PX\r", "@PX1200\r"},
        {"$L1,X1000\r", "\r\x01"},
        {"@PX\r", "@PX500\r"},
        {"$L1,x-400\r", "\r\x01"},
        {"@LX\r", "@LX600\r"},
        {"$E1,X300\r", "\r\x01"},   // already there: zero steps
        {"$E1,X0,Y-20\r", "\r\x01"},
        {"@PX\r", "@PX0\r"},
        {"@PY\r", "@PY-20\r"},
    }, 200);
}

TEST(PointMode, SecondMoveWhileMovingIsRefused)
{
    EngineHarness engine({"PS=0"});
    Converse(engine, {
        {"$E1,X100000\r", "\r"},
        {"$E1,X5\r", "*030\r"},
        {"$HX\r", "*030\r"},
        {"@+\r", "@+p0o4s0--\r"},   // moving: not braked
        {"$S\r", "\r"},
    });
    // The reply to `$S` does not show that the axis has come to rest, so the positions are
    // compared only after the state is back at 0.
    ASSERT_TRUE(WaitForEngine([] { return ProcessEngine().g_PointState == 0; }, 1000));
    std::lock_guard hold(EngineCycleLock());
    EXPECT_EQ(ProcessEngine().g_AxisUnits[0], GetEngineAxisPosition(0)) << "an aborted move takes the position reached";
    // Short of the target, which proves that the stop cut the move off rather than arriving after
    // its end.
    EXPECT_LT(ProcessEngine().g_AxisUnits[0], 100000);
    EXPECT_FALSE(ProcessEngine().g_EngineReferenced.load());
}

TEST(PointMode, RefusedLineLeavesTheRunningMoveWhole)
{
    // Longer than the step ring holds: the move is still being generated when
    // the refused line comes.
    EngineHarness engine({"PS=0", "S0=50000,0", "MG1=60000"});
    // The second refused line names Y, an axis the running move does not use. A refused line that
    // still changed the commanded position would show up as Y at 5 or X at 5 below.
    Converse(engine, {
        {"$E1,X100000\r", "\r"},
        {"$E1,X5\r", "*030\r"},
        {"$L1,y5\r", "*030\r"},
    });
    // This move has to run its full length, hence the longer limit than in the tests that stop
    // theirs.
    ASSERT_TRUE(WaitForEngine([] { return ProcessEngine().g_PointState == 0; }, 8000));
    RunConversation(engine, {{"@PX\r", "@PX100000\r"}, {"@PY\r", "@PY0\r"}});
    EXPECT_EQ(ProcessEngine().g_AxisUnits[0], 100000);
    EXPECT_EQ(ProcessEngine().g_AxisUnits[1], 0);
}

TEST(PointMode, LimitSwitchRefusesTheMoveTowardIt)
{
    // By the port bits, input 243 is pin 10, 240 is pin 12 and 239 is pin 13.
    EngineHarness engine({"PS=1", "SQ=0", "I243=889,6,0", "I239=889,4,0", "I240=889,5,0"});
    RunConversation(engine, POINT_START);
    engine.SetPin(10, true);   // X plus switch
    engine.SetPin(12, true);   // Y minus switch
    ASSERT_TRUE(WaitForEngine([] { return IsInputActive(243) && IsInputActive(240); }, 1000));   // read by the cycle
    // `x0` is a distance of zero from the commanded position. Had the refused `X5000` stayed
    // commanded, this line would aim at 5000 again and be refused too.
    RunConversation(engine, {
        {"$E1,X5000\r", "*033\r"},
        {"$E1,x0\r", "\r\x01"},   // the refused line left the commanded X at 0
        {"$E1,Y-10\r", "*034\r"},
        {"$E1,X10,Y-10\r", "*034\r"},   // the last blocked axis answers
        {"$L1,x10\r", "*033\r"},
        {"@PX\r", "@PX0\r"},
    });
    // Input 243 is still on here, so the same plus direction that was refused above is now
    // accepted only because 239 is on as well.
    engine.SetPin(13, true);   // both X switches: neither blocks
    ASSERT_TRUE(WaitForEngine([] { return IsInputActive(239) != 0; }, 1000));   // read by the cycle
    RunConversation(engine, {{"$E1,X10\r", "\r\x01"}}, 200);
}

TEST(PointMode, StopInputBrakesAndProbeStopKeepsTheReference)
{
    for (const char* move : {"$E1,X100000\r", "$I1,X100000\r"}) {
        // Pin 10 is input 253, which ends both kinds of move here. Input 221 sits on pin 12 and
        // stays off throughout.
        EngineHarness engine({"PS=0", "SQ=0", "I253=889,6,0", "I221=889,5,0"});
        RunConversation(engine, POINT_START);
        // The test relies on `@@` to leave the engine referenced before the move, so that the
        // check below can tell whether the stop took the reference away.
        RunConversation(engine, {{"@@\r", "\r"}, {move, "\r"}});
        engine.SetPin(10, true);
        ASSERT_TRUE(WaitForEngine([] { return ProcessEngine().g_PointState == 0 && !IsMoving(); }, 1000)) << move;
        // Declared after the harness, so the lock is released before the harness is torn down at
        // the end of each pass.
        std::lock_guard hold(EngineCycleLock());
        EXPECT_TRUE(ProcessEngine().g_EngineReferenced.load()) << move;
        EXPECT_LT(GetEngineAxisPosition(0), 100000) << move;
        EXPECT_EQ(ProcessEngine().g_AxisUnits[0], GetEngineAxisPosition(0)) << move;
    }
}

TEST(PointMode, ProbingMoveStopsOnItsInput)
{
    struct Case {
        const char* move;
        bool stops;
    };
    // The same input on the same pin for both lines: it ends the `$I1` move, while the `$E1` move
    // must run on past it.
    for (const Case c : {Case{"$I1,X100000\r", true}, Case{"$E1,X100000\r", false}}) {
        EngineHarness engine({"PS=0", "SQ=0", "I221=889,6,0"});
        RunConversation(engine, POINT_START);
        RunConversation(engine, {{"@@\r", "\r"}, {c.move, "\r"}});
        // Makes sure the axis is well under way, so the input changes in the middle of the move
        // and not before it starts.
        ASSERT_TRUE(WaitForEngine([] { return GetEngineAxisPosition(0) > 20; }, 1000)) << c.move;
        engine.SetPin(10, true);   // the probe touches
        // For the `$E1` case the wait is meant to time out, so the move must last longer than
        // these 1500 ms. Shortening the distance or raising the speed could make it end by itself
        // and fail the test.
        EXPECT_EQ(WaitForEngine([] { return ProcessEngine().g_PointState == 0 && !IsMoving(); }, 1500), c.stops) << c.move;
        std::lock_guard hold(EngineCycleLock());
        EXPECT_TRUE(ProcessEngine().g_EngineReferenced.load()) << c.move;
    }
}

TEST(PointMode, HomingSearchesFreesAndZeroes)
{
    // Searching fast, freeing slowly (speed entries 399 and 398).
    EngineHarness engine({"PS=0", "RQ=1", "SQ=0", "I235=889,6,0", "I236=889,5,0", "S398=20000,0",
                          "S397=1000,0", "R0=398,397,398,0,0", "R1=398,397,398,1,0"});
    RunConversation(engine, POINT_START);
    {
        // Both axes start away from their switches, X at 300 above -40 and Y at -300 below 70, so
        // each has a real search to make. The block gives the lock back before the conversation
        // goes on.
        std::lock_guard hold(EngineCycleLock());
        SetEngineAxisPosition(0, 300);
        SetEngineAxisPosition(1, -300);
    }
    // X's switch at the minus end, Y's at the plus end (Y searches upward).
    Switches switches({{10, 0, -40}});
    // Y's switch is on at or above its position, the opposite of what Switches does, so it needs a
    // simulation of its own.
    auto ySwitch = std::make_unique<EngineSimulation>([] { SetSimInputPin(12, GetEngineAxisPosition(1) >= 70 ? 1 : 0); });
    RunConversation(engine, {{"$Hxy\r", "\r"}}, 0);
    EXPECT_EQ(Printable(engine.Receive(1, 5000)), "<4>");
    ySwitch.reset();
    RunConversation(engine, {
        {"@+\r", "@+p0o0s0gr\r"},
        {"@PX\r", "@PX0\r"},
        {"@PY\r", "@PY0\r"},
        {"@Q252\r", "@Q252,0\r"},
    });
    std::lock_guard hold(EngineCycleLock());
    // The deviation is the place of the new zero in the old coordinates. X's switch is on up to
    // -40, so the first free position is -39, and the bounds accept -39 to -11.
    EXPECT_GT(ProcessEngine().g_ReferenceDeviation[0], -40);   // freed just off the switch
    EXPECT_LT(ProcessEngine().g_ReferenceDeviation[0], -10);
    // Mirrored for Y: on from 70 upward, so freed at 69 or below.
    EXPECT_LT(ProcessEngine().g_ReferenceDeviation[1], 70);
    EXPECT_GT(ProcessEngine().g_ReferenceDeviation[1], 40);
    EXPECT_EQ(ProcessEngine().g_AxisUnits[0], 0);
    EXPECT_FALSE(ProcessEngine().g_DirectionLimitCheck);
}

TEST(PointMode, TheDeviationsOfEachRunAreAnsweredInSetupMode)
{
    // "&C17" gives each axis's distance from its earlier zero, found by the run.
    EngineHarness engine({"PS=0", "RQ=1", "SQ=0", "I235=889,6,0", "S398=20000,0", "S397=1000,0",
                          "R0=398,397,398,0,0"});
    RunConversation(engine, POINT_START);
    Switches switches({{10, 0, -40}});
    // X must be negative in both runs: after the first one the switch lies at -40 from the new
    // zero again. The other three axes are not homed and stay 0.
    const std::regex deviations("&C17,-[0-9]+,0,0,0\r");
    for (int run = 0; run < 2; ++run) {
        RunConversation(engine, {{"@M1\r", "\r"}, {"$HX\r", "\r"}}, 0);
        EXPECT_EQ(Printable(engine.Receive(1, 5000)), "<4>") << run;
        // The mode is changed for the question, and the next run goes back to `@M1` before homing.
        RunConversation(engine, {{"@M0\r", "\r"}});
        engine.Send("&C17\r");
        // Asks for more characters than the answer has, so anything sent after it is read too and
        // fails the match on the whole string.
        const std::string answer = engine.Receive(30, 200);
        EXPECT_TRUE(std::regex_match(answer, deviations)) << run << ": " << Printable(answer);
    }
}

TEST(PointMode, HomingMovesByTheOffsetAndSkipsUnmappedAxes)
{
    EngineHarness engine({"PS=0", "RQ=1", "SQ=0", "I235=889,6,0", "S398=20000,0", "S397=1000,0",
                          "R0=398,397,398,0,25"});
    RunConversation(engine, POINT_START);
    Switches switches({{10, 0, -40}});
    {
        std::lock_guard hold(EngineCycleLock());
        ProcessEngine().g_ReferenceDeviation[2] = 0;
    }
    // Z is named first, so the run has to get past the axis without an input before it reaches X.
    RunConversation(engine, {{"$HZX\r", "\r"}}, 0);   // Z has no reference input
    EXPECT_EQ(Printable(engine.Receive(1, 5000)), "<4>");
    {
        std::lock_guard hold(EngineCycleLock());
        // Freed at -39 at the lowest, plus 25 gives -14, just inside the bound. The position reads
        // 0 all the same, so the zero is set after the offset has been travelled.
        EXPECT_GT(ProcessEngine().g_ReferenceDeviation[0], -15);   // freed above -40, then 25 further
        EXPECT_LT(ProcessEngine().g_ReferenceDeviation[0], 15);
        EXPECT_EQ(GetEngineAxisPosition(0), 0);
        EXPECT_EQ(ProcessEngine().g_ReferenceDeviation[2], 0);
    }
}

TEST(PointMode, SecondXPassOnInput220)
{
    EngineHarness engine({"PS=0", "RQ=1", "SQ=0", "I235=889,6,0", "I220=889,5,0", "S398=20000,0",
                          "S397=1000,0", "R0=398,397,398,0,0"});
    RunConversation(engine, POINT_START);
    Switches switches({{10, 0, -40}, {12, 0, -20}});
    std::atomic<bool> sawFirstPassOutput{false};
    RunConversation(engine, {{"$HX\r", "\r"}}, 0);
    // The output is on only for part of the run, so it is sampled at each poll until the state
    // returns to 0.
    ASSERT_TRUE(WaitForEngine([&] {
        if (IsOutputOn(232))
            sawFirstPassOutput.store(true);
        return ProcessEngine().g_PointState == 0;
    }, 5000));
    EXPECT_TRUE(sawFirstPassOutput.load());
    // A single end sign for the whole run, not one for each pass.
    EXPECT_EQ(Printable(engine.ReceiveFor(50)), "<4>");
    std::lock_guard hold(EngineCycleLock());
    // The second pass starts from the first pass's zero and frees off input 220,
    // which the simulation puts at -20.
    EXPECT_GT(ProcessEngine().g_ReferenceDeviation[0], -20);
    EXPECT_LT(ProcessEngine().g_ReferenceDeviation[0], 0);
    EXPECT_FALSE(IsOutputOn(232));
}

TEST(PointMode, HomingOnAReferenceThatLooksLikeALimitIsRefused)
{
    // Input 229 is on pin 13, which this test leaves alone; only 235 is on when homing is asked
    // for. The final `@+` shows that nothing started and no reference was gained.
    EngineHarness engine({"SQ=0", "I235=889,6,0", "I229=889,4,0"});
    RunConversation(engine, POINT_START);
    engine.SetPin(10, true);
    ASSERT_TRUE(WaitForEngine([] { return IsInputActive(235) != 0; }, 1000));   // read by the cycle
    RunConversation(engine, {
        {"@D08\r", "\r"},
        {"$HX\r", "*063\r"},
        {"@+\r", "@+p0o0s0g-\r"},
    });
}

TEST(PointMode, BrakeDuringHomingEndsItUnreferenced)
{
    // Nothing drives pin 10, so the search cannot end by finding its switch and only a brake can
    // finish it.
    EngineHarness engine({"PS=0", "RQ=1", "SQ=0", "I235=889,6,0"});
    RunConversation(engine, POINT_START);
    RunConversation(engine, {{"$HX\r", "\r"}});
    // State 6 is the homing run. Waiting for motion as well makes the brakes below arrive in the
    // middle of the search.
    ASSERT_TRUE(WaitForEngine([] { return ProcessEngine().g_PointState == 6 && IsMoving(); }, 1000));
    RunConversation(engine, {{"$B\r", "\r"}});   // moves only
    EXPECT_EQ(PointStateNow(), 6);
    RunConversation(engine, {{"@B\r", "\r"}});
    ASSERT_TRUE(WaitForEngine([] { return ProcessEngine().g_PointState == 0; }, 2000));
    RunConversation(engine, {
        {"@+\r", "@+p0o0s0g-\r"},
        {"@Q252\r", "@Q252,0\r"},
    });
}

TEST(PointMode, PositionReportsOfAllFourAxesEndAtTheTarget)
{
    EngineHarness engine({"PS=1", "S0=20000,0"});
    RunConversation(engine, POINT_START);
    // `#C52,11` is sent in mode 0, so the mode is left for this one line and entered again before
    // the move.
    RunConversation(engine, {{"@M0\r", "\r"}, {"#C52,11\r", "\r"}, {"@M1\r", "\r"}});
    engine.Send("$E1,X1000\r");
    const std::string replies = engine.ReceiveFor(1500);
    ASSERT_GE(replies.size(), 2u);
    EXPECT_EQ(replies[0], '\r');
    std::vector<std::string> reports;
    std::istringstream in(replies.substr(1));
    // The position reached sign has no return of its own, so it sticks to the front of whatever
    // follows it. It is cut off here, and a piece that held nothing else is dropped as empty.
    for (std::string line; std::getline(in, line, '\r');) {
        if (!line.empty() && line[0] == '\x01')
            line.erase(0, 1);
        if (!line.empty())
            reports.push_back(line);
    }
    // Two or more, so at least one report came before the one at the target.
    ASSERT_GE(reports.size(), 2u) << Printable(replies);
    for (const std::string& r : reports)
        EXPECT_TRUE(std::regex_match(r, std::regex("!X-?[0-9]+Y0Z0U0"))) << r;
    EXPECT_EQ(reports.back(), "!X1000Y0Z0U0");
    // Looks in the raw replies, because the loop above has removed the sign from the split lines.
    EXPECT_NE(replies.find('\x01'), std::string::npos) << "position reached";
}

TEST(PointMode, InputEventsWhileInPointMode)
{
    EngineHarness engine({"SQ=1", "KBSIG=0", "I221=889,6,0", "I179=889,5,0"});
    RunConversation(engine, POINT_START);
    struct Step {
        int pin;
        bool on;
        const char* expect;
    };
    // Input 221 answers with a single character and 179 with a line, whose number is 256 higher
    // for off than for on. Each off step needs the on step before it, since only a change is
    // reported.
    const Step steps[] = {
        {10, true, "\x06"},
        {10, false, "\x07"},
        {12, true, "=552\r"},
        {12, false, "=808\r"},
    };
    for (const Step& s : steps) {
        engine.SetPin(s.pin, s.on);   // held until the engine has answered it
        std::string got = engine.Receive(std::strlen(s.expect));
        // Listens a little longer, so a second answer to the same change would make the comparison
        // fail.
        got += engine.ReceiveFor(30);
        EXPECT_EQ(Printable(got), Printable(s.expect)) << "pin " << s.pin << (s.on ? " on" : " off");
    }
}
