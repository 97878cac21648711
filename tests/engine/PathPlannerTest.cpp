// The segment speed planners on their own: each call plans one segment from the
// inputs the generator would hand it.
#include <gtest/gtest.h>

#include <vector>

#include "PathPlanner.h"
#include "StepRing.h"
#include "Engine.h"

namespace {

class PathPlannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ProcessEngine().g_PlannerInputs = PlannerInputs{};
        ResetPlanners();
    }
    // One corner-planned segment of 10 X steps at full speed (period 100)
    // inside an arc of radius r; returns the planned period.
    uint32_t CornerSegment(int32_t r)
    {
        ProcessEngine().g_PlannerInputs.factor = 0;
        ProcessEngine().g_PlannerInputs.arcRadius = r;
        ProcessEngine().aktmdauer = 100;
        PlanCornerRadius(10, 0, 0);
        return ProcessEngine().aktmdauer;
    }
};

// Frequency 1,000 Hz at RMIN 0, rising by 9 Hz per unit of radius: radius 111
// is period 500, 155 is 417 (20 % faster), 200 is 357 (40 %), 245 is 312 (60 %).
void CornerBand(PlannerInputs& in)
{
    in.startPeriod = 1000;
    in.rmin = 0;
    in.rmax = 1000;
    in.radiusSpan = 1000;
    in.rampFreqSpan = -9000;
    in.percentMin = 130 * 128 / 100;
    in.percentMax = 150 * 128 / 100;
    in.percentCount = 3;
}

TEST_F(PathPlannerTest, ChangeFilterKeepsSmallChangesAndDelaysLargerOnes)
{
    struct Case {
        int32_t radius;
        std::vector<uint32_t> periods;
    };
    const Case cases[] = {
        {155, {500, 500, 500, 500, 500}},
        {200, {500, 500, 500, 357}},
        {245, {500, 312}},
        {100, {500, 500, 500}},   // 4 % slower: below RPMIN
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.radius);
        ResetPlanners();
        CornerBand(ProcessEngine().g_PlannerInputs);
        ASSERT_EQ(CornerSegment(111), 500u);   // first segment after reset: taken directly
        for (uint32_t expected : c.periods)
            EXPECT_EQ(CornerSegment(c.radius), expected);
    }
}

TEST_F(PathPlannerTest, CornerRadiusOutsideTheBand)
{
    CornerBand(ProcessEngine().g_PlannerInputs);
    ProcessEngine().g_PlannerInputs.rmin = 50;
    ProcessEngine().g_PlannerInputs.radiusSpan = 950;
    ASSERT_EQ(CornerSegment(111), 1000000 / (1000 + 61 * 9000 / 950));
    // Below RMIN: the second segment in a row drops to the start period.
    EXPECT_EQ(CornerSegment(20), 1000000u / (1000 + 61 * 9000 / 950));
    EXPECT_EQ(CornerSegment(20), 1000u);
    // Above RMAX twice: the period stays where the segment put it.
    EXPECT_EQ(CornerSegment(5000), 1000u);
    EXPECT_EQ(CornerSegment(5000), 100u);
}

TEST_F(PathPlannerTest, StraightContinuationsLeaveThePeriodAlone)
{
    CornerBand(ProcessEngine().g_PlannerInputs);
    ProcessEngine().g_PlannerInputs.xyCornerAngle = 0;
    for (int k = 0; k < 3; ++k) {
        ProcessEngine().g_PlannerInputs.factor = 0;
        ProcessEngine().aktmdauer = 100;
        PlanCornerRadius(10, 0, 0);
    }
    EXPECT_EQ(ProcessEngine().aktmdauer, 100u);
    EXPECT_EQ(ProcessEngine().g_PlannerInputs.restorePeriod, 100u);
}

TEST_F(PathPlannerTest, LongSegmentsAreNotPlanned)
{
    PlannerInputs& in = ProcessEngine().g_PlannerInputs;
    CornerBand(in);
    in.rmax = 160;   // corner planner judges up to h = 10, Z planner up to 40
    in.zStepAngle = 0.001;
    in.m2tz = 100;
    for (int32_t (*plan)(int32_t) : {+[](int32_t a) {
                                         PlanCornerRadius(a, 0, 0);
                                         return int32_t(ProcessEngine().aktmdauer);
                                     },
                                     +[](int32_t a) {
                                         PlanZRotationRadius(a, 0, 50, 0);
                                         return int32_t(ProcessEngine().aktmdauer);
                                     }}) {
        ResetPlanners();
        in.factor = 0;
        in.arcRadius = 5;
        ProcessEngine().aktmdauer = 100;
        EXPECT_EQ(plan(100), 100);   // h = 50
        EXPECT_EQ(in.xyCount, 100);
    }
    EXPECT_EQ(ZRotationMemory().bigFaster, 0);
    EXPECT_EQ(CornerRadiusMemory().belowMin, 0);
}

TEST_F(PathPlannerTest, ZRotationBelowMinimumSlowsToTheStartPeriodCapped)
{
    // h = 50, turning pi/2: radius 50 * sqrt 2 = 70.
    struct Case {
        int32_t rst;
        uint32_t expected;
    };
    for (const Case& c : {Case{1, 2000 + 1767000 / 9000}, Case{10, 13000}}) {
        ResetPlanners();
        PlannerInputs& in = ProcessEngine().g_PlannerInputs;
        in.startPeriod = 2000;
        in.rampSpan = 1900;
        in.rmin = 1000;
        in.rmax = 10000;
        in.radiusSpan = 9000;
        in.rst = c.rst;
        in.m2tz = 1;
        in.zStepAngle = 3.14159265358979 / 2 / 100;
        in.braked = true;
        in.factor = 0;
        ProcessEngine().aktmdauer = 100;
        PlanZRotationRadius(100, 0, 100, 0);
        EXPECT_EQ(ProcessEngine().aktmdauer, c.expected);
    }
}

TEST_F(PathPlannerTest, ZRotationSkipsWhenContinuousOrWithoutZ)
{
    PlannerInputs& in = ProcessEngine().g_PlannerInputs;
    in.rmin = 1000;
    in.rmax = 10000;
    in.radiusSpan = 9000;
    in.m2tz = 1;
    in.zStepAngle = 0.01;
    in.continuous = true;
    ProcessEngine().aktmdauer = 100;
    PlanZRotationRadius(100, 0, 100, 0);
    EXPECT_EQ(ProcessEngine().aktmdauer, 100u);
    EXPECT_EQ(ZRotationMemory().belowMin, 1);
}

TEST_F(PathPlannerTest, DegenerateSettingsDivideByNothing)
{
    // RMIN = RMAX, acceleration limit 0, a segment of no steps, a period so
    // long the frequency is 0: all plan a finite period.
    PlannerInputs& in = ProcessEngine().g_PlannerInputs;
    in.startPeriod = 0;
    in.rmin = in.rmax = 500;
    in.radiusSpan = 0;
    in.m2tz = 1;
    in.zStepAngle = 0.5;
    in.percentMin = in.percentMax = 128;
    for (uint32_t period : {100u, 5000000u}) {
        for (auto seg : {std::vector<int32_t>{0, 0, 0}, std::vector<int32_t>{3, 1, 2}, std::vector<int32_t>{-3, 0, 0}}) {
            in.factor = 0;
            in.arcRadius = 500;
            ProcessEngine().aktmdauer = period;
            PlanZRotationRadius(seg[0], seg[1], seg[2], 0);
            PlanCornerRadius(seg[0], seg[1], 0);
            PlanAxisAcceleration(seg[0], seg[1], seg[2], 0);
            EXPECT_GT(ProcessEngine().aktmdauer, 0u);
        }
    }
}

TEST_F(PathPlannerTest, AxisAccelerationRaisesOnlyAndCaps)
{
    PlannerInputs& in = ProcessEngine().g_PlannerInputs;
    in.leadingAxis = 0;
    in.rampTime[0] = 1000000;   // every segment within its ramp distance
    in.accelLimit[0] = in.accelLimit[1] = in.accelLimit[2] = 10;
    struct Case {
        int32_t dx, dy;
        bool braked;
        uint32_t period;
        bool raised;
        uint32_t cap;
    };
    // Second segment after +X: straight on keeps P, reversal raises it,
    // never above 60,000 (unless P already was), nothing while braked.
    const Case cases[] = {
        {100, 0, false, 1000, false, 0},
        {-100, 0, false, 1000, true, 60000},
        {0, 100, false, 1000, true, 60000},
        {-100, 0, true, 1000, false, 0},
        {-100, 0, false, 70000, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dx * 1000 + c.dy);
        ResetPlanners();
        in.braked = true;   // the path starts from a stop
        in.factor = 0;
        ProcessEngine().aktmdauer = c.period;
        PlanAxisAcceleration(100, 0, 0, 0);
        ASSERT_EQ(ProcessEngine().aktmdauer, c.period);
        in.braked = c.braked;
        in.factor = 0;
        PlanAxisAcceleration(c.dx, c.dy, 0, 0);
        if (c.raised) {
            EXPECT_GT(ProcessEngine().aktmdauer, c.period);
            EXPECT_LE(ProcessEngine().aktmdauer, c.cap);
        } else {
            EXPECT_EQ(ProcessEngine().aktmdauer, c.period);
        }
    }
}

} // namespace
