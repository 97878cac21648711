// Contour search, start points, nesting, orientation and tool-radius offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "ContourTestSupport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"

namespace {

// The abort request is kept outside the models, so it is cleared on both sides of a test to stop a
// cancel from carrying over into the next one.
class ContourSearchTest : public ::testing::Test {
protected:
    void SetUp() override { ClearAbortRequest(); }
    void TearDown() override { ClearAbortRequest(); }
};

// Contour search with the snap tolerance in micrometres at the given data unit.
void Search(ContourModel& m, int32_t snapMicrons = 0, double unitsPerMm = 1000)
{
    // Both options have to be set before the search, which works with a tolerance in data units:
    // 100 µm at 40 units/mm gives 4.
    m.options.snap = snapMicrons;
    m.options.unitsPerMm = unitsPerMm;
    SearchContours(m);
}

TEST_F(ContourSearchTest, SquareSidesInAnyOrderAndDirectionBecomeOneContour)
{
    // The same square four times: in order, shuffled, with its sides reversed, and with just the
    // top side running against the others.
    const std::vector<std::vector<SegIn>> cases = {
        {{0, 0, 10, 0}, {10, 0, 10, 10}, {10, 10, 0, 10}, {0, 10, 0, 0}},
        {{10, 10, 0, 10}, {0, 0, 10, 0}, {0, 10, 0, 0}, {10, 0, 10, 10}},
        {{10, 0, 0, 0}, {10, 10, 10, 0}, {0, 10, 10, 10}, {0, 0, 0, 10}},
        {{0, 10, 10, 10}, {10, 0, 10, 10}, {0, 0, 10, 0}, {0, 10, 0, 0}},
    };
    for (const auto& in : cases) {
        ContourModel m;
        LoadSlots(m, in);
        Search(m);
        ASSERT_EQ(CountContours(m, 1), 1) << Describe(m);
        // The search moves the segments out of the tool slot into the contour list, so nothing may
        // remain behind.
        EXPECT_TRUE(m.SlotEmpty(1));
        // contours[1] is the head of a circular list and no contour itself; the first contour is
        // its next.
        const ContourSegment* first = m.contours[1]->next->first;
        const ContourSegment* s = first;
        int n = 0;
        do {
            EXPECT_EQ(s->x2, s->next->x1);
            EXPECT_EQ(s->y2, s->next->y1);
            // Directly after the search both link sets describe the same ring. The offset tests
            // further down walk chainNext.
            EXPECT_EQ(s->next, s->chainNext);
            s = s->next;
            ++n;
        } while (s != first);
        EXPECT_EQ(n, 4);
    }
    // The first case keeps its order; a reversed side is flipped in place.
    ContourModel m;
    // The second side is given as 10,10>10,0 and comes out as 10,0>10,10, while the order of the
    // sides stays.
    LoadSlots(m, {{0, 0, 10, 0}, {10, 10, 10, 0}, {10, 10, 0, 10}, {0, 10, 0, 0}});
    Search(m);
    EXPECT_EQ(Describe(m), "t1 C0 L0 P0: 0,0>10,0 10,0>10,10 10,10>0,10 0,10>0,0");
}

TEST_F(ContourSearchTest, SnapToleranceClosesSmallGapsOnly)
{
    // The tolerance of 4 units holds per axis and includes its limit: an end at (3,4) closes onto
    // (0,0) although it is 5 away in a straight line, whereas (5,0) and (0,5) miss by one unit on
    // one axis. On closing, the first segment's start moves to (3,4), so the ring has no gap.
    const struct {
        SegIn last;
        const char* out;
    } cases[] = {
        {{50, 80, 3, 4}, "t1 C0 L0 P0: 3,4>100,0 100,0>50,80 50,80>3,4"},
        {{50, 80, 5, 0}, "t1 P0: 0,0>100,0 100,0>50,80 50,80>5,0"},
        {{50, 80, 0, 5}, "t1 P0: 0,0>100,0 100,0>50,80 50,80>0,5"},
    };
    for (const auto& c : cases) {
        ContourModel m;
        LoadSlots(m, {{0, 0, 100, 0}, {100, 0, 50, 80}, c.last});
        Search(m, 100, 40);  // 100 µm at 40 units/mm: 4 units
        EXPECT_EQ(m.tools[1].snapTolerance, 4);
        EXPECT_EQ(Describe(m), c.out);
    }
}

// The ends meet exactly, but two segments enclose no area, so the chain stays an open path and
// does not become a contour.
TEST_F(ContourSearchTest, TwoSegmentsNeverClose)
{
    ContourModel m;
    LoadSlots(m, {{0, 0, 5, 10}, {5, 10, 0, 0}});
    Search(m);
    EXPECT_EQ(Describe(m), "t1 P0: 0,0>5,10 5,10>0,0");
}

TEST_F(ContourSearchTest, LastTolerantCandidateWinsUnlessAnExactOneExists)
{
    // s ends at (0,0). Segments a and b start 3 units away on one axis, within the tolerance of 4,
    // and e starts exactly there. Without e the later one in the list is taken and its start is
    // pulled onto (0,0); with e the position in the list does not matter.
    const SegIn s{-10, 0, 0, 0}, a{3, 0, 3, -20}, b{0, 3, 0, 20}, e{0, 0, -5, -30};
    const struct {
        std::vector<SegIn> in;
        const char* out;
    } cases[] = {
        {{s, a, b}, "t1 P0: -10,0>0,0 0,0>0,20 | S: 3,0>3,-20"},
        {{s, b, a}, "t1 P0: -10,0>0,0 0,0>3,-20 | S: 0,3>0,20"},
        // The two left over then join each other, B reversed onto A's start.
        {{s, a, b, e}, "t1 P0: -10,0>0,0 0,0>-5,-30 | P0: 0,20>3,0 3,0>3,-20"},
        {{s, e, a, b}, "t1 P0: -10,0>0,0 0,0>-5,-30 | P0: 0,20>3,0 3,0>3,-20"},
    };
    for (const auto& c : cases) {
        ContourModel m;
        LoadSlots(m, c.in);
        Search(m, 100, 40);
        EXPECT_EQ(Describe(m), c.out);
    }
}

// Top and bottom are both 40 long and the top comes first in the chain, so it is split at (20,10).
// The contour then has five segments instead of four.
TEST_F(ContourSearchTest, ContourStartsInTheMiddleOfItsFirstLongestSide)
{
    ContourModel m;
    LoadSlots(m, {{0, 0, 0, 10}, {0, 10, 40, 10}, {40, 10, 40, 0}, {40, 0, 0, 0}});
    Search(m);
    StartContoursAtLongest(m);
    NumberContoursAndPaths(m);
    EXPECT_EQ(Describe(m), "t1 C1 L0 P0: 20,10>40,10 40,10>40,0 40,0>0,0 0,0>0,10 0,10>20,10");
    // The alternative start rule keeps the longest side whole.
    ContourModel oem;
    // With this value the longest side is not split; the contour begins at its start point (0,10)
    // and keeps four segments.
    oem.options.oem = 5;
    LoadSlots(oem, {{0, 0, 0, 10}, {0, 10, 40, 10}, {40, 10, 40, 0}, {40, 0, 0, 0}});
    Search(oem);
    StartContoursAtLongest(oem);
    NumberContoursAndPaths(oem);
    EXPECT_EQ(Describe(oem), "t1 C1 L0 P0: 0,10>40,10 40,10>40,0 40,0>0,0 0,0>0,10");
}

TEST_F(ContourSearchTest, AlternativeStartRuleMergesSidesAndStartsAtACrossing)
{
    ContourModel m;
    m.options.oem = 8;
    // The bottom side comes in two halves of 50, and the extra segment at x = 30 crosses it at
    // (30,0).
    LoadSlots(m, {{0, 0, 50, 0}, {50, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100}, {0, 100, 0, 0},
                  {30, -10, 30, 10}});
    SearchContours(m);
    // Has to run before the start is chosen: unmerged, the halves of 50 would lose against the
    // sides of 100.
    MergeNearCollinearAll(m);
    StartContoursAtLongest(m);
    // Moves the start chosen before to the crossing, splitting the bottom side at (30,0), so the
    // ring has five segments again.
    StartContoursAtCrossings(m);
    const ClosedContour* k = ContourAt(m, 1, 0);
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(DescribePath(k->first), "30,0>100,0 100,0>100,100 100,100>0,100 0,100>0,0 0,0>30,0");
    // Without anything crossing it the contour keeps its start.
    ContourModel alone;
    alone.options.oem = 5;
    LoadSlots(alone, {{0, 0, 50, 0}, {50, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 0, 100}, {0, 100, 0, 0}});
    SearchContours(alone);
    MergeNearCollinearAll(alone);
    StartContoursAtLongest(alone);
    StartContoursAtCrossings(alone);
    // The four sides are equally long after merging, so the first one, the bottom, provides the
    // start.
    EXPECT_EQ(DescribePath(ContourAt(alone, 1, 0)->first), "0,0>100,0 100,0>100,100 100,100>0,100 0,100>0,0");
}

TEST_F(ContourSearchTest, CrossedCornerIsRemoved)
{
    // A quadrilateral whose first and third sides cross: the side between
    // them goes and the first side ends where the third begins.
    ContourModel m;
    // The first side (0,0)>(10,10) and the third (10,0)>(0,10) cross at (5,5). The second side is
    // dropped and the first now ends at (10,0), leaving a triangle.
    LoadSlots(m, {{0, 0, 10, 10}, {10, 10, 10, 0}, {10, 0, 0, 10}, {0, 10, 0, 0}});
    Search(m);
    RemoveBowTiesAll(m);
    NumberContoursAndPaths(m);
    EXPECT_EQ(Describe(m), "t1 C1 L0 P0: 0,0>10,0 10,0>0,10 0,10>0,0");
}

TEST_F(ContourSearchTest, NestingLevelsAndParents)
{
    // A level is the number of contours around one, and a parent is the 1-based number of the
    // innermost of them, with 0 for none. In the second case the square of 60 comes first, yet has
    // level 2 and parent 3, the square of 80, whose own parent is 2.
    const struct {
        std::vector<SegIn> in;
        std::vector<int> levels, parents;
    } cases[] = {
        {Join({Square(0, 0, 100), Square(10, 10, 80), Square(20, 20, 60)}), {0, 1, 2}, {0, 1, 2}},
        {Join({Square(20, 20, 60), Square(0, 0, 100), Square(10, 10, 80)}), {2, 0, 1}, {3, 0, 2}},
        {Join({Square(0, 0, 10), Square(20, 0, 10)}), {0, 0}, {0, 0}},
        {Join({Square(0, 0, 100), Square(0, 10, 50)}), {0, 0}, {0, 0}},  // boxes touch on one side
    };
    for (const auto& c : cases) {
        ContourModel m;
        Nest(m, c.in);
        ASSERT_EQ(CountContours(m, 1), static_cast<int>(c.levels.size())) << Describe(m);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            EXPECT_EQ(ContourAt(m, 1, static_cast<int>(i))->level, c.levels[i]) << i;
            EXPECT_EQ(ContourAt(m, 1, static_cast<int>(i))->parentId, c.parents[i]) << i;
        }
    }
}

// Open paths and single segments are nested like contours: both lie inside contour 1 and so get
// level 1 and parent 1.
TEST_F(ContourSearchTest, PathsAndLooseSegmentsGetTheirEnclosingContour)
{
    ContourModel m;
    Nest(m, Join({Square(0, 0, 100), {{40, 40, 50, 50}, {50, 50, 60, 40}}, {{20, 80, 30, 80}}}));
    EXPECT_EQ(m.paths[1]->next->level, 1);
    EXPECT_EQ(m.paths[1]->next->parentId, 1);
    EXPECT_EQ(m.segments[1]->next->level, 1);
    EXPECT_EQ(m.segments[1]->next->parentId, 1);
}

TEST_F(ContourSearchTest, CounterClockwiseSquareMadeClockwiseKeepsItsStart)
{
    ContourModel m;
    LoadSlots(m, Square(0, 0, 10));
    SearchContours(m);
    ContourSegment* first = m.contours[1]->next->first;
    EXPECT_FALSE(IsClockwise(first, 0));
    // Turning the ring round swaps the ends of its segments and their order, yet the segment
    // passed in must still begin at (0,0), since callers hold on to it as the start.
    SetContourDirection(true, first, 0);
    EXPECT_TRUE(IsClockwise(first, 0));
    EXPECT_TRUE(IsClockwise(first, 1));
    EXPECT_EQ(DescribeRing(first), "0,0>0,10 0,10>10,10 10,10>10,0 10,0>0,0");
}

TEST_F(ContourSearchTest, OrientationFollowsOffsetSignClimbAndLevel)
{
    // In these cases an even level runs clockwise when exactly one of two things holds: the offset
    // is negative, or climb is set. Offset -1 with climb 0 gives clockwise, -1 with climb 1 does
    // not, and 2 with climb 1 does again. An odd level runs the opposite way.
    const struct {
        int32_t offset, climb;
        bool even, odd;  // clockwise wanted
    } cases[] = {{-1, 0, true, false}, {-1, 1, false, true}, {0, 0, false, true}, {2, 1, true, false}};
    for (const auto& c : cases) {
        ContourModel m;
        m.options.climb[1] = c.climb;
        Nest(m, Join({Square(0, 0, 100), Square(10, 10, 80)}));
        // Set by hand after nesting, so the sign can be chosen without a radius or a computed
        // path.
        m.tools[1].offset = c.offset;
        OrientContours(m, false, 0);
        EXPECT_EQ(IsClockwise(ContourAt(m, 1, 0)->first, 0), c.even);
        EXPECT_EQ(IsClockwise(ContourAt(m, 1, 1)->first, 0), c.odd);
    }
}

// A model after search, start points, numbering and nesting, ready for offsets.
void PrepareOffsets(ContourModel& m, const std::vector<SegIn>& in, int32_t radiusMicrons, bool inside)
{
    // At 1000 units per mm a micrometre is one data unit, so a radius of 2 shifts a side by
    // exactly 2 units.
    m.options.unitsPerMm = 1000;
    m.options.radius[1] = radiusMicrons;
    m.options.inside[1] = inside ? 1 : 0;
    Nest(m, in);
}

// Compares start points only, which is enough on a closed path because the end of a segment is the
// start of the next. The chain must be closed, as the loop stops on returning to first.
bool HasPoint(const ContourSegment* first, double x, double y)
{
    const ContourSegment* s = first;
    do {
        if (std::fabs(s->x1d - x) < 1e-9 && std::fabs(s->y1d - y) < 1e-9)
            return true;
        s = s->chainNext;
    } while (s != first);
    return false;
}

struct PathBox {
    double minX, minY, maxX, maxY;
};
// Also checks, while walking, that each segment ends where its successor starts. It therefore
// suits joined paths and not the unjoined sides that a stage limit of 5 leaves.
PathBox BoxOfPath(const ContourSegment* first)
{
    // Reversed limits, so the first point replaces all four.
    PathBox b{1e300, 1e300, -1e300, -1e300};
    const ContourSegment* s = first;
    do {
        b.minX = std::min({b.minX, s->x1d, s->x2d});
        b.minY = std::min({b.minY, s->y1d, s->y2d});
        b.maxX = std::max({b.maxX, s->x1d, s->x2d});
        b.maxY = std::max({b.maxY, s->y1d, s->y2d});
        EXPECT_NEAR(s->x2d, s->chainNext->x1d, 1e-9);
        EXPECT_NEAR(s->y2d, s->chainNext->y1d, 1e-9);
        s = s->chainNext;
    } while (s != first);
    return b;
}

TEST_F(ContourSearchTest, OutsideOffsetOfASquareIsAMitredClockwiseSquare)
{
    ContourModel m;
    PrepareOffsets(m, Square(0, 0, 20), 2, false);
    ComputeOffsetPaths(m);
    const ClosedContour* k = ContourAt(m, 1, 0);
    // The tool's offset carries the side in its sign: positive for an outside path, negative for
    // an inside one, as the tests with inside set show.
    EXPECT_EQ(m.tools[1].offset, 2);
    EXPECT_EQ(k->offsetSide, 1);
    EXPECT_EQ(k->state, 0);
    // The square from 0 to 20 grows by 2 on every side, to -2 and 22.
    const PathBox b = BoxOfPath(k->first);
    EXPECT_NEAR(b.minX, -2, 1e-9);
    EXPECT_NEAR(b.minY, -2, 1e-9);
    EXPECT_NEAR(b.maxX, 22, 1e-9);
    EXPECT_NEAR(b.maxY, 22, 1e-9);
    EXPECT_TRUE(IsClockwise(k->first, 1));
    for (auto [x, y] : {std::pair{-2, -2}, {-2, 22}, {22, 22}, {22, -2}})
        EXPECT_TRUE(HasPoint(k->first, x, y)) << x << "," << y << " " << DescribePath(k->first);
    // The drawn outline stays in the integer points.
    EXPECT_EQ(DescribeRing(k->first).find('-'), std::string::npos);
    EXPECT_EQ(m.failedOffsets, 0);
}

TEST_F(ContourSearchTest, InsidePathThatCannotFitFailsFiveTimesAndIsReported)
{
    ContourModel m;
    RecordingSink sink;
    m.progress.SetSink(&sink);
    m.progress.Show(0, 0);
    // An inside path in a square of 20 needs a radius below 10; at 20 the shifted sides pass
    // beyond the opposite ones.
    PrepareOffsets(m, Square(0, 0, 20), 20, true);
    ComputeOffsetPaths(m);
    const ClosedContour* k = ContourAt(m, 1, 0);
    EXPECT_EQ(m.tools[1].offset, -20);
    EXPECT_EQ(k->state, -1);
    EXPECT_EQ(k->offsetSide, 0);
    // A failed contour keeps no path: its first segment is linked to itself, so walks along
    // chainNext still end.
    EXPECT_EQ(k->first->chainNext, k->first);
    EXPECT_EQ(m.failedOffsets, 1);
    const int line = m.progress.CurrentLine();
    EXPECT_EQ(sink.values.at(line), "1 (1 failed)");
}

TEST_F(ContourSearchTest, HoleOfAPartGetsItsPathInsideTheHole)
{
    ContourModel m;
    PrepareOffsets(m, Join({Square(0, 0, 100), Square(40, 40, 20)}), 2, false);
    ComputeOffsetPaths(m);
    const ClosedContour* hole = ContourAt(m, 1, 1);
    ASSERT_EQ(hole->level, 1);
    // The tool's offset is for outside paths, but at level 1 the side flips, so the path runs
    // inside the hole, from 40 + 2 = 42 to 60 - 2 = 58.
    EXPECT_EQ(hole->offsetSide, -1);
    const PathBox b = BoxOfPath(hole->first);
    EXPECT_NEAR(b.minX, 42, 1e-9);
    EXPECT_NEAR(b.maxX, 58, 1e-9);
    EXPECT_NEAR(b.minY, 42, 1e-9);
    EXPECT_NEAR(b.maxY, 58, 1e-9);
    const PathBox outer = BoxOfPath(ContourAt(m, 1, 0)->first);
    EXPECT_NEAR(outer.minX, -2, 1e-9);
    EXPECT_NEAR(outer.maxX, 102, 1e-9);
}

// A closed chain of `n` segments whose bottom side zigzags back on itself
// once (a spike).
ContourSegment* SpikedChain(ContourModel& m, int n)
{
    // The bottom side runs to x = 600, back to 400 at a height of 5, and on to 1000; this backward
    // piece is the spike.
    std::vector<std::pair<double, double>> pts = {{0, 0}, {600, 0}, {400, 5}, {1000, 0}, {1000, 1000}};
    // Five points are fixed and the rest are spread along the top down to x = 0, so the chain has
    // n segments: n = 6 adds (0,1000), and n = 10 adds 800, 600, 400, 200 and 0. n must be at
    // least 5.
    const int k = n - 5;
    for (int i = 1; i <= k; ++i)
        pts.push_back({1000.0 - 1000.0 * i / k, 1000});
    std::vector<ContourSegment*> segs;
    for (size_t i = 0; i < pts.size(); ++i) {
        ContourSegment* s = m.NewSegment();
        s->tool = 1;
        s->x1d = pts[i].first;
        s->y1d = pts[i].second;
        s->x2d = pts[(i + 1) % pts.size()].first;
        s->y2d = pts[(i + 1) % pts.size()].second;
        s->x1 = static_cast<int32_t>(s->x1d);
        s->y1 = static_cast<int32_t>(s->y1d);
        s->x2 = static_cast<int32_t>(s->x2d);
        s->y2 = static_cast<int32_t>(s->y2d);
        // Derived values depend on the end points, so they are refreshed after the coordinates are
        // set.
        UpdateSegmentGeometryDouble(s);
        segs.push_back(s);
    }
    for (size_t i = 0; i < segs.size(); ++i) {
        segs[i]->next = segs[i]->chainNext = segs[(i + 1) % segs.size()];
        // Adding size before subtracting 1 keeps the unsigned index from wrapping at i = 0, where
        // the predecessor is the last segment.
        segs[i]->prev = segs[i]->chainPrev = segs[(i + segs.size() - 1) % segs.size()];
    }
    NumberContourSegments(segs[0]);
    return segs[0];
}

TEST_F(ContourSearchTest, SpikesAreSoughtOnlyInPathsOfMoreThanTenSegments)
{
    // The cases straddle the limit: 10 segments are left alone and 11 are worked on.
    const struct {
        int n;
        bool touched;
    } cases[] = {{6, false}, {10, false}, {11, true}, {40, true}};
    for (const auto& c : cases) {
        ContourModel m;
        ContourSegment* first = SpikedChain(m, c.n);
        // Taken as text before the call, because the removal changes the chain in place.
        const std::string before = DescribePath(first);
        const int removed = RemoveOffsetSpikes(m, first);
        EXPECT_EQ(DescribePath(first) != before, c.touched) << c.n;
        if (!c.touched) {
            EXPECT_EQ(removed, 0);
        }
    }
}

TEST_F(ContourSearchTest, StageLimitFiveMakesOffsetsWithoutJoinsOrCheck)
{
    ContourModel m;
    // Must be set before the offsets are computed, since it ends that work early.
    m.options.stageLimit = 5;
    PrepareOffsets(m, Square(0, 0, 20), 2, false);
    ComputeOffsetPaths(m);
    const ClosedContour* k = ContourAt(m, 1, 0);
    // The shifted sides still end where the drawn corners put them.
    EXPECT_EQ(DescribePath(k->first), "10,-2>0,-2 -2,0>-2,20 0,22>20,22 22,20>22,0 20,-2>10,-2");
    ContourModel inside;
    inside.options.stageLimit = 5;
    // The same square and radius that fail in a full run.
    PrepareOffsets(inside, Square(0, 0, 20), 20, true);
    ComputeOffsetPaths(inside);
    EXPECT_EQ(ContourAt(inside, 1, 0)->state, 0);  // no check ran
    EXPECT_EQ(inside.failedOffsets, 0);
}

TEST_F(ContourSearchTest, LoopOfAnOffsetPathIsCutOut)
{
    // An inside path of a narrow notch: the offset sides of the notch cross
    // each other, and the loop between them leaves the path.
    ContourModel m;
    PrepareOffsets(m,
                   {{0, 0, 100, 0}, {100, 0, 100, 100}, {100, 100, 52, 100}, {52, 100, 52, 40},
                    {52, 40, 48, 40}, {48, 40, 48, 100}, {48, 100, 0, 100}, {0, 100, 0, 0}},
                   5, true);
    ComputeOffsetPaths(m);
    const ClosedContour* k = ContourAt(m, 1, 0);
    EXPECT_EQ(k->state, 0) << DescribePath(k->first);
    const PathBox b = BoxOfPath(k->first);
    // The outline from 0 to 100 shrinks by the radius of 5 to the range 5 to 95.
    EXPECT_NEAR(b.minX, 5, 1e-9);
    EXPECT_NEAR(b.maxX, 95, 1e-9);
    EXPECT_NEAR(b.maxY, 95, 1e-9);
    EXPECT_TRUE(IsClockwise(k->first, 1));
}

// Any segments through every stage: no hang, no coordinate that is not a number.
TEST_F(ContourSearchTest, RandomDrawingsRunThroughAllStages)
{
    // The fixed seed makes a failure repeatable with the same standard library; the distributions
    // may give other numbers with another one.
    std::mt19937 rng(7);
    for (int round = 0; round < 60; ++round) {
        // The small range makes points coincide and segments repeat or cross often. With the
        // largest, the difference of two coordinates reaches 1999999998, which still fits int32_t.
        const int range = round % 3 == 0 ? 999999999 : (round % 3 == 1 ? 20 : 2000);
        std::uniform_int_distribution<int32_t> coord(-range, range), count(0, 60), tool(1, 3);
        std::vector<SegIn> in;
        const int n = count(rng);
        int32_t x = coord(rng), y = coord(rng);
        for (int i = 0; i < n; ++i) {
            // Keeping a coordinate now and then gives axis-parallel segments, and keeping both
            // gives one of zero length.
            const int32_t nx = rng() % 4 == 0 ? x : coord(rng), ny = rng() % 5 == 0 ? y : coord(rng);
            in.push_back({x, y, nx, ny, tool(rng)});
            // In about one case out of six the pen position is not advanced, so the next segment
            // starts at the same point and the chain branches.
            if (rng() % 6 != 0) {
                x = nx;
                y = ny;
            }
            if (rng() % 7 == 0 && !in.empty())
                in.push_back(in[rng() % in.size()]);
        }
        ContourModel m;
        // The options switch with different periods, so the rounds mix them in many combinations.
        m.options.clean = round % 2;
        m.options.search = 1;
        m.options.nesting = 1;
        m.options.radii = 1;
        m.options.scale = round % 4 == 0;
        m.options.scaleX = 1500;
        m.options.snap = round % 5 == 0 ? 3000 : 0;
        m.options.oem = round % 7 == 0 ? 5 : 0;
        for (int t = 1; t <= 3; ++t) {
            m.options.radius[t] = 500 * (round % 4) + 10;
            m.options.inside[t] = (round + t) % 2;
        }
        LoadSlots(m, in);
        // The stages after distribution, in the run's order.
        if (m.options.clean) {
            DeleteZeroLengthSegments(m);
            DeleteDuplicateSegments(m);
        }
        SearchContours(m);
        if (m.options.oem == 5)
            MergeNearCollinearAll(m);
        StartContoursAtLongest(m);
        if (m.options.oem == 5)
            StartContoursAtCrossings(m);
        NumberContoursAndPaths(m);
        RemoveBowTiesAll(m);
        // Removing crossed corners can take sides out, so numbers are assigned afresh before
        // nesting, whose parents refer to contour numbers.
        NumberContoursAndPaths(m);
        DetectNesting(m);
        if (m.options.scale)
            ScaleContourModel(m, m.options.scaleX, m.options.scaleY);
        ComputeOffsetPaths(m);
        OrientContours(m, false, 1);
        // Slots count from 1 to OPT_SLOTS inclusive, and an empty one is just a head linked to
        // itself.
        for (int t = 1; t <= OPT_SLOTS; ++t)
            for (ClosedContour* k = m.contours[t]->next; k != m.contours[t]; k = k->next) {
                const ContourSegment* s = k->first;
                int guard = 0;
                do {
                    ASSERT_TRUE(std::isfinite(s->x1d) && std::isfinite(s->y1d) && std::isfinite(s->x2d) &&
                                std::isfinite(s->y2d))
                        << round;
                    // The guard ends the walk on a chain that does not lead back to its first
                    // segment; the assertion after the loop then reports it instead of hanging.
                    s = s->chainNext;
                } while (s != k->first && ++guard < 100000);
                ASSERT_LT(guard, 100000);
            }
    }
}

} // namespace

namespace {
// A job of pen moves: each outline starts with a pen-up move to its first corner.
JobElementBlock Outlines(const std::vector<std::vector<std::pair<double, double>>>& outlines, int32_t tool)
{
    JobElementBlock job;
    for (const auto& pts : outlines)
        for (size_t i = 0; i < pts.size(); ++i) {
            JobElement& e = job.Add();
            e.kind = ELEM_MOVE_XY | ELEM_FLAG_ABSOLUTE | (i == 0 ? ELEM_FLAG_PEN_UP : 0);
            e.x = pts[i].first;
            e.y = pts[i].second;
            e.tool = tool;
        }
    // The links point into the block, so the caller has to keep it while the job is being walked.
    for (size_t i = 0; i + 1 < job.size(); ++i)
        job[i].next = &job[i + 1];
    return job;
}

TEST_F(ContourSearchTest, StagesRunInOrderOnAJob)
{
    // A part with a hole, its outline drawn twice; tool 12 goes to the slot of KMWERK2.
    const std::vector<std::pair<double, double>> outer = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    const std::vector<std::pair<double, double>> hole = {{40, 40}, {40, 60}, {60, 60}, {60, 40}, {40, 40}};
    JobElementBlock job = Outlines({outer, hole, outer}, 12);
    const struct {
        bool drill;
        const char* out;
    } cases[] = {
        {false, "t5 C1 L0 P0: 50,0>100,0 100,0>100,100 100,100>0,100 0,100>0,0 0,0>50,0 | "
                "C2 L1 P1: 40,50>40,60 40,60>60,60 60,60>60,40 60,40>40,40 40,40>40,50"},
        {true, "t5 S: 0,0>100,0 100,0>100,100 100,100>0,100 0,100>0,0 40,40>40,60 40,60>60,60 60,60>60,40 "
               "60,40>40,40 0,0>100,0 100,0>100,100 100,100>0,100 0,100>0,0"},
    };
    for (const auto& c : cases) {
        ContourModel m;
        m.options.clean = m.options.search = m.options.nesting = m.options.radii = 1;
        m.options.werk[2] = 5;
        // Indexed by the slot, 5, and not by the job's tool number 12.
        m.options.radius[5] = 2;
        m.options.unitsPerMm = 1000;
        RunContourStages(m, job.data(), c.drill);
        // The expected text shows the drawn points, without the shift by the radius, although
        // offsets have been computed.
        EXPECT_EQ(Describe(m), c.out);
        if (!c.drill) {
            // Offsets on the cutting sides, turned for conventional milling.
            EXPECT_EQ(ContourAt(m, 5, 0)->offsetSide, 1);
            EXPECT_EQ(ContourAt(m, 5, 1)->offsetSide, -1);
            // A positive offset without climb turns level 0 counter-clockwise and the hole at
            // level 1 clockwise.
            EXPECT_FALSE(IsClockwise(ContourAt(m, 5, 0)->first, 1));
            EXPECT_TRUE(IsClockwise(ContourAt(m, 5, 1)->first, 1));
        }
    }
}
} // namespace
