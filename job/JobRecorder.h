// The recording interface: the only way importers turn statements into job
// elements. Keeps the recorder state (pen, tool, last position, coordinate
// mode), applies the import transform (mirror, quarter-turn rotation), widens
// the job extents and writes the element dump while the protocol log is on.
#pragma once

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
