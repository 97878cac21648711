// Relative moves of up to four axes become ramped step entries: backlash, leading
// axis, speed and ramp preparation, and the integer step distribution.
#pragma once

#include <cstdint>

extern int g_SpeedIndex;                 // speed entry (0..399) of the next move
extern uint32_t aktmdauer0123[4];
extern int g_RampSpan, g_RampFreqSpan, g_RadiusSpan;
extern int32_t g_AxisAccelerationLimit[3];
extern bool g_LastMoveNegative[4];
extern int g_StoredXYCount;              // larger X/Y count of the path-length factor

void FahreRelativ(int32_t* dx, int32_t* dy, int32_t* dz, int32_t* du, uint8_t newMove);
void PrepareSpeedAndRamps(int speedIndex, int leadAxis);
int PathLengthFactor(int32_t a, int32_t b);
void ApplyPathLengthFactor(int32_t a, int32_t b);
// Builds the period list of one ramp set (slowest last before the reversal);
// returns the number of entries.
int BuildRampList(uint32_t* list, int axis);
// The fixed ramp shapes 1-3 and the loaded table 4: entry i, 0 counting as 1.
int RampShapeEntry(int table, int i);

