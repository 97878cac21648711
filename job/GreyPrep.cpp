#include "GreyPrep.h"

#include <algorithm>

#include "JobModel.h"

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

void WindowPass()
{
    JobElement* w[6] = {};
    int filled = 0;
    JobElement* e = JobList;
    while (e) {
        JobElement* next = e->next;
        if (filled < 6) {
            w[filled++] = e;
        } else {
            std::copy(w + 1, w + 6, w);
            w[5] = e;
        }
        e = next;
        if (filled < 6)
            continue;
        auto isP = [&](int i) { return Is(w[i], ELEM_POWER); };
        auto isF = [&](int i) { return Is(w[i], ELEM_FEED); };
        auto isM = [&](int i) { return IsMoveAxes(w[i]); };
        if (isM(0) && isP(1) && isM(2) && isM(3) && SamePoint(w[2], w[0])) {
            InheritKind(w[2], w[3]);
            RemoveKeepingCount(w[2]);
            w[2] = w[3]; w[3] = w[4]; w[4] = w[5]; w[5] = nullptr;
            filled = 5;
        } else if (isM(0) && isF(1) && isP(2) && isM(3) && isF(4) && isP(5) &&
                   SamePoint(w[3], w[0])) {
            RemoveKeepingCount(w[1]);
            RemoveKeepingCount(w[2]);
            RemoveKeepingCount(w[3]);
            w[1] = w[4]; w[2] = w[5]; w[3] = w[4] = w[5] = nullptr;
            filled = 3;
        } else if (isM(0) && isP(1) && isM(2) && isP(3) && isM(4) && InLine(w[0], w[2], w[4]) &&
                   w[1]->x == w[3]->x) {
            InheritKind(w[2], w[4]);
            RemoveKeepingCount(w[2]);
            RemoveKeepingCount(w[3]);
            w[2] = w[4]; w[3] = w[5]; w[4] = w[5] = nullptr;
            filled = 4;
        } else if (isM(0) && isF(1) && isP(2) && isM(3) && isP(4) && isM(5) &&
                   InLine(w[0], w[3], w[5]) && w[2]->x == w[4]->x) {
            InheritKind(w[3], w[5]);
            RemoveKeepingCount(w[3]);
            RemoveKeepingCount(w[4]);
            w[3] = w[5]; w[4] = w[5] = nullptr;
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
