// The run cursor: hands the job run one element at a time, converted into
// machine micrometres (zero point, job reference point, scale, copy offsets
// and tool length applied), with disabled tools skipped, subprograms expanded
// and coordinate modes resolved. The 3-D cursor serves the micrometre formats
// (G-code, keyword NC), the 2-D cursor every format in data units.
#pragma once

#include <cstdint>

#include "JobModel.h"

extern JobElement* g_JobCursor;        // next element to examine; null: list exhausted
extern JobElement* g_LastJobElement;   // returned last
extern JobElement* g_PrevJobElement;   // returned before it
extern JobElement* g_ResumeElement;
extern int32_t g_ResumeLastOp;
extern JobElement* g_SavedJobCursor;
extern bool g_StepHaltPending;

extern double g_JobScaleX, g_JobScaleY, g_JobScaleZ;  // SX, SY, SZ / 1000

// Inputs kept by the job run and the main window.
extern int32_t g_CopyIndexX, g_CopyIndexY;  // copy being worked (NUANZX x NUANZY)
extern bool g_SingleStep;                   // single-step mode of the main window
extern int32_t g_MacroOffset[4];            // offsets of a running macro

void RewindJobCursor();
// Prepares a run of a 3-D job from the cursor's place: zero point, start
// position in job coordinates, coordinate mode.
void BeginJobRun();
bool NextJobElement2D(int32_t& kind, int32_t& x, int32_t& y, int32_t& z, bool& penUp,
                      int32_t& tool, int32_t& line);
bool NextJobElement3D(int32_t& kind, int32_t& x, int32_t& y, int32_t& z, int32_t& u,
                      bool& penUp, int32_t& tool, int32_t& line);
// op 0 forget, 1 remember the element before the last, 2 step back to it,
// 3 the last operation given.
int32_t JobResumePoint(int32_t op);
void SaveJobCursor();
void RestoreJobCursor();
int32_t GetJobRecordCount();
bool MacroOffsetIsZero();

// The walk's position after move `e` (coordinate modes as the run applies them),
// and the coordinate mode an ELEM_COORD_MODE element sets.
void AdvanceWalkPosition(const JobElement* e);
void TakeCoordMode(const JobElement* e);

// A tool number is run when 0 or below, or 1..g_ToolCount with its WAn set.
bool IsJobToolEnabled(int32_t tool);
// Arc records reach the run only when the controller and the job allow them.
bool JobArcsAllowed();
