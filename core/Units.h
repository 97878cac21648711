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

// Length of the reference tool (micrometres); 0 at start.
extern int32_t g_RefToolLength;

// The tool the job run is using. The job run installs its own provider; until
// then the job tool is 0, which leaves Z uncompensated.
extern int32_t (*g_JobToolProvider)();
int32_t GetJobToolForLength();

// z corrected by the length of the job's tool against the reference tool.
int32_t ApplyJobToolLength(int32_t z);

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
