/*
 * Checks the geometry, rounding, unit, PWM and tool length calculations with worked numbers. Most
 * of the inputs are not arguments but shared state: the parameter table, the machine state, the
 * connection status, the reference tool and the current tool. A test therefore sets that state
 * first, calls the function and compares, and later steps in a test often build on values set
 * earlier in it. UnitsParams puts the shared state back after each of its tests.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Units.h"
#include "core/ConnectionStatus.h"
#include "core/UnitConvert.h"
#include "FakeViews.h"
#include "SpindleTool.h"
#include "ProgramRoot.h"

TEST(CircleFrom3Points, CentreAndSweep)
{
    // The sweep runs from the first point through the second to the third and is positive
    // counterclockwise. (0,0), (0,10), (10,10) turns clockwise and gives -π; going by (10,0)
    // instead gives +π.
    struct Case { double x1, y1, x2, y2, x3, y3, cx, cy, sweep; } cases[] = {
        {0, 0, 0, 10, 10, 10, 5, 5, -M_PI},
        {0, 0, 10, 0, 10, 10, 5, 5, M_PI},
        {3, 1, 1, 5, -3, 3, 0, 2, M_PI},
        {10, 0, 0, 10, -10, 0, 0, 0, M_PI},
        {1, 2, 5, 4, 9, 1, 4.75, -0.5, -2.2143},
    };
    for (const auto& c : cases) {
        double cx = 0, cy = 0, sweep = 0;
        ASSERT_TRUE(CircleFrom3Points(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, cx, cy, sweep));
        EXPECT_NEAR(cx, c.cx, 1e-9);
        EXPECT_NEAR(cy, c.cy, 1e-9);
        EXPECT_NEAR(sweep, c.sweep, 1e-4);
    }
}

TEST(CircleFrom3Points, CollinearPointsGiveNoCircle)
{
    // The 7 is a marker: after a failed call cx must still hold it.
    double cx = 7, cy = 7, sweep = 7;
    EXPECT_FALSE(CircleFrom3Points(0, 0, 5, 0, 10, 0, cx, cy, sweep));
    EXPECT_FALSE(CircleFrom3Points(0, 0, 1, 1, 2, 2, cx, cy, sweep));
    EXPECT_EQ(cx, 7);
}

TEST(AngleBetweenPoints, DirectionsSeenFromTheCentreBroughtIntoRange)
{
    // The result is the first point's direction minus the second's, so a counterclockwise quarter
    // turn is negative, opposite to the sweep above. For (-1,-1) to (-1,1) that is -3/4 π - 3/4 π
    // = -3/2 π, and adding 2π gives π/2.
    struct Case { double x1, y1, xc, yc, x2, y2, angle; } cases[] = {
        {1, 0, 0, 0, 0, 1, -M_PI_2},
        {-1, -1, 0, 0, -1, 1, M_PI_2},     // -3/2 pi folded back into range
        {-1, 1, 0, 0, -1, -1, -M_PI_2},    // +3/2 pi folded back
        {0, 5, 0, 0, 0, -5, M_PI},         // straight above and below the centre
        {-3, 0, 0, 0, 2, 0, M_PI},         // left of the centre counts as pi
        {0, 0, 0, 0, 0, 7, -M_PI_2},       // a point on the centre looks along 0
    };
    for (const auto& c : cases)
        EXPECT_NEAR(AngleBetweenPoints(c.x1, c.y1, c.xc, c.yc, c.x2, c.y2), c.angle, 1e-12)
            << c.x1 << "," << c.y1 << " / " << c.x2 << "," << c.y2;
}

TEST(Units, RoundHalfAway)
{
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
    EXPECT_EQ(RoundHalfAway(0.0), 0);
}

TEST(Units, JobToolLengthNeedsSensorAndReferenceTool)
{
    ResetParamTable();
    ParamTable[P_WLENA].value = 1;
    ParamTable[P_WLENR].value = 1;
    // Tool lengths start at P_WLEN1 for tool 1, so + 2 is tool 3, the job tool the hook below
    // reports. The correction adds its length and takes off the reference tool's: 100 + 1500 - 500
    // = 1100.
    ParamTable[P_WLEN1 + 2].value = 1500;
    TheReferenceTool().length = 500;
    TestViews().on.JobTool = [] { return 3; };
    TheMachineState().hasLengthSensor = false;
    EXPECT_EQ(ApplyJobToolLength(100), 100);
    TheMachineState().hasLengthSensor = true;
    EXPECT_EQ(ApplyJobToolLength(100), 1100);
    // P_WLNULL switches the correction off even with a sensor present.
    ParamTable[P_WLNULL].value = 1;
    EXPECT_EQ(ApplyJobToolLength(100), 100);
    TheMachineState().hasLengthSensor = false;
    // This test has no fixture, so it must put the hook and the shared state back itself.
    TestViews().on.JobTool = nullptr;
    TheReferenceTool().length = 0;
    ResetParamTable();
}

class UnitsParams : public ::testing::Test {
protected:
    void SetUp() override { ResetParamTable(); }
    // These objects live as long as the process, so a sensor, homing flag or tool left set would
    // change the results of later tests.
    void TearDown() override
    {
        ResetParamTable();
        TheMachineState().hasLengthSensor = false;
        TheMachineState().machineReferenced = TheMachineState().homingCompleted = false;
        TheConnectionStatus().linkOffline = true;
        ProgramRoot::Current().Part<SpindleTool>().currentTool = 0;
        TheReferenceTool().length = 0;
    }
};

TEST_F(UnitsParams, SpindleSpeedToPwmByKind)
{
    struct Case { int32_t v, pwm; };
    ParamTable[P_MINDREH].value = 1000;
    ParamTable[P_DREH].value = 24000;
    // Speeds from P_MINDREH to P_DREH spread over 1 to 255: 12500 is halfway, 1 + 254 / 2 = 128.
    // Zero stays off, a smaller nonzero speed is lifted to 1, and a larger one stops at 255.
    for (const Case& c : {Case{0, 0}, Case{500, 1}, Case{1000, 1}, Case{24000, 255}, Case{12500, 128},
                          Case{30000, 255}})
        EXPECT_EQ(SpindleSpeedToPwm(c.v), c.pwm) << "spindle " << c.v;

    ParamTable[P_UL].value = 1;
    ParamTable[P_MCL].value = 1;
    ParamTable[P_LASERMINPWM].value = 10;
    // The laser value is a percentage and P_LASERMINPWM its lower bound, also in percent: 5 is
    // raised to 10, and 10% of 255 is 25.5, cut to 25. Above 100 the result stays at 255.
    for (const Case& c : {Case{5, 25}, Case{50, 127}, Case{150, 255}})
        EXPECT_EQ(SpindleSpeedToPwm(c.v), c.pwm) << "laser " << c.v;

    // P_MCL stays set from the laser part; with P_UL clear it no longer selects the laser scaling.
    ParamTable[P_UL].value = 0;
    ParamTable[P_MCD].value = 1;
    ParamTable[P_DREH].value = 100;
    for (const Case& c : {Case{60, 120}, Case{200, 255}})
        EXPECT_EQ(SpindleSpeedToPwm(c.v), c.pwm) << "dosing " << c.v;
}

TEST_F(UnitsParams, DisplayUnitsByEinh)
{
    ParamTable[P_EINH].value = 2;
    // The factor is the rounded 2.3622, not 60 / 25.4 = 2.362204..., and the tight tolerance tells
    // them apart.
    EXPECT_NEAR(SpeedToDisplay(10.0), 23.622, 1e-12);
    EXPECT_NEAR(SpeedFromDisplay(23.622), 10.0, 1e-12);
    EXPECT_NEAR(SpeedToDisplay(2.0), 4.7244, 1e-12);
    EXPECT_NEAR(AngularSpeedToDisplay(2.0), 120.0, 1e-12);
    EXPECT_NEAR(LengthToDisplay(25.4), 1.0, 1e-12);
    EXPECT_NEAR(LengthFromDisplay(1.0), 25.4, 1e-12);
    ParamTable[P_EINH].value = 1;
    // Here speeds are only multiplied by 60; angular speeds get that factor in both unit settings.
    EXPECT_NEAR(SpeedToDisplay(2.0), 120.0, 1e-12);
    EXPECT_NEAR(AngularSpeedToDisplay(2.0), 120.0, 1e-12);
    EXPECT_NEAR(LengthToDisplay(25.4), 25.4, 1e-12);
    // The dialog variants follow the working copy, not the value.
    ParamTable[P_EINH].working = 2;
    // The value is still 1 here, so reading it by mistake would give 600.
    EXPECT_NEAR(SpeedToDialogUnit(10.0), 23.622, 1e-12);
}

TEST_F(UnitsParams, ToolsAboveThirtyHaveNoLength)
{
    ParamTable[P_WLEN1 + 29].value = 3000;
    // Tool 31 would land on this record if the index were not limited, and the large number would
    // show it.
    ParamTable[P_WLENX].value = 999999;  // the record right after WLEN30
    EXPECT_EQ(ToolLength(30), 3000);
    EXPECT_EQ(ToolLength(31), 0);
    EXPECT_EQ(ToolLength(0), 0);
    ParamTable[P_WLENR].value = 31;
    // A stale length must be overwritten with 0, not kept, when the reference tool has no record.
    TheReferenceTool().length = 77;
    UpdateReferenceToolLength();
    EXPECT_EQ(TheReferenceTool().length, 0);
    ParamTable[P_WLENR].value = 30;
    UpdateReferenceToolLength();
    EXPECT_EQ(TheReferenceTool().length, 3000);

    ParamTable[P_WLENA].value = 1;
    TheMachineState().hasLengthSensor = true;
    ProgramRoot::Current().Part<SpindleTool>().currentTool = 31;  // no length record: length 0
    // The reference length of 3000 comes from the update above, so that call has to run first.
    EXPECT_EQ(ApplyCurrentToolLength(100), 100 - 3000);
    ProgramRoot::Current().Part<SpindleTool>().currentTool = 30;
    EXPECT_EQ(ApplyCurrentToolLength(100), 100);
    ParamTable[P_WLEN1].value = 1000;
    ProgramRoot::Current().Part<SpindleTool>().currentTool = 1;
    EXPECT_EQ(ApplyCurrentToolLength(100), 100 + 1000 - 3000);
}

TEST_F(UnitsParams, AxisResolutionAndClamps)
{
    ParamTable[P_AZX].value = 200;
    ParamTable[P_ANX].value = 1000;
    // 12.5 * 200 / 1000 = 2.5.
    EXPECT_EQ(ScaleByAxisResolution(12.5, 0), 3);    // 2.5 rounds away
    EXPECT_EQ(ScaleByAxisResolution(-12.5, 0), -3);
    ParamTable[P_X4AZ].value = 3;
    ParamTable[P_X4AN].value = 0;
    // A zero divisor in P_X4AN gives 0 instead of a division by zero.
    EXPECT_EQ(ScaleByAxisResolution(10, 3), 0);

    ParamTable[P_MBC].value = 1;
    ParamTable[P_ABMX].value = 100;
    ParamTable[P_ABNX].value = -5;
    EXPECT_EQ(ClampToMachineTable(0, 500), 500);  // not homed yet
    TheMachineState().machineReferenced = TheMachineState().homingCompleted = true;
    TheConnectionStatus().linkOffline = false;
    // The limits of axis 0 are P_ABMX above and P_ABNX below; axis 3 passes unchanged.
    EXPECT_EQ(ClampToMachineTable(0, 500), 100);
    EXPECT_EQ(ClampToMachineTable(0, -50), -5);
    EXPECT_EQ(ClampToMachineTable(3, 500), 500);

    ParamTable[P_MZ].value = 80;
    // P_MZ limits nothing until P_ZCL is set.
    EXPECT_EQ(ClampZToWorkArea(90), 90);
    ParamTable[P_ZCL].value = 1;
    EXPECT_EQ(ClampZToWorkArea(90), 80);
    EXPECT_EQ(ClampZToWorkArea(70), 70);
}

TEST_F(UnitsParams, ZeroZFromToolTable)
{
    ParamTable[P_WW].value = 2;
    ParamTable[P_WLNULL].value = 1;
    ParamTable[P_WLEN1 + 2].value = 42000;
    ParamTable[P_SURBL2].value = 5000;
    SetZeroZFromToolLength(1, 3);
    EXPECT_EQ(Param(P_UZ), 0);  // no length sensor
    TheMachineState().hasLengthSensor = true;
    SetZeroZFromToolLength(1, 3);
    // Tool 3's length plus P_SURBL2: 42000 + 5000.
    EXPECT_EQ(Param(P_UZ), 47000);
    SetZeroZFromToolLength(1, 40);  // no such tool: UZ stays
    EXPECT_EQ(Param(P_UZ), 47000);
}
