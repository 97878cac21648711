// The first stages of a run: the job's pen-down moves as segments, their
// numbers and tool slots, the cleaning of zero-length and duplicate segments,
// and the scaling of the whole model.
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "ContourModel.h"
#include "job/JobModel.h"

namespace {
// allSegments is a ring without a head record: it points at the first segment, and null means
// empty. The slot lists filled by AppendToSlot have a head, so an empty one needs no special case
// there.
void AppendToAll(ContourModel& m, ContourSegment* s)
{
    if (!m.allSegments) {
        s->next = s->prev = s;
        m.allSegments = s;
        return;
    }
    ContourSegment* last = m.allSegments->prev;
    s->prev = last;
    s->next = m.allSegments;
    last->next = s;
    m.allSegments->prev = s;
}

void AppendToSlot(ContourSegment* head, ContourSegment* s)
{
    s->prev = head->prev;
    s->next = head;
    head->prev->next = s;
    head->prev = s;
}

void Unlink(ContourSegment* s)
{
    s->prev->next = s->next;
    s->next->prev = s->prev;
}

int32_t Saturate(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Factors are thousandths. The product of two int32 values fits in 64 bits, and the division drops
// the fraction towards zero: 3 at 500 gives 1 and -3 gives -1.
int32_t ScaleInt(int32_t v, int32_t factor)
{
    return Saturate(static_cast<int64_t>(v) * factor / 1000);
}
} // namespace

// The pen position starts at the origin. A pen-up move only shifts it, while a pen-down move also
// makes a segment from it: up to (10,10), down to (20,10) and down to (20,30) give (10,10)-(20,10)
// and (20,10)-(20,30). Elements of other types are skipped and leave the position alone.
void BuildSegmentsFromJob(ContourModel& m, const JobElement* head)
{
    int32_t count = 0;
    m.currentX = m.currentY = 0;
    for (const JobElement* e = head; e; e = e->next) {
        if (!m.Step())
            break;
        const uint32_t type = e->type();
        if (type != ELEM_MOVE_XY && type != ELEM_MOVE_AXES)
            continue;
        const int32_t x = RoundToInt(e->x), y = RoundToInt(e->y);
        if (e->penUp()) {
            m.currentX = x;
            m.currentY = y;
            continue;
        }
        ContourSegment* s = m.NewSegment();
        if (!s)
            break;
        s->x1 = m.currentX;
        s->y1 = m.currentY;
        s->x2 = x;
        s->y2 = y;
        s->seqNo = s->chainSeqNo = count;
        ++count;
        s->tool = e->tool;
        AppendToAll(m, s);
        m.currentX = x;
        m.currentY = y;
        if (count % 29 == 0)
            m.progress.ShowCount(count);
    }
    m.segmentsRead = count;
    m.progress.ShowCount(count);
}

void NumberSegments(ContourModel& m)
{
    if (!m.allSegments)
        return;
    int32_t n = 0;
    ContourSegment* s = m.allSegments;
    do {
        s->seqNo = ++n;
        s = s->next;
    } while (s != m.allSegments && m.Step());
}

void AssignSegmentsToTools(ContourModel& m)
{
    if (!m.allSegments)
        return;
    m.progress.Show(2, 0);
    for (int n = 1; n <= OPT_SLOTS; ++n) {
        // A stored option outside 1..10 must not send segments past the slots.
        const int32_t w = m.options.werk[n];
        m.tools[n].targetSlot = w >= 1 && w <= OPT_SLOTS ? w : n;
    }
    ContourSegment* s = m.allSegments;
    do {
        const int32_t t = s->tool;
        // Numbers up to 10 stand as they are and higher ones are taken modulo 10, so 13 gives 3. A
        // result below 1, as from 0, 20 or a negative number, becomes 1.
        int index = t < 11 ? t : t % 10;
        if (index < 1)
            index = 1;
        // From here on tool holds the slot and not the job's number; the loop below uses it as the
        // index into m.segments.
        s->tool = m.tools[index].targetSlot;
        s = s->next;
    } while (s != m.allSegments && m.Step());
    // Move every segment, in list order, to the end of its slot's list.
    ContourSegment* first = m.allSegments;
    ContourSegment* cur = first;
    bool more = true;
    while (more) {
        // Read before AppendToSlot overwrites cur->next. The end is found by comparing addresses,
        // which still works after first itself has moved to a slot.
        ContourSegment* next = cur->next;
        more = next != first;
        AppendToSlot(m.segments[cur->tool], cur);
        cur = next;
        if (!m.Step()) {
            // The rest stays in the undistributed ring.
            if (more) {
                ContourSegment* last = first->prev;
                cur->prev = last;
                last->next = cur;
                m.allSegments = cur;
            } else {
                m.allSegments = nullptr;
            }
            return;
        }
    }
    m.allSegments = nullptr;
    m.progress.ShowCount(-1);
}

void DeleteZeroLengthSegments(ContourModel& m)
{
    m.progress.Show(8, 0);
    for (int t = 1; t <= OPT_SLOTS; ++t) {
        ContourSegment* head = m.segments[t];
        // The sum of both axis distances is enough here: it is 0 exactly when the ends coincide,
        // and it is the same in either direction. The 64-bit differences cannot overflow for int32
        // ends. DeleteDuplicateSegments reads this length later.
        for (ContourSegment* s = head->next; s != head && m.Step(); s = s->next)
            s->length = static_cast<double>(std::llabs(static_cast<int64_t>(s->x2) - s->x1) +
                                            std::llabs(static_cast<int64_t>(s->y2) - s->y1));
    }
    int32_t counter = 0;
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t) {
        ContourSegment* head = m.segments[t];
        for (ContourSegment* s = head->next; s != head && m.Step();) {
            // Has to be read first, because s may be freed below.
            ContourSegment* next = s->next;
            if (s->length == 0) {
                Unlink(s);
                m.FreeSegment(s);
                ++counter;
                m.progress.ShowCount(counter);
            }
            s = next;
        }
    }
    // Replaces the count, while DeleteDuplicateSegments adds to it, so this pass must be the
    // earlier one.
    m.deletions = counter;
}

namespace {
// Equal length and the same two end points in either direction.
struct SegmentKey {
    int32_t ax, ay, bx, by;
    double length;
    int32_t pos;
    bool SameAs(const SegmentKey& o) const
    {
        return ax == o.ax && ay == o.ay && bx == o.bx && by == o.by && length == o.length;
    }
    bool operator<(const SegmentKey& o) const
    {
        if (ax != o.ax)
            return ax < o.ax;
        if (ay != o.ay)
            return ay < o.ay;
        if (bx != o.bx)
            return bx < o.bx;
        if (by != o.by)
            return by < o.by;
        if (length != o.length)
            return length < o.length;
        // With the position as the last criterion, equal segments sort in list order and the
        // earliest leads its group. SameAs leaves the position out.
        return pos < o.pos;
    }
};
SegmentKey KeyOf(const ContourSegment* s, int32_t pos)
{
    SegmentKey k{s->x1, s->y1, s->x2, s->y2, s->length == 0 ? 0.0 : s->length, pos};
    // Puts the end with the smaller x, or the smaller y if x is equal, first, so (10,0)-(0,0) and
    // (0,0)-(10,0) get the same key.
    if (k.bx < k.ax || (k.bx == k.ax && k.by < k.ay)) {
        std::swap(k.ax, k.bx);
        std::swap(k.ay, k.by);
    }
    return k;
}
} // namespace

void DeleteDuplicateSegments(ContourModel& m)
{
    m.progress.Show(3, 0);
    int32_t counter = 0;
    std::vector<SegmentKey> keys;
    std::vector<uint8_t> doomed;
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t) {
        ContourSegment* head = m.segments[t];
        // Comparing each segment with all later ones deletes exactly the
        // segments equal to an earlier one: sorted by their points, each group
        // of equal segments keeps its first in list order. A length that is
        // not a number equals nothing.
        keys.clear();
        int32_t n = 0;
        for (ContourSegment* s = head->next; s != head; s = s->next) {
            // The position is the index into doomed, so this loop runs through the whole list even
            // after a cancel. Lengths that are not a number stay out of keys also because
            // operator< would not give std::sort a valid order with them.
            s->scratch = n;
            if (s->length == s->length)
                keys.push_back(KeyOf(s, n));
            ++n;
            m.Step();  // the window goes on; a cancel is seen below
        }
        std::sort(keys.begin(), keys.end());
        doomed.assign(static_cast<size_t>(n), 0);
        // After the sort it is enough to compare neighbours: equal keys at positions 2, 5 and 9
        // mark 5 and 9, and 2 stays.
        for (size_t i = 1; i < keys.size(); ++i)
            if (keys[i].SameAs(keys[i - 1]))
                doomed[keys[i].pos] = 1;
        for (ContourSegment* s = head->next; s != head && m.Step();) {
            ContourSegment* next = s->next;
            if (doomed[s->scratch]) {
                Unlink(s);
                m.FreeSegment(s);
                ++counter;
            } else if (next != head && next->seqNo % 17 == 0) {
                m.progress.ShowCount(next->seqNo);
            }
            s = next;
        }
        m.progress.ShowCount(counter == 0 ? 1 : counter);
    }
    m.deletions += counter;
}

void ScaleContourModel(ContourModel& m, int32_t sx, int32_t sy)
{
    // A factor of 0 counts as 1000, which is no change; taken literally it would collapse the
    // axis.
    if (sx == 0)
        sx = 1000;
    if (sy == 0)
        sy = 1000;
    m.progress.Show(9, 0);
    const double fx = 0.001 * sx, fy = 0.001 * sy;
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t) {
        for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next) {
            ContourSegment* s = c->first;
            do {
                // Equal integers scale to equal results, so ends that meet before the scaling
                // still meet after it, whatever the rounding.
                s->x1 = ScaleInt(s->x1, sx);
                s->y1 = ScaleInt(s->y1, sy);
                s->x2 = ScaleInt(s->x2, sx);
                s->y2 = ScaleInt(s->y2, sy);
                s->x1d *= fx;
                s->y1d *= fy;
                s->x2d *= fx;
                s->y2d *= fy;
                s = s->next;
            } while (s != c->first && m.Step());
        }
        for (OpenPath* p = m.paths[t]->next; p != m.paths[t]; p = p->next) {
            ContourSegment* s = p->first;
            do {
                s->x1 = ScaleInt(s->x1, sx);
                s->y1 = ScaleInt(s->y1, sy);
                s->x2 = ScaleInt(s->x2, sx);
                s->y2 = ScaleInt(s->y2, sy);
                s = s->next;
            } while (s != p->first && m.Step());
        }
        ContourSegment* head = m.segments[t];
        for (ContourSegment* s = head->next; s != head && m.Step(); s = s->next) {
            s->x1 = ScaleInt(s->x1, sx);
            s->y1 = ScaleInt(s->y1, sy);
            s->x2 = ScaleInt(s->x2, sx);
            s->y2 = ScaleInt(s->y2, sy);
        }
    }
    m.progress.ShowCount(-1);
}
