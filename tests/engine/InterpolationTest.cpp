// Relative moves as step entries: distribution over the leading axis, backlash,
// speed limits, ramps and the path-length factor.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <string>
#include <vector>

#include "EngineCore.h"
#include "EngineParams.h"
#include "MotionInterpolation.h"
#include "StepRing.h"
#include "Engine.h"

namespace {

// Calls the move generator directly and reads the step ring it fills, with no harness opened.
// Settings, ring and flags live in the one process-wide engine, so the fixture sets them before a
// test and puts them back afterwards. A test changes parameters, queues a move and then examines
// the patterns, the counts or the computed periods. Queued entries stay in the ring until a test
// empties or recreates it, so counts add up over several moves.
class Interpolation : public ::testing::Test {
protected:
    void SetUp() override
    {
        RestoreEngineParamDefaults();
        SetParameterDefaults();
        ApplyEngineParameters();
        // A fatal failure here makes googletest skip the test body, which would otherwise read a
        // ring that does not exist.
        ASSERT_TRUE(StepRingCreate());
        // A direction or offset left by an earlier test would add backlash steps to the first move
        // or leave them out.
        for (int a = 0; a < 4; ++a) {
            ProcessEngine().g_LastMoveNegative[a] = false;
            ProcessEngine().g_BacklashOffset[a].store(0);
        }
        ProcessEngine().g_BrakeRequest = ProcessEngine().g_MotionAborted = false;
        ProcessEngine().g_SpeedIndex = 0;
    }
    void TearDown() override
    {
        StepRingFree();
        ProcessEngine().g_BrakeRequest = ProcessEngine().g_MotionAborted = false;
        // Suites that run later in this process use the same engine, so changed parameters must
        // not outlive the test.
        SetParameterDefaults();
        RestoreEngineParamDefaults();
    }

    // The step patterns queued so far, special entries left out, each with the
    // direction bits of its stepping axes only (the ring keeps the others' last
    // direction).
    static std::vector<uint8_t> QueuedPatterns()
    {
        std::vector<uint8_t> patterns;
        StepRingBlock* b = ProcessEngine().g_StepRing.load();
        // readIndex names the entry before the first queued one and writeIndex the last one
        // queued. The entry looked at is therefore i + 1, and equal indexes mean an empty ring.
        for (uint32_t i = b->readIndex.load(); i != b->writeIndex.load(); i = (i + 1) & STEP_RING_MASK) {
            const uint32_t n = (i + 1) & STEP_RING_MASK;
            if (b->kind[n] > SK_LAST_SPECIAL) {
                const uint8_t p = b->pattern[n];
                // An axis has two bits: the upper one (in 0xAA) says that it steps, the lower one
                // gives the direction, set for plus. Shifting the step bits down keeps the
                // direction of stepping axes alone. For example, 7 is an X step with a leftover Y
                // direction; the mask becomes 0xAB and the result 3.
                patterns.push_back(p & (0xAA | (p & 0xAA) >> 1));
            }
        }
        return patterns;
    }

    static void Move(int32_t x, int32_t y, int32_t z, int32_t u)
    {
        int32_t d[4] = {x, y, z, u};
        // The last argument is 1 to begin a move and 0 to carry on with one. This helper makes a
        // single call, so it suits moves short enough to be queued in one go.
        FahreRelativ(&d[0], &d[1], &d[2], &d[3], 1);
        EXPECT_EQ(d[0] | d[1] | d[2] | d[3], 0) << "every delta counted down";
    }
};

TEST_F(Interpolation, MinorAxisStepsEvenlyOverTheLeadingAxis)
{
    Move(10, 5, 0, 0);
    const std::vector<uint8_t> p = QueuedPatterns();
    ASSERT_EQ(p.size(), 10u);
    // The five Y steps fall on X steps 2, 4, 6, 8 and 10, where the pattern is 15. The steps
    // between carry X alone, 3.
    for (size_t k = 0; k < p.size(); ++k)
        EXPECT_EQ(p[k], k % 2 == 1 ? 3 | 12 : 3) << "step " << k + 1;
}

TEST_F(Interpolation, StepPatternsByDirectionAndAxis)
{
    struct Case {
        int32_t x, y, z, u;
        size_t steps;
        uint8_t first;
    };
    // The number of entries is the largest delta, whatever its sign. For Z 7 and U 1 the first
    // pattern is 48, Z alone, because the single U step comes later.
    const Case cases[] = {
        {5, 5, 0, 0, 5, 3 | 12},
        {-5, 5, 0, 0, 5, 2 | 12},
        {0, -3, 0, 0, 3, 8},
        {0, 0, 7, 1, 7, 48},
        {0, 0, 0, -4, 4, 128},
        {0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // A new ring for each case keeps the entries of the previous one out of the count.
        StepRingFree();
        ASSERT_TRUE(StepRingCreate());
        Move(c.x, c.y, c.z, c.u);
        const std::vector<uint8_t> p = QueuedPatterns();
        ASSERT_EQ(p.size(), c.steps) << c.x << "," << c.y << "," << c.z << "," << c.u;
        if (!p.empty()) {
            EXPECT_EQ(p.front(), c.first) << c.x << "," << c.y << "," << c.z << "," << c.u;
        }
    }
}

TEST_F(Interpolation, BacklashIsAddedOnReversalAndKeptOutOfThePosition)
{
    ProcessEngine().AxisRecords[0].Backlash = 20;
    RecomputeSignalFlags();
    struct Step {
        int32_t move;
        size_t steps;
        int32_t offset;
    };
    // The axis starts out as last moved in plus, so -100 is a reversal and takes 100 + 20 steps,
    // with offset -20. Turning back takes 50 + 20 and brings the offset to 0; the next 50 keeps
    // its direction and adds nothing.
    const Step steps[] = {{-100, 120, -20}, {50, 70, 0}, {50, 50, 0}};
    size_t before = 0;
    for (const Step& s : steps) {
        Move(s.move, 0, 0, 0);
        const size_t now = QueuedPatterns().size();
        EXPECT_EQ(now - before, s.steps) << s.move;
        EXPECT_EQ(ProcessEngine().g_BacklashOffset[0].load(), s.offset) << s.move;
        before = now;
    }
}

TEST_F(Interpolation, BrakeRequestStopsEmittingAndKeepsTheRemainder)
{
    int32_t d[4] = {0, 0, 0, 0};
    ProcessEngine().g_BrakeRequest = true;
    d[0] = 40;
    FahreRelativ(&d[0], &d[1], &d[2], &d[3], 1);
    EXPECT_EQ(d[0], 40);
    ProcessEngine().g_BrakeRequest = false;
    // Passing 0 resumes the same move from the remainder in d[0]. The total of 40 shows that the
    // braked call neither queued nor lost a step.
    FahreRelativ(&d[0], &d[1], &d[2], &d[3], 0);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(QueuedPatterns().size(), 40u);
}

TEST_F(Interpolation, FullRingStopsTheGeneratorUntilThereIsRoom)
{
    // 70000 steps cannot fit into 65535 entries, so at least 4465 must remain however often the
    // generator is called.
    int32_t d[4] = {70000, 0, 0, 0};
    FahreRelativ(&d[0], &d[1], &d[2], &d[3], 1);
    EXPECT_LT(QueuedEntries(), 65535u) << "one call queues a bounded share of a long move";
    for (int call = 0; call < 20; ++call)
        FahreRelativ(&d[0], &d[1], &d[2], &d[3], 0);
    EXPECT_EQ(QueuedEntries(), 65535u);
    const int32_t left = d[0];
    EXPECT_GT(left, 0);
    StepRingBlock* b = ProcessEngine().g_StepRing.load();
    // Emptying the ring by hand takes both steps: the number of pending entries is kept apart from
    // the indexes.
    b->readIndex.store(b->writeIndex.load());
    b->pending.store(0);
    for (int call = 0; call < 2; ++call)
        FahreRelativ(&d[0], &d[1], &d[2], &d[3], 0);
    EXPECT_EQ(d[0], 0);
    // Continuing adds one entry per remaining step and no special entries, so the count matches
    // the remainder exactly.
    EXPECT_EQ(QueuedEntries(), static_cast<uint32_t>(left));
}

TEST_F(Interpolation, AxisAboveItsMaximumSlowsTheMove)
{
    ProcessEngine().EngineParamTable[EP_MG2].value = 1000;
    ProcessEngine().RampSets[1].speed = 1000;
    ProcessEngine().RampSets[1].valid = 0;
    ProcessEngine().SpeedTable[0].speed = 5000;
    ProcessEngine().SpeedTable[0].cached = 0;
    int32_t d[4] = {10, 10, 0, 0};
    FahreRelativ(&d[0], &d[1], &d[2], &d[3], 1);
    // A period is 1000000 divided by the speed: 5000 gives 200 for X, while Y is held to 1000 and
    // gets 1000. Both axes step together here, so the slower one sets the pace of the whole move.
    EXPECT_EQ(ProcessEngine().SpeedTable[0].periods[0], 200u);
    EXPECT_EQ(ProcessEngine().SpeedTable[0].periods[1], 1000u);
    EXPECT_EQ(ProcessEngine().aktmdauer, 1000u);
}

TEST_F(Interpolation, LinearRampFromItsStartPeriod)
{
    PrepareSpeedAndRamps(0, 0);
    const RampSet& r = ProcessEngine().RampSets[0];
    ASSERT_GT(r.ramp, 1);
    // The list is stored from fast to slow: the start period is at ramp - 1 and index 0 lies next
    // to full speed, which has a period of 100. Periods must therefore never fall as the index
    // rises.
    EXPECT_EQ(r.periods[r.ramp - 1], 25000u);
    EXPECT_LE(r.periods[0], 101u);
    for (int i = 1; i < r.ramp; ++i)
        ASSERT_LE(r.periods[i - 1], r.periods[i]) << i;
    EXPECT_EQ(r.sdauer, 1000u);
    EXPECT_EQ(r.mdauer, 100u);
}

TEST_F(Interpolation, ShapedRampsAndTheirTables)
{
    EXPECT_EQ(RampShapeEntry(1, 0), 1);
    EXPECT_EQ(RampShapeEntry(2, 511), 512);
    EXPECT_EQ(RampShapeEntry(2, 0), 1);
    EXPECT_EQ(RampShapeEntry(3, 100), 9);
    EXPECT_EQ(RampShapeEntry(3, 767), 917);
    EXPECT_EQ(RampShapeEntry(3, 1023), 1024);
    for (int rp = 1; rp <= 4; ++rp) {
        ProcessEngine().EngineParamTable[EP_RP].value = rp;
        // Clearing valid has the ramp computed anew for this shape instead of reusing the previous
        // one.
        ProcessEngine().RampSets[0].valid = 0;
        std::fill(std::begin(ProcessEngine().RampTable), std::end(ProcessEngine().RampTable), 0);   // table 4: never reaches full speed
        PrepareSpeedAndRamps(0, 0);
        EXPECT_GT(ProcessEngine().RampSets[0].ramp, 0) << rp;
        EXPECT_LE(ProcessEngine().RampSets[0].ramp, RAMP_LIST_SIZE) << rp;
    }
}

TEST_F(Interpolation, PathLengthFactor)
{
    struct Case {
        int32_t a, b, factor, stored;
    };
    // The factor is the path length over the larger count, in thousandths: 1414 for equal counts.
    // Unequal counts get a coarser value: 2000 and 1000 would give 1118 but yield 1100, and 1000
    // and 1010 would give 1407 but yield 1400. The larger of the two counts is what gets stored.
    const Case cases[] = {{1000, 1000, 1414, 1000}, {2000, 1000, 1100, 2000}, {6000, 1000, 1000, 6000},
                          {0, 700, 1000, 700},      {500, 0, 1000, 500},      {1000, 1010, 1400, 1010}};
    for (const Case& c : cases) {
        EXPECT_EQ(PathLengthFactor(c.a, c.b), c.factor) << c.a << "," << c.b;
        EXPECT_EQ(ProcessEngine().g_StoredXYCount, c.stored) << c.a << "," << c.b;
    }
}

} // namespace
