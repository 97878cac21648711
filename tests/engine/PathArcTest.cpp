// Arcs cut into chords and the junction checks, without a running engine.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PathArc.h"
#include "Engine.h"

namespace {

// Exercises arc planning and the junction rule through direct calls. The arc tests plan an arc
// with PlanPathArc and let RunArc pull its chords out of FillArcChords batch by batch, then
// compare end points, totals and chord counts. The junction tests feed a sequence of moves to
// JunctionRule, which judges a move against what ProcessEngine().g_Junction remembers of the
// earlier ones. That memory must be cleared before an unrelated sequence starts.
constexpr double kPi = 3.14159265358979323846;

int32_t SameUnits(int32_t units, int) { return units; }
// Makes steps differ from units, so a mix-up of the two totals shows in the results.
int32_t DoubleSteps(int32_t units, int) { return units * 2; }

// `units` and `steps` are the running totals kept by FillArcChords; `sum` adds up the table rows
// independently, so it must end equal to `steps`.
struct ArcRun {
    int32_t units[4] = {0, 0, 0, 0};
    int32_t steps[4] = {0, 0, 0, 0};
    int32_t sum[4] = {0, 0, 0, 0};
    int chords = 0;
};

// Runs the whole arc through the chord table in batches of `batch`.
ArcRun RunArc(const PathArc& arc, int batch, int32_t (*toSteps)(int32_t, int) = SameUnits)
{
    ArcRun run;
    static int32_t table[ARC_CHORD_TABLE][4];
    for (int first = 0; first < arc.chords;) {
        // The same totals go into each batch, so a batch continues where the last one ended.
        // `batch` must not exceed ARC_CHORD_TABLE, the number of rows in the table.
        const int n = FillArcChords(arc, first, table, batch, run.units, run.steps, toSteps);
        EXPECT_GT(n, 0);
        for (int k = 0; k < n; ++k)
            for (int a = 0; a < 4; ++a)
                run.sum[a] += table[k][a];
        first += n;
        run.chords += n;
    }
    return run;
}

TEST(PathArcTest, HalfCircleFromTheOrigin)
{
    const int32_t origin[4] = {0, 0, 0, 0};
    PathArc arc;
    // The sweep is in millionths of a radian, here half a turn. The centre lies 1000 to the right,
    // so the start is seen from it at angle pi and the end is at X 2000.
    ASSERT_TRUE(PlanPathArc(arc, 0, 1000, 0, origin, 3141593, 0));
    EXPECT_EQ(arc.chords, 56);
    EXPECT_DOUBLE_EQ(arc.startAngle, kPi);
    const ArcRun run = RunArc(arc, ARC_CHORD_TABLE);
    EXPECT_EQ(run.units[0], 2000);
    EXPECT_EQ(run.units[1], 0);
    EXPECT_EQ(run.sum[0], 2000);
    EXPECT_EQ(run.sum[1], 0);
    EXPECT_EQ(run.sum[3], 0);
}

TEST(PathArcTest, ChordCounts)
{
    struct Case {
        double r, sweep;
        int32_t kf;
        int chords;
    };
    // The count is the whole root of the radius times the sweep taken up to the next whole degree,
    // over 100: 31 * 181 / 100 = 56 for radius 1000 and half a turn. KF 2 doubles it, KF -2 halves
    // it, the sweep's sign does not matter, and the result is at least 3.
    const Case cases[] = {
        {10000, 6.283185, 0, 360}, {100, 6.283185, 0, 36},  {1000, 3.141593, 2, 112},
        {1000, 3.141593, -2, 28},  {1000, 3.141593, -1, 56}, {1000, 3.141593, 1, 56},
        {1, 0.001, 0, 3},          {1000, -3.141593, 0, 56},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArcChordCount(c.r, c.sweep, c.kf), c.chords) << c.r << " " << c.sweep << " " << c.kf;
}

TEST(PathArcTest, ArcLongerThanTheTableRunsInBatches)
{
    // Radius 1,000,000 over a full turn: 1,000 * 360 / 100 = 3,600 chords, times
    // KF 3 = 10,800, more than the table holds.
    const int32_t start[4] = {0, 0, 0, 0};
    PathArc arc;
    ASSERT_TRUE(PlanPathArc(arc, 0, 0, 1000000, start, 6283185, 3));
    ASSERT_GT(arc.chords, ARC_CHORD_TABLE);
    const ArcRun whole = RunArc(arc, ARC_CHORD_TABLE);
    // A batch size that does not match the table must still lead to the same totals.
    const ArcRun small = RunArc(arc, 7);
    EXPECT_EQ(whole.chords, arc.chords);
    for (int a = 0; a < 4; ++a) {
        EXPECT_EQ(whole.sum[a], whole.steps[a]);
        EXPECT_EQ(small.steps[a], whole.steps[a]);
    }
    // The sweep is about 0.3 millionths of a radian short of a full turn, some 0.3 units at this
    // radius.
    EXPECT_NEAR(whole.units[0], 0, 10);
    EXPECT_NEAR(whole.units[1], 0, 10);
}

TEST(PathArcTest, PlanesAndCentreAtTheCurrentPoint)
{
    const int32_t here[4] = {0, 0, 0, 0};
    PathArc arc;
    EXPECT_FALSE(PlanPathArc(arc, 0, 0, 0, here, 100, 0));
    // XZ plane around a centre 500 above: a quarter turn ends beside it.
    ASSERT_TRUE(PlanPathArc(arc, 1, 0, 500, here, 1570796, 0));
    const ArcRun run = RunArc(arc, ARC_CHORD_TABLE, DoubleSteps);
    EXPECT_EQ(run.sum[1], 0);
    // The start is straight below the centre (0, 500); a quarter turn leads to the point 500 to
    // its right.
    EXPECT_EQ(run.units[0], 500);
    EXPECT_EQ(run.units[2], 500);
    EXPECT_EQ(run.steps[0], 1000);
    EXPECT_EQ(run.steps[2], 1000);
}

class JunctionTest : public ::testing::Test {
protected:
    void SetUp() override { ClearJunctionMemory(); }
    JunctionAction Move(int32_t dx, int32_t dy, int32_t dz, int32_t du, int32_t rmp = 0, bool chord = false,
                        double limit = 30 * kPi / 180)
    {
        const int32_t d[4] = {dx, dy, dz, du};
        // The speed change flag is fixed to false here; the test of that rule calls JunctionRule
        // itself.
        return JunctionRule(d, limit, false, rmp, chord);
    }
};

TEST_F(JunctionTest, XYCorners)
{
    struct Case {
        int32_t dx, dy;
        double angle;
        JunctionAction action;
    };
    const Case after_x[] = {
        {0, 100, kPi / 2, JUNCTION_CORNER_XY},
        {-100, 0, kPi, JUNCTION_CORNER_XY},
        {100, 20, std::atan2(20, 100), JUNCTION_PASS},
        {100, -100, kPi / 4, JUNCTION_CORNER_XY},
    };
    for (const Case& c : after_x) {
        ClearJunctionMemory();
        // Sets the direction to compare with, so its own result is not looked at.
        Move(100, 0, 0, 0);
        EXPECT_EQ(Move(c.dx, c.dy, 0, 0), c.action) << c.dx << "," << c.dy;
        // The angle carries no sign: the turn to (100, -100) gives +pi/4. The passing case is
        // about 11 degrees, within the limit of 30.
        EXPECT_NEAR(ProcessEngine().g_Junction.xyAngle, c.angle, 1e-12);
    }
}

TEST_F(JunctionTest, ZOrUOnlyMoveKeepsTheXYDirection)
{
    Move(0, 100, 0, 0);
    EXPECT_EQ(Move(0, 0, 50, 0), JUNCTION_PASS);
    EXPECT_EQ(Move(0, 0, 0, 70), JUNCTION_PASS);
    // Compared with the first move, as the Z and U moves between them left the XY direction alone;
    // hence the angle 0.
    EXPECT_EQ(Move(0, 100, 0, 0), JUNCTION_PASS);
    EXPECT_EQ(ProcessEngine().g_Junction.xyAngle, 0);
}

TEST_F(JunctionTest, StopRules)
{
    // RMP bit 2: Z starting stops the path, Z going on the same way does not.
    Move(100, 0, 0, 0, 4);
    EXPECT_EQ(Move(100, 0, 5, 0, 4), JUNCTION_STOP);
    EXPECT_EQ(Move(100, 0, 5, 0, 4), JUNCTION_PASS);
    // RMP bit 0: the Z slope change is a corner of its own.
    ClearJunctionMemory();
    Move(100, 0, 0, 0, 1);
    EXPECT_EQ(Move(100, 0, 100, 0, 1), JUNCTION_CORNER_Z);
    EXPECT_NEAR(ProcessEngine().g_Junction.zAngle, kPi / 4, 1e-12);
    // RMP bit 3: U reversing stops; with bit 3 the Z rule is not looked at.
    ClearJunctionMemory();
    Move(100, 0, 0, 10, 8 | 4);
    EXPECT_EQ(Move(100, 0, 5, -10, 8 | 4), JUNCTION_STOP);
    // Z stops here, but U keeps its direction, so nothing ends the path.
    EXPECT_EQ(Move(100, 0, 0, -10, 8 | 4), JUNCTION_PASS);
    // U starting while Y stops.
    ClearJunctionMemory();
    Move(100, 100, 0, 0, 8);
    // The limit of pi rules out the 45 degree XY corner, which leaves the U rule as the cause of
    // the stop.
    EXPECT_EQ(Move(100, 0, 0, 10, 8, false, kPi), JUNCTION_STOP);
    // A speed change stops with RMP bit 1.
    const int32_t d[4] = {100, 0, 0, 0};
    EXPECT_EQ(JunctionRule(d, kPi, true, 2, false), JUNCTION_STOP);
    EXPECT_EQ(JunctionRule(d, kPi, true, 0, false), JUNCTION_PASS);
}

TEST_F(JunctionTest, ChordsIgnoreTheURule)
{
    Move(100, 0, 0, 10, 8);
    // The same U reversal stops the path when the move is not a chord.
    EXPECT_EQ(Move(100, 0, 0, -10, 8, true), JUNCTION_PASS);
    // The Z rule still holds for chords, and the rising Z is remembered as sign 1.
    EXPECT_EQ(Move(100, 0, 5, 0, 4, true), JUNCTION_STOP);
    EXPECT_EQ(ProcessEngine().g_Junction.zSign, 1);
}

} // namespace
