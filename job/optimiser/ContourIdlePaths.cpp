// The cutting order per tool slot: what comes next is what starts nearest to
// where the last cut ended, loose segments and open paths turned round when
// their end is nearer. Parts can be finished one by one, each after
// everything nested in it.
#include <algorithm>
#include <vector>

#include "ContourModel.h"

namespace {

constexpr double kNoCandidate = 9999999999.9;

struct Nearest {
    double distance = kNoCandidate;
    void* object = nullptr;
    // The first of equal distances in list order stays.
    void Offer(double d, void* o)
    {
        if (d < distance) {
            distance = d;
            object = o;
        }
    }
};

double DistanceTo(const ContourModel& m, int32_t x, int32_t y)
{
    return PointDistance(m.currentX, x, m.currentY, y);
}

bool Append(ContourModel& m, int t, ContourSegment* s, ClosedContour* c, OpenPath* p)
{
    WorkItem* w = m.NewWorkItem();
    if (!w)
        return false;
    w->segment = s;
    w->contour = c;
    w->path = p;
    WorkItem* head = m.workOrder[t];
    w->prev = head->prev;
    w->next = head;
    head->prev->next = w;
    head->prev = w;
    return true;
}

void MoveToFront(WorkItem* head, WorkItem* w)
{
    w->prev->next = w->next;
    w->next->prev = w->prev;
    w->next = head->next;
    w->prev = head;
    head->next->prev = w;
    head->next = w;
}

// The first of d[0..n) that is not larger than any other; -1 when none is a
// candidate.
int Choose(const Nearest* d, int n)
{
    int best = -1;
    for (int i = 0; i < n; ++i)
        if (d[i].object && (best < 0 || d[i].distance < d[best].distance))
            best = i;
    return best;
}

// Takes the loose segment or open path `choice` (0..3) of `d`, turned round
// for 1 and 3, into the work order and moves the current point to its end.
bool TakeSegmentOrPath(ContourModel& m, int t, int choice, const Nearest* d, bool unlink)
{
    if (choice <= 1) {
        ContourSegment* s = static_cast<ContourSegment*>(d[choice].object);
        if (choice == 1)
            ReverseSegment(s);
        s->state = 1;
        m.currentX = s->x2;
        m.currentY = s->y2;
        if (unlink) {
            s->prev->next = s->next;
            s->next->prev = s->prev;
            s->next = s->prev = s;
        }
        return Append(m, t, s, nullptr, nullptr);
    }
    OpenPath* p = static_cast<OpenPath*>(d[choice].object);
    if (choice == 3)
        ReverseOpenPath(p);
    p->state = 1;
    m.currentX = p->first->prev->x2;
    m.currentY = p->first->prev->y2;
    if (unlink) {
        p->prev->next = p->next;
        p->next->prev = p->prev;
        p->next = p->prev = p;
    }
    return Append(m, t, nullptr, nullptr, p);
}

void FindSegmentsAndPaths(ContourModel& m, int t, Nearest* d)
{
    for (ContourSegment* s = m.segments[t]->next; s != m.segments[t]; s = s->next) {
        if (s->state != 0)
            continue;
        d[0].Offer(DistanceTo(m, s->x1, s->y1), s);
        d[1].Offer(DistanceTo(m, s->x2, s->y2), s);
    }
    for (OpenPath* p = m.paths[t]->next; p != m.paths[t]; p = p->next) {
        if (p->state != 0)
            continue;
        d[2].Offer(DistanceTo(m, p->first->x1, p->first->y1), p);
        d[3].Offer(DistanceTo(m, p->first->prev->x2, p->first->prev->y2), p);
    }
}

void FindContour(ContourModel& m, int t, Nearest& d, bool anyLevel, int32_t level)
{
    for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next)
        if (c->state == 0 && (anyLevel || c->level == level))
            d.Offer(DistanceTo(m, c->first->x1, c->first->y1), c);
}

void TakeContour(ContourModel& m, int t, ClosedContour* c)
{
    c->state = 1;
    m.currentX = c->first->x1;
    m.currentY = c->first->y1;
    Append(m, t, nullptr, c, nullptr);
}

// Everything cut in the slot, its placed flag cleared; the highest level.
int32_t ClearPlaced(ContourModel& m, int t)
{
    int32_t highest = 0;
    for (ContourSegment* s = m.segments[t]->next; s != m.segments[t]; s = s->next) {
        s->state = 0;
        highest = std::max(highest, s->level);
    }
    for (OpenPath* p = m.paths[t]->next; p != m.paths[t]; p = p->next) {
        p->state = 0;
        highest = std::max(highest, p->level);
    }
    for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next) {
        c->state = 0;
        highest = std::max(highest, c->level);
    }
    return highest;
}

void NearestFirst(ContourModel& m, int t, int32_t highestLevel, int32_t& counter)
{
    for (;;) {
        if (!m.Step())
            return;
        Nearest d[4];
        FindSegmentsAndPaths(m, t, d);
        const int choice = Choose(d, 4);
        if (choice < 0)
            break;
        if (!TakeSegmentOrPath(m, t, choice, d, false))
            return;
        m.progress.ShowCount(++counter);
    }
    // Inner contours first, so that a part is cut free last.
    for (int32_t level = highestLevel; level >= 0; --level) {
        for (;;) {
            if (!m.Step())
                return;
            Nearest d;
            FindContour(m, t, d, false, level);
            if (!d.object)
                break;
            TakeContour(m, t, static_cast<ClosedContour*>(d.object));
            m.progress.ShowCount(++counter);
        }
    }
}

void PartsOneByOne(ContourModel& m, int t)
{
    for (;;) {
        if (!m.Step())
            return;
        Nearest d[5];
        FindSegmentsAndPaths(m, t, d);
        FindContour(m, t, d[4], true, 0);
        const int choice = Choose(d, 5);
        if (choice < 0)
            break;
        if (choice == 4)
            TakeContour(m, t, static_cast<ClosedContour*>(d[4].object));
        else if (!TakeSegmentOrPath(m, t, choice, d, true))
            return;
    }
    while (ReorderByNesting(m, t, 0, 0)) {
    }
}

} // namespace

bool ReorderByNesting(ContourModel& m, int slot, int32_t level, int32_t parentId)
{
    WorkItem* head = m.workOrder[slot];
    std::vector<WorkItem*> items;
    for (WorkItem* w = head->next; w != head; w = w->next)
        items.push_back(w);
    bool moved = false;
    for (WorkItem* w : items) {
        int32_t* state;
        int32_t itemLevel, itemParent;
        if (w->contour) {
            state = &w->contour->state;
            itemLevel = w->contour->level;
            itemParent = w->contour->parentId;
        } else if (w->path) {
            state = &w->path->state;
            itemLevel = w->path->level;
            itemParent = w->path->parentId;
        } else {
            state = &w->segment->state;
            itemLevel = w->segment->level;
            itemParent = w->segment->parentId;
        }
        if (itemLevel != level || itemParent != parentId || *state != 1)
            continue;
        MoveToFront(head, w);
        *state = 2;
        moved = true;
        if (w->contour)
            while (ReorderByNesting(m, slot, level + 1, w->contour->id)) {
            }
    }
    return moved;
}

void OptimiseIdlePaths(ContourModel& m)
{
    m.progress.Show(5, 0);
    m.currentX = m.currentY = 0;
    int32_t counter = 0;
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t) {
        if (!m.segments[t])
            continue;
        const int32_t highest = ClearPlaced(m, t);
        if (m.options.partsOneByOne)
            PartsOneByOne(m, t);
        else
            NearestFirst(m, t, highest, counter);
    }
    m.progress.ShowCount(-1);
}
