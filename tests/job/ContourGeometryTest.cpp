// The optimiser's model, shared geometry, run services and the segment stages.
#include <gtest/gtest.h>

#include <cmath>

#include "ContourTestSupport.h"
#include "core/ModeRegistry.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"

namespace {

// Exercises the building blocks of the contour optimiser with small hand-computed inputs. The
// plain tests check pure geometry on single segments and pairs, while the fixture's tests follow
// segments through the early stages: built from job elements, distributed to tool slots, cleaned
// and scaled. Results are mostly compared as text that lists the segments slot by slot, so the
// order within a slot counts as well. The abort request outlives a model, which is why the fixture
// clears it before and after each test.
class ContourTest : public ::testing::Test {
protected:
    void SetUp() override { ClearAbortRequest(); }
    void TearDown() override { ClearAbortRequest(); }
    ContourModel m;
};

// Builds a segment with both its integer and its floating-point form filled, so one value serves
// either family of functions. The derived geometry is computed last because it depends on the
// coordinates. Fractions are cut off in the integer form.
ContourSegment Seg(double x1, double y1, double x2, double y2)
{
    ContourSegment s{};
    s.x1 = static_cast<int32_t>(x1);
    s.y1 = static_cast<int32_t>(y1);
    s.x2 = static_cast<int32_t>(x2);
    s.y2 = static_cast<int32_t>(y2);
    s.x1d = x1;
    s.y1d = y1;
    s.x2d = x2;
    s.y2d = y2;
    UpdateSegmentGeometryInt(&s);
    UpdateSegmentGeometryDouble(&s);
    return s;
}

TEST(ContourGeometry, AngleDifferenceStaysInHalfOpenRange)
{
    // The result is b - a brought into the range above -pi up to and including pi. From 3 to -3
    // the plain difference is -6, and adding 2 pi gives about 0.283. A half turn in either
    // direction comes out as +pi.
    const struct {
        double a, b, want;
    } cases[] = {
        {0, M_PI, M_PI},
        {0, -M_PI, M_PI},
        {M_PI / 2, -M_PI / 2, M_PI},
        {-M_PI / 2, M_PI / 2, M_PI},
        {3, -3, 2 * M_PI - 6},
        {0.5, 0.25, -0.25},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(AngleDifference(c.a, c.b), c.want, 1e-12) << c.a << " " << c.b;
}

TEST(ContourGeometry, RoundToIntRoundsHalfAwayAndSaturates)
{
    const struct {
        double v;
        // Values beyond the int32_t range stop at its limits and NaN becomes 0, since a plain cast
        // of such values is undefined behaviour in C++.
        int32_t want;
    } cases[] = {{-2.5, -3}, {2.5, 3}, {0, 0}, {-0.4, 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundToInt(c.v), c.want) << c.v;
}

TEST(ContourGeometry, SpecialValuesOfVerticalHorizontalAndPointSegments)
{
    const ContourSegment v = Seg(5, 0, 5, 10);
    // A vertical line has no finite slope, so a fixed huge value stands in for it and the
    // intercept is 0, whatever x is. The comparison is exact, so code that tests for this value
    // can rely on it.
    EXPECT_EQ(v.slope, 99999999999.999);
    EXPECT_EQ(v.intercept, 0);
    EXPECT_EQ(v.slopeD, 99999999999.999);
    EXPECT_EQ(v.length, 10);
    const ContourSegment h = Seg(0, 7, 10, 7);
    EXPECT_EQ(h.slope, 0);
    EXPECT_EQ(h.intercept, 7);
    const ContourSegment p = Seg(3, 4, 3, 4);
    EXPECT_EQ(p.length, 0);
    EXPECT_EQ(p.lengthD, 0);
    EXPECT_EQ(p.angle, 0);
    const ContourSegment w = Seg(10, 0, 0, 0);
    EXPECT_EQ(w.angle, M_PI);  // never -pi
}

TEST(ContourGeometry, OnlyProperCrossingsCross)
{
    const struct {
        ContourSegment a, b;
        int want;
        const char* what;
    } cases[] = {
        {Seg(0, 0, 10, 10), Seg(0, 10, 10, 0), 1, "diagonals of a square"},
        {Seg(0, 0, 10, 0), Seg(10, 0, 10, 10), 0, "touching at an end point"},
        {Seg(0, 0, 10, 0), Seg(5, 0, 5, 10), 0, "end on the other segment"},
        {Seg(0, 0, 10, 0), Seg(5, 0, 15, 0), 0, "collinear overlap"},
        {Seg(0, 0, 10, 0), Seg(0, 1, 10, 1), 0, "parallel"},
    };
    for (const auto& c : cases) {
        // A crossing must lie strictly inside both segments. The floating-point and the integer
        // version have to agree on every case.
        EXPECT_EQ(SegmentsCross(&c.a, &c.b), c.want) << c.what;
        EXPECT_EQ(SegmentsCrossInt(&c.a, &c.b), c.want) << c.what;
    }
}

TEST(ContourGeometry, LineIntersectionCases)
{
    const struct {
        ContourSegment a, b;
        int want;
        double x, y;
    } cases[] = {
        {Seg(0, 0, 10, 10), Seg(0, 10, 10, 0), 2, 5, 5},
        {Seg(0, 0, 1, 1), Seg(0, 10, 1, 9), 1, 5, 5},
        {Seg(0, 0, 0, 10), Seg(0, 12, 0, 20), 1, 0, 11},  // one vertical line: the middle of the gap
        {Seg(0, 0, 0, 10), Seg(1, 0, 1, 10), 0, 0, 0},
        {Seg(0, 0, 10, 0), Seg(4, -5, 4, 5), 2, 4, 0},
    };
    for (const auto& c : cases) {
        double x = 0, y = 0;
        // The result is 2 when the point lies on both segments, 1 when only the extended lines
        // meet and 0 when there is no point. In the second case y = x and y = 10 - x meet at 5,5,
        // beyond both segments. On the shared vertical line the gap runs from 10 to 12, so its
        // middle is 11.
        const int r = LineIntersection(&c.a, &c.b, x, y);
        if (c.want == 0) {
            EXPECT_EQ(r, 0);
            continue;
        }
        EXPECT_NEAR(x, c.x, 1e-9);
        EXPECT_NEAR(y, c.y, 1e-9);
        EXPECT_EQ(r, c.want);
    }
}

TEST_F(ContourTest, ModelStartsWithEmptySlotsAndDefaultToolTable)
{
    for (int t = 1; t <= OPT_SLOTS; ++t) {
        EXPECT_TRUE(m.SlotEmpty(t));
        EXPECT_EQ(m.segments[t]->x1, -999999999);
        EXPECT_EQ(m.segments[t]->x2, 999999999);
        // An empty list is a head element linked to itself, so walks stop when they are back at
        // the head.
        EXPECT_EQ(m.contours[t]->next, m.contours[t]);
        // The tool table counts from 0 and the slots from 1, hence the shift by one.
        EXPECT_EQ(m.tools[t].targetSlot, t + 1);
    }
    EXPECT_EQ(m.tools[0].targetSlot, 1);
    EXPECT_DOUBLE_EQ(m.tools[3].knifeAngle, 0.5236);
}

TEST_F(ContourTest, ProgressShowsNineLinesAtMost)
{
    RecordingSink sink;
    m.progress.SetSink(&sink);
    m.progress.Show(0, 0);
    for (int phase = 1; phase <= 9; ++phase)
        m.progress.Show(phase, phase * 10);
    m.progress.Show(3, 0);  // a tenth line in the same run
    m.progress.Show(0, 77);
    EXPECT_EQ(sink.resets, 1);
    EXPECT_EQ(sink.linesShown, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(sink.values[9], "90");
    m.progress.Show(0, 0);
    m.progress.Show(7, 0);
    m.progress.Show(0, 57);
    EXPECT_EQ(sink.values[1], "57");
    m.progress.ShowValueText("57 (2 failed)");
    EXPECT_EQ(sink.values[1], "57 (2 failed)");
}

TEST_F(ContourTest, StopOfTheMessageWindowCancelsTheOptimiser)
{
    RequestAbort();
    EXPECT_TRUE(AbortRequested());
    LoadSlots(m, Square(0, 0, 10));
    SearchContours(m);
    // Without the abort request the square would close into one contour.
    EXPECT_EQ(CountContours(m, 1), 0);
    ClearAbortRequest();
    EXPECT_FALSE(AbortRequested());
}

TEST_F(ContourTest, SegmentsFromPenDownMovesOnly)
{
    JobElementBlock e(5);
    const struct {
        uint32_t kind;
        double x, y;
        int32_t tool;
    } in[5] = {
        {ELEM_MOVE_XY | ELEM_FLAG_PEN_UP, 1.4, 2.5, 1},
        {ELEM_MOVE_XY, 10.5, -2.5, 1},
        {ELEM_FEED, 99, 99, 1},
        {ELEM_MOVE_AXES, 10.5, -2.5, 13},  // a dot
        {ELEM_MOVE_XY, 0, 0, 20},
    };
    for (int i = 0; i < 5; ++i) {
        e[i].kind = in[i].kind;
        e[i].x = in[i].x;
        e[i].y = in[i].y;
        e[i].tool = in[i].tool;
        e[i].next = i < 4 ? &e[i + 1] : nullptr;
    }
    BuildSegmentsFromJob(m, e.data());
    NumberSegments(m);
    ASSERT_NE(m.allSegments, nullptr);
    // Coordinates round half away from zero: 1.4,2.5 gives 1,3 and 10.5,-2.5 gives 11,-3. The
    // pen-up move only sets the start, the feed element's 99,99 is ignored, and the dot stays as a
    // segment of length zero.
    EXPECT_EQ(DescribeRing(m.allSegments), "1,3>11,-3 11,-3>11,-3 11,-3>0,0");
    // This list is a ring without a head element, so the predecessor of the first segment is the
    // last one.
    EXPECT_EQ(m.allSegments->prev->seqNo, 3);
    EXPECT_EQ(m.allSegments->next->tool, 13);
}

TEST_F(ContourTest, JobToolsGoToTheSlotsOfTheirOptions)
{
    m.options.werk[1] = 4;
    m.options.werk[3] = 7;
    LoadUndistributed(m, {{0, 0, 1, 0, 0}, {0, 0, 2, 0, 1}, {0, 0, 3, 0, 13}, {0, 0, 4, 0, 20}, {0, 0, 5, 0, 2}});
    AssignSegmentsToTools(m);
    // The end x identifies each input segment. Tools 0, 1 and 20 follow werk[1] to slot 4, tool 13
    // follows werk[3] to slot 7, and tool 2 stays in slot 2. Input order is kept within a slot.
    EXPECT_EQ(Describe(m), "t2 S: 0,0>5,0\nt4 S: 0,0>1,0 0,0>2,0 0,0>4,0\nt7 S: 0,0>3,0");
    EXPECT_EQ(m.allSegments, nullptr);
}

TEST_F(ContourTest, CleaningDeletesZeroLengthAndLaterDuplicates)
{
    const struct {
        std::vector<SegIn> in;
        const char* out;
    } cases[] = {
        {{{0, 0, 10, 0}, {10, 0, 0, 0}}, "t1 S: 0,0>10,0"},
        {{{0, 0, 10, 0}, {0, 0, 0, 10}}, "t1 S: 0,0>10,0 0,0>0,10"},
        {{{5, 5, 5, 5}, {0, 0, 10, 0}, {1, 1, 1, 1}, {0, 0, 10, 0}}, "t1 S: 0,0>10,0"},
        {{{0, 0, 10, 0, 1}, {10, 0, 0, 0, 2}}, "t1 S: 0,0>10,0\nt2 S: 10,0>0,0"},
        {{{3, 3, 4, 4}}, "t1 S: 3,3>4,4"},
    };
    for (const auto& c : cases) {
        ContourModel model;
        LoadSlots(model, c.in);
        DeleteZeroLengthSegments(model);
        DeleteDuplicateSegments(model);
        // A reversed segment counts as a duplicate, but sharing only a start point does not, and
        // segments in different slots are not compared.
        EXPECT_EQ(Describe(model), c.out);
    }
}

TEST_F(ContourTest, ScalingTruncatesTowardZero)
{
    LoadSlots(m, {{7, 7, -7, -7}});
    ScaleContourModel(m, 500, 0);
    // Factors are in thousandths: 7 * 500 / 1000 = 3.5 is cut to 3, and -3.5 to -3. A factor of 0
    // leaves y as it was.
    EXPECT_EQ(Describe(m), "t1 S: 3,7>-3,-7");
    ContourModel big;
    LoadSlots(big, {{999999999, -999999999, 0, 0}});
    ScaleContourModel(big, 99999, 1000);
    // 999999999 * 99.999 is far above the int32_t range and stops at its maximum, while the factor
    // 1000 changes nothing.
    EXPECT_EQ(Describe(big), "t1 S: 2147483647,-999999999>0,0");
}

} // namespace
