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
// recorded (the conditions of its whole-number runs). Open it, take the
// steps, then Close it before anything else is recorded: until then the
// recorder's own state is behind.
class WholePenPath {
public:
    // False, with nothing changed, where the job's state asks for the
    // recorder's own steps.
    bool Open(ImportContext& ctx);
    // Whether (x, y) can be such a step; else the caller records it otherwise.
    static bool Takes(int32_t x, int32_t y)
    {
        constexpr uint32_t kLow = uint32_t(jobstore::kWholeLow);
        constexpr uint32_t kSpan = uint32_t(jobstore::kWholeHigh - jobstore::kWholeLow);
        return (uint32_t(x) - kLow <= kSpan) & (uint32_t(y) - kLow <= kSpan);
    }
    // RecordMove2D(x, y) for a point Takes() accepts.
    void Move(int32_t x, int32_t y)
    {
        m_x = x;
        m_y = y;
        if (!m_penUp)
            WidenBy(x, y);
        Append(m_penUp ? m_upKind : m_downKind);
    }
    // RecordPenDown().
    void PenDown()
    {
        if (m_penUp) {
            Append(m_downKind);
            m_penUp = 0;
        }
        if (m_widenAtPenDown)
            WidenBy(m_x, m_y);
    }
    // RecordPenUp().
    void PenUp()
    {
        if (!m_penUp) {
            Append(m_upKind);
            m_penUp = 1;
        }
    }
    // False once storage ran out: the import has ended (error 14).
    bool Ok() const { return m_ok; }
    // Hands pen, position, extents and count back to the recorder.
    void Close();

private:
    void WidenBy(int32_t x, int32_t y)
    {
        m_minX = x < m_minX ? x : m_minX;
        m_maxX = x > m_maxX ? x : m_maxX;
        m_minY = y < m_minY ? y : m_minY;
        m_maxY = y > m_maxY ? y : m_maxY;
    }
    void Append(uint16_t kind)
    {
        JobElement* const e = AllocNextJobElement(*m_job);  // cleared
        if (!e) [[unlikely]] {
            OutOfStorage();
            return;
        }
        e->kind = kind;
        const int32_t values[4] = {m_x, m_y, 0, 0};
        e->SetWholeValues(values);  // in range: Takes() accepted them
        e->tool = m_tool;
        e->sourceLine = m_line;
        e->LinkAfter(m_tail);
        m_tail = e;
        ++m_appended;
    }
    [[gnu::noinline]] void OutOfStorage();

    ImportContext* m_ctx = nullptr;
    JobModel* m_job = nullptr;
    JobElement* m_tail = nullptr;
    int32_t m_x = 0, m_y = 0;
    int32_t m_minX = INT32_MAX, m_maxX = INT32_MIN, m_minY = INT32_MAX, m_maxY = INT32_MIN;
    int32_t m_tool = 0, m_line = 0, m_appended = 0;
    uint16_t m_upKind = 0, m_downKind = 0;
    uint8_t m_penUp = 1;
    bool m_widenAtPenDown = false;
    bool m_ok = true;
};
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
