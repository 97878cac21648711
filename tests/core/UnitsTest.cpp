#include <gtest/gtest.h>

#include <cmath>

#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Units.h"

TEST(CircleFrom3Points, CentreAndSweep)
{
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
    double cx = 7, cy = 7, sweep = 7;
    EXPECT_FALSE(CircleFrom3Points(0, 0, 5, 0, 10, 0, cx, cy, sweep));
    EXPECT_FALSE(CircleFrom3Points(0, 0, 1, 1, 2, 2, cx, cy, sweep));
    EXPECT_EQ(cx, 7);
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
    ParamTable[P_WLEN1 + 2].value = 1500;
    g_RefToolLength = 500;
    g_JobToolProvider = [] { return 3; };
    g_HasLengthSensor = false;
    EXPECT_EQ(ApplyJobToolLength(100), 100);
    g_HasLengthSensor = true;
    EXPECT_EQ(ApplyJobToolLength(100), 1100);
    ParamTable[P_WLNULL].value = 1;
    EXPECT_EQ(ApplyJobToolLength(100), 100);
    g_HasLengthSensor = false;
    g_JobToolProvider = nullptr;
    g_RefToolLength = 0;
    ResetParamTable();
}
