// Commanded positions of the axes, kept in steps and in micrometres so that a
// change of resolution keeps the position the operator set.
#pragma once

#include <cstdint>

extern int32_t g_AxisSteps[4];
extern int32_t g_AxisUnits[4];
// Step counts by which the last homing runs found the reference switch away
// from where it was expected.
extern int32_t g_ReferenceDeviation[4];
