// Numbers and targets at and beyond the ends of the 32-bit range, in every mode:
// each such line is refused with its error and nothing moves or changes.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineInterpreters.h"
#include "EngineNumbers.h"
#include "StepRing.h"

namespace {

struct ModeEntry {
    const char* name;
    std::vector<Exchange> enter;
};

struct OverflowCase {
    const char* mode;
    std::string line;
    const char* reply;
};

// X stands at 233 steps and Y at -101 (one step per unit), so that a target
// at the end of the range is one move beyond it.
const std::vector<Exchange> POSITIONS = {{"#LX,233\r", "\r"}, {"#PY,-101\r", "\r"}};

const ModeEntry MODES[] = {
    {"setup", {}},
    {"point", {{"@M1\r", "\r"}}},
    {"path", {{"@@\r", "\r"}, {"@M2\r", "\r"}}},
    {"follow", {{"@M4\r", "\r"}}},
};

const std::string MANY_DIGITS(5000, '7');

const std::vector<OverflowCase> CASES = {
    // Setup mode: positions and parameters that do not fit their type.
    {"setup", "#PX,99999999999999999999\r", "*067\r"},
    {"setup", "#PX," + MANY_DIGITS + "\r", "*067\r"},
    {"setup", "#LX,-2147483649\r", "*067\r"},
    {"setup", "#C1,99999999999\r", "*061\r"},
    {"setup", "#C1,-99999999999\r", "*060\r"},
    {"setup", "#C1,1FFFFFFFFH\r", "*061\r"},
    {"setup", "#C477,1,99999999999\r", "*061\r"},
    {"setup", "#G1,2147483648\r", "*004\r"},
    {"setup", "#I5,10000FFFFh,3,1\r", "*054\r"},
    // Immediate lines, whatever the mode.
    {"setup", "@N99999999999\r", "*067\r"},
    {"point", "@N-2147483649\r", "*067\r"},
    // Point mode: absolute and relative targets in steps and in micrometres.
    {"point", "$L1,X-2147483648\r", "*067\r"},
    {"point", "$L1,x2147483647\r", "*067\r"},
    {"point", "$E1,x-2147483648\r", "*067\r"},
    {"point", "$E1,X99999999999\r", "*067\r"},
    {"point", "$I1,y-2147483648\r", "*067\r"},
    {"point", "$L-2147483648,X5\r", "*002\r"},
    // Path mode: steps, micrometres, the axis-only form and arcs.
    {"path", "L1,X-2147483648\r", "*067\r"},
    {"path", "V1,y-2147483648\r", "*067\r"},
    {"path", "x2147483647\r", "*067\r"},
    {"path", "L1,X" + MANY_DIGITS + "\r", "*067\r"},
    {"path", "K1,X0,y2147483647,P1000\r", "*067\r"},
    {"path", "K1,x99999999999,y5,P1000\r", "*067\r"},
    {"path", "V-2147483648,X5\r", "*002\r"},
    // Follow mode: vectors the generator cannot count.
    {"follow", "!X-2147483648\r", "*067\r"},
    {"follow", "!Y99999999999\r", "*067\r"},
};

// Nothing queued and nothing moving, positions as set.
void ExpectStandingStill(EngineHarness& engine, const std::string& context)
{
    {
        std::lock_guard hold(EngineCycleLock());
        EXPECT_EQ(IsMoving(), 0) << context;
        EXPECT_EQ(QueuedEntries(), 0u) << context;
        EXPECT_EQ(GetEngineAxisPosition(0), 233) << context;
        EXPECT_EQ(GetEngineAxisPosition(1), -101) << context;
        EXPECT_EQ(GetEngineAxisPosition(2), 0) << context;
        EXPECT_EQ(GetEngineAxisPosition(3), 0) << context;
    }
    RunConversation(engine, {{"@PX\r", "@PX233\r"}, {"@PY\r", "@PY-101\r"}, {"@N\r", "@N0\r"}});
}

} // namespace

TEST(EngineOverflow, RefusedInEveryModeAndNothingMoves)
{
    for (const ModeEntry& mode : MODES) {
        SCOPED_TRACE(mode.name);
        EngineHarness engine;
        RunConversation(engine, POSITIONS);
        RunConversation(engine, mode.enter);
        for (const OverflowCase& c : CASES) {
            if (std::string(c.mode) != mode.name)
                continue;
            const std::string shown = Printable(c.line.substr(0, 40));
            RunConversation(engine, {{c.line, c.reply}}, 40);
            ExpectStandingStill(engine, shown);
        }
        if (std::string(mode.name) == "setup")
            RunConversation(engine, {{"&PX\r", "&PX,233\r"}, {"&C1\r", "&C1,200\r"}, {"&C477\r", "&C477,0,0,0,0\r"}});
    }
}

TEST(EngineOverflow, MovesAtTheEndsOfTheRangeStillRun)
{
    // The largest moves that fit are accepted and start; they are stopped at once.
    EngineHarness engine({"PS=0"});
    auto standing = [] { return IsMoving() == 0 && PointModeState() == 0; };
    RunConversation(engine, {{"@M1\r", "\r"}, {"$C\r", "\r"}, {"$L1,X2147483647\r", "\r"}, {"$S\r", "\r"}});
    EXPECT_TRUE(WaitForEngine(standing, 2000));
    RunConversation(engine, {{"$C\r", "\r"}, {"$E1,x-2147483647\r", "\r"}, {"$S\r", "\r"}});
    EXPECT_TRUE(WaitForEngine(standing, 2000));
}

TEST(EngineOverflow, LargePositionsConvertWithoutWrapping)
{
    // 1.001 steps per micrometre: the split form's products pass 32 bits long
    // before the result does.
    EngineHarness engine;
    RunConversation(engine, {{"#ZY,1001\r", "\r"}, {"#NY,1000\r", "\r"}, {"#PY,100000000\r", "\r"}});
    {
        std::lock_guard hold(EngineCycleLock());
        EXPECT_NEAR(GetEngineAxisPosition(1), 100100000, 10);
        EXPECT_NEAR(UnitsToSteps(-100000000, 1), -100100000, 10);
        AxisTarget t;
        EXPECT_FALSE(TargetInUnits(2147483647, 1, 0, &t)) << "beyond 32 bits in steps";
        EXPECT_TRUE(TargetInSteps(2147483647, 0, 0, &t));
        EXPECT_FALSE(TargetInSteps(2147483647, 0, -1, &t)) << "a move of 2^31 steps";
    }
    RunConversation(engine, {{"#PY,2147483647\r", "*067\r"}, {"&PY\r", "&PY,100000000\r"}});
}
