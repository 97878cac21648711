/*
 * Edits an imported job's main list in place, each pass walking the linked elements from job.list.
 * The passes announce the change through BeforeJobChange and NoteJobEdited before they test
 * whether they have anything to do. RunLoadPostPasses fixes the order after a load and only marks
 * the dosing pass as pending, since ApplyDosingPass runs later. Coordinate-mode elements met on
 * the way decide whether the values after them are positions or displacements, which the
 * short-move and dosing passes must track. Elements may be freed during a walk, so the loops take
 * the successor beforehand or stay on the surviving element.
 */
#include "JobPostPasses.h"
#include "JobLoader.h"
#include "JobPreviewHooks.h"
#include "ImportContext.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "JobImport.h"
#include "JobModel.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Units.h"


namespace {
constexpr uint32_t kFlagBits = 0xFF00u;  // axis mask and the two flags

inline bool IsMove(const JobElement* e)
{
    return e->type() == ELEM_MOVE_XY || e->type() == ELEM_MOVE_AXES;
}

// Accepts null, so a caller can test e->next at the end of the list.
inline bool IsPenDownMove(const JobElement* e) { return e && IsMove(e) && !e->penUp(); }

// Truncation into 64 bits without overflow on absurd values.
inline double SafeTrunc(double v)
{
    // Only NaN differs from itself; it becomes 0 because converting NaN to an integer is
    // undefined.
    if (!(v == v))
        return 0;
    return std::trunc(std::fmax(-9.0e18, std::fmin(9.0e18, v)));
}

// Fractions of a unit are dropped before any comparison: -2.7 gives 2 and 0.9 gives 0.
inline int64_t AbsTrunc(double v) { return static_cast<int64_t>(std::fabs(SafeTrunc(v))); }

// Frees `e`, so read e->next before calling this if the walk goes on from there.
void RemoveElement(JobModel& job, JobElement* e)
{
    UnlinkJobElement(job, job.list, e);
    FreeJobElement(job, e);
}

JobElement* NewElement(JobModel& job)
{
    JobElement* e = AllocJobElement(job);
    if (!e)
        ImportMessage(14);
    return e;
}

// `e`, or where it has no values (an arc's end) an element with values that
// takes its place in the main list; null when memory is exhausted (reported).
JobElement* WithValues(JobModel& job, JobElement* e)
{
    if (HasJobValues(e))
        return e;
    JobElement* f = NewElement(job);
    if (!f)
        return nullptr;
    f->kind = e->kind;
    f->tool = e->tool;
    f->sourceLine = e->sourceLine;
    InsertJobElementAfter(job, job.list, e, f);
    // `e` is freed here, so the caller must go on with the returned element.
    RemoveElement(job, e);
    return f;
}
} // namespace

// Merges neighbouring pen-down moves of one tool that lie closer than a threshold on all four
// axes. A pair is merged only if a further element follows that is not pen-up, so the last point
// of a path keeps its place.
void RemoveShortMoves(JobModel& job)
{
    BeforeJobChange(job);
    NoteJobEdited(job);
    if (!job.list || Param(P_CVMIN) == 0)
        return;
    const int64_t f = static_cast<int64_t>(DataUnitsPerMm());
    const int64_t cvmin = Param(P_CVMIN), kr = Param(P_KR);
    // The threshold is in file units, from parameters in thousandths of a millimetre. With 1000
    // units per mm, P_CVMIN 50 and P_KR 100 give 50; P_CVMIN 100 and P_KR 100 give 99, staying
    // just below P_KR. A P_KR of 0 gives -1, which no distance is below, so nothing merges.
    int64_t t = cvmin < kr ? f * cvmin / 1000 : f * kr / 1000 - 1;
    // A threshold of 1 still merges moves whose differences truncate to 0.
    if (t == 0)
        t = 1;
    bool absolute = true;
    int spared = 0;
    int walked = 0;
    JobElement* e = job.list;
    while (e) {
        if (++walked % 4000 == 0)
            RunJobMainTick();
        if (e->type() == ELEM_COORD_MODE) {
            absolute = SafeTrunc(e->x) != 0;
            e = e->next;
            continue;
        }
        JobElement* n = e->next;
        if (!IsPenDownMove(e) || !IsPenDownMove(n) || !n->next) {
            e = e->next;
            continue;
        }
        JobElement* after = n->next;
        const bool sameTool = e->tool == n->tool;
        if (absolute) {
            const bool close = AbsTrunc(e->x - n->x) < t && AbsTrunc(e->y - n->y) < t &&
                               AbsTrunc(e->z - n->z) < t && AbsTrunc(e->u - n->u) < t;
            if (close && sameTool && !after->penUp()) {
                // The first two close pairs in absolute mode stay as they are; the count runs over
                // the whole job, not per path.
                if (spared < 2) {
                    ++spared;
                    e = n;
                    continue;
                }
                // The dropped point's axis bits pass to the following element, which now covers
                // that stretch. `e` keeps its position, so distances are measured from a fixed
                // point: with threshold 50 and `e` at 0, points at 20 and 40 go and one at 60
                // stays.
                after->kind |= n->kind & kFlagBits;
                RemoveElement(job, n);
                --job.elementCount;
                continue;  // e against its new next element
            }
        } else {
            const bool small = AbsTrunc(e->x) < t && AbsTrunc(e->y) < t && AbsTrunc(e->z) < t &&
                               AbsTrunc(e->u) < t && AbsTrunc(n->x) < t && AbsTrunc(n->y) < t &&
                               AbsTrunc(n->z) < t && AbsTrunc(n->u) < t;
            if (sameTool && small && !after->penUp()) {
                // Displacements must be added up, or everything after the removed move would
                // shift.
                e->x += n->x;
                e->y += n->y;
                e->z += n->z;
                e->u += n->u;
                e->kind |= n->kind & kFlagBits;
                RemoveElement(job, n);
                --job.elementCount;
                continue;
            }
        }
        e = n;
    }
    if (job.elementCount < 0)
        job.elementCount = 0;
}

// Rescales power values to percent. A maximum up to 100 leaves them alone, one up to 255 divides
// by 255, and a larger one divides by itself: 51 of 255 becomes 20, 500 of 1000 becomes 50.
// maxPower itself is not updated, so a second run would scale again.
void NormalisePower(JobModel& job)
{
    BeforeJobChange(job);
    NoteJobEdited(job);
    if (!Param(P_MCL) || !Param(P_UL) || !job.list || job.maxPower <= 100)
        return;
    const double d = job.maxPower <= 255 ? 255.0 : static_cast<double>(job.maxPower);
    for (JobElement* e = job.list; e; e = e->next)
        if (e->type() == ELEM_POWER)
            e->x = e->x * 100 / d;
}

void RotateJob(JobModel& job)
{
    BeforeJobChange(job);
    NoteJobEdited(job);
    const int32_t sp = Param(P_SP);
    const bool format = DataFormatHas(sp, FORMAT_ROTATABLE);
    if (!format || Param(P_WTAST) == 0 || !job.list)
        return;
    // P_WTAST counts hundredths of a degree: 9000 is a quarter turn, taking (10, 0) to (0, 10) up
    // to rounding.
    const double a = Param(P_WTAST) * 0.01 * M_PI / 180;
    for (JobElement* e = job.list; e; e = e->next) {
        if (!IsMove(e))
            continue;
        const double r2 = e->x * e->x + e->y * e->y;
        if (r2 > 0) {
            const double r = std::sqrt(r2);
            const double phi = std::atan2(e->y, e->x) + a;
            e->x = r * std::cos(phi);
            e->y = r * std::sin(phi);
        }
        // A move along one axis generally has a part in both after turning, so both axis bits are
        // set.
        e->kind |= (ELEM_AXIS_X | ELEM_AXIS_Y) << ELEM_AXIS_SHIFT;
    }
    SetImportParam(P_NP, 1, false);
}

// Drops pen-up moves to the origin when the job's extents lie wholly at positive X and Y, unless a
// pen-down element follows at once or after further pen-up elements at the same point.
void RemoveOriginMoves(JobModel& job)
{
    BeforeJobChange(job);
    NoteJobEdited(job);
    if (!Param(P_PA00) || !job.list)
        return;
    const bool positiveQuadrant = job.extents.minX > 0 && job.extents.minY > 0;
    JobElement* e = job.list;
    while (e) {
        JobElement* next = e->next;
        if (IsMove(e) && e->penUp() && e->x == 0 && e->y == 0) {
            const JobElement* p = e->next;
            while (p && p->penUp() && p->x == e->x && p->y == e->y)
                p = p->next;
            // The tiny offset makes the x == 0 test below fail, which is what keeps this move.
            if (p && !p->penUp())
                e->x = 0.0001;  // a path starts at the origin: keep the move there
            if (e->x == 0 && positiveQuadrant)
                RemoveElement(job, e);
        }
        e = next;
    }
}

namespace {
// Length of the segment from s->prev to s, in whole file units.
int64_t SegmentLength(const JobElement* s, bool absolute)
{
    // In absolute mode s->prev must exist; MarkPathEnd checks that first. Z and U do not count
    // towards the length.
    const int64_t dx = absolute ? AbsTrunc(s->x - s->prev->x) : AbsTrunc(s->x);
    const int64_t dy = absolute ? AbsTrunc(s->y - s->prev->y) : AbsTrunc(s->y);
    if (dx && dy)
        return static_cast<int64_t>(std::sqrt(double(dx) * dx + double(dy) * dy));
    return dx ? dx : dy;
}

JobElement* NewDosingOff(JobModel& job, const JobElement* from)
{
    JobElement* d = NewElement(job);
    if (!d)
        return nullptr;
    d->kind = ELEM_DOSING_OFF | (from->kind & kFlagBits);
    d->x = d->y = d->z = d->u = 0;
    d->tool = from->tool;
    d->sourceLine = from->sourceLine;
    return d;
}

// Puts the dosing stop D file units before the end of the path ending at e.
// False when memory ran out.
bool MarkPathEnd(JobModel& job, JobElement* e, int64_t dist, bool absolute)
{
    int64_t sum = 0;
    // Walks backwards from the path's end, adding up segment lengths until the stop distance falls
    // on or inside a segment.
    for (JobElement* s = e;; s = s->prev) {
        if (!s->prev || s->penUp())
            return true;  // the path is shorter than the stop distance
        const int64_t len = SegmentLength(s, absolute);
        // The stop falls exactly on the start of `s`, so no segment has to be split.
        if (sum + len == dist) {
            JobElement* d = NewDosingOff(job, s->prev);
            if (!d)
                return false;
            InsertJobElementAfter(job, job.list, s->prev, d);
            return true;
        }
        if (sum + len > dist) {
            // q is the full length over the part before the stop. With a last segment of 100 and a
            // distance of 30, q is 100/70: `s` is cut to 70 and `copy` runs the remaining 30 to
            // the old end.
            const double q = double(len) / double(sum + len - dist);
            JobElement* copy = NewElement(job);
            JobElement* d = copy ? NewDosingOff(job, s) : nullptr;
            // `copy` is not in the list yet, so it has to be released here.
            if (!d) {
                FreeJobElement(job, copy);
                return false;
            }
            *copy = *s;
            if (absolute) {
                const JobElement* p = s->prev;
                s->x = p->x + (s->x - p->x) / q;
                s->y = p->y + (s->y - p->y) / q;
                s->z = p->z + (s->z - p->z) / q;
                s->u = p->u + (s->u - p->u) / q;
            } else {
                s->x /= q;
                s->y /= q;
                s->z /= q;
                s->u /= q;
                // Relies on `s` being shortened already: 100 less 70 leaves 30, and both parts
                // still add up to the old displacement.
                copy->x -= s->x;
                copy->y -= s->y;
                copy->z -= s->z;
                copy->u -= s->u;
            }
            InsertJobElementAfter(job, job.list, s, d);
            InsertJobElementAfter(job, job.list, d, copy);
            return true;
        }
        sum += len;
    }
}
} // namespace

// Takes out earlier stop points and sets new ones, so it can run again after the distance changes.
// The first loop also renews the prev links that MarkPathEnd walks back along.
void ApplyDosingPass(JobModel& job)
{
    BeforeJobChange(job);
    NoteJobEdited(job);
    if (!TheMachineState().techDosingOn || !job.list)
        return;
    const int32_t sp = Param(P_SP);
    const int32_t dsaus = Param(P_DSAUS);
    const bool flattenArcs = !DataFormatHas(sp, FORMAT_3D) && dsaus != 0;
    JobElement* prev = nullptr;
    for (JobElement* e = job.list; e;) {
        e->prev = prev;
        JobElement* next = e->next;
        if (e->type() == ELEM_DOSING_OFF) {
            RemoveElement(job, e);
            e = next;
            continue;
        }
        // The rewritten element becomes `prev` and counts as a move, so an arc end right after an
        // arc is rewritten too.
        if (flattenArcs && prev && IsMove(prev) &&
            (e->type() == ELEM_ARC || e->type() == ELEM_ARC_END)) {
            e = WithValues(job, e);
            if (!e)
                return;  // memory is exhausted (reported)
            e->kind = prev->kind;
            e->x = prev->x;
            e->y = prev->y;
            e->z = prev->z;
            e->u = prev->u;
            e->tool = prev->tool;
        }
        prev = e;
        e = next;
    }
    // Leaving only now means that a distance of 0 still clears the old stop points.
    if (dsaus == 0)
        return;
    // P_DSAUS is in tenths of a millimetre: 15 at 1000 units per mm gives 1500.
    const int64_t dist = static_cast<int64_t>(dsaus * DataUnitsPerMm() * 0.1);
    bool absolute = true;
    for (JobElement* e = job.list; e;) {
        if (e->type() == ELEM_COORD_MODE)
            absolute = SafeTrunc(e->x) != 0;
        // Taken before MarkPathEnd, which may insert elements after `e` that this loop must not
        // visit.
        JobElement* next = e->next;
        if (IsPenDownMove(e) && next && next->penUp()) {
            if (!MarkPathEnd(job, e, dist, absolute))
                return;
        }
        e = next;
    }
}

void RunLoadPostPasses()
{
    ImportContext& ctx = CurrentImport();
    JobModel& job = *ctx.job;
    const int32_t sp = Param(P_SP);
    if (!TheJobLoader().streamed) {
        RemoveShortMoves(job);
        NormalisePower(job);
        // The flag belongs to the import's context and keeps a second call from turning the same
        // job again.
        if (Param(P_WTAST) != 0 && !ctx.rotationApplied) {
            ctx.rotationApplied = 1;
            RotateJob(job);
        }
    }
    if (DataFormatHas(sp, FORMAT_DROP_ORIGIN_MOVES))
        RemoveOriginMoves(job);
    ctx.dosingPassPending = 1;
}

void RequestDosingPass()
{
    if (JobList)
        CurrentImport().dosingPassPending = 1;
}
