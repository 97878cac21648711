// The recording interface: the only way importers turn statements into job
// elements. Keeps the recorder state (pen, tool, last position, coordinate
// mode), applies the import transform (mirror, quarter-turn rotation), widens
// the job extents and writes the element dump while the protocol log is on.
#pragma once

#include <climits>
#include <cstdint>
#include <cstdio>

#include "ElementDump.h"
#include "ImportContext.h"
#include "JobModel.h"
#include "JobRecorderState.h"

// The recorder's state is the current import's (ImportContext::record).
// Appends one element (pen-up and absolute flags are ORed into the kind).
// Returns the kind, or 0 with nothing appended when memory is exhausted
// (error 14 has then been shown and the import aborted).
uint32_t AppendJobRecord(uint32_t kind, double x, double y, double z, double u,
                         uint8_t penUp, int32_t tool);
void ApplyImportTransform(double& x, double& y);

void RecordMove2D(double x, double y);
// RecordMove2D for each of `count` points in turn, (xy[0], xy[1]) first: the
// same elements, fewer steps per point. Stops where the import ended.
void RecordMoves2D(const double* xy, int count);
// A plotter's path: for each of `count` steps in turn, steps[k] 0 is
// RecordMove2D(xy[2k], xy[2k + 1]), 1 RecordPenDown() and -1 RecordPenUp()
// (their points unused): the same elements, fewer steps per pen change.
// Stops where the import ended.
void RecordPenPath2D(const double* xy, const int8_t* steps, int count);
// A plotter's path in whole numbers written straight into the job's storage:
// the elements RecordPenPath2D records for the same steps, without a step
// through doubles, where nothing but plain moves of whole numbers is
// recorded (the conditions of its whole-number runs).
enum class WholePenStep : uint8_t { Move, Down, Up, Stop };

// Whether (x, y) can be a step of such a path.
inline bool WholePenPathTakes(int32_t x, int32_t y)
{
    constexpr uint32_t kLow = uint32_t(jobstore::kWholeLow);
    constexpr uint32_t kSpan = uint32_t(jobstore::kWholeHigh - jobstore::kWholeLow);
    return (uint32_t(x) - kLow <= kSpan) & (uint32_t(y) - kLow <= kSpan);
}

// What such a path starts from and hands back to the recorder.
struct WholePenPathState {
    JobElement* tail = nullptr;  // the recording list's last element
    int32_t x = 0, y = 0;        // the pen's position
    // The box of the points that widen the extents (none: minimum above maximum).
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    int32_t appended = 0;
    // The first eight bytes of a lifted move and of a move with the pen down
    // (JobElement::HeadWord).
    uint64_t upHead = 0, downHead = 0;
    uint8_t penUp = 1;
    bool widenAtPenDown = false;
};
// False, with nothing changed, where the job's state asks for the recorder's
// own steps.
bool OpenWholePenPath(ImportContext& ctx, WholePenPathState& st);
void CloseWholePenPath(ImportContext& ctx, const WholePenPathState& st);
// An element where the last slab is full: cleared, or null when memory is
// exhausted (error 14 has then been shown and the import aborted).
JobElement* WholePenPathElement(ImportContext& ctx);

// Records the steps `next(x, y)` gives, one after another, until it gives
// Stop; a Move's point is (x, y), which WholePenPathTakes accepts. Where the
// job's state asks for the recorder's own steps `next` is not called. Stops
// as well where memory is exhausted.
template <typename Next>
[[gnu::always_inline]] inline void RecordWholePenPath(ImportContext& ctx, Next&& next)
{
    WholePenPathState opened;
    if (!OpenWholePenPath(ctx, opened))
        return;
    // The state in locals of its own, which no call can reach.
    WholePenPathState st = opened;
    JobModel& job = *ctx.job;
    JobSlotRun room = OpenJobSlots(job);
    const auto append = [&](uint64_t head) {
        JobElement* e;
        if (room.next != room.end) [[likely]] {
            e = reinterpret_cast<JobElement*>(room.next);
            room.next += jobstore::kElementBytes;
            __builtin_prefetch(room.next + 512, 1);
        } else {
            CloseJobSlots(job, room);
            e = WholePenPathElement(ctx);
            room = OpenJobSlots(job);
            if (!e)
                return false;
        }
        e->SetWholeMove(head, st.x, st.y, st.tail);
        st.tail = e;
        ++st.appended;
        return true;
    };
    const auto widen = [&] {
        st.minX = st.x < st.minX ? st.x : st.minX;
        st.maxX = st.x > st.maxX ? st.x : st.maxX;
        st.minY = st.y < st.minY ? st.y : st.minY;
        st.maxY = st.y > st.maxY ? st.y : st.maxY;
    };
    for (;;) {
        int32_t x, y;
        const WholePenStep step = next(x, y);
        if (step == WholePenStep::Move) {
            st.x = x;
            st.y = y;
            if (!st.penUp)
                widen();
            if (!append(st.penUp ? st.upHead : st.downHead))
                break;
        } else if (step == WholePenStep::Down) {
            if (st.penUp) {
                if (!append(st.downHead))
                    break;
                st.penUp = 0;
            }
            if (st.widenAtPenDown)
                widen();
        } else if (step == WholePenStep::Up) {
            if (!st.penUp) {
                if (!append(st.upHead))
                    break;
                st.penUp = 1;
            }
        } else {
            break;
        }
    }
    CloseJobSlots(job, room);
    // A copy goes out: the state itself never has its address taken.
    const WholePenPathState closed = st;
    CloseWholePenPath(ctx, closed);
}

void RecordMove3D(double x, double y, double z);
void RecordAxisMove(double x, double y, double z, double u, uint32_t axisMask);
// RecordAxisMove for each of `count` points in turn, all with the one axis
// mask, (xyzu[0], xyzu[1], xyzu[2], xyzu[3]) first: the same elements, fewer
// steps per point. Stops where the import ended.
void RecordAxisMoves(const double* xyzu, int count, uint32_t axisMask);
// RecordAxisMove for whole numbers (an importer's rounded coordinates).
void RecordWholeAxisMove(int32_t x, int32_t y, int32_t z, int32_t u, uint32_t axisMask);
// flag non-zero: the arc element (centre offsets from the start, sweep);
// flag 0: the arc's closing element.
void RecordArc(double cx, double cy, double cz, double sweep, int flag);
void RecordZeroPointSelect(double x, double y, double z, double u, int32_t n, int dataFlag);
void BeginSubprogram(int32_t n);
void RecordSubprogramCall(int32_t n);
void RecordWaitInput(int32_t n);
void RecordDwell(double t);
void RecordHalt();
void RecordSync();
void RecordCoordinateMode(int32_t v);
void RecordMacroCall(int32_t n);
void RecordSwitch(int32_t n);
void RecordFeed(double a, double b, double c);
void RecordPower(int32_t v);
void RecordToolSelect(int32_t n);
void RecordPenUp();
void RecordPenDown();
// A drill hole: RecordMove2D(x, y), RecordPenDown() and RecordPenUp(), the
// same elements recorded in one go.
void RecordHole(double x, double y);
bool IsPenUp();

// Walks the import's job (following subprogram calls) and widens its extents from moves
// given per axis in changing coordinate modes. Returns false when the walk
// had to stop because subprogram calls nest deeper than the return stack;
// the job error has then been reported and the import aborted.
bool ComputeJobExtents();

// Resets the recorder state to what PrepareImport leaves (used by it).
void ResetRecorder();
