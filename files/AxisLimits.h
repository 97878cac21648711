// Rules that tie committed speed values to the axes' maximum speeds.
#pragma once

#include <cstdint>

// Homing, manual and rapid speeds of X, Y, Z at most the axis maximum; the
// start speed at most a fifth of it.
void ClampAxisSpeeds();
// Plunge and lift speeds of tools 1..10 at most GMZ, feed at most max(GMX, GMY).
void ClampToolSpeeds();

// Common values for older controllers that know one speed set for all axes,
// as ComputeCommonAxisLimits left them.
struct CommonAxisLimits {
    int32_t maxSpeed = 0;
    int32_t ramp = 0;
    int32_t startSpeed = 0;
};
CommonAxisLimits& TheCommonAxisLimits();
void ComputeCommonAxisLimits();
