// The run cursor: hands the job run one element at a time, converted into
// machine micrometres (zero point, job reference point, scale, copy offsets
// and tool length applied), with disabled tools skipped, subprograms expanded
// and coordinate modes resolved. The 3-D cursor serves the micrometre formats
// (G-code, keyword NC), the 2-D cursor every format in data units.
#pragma once

#include <cstdint>

#include "JobModel.h"

// The cursor's place in the loaded job and what the run and the main window
// set for it. Only the GUI thread touches it.
struct JobRunCursor {
    JobElement* cursor = nullptr;    // next element to examine; null: list exhausted
    JobElement* last = nullptr;      // returned last
    JobElement* previous = nullptr;  // returned before it
    JobElement* resumeElement = nullptr;
    int32_t resumeLastOp = 0;
    JobElement* saved = nullptr;
    bool stepHaltPending = false;

    double scaleX = 1.0, scaleY = 1.0, scaleZ = 1.0;  // SX, SY, SZ / 1000

    // Inputs kept by the job run and the main window.
    int32_t copyIndexX = 0, copyIndexY = 0;  // copy being worked (NUANZX x NUANZY)
    bool singleStep = false;                 // single-step mode of the main window
    int32_t macroOffset[4] = {};             // offsets of a running macro
};

// The program's run cursor.
JobRunCursor& TheRunCursor();

// What the job run and the windows set for the cursor; only these change it
// from outside the job folder.
void SetJobSingleStep(bool on);
// The angle correction scales X and Y alike.
void SetJobScaleXY(double scale);
// Offset of a running macro on axis 0..3 (X, Y, Z, U), in micrometres.
void SetMacroOffset(int axis, int32_t micrometres);
void ClearMacroOffsets();
// The copy being worked (0-based column and row of NUANZX x NUANZY).
void SetJobCopy(int32_t column, int32_t row);
// Steps to the next copy, row by row; false when the last one was worked
// (the copy then stands one row past the grid until it is set again).
bool NextJobCopy(int32_t columns, int32_t rows);
// The preview's walks show how far they got through the cursor.
void PlaceJobCursor(JobElement* e);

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
// The same for a walk that holds its thread's job and the PRELLO setting
// (the coordinate mode kept per axis) itself, element after element.
void AdvanceWalkPosition(JobModel& job, const JobElement* e, bool perAxis);

// A tool number is run when 0 or below, or 1..TheMachineState().toolCount with its WAn set.
bool IsJobToolEnabled(int32_t tool);
// Arc records reach the run only when the controller and the job allow them.
bool JobArcsAllowed();
