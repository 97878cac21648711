// Where a job lands on the machine: the job reference point (a point of the job
// chosen by NP, taken as its origin) goes onto the current zero point, and
// during a run the offsets between the stored work offsets G54..G59 move it on.
#pragma once

#include <cstdint>

#include "core/WorkOffsets.h"  // TheWorkOffsets().selectedZeroPoint, CurrentZero

struct ZeroPointValues {
    double x, y, z, u;
};

// Where the loaded job lands: the zero points of a run and the reference
// points of the job and of its view. Only the GUI thread touches it.
struct JobZeroPoints {
    int32_t jobZeroPoint = 0;     // copied from the selection when a run starts
    int32_t activeZeroPoint = 0;  // in force during the run
    ZeroPointValues base = {};    // the zero point the run's offsets are measured from
    ZeroPointValues active = {};  // the zero point in force
    double jobRefX = 0, jobRefY = 0;                          // job units
    double previewRefX = 0, previewRefY = 0, previewRefZ = 0; // display units
    int32_t viewMode = 0;                                     // 0..2, the view button
};

// The program's job zero points.
JobZeroPoints& TheJobZeroPoints();

// A run is started: the selected work offset becomes the job's zero point.
void TakeJobZeroPointFromSelection();
// The view button's choice (0 the job, 1 the workpiece, 2 the machine).
void SetJobViewMode(int32_t mode);

// Values of stored work offset set k (1..6 = G54..G59).
ZeroPointValues WorkOffsetSet(int k);

// Reference point by NP and the view, then a fresh walk state.
void ComputeJobReferencePoint();

// Run start, first half: the job's zero point becomes the active one (label, log).
void BeginRunZeroPoint();
// Run start, second half: base and active := the job's set; display zero; log lines.
void ApplyRunZeroPoint();
// An ELEM_ZERO_POINT element with zero-point number n; `dispatched` when its
// tool is enabled and it is returned to the run (then the Null lines are logged).
void SwitchZeroPointByElement(int32_t n, bool dispatched);
// The manual panel hands a paused job back on work offset n (0..5).
void SelectZeroPoint(int n);

// Caption of the main window's zero-point button and the log line for the
// active zero point.
void ShowActiveZeroPoint();
