// Conversions between axis steps and user units.
#pragma once

#include <cstdint>

int32_t StepsToUnits(int32_t steps, int axis);
int32_t UnitsToSteps(int32_t units, int axis);
