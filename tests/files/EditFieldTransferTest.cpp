/*
 * Checks the way from a number typed in an edit field to the integer kept in a parameter record.
 * TakeEditValue converts the number from the display unit, limits it, leaves the result in the
 * record's working value and returns what the field then shows. Limits that depend on other
 * records are set up here in value or in working, according to the edit kind. The last test has no
 * edit field: it sets committed values, runs the clamp functions and reads the results through
 * Param.
 */
#include "EditTransferFixture.h"

#include "files/AxisLimits.h"
#include "files/EditFieldTransfer.h"
#include "files/ParamFiles.h"
#include "link/MachineStatus.h"

TEST_F(EditTransfer, LengthsInTheDisplayUnit)
{
    // The typed number is scaled by 1000, or by 25400 when EINH is 2, and rounded: 12.3456 becomes
    // 12345.6, is stored as 12346 and shown as 12.346. Scaled, 1e12 is far outside int32_t, so the
    // record's maximum of 19999999 has to act before the number is narrowed.
    struct Case {
        int einh;
        double typed;
        int32_t stored;
        double shown;
    } cases[] = {
        {2, 1.0, 25400, 1.0},   {0, 1.0, 1000, 1.0},      {1, 12.3456, 12346, 12.346},
        {0, -1.0, -1000, -1.0}, {0, 0.0004, 0, 0.0},      {0, 1e12, 19999999, 19999.999},
    };
    for (const Case& c : cases) {
        ParamTable[P_EINH].value = c.einh;
        const QVariant shown = TakeEditValue(EditKind::Length, P_UX, c.typed);
        EXPECT_EQ(ParamTable[P_UX].working, c.stored) << c.typed;
        EXPECT_NEAR(shown.toDouble(), c.shown, 1e-9) << c.typed;
    }
}

TEST_F(EditTransfer, LimitsTiedToOtherRecords)
{
    ParamTable[P_ABMX].value = 300000;
    TakeEditValue(EditKind::WorkArea, P_MX, 400.0);
    EXPECT_EQ(ParamTable[P_MX].working, 300000);
    ParamTable[P_ABNX].value = -10000;
    TakeEditValue(EditKind::WorkArea, P_NX, -20.0);
    EXPECT_EQ(ParamTable[P_NX].working, -10000);

    // A table limit keeps a distance of 1000 from its partner's working value: -60.0 asks for
    // -60000 and is raised to -50000 + 1000 = -49000. In the other direction 200.0 comes down to
    // 100000 - 1000 = 99000.
    ParamTable[P_ABNX].working = -50000;
    TakeEditValue(EditKind::TableLimit, P_ABMX, -60.0);
    EXPECT_EQ(ParamTable[P_ABMX].working, -49000);
    ParamTable[P_ABMX].working = 100000;
    TakeEditValue(EditKind::TableLimit, P_ABNX, 200.0);
    EXPECT_EQ(ParamTable[P_ABNX].working, 99000);

    ParamTable[P_GMX].value = 50000;
    ParamTable[P_GMY].value = 40000;
    ParamTable[P_EINH].value = 1;  // mm/min
    // 6000 mm/min is 100 mm/s or 100000, which stops at GMX's 50000; the XY speed below stops at
    // GMY's 40000. 600 mm/min is 10000, under the limit, and comes back as 600.
    TakeEditValue(EditKind::SpeedX, P_GEX, 6000.0);
    EXPECT_EQ(ParamTable[P_GEX].working, 50000);
    TakeEditValue(EditKind::SpeedXY, P_WV1, 6000.0);
    EXPECT_EQ(ParamTable[P_WV1].working, 40000);
    const QVariant shown = TakeEditValue(EditKind::SpeedX, P_GR1X, 600.0);
    EXPECT_EQ(ParamTable[P_GR1X].working, 10000);
    EXPECT_NEAR(shown.toDouble(), 600.0, 1e-9);

    ParamTable[P_DREH].value = 24000;
    ParamTable[P_MINDREH].value = 1000;
    TakeEditValue(EditKind::SpindleLimit, P_MINDREH, 30000);
    EXPECT_EQ(ParamTable[P_MINDREH].working, 24000);
    // The transfer above left MINDREH's working value at 24000, yet 500 is raised to 1000: the
    // partner limit is read from value.
    TakeEditValue(EditKind::SpindleLimit, P_DREH, 500);
    EXPECT_EQ(ParamTable[P_DREH].working, 1000);
    TakeEditValue(EditKind::SpindleSpeed, P_KR, 50000);
    EXPECT_EQ(ParamTable[P_KR].working, 24000);
    TakeEditValue(EditKind::SpindleSpeed, P_KR, 10);
    EXPECT_EQ(ParamTable[P_KR].working, 1000);
}

TEST_F(EditTransfer, StepCeilingsByController)
{
    // For family 2 the timer matters without USB: timer 2 gives 9000, while the same timer with
    // USB gives 20000.
    struct Case {
        int family, usb, timer;
        int32_t maxSpeed, axis4;
    } cases[] = {
        {0, 0, 0, 40000, 40000}, {1, 0, 0, 20000, 40000}, {2, 1, 2, 20000, 20000},
        {2, 0, 1, 18000, 40000}, {2, 0, 2, 9000, 40000},  {2, 0, 5, 12000, 40000},
        {3, 1, 0, 80000, 80000}, {3, 0, 0, 24000, 24000}, {4, 1, 0, 80000, 80000},
        {4, 0, 0, 40000, 80000}, {7, 0, 0, 40000, 40000},
    };
    for (const Case& c : cases) {
        TheMachineState().controllerFamily = c.family;
        LinkMachineStatus().controllerUsb = c.usb;
        LinkMachineStatus().controllerLptTimer = c.timer;
        EXPECT_EQ(MaxSpeedStepCeiling(), c.maxSpeed) << c.family << c.usb << c.timer;
        EXPECT_EQ(Axis4StepCeiling(), c.axis4) << c.family << c.usb << c.timer;
    }
}

TEST_F(EditTransfer, MaxSpeedKeepsTheStepRateWithinTheCeiling)
{
    TheMachineState().controllerFamily = 2;
    LinkMachineStatus().controllerLptTimer = 2;
    // 400 steps per 5000 thousandths are 80 steps per mm, so 200 mm/s would need 16000 steps/s.
    // The ceiling for this family and timer is 9000, and 9000 / 80 = 112.5 mm/s.
    ParamTable[P_EINH].working = 0;
    ParamTable[P_AZX].working = 400;
    ParamTable[P_ANX].working = 5000;
    const QVariant shown = TakeEditValue(EditKind::MaxSpeed, P_GMX, 200.0);
    EXPECT_EQ(ParamTable[P_GMX].working, 112500);
    EXPECT_NEAR(shown.toDouble(), 112.5, 1e-9);

    TakeEditValue(EditKind::MaxSpeed, P_GMX, 50.0);  // 4,000 steps/s: below the ceiling
    EXPECT_EQ(ParamTable[P_GMX].working, 50001);

    TakeEditValue(EditKind::MaxSpeed, P_SX, 1.5);  // a plain thousandths record
    EXPECT_EQ(ParamTable[P_SX].working, 1500);

    TheMachineState().controllerFamily = 0;
    ParamTable[P_X4AZ].value = 1000;
    ParamTable[P_X4AN].value = 1000;
    TakeEditValue(EditKind::Axis4Speed, P_X4GM, 50.0);  // 50,000 steps/s
    EXPECT_EQ(ParamTable[P_X4GM].working, 40000);
}

TEST_F(EditTransfer, HundredthsAndIntegers)
{
    // The narrower maximum brings the upper limit within reach: 9.0 becomes 900 and stops at 500.
    // Hundredths are cut off, not rounded as lengths are, so 1.239 gives 123.
    Define(P_KR, 0, 500, PARAM_CAT_MACHINE);
    TakeEditValue(EditKind::Hundredths, P_KR, 1.239);
    EXPECT_EQ(ParamTable[P_KR].working, 123);
    EXPECT_NEAR(ShownEditValue(EditKind::Hundredths, P_KR).toDouble(), 1.23, 1e-9);
    TakeEditValue(EditKind::Hundredths, P_KR, 9.0);
    EXPECT_EQ(ParamTable[P_KR].working, 500);
    EXPECT_EQ(TakeEditValue(EditKind::Integer, P_KR, 42.0).toInt(), 42);
    EXPECT_EQ(TakeEditValue(EditKind::Integer, P_KR, -3.0).toInt(), 0);
}

TEST_F(EditTransfer, CommittedSpeedRules)
{
    ParamTable[P_GMX].value = 12000;
    ParamTable[P_GSX].value = 3000;
    ParamTable[P_GEX].value = 20000;
    ParamTable[P_GR1X].value = 5000;
    ClampAxisSpeeds();
    EXPECT_EQ(Param(P_GSX), 2400);
    EXPECT_EQ(Param(P_GEX), 12000);
    EXPECT_EQ(Param(P_GR1X), 5000);

    // WE1 comes down to GMZ's 3000 and WV1 to GMY's 15000, although GMX is 12000.
    ParamTable[P_GMY].value = 15000;
    ParamTable[P_GMZ].value = 3000;
    ParamTable[P_WE1].value = 9000;
    ParamTable[P_WV1].value = 90000;
    ParamTable[P_WE1 + 10].value = 9000;  // tool 11 is left alone
    ClampToolSpeeds();
    EXPECT_EQ(Param(P_WE1), 3000);
    EXPECT_EQ(Param(P_WV1), 15000);
    EXPECT_EQ(Param(P_WE1 + 10), 9000);

    // The start speed is the lowest of the three axes, here GSZ's 100. The same records give
    // 15000, GMY's speed, for firmware 15000 and 12000, GMX's speed, for firmware 16000.
    ParamTable[P_RMPY].value = 700;
    ParamTable[P_GSY].value = 500;
    ParamTable[P_GSZ].value = 100;
    LinkMachineStatus().controllerFirmwareVersion = 15000;
    ComputeCommonAxisLimits();
    EXPECT_EQ(TheCommonAxisLimits().maxSpeed, 15000);
    EXPECT_EQ(TheCommonAxisLimits().ramp, 700);
    EXPECT_EQ(TheCommonAxisLimits().startSpeed, 100);
    LinkMachineStatus().controllerFirmwareVersion = 16000;
    ComputeCommonAxisLimits();
    EXPECT_EQ(TheCommonAxisLimits().maxSpeed, 12000);
}

