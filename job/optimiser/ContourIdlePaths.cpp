// The cutting order per tool slot: what comes next is what starts nearest to
// where the last cut ended, loose segments and open paths turned round when
// their end is nearer. Parts can be finished one by one, each after
// everything nested in it.
#include <algorithm>
#include <cmath>
#include <memory>
#include <unordered_map>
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

// The candidates of one kind (segment starts, path ends, contour starts...)
// in a grid, so that the nearest one is found without looking at all of
// them. It chooses exactly as the walk over the list does: the smallest
// distance as PointDistance computes it, the first in list order among equal
// ones. The grid is rebuilt for what is left once three quarters are taken.
class NearestIndex {
public:
    // In list order.
    void Add(int32_t x, int32_t y, void* object)
    {
        m_where[object] = static_cast<int>(m_entries.size());
        m_entries.push_back({x, y, object, true});
        ++m_alive;
    }
    void Remove(void* object)
    {
        const auto it = m_where.find(object);
        if (it == m_where.end() || !m_entries[it->second].alive)
            return;
        m_entries[it->second].alive = false;
        if (--m_alive > 0 && m_alive * 4 < m_built)
            Build();
    }
    void Build()
    {
        m_built = m_alive;
        m_cellStart.clear();
        m_cellItems.clear();
        if (m_alive == 0)
            return;
        int64_t minX = INT64_MAX, minY = INT64_MAX, maxX = INT64_MIN, maxY = INT64_MIN;
        for (const Entry& e : m_entries) {
            if (!e.alive)
                continue;
            minX = std::min<int64_t>(minX, e.x);
            maxX = std::max<int64_t>(maxX, e.x);
            minY = std::min<int64_t>(minY, e.y);
            maxY = std::max<int64_t>(maxY, e.y);
        }
        const int side = std::max(1, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(m_alive) / 2))));
        m_minX = static_cast<double>(minX);
        m_minY = static_cast<double>(minY);
        m_cell = std::max(1.0, static_cast<double>(std::max(maxX - minX, maxY - minY)) / side);
        m_nx = std::min(side, static_cast<int>((maxX - minX) / m_cell) + 1);
        m_ny = std::min(side, static_cast<int>((maxY - minY) / m_cell) + 1);
        std::vector<int> counts(static_cast<size_t>(m_nx) * m_ny + 1, 0);
        for (const Entry& e : m_entries)
            if (e.alive)
                ++counts[CellOf(e.x, e.y) + 1];
        for (size_t i = 1; i < counts.size(); ++i)
            counts[i] += counts[i - 1];
        m_cellStart = counts;
        m_cellItems.assign(static_cast<size_t>(m_alive), 0);
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].alive)
                m_cellItems[static_cast<size_t>(counts[CellOf(m_entries[i].x, m_entries[i].y)]++)] =
                    static_cast<int>(i);
    }
    void Offer(const ContourModel& m, Nearest& d) const
    {
        if (m_alive == 0)
            return;
        const int cx = Clamp(static_cast<int>(std::floor((m.currentX - m_minX) / m_cell)), m_nx);
        const int cy = Clamp(static_cast<int>(std::floor((m.currentY - m_minY) / m_cell)), m_ny);
        int best = -1;
        double bestD = 0;
        // A point r rings out lies at least (r - 1) cells from the current
        // point's projection into the grid, and so from the point itself.
        for (int r = 0; r <= std::max(m_nx, m_ny); ++r) {
            if (best >= 0 && (r - 1) * m_cell > bestD + 1.0)
                break;
            for (int j = cy - r; j <= cy + r; ++j) {
                if (j < 0 || j >= m_ny)
                    continue;
                const bool edgeRow = j == cy - r || j == cy + r;
                for (int i = cx - r; i <= cx + r; i += edgeRow ? 1 : 2 * r) {
                    if (i >= 0 && i < m_nx) {
                        const int cell = j * m_nx + i;
                        for (int k = m_cellStart[cell]; k < m_cellStart[cell + 1]; ++k) {
                            const int n = m_cellItems[static_cast<size_t>(k)];
                            const Entry& e = m_entries[static_cast<size_t>(n)];
                            if (!e.alive)
                                continue;
                            const double dist = DistanceTo(m, e.x, e.y);
                            if (best < 0 || dist < bestD || (dist == bestD && n < best)) {
                                best = n;
                                bestD = dist;
                            }
                        }
                    }
                    if (r == 0)
                        break;
                }
            }
        }
        if (best >= 0)
            d.Offer(bestD, m_entries[static_cast<size_t>(best)].object);
    }

private:
    struct Entry {
        int32_t x, y;
        void* object;
        bool alive;
    };
    static int Clamp(int v, int n) { return v < 0 ? 0 : (v >= n ? n - 1 : v); }
    int CellOf(int32_t x, int32_t y) const
    {
        return Clamp(static_cast<int>((y - m_minY) / m_cell), m_ny) * m_nx +
               Clamp(static_cast<int>((x - m_minX) / m_cell), m_nx);
    }
    std::vector<Entry> m_entries;
    std::unordered_map<void*, int> m_where;
    std::vector<int> m_cellStart, m_cellItems;
    int m_alive = 0, m_built = 0;
    int m_nx = 0, m_ny = 0;
    double m_minX = 0, m_minY = 0, m_cell = 1;
};

// The indexes of a slot's loose segments and open paths by start and end
// (d[0] .. d[3] of the walk) and of its contours; null when the slot is small
// enough to walk.
struct SlotIndex {
    NearestIndex kinds[4];
    NearestIndex contours;
    void Taken(void* object)
    {
        for (NearestIndex& k : kinds)
            k.Remove(object);
        contours.Remove(object);
    }
};

// Contours of `level` (any with `anyLevel`) still to cut.
std::unique_ptr<NearestIndex> IndexContours(ContourModel& m, int t, bool anyLevel, int32_t level)
{
    auto index = std::make_unique<NearestIndex>();
    for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next)
        if (c->state == 0 && (anyLevel || c->level == level))
            index->Add(c->first->x1, c->first->y1, c);
    index->Build();
    return index;
}

std::unique_ptr<SlotIndex> IndexSlot(ContourModel& m, int t, bool withContours)
{
    size_t count = 0;
    for (ContourSegment* s = m.segments[t]->next; s != m.segments[t]; s = s->next)
        ++count;
    for (OpenPath* p = m.paths[t]->next; p != m.paths[t]; p = p->next)
        ++count;
    for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next)
        ++count;
    if (count < static_cast<size_t>(std::max(0, m.options.indexFrom)))
        return nullptr;
    auto index = std::make_unique<SlotIndex>();
    for (ContourSegment* s = m.segments[t]->next; s != m.segments[t]; s = s->next) {
        if (s->state != 0)
            continue;
        index->kinds[0].Add(s->x1, s->y1, s);
        index->kinds[1].Add(s->x2, s->y2, s);
    }
    for (OpenPath* p = m.paths[t]->next; p != m.paths[t]; p = p->next) {
        if (p->state != 0)
            continue;
        index->kinds[2].Add(p->first->x1, p->first->y1, p);
        index->kinds[3].Add(p->first->prev->x2, p->first->prev->y2, p);
    }
    for (NearestIndex& k : index->kinds)
        k.Build();
    if (withContours)
        index->contours = std::move(*IndexContours(m, t, true, 0));
    return index;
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

void FindSegmentsAndPaths(ContourModel& m, int t, Nearest* d, const SlotIndex* index)
{
    if (index) {
        for (int k = 0; k < 4; ++k)
            index->kinds[k].Offer(m, d[k]);
        return;
    }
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
    const std::unique_ptr<SlotIndex> index = IndexSlot(m, t, false);
    for (;;) {
        if (!m.Step())
            return;
        Nearest d[4];
        FindSegmentsAndPaths(m, t, d, index.get());
        const int choice = Choose(d, 4);
        if (choice < 0)
            break;
        if (index)
            index->Taken(d[choice].object);
        if (!TakeSegmentOrPath(m, t, choice, d, false))
            return;
        m.progress.ShowCount(++counter);
    }
    // Inner contours first, so that a part is cut free last.
    for (int32_t level = highestLevel; level >= 0; --level) {
        const std::unique_ptr<NearestIndex> contours = index ? IndexContours(m, t, false, level) : nullptr;
        for (;;) {
            if (!m.Step())
                return;
            Nearest d;
            if (contours)
                contours->Offer(m, d);
            else
                FindContour(m, t, d, false, level);
            if (!d.object)
                break;
            if (contours)
                contours->Remove(d.object);
            TakeContour(m, t, static_cast<ClosedContour*>(d.object));
            m.progress.ShowCount(++counter);
        }
    }
}

void PartsOneByOne(ContourModel& m, int t)
{
    const std::unique_ptr<SlotIndex> index = IndexSlot(m, t, true);
    for (;;) {
        if (!m.Step())
            return;
        Nearest d[5];
        FindSegmentsAndPaths(m, t, d, index.get());
        if (index)
            index->contours.Offer(m, d[4]);
        else
            FindContour(m, t, d[4], true, 0);
        const int choice = Choose(d, 5);
        if (choice < 0)
            break;
        if (index)
            index->Taken(d[choice].object);
        if (choice == 4)
            TakeContour(m, t, static_cast<ClosedContour*>(d[4].object));
        else if (!TakeSegmentOrPath(m, t, choice, d, true))
            return;
    }
    while (ReorderByNesting(m, t, 0, 0)) {
    }
}

} // namespace

namespace {

struct ItemPlace {
    int32_t* state;
    int32_t level, parentId;
};

ItemPlace PlaceOf(WorkItem* w)
{
    if (w->contour)
        return {&w->contour->state, w->contour->level, w->contour->parentId};
    if (w->path)
        return {&w->path->state, w->path->level, w->path->parentId};
    return {&w->segment->state, w->segment->level, w->segment->parentId};
}

int64_t GroupKey(int32_t level, int32_t parentId)
{
    return (static_cast<int64_t>(level) << 32) | static_cast<uint32_t>(parentId);
}

using Groups = std::unordered_map<int64_t, std::vector<WorkItem*>>;

// Each item placed of the group moves to the front, a contour followed by its
// own group at once, so that everything inside a part ends up before it. An
// item belongs to one group and leaves the state "placed" when it moves, so
// each group's items still stand in their first order when their turn comes.
bool MoveGroupToFront(WorkItem* head, const Groups& groups, int32_t level, int32_t parentId)
{
    const auto it = groups.find(GroupKey(level, parentId));
    if (it == groups.end())
        return false;
    bool moved = false;
    for (WorkItem* w : it->second) {
        const ItemPlace p = PlaceOf(w);
        if (*p.state != 1)
            continue;
        MoveToFront(head, w);
        *p.state = 2;
        moved = true;
        if (w->contour)
            MoveGroupToFront(head, groups, level + 1, w->contour->id);
    }
    return moved;
}

} // namespace

bool ReorderByNesting(ContourModel& m, int slot, int32_t level, int32_t parentId)
{
    WorkItem* head = m.workOrder[slot];
    Groups groups;
    for (WorkItem* w = head->next; w != head; w = w->next) {
        const ItemPlace p = PlaceOf(w);
        if (*p.state == 1)
            groups[GroupKey(p.level, p.parentId)].push_back(w);
    }
    return MoveGroupToFront(head, groups, level, parentId);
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
