// Tool-radius offsets: for every closed contour the path of the tool centre,
// built in the doubles and linked through chainNext from the contour's first
// segment, tried from up to five start points until it passes the check.
#include <QString>
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "ContourModel.h"
#include "core/ProtocolLog.h"

namespace {

// Shifts the segments of closed contours sideways by a tool offset and repairs the result into one
// path. The same segments form two rings: next/prev holds the contour with its integer
// coordinates, chainNext/chainPrev the path in the doubles. ComputeOffsetPaths drives each
// attempt: reset the doubles, shift, join corners, cut loops, drop spikes, check. A failed check
// rebuilds the path ring from the integers and moves the start before the next attempt. Code that
// changes coordinates must refresh the derived geometry before slopes, lengths or angles are read
// again.
void UpdateBoth(ContourSegment* s)
{
    UpdateSegmentGeometryInt(s);
    UpdateSegmentGeometryDouble(s);
}

// `s` takes over its list successor `n` (end point and links); n is freed.
void Absorb(ContourModel& m, ContourSegment* s, ContourSegment* n)
{
    // (0,0)-(10,0) absorbing (10,0)-(25,0) becomes (0,0)-(25,0). Both rings are closed over n
    // before it is freed, because its links are still read here. s and n must be different
    // segments; the callers ensure this by stopping when the successor is the first segment.
    s->x2 = n->x2;
    s->y2 = n->y2;
    s->x2d = n->x2d;
    s->y2d = n->y2d;
    s->next = n->next;
    n->next->prev = s;
    s->chainNext = n->chainNext;
    n->chainNext->chainPrev = s;
    m.FreeSegment(n);
    UpdateSegmentGeometryDouble(s);
    UpdateSegmentGeometryInt(s);
}

int CountList(ContourSegment* first)
{
    // The do loop counts before it compares, so a ring of one segment gives 1. The ring must be
    // closed, otherwise the walk does not end.
    int n = 0;
    ContourSegment* s = first;
    do {
        ++n;
        s = s->next;
    } while (s != first);
    return n;
}

// Moves the end of p and the start of s onto the point where their lines meet, which lengthens or
// shortens both. With no intersection the two stay as they are, and so does any gap between them.
void TrimToIntersection(ContourSegment* p, ContourSegment* s)
{
    double x, y;
    if (LineIntersection(p, s, x, y) == 0)
        return;
    p->x2d = s->x1d = x;
    p->y2d = s->y1d = y;
    UpdateSegmentGeometryDouble(p);
    UpdateSegmentGeometryDouble(s);
}

void InsertBridge(ContourModel& m, ContourSegment* p, ContourSegment* s)
{
    // Without a new segment the corner stays open and the rings stay unchanged.
    ContourSegment* b = m.NewSegment();
    if (!b)
        return;
    b->tool = p->tool;
    b->seqNo = p->seqNo;
    b->chainSeqNo = p->chainSeqNo;
    // Both integer ends lie on the start of s, so the bridge has length only in the doubles.
    // RestoreContourFromInts recognises it by that and frees it before a new attempt.
    b->x1 = b->x2 = s->x1;
    b->y1 = b->y2 = s->y1;
    b->x1d = p->x2d;
    b->y1d = p->y2d;
    b->x2d = s->x1d;
    b->y2d = s->y1d;
    UpdateSegmentGeometryInt(b);
    UpdateSegmentGeometryDouble(b);
    // The bridge goes into both rings directly before s. The old predecessor is linked to b before
    // s->prev and s->chainPrev are overwritten, since it is reached through them.
    b->next = s;
    b->prev = s->prev;
    s->prev->next = b;
    s->prev = b;
    b->chainNext = s;
    b->chainPrev = s->chainPrev;
    s->chainPrev->chainNext = b;
    s->chainPrev = b;
}

bool Collinear(const ContourSegment* c, const ContourSegment* b)
{
    // Horizontal and vertical pairs are compared by coordinate, because a vertical line has no
    // finite slope to compare. The comparisons are exact, without a tolerance.
    if (c->y1d == c->y2d && b->y1d == b->y2d && c->y1d == b->y1d)
        return true;
    if (c->x1d == c->x2d && b->x1d == b->x2d && c->x1d == b->x1d)
        return true;
    return c->slopeD == b->slopeD && c->interceptD == b->interceptD;
}

bool Hits(const ContourSegment* c, const ContourSegment* b)
{
    // Segments on one line can overlap without a single crossing point, so they count as a hit
    // too, but only if they may meet: (0,0)-(10,0) and (50,0)-(60,0) are collinear yet apart.
    return SegmentsCross(c, b) || (Collinear(c, b) && SegmentsMayMeet(c, b));
}

// A box around a segment, widened a little: every pair of segments that can
// cross or overlap has overlapping widened boxes, also where rounding makes a
// touching pair count as meeting.
struct SegBox {
    double minX, minY, maxX, maxY;
};
SegBox BoxOf(const ContourSegment* s)
{
    SegBox b{std::min(s->x1d, s->x2d), std::min(s->y1d, s->y2d), std::max(s->x1d, s->x2d), std::max(s->y1d, s->y2d)};
    // The margin grows with the coordinates because rounding errors do. For (0,0)-(1000,0) it is
    // 1e-7 * (1000 + 1000) + 1e-9, about 0.0002; the last term keeps it above zero for a point at
    // the origin.
    const double e = 1e-7 * (std::max({std::fabs(b.minX), std::fabs(b.maxX), std::fabs(b.minY), std::fabs(b.maxY)}) +
                             (b.maxX - b.minX) + (b.maxY - b.minY)) +
                     1e-9;
    b.minX -= e;
    b.minY -= e;
    b.maxX += e;
    b.maxY += e;
    return b;
}
// The segments of one offset path in a grid of their boxes. A segment whose
// geometry changes is entered again; stale entries only add candidates. Cells
// are about as large as the segments, so that a query meets few of them
// however long the path is; a long path keeps its cells in a hash.
class ChainGrid {
public:
    ChainGrid(const std::vector<ContourSegment*>& chain)
    {
        // The chain must not be empty, and each segment's scratch must already hold its position
        // in the chain: the grid stores these positions, not pointers.
        SegBox all = BoxOf(chain[0]);
        double extent = 0;
        for (ContourSegment* s : chain) {
            const SegBox b = BoxOf(s);
            all.minX = std::min(all.minX, b.minX);
            all.minY = std::min(all.minY, b.minY);
            all.maxX = std::max(all.maxX, b.maxX);
            all.maxY = std::max(all.maxY, b.maxY);
            extent += std::max(b.maxX - b.minX, b.maxY - b.minY);
        }
        const double n = static_cast<double>(chain.size());
        m_x0 = all.minX;
        m_y0 = all.minY;
        m_hashed = chain.size() > 256;
        if (m_hashed) {
            // The cell side is twice the mean extent unless the lower bound is larger. 1000
            // segments with extents adding up to 50000 and a span of 20000 give max(100, 4.9), so
            // cells of 100.
            const double span = std::max(all.maxX - all.minX, all.maxY - all.minY);
            // Mean segment extent, but no finer than a 4096 x 4096 division.
            m_w = m_h = std::max({2 * extent / n, span / 4096, 1e-12});
            m_map.reserve(chain.size() * 2);
        } else {
            // A short path gets about as many cells as segments: 100 segments make a 10 x 10 grid.
            // The lower bound on the cell size keeps the division in Index away from zero.
            m_n = std::max(1, static_cast<int>(std::sqrt(n)));
            m_w = std::max((all.maxX - all.minX) / m_n, 1e-12);
            m_h = std::max((all.maxY - all.minY) / m_n, 1e-12);
            m_cells.assign(static_cast<size_t>(m_n) * m_n, {});
        }
        for (ContourSegment* s : chain)
            Enter(s);
    }
    // A segment over many cells is kept aside and offered to every query.
    void Enter(ContourSegment* s)
    {
        const SegBox b = BoxOf(s);
        const int64_t x0 = Cx(b.minX), x1 = Cx(b.maxX), y0 = Cy(b.minY), y1 = Cy(b.maxY);
        // A box over 8 x 8 cells is still entered cell by cell, one over 9 x 8 goes to the wide
        // list. This bounds the work and memory that one long segment can cost.
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) {
            m_wide.push_back(s->scratch);
            return;
        }
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
                Cell(x, y).push_back(s->scratch);
    }
    // Every entered segment whose box may meet s's (a superset; repeats possible).
    template <typename F> void Near(const ContourSegment* s, int32_t count, F f) const
    {
        const SegBox b = BoxOf(s);
        const int64_t x0 = Cx(b.minX), x1 = Cx(b.maxX), y0 = Cy(b.minY), y1 = Cy(b.maxY);
        // A query over too many cells offers each position from 0 to count - 1 instead of walking
        // the cells. The caller has to filter out positions that have left the path.
        if ((x1 - x0 + 1) * (y1 - y0 + 1) > kMaxCells) {
            for (int32_t pos = 0; pos < count; ++pos)
                f(pos);
            return;
        }
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y) {
                if (m_hashed) {
                    // find is used rather than the index operator, so that a query does not create
                    // empty cells in the hash.
                    const auto it = m_map.find(Key(x, y));
                    if (it != m_map.end())
                        for (int32_t pos : it->second)
                            f(pos);
                } else {
                    for (int32_t pos : m_cells[static_cast<size_t>(x) * m_n + y])
                        f(pos);
                }
            }
        for (int32_t pos : m_wide)
            f(pos);
    }

private:
    static uint64_t Key(int64_t x, int64_t y)
    {
        // x fills the upper 32 bits and y the lower, so cell (1, 2) gets 4294967298. Distinct
        // cells keep distinct keys because Index stays below 2^32.
        return (static_cast<uint64_t>(static_cast<uint32_t>(x)) << 32) | static_cast<uint32_t>(y);
    }
    std::vector<int32_t>& Cell(int64_t x, int64_t y)
    {
        if (m_hashed)
            return m_map[Key(x, y)];
        return m_cells[static_cast<size_t>(x) * m_n + y];
    }
    int64_t Index(double v, double size) const
    {
        // Values left of or below the origin, and values that are not a number, fall into cell 0.
        // The negated comparison is what catches the latter.
        if (!(v > 0))
            return 0;
        const double c = v / size;
        // Large values are capped, at 4000000000 in the hash to fit the 32 bits of Key, and at the
        // last cell in the fixed grid. Entering and querying clamp alike, so a segment beyond the
        // border is still found.
        if (m_hashed)
            return c >= 4.0e9 ? 4000000000LL : static_cast<int64_t>(c);
        return c >= m_n - 1 ? m_n - 1 : static_cast<int64_t>(c);
    }
    int64_t Cx(double x) const { return Index(x - m_x0, m_w); }
    int64_t Cy(double y) const { return Index(y - m_y0, m_h); }
    static constexpr int64_t kMaxCells = 64;
    bool m_hashed = false;
    std::vector<std::vector<int32_t>> m_cells;
    std::unordered_map<uint64_t, std::vector<int32_t>> m_map;
    std::vector<int32_t> m_wide;
    int m_n = 1;
    double m_x0 = 0, m_y0 = 0, m_w = 1, m_h = 1;
};

// c must come before b on the path. The segments between them leave the chain ring but stay in the
// next/prev ring, so a later restore can bring them back. Without an intersection point nothing is
// cut.
void CutLoop(ContourSegment* c, ContourSegment* b)
{
    double x, y;
    if (LineIntersection(c, b, x, y) == 0)
        return;
    c->x2d = b->x1d = x;
    c->y2d = b->y1d = y;
    c->chainNext = b;
    b->chainPrev = c;
    UpdateSegmentGeometryDouble(c);
    UpdateSegmentGeometryDouble(b);
}

} // namespace

void SimplifyContour(ContourModel& m, ContourSegment* first)
{
    // The tool number is clamped into the valid slots before it is used as an index.
    const int slot = std::clamp(first->tool, 1, OPT_SLOTS);
    OptimiserTool& tool = m.tools[slot];
    tool.offset = static_cast<int32_t>(std::trunc(tool.radius * m.options.unitsPerMm * 0.001));
    // h is half the tool offset and sets the limit below which a segment counts as short in the
    // second pass. With an offset of 20, only neighbours both shorter than 10 are merged.
    const int32_t h = std::abs(tool.offset) / 2;
    ContourSegment* s = first;
    // s stays in place after a merge, so a run of collinear pieces collapses into one. The loop
    // stops before first could become the absorbed successor, so the caller's pointer to it stays
    // valid.
    while (s->next != first && m.Step()) {
        ContourSegment* n = s->next;
        if (s->slope == n->slope && s->intercept == n->intercept)
            Absorb(m, s, n);
        else
            s = n;
    }
    s = first;
    while (s->next != first && m.Step()) {
        ContourSegment* n = s->next;
        // Short neighbours are merged only if they bend by less than 45 degrees, so sharper
        // corners survive. The first segment moves on after one merge, while a later one goes on
        // absorbing until it reaches h or a larger bend.
        if (s->length < h && n->length < h && std::fabs(AngleDifference(s->angle, n->angle)) < M_PI / 4) {
            Absorb(m, s, n);
            if (s == first)
                s = s->next;
        } else {
            s = n;
        }
    }
}

void ResetChainDoubles(ContourSegment* first)
{
    ContourSegment* s = first;
    do {
        s->x1d = s->x1;
        s->y1d = s->y1;
        s->x2d = s->x2;
        s->y2d = s->y2;
        UpdateSegmentGeometryDouble(s);
        // The path ring is set equal to the contour ring, which drops any cuts made in the path.
        s->chainNext = s->next;
        s->chainPrev = s->prev;
        s = s->next;
    } while (s != first);
}

// With y pointing up, a positive d moves the segment to the left of its direction of travel and a
// negative d to the right. The side therefore depends on the contour's direction, which must be
// set beforehand.
void OffsetSegment(ContourSegment* s, double d)
{
    s->x1d = s->x1;
    s->y1d = s->y1;
    s->x2d = s->x2;
    s->y2d = s->y2;
    if (s->x1 == s->x2) {
        const double dx = s->y1 < s->y2 ? -d : d;
        s->x1d += dx;
        s->x2d += dx;
        return;
    }
    if (s->y1 == s->y2) {
        const double dy = s->x1 < s->x2 ? d : -d;
        s->y1d += dy;
        s->y2d += dy;
        return;
    }
    // The shift is perpendicular to the segment; the branches below only choose the signs. For
    // (0,0)-(30,40) and d = 10 the sine is 0.8 and the cosine 0.6, so it moves by (-8, 6) to
    // (-8,6)-(22,46).
    const double a = std::fabs(std::atan(s->slope));
    const double dx = std::sin(a) * d, dy = std::cos(a) * d;
    double ox, oy;
    if (s->x1 < s->x2 && s->y1 < s->y2) {
        ox = -dx;
        oy = dy;
    } else if (s->x1 < s->x2 && s->y2 < s->y1) {
        ox = dx;
        oy = dy;
    } else if (s->x2 < s->x1 && s->y1 < s->y2) {
        ox = -dx;
        oy = -dy;
    } else {
        ox = dx;
        oy = -dy;
    }
    s->x1d += ox;
    s->x2d += ox;
    s->y1d += oy;
    s->y2d += oy;
}

void OffsetChain(ContourSegment* first, int32_t d)
{
    int32_t minX = first->x1, maxX = first->x1, minY = first->y1, maxY = first->y1;
    ContourSegment* s = first;
    do {
        minX = std::min({minX, s->x1, s->x2});
        maxX = std::max({maxX, s->x1, s->x2});
        minY = std::min({minY, s->y1, s->y2});
        maxY = std::max({maxY, s->y1, s->y2});
        s = s->next;
    } while (s != first);
    // The widths are taken in 64 bits, since the difference of two 32-bit coordinates can
    // overflow.
    const int64_t ad = std::llabs(static_cast<int64_t>(d));
    // An inward offset at least as large as the contour's width or height leaves no path. A
    // contour 100 wide and 30 high with d = -30 gets all its doubles set to zero, and
    // ComputeOffsetPaths reads this as the sign to skip joining and loop removal.
    const bool noRoom =
        d <= 0 && (ad >= static_cast<int64_t>(maxX) - minX || ad >= static_cast<int64_t>(maxY) - minY);
    s = first;
    do {
        if (noRoom)
            s->x1d = s->y1d = s->x2d = s->y2d = 0;
        else
            OffsetSegment(s, d);
        UpdateSegmentGeometryDouble(s);
        s = s->next;
    } while (s != first);
}

ContourSegment* JoinOffsetCorners(ContourModel& m, ContourSegment* first)
{
    const int slot = std::clamp(first->tool, 1, OPT_SLOTS);
    // Two offset segments at a corner have to grow by offset * tan(turn / 2) to meet. At 90
    // degrees that is exactly the offset, so the extra 5 percent lets right angles close, while a
    // turn of 120 degrees needs 1.73 times the offset and gets a bridge.
    const double e = std::abs(m.tools[slot].offset) * 1.05;
    ContourSegment* s = first;
    do {
        ContourSegment* p = s->prev;
        // The successor is saved first, though a bridge goes in before s, so the walk does not
        // visit the new segments.
        ContourSegment* next = s->next;
        // The closing corner is joined by pulling the last end onto the start of the first
        // segment, without an intersection. This suits a start in the middle of a side, where both
        // halves lie on one line.
        if (s == first) {
            p->x2d = s->x1d;
            p->y2d = s->y1d;
            UpdateSegmentGeometryDouble(p);
            UpdateSegmentGeometryDouble(s);
        } else if (SegmentsCross(p, s)) {
            TrimToIntersection(p, s);
        } else {
            const double turn = std::fabs(AngleDifference(p->angle, s->angle));
            if (turn <= M_PI / 4) {
                // For a gentle turn the extension is tried on two stubs beyond the facing ends. p
                // and s keep their length unless the stubs cross, so a bridge here joins the
                // original ends.
                ContourSegment pTrial{}, sTrial{};
                pTrial.x1d = p->x2d;
                pTrial.y1d = p->y2d;
                pTrial.x2d = p->x2d;
                pTrial.y2d = p->y2d;
                sTrial.x1d = s->x1d;
                sTrial.y1d = s->y1d;
                sTrial.x2d = s->x1d;
                sTrial.y2d = s->y1d;
                if (p->lengthD != 0) {
                    pTrial.x2d += (p->x2d - p->x1d) / p->lengthD * e;
                    pTrial.y2d += (p->y2d - p->y1d) / p->lengthD * e;
                }
                if (s->lengthD != 0) {
                    sTrial.x1d -= (s->x2d - s->x1d) / s->lengthD * e;
                    sTrial.y1d -= (s->y2d - s->y1d) / s->lengthD * e;
                }
                if (SegmentsCross(&pTrial, &sTrial))
                    TrimToIntersection(p, s);
                else
                    InsertBridge(m, p, s);
            } else {
                // On a sharper turn the segments themselves are extended, so a bridge joins the
                // extended ends and passes further out around the corner.
                ExtendStart(s, e);
                ExtendEnd(p, e);
                UpdateSegmentGeometryDouble(p);
                UpdateSegmentGeometryDouble(s);
                if (SegmentsCross(p, s))
                    TrimToIntersection(p, s);
                else
                    InsertBridge(m, p, s);
            }
        }
        s = next;
    } while (s != first && m.Step());
    return first;
}

ContourSegment* RemoveOffsetLoops(ContourModel& m, ContourSegment* first)
{
    std::vector<ContourSegment*> chain;
    ContourSegment* s = first;
    do {
        // scratch holds the position on the path, which is the index into chain and gone and the
        // value stored in the grid.
        s->scratch = static_cast<int32_t>(chain.size());
        chain.push_back(s);
        s = s->chainNext;
    } while (s != first);
    const int n = static_cast<int>(chain.size());
    // Segments that dropped out of the path.
    std::vector<uint8_t> gone(n, 0);

    if (n <= 24) {
        // Each b is compared with the path from its start up to b, and the earliest hit is cut,
        // which removes the longest loop ending at b. The last segment skips the first one,
        // because these two meet at the closing point anyway.
        for (ContourSegment* b = first->chainNext; b != first && m.Step(); b = b->chainNext) {
            ContourSegment* c = b->chainNext == first ? first->chainNext : first;
            for (; c != b; c = c->chainNext) {
                if (!Hits(c, b))
                    continue;
                CutLoop(c, b);
                break;
            }
        }
        return first;
    }

    ChainGrid grid(chain);
    std::vector<int32_t> candidates;
    for (ContourSegment* b = first->chainNext; b != first && m.Step(); b = b->chainNext) {
        const int32_t bp = b->scratch;
        // Position 0 is left out for the last segment, matching the plain scan above.
        const int32_t lo = b->chainNext == first ? 1 : 0;
        candidates.clear();
        grid.Near(b, n, [&](int32_t pos) {
            if (pos >= lo && pos < bp && !gone[pos])
                candidates.push_back(pos);
        });
        // The grid delivers positions in cell order and with repeats. Sorting restores path order,
        // so the earliest hit wins as in the plain scan.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (int32_t pos : candidates) {
            ContourSegment* c = chain[pos];
            if (!Hits(c, b))
                continue;
            double x, y;
            // A hit without an intersection point, such as an overlap on one line, ends the search
            // for this b without a cut, as the plain scan does.
            if (LineIntersection(c, b, x, y) == 0)
                break;
            // The marking must come before CutLoop, which links c directly to b. If position 9
            // hits position 3, positions 4 to 8 are marked and later queries ignore them.
            for (ContourSegment* d = c->chainNext; d != b; d = d->chainNext)
                gone[d->scratch] = 1;
            CutLoop(c, b);
            grid.Enter(c);
            grid.Enter(b);
            break;
        }
    }
    return first;
}

// Expects fresh chain numbers: the number of the last segment serves as the path length, and paths
// of up to 10 segments are left alone. Returns how many segments were dropped, so the caller can
// repeat until nothing changes.
int RemoveOffsetSpikes(ContourModel& m, ContourSegment* first)
{
    if (first->chainPrev->chainSeqNo <= 10)
        return 0;
    int removed = 0;
    int guard = 0;
    int limit = 0;
    // Counts the path segments, which caps the walk below at one turn even when segments leave the
    // ring on the way.
    for (ContourSegment* s = first;;) {
        ++limit;
        s = s->chainNext;
        if (s == first)
            break;
    }
    ContourSegment* s = first;
    do {
        ContourSegment* p = s->chainPrev;
        ContourSegment* nx = s->chainNext;
        // A spike is a segment that reverses by at least 135 degrees against both neighbours, so
        // the path runs forward, back and forward again.
        if (std::fabs(AngleDifference(s->angle, p->angle)) >= 3 * M_PI / 4 &&
            std::fabs(AngleDifference(s->angle, nx->angle)) >= 3 * M_PI / 4 && p != s && nx != s) {
            double x, y;
            const int r = LineIntersection(p, nx, x, y);
            // The first segment carries the path, so it never leaves it.
            if (r != 0 && s != first && std::fabs(x - p->x2d) < std::fabs(p->x2d - p->x1d) &&
                std::fabs(y - p->y2d) < std::fabs(p->y2d - p->y1d)) {
                // The neighbours meet close enough to the end of p, so they are joined there and s
                // drops out of the path. It stays in the contour ring.
                p->x2d = nx->x1d = x;
                p->y2d = nx->y1d = y;
                p->chainNext = nx;
                nx->chainPrev = p;
                UpdateSegmentGeometryDouble(p);
                UpdateSegmentGeometryDouble(nx);
                ++removed;
            } else {
                // Otherwise s is kept and flattened: it now runs from the middle of p to the
                // middle of nx. With p (0,0)-(100,20) and nx (60,10)-(160,40) it becomes
                // (50,10)-(110,25).
                const double pmx = (p->x1d + p->x2d) / 2, pmy = (p->y1d + p->y2d) / 2;
                const double nmx = (nx->x1d + nx->x2d) / 2, nmy = (nx->y1d + nx->y2d) / 2;
                p->x2d = s->x1d = pmx;
                p->y2d = s->y1d = pmy;
                s->x2d = nx->x1d = nmx;
                s->y2d = nx->y1d = nmy;
                UpdateSegmentGeometryDouble(p);
                UpdateSegmentGeometryDouble(s);
                UpdateSegmentGeometryDouble(nx);
            }
        }
        s = nx;
    } while (s != first && ++guard < limit && m.Step());
    return removed;
}

// Both rings are numbered from 1 at first, so the last segment of each carries its length.
// RemoveOffsetSpikes and ShiftContourStart read it there. Segments off the path keep their old
// chainSeqNo.
void NumberContourSegments(ContourSegment* first)
{
    int32_t n = 0;
    ContourSegment* s = first;
    do {
        s->seqNo = ++n;
        s = s->next;
    } while (s != first);
    n = 0;
    s = first;
    do {
        s->chainSeqNo = ++n;
        s = s->chainNext;
    } while (s != first);
}

bool CheckOffsetResult(ContourSegment* first, int32_t d)
{
    // The contour box comes from the integers over the next ring, the path box from the doubles
    // over the chain ring.
    double oMinX = first->x1, oMaxX = first->x1, oMinY = first->y1, oMaxY = first->y1;
    ContourSegment* s = first;
    do {
        oMinX = std::min({oMinX, double(s->x1), double(s->x2)});
        oMaxX = std::max({oMaxX, double(s->x1), double(s->x2)});
        oMinY = std::min({oMinY, double(s->y1), double(s->y2)});
        oMaxY = std::max({oMaxY, double(s->y1), double(s->y2)});
        s = s->next;
    } while (s != first);
    double pMinX = first->x1d, pMaxX = first->x1d, pMinY = first->y1d, pMaxY = first->y1d;
    s = first;
    do {
        pMinX = std::min({pMinX, s->x1d, s->x2d});
        pMaxX = std::max({pMaxX, s->x1d, s->x2d});
        pMinY = std::min({pMinY, s->y1d, s->y2d});
        pMaxY = std::max({pMaxY, s->y1d, s->y2d});
        s = s->chainNext;
    } while (s != first);
    // A coordinate that is not a number is no path.
    if (!std::isfinite(pMinX) || !std::isfinite(pMaxX) || !std::isfinite(pMinY) || !std::isfinite(pMaxY))
        return false;
    const double ow = oMaxX - oMinX, oh = oMaxY - oMinY, pw = pMaxX - pMinX, ph = pMaxY - pMinY;
    // An outward path must enclose the contour's box and be at most twice the expected size. For a
    // width of 100 and d = 10 the expected width is 120, so anything above 240 is rejected.
    if (d > 0) {
        if (!(pMinX <= oMinX && pMinY <= oMinY && pMaxX >= oMaxX && pMaxY >= oMaxY))
            return false;
        if ((2.0 * d + ow) * 2 < pw || (2.0 * d + oh) * 2 < ph)
            return false;
    } else if (d < 0) {
        if (!(oMinX <= pMinX && oMinY <= pMinY && oMaxX >= pMaxX && oMaxY >= pMaxY))
            return false;
        if (pw < (2.0 * d + ow) * 0.5 || ph < (2.0 * d + oh) * 0.5)
            return false;
    }
    // A path that was turned inside out can still pass the box tests, so its direction is checked
    // last.
    return IsClockwise(first, 1);
}

ContourSegment* RestoreContourFromInts(ContourModel& m, ContourSegment* first)
{
    // The count is taken beforehand because first itself may be freed, which would leave a walk
    // until first without an end. The caller must go on with the returned segment.
    const int n = CountList(first);
    ContourSegment* s = first;
    for (int i = 0; i < n; ++i) {
        ContourSegment* next = s->next;
        // A contour of nothing but points keeps its last one.
        if (s->x1 == s->x2 && s->y1 == s->y2 && next != s) {
            s->prev->next = next;
            next->prev = s->prev;
            if (s == first)
                first = next;
            m.FreeSegment(s);
        } else {
            s->x1d = s->x1;
            s->y1d = s->y1;
            s->x2d = s->x2;
            s->y2d = s->y2;
            UpdateBoth(s);
        }
        s = next;
    }
    s = first;
    // Relinking the path ring from the contour ring brings back the segments that loop and spike
    // removal had taken out.
    do {
        s->chainNext = s->next;
        s->chainPrev = s->prev;
        s = s->next;
    } while (s != first);
    return first;
}

ContourSegment* ShiftContourStart(ContourModel& m, ContourSegment* first, int attempt)
{
    UpdateChainGeometry(0, first);
    // The step shrinks with each attempt: a last number of 12 gives 6 on the first retry and 4 on
    // the second. The number may predate the removal of bridges and exceed the present count,
    // hence the modulo below.
    int32_t k = first->prev->seqNo / (attempt + 1);
    if (k < 1)
        k = 1;
    // The list is a ring: whole turns change nothing.
    k %= CountList(first);
    for (int32_t i = 0; i < k; ++i)
        first = first->next;
    if (m.options.oem == 5 || m.options.oem == 8)
        return first;
    // The same split as the start at the longest side: the second half starts.
    const int32_t mx = static_cast<int32_t>(first->x1 + (static_cast<int64_t>(first->x2) - first->x1) / 2);
    // The difference is formed in 64 bits: from -2000000000 to 2000000000 it is 4000000000, too
    // large for 32 bits, while the midpoint 0 fits again.
    const int32_t my = static_cast<int32_t>(first->y1 + (static_cast<int64_t>(first->y2) - first->y1) / 2);
    ContourSegment* h = m.NewSegment();
    if (!h)
        return first;
    *h = *first;
    // h becomes the first half and ends up last in both rings, while first keeps the second half.
    // The path then closes in the middle of a straight side, as JoinOffsetCorners needs at the
    // start.
    h->x2 = mx;
    h->y2 = my;
    first->x1 = mx;
    first->y1 = my;
    h->x1d = h->x1;
    h->y1d = h->y1;
    h->x2d = mx;
    h->y2d = my;
    first->x1d = mx;
    first->y1d = my;
    first->x2d = first->x2;
    first->y2d = first->y2;
    h->next = first;
    h->prev = first->prev;
    first->prev->next = h;
    first->prev = h;
    h->chainNext = first;
    h->chainPrev = first->chainPrev;
    first->chainPrev->chainNext = h;
    first->chainPrev = h;
    UpdateBoth(h);
    UpdateBoth(first);
    return first;
}

void ComputeOffsetPaths(ContourModel& m)
{
    m.progress.Show(7, 0);
    int32_t counter = 0;
    m.failedOffsets = 0;
    // The limit switches stages off from the front of the sequence: below 7 simplifies, below 6
    // offsets, below 5 joins, below 4 cleans up and below 3 checks. Without the check there is a
    // single attempt.
    const int32_t limit = m.options.stageLimit;
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t) {
        OptimiserTool& tool = m.tools[t];
        tool.radius = m.options.inside[t] ? -static_cast<double>(m.options.radius[t]) : m.options.radius[t];
        tool.offset = static_cast<int32_t>(std::trunc((tool.radius * m.options.unitsPerMm + 1) * 0.001));
        // The contours of a slot form a ring around a head entry, so a head pointing to itself
        // means there are none.
        if (m.contours[t]->next == m.contours[t] || tool.offset == 0)
            continue;
        for (ClosedContour* k = m.contours[t]->next; k != m.contours[t] && !ContourModel::Aborted(); k = k->next) {
            ContourSegment* first = k->first;
            UpdateChainGeometry(0, first);
            UpdateChainGeometry(1, first);
            ++counter;
            if (limit < 7)
                SimplifyContour(m, first);
            int attempt = 0;
            int32_t d = 0;
            do {
                // The direction is set before each offset, because the sign of d only selects a
                // side relative to it.
                SetContourDirection(true, first, 0);
                m.progress.ShowCount(counter);
                if (limit < 6) {
                    ResetChainDoubles(first);
                    // Odd levels take the opposite sign, so a contour nested one level deeper is
                    // offset to the other side.
                    d = (k->level % 2 != 0) ? -tool.offset : tool.offset;
                    k->offsetSide = d > 0 ? 1 : (d < 0 ? -1 : 0);
                    OffsetChain(first, d);
                }
                const ContourSegment* second = first->chainNext;
                // Detects the zeros left by OffsetChain when there is no room. This must be read
                // before the corners are joined, since joining moves the coordinates.
                const bool zeroed = first->x1d == 0 && first->y1d == 0 && first->x2d == 0 && first->y2d == 0 &&
                                    second->x1d == 0 && second->y1d == 0 && second->x2d == 0 && second->y2d == 0;
                if (limit < 5) {
                    if (!zeroed)
                        first = JoinOffsetCorners(m, first);
                    NumberContourSegments(first);
                }
                if (limit < 4 && !zeroed)
                    first = RemoveOffsetLoops(m, first);
                if (limit < 4) {
                    // Dropping one spike can expose another, so the pass repeats, with fresh
                    // numbers each time, until nothing is removed or four rounds are done.
                    int rounds = 0;
                    int removed;
                    do {
                        NumberContourSegments(first);
                        removed = RemoveOffsetSpikes(m, first);
                        ++rounds;
                    } while (removed > 0 && rounds < 4);
                    NumberContourSegments(first);
                }
                if (limit < 3) {
                    if (CheckOffsetResult(first, d)) {
                        attempt = 0;
                    } else {
                        first = RestoreContourFromInts(m, first);
                        k->offsetSide = 0;
                        k->state = -1;
                        ++attempt;
                        first = ShiftContourStart(m, first, attempt);
                        // After the fifth failure the path is reduced to the first segment linked
                        // to itself, and the loop ends.
                        if (attempt == 5)
                            first->chainNext = first->chainPrev = first;
                    }
                }
                // Restoring may have freed the old first segment and shifting picks another, so
                // the contour's pointer must follow in each attempt.
                k->first = first;
            } while (!ContourModel::Aborted() && attempt != 0 && attempt != 5);
            k->first = first;
            if (attempt == 5) {
                ++m.failedOffsets;
                ProtocolLog(QStringLiteral("Offset failed: slot %1, contour %2, written without offset path")
                                .arg(t)
                                .arg(k->id));
            }
        }
    }
    // The contours the offsets left uncut are named with the contour count,
    // so that a run that looks complete cannot hide them.
    if (m.failedOffsets > 0)
        m.progress.ShowValueText(QStringLiteral("%1 (%2 failed)").arg(counter).arg(m.failedOffsets));
}
