// The stages find their candidates through indexes (end points in cells,
// contour boxes in a grid, offset segments in a grid). These tests hold them
// to plain walks of the lists in the documented scan orders: on random
// drawings full of coincident and nearby points both give the same model.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ContourTestSupport.h"
#include "job/JobLoader.h"

namespace {

// Repeats three stages of the optimiser, chaining, nesting and loop removal, as slow plain walks
// and holds the real stages to them. Each test draws random input from a fixed seed, builds two
// models from it, runs the real stage on one and the walk on the other, and compares the results
// as text. Because ties are frequent, the walks define not only what is found but also which of
// several equal candidates wins. Changing a scan order, a comparison or a break here therefore
// changes the expected result.
int RefMatchAppend(const ContourSegment* a, const ContourSegment* b, double tol)
{
    // Ranks how b can follow a: 4 and 3 are exact fits, 2 and 1 fits within the tolerance on each
    // axis. With 3 and 1 it is b's end that meets a, so b has to be reversed.
    if (a->x2d == b->x1d && a->y2d == b->y1d)
        return 4;
    if (a->x2d == b->x2d && a->y2d == b->y2d)
        return 3;
    if (std::fabs(a->x2d - b->x1d) <= tol && std::fabs(a->y2d - b->y1d) <= tol)
        return 2;
    if (std::fabs(a->x2d - b->x2d) <= tol && std::fabs(a->y2d - b->y2d) <= tol)
        return 1;
    return 0;
}

int RefMatchPrepend(const ContourSegment* a, const ContourSegment* b, double tol)
{
    // The mirror image of the append test: here b has to end where a starts, and 3 and 1 again
    // mean that b is reversed first.
    if (a->x1d == b->x2d && a->y1d == b->y2d)
        return 4;
    if (a->x1d == b->x1d && a->y1d == b->y1d)
        return 3;
    if (std::fabs(a->x1d - b->x2d) <= tol && std::fabs(a->y1d - b->y2d) <= tol)
        return 2;
    if (std::fabs(a->x1d - b->x1d) <= tol && std::fabs(a->y1d - b->y1d) <= tol)
        return 1;
    return 0;
}

// The chaining as a walk of the slot list: every scan starts at S and wraps
// around; after every chain the walk starts over at the list's first segment.
void ReferenceSearch(ContourModel& m)
{
    for (int t = 1; t <= OPT_SLOTS; ++t) {
        // Adding 500 before the division by 1000 rounds to the nearest unit: a product of 2600
        // gives 3100 * 0.001 = 3.1, cut to 3.
        const int32_t tol =
            static_cast<int32_t>((static_cast<double>(m.options.snap) * m.options.unitsPerMm + 500) * 0.001);
        m.tools[t].snapTolerance = tol;
        ContourSegment* list = m.segments[t];
        int count = 0;
        for (ContourSegment* s = list->next; s != list; s = s->next) {
            UpdateSegmentGeometryInt(s);
            s->state = 0;
            s->x1d = s->x1;
            s->y1d = s->y1;
            s->x2d = s->x2;
            s->y2d = s->y2;
            // Every segment begins as a chain ring of its own, which the insertions below rely on.
            s->chainNext = s->chainPrev = s;
            ++count;
        }
        if (count < 2)
            continue;
        // The scans run around the whole ring and pass the list head. Marking it as used keeps it
        // from being taken as a candidate, and the mark is removed once the slot is done.
        list->state = 1;
        ContourSegment* s = list->next;
        while (s != list) {
            s->state = 1;
            ContourSegment* tail = s;
            int length = 1;
            for (;;) {
                ContourSegment* best = nullptr;
                int r = 0;
                // The scan starts after s, not after the current tail, so the same list order
                // decides at every step of the chain.
                for (ContourSegment* c = s->next; c != s; c = c->next) {
                    if (c->state)
                        continue;
                    // The first exact fit ends the scan. Among fits within the tolerance the last
                    // one scanned wins, even if a rank 1 follows a rank 2.
                    const int k = RefMatchAppend(tail, c, tol);
                    if (k >= 3) {
                        best = c;
                        r = k;
                        break;
                    }
                    if (k) {
                        best = c;
                        r = k;
                    }
                }
                if (!best)
                    break;
                // A reversal can read the integer fields, since they still hold the original
                // direction until the chain is finished.
                if (r == 3) {
                    best->x1d = best->x2;
                    best->y1d = best->y2;
                    best->x2d = best->x1;
                    best->y2d = best->y1;
                } else if (r == 2) {
                    best->x1d = tail->x2d;
                    best->y1d = tail->y2d;
                } else if (r == 1) {
                    // With tolerance 1, a tail ending at 10,0 and a candidate 20,0>11,0 give
                    // 10,0>20,0: the old start becomes the end, and the new start snaps to the
                    // tail.
                    best->x2d = best->x1d;
                    best->y2d = best->y1d;
                    best->x1d = tail->x2d;
                    best->y1d = tail->y2d;
                }
                // The tail's successor is the chain's first segment, so inserting between them
                // keeps the ring closed and the first segment's chainPrev on the tail.
                best->chainPrev = tail;
                best->chainNext = tail->chainNext;
                tail->chainNext->chainPrev = best;
                tail->chainNext = best;
                best->state = 1;
                tail = best;
                ++length;
            }
            // Only when nothing more fits at the end does the chain grow backwards from its start.
            // Segments taken so far have state 1 and are passed over.
            ContourSegment* head = s;
            for (;;) {
                ContourSegment* best = nullptr;
                int r = 0;
                for (ContourSegment* c = s->next; c != s; c = c->next) {
                    if (c->state)
                        continue;
                    const int k = RefMatchPrepend(head, c, tol);
                    if (k >= 3) {
                        best = c;
                        r = k;
                        break;
                    }
                    if (k) {
                        best = c;
                        r = k;
                    }
                }
                if (!best)
                    break;
                if (r == 3) {
                    best->x1d = best->x2;
                    best->y1d = best->y2;
                    best->x2d = best->x1;
                    best->y2d = best->y1;
                } else if (r == 2) {
                    best->x2d = head->x1d;
                    best->y2d = head->y1d;
                } else if (r == 1) {
                    // With tolerance 1, a head starting at 10,0 and a candidate 9,0>0,0 give
                    // 0,0>10,0, so the candidate now ends exactly on the head.
                    best->x1d = best->x2d;
                    best->y1d = best->y2d;
                    best->x2d = head->x1d;
                    best->y2d = head->y1d;
                }
                best->chainNext = head;
                best->chainPrev = head->chainPrev;
                head->chainPrev->chainNext = best;
                head->chainPrev = best;
                best->state = 1;
                head = best;
                ++length;
            }
            ContourSegment* last = head->chainPrev;
            bool closed = false;
            // Two segments that run out and back stay an open path, because a contour needs at
            // least three.
            if (length >= 3) {
                if (last->x2d == head->x1d && last->y2d == head->y1d) {
                    closed = true;
                } else if (std::fabs(last->x2d - head->x1d) <= tol && std::fabs(last->y2d - head->y1d) <= tol) {
                    // The remaining gap is closed by moving the head's start onto the last end, so
                    // later walks find exact joints.
                    head->x1d = last->x2d;
                    head->y1d = last->y2d;
                    closed = true;
                }
            }
            if (!closed && length == 1) {
                // A lone segment stays in the slot list and becomes free again, so a chain started
                // from a later segment can still pick it up.
                s->state = 0;
                s = s->next;
                continue;
            }
            ContourSegment* c = head;
            do {
                // The segment leaves the slot list here. The next loop then gives next and prev
                // the chain order, so a finished chain can be walked by either pair of links.
                c->prev->next = c->next;
                c->next->prev = c->prev;
                // The cast loses nothing, because snapping only copies coordinates that came from
                // integers.
                c->x1 = static_cast<int32_t>(c->x1d);
                c->y1 = static_cast<int32_t>(c->y1d);
                c->x2 = static_cast<int32_t>(c->x2d);
                c->y2 = static_cast<int32_t>(c->y2d);
                c->state = 0;
                c = c->chainNext;
            } while (c != head);
            c = head;
            do {
                c->next = c->chainNext;
                c->prev = c->chainPrev;
                c = c->chainNext;
            } while (c != head);
            if (closed) {
                ClosedContour* k = m.NewContour();
                k->first = head;
                // Linking in front of the head appends, so contours stay in the order in which
                // they were found.
                k->prev = m.contours[t]->prev;
                k->next = m.contours[t];
                m.contours[t]->prev->next = k;
                m.contours[t]->prev = k;
            } else {
                OpenPath* p = m.NewPath();
                p->first = head;
                p->prev = m.paths[t]->prev;
                p->next = m.paths[t];
                m.paths[t]->prev->next = p;
                m.paths[t]->prev = p;
            }
            // The walk ends because each restart follows the removal of at least two segments from
            // the list.
            s = list->next;
        }
        list->state = 0;
    }
}

std::vector<SegIn> RandomDrawing(std::mt19937& rng, int range, int maxSegments)
{
    std::uniform_int_distribution<int32_t> coord(0, range), count(0, maxSegments), slot(1, 2), step(-3, 3);
    std::vector<SegIn> in;
    const int n = count(rng);
    int32_t x = coord(rng), y = coord(rng);
    for (int i = 0; i < n; ++i) {
        int32_t nx, ny;
        // About a third of the strokes move at most 3 units on each axis, which yields near misses
        // and also strokes of length zero.
        if (rng() % 3 == 0) {
            nx = x + step(rng);
            ny = y + step(rng);
        } else {
            nx = coord(rng);
            ny = coord(rng);
        }
        SegIn s{x, y, nx, ny, slot(rng)};
        // Half of the strokes are stored backwards, so chaining has to reverse them.
        if (rng() % 2)
            s = SegIn{nx, ny, x, y, s.tool};
        in.push_back(s);
        // Three strokes in four continue at the previous end. The slot is drawn separately for
        // each stroke, so such a run can still be split between two slots.
        if (rng() % 4 != 0) {
            x = nx;
            y = ny;
        } else {
            x = coord(rng);
            y = coord(rng);
        }
    }
    return in;
}

TEST(ContourIndex, SearchFindsWhatTheListWalkFinds)
{
    std::mt19937 rng(2024);
    for (int round = 0; round < 400; ++round) {
        // Up to 80 strokes on a field 5 to 44 units wide make shared points, and with them ties,
        // common.
        const int range = 5 + round % 40;
        const std::vector<SegIn> in = RandomDrawing(rng, range, 80);
        const int32_t snap = (round % 4) * 1000;  // 0 .. 3 units at 1000 units/mm
        ContourModel a, b;
        for (ContourModel* m : {&a, &b}) {
            m->options.unitsPerMm = 1000;
            m->options.snap = snap;
            LoadSlots(*m, in);
        }
        SearchContours(a);
        ReferenceSearch(b);
        ASSERT_EQ(Describe(a), Describe(b)) << "round " << round;
    }
}

// Nesting as every contour against every contour of its slot, in list order.
void ReferenceNesting(ContourModel& m)
{
    auto inside = [](double px, double py, const ClosedContour* k) {
        const ContourSegment* f = k->first;
        // The ray goes from the point through the middle of the contour's first side and far
        // beyond, and an odd number of crossings means inside. For a square of side 100 with first
        // side 0,0>100,0, the point 50,50 gives a ray ending at 50,-50000, which crosses one side.
        const double mx = (f->x1d + f->x2d) / 2, my = (f->y1d + f->y2d) / 2;
        ContourSegment ray{};
        ray.x1d = px;
        ray.y1d = py;
        ray.x2d = mx + (mx - px) * 1000;
        ray.y2d = my + (my - py) * 1000;
        int n = 0;
        const ContourSegment* s = f;
        do {
            n += SegmentsCross(s, &ray);
            s = s->chainNext;
        } while (s != f);
        return n % 2 == 1;
    };
    for (int t = 1; t <= OPT_SLOTS; ++t) {
        for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next) {
            // Start points are enough for the box, because in a closed contour every end is also
            // the start of the next segment.
            c->maxX = c->minX = c->first->x1;
            c->maxY = c->minY = c->first->y1;
            const ContourSegment* s = c->first;
            do {
                c->maxX = std::max(c->maxX, s->x1);
                c->minX = std::min(c->minX, s->x1);
                c->maxY = std::max(c->maxY, s->y1);
                c->minY = std::min(c->minY, s->y1);
                s = s->next;
            } while (s != c->first);
        }
        // All boxes of the slot must be complete first, since each contour is compared with those
        // before and after it.
        for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next)
            for (ClosedContour* k = m.contours[t]->next; k != m.contours[t]; k = k->next) {
                // The strict comparison also keeps a contour from containing itself, and boxes
                // that share an edge do not nest.
                if (!(k->minX < c->minX && c->maxX < k->maxX && k->minY < c->minY && c->maxY < k->maxY))
                    continue;
                if (!inside(c->first->x1d, c->first->y1d, k))
                    continue;
                // The level counts all enclosing contours, while the parent is the one with the
                // smallest width plus height. Inside squares of side 100 and 60 the sizes are 200
                // and 120, so the level is 2 and the smaller square is the parent. On equal sizes
                // the earlier contour in the list stays.
                ++c->level;
                const int32_t size = k->maxX + k->maxY - k->minX - k->minY;
                if (c->parentSize == 0 || size < c->parentSize) {
                    c->parentSize = size;
                    c->parentId = k->id;
                }
            }
    }
}

// Writes id, level and parent id for each contour in list order, so a failed comparison shows
// which contour differs.
std::string Levels(const ContourModel& m)
{
    std::string out;
    for (int t = 1; t <= OPT_SLOTS; ++t)
        for (const ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next)
            out += std::to_string(c->id) + ":" + std::to_string(c->level) + "/" + std::to_string(c->parentId) + " ";
    return out;
}

TEST(ContourIndex, NestingFindsWhatThePairWalkFinds)
{
    std::mt19937 rng(77);
    for (int round = 0; round < 60; ++round) {
        std::vector<SegIn> in;
        std::uniform_int_distribution<int32_t> pos(0, 1000), size(2, round % 2 ? 1000 : 200);
        // The number of shapes varies between 1 in round 0 and 1 + 294 = 295 in round 42.
        const int boxes = 1 + (round * 7) % 300;
        for (int i = 0; i < boxes; ++i) {
            const int32_t x = pos(rng), y = pos(rng), w = size(rng), h = size(rng);
            // Rectangles and triangles, some sharing box edges with others.
            if (rng() % 3 == 0)
                in.insert(in.end(), {{x, y, x + w, y}, {x + w, y, x + w / 2, y + h}, {x + w / 2, y + h, x, y}});
            else
                in.insert(in.end(), {{x, y, x + w, y}, {x + w, y, x + w, y + h}, {x + w, y + h, x, y + h}, {x, y + h, x, y}});
        }
        ContourModel a, b;
        for (ContourModel* m : {&a, &b}) {
            LoadSlots(*m, in);
            SearchContours(*m);
            // Both models need the same first segments and ids before the comparison: the
            // containment test starts from the first segment, and parents are recorded by id.
            StartContoursAtLongest(*m);
            NumberContoursAndPaths(*m);
        }
        DetectNesting(a);
        ReferenceNesting(b);
        ASSERT_EQ(Levels(a), Levels(b)) << "round " << round;
    }
}

// Loop removal as the walk of every earlier segment of the path.
void ReferenceLoops(ContourSegment* first)
{
    // Collinear segments have no proper crossing, so they are recognised separately. The
    // comparisons are exact, without a tolerance.
    auto collinear = [](const ContourSegment* c, const ContourSegment* b) {
        if (c->y1d == c->y2d && b->y1d == b->y2d && c->y1d == b->y1d)
            return true;
        if (c->x1d == c->x2d && b->x1d == b->x2d && c->x1d == b->x1d)
            return true;
        return c->slopeD == b->slopeD && c->interceptD == b->interceptD;
    };
    for (ContourSegment* b = first->chainNext; b != first; b = b->chainNext) {
        // The closing segment touches the first one where the ring joins, so its search begins at
        // the second segment. Otherwise the search begins at the start of the ring, and the
        // earliest hit decides.
        for (ContourSegment* c = b->chainNext == first ? first->chainNext : first; c != b; c = c->chainNext) {
            if (!(SegmentsCross(c, b) || (collinear(c, b) && SegmentsMayMeet(c, b))))
                continue;
            double x, y;
            if (LineIntersection(c, b, x, y) != 0) {
                // Both segments are cut at the common point and linked to each other, which drops
                // everything between them from the chain ring. The next and prev links are left
                // alone.
                c->x2d = b->x1d = x;
                c->y2d = b->y1d = y;
                c->chainNext = b;
                b->chainPrev = c;
                // Later steps compare slopes and intercepts, so both shortened segments need fresh
                // values.
                UpdateSegmentGeometryDouble(c);
                UpdateSegmentGeometryDouble(b);
            }
            // Each segment is cut against one earlier segment at most, even when no intersection
            // point was found.
            break;
        }
    }
}

// Builds a closed ring with one segment per point, the last leading back to the first point. It
// needs at least one point, and only the floating-point coordinates are filled.
ContourSegment* Ring(ContourModel& m, const std::vector<std::pair<double, double>>& pts)
{
    std::vector<ContourSegment*> segs;
    for (size_t i = 0; i < pts.size(); ++i) {
        ContourSegment* s = m.NewSegment();
        s->tool = 1;
        s->x1d = pts[i].first;
        s->y1d = pts[i].second;
        s->x2d = pts[(i + 1) % pts.size()].first;
        s->y2d = pts[(i + 1) % pts.size()].second;
        UpdateSegmentGeometryDouble(s);
        segs.push_back(s);
    }
    for (size_t i = 0; i < segs.size(); ++i) {
        segs[i]->next = segs[i]->chainNext = segs[(i + 1) % segs.size()];
        // Adding the size before subtracting 1 keeps the unsigned index from wrapping below zero
        // at i = 0.
        segs[i]->prev = segs[i]->chainPrev = segs[(i + segs.size() - 1) % segs.size()];
    }
    return segs[0];
}

TEST(ContourIndex, LoopRemovalFindsWhatThePathWalkFinds)
{
    std::mt19937 rng(5);
    for (int round = 0; round < 40; ++round) {
        // A wobbly circle with loops: points that now and then jump back,
        // with collinear runs on a grid of whole units.
        const int n = 30 + round * 15;
        std::vector<std::pair<double, double>> pts;
        std::uniform_int_distribution<int> wobble(-40, 40);
        for (int i = 0; i < n; ++i) {
            // One point in five falls back by 0.3 radians. With 30 points the normal step is about
            // 0.21, so such a point lands behind its predecessor and the outline doubles back.
            const double a = 2 * M_PI * i / n - (rng() % 5 == 0 ? 0.3 : 0);
            double x = std::round(1000 * std::cos(a)) + (rng() % 4 == 0 ? wobble(rng) : 0);
            double y = std::round(1000 * std::sin(a));
            if (round % 4 == 3 && rng() % 3 == 0) {  // long chords across the whole ring
                x = static_cast<double>(rng() % 2001) - 1000;
                y = static_cast<double>(rng() % 2001) - 1000;
            }
            if (rng() % 6 == 0 && !pts.empty())
                y = pts.back().second;  // a horizontal run
            pts.push_back({x, y});
        }
        ContourModel a, b;
        ContourSegment* fa = Ring(a, pts);
        ContourSegment* fb = Ring(b, pts);
        RemoveOffsetLoops(a, fa);
        ReferenceLoops(fb);
        // The reference walk never drops the first segment, since it removes only what lies
        // between an earlier segment and a later one, so its ring can still be described from
        // there.
        ASSERT_EQ(DescribePath(fa), DescribePath(fb)) << "round " << round;
    }
}

} // namespace
