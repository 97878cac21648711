// Small numeric helpers shared by many subsystems: data units, rounding,
// tool-length compensation and arc geometry.
#pragma once

#include <cstdint>

// File units per millimetre for the data unit MA 0 to 6.
extern const double g_DataUnitsPerMm[7];

// The factor of the data unit MA as it stands now (an out-of-range MA counts as 3).
double DataUnitsPerMm();

// v > 0: integer part of v + 0.5; otherwise integer part of v - 0.5.
int64_t RoundHalfAway(double v);

struct ReferenceToolState {
    // Length of the reference tool (micrometres); 0 at start.
    int32_t length = 0;
};
// The program's reference tool.
ReferenceToolState& TheReferenceTool();

// The tool the job run is using (the views' JobTool); 0 without a run, which
// leaves Z uncompensated.
int32_t GetJobToolForLength();

// Length of tool `tool` (WLEN1..WLEN30); 0 for any other number, so that a
// tool above 30 never reads a neighbouring parameter as its length.
int32_t ToolLength(int32_t tool);

// TheReferenceTool().length := length of the reference tool WLENR (0 without one), unless
// WLNULL is set.
void UpdateReferenceToolLength();

// z corrected by the length of `tool` against the reference tool.
int32_t ApplyToolLength(int32_t z, int32_t tool);
// z corrected by the length of the job's tool against the reference tool.
int32_t ApplyJobToolLength(int32_t z);
// The same with the tool in the spindle.
int32_t ApplyCurrentToolLength(int32_t z);

// Motor steps of a length on axis 0..2 (AZ/AN) or 3 (X4AZ/X4AN), rounded half
// away from zero. An axis without a resolution (AN 0, or another axis) gives 0.
int64_t ScaleByAxisResolution(double value, int axis);

// While the machine is referenced and homed, the link is up and MBC is set:
// value limited to ABM (upper) and then ABN (lower) of axis 0..2.
int32_t ClampToMachineTable(int axis, int32_t value);
// MZ when ZCL is set and z lies above it.
int32_t ClampZToWorkArea(int32_t z);

// UZ from a tool length: source 3 after a measurement (machine Z + SURBL2),
// source 1 from the tool table (length of `tool` + SURBL2).
void SetZeroZFromToolLength(int source, int tool);

// 0..255 output value of a spindle speed (rpm), a laser power (percent, UL and
// MCL set) or a dosing value (MCD set).
int SpindleSpeedToPwm(int32_t v);

// Direction of P1 seen from C minus direction of P2 seen from C, in -pi..pi.
double AngleBetweenPoints(double x1, double y1, double xc, double yc, double x2, double y2);

// Slope and intercept of the perpendicular bisector of P1P2 (neither
// horizontal nor vertical).
void PerpendicularBisector(double x1, double y1, double x2, double y2, double& m, double& b);

// Centre of the circle through the three points and the signed sweep from P1
// over P2 to P3 (positive counter-clockwise). False, outputs untouched, when
// the points define no circle.
bool CircleFrom3Points(double x1, double y1, double x2, double y2, double x3, double y3,
                       double& cx, double& cy, double& sweep);
