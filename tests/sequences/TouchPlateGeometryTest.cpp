// The touch plate's geometry: the contacts moved onto the edges by the probe
// radius, the corner of a turned plate, the angle and the step widths.
#include <gtest/gtest.h>

#include <cmath>

#include "sequences/manual/TouchPlateGeometry.h"

namespace {

TEST(TouchPlateGeometry, CornerOfAStraightPlate)
{
    // Contacts of a probe with r 1500 on a plate whose corner is (11500, 6500).
    const auto k = PlateCornerFrom({10000, 20000}, {12000, 5000}, {17000, 5000}, 0, 1500);
    ASSERT_TRUE(k);
    EXPECT_DOUBLE_EQ(double(k->p0.x), 11500);
    EXPECT_DOUBLE_EQ(double(k->p1.y), 6500);
    EXPECT_DOUBLE_EQ(double(k->t), -2.7);
    EXPECT_DOUBLE_EQ(double(k->corner.x), 11500);
    EXPECT_DOUBLE_EQ(double(k->corner.y), 6500);
}

TEST(TouchPlateGeometry, CornerOfATurnedPlateIsFoundFromItsContacts)
{
    // A plate with its corner at C, its Y edge along u = (cos a, sin a) and
    // its X edge along v = (-sin a, cos a); the probe's centre touches the X
    // edge from -u and the Y edge from -v.
    struct Case {
        long double angle;
        int32_t r;
    } cases[] = {{0.1L, 1500}, {-0.3L, 3000}, {0.35L, 100}, {0.0L, 1000}};
    const long double cx = 50000, cy = 30000;
    for (const Case& c : cases) {
        SCOPED_TRACE(double(c.angle));
        const long double co = std::cos(c.angle), si = std::sin(c.angle);
        auto onX = [&](long double k) { return PlatePoint{cx - k * si - c.r * co, cy + k * co - c.r * si}; };
        auto onY = [&](long double m) { return PlatePoint{cx + m * co + c.r * si, cy + m * si - c.r * co}; };
        const auto k = PlateCornerFrom(onX(10000), onY(5000), onY(20000), c.angle, c.r);
        ASSERT_TRUE(k);
        EXPECT_NEAR(double(k->corner.x), double(cx), 1e-6);
        EXPECT_NEAR(double(k->corner.y), double(cy), 1e-6);
    }
}

TEST(TouchPlateGeometry, CoincidingEdgePointsCannotBeSolved)
{
    EXPECT_FALSE(PlateCornerFrom({0, 10000}, {5000, 0}, {5000, 0}, 0.2L, 1500));
}

TEST(TouchPlateGeometry, AngleInDegreesDividesBy314159)
{
    struct Case {
        PlatePoint hp1, hp2;
        double degrees;
    } cases[] = {
        {{0, 0}, {5000, 5000}, 45.000038},
        {{0, 0}, {5000, 0}, 0},
        {{1000, 0}, {6000, -5000}, -45.000038},
    };
    for (const Case& c : cases) {
        const auto a = PlateAngleFrom(c.hp1, c.hp2);
        ASSERT_TRUE(a);
        EXPECT_NEAR(double(a->degrees), c.degrees, 5e-7);
    }
    EXPECT_FALSE(PlateAngleFrom({100, 0}, {100, 900}));
}

TEST(TouchPlateGeometry, StepsRadiusEdgeRunAndStoredAngle)
{
    const std::pair<int32_t, int32_t> sideSteps[] = {{2000, 15000}, {10000, 20000}, {-10000, 20000}, {0, 15000}};
    for (const auto& [offset, step] : sideSteps)
        EXPECT_EQ(PlateSideStep(offset), step) << offset;
    const std::pair<int32_t, int32_t> depths[] = {{3000, 5000}, {8000, 8000}, {-4000, 5000}};
    for (const auto& [offset, depth] : depths)
        EXPECT_EQ(PlateDescentDepth(offset), depth) << offset;
    EXPECT_EQ(PlateRadius(3001), 1500);
    EXPECT_EQ(PlateEdgeRun(3001), 2700);
    const std::pair<long double, int32_t> stored[] = {{12.3456L, 1234}, {-0.019L, -1}, {-0.5L, -50}, {20.0L, 2000}};
    for (const auto& [degrees, hundredths] : stored)
        EXPECT_EQ(PlateAngleHundredths(degrees), hundredths) << double(degrees);
}

} // namespace
