// Where a job lands on the machine: the job reference point (a point of the job
// chosen by NP, taken as its origin) goes onto the current zero point, and
// during a run the offsets between the stored work offsets G54..G59 move it on.
#pragma once

#include <cstdint>

#include "core/WorkOffsets.h"  // TheWorkOffsets().selectedZeroPoint, CurrentZero

extern int32_t g_JobZeroPoint;     // copied from the selection when a run starts
extern int32_t g_ActiveZeroPoint;  // in force during the run

struct ZeroPointValues {
    double x, y, z, u;
};
extern ZeroPointValues g_ZeroBase;    // the zero point the run's offsets are measured from
extern ZeroPointValues g_ZeroActive;  // the zero point in force

extern double g_JobRefX, g_JobRefY;                       // job units
extern double g_PreviewRefX, g_PreviewRefY, g_PreviewRefZ; // display units
extern int32_t g_ViewMode;                                // 0..2, the view button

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
