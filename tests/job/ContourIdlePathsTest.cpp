// The cutting order of loose segments, open paths and contours per slot.
#include <gtest/gtest.h>

#include "ContourTestSupport.h"
#include "core/Texts.h"
#include "job/JobLoader.h"

namespace {

class ContourIdlePathsTest : public ::testing::Test {
protected:
    void SetUp() override { ClearAbortRequest(); }
    void TearDown() override { ClearAbortRequest(); }
};

std::string IdlePt(int32_t x, int32_t y)
{
    return std::to_string(x) + "," + std::to_string(y);
}

// The slot's work order: "S 0,0>10,0" for a segment, "P 0,5>10,20" for a
// path (its first start and last end), "C1 50,0" for a contour of level 1.
std::string Order(const ContourModel& m, int slot = 1)
{
    std::string out;
    for (WorkItem* w = m.workOrder[slot]->next; w != m.workOrder[slot]; w = w->next) {
        if (!out.empty())
            out += " | ";
        if (w->segment)
            out += "S " + IdlePt(w->segment->x1, w->segment->y1) + ">" + IdlePt(w->segment->x2, w->segment->y2);
        else if (w->path)
            out += "P " + IdlePt(w->path->first->x1, w->path->first->y1) + ">" +
                   IdlePt(w->path->first->prev->x2, w->path->first->prev->y2);
        else
            out += "C" + std::to_string(w->contour->level) + " " + IdlePt(w->contour->first->x1, w->contour->first->y1);
    }
    return out;
}

TEST_F(ContourIdlePathsTest, NearestNextWithTheFirstOfEqualDistances)
{
    const struct {
        const char* what;
        std::vector<SegIn> in;
        bool search;
        const char* order;
    } cases[] = {
        {"the nearer end turns a segment round", {{100, 0, 200, 0}, {10, 0, 0, 0}}, false,
         "S 0,0>10,0 | S 100,0>200,0"},
        {"a segment start beats a path start at the same distance",
         {{0, 5, 0, 20}, {0, 20, 10, 20}, {5, 0, 50, 0}}, true, "S 5,0>50,0 | P 10,20>0,5"},
        {"drill holes: the nearest-neighbour tour",
         {{30, 0, 30, 0}, {10, 0, 10, 0}, {20, 5, 20, 5}, {0, 40, 0, 40}, {20, -5, 20, -5}}, false,
         "S 10,0>10,0 | S 20,5>20,5 | S 20,-5>20,-5 | S 30,0>30,0 | S 0,40>0,40"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ContourModel m;
        m.options.idlePaths = 1;
        LoadSlots(m, c.in);
        if (c.search)
            SearchContours(m);
        OptimiseIdlePaths(m);
        EXPECT_EQ(Order(m), c.order);
    }
}

TEST_F(ContourIdlePathsTest, HolesComeBeforeTheirParts)
{
    const struct {
        int partsOneByOne;
        std::vector<SegIn> in;
        const char* order;
    } cases[] = {
        // Part A starts nearest, but every hole is cut first, then the
        // part nearest to the last hole.
        {0, Join({Square(0, 0, 100), Square(40, 40, 20), Square(300, 0, 100), Square(340, 40, 20)}),
         "C1 50,40 | C1 350,40 | C0 350,0 | C0 50,0"},
        // Greedy A, hole of A, B, hole of B; then each part after its hole,
        // the parts in the reverse order.
        {1, Join({Square(0, 0, 100), Square(40, 40, 20), Square(300, 0, 100), Square(340, 40, 20)}),
         "C1 350,40 | C0 350,0 | C1 50,40 | C0 50,0"},
        // Without nesting the greedy order is reversed.
        {1, {{100, 0, 200, 0}, {10, 0, 0, 0}}, "S 100,0>200,0 | S 0,0>10,0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.partsOneByOne);
        ContourModel m;
        m.options.partsOneByOne = c.partsOneByOne;
        Nest(m, c.in);
        OptimiseIdlePaths(m);
        EXPECT_EQ(Order(m), c.order);
    }
}

TEST_F(ContourIdlePathsTest, ResultLineCountsWhatWasPlacedAndEndsDone)
{
    ContourModel m;
    Nest(m, Join({Square(0, 0, 100), {{200, 0, 300, 0}}}));
    RecordingSink sink;
    m.progress.SetSink(&sink);
    m.progress.Show(0, 0);
    OptimiseIdlePaths(m);
    ASSERT_EQ(sink.linesShown.size(), 1u);
    EXPECT_EQ(sink.values.at(sink.linesShown[0]), GetText(6, 145).toStdString());
    EXPECT_EQ(Order(m), "S 200,0>300,0 | C0 50,0");
}
} // namespace

namespace {

// A drawing on a coarse lattice, so that many candidates lie at equal
// distances: loose strokes and dots, open chains and closed squares, some
// nested.
std::vector<SegIn> LatticeDrawing(unsigned seed, int strokes)
{
    std::vector<SegIn> out;
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&](int n) {
        state = state * 1664525u + 1013904223u;
        return static_cast<int32_t>((state >> 8) % static_cast<uint32_t>(n));
    };
    for (int i = 0; i < strokes; ++i) {
        const int32_t x = next(40) * 10 - 150, y = next(40) * 10 - 150;
        switch (next(4)) {
        case 0:  // a dot
            out.push_back({x, y, x, y});
            break;
        case 1:  // a stroke
            out.push_back({x, y, x + next(3) * 10, y + next(3) * 10});
            break;
        case 2:  // a chain of two
            out.push_back({x, y, x + 10, y});
            out.push_back({x + 10, y, x + 10, y + 20});
            break;
        default:  // a square with a smaller one inside
            for (const SegIn& s : Square(x, y, 40))
                out.push_back(s);
            for (const SegIn& s : Square(x + 10, y + 10, 20))
                out.push_back(s);
            break;
        }
    }
    return out;
}

// The grid the order uses for large slots must choose exactly as walking
// every candidate does, ties included, in both orders.
TEST_F(ContourIdlePathsTest, GridChoosesAsTheWalkDoes)
{
    for (int partsOneByOne : {0, 1}) {
        for (unsigned seed = 1; seed <= 12; ++seed) {
            SCOPED_TRACE(partsOneByOne * 100 + seed);
            std::string orders[2];
            for (int indexed : {0, 1}) {
                ContourModel m;
                m.options.partsOneByOne = partsOneByOne;
                m.options.indexFrom = indexed ? 0 : INT32_MAX;
                Nest(m, LatticeDrawing(seed, 150 + 40 * static_cast<int>(seed)));
                OptimiseIdlePaths(m);
                orders[indexed] = Order(m);
            }
            EXPECT_FALSE(orders[0].empty());
            EXPECT_EQ(orders[1], orders[0]);
        }
    }
}
} // namespace

namespace {

// The nesting order as first written: a fresh walk over the whole work order
// for every group, which made large drawings quadratic.
bool ReorderByNestingPlain(ContourModel& m, int slot, int32_t level, int32_t parentId)
{
    WorkItem* head = m.workOrder[slot];
    std::vector<WorkItem*> items;
    for (WorkItem* w = head->next; w != head; w = w->next)
        items.push_back(w);
    bool moved = false;
    for (WorkItem* w : items) {
        int32_t* state = w->contour ? &w->contour->state : w->path ? &w->path->state : &w->segment->state;
        const int32_t itemLevel = w->contour ? w->contour->level : w->path ? w->path->level : w->segment->level;
        const int32_t itemParent =
            w->contour ? w->contour->parentId : w->path ? w->path->parentId : w->segment->parentId;
        if (itemLevel != level || itemParent != parentId || *state != 1)
            continue;
        w->prev->next = w->next;
        w->next->prev = w->prev;
        w->next = head->next;
        w->prev = head;
        head->next->prev = w;
        head->next = w;
        *state = 2;
        moved = true;
        if (w->contour)
            while (ReorderByNestingPlain(m, slot, level + 1, w->contour->id)) {
            }
    }
    return moved;
}

TEST_F(ContourIdlePathsTest, NestingOrderIsTheOneOfTheWalkOverEveryItem)
{
    for (unsigned seed = 1; seed <= 10; ++seed) {
        SCOPED_TRACE(seed);
        std::string orders[2];
        for (int plain : {0, 1}) {
            ContourModel m;
            std::vector<SegIn> in = LatticeDrawing(seed, 120);
            // Parts inside parts inside parts.
            for (int depth = 0; depth < 4; ++depth)
                for (const SegIn& s : Square(500 + 10 * depth, 500 + 10 * depth, 100 - 20 * depth))
                    in.push_back(s);
            Nest(m, in);
            OptimiseIdlePaths(m);  // every item placed, in the greedy order
            if (plain)
                while (ReorderByNestingPlain(m, 1, 0, 0)) {
                }
            else
                while (ReorderByNesting(m, 1, 0, 0)) {
                }
            orders[plain] = Order(m);
        }
        EXPECT_EQ(orders[0], orders[1]);
    }
}
} // namespace
