// Contour search: the loose segments of a slot chained end to end into closed
// contours and open paths; then the contours' start points, the removal of
// crossed corners and the numbering.
#include <algorithm>
#include <functional>
#include <cmath>
#include <vector>

#include "ContourModel.h"

namespace {

void Unlink(ContourSegment* s)
{
    s->prev->next = s->next;
    s->next->prev = s->prev;
}

// Casting a double that is not a number or lies outside int32 is undefined in C++, so these are
// caught first: not a number gives 0 and 3e9 gives INT32_MAX. Other values lose their fraction, so
// -2.9 gives -2.
int32_t TruncSaturate(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// Tests each axis alone, so the zone is a square with its border included: with tol 2, (0,0) and
// (2,2) are near although about 2.83 apart. EndPointIndex::Find uses the same rule for its near
// matches.
bool Near(double ax, double ay, double bx, double by, double tol)
{
    return std::fabs(ax - bx) <= tol && std::fabs(ay - by) <= tol;
}

// The end points of a slot's free segments in cells of 2 * tol + 1 units.
// The scan of the slot list from S, wrapping around, takes the first exact
// match or else the last tolerant one; with every free segment's position in
// that list the same one is found among the few end points near the point.
// Each entry carries its point, so that candidates are judged without
// touching their segments.
// Sorts by cell key, then by segment, keeping the entries' order otherwise. A
// large slot is sorted in pieces and merged, with a turn for the window
// between the steps: one sort of a million entries would hold it for tens of
// milliseconds.
template <typename T>
void SortInTurns(std::vector<T>& v, const std::function<void()>& yield)
{
    const auto less = [](const T& a, const T& b) {
        return a.first != b.first ? a.first < b.first : a.second.pos < b.second.pos;
    };
    constexpr size_t kPiece = 1 << 16;
    if (!yield || v.size() <= kPiece) {
        std::stable_sort(v.begin(), v.end(), less);
        return;
    }
    // Each piece is sorted alone, then neighbouring runs are merged at doubling widths. With
    // 150000 entries the pieces start at 0, 65536 and 131072; the first round joins the first two
    // and the second adds the last 18928. Both steps are stable, so the order equals that of one
    // sort.
    for (size_t at = 0; at < v.size(); at += kPiece) {
        std::stable_sort(v.begin() + at, v.begin() + std::min(v.size(), at + kPiece), less);
        yield();
    }
    for (size_t width = kPiece; width < v.size(); width *= 2) {
        for (size_t at = 0; at + width < v.size(); at += 2 * width) {
            std::inplace_merge(v.begin() + at, v.begin() + at + width, v.begin() + std::min(v.size(), at + 2 * width),
                               less);
            yield();
        }
    }
}

// Entries are sorted by cell, and a hash slot for each occupied cell holds the range of its
// entries. Points and positions are copied when the index is built, so it stays right only while
// free segments keep their ends and their scratch values. The vector passed in is held by
// reference and must outlive the index.
class EndPointIndex {
public:
    // USED hides a segment of the chain being grown but keeps its entries, because a loner goes
    // back to FREE. REMOVED is final: ForCell drops the entries, and setting FREE afterwards would
    // not bring them back.
    enum Status : uint8_t { FREE = 0, USED = 1, REMOVED = 2 };

    // `yield`, when given, is called for each entry, so that a large slot
    // leaves the window its turns while its index is built.
    EndPointIndex(const std::vector<ContourSegment*>& segs, int32_t tol, const std::function<void()>& yield = {})
        : m_segs(segs), m_status(segs.size(), FREE), m_tol(tol), m_cell(2 * static_cast<int64_t>(tol) + 1)
    {
        std::vector<std::pair<uint64_t, Entry>> keyed;
        keyed.reserve(segs.size() * 2);
        for (size_t i = 0; i < segs.size(); ++i) {
            if (yield)
                yield();
            const ContourSegment* s = segs[i];
            const int32_t pos = static_cast<int32_t>(i);
            keyed.push_back({KeyOf(s->x1, s->y1), Entry{s->x1, s->y1, pos, 0}});
            // A point needs one entry: its start decides the match.
            if (s->x2 != s->x1 || s->y2 != s->y1)
                keyed.push_back({KeyOf(s->x2, s->y2), Entry{s->x2, s->y2, pos, 1}});
        }
        SortInTurns(keyed, yield);
        m_entries.resize(keyed.size());
        size_t cells = 0;
        for (size_t i = 0; i < keyed.size(); ++i) {
            m_entries[i] = keyed[i].second;
            cells += i == 0 || keyed[i].first != keyed[i - 1].first;
            if (yield)
                yield();
        }
        size_t cap = 16;
        // Room for half as many cells again: 12 cells ask for 18 slots and get 32. Probe needs at
        // least one unused slot, as its loop would not end for an absent key in a full table. The
        // size stays a power of two so that m_mask works.
        while (cap < cells + cells / 2)
            cap <<= 1;
        m_mask = cap - 1;
        m_slots.assign(cap, Slot{0, kUnused, 0});
        for (size_t i = 0; i < keyed.size();) {
            size_t j = i;
            while (j < keyed.size() && keyed[j].first == keyed[i].first)
                ++j;
            Slot& s = m_slots[Probe(keyed[i].first)];
            s.key = keyed[i].first;
            s.begin = static_cast<uint32_t>(i);
            s.end = static_cast<uint32_t>(j);
            i = j;
            if (yield)
                yield();
        }
    }

    void Set(const ContourSegment* s, Status st) { m_status[s->scratch] = st; }

    // The free segment to attach at (qx, qy): after the tail (append: its
    // start exact 4, its end exact 3, start near 2, end near 1) or before the
    // head (its end exact 4, start exact 3, end near 2, start near 1); null
    // when none matches.
    ContourSegment* Find(double qx, double qy, int32_t startPos, bool append, int& result)
    {
        const int64_t n = static_cast<int64_t>(m_segs.size());
        const double tol = static_cast<double>(m_tol);
        int32_t best = -1;
        int64_t bestDist = 0;
        int bestR = 0;
        const auto score = [&](const Entry& e) {
            const bool atEnd = e.end != 0;
            if (e.x == qx && e.y == qy)
                return append ? (atEnd ? 3 : 4) : (atEnd ? 4 : 3);
            if (std::fabs(qx - e.x) <= tol && std::fabs(qy - e.y) <= tol)
                return append ? (atEnd ? 1 : 2) : (atEnd ? 2 : 1);
            return 0;
        };
        // A point equal to the query lies in the same cell, so one cell is enough for exact
        // matches. Distance counts list positions from startPos with wrap-around: with n 10 and
        // startPos 7, position 9 is at 2 and position 2 is at 5, so 9 wins here.
        ForCell(CellOf(qx), CellOf(qy), [&](const Entry& e) {
            const int r = score(e);
            if (r < 3)
                return;
            const int64_t d = (e.pos - startPos + n) % n;
            if (best < 0 || d < bestDist || (d == bestDist && r > bestR)) {
                best = e.pos;
                bestDist = d;
                bestR = r;
            }
        });
        // With tolerance 0 a near match would be an exact one, so this pass is skipped. The square
        // around the query is 2 * tol wide and a cell one unit wider, so it touches at most two
        // cells on each axis, four in all.
        if (best < 0 && m_tol > 0) {
            const int64_t x0 = CellOf(qx - tol), x1 = CellOf(qx + tol);
            const int64_t y0 = CellOf(qy - tol), y1 = CellOf(qy + tol);
            for (int64_t x = x0; x <= x1; ++x)
                for (int64_t y = y0; y <= y1; ++y)
                    ForCell(x, y, [&](const Entry& e) {
                        const int r = score(e);
                        if (r == 0)
                            return;
                        const int64_t d = (e.pos - startPos + n) % n;
                        // The largest distance wins, the opposite of the exact pass: of candidates
                        // at 2 and 5, the one at 5 is taken. When both ends of a short segment are
                        // in range their distances are equal, and the higher score picks the end
                        // that needs no reversal.
                        if (best < 0 || d > bestDist || (d == bestDist && r > bestR)) {
                            best = e.pos;
                            bestDist = d;
                            bestR = r;
                        }
                    });
        }
        if (best < 0)
            return nullptr;
        result = bestR;
        return m_segs[best];
    }

private:
    struct Entry {
        int32_t x, y;
        int32_t pos;
        int32_t end;  // 0 start, 1 end
    };
    static constexpr uint32_t kUnused = UINT32_MAX;  // begin of a free hash slot
    struct Slot {
        uint64_t key;
        uint32_t begin, end;
    };

    // Rounds down, not towards zero, so that cells on both sides of the origin are equally wide.
    // With tol 2 a cell has 5 units: -1 is in cell -1 and 4 in cell 0, where truncation would put
    // both in cell 0.
    int64_t CellOf(double v) const { return static_cast<int64_t>(std::floor(v / static_cast<double>(m_cell))); }
    uint64_t Pack(int64_t cx, int64_t cy) const
    {
        return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
    }
    uint64_t KeyOf(double x, double y) const { return Pack(CellOf(x), CellOf(y)); }
    size_t Probe(uint64_t key) const
    {
        // The multiplication spreads neighbouring keys over the table. Linear probing then stops
        // at the key or at the first unused slot, which is both the place for a new key and the
        // sign that a key is absent.
        uint64_t h = key * 0x9E3779B97F4A7C15ull;
        size_t i = static_cast<size_t>(h >> 20) & m_mask;
        while (m_slots[i].begin != kUnused && m_slots[i].key != key)
            i = (i + 1) & m_mask;
        return i;
    }
    template <typename F> void ForCell(int64_t cx, int64_t cy, F f)
    {
        Slot& s = m_slots[Probe(Pack(cx, cy))];
        if (s.begin == kUnused)
            return;
        // Segments gone into contours and paths leave their cells for good.
        uint32_t w = s.begin;
        // Compacts the cell while visiting it; w never passes i, so no unread entry is lost. An
        // emptied cell keeps its key, because turning it back into an unused slot would cut the
        // probe path to keys stored behind it.
        for (uint32_t i = s.begin; i < s.end; ++i) {
            const Entry e = m_entries[i];
            if (m_status[e.pos] == REMOVED)
                continue;
            m_entries[w++] = e;
            if (m_status[e.pos] == FREE)
                f(e);
        }
        s.end = w;
    }

    const std::vector<ContourSegment*>& m_segs;
    std::vector<uint8_t> m_status;
    int32_t m_tol;
    int64_t m_cell;
    std::vector<Entry> m_entries;
    std::vector<Slot> m_slots;
    size_t m_mask = 0;
};

void LinkAfter(ContourSegment* tail, ContourSegment* c)
{
    c->chainPrev = tail;
    c->chainNext = tail->chainNext;
    tail->chainNext->chainPrev = c;
    tail->chainNext = c;
}

void LinkBefore(ContourSegment* head, ContourSegment* c)
{
    c->chainNext = head;
    c->chainPrev = head->chainPrev;
    head->chainPrev->chainNext = c;
    head->chainPrev = c;
}

// The chain's segments leave the slot list and form a ring of their own.
void TakeChain(ContourSegment* head, EndPointIndex& index)
{
    ContourSegment* s = head;
    do {
        Unlink(s);
        index.Set(s, EndPointIndex::REMOVED);
        // Reversal and snapping changed only the doubles, so the integer ends are brought in line
        // here. CloseChain has to run earlier, or the head start it moves would be missing from
        // them.
        s->x1 = TruncSaturate(s->x1d);
        s->y1 = TruncSaturate(s->y1d);
        s->x2 = TruncSaturate(s->x2d);
        s->y2 = TruncSaturate(s->y2d);
        s->state = 0;
        s = s->chainNext;
    } while (s != head);
    s = head;
    do {
        s->next = s->chainNext;
        s->prev = s->chainPrev;
        s = s->chainNext;
    } while (s != head);
}

// Fewer than three segments never close, so a line drawn there and back becomes an open path. A
// gap within tol is closed by moving the head's start: with tol 2, a tail ending at (0,1) and a
// head starting at (0,0) give a head starting at (0,1).
bool CloseChain(ContourSegment* head, int chainLength, double tol)
{
    ContourSegment* last = head->chainPrev;
    if (chainLength < 3)
        return false;
    if (last->x2d == head->x1d && last->y2d == head->y1d)
        return true;
    if (Near(last->x2d, last->y2d, head->x1d, head->y1d, tol)) {
        head->x1d = last->x2d;
        head->y1d = last->y2d;
        return true;
    }
    return false;
}

// Takes a seed from the slot list, grows its chain at the tail and then at the head until nothing
// free fits, and files the result. Growth does not stop when the tail gets back to the head;
// closure is judged only at the end. After a cancel, a chain of two or more segments is still
// filed.
void SearchSlot(ContourModel& m, int t)
{
    ContourSegment* list = m.segments[t];
    const int32_t tol = m.tools[t].snapTolerance;
    std::vector<ContourSegment*> segs;
    for (ContourSegment* s = list->next; s != list; s = s->next) {
        UpdateSegmentGeometryInt(s);
        s->state = 0;
        s->x1d = s->x1;
        s->y1d = s->y1;
        s->x2d = s->x2;
        s->y2d = s->y2;
        s->chainNext = s->chainPrev = s;
        s->scratch = static_cast<int32_t>(segs.size());
        segs.push_back(s);
        m.Step();  // the window goes on; a cancel is seen below
    }
    if (segs.size() < 2 || ContourModel::Aborted())
        return;
    EndPointIndex index(segs, tol, [&m] { m.Step(); });
    if (ContourModel::Aborted())
        return;
    const double dtol = tol;

    ContourSegment* lastLoner = nullptr;
    ContourSegment* s = list->next;
    while (s != list && m.Step()) {
        const int32_t start = s->scratch;
        s->state = 1;
        index.Set(s, EndPointIndex::USED);
        int length = 1;
        ContourSegment* tail = s;
        for (;;) {
            int r = 0;
            ContourSegment* c = index.Find(tail->x2d, tail->y2d, start, true, r);
            if (!c || !m.Step())
                break;
            if (r == 3) {
                c->x1d = c->x2;
                c->y1d = c->y2;
                c->x2d = c->x1;
                c->y2d = c->y1;
            } else if (r == 2) {
                c->x1d = tail->x2d;
                c->y1d = tail->y2d;
            } else if (r == 1) {
                // The far end must be taken from the start before the start is overwritten. With a
                // tail ending at (10,0), a segment (20,0)-(11,0) becomes (10,0)-(20,0).
                c->x2d = c->x1d;
                c->y2d = c->y1d;
                c->x1d = tail->x2d;
                c->y1d = tail->y2d;
            }
            LinkAfter(tail, c);
            c->state = 1;
            index.Set(c, EndPointIndex::USED);
            tail = c;
            ++length;
        }
        ContourSegment* head = s;
        for (;;) {
            int r = 0;
            ContourSegment* c = index.Find(head->x1d, head->y1d, start, false, r);
            if (!c || !m.Step())
                break;
            if (r == 3) {
                c->x1d = c->x2;
                c->y1d = c->y2;
                c->x2d = c->x1;
                c->y2d = c->y1;
            } else if (r == 2) {
                c->x2d = head->x1d;
                c->y2d = head->y1d;
            } else if (r == 1) {
                c->x1d = c->x2d;
                c->y1d = c->y2d;
                c->x2d = head->x1d;
                c->y2d = head->y1d;
            }
            LinkBefore(head, c);
            c->state = 1;
            index.Set(c, EndPointIndex::USED);
            head = c;
            ++length;
        }
        // Every segment before S is a loner or gone. Starting over at the
        // list's first segment would only retry the loners, which still find
        // nothing (the free segments only become fewer), so the scan resumes
        // behind the last of them.
        if (CloseChain(head, length, dtol)) {
            // Allocated before TakeChain takes the segments out, so on failure they are still in
            // the slot list.
            ClosedContour* k = m.NewContour();
            if (!k)
                return;
            TakeChain(head, index);
            k->first = head;
            k->prev = m.contours[t]->prev;
            k->next = m.contours[t];
            m.contours[t]->prev->next = k;
            m.contours[t]->prev = k;
            ++m.contourCounter;
            m.progress.ShowCount(m.contourCounter);
            // s now belongs to the new ring, so s->next would lead into the contour and not along
            // the slot list.
            s = lastLoner ? lastLoner->next : list->next;
        } else if (length == 1) {
            s->state = 0;
            index.Set(s, EndPointIndex::FREE);
            lastLoner = s;
            s = s->next;
        } else {
            OpenPath* p = m.NewPath();
            if (!p)
                return;
            TakeChain(head, index);
            p->first = head;
            p->prev = m.paths[t]->prev;
            p->next = m.paths[t];
            m.paths[t]->prev->next = p;
            m.paths[t]->prev = p;
            s = lastLoner ? lastLoner->next : list->next;
        }
    }
}

} // namespace

void SearchContours(ContourModel& m)
{
    m.progress.Show(4, 0);
    // The product is in thousandths of a unit, and the 500 rounds it to the nearest unit when the
    // snap is not negative: snap 40 at 40 units per mm gives 1600, then 2100, then 2.1 and so 2.
    for (int t = 1; t <= OPT_SLOTS; ++t)
        m.tools[t].snapTolerance =
            TruncSaturate((static_cast<double>(m.options.snap) * m.options.unitsPerMm + 500) * 0.001);
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t)
        SearchSlot(m, t);
}

namespace {
bool OemStarts(const ContourModel& m)
{
    return m.options.oem == 5 || m.options.oem == 8;
}

// Splits `s` at its integer midpoint: the first half is a new segment before
// it; `s` keeps the second half.
void SplitAtMidpoint(ContourModel& m, ContourSegment* s)
{
    // The difference is taken in 64 bits because two int32 ends can lie further apart than int32
    // holds. Halving drops the fraction towards zero, so direction matters: 0 to 5 gives 2, but 5
    // to 0 gives 3.
    const int32_t mx = static_cast<int32_t>(s->x1 + (static_cast<int64_t>(s->x2) - s->x1) / 2);
    const int32_t my = static_cast<int32_t>(s->y1 + (static_cast<int64_t>(s->y2) - s->y1) / 2);
    ContourSegment* n = m.NewSegment();
    if (!n)
        return;
    n->tool = s->tool;
    n->seqNo = s->seqNo;
    n->chainSeqNo = s->chainSeqNo;
    n->state = s->state;
    n->level = s->level;
    n->parentId = s->parentId;
    n->x1 = s->x1;
    n->y1 = s->y1;
    n->x2 = mx;
    n->y2 = my;
    n->x1d = s->x1d;
    n->y1d = s->y1d;
    n->x2d = mx;
    n->y2d = my;
    s->x1 = mx;
    s->y1 = my;
    s->x1d = mx;
    s->y1d = my;
    n->next = s;
    n->prev = s->prev;
    s->prev->next = n;
    s->prev = n;
    n->chainNext = s;
    n->chainPrev = s->chainPrev;
    s->chainPrev->chainNext = n;
    s->chainPrev = n;
    UpdateSegmentGeometryInt(n);
    UpdateSegmentGeometryDouble(n);
    UpdateSegmentGeometryInt(s);
    UpdateSegmentGeometryDouble(s);
}
} // namespace

// Copies next and prev into the chain links while looking for the longest segment, so that a split
// can extend both rings alike. Of equal lengths the first wins, so a square starts on its first
// side. After a split the returned half begins at the midpoint, and the new half before it ends
// the contour.
ContourSegment* StartAtLongestSegment(ContourModel& m, ContourSegment* first)
{
    UpdateChainGeometry(0, first);
    ContourSegment* longest = first;
    ContourSegment* s = first;
    do {
        s->chainNext = s->next;
        s->chainPrev = s->prev;
        if (s->length > longest->length)
            longest = s;
        s = s->next;
    } while (s != first && m.Step());
    if (!OemStarts(m))
        SplitAtMidpoint(m, longest);
    return longest;
}

void StartContoursAtLongest(ContourModel& m)
{
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t)
        for (ClosedContour* c = m.contours[t]->next; c != m.contours[t] && m.Step(); c = c->next)
            c->first = StartAtLongestSegment(m, c->first);
}

void MergeNearCollinearAll(ContourModel& m)
{
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t)
        for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next) {
            ContourSegment* first = c->first;
            UpdateChainGeometry(0, first);
            ContourSegment* s = first;
            // The first segment is never absorbed, so c->first stays valid. After a merge s stays
            // where it is and can take in the next one too: (0,0)-(5,0), (5,0)-(9,0) and
            // (9,0)-(12,0) end as (0,0)-(12,0).
            while (s->next != first && m.Step()) {
                ContourSegment* n = s->next;
                if (std::fabs(s->angle - n->angle) < 0.01) {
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
                } else {
                    s = n;
                }
            }
        }
}

namespace {
// The first crossing of the contour's segments, in order, with anything else
// of the slot moves its start there.
bool StartAtCrossing(ContourModel& m, int t, ClosedContour* k)
{
    ContourSegment* s = k->first;
    do {
        auto test = [&](ContourSegment* o, double& x, double& y) {
            UpdateSegmentGeometryDouble(s);
            UpdateSegmentGeometryDouble(o);
            return LineIntersection(s, o, x, y) == 2;
        };
        double x = 0, y = 0;
        bool hit = false;
        // hit ends these loops at once, so x and y keep the values of the segment that was hit.
        for (ClosedContour* c = m.contours[t]->next; c != m.contours[t] && !hit; c = c->next) {
            if (c == k)
                continue;
            ContourSegment* o = c->first;
            do {
                hit = test(o, x, y);
                o = o->next;
            } while (!hit && o != c->first && m.Step());
        }
        for (OpenPath* p = m.paths[t]->next; p != m.paths[t] && !hit; p = p->next) {
            ContourSegment* o = p->first;
            do {
                hit = test(o, x, y);
                o = o->next;
            } while (!hit && o != p->first && m.Step());
        }
        for (ContourSegment* o = m.segments[t]->next; o != m.segments[t] && !hit && m.Step(); o = o->next)
            hit = test(o, x, y);
        if (ContourModel::Aborted())
            return false;
        if (hit) {
            ContourSegment* n = m.NewSegment();
            if (!n)
                return false;
            *n = *s;
            // The copy takes the far part and s keeps the near one: (0,0)-(10,0) crossed at (4,0)
            // becomes (0,0)-(4,0) and (4,0)-(10,0) in the doubles. The integers do not hold the
            // crossing: there s keeps its whole stretch and n is a point at its end.
            n->x1d = x;
            n->y1d = y;
            n->x1 = n->x2 = s->x2;
            n->y1 = n->y2 = s->y2;
            n->next = s->next;
            n->prev = s;
            s->next->prev = n;
            s->next = n;
            n->chainNext = s->chainNext;
            n->chainPrev = s;
            s->chainNext->chainPrev = n;
            s->chainNext = n;
            s->x2d = x;
            s->y2d = y;
            UpdateSegmentGeometryDouble(s);
            UpdateSegmentGeometryDouble(n);
            k->first = n;
            return true;
        }
        s = s->next;
    } while (s != k->first);
    return false;
}
} // namespace

void StartContoursAtCrossings(ContourModel& m)
{
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t)
        for (ClosedContour* c = m.contours[t]->next; c != m.contours[t] && !ContourModel::Aborted(); c = c->next)
            StartAtCrossing(m, t, c);
}

void RemoveBowTiesAll(ContourModel& m)
{
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t)
        for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next) {
            ContourSegment* first = c->first;
            UpdateChainGeometry(0, first);
            // Looks at three segments in a row; if the first crosses the third, the middle one
            // goes and the first is led to the third's start. (0,0)-(10,10), (10,10)-(10,0),
            // (10,0)-(0,10) leaves (0,0)-(10,0), (10,0)-(0,10). No group reaches past the end of
            // the ring, so c->first is never dropped.
            for (ContourSegment* s = first; s->next->next != first && m.Step(); s = s->next) {
                ContourSegment* skip = s->next;
                ContourSegment* u = skip->next;
                if (!SegmentsCrossInt(s, u))
                    continue;
                s->x2 = u->x1;
                s->y2 = u->y1;
                s->x2d = u->x1d;
                s->y2d = u->y1d;
                s->next = u;
                u->prev = s;
                s->chainNext = u;
                u->chainPrev = s;
                UpdateSegmentGeometryDouble(s);
                m.FreeSegment(skip);
                // A removal can bring the end of the ring closer than the loop condition expects.
                // In A B C D, dropping C at B leaves A B D; stepping on to D would make
                // D->next->next B, not A, and a second lap would begin.
                if (s->next->next == first)
                    break;
            }
        }
}

void NumberContoursAndPaths(ContourModel& m)
{
    // Ids start again at 1 in each slot, and contours and paths are counted apart. In a contour
    // seqNo follows next and chainSeqNo follows chainNext, both from first, so a changed start or
    // a removed segment leaves the numbers stale until this runs again.
    for (int t = 1; t <= OPT_SLOTS && !ContourModel::Aborted(); ++t) {
        int32_t id = 0;
        for (ClosedContour* c = m.contours[t]->next; c != m.contours[t]; c = c->next) {
            c->id = ++id;
            int32_t n = 0;
            ContourSegment* s = c->first;
            do {
                s->seqNo = ++n;
                s = s->next;
            } while (s != c->first && m.Step());
            n = 0;
            s = c->first;
            do {
                s->chainSeqNo = ++n;
                s = s->chainNext;
            } while (s != c->first && m.Step());
        }
        id = 0;
        for (OpenPath* p = m.paths[t]->next; p != m.paths[t]; p = p->next) {
            p->id = ++id;
            int32_t n = 0;
            ContourSegment* s = p->first;
            do {
                s->seqNo = ++n;
                s = s->next;
            } while (s != p->first && m.Step());
        }
    }
}
