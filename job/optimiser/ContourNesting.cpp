// Nesting (how many contours enclose each contour, path and loose segment, and
// which is the innermost) and the direction in which contours are cut.
#include <algorithm>
#include <cmath>
#include <vector>

#include "ContourModel.h"

namespace {

// For each tool slot, works out how deep every contour, open path and loose segment lies inside
// the slot's closed contours, and turns the contours to the direction that depth calls for.
// DetectNesting fills the bounding boxes, builds a grid over them and lets Enclose test the few
// candidates with an even-odd ray, adding to level, parentId and parentSize. OrientContours later
// reads the parity of level, so it relies on nesting having run. The integer end points hang on
// next/prev and the doubles on chainNext/chainPrev, and the mode arguments choose between them.
struct Box {
    int32_t maxX, maxY, minX, minY;
};

// Start points suffice for a closed contour, because each segment ends where the next one starts.
Box BoxOfStarts(ContourSegment* first)
{
    Box b{first->x1, first->y1, first->x1, first->y1};
    ContourSegment* s = first;
    do {
        b.maxX = std::max(b.maxX, s->x1);
        b.maxY = std::max(b.maxY, s->y1);
        b.minX = std::min(b.minX, s->x1);
        b.minY = std::min(b.minY, s->y1);
        s = s->next;
    } while (s != first);
    return b;
}

// Strict on all four sides, so a contour never holds itself and two equal boxes do not hold each
// other.
bool StrictlyInside(const Box& o, const ClosedContour* k)
{
    return k->minX < o.minX && o.maxX < k->maxX && k->minY < o.minY && o.maxY < k->maxY;
}

// Even-odd rule: a long ray from P away from the middle of K's first segment.
bool PointInside(double px, double py, const ClosedContour* k)
{
    const ContourSegment* f = k->first;
    const double mx = (f->x1d + f->x2d) / 2, my = (f->y1d + f->y2d) / 2;
    ContourSegment ray{};
    ray.x1d = px;
    ray.y1d = py;
    // The ray runs through that middle and 1000 times as far beyond it: from P = (0, 0) with the
    // middle at (5, 0) it ends at x = 5 + 5 * 1000 = 5005.
    ray.x2d = mx + (mx - px) * 1000;
    ray.y2d = my + (my - py) * 1000;
    int count = 0;
    const ContourSegment* s = f;
    do {
        count += SegmentsCross(s, &ray);
        s = s->chainNext;
    } while (s != f);
    return (count & 1) != 0;
}

// Widened before adding, since the sum of two extents can exceed 32 bits. A box 300 wide and 200
// high gives 500.
int64_t HalfPerimeter(const ClosedContour* k)
{
    return static_cast<int64_t>(k->maxX) + k->maxY - k->minX - k->minY;
}

// Contour boxes in a grid, so that the contours whose box can hold a given
// box are found without walking all of them. Each box is entered in every
// cell it covers; a box inside a contour's box lies in that contour's cells.
class ContourGrid {
public:
    explicit ContourGrid(const std::vector<ClosedContour*>& contours) : m_contours(contours)
    {
        if (contours.empty())
            return;
        double minX = contours[0]->minX, maxX = contours[0]->maxX;
        double minY = contours[0]->minY, maxY = contours[0]->maxY;
        for (const ClosedContour* k : contours) {
            minX = std::min<double>(minX, k->minX);
            maxX = std::max<double>(maxX, k->maxX);
            minY = std::min<double>(minY, k->minY);
            maxY = std::max<double>(maxY, k->maxY);
        }
        // About as many cells as contours: 100 contours give 10 by 10. The cap of 1024 a side
        // bounds the memory.
        m_n = std::max(1, std::min(1024, static_cast<int>(std::sqrt(static_cast<double>(contours.size())))));
        m_x0 = minX;
        m_y0 = minY;
        // At least one unit, so that boxes without extent cause no division by zero in Cx and Cy.
        m_w = std::max(1.0, (maxX - minX) / m_n);
        m_h = std::max(1.0, (maxY - minY) / m_n);
        m_cells.assign(static_cast<size_t>(m_n) * m_n, {});
        for (size_t i = 0; i < contours.size(); ++i) {
            const ClosedContour* k = contours[i];
            const int cx0 = Cx(k->minX), cx1 = Cx(k->maxX), cy0 = Cy(k->minY), cy1 = Cy(k->maxY);
            // A box over many cells (an outline around many parts) is kept
            // aside and tried for every query.
            if (static_cast<int64_t>(cx1 - cx0 + 1) * (cy1 - cy0 + 1) > 64) {
                m_wide.push_back(static_cast<int32_t>(i));
                continue;
            }
            for (int x = cx0; x <= cx1; ++x)
                for (int y = cy0; y <= cy1; ++y)
                    m_cells[static_cast<size_t>(x) * m_n + y].push_back(static_cast<int32_t>(i));
        }
    }

    // Indexes (list order) of the contours whose box strictly holds `o`.
    void Holders(const Box& o, std::vector<int32_t>& out) const
    {
        out.clear();
        if (m_contours.empty())
            return;
        // One cell is enough: the low corner of `o` lies within any box that holds it, and that
        // box is entered in every cell it covers. A box is either in the cells or in m_wide, so no
        // index comes twice.
        for (int32_t i : m_cells[static_cast<size_t>(Cx(o.minX)) * m_n + Cy(o.minY)])
            if (StrictlyInside(o, m_contours[i]))
                out.push_back(i);
        for (int32_t i : m_wide)
            if (StrictlyInside(o, m_contours[i]))
                out.push_back(i);
        // Merging the wide boxes breaks the list order, which Enclose needs to settle ties.
        std::sort(out.begin(), out.end());
    }

private:
    // The far edge would fall one cell too far: with 10 cells over 0..100, x = 100 gives 10 and is
    // pulled back to 9. Query boxes beyond the contours' extent land in a border cell too.
    int Clamp(double v) const { return std::max(0, std::min(m_n - 1, static_cast<int>(v))); }
    int Cx(double x) const { return Clamp((x - m_x0) / m_w); }
    int Cy(double y) const { return Clamp((y - m_y0) / m_h); }

    // A reference, and the cells store indexes into it: the vector must outlive the grid and stay
    // unchanged.
    const std::vector<ClosedContour*>& m_contours;
    std::vector<std::vector<int32_t>> m_cells;
    std::vector<int32_t> m_wide;
    int m_n = 1;
    double m_x0 = 0, m_y0 = 0, m_w = 1, m_h = 1;
};

// Counts the enclosing contours and keeps the smallest (first of equal sizes).
template <typename T>
void Enclose(ContourModel& m, T* o, const Box& box, double px, double py, const std::vector<ClosedContour*>& contours,
             const ContourGrid& grid, std::vector<int32_t>& holders)
{
    grid.Holders(box, holders);
    for (int32_t i : holders) {
        if (!m.Step())
            return;
        const ClosedContour* k = contours[i];
        if (!PointInside(px, py, k))
            continue;
        // Adds to what is there, so level and parentSize must be 0 beforehand, as they are in a
        // new record.
        o->level += 1;
        const int64_t size = HalfPerimeter(k);
        // 0 means no parent yet; a strictly holding box has a half perimeter of at least 4. Sizes
        // 500, 300, 300 give level 3 and the first 300 as parent.
        if (o->parentSize == 0 || size < o->parentSize) {
            o->parentSize = static_cast<int32_t>(std::clamp<int64_t>(size, INT32_MIN, INT32_MAX));
            o->parentId = k->id;
        }
    }
}

} // namespace

void DetectNesting(ContourModel& m)
{
    std::vector<ClosedContour*> contours;
    std::vector<int32_t> holders;
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t) {
        contours.clear();
        for (OpenPath* p = m.paths[t]->next; p != m.paths[t]; p = p->next) {
            const Box b = BoxOfStarts(p->first);
            p->maxX = b.maxX;
            p->maxY = b.maxY;
            p->minX = b.minX;
            p->minY = b.minY;
        }
        for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next) {
            const Box b = BoxOfStarts(c->first);
            c->maxX = b.maxX;
            c->maxY = b.maxY;
            c->minX = b.minX;
            c->minY = b.minY;
            contours.push_back(c);
        }
        if (contours.empty())
            continue;
        // Built only after every contour of the slot has its box. Contours of other slots do not
        // count as enclosing.
        const ContourGrid grid(contours);
        for (ClosedContour* c : contours) {
            const Box b{c->maxX, c->maxY, c->minX, c->minY};
            Enclose(m, c, b, c->first->x1d, c->first->y1d, contours, grid, holders);
        }
        for (OpenPath* p = m.paths[t]->next; p != m.paths[t]; p = p->next) {
            const Box b{p->maxX, p->maxY, p->minX, p->minY};
            Enclose(m, p, b, p->first->x1d, p->first->y1d, contours, grid, holders);
        }
        for (ContourSegment* s = m.segments[t]->next; s != m.segments[t]; s = s->next) {
            const Box b{std::max(s->x1, s->x2), std::max(s->y1, s->y2), std::min(s->x1, s->x2), std::min(s->y1, s->y2)};
            Enclose(m, s, b, s->x1, s->y1, contours, grid, holders);
        }
    }
}

// Adds up the turns from segment to segment; a sum of 0 counts as not clockwise. Also rewrites the
// angle of every segment it walks.
bool IsClockwise(ContourSegment* first, int mode)
{
    ContourSegment* s = first;
    do {
        const double dx = mode == 0 ? static_cast<double>(s->x2) - s->x1 : s->x2d - s->x1d;
        const double dy = mode == 0 ? static_cast<double>(s->y2) - s->y1 : s->y2d - s->y1d;
        s->angle = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
        // Keeps the angle in (-pi, pi], so that a leftward direction has one value only.
        if (s->angle == -M_PI)
            s->angle = M_PI;
        s = mode == 0 ? s->next : s->chainNext;
    } while (s != first);
    // Starting from the last segment counts the closing corner as well.
    double prev = (mode == 0 ? first->prev : first->chainPrev)->angle;
    double sum = 0;
    s = first;
    do {
        // A point has angle 0 but no direction; counting it would add false turns.
        const bool extent = mode == 0 ? (s->x1 != s->x2 || s->y1 != s->y2) : (s->x1d != s->x2d || s->y1d != s->y2d);
        if (extent) {
            sum += AngleDifference(prev, s->angle);
            prev = s->angle;
        }
        s = mode == 0 ? s->next : s->chainNext;
    } while (s != first);
    return sum < 0;
}

// Swaps the coordinates and lengths between records from both ends inward and leaves the links
// alone, so pointers to `first` stay valid and the start point is kept: A-B, B-C, C-A becomes A-C,
// C-B, B-A. Slope, intercept and angle are not adjusted here.
void ReverseContour(ContourSegment* first)
{
    // Integer data along next/prev.
    ContourSegment* a = first;
    ContourSegment* b = first->prev;
    for (;;) {
        if (a == b) {
            std::swap(a->x1, a->x2);
            std::swap(a->y1, a->y2);
            break;
        }
        const int32_t ax1 = a->x1, ay1 = a->y1, ax2 = a->x2, ay2 = a->y2;
        const double al = a->length;
        a->x1 = b->x2;
        a->y1 = b->y2;
        a->x2 = b->x1;
        a->y2 = b->y1;
        a->length = b->length;
        b->x1 = ax2;
        b->y1 = ay2;
        b->x2 = ax1;
        b->y2 = ay1;
        b->length = al;
        // With an even count the two meet as neighbours; going on would swap the pairs back.
        if (a->next == b)
            break;
        a = a->next;
        b = b->prev;
    }
    // Double data along the chain.
    a = first;
    // The chain has its own links, so it is reversed in a pass of its own.
    b = first->chainPrev;
    for (;;) {
        if (a == b) {
            std::swap(a->x1d, a->x2d);
            std::swap(a->y1d, a->y2d);
            break;
        }
        const double ax1 = a->x1d, ay1 = a->y1d, ax2 = a->x2d, ay2 = a->y2d, al = a->lengthD;
        a->x1d = b->x2d;
        a->y1d = b->y2d;
        a->x2d = b->x1d;
        a->y2d = b->y1d;
        a->lengthD = b->lengthD;
        b->x1d = ax2;
        b->y1d = ay2;
        b->x2d = ax1;
        b->y2d = ay1;
        b->lengthD = al;
        if (a->chainNext == b)
            break;
        a = a->chainNext;
        b = b->chainPrev;
    }
}

void SetContourDirection(bool wantClockwise, ContourSegment* first, int mode)
{
    if (IsClockwise(first, mode) != wantClockwise)
        ReverseContour(first);
    // Refreshes the derived values of both data sets, whichever one `mode` measured.
    UpdateChainGeometry(0, first);
    UpdateChainGeometry(1, first);
}

// Unlike ReverseContour, this turns the links round and moves path->first to the old last segment:
// A-B, B-C becomes C-B, B-A. Only integer points and next/prev change.
void ReverseOpenPath(OpenPath* path)
{
    ContourSegment* first = path->first;
    // Read before the loop, which overwrites first->prev.
    ContourSegment* last = first->prev;
    ContourSegment* s = first;
    do {
        ContourSegment* next = s->next;
        std::swap(s->next, s->prev);
        std::swap(s->x1, s->x2);
        std::swap(s->y1, s->y2);
        s = next;
    } while (s != first);
    path->first = last;
}

// Turns the integer points only; the doubles and the angle keep the old direction.
void ReverseSegment(ContourSegment* s)
{
    std::swap(s->x1, s->x2);
    std::swap(s->y1, s->y2);
}

void OrientContours(ContourModel& m, bool allClockwise, int mode)
{
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t) {
        m.tools[t].climb = m.options.climb[t] > 0 ? 1 : 0;
        // Offset side and climb each flip the direction. With offset 50 and no climb, even levels
        // run counterclockwise and odd ones, such as holes, clockwise; a negative offset or climb
        // alone reverses both, and together they cancel out.
        const bool clockwiseEven = (m.tools[t].offset < 0) != (m.tools[t].climb != 0);
        for (ClosedContour* c = m.contours[t]->next; c != m.contours[t] && m.Step(); c = c->next) {
            const bool want = allClockwise || ((c->level % 2 == 0) ? clockwiseEven : !clockwiseEven);
            SetContourDirection(want, c->first, mode);
        }
    }
}
