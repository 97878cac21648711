#include "GreyPrep.h"

#include <algorithm>

#include "JobModel.h"
#include "core/ParamTable.h"

namespace {
bool Is(const JobElement* e, uint32_t type) { return e && e->type() == type; }
bool IsMoveAxes(const JobElement* e) { return Is(e, ELEM_MOVE_AXES); }
bool SamePoint(const JobElement* a, const JobElement* b) { return a->x == b->x && a->y == b->y; }
bool Between(double a, double m, double b) { return (a <= m && m <= b) || (a >= m && m >= b); }
bool InLine(const JobElement* a, const JobElement* m, const JobElement* b)
{
    return Between(a->x, m->x, b->x) && Between(a->y, m->y, b->y);
}

void Remove(JobElement* e)
{
    UnlinkJobElement(JobList, e);
    FreeJobElement(e);
}

// The removal keeps the count: later passes and the progress read it as the
// number recorded.
void RemoveKeepingCount(JobElement* e)
{
    const int32_t count = ThreadJob().elementCount;
    Remove(e);
    ThreadJob().elementCount = count;
}

// The later move takes over the wider axis set of the move removed before it.
void InheritKind(const JobElement* removed, JobElement* keeper)
{
    if (removed->axes() > keeper->axes())
        keeper->kind = removed->kind;
}

void RoundPowers()
{
    const int32_t q = std::max(1, ThreadJob().maxPower / 16);
    for (JobElement* e = JobList; e; e = e->next)
        if (e->type() == ELEM_POWER)
            e->x = double((TruncToInt32(e->x) / q) * q);
}

void DropOverriddenPowers()
{
    for (JobElement* e = JobList; e; e = e->next) {
        JobElement* a = e->next;
        if (Is(a, ELEM_POWER) && Is(a->next, ELEM_POWER))
            RemoveKeepingCount(a);
    }
}

// The coordinate mode as the run walks the main list into it. A move's X and
// Y are a point only while both are absolute: an incremental move holds a
// step, and a step removed would shift everything after it. After a
// subprogram call the mode is the one the subprogram left, which this walk
// does not follow: the moves after the call count as steps until the main
// list sets the mode again.
class CoordinateWalk {
public:
    explicit CoordinateWalk(bool perAxis) : m_perAxis(perAxis) {}
    void Pass(const JobElement* e)
    {
        if (e->type() == ELEM_COORD_MODE) {
            const bool absolute = e->x == 1.0;
            const int32_t incremental = TruncToInt32(e->x);
            m_xyAbsolute = m_perAxis ? (incremental & (COORD_INCR_X | COORD_INCR_Y)) == 0 : absolute;
        } else if (e->type() == ELEM_CALL_SUB) {
            m_xyAbsolute = false;
        }
    }
    bool XyAbsolute() const { return m_xyAbsolute; }

private:
    bool m_perAxis;
    bool m_xyAbsolute = true;  // every walk starts absolute
};

// A window slot: the element and whether it is a move to a point.
struct Slot {
    JobElement* e = nullptr;
    bool toPoint = false;
};

void WindowPass()
{
    Slot w[6] = {};
    int filled = 0;
    JobElement* e = JobList;
    CoordinateWalk walk(Param(P_PRELLO) != 0);
    while (e) {
        JobElement* next = e->next;
        walk.Pass(e);
        const Slot slot{e, IsMoveAxes(e) && walk.XyAbsolute()};
        if (filled < 6) {
            w[filled++] = slot;
        } else {
            std::copy(w + 1, w + 6, w);
            w[5] = slot;
        }
        e = next;
        if (filled < 6)
            continue;
        auto isP = [&](int i) { return Is(w[i].e, ELEM_POWER); };
        auto isF = [&](int i) { return Is(w[i].e, ELEM_FEED); };
        auto isM = [&](int i) { return w[i].toPoint; };
        if (isM(0) && isP(1) && isM(2) && isM(3) && SamePoint(w[2].e, w[0].e)) {
            InheritKind(w[2].e, w[3].e);
            RemoveKeepingCount(w[2].e);
            w[2] = w[3]; w[3] = w[4]; w[4] = w[5]; w[5] = {};
            filled = 5;
        } else if (isM(0) && isF(1) && isP(2) && isM(3) && isF(4) && isP(5) &&
                   SamePoint(w[3].e, w[0].e)) {
            RemoveKeepingCount(w[1].e);
            RemoveKeepingCount(w[2].e);
            RemoveKeepingCount(w[3].e);
            w[1] = w[4]; w[2] = w[5]; w[3] = w[4] = w[5] = {};
            filled = 3;
        } else if (isM(0) && isP(1) && isM(2) && isP(3) && isM(4) && InLine(w[0].e, w[2].e, w[4].e) &&
                   w[1].e->x == w[3].e->x) {
            InheritKind(w[2].e, w[4].e);
            RemoveKeepingCount(w[2].e);
            RemoveKeepingCount(w[3].e);
            w[2] = w[4]; w[3] = w[5]; w[4] = w[5] = {};
            filled = 4;
        } else if (isM(0) && isF(1) && isP(2) && isM(3) && isP(4) && isM(5) &&
                   InLine(w[0].e, w[3].e, w[5].e) && w[2].e->x == w[4].e->x) {
            InheritKind(w[3].e, w[5].e);
            RemoveKeepingCount(w[3].e);
            RemoveKeepingCount(w[4].e);
            w[3] = w[5]; w[4] = w[5] = {};
            filled = 4;
        }
    }
}
} // namespace

void PrepareJobForRun()
{
    if (!JobList)
        return;
    RoundPowers();
    DropOverriddenPowers();
    WindowPass();
}
