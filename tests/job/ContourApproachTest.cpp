// Lead moves onto offset paths and the trailing-knife path of contours.
#include <gtest/gtest.h>

#include <cmath>

#include "ContourTestSupport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"

namespace {

class ContourApproachTest : public ::testing::Test {
protected:
    void SetUp() override { ClearAbortRequest(); }
    void TearDown() override { ClearAbortRequest(); }
};

struct Pt {
    double x, y;
};

std::vector<SegIn> Polygon(const std::vector<std::pair<int32_t, int32_t>>& pts)
{
    std::vector<SegIn> segs;
    for (size_t i = 0; i < pts.size(); ++i) {
        const auto& a = pts[i];
        const auto& b = pts[(i + 1) % pts.size()];
        segs.push_back({a.first, a.second, b.first, b.second});
    }
    return segs;
}

std::vector<std::pair<int32_t, int32_t>> RegularPolygon(int n, double r)
{
    std::vector<std::pair<int32_t, int32_t>> pts;
    for (int i = 0; i < n; ++i)
        pts.emplace_back(static_cast<int32_t>(std::lround(r * std::cos(2 * M_PI * i / n))),
                         static_cast<int32_t>(std::lround(r * std::sin(2 * M_PI * i / n))));
    return pts;
}

// Search, starts, nesting and offsets with `radius` micrometres (1000 units per mm).
void Offsets(ContourModel& m, const std::vector<SegIn>& in, int32_t radius, bool inside)
{
    m.options.unitsPerMm = 1000;
    m.options.radius[1] = radius;
    m.options.inside[1] = inside ? 1 : 0;
    LoadSlots(m, in);
    SearchContours(m);
    StartContoursAtLongest(m);
    NumberContoursAndPaths(m);
    DetectNesting(m);
    ComputeOffsetPaths(m);
    OrientContours(m, false, 1);
}

int ChainLength(const ContourSegment* first)
{
    int n = 0;
    const ContourSegment* s = first;
    do {
        ++n;
        s = s->chainNext;
    } while (s != first);
    return n;
}

double Turn(const ContourSegment* a, const ContourSegment* b)
{
    return std::fabs(AngleDifference(a->angle, b->angle));
}

TEST_F(ContourApproachTest, InsidePathGetsDiagonalLeadInAndOutAtItsFirstPoint)
{
    ContourModel m;
    Offsets(m, Square(0, 0, 100), 2, true);
    ClosedContour* k = ContourAt(m, 1, 0);
    ASSERT_EQ(k->offsetSide, -1);
    const ContourSegment* s = k->first;
    const Pt start{s->x1d, s->y1d};
    const int before = ChainLength(k->first);
    m.options.approach = 5;  // micrometres, the data unit here
    AddApproachMoves(m);

    const ContourSegment* a = k->first;
    ASSERT_EQ(a->chainNext, s);
    const ContourSegment* d = a->chainPrev;
    EXPECT_EQ(ChainLength(k->first), before + 2);
    // The lead-in ends and the lead-out begins at the path's first point.
    EXPECT_NEAR(a->x2d, start.x, 1e-9);
    EXPECT_NEAR(a->y2d, start.y, 1e-9);
    EXPECT_NEAR(d->x1d, start.x, 1e-9);
    EXPECT_NEAR(d->y1d, start.y, 1e-9);
    // Both are diagonal, 5 units off the path's line and 5 along it, and meet
    // the path at 45 degrees.
    for (const ContourSegment* lead : {a, d}) {
        EXPECT_NEAR(lead->lengthD, 5 * std::sqrt(2.0), 1e-9);
        EXPECT_NEAR(std::fabs(lead->x2d - lead->x1d), 5, 1e-9);
        EXPECT_NEAR(std::fabs(lead->y2d - lead->y1d), 5, 1e-9);
    }
    EXPECT_NEAR(Turn(a, s), M_PI / 4, 1e-9) << DescribePath(k->first);
    EXPECT_NEAR(Turn(d->chainPrev, d), M_PI / 4, 1e-9);
    // They stay inside the hole, on the side of the tool path.
    for (double v : {a->x1d, a->y1d, d->x2d, d->y2d}) {
        EXPECT_GT(v, 2);
        EXPECT_LT(v, 98);
    }
    // The drawn outline is untouched in the integer points.
    EXPECT_EQ(a->x1, s->x1);
    EXPECT_EQ(a->y1, s->y1);
    EXPECT_EQ(a->seqNo, d->seqNo + 1);
}

TEST_F(ContourApproachTest, OutsidePathStartsOnTheExtensionOfASharpCornerOnly)
{
    const struct {
        int sides;
        bool atCorner;
    } cases[] = {{6, true}, {24, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sides);
        ContourModel m;
        Offsets(m, Polygon(RegularPolygon(c.sides, 1000)), 2, false);
        ClosedContour* k = ContourAt(m, 1, 0);
        ASSERT_EQ(k->offsetSide, 1);
        const int before = ChainLength(k->first);
        m.options.approach = 10;
        AddApproachMoves(m);
        ContourSegment* first = k->first;
        if (c.atCorner) {
            EXPECT_EQ(ChainLength(first), before);
            ContourSegment* prev = first->chainPrev;
            EXPECT_GT(Turn(prev, first), M_PI / 6);
            // Both ends overshoot the corner by 10 units along their sides.
            const double cx = first->x1d + 10 * std::cos(first->angle);
            const double cy = first->y1d + 10 * std::sin(first->angle);
            EXPECT_NEAR(prev->x2d - 10 * std::cos(prev->angle), cx, 1e-6);
            EXPECT_NEAR(prev->y2d - 10 * std::sin(prev->angle), cy, 1e-6);
            EXPECT_NEAR(first->chainNext->x1d, first->x2d, 1e-9);
        } else {
            EXPECT_EQ(ChainLength(first), before + 2);
            EXPECT_NEAR(first->lengthD, 10 * std::sqrt(2.0), 1e-6);
            EXPECT_NEAR(first->x2d, first->chainNext->x1d, 1e-9);
        }
    }
}

TEST_F(ContourApproachTest, FailedOffsetsGetNoLeadMoves)
{
    ContourModel m;
    Offsets(m, Square(0, 0, 20), 20, true);
    ClosedContour* k = ContourAt(m, 1, 0);
    ASSERT_EQ(k->state, -1);
    ContourSegment* first = k->first;
    m.options.approach = 5;
    AddApproachMoves(m);
    EXPECT_EQ(k->first, first);
    EXPECT_EQ(ChainLength(first), 1);
}

// A contour after search and start points, its doubles on the drawn outline.
ContourSegment* Searched(ContourModel& m, const std::vector<SegIn>& in)
{
    m.options.unitsPerMm = 1000;
    LoadSlots(m, in);
    SearchContours(m);
    StartContoursAtLongest(m);
    NumberContoursAndPaths(m);
    return ContourAt(m, 1, 0)->first;
}

TEST_F(ContourApproachTest, KnifeSwivelsOnArcsAndSteersThroughShallowCorners)
{
    const struct {
        std::vector<std::pair<int32_t, int32_t>> pts;
        int knifeDegrees;
        int segments;
    } cases[] = {
        // Three treated 90-degree corners with 9 arc segments each; the corner
        // into the first side is where the cut starts and ends.
        {{{0, 0}, {100, 0}, {100, 100}, {0, 100}}, 30, 4 + 3 * 9},
        // Corners of about 109 (11 arc segments) and 90 degrees swivel, the
        // 20-degree one is steered with one connecting segment, the sharpest
        // one (about 141 degrees) starts the cut.
        {{{0, 0}, {1000, 0}, {1940, 342}, {0, 1000}}, 30, 4 + 11 + 9 + 1},
        // With a knife angle of 10 the 20-degree corner swivels on 2.
        {{{0, 0}, {1000, 0}, {1940, 342}, {0, 1000}}, 10, 4 + 11 + 9 + 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.segments);
        ContourModel m;
        ContourSegment* first = Searched(m, Polygon(c.pts));
        ContourSegment* out = DragKnifeContour(m, first, 2, c.knifeDegrees * 0.017453292519943295);
        EXPECT_EQ(ChainLength(out), c.segments);
        // Continuous everywhere but where the overcut start meets the end.
        for (ContourSegment* s = out; s->chainNext != out; s = s->chainNext) {
            EXPECT_NEAR(s->x2d, s->chainNext->x1d, 1e-9);
            EXPECT_NEAR(s->y2d, s->chainNext->y1d, 1e-9);
        }
    }
}

TEST_F(ContourApproachTest, SwivelArcRunsAtTheKnifeOffsetAroundTheCorner)
{
    ContourModel m;
    ContourSegment* out = DragKnifeContour(m, Searched(m, Square(0, 0, 100)), 2, M_PI / 6);
    // Every arc point lies 2 units from one of the square's corners.
    int arcPoints = 0;
    const ContourSegment* s = out;
    do {
        for (auto [cx, cy] : {Pt{0, 0}, Pt{100, 0}, Pt{100, 100}, Pt{0, 100}})
            if (std::fabs(std::hypot(s->x2d - cx, s->y2d - cy) - 2) < 1e-9)
                ++arcPoints;
        s = s->chainNext;
    } while (s != out);
    // 9 arc points per corner plus the end of the side before each arc, but
    // the last side ends 2 beyond its corner as well.
    EXPECT_EQ(arcPoints, 3 * 10 + 1);
    // The first side is lengthened by the offset at both ends.
    EXPECT_NEAR(out->lengthD, 104, 1e-9);
}

TEST_F(ContourApproachTest, KnifeAngleZeroSwivelsEveryCornerWithoutDividingByZero)
{
    ContourModel m;
    ContourSegment* out = DragKnifeContour(m, Searched(m, Polygon({{0, 0}, {1000, 0}, {1940, 342}, {0, 1000}})), 2, 0);
    EXPECT_EQ(ChainLength(out), 4 + 11 + 9 + 2);
    const ContourSegment* s = out;
    do {
        EXPECT_TRUE(std::isfinite(s->x1d) && std::isfinite(s->y1d));
        s = s->chainNext;
    } while (s != out);
}

// A job of pen moves round a square, then one run of the geometric stages.
TEST_F(ContourApproachTest, RunChoosesLeadMovesOrKnifeByItsOptions)
{
    const double pts[][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    JobElementBlock job;
    for (size_t i = 0; i < 5; ++i) {
        JobElement& e = job.Add();
        e.kind = ELEM_MOVE_XY | ELEM_FLAG_ABSOLUTE | (i == 0 ? ELEM_FLAG_PEN_UP : 0);
        e.x = pts[i][0];
        e.y = pts[i][1];
        e.tool = 1;
    }
    for (size_t i = 0; i + 1 < job.size(); ++i)
        job[i].next = &job[i + 1];

    const struct {
        int radii, approach, knife, knifeOffset;
        int segments;
    } cases[] = {
        {1, 0, 0, 0, 5},    // the inside path only (the square starts mid-side)
        {1, 5, 0, 0, 7},    // with lead moves
        {1, 0, 1, 2, 5},    // the knife is not used with offsets
        {0, 0, 1, 2, 31},   // the knife
        {0, 0, 1, 0, 5},    // no knife offset: no knife
        {0, 5, 0, 0, 5},    // lead moves need offsets
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radii << " " << c.approach << " " << c.knife << " " << c.knifeOffset);
        ContourModel m;
        m.options.search = 1;
        m.options.radii = c.radii;
        m.options.radius[1] = 2;
        m.options.inside[1] = 1;
        m.options.approach = c.approach;
        m.options.knife = c.knife;
        m.options.knifeOffset = c.knifeOffset;
        m.options.unitsPerMm = 1000;
        RunContourStages(m, job.data(), false);
        EXPECT_EQ(ChainLength(ContourAt(m, 1, 0)->first), c.segments);
    }
}
} // namespace
