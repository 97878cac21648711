// The six stored work offsets G54..G59 (parameters N1X..N64) and the current
// zero point (UX, UY, UZ, X4U) that all motion is measured from.
#pragma once

#include <cstdint>

#include "ParamIndex.h"

// The current zero point as the position window uses it (micrometres).
struct AxisZero {
    int32_t x = 0, y = 0, z = 0;
};
const AxisZero& CurrentZero();
void SetCurrentZero(int32_t x, int32_t y, int32_t z);
// The current zero point := the parameters UX, UY, UZ.
void TakeZeroFromParameters();

struct WorkOffsetState {
    int32_t selectedZeroPoint = 0;  // which work offset is selected (0..5 for G54..G59)
    AxisZero currentZero;           // CurrentZero()
    // Set while StoreNullpunkt writes into the parameter dialog's edits, whose
    // change handler then leaves the values alone.
    bool storingNullpunkt = false;
    // The zero point changed and the controller has not been sent it yet
    // (ZeroPoint.h).
    bool zeroPointChanged = false;
};
// The program's work offsets.
WorkOffsetState& TheWorkOffsets();
// Work offset n (0..5) is the selected one, as the zero-point buttons show it;
// nothing is applied yet.
void NoteSelectedWorkOffset(int32_t n);

// Parameter index of work offset n (0..5), axis 0..3 (X, Y, Z, 4th).
constexpr int WorkOffsetParam(int n, int axis) { return P_N1X + 4 * n + axis; }

// Makes work offset n the current zero point and logs it.
void SetNullpunkt(int n);
// Stores the current zero point as work offset n.
void StoreNullpunkt(int n);
// Shows all six work offsets in the manual panel, when it exists.
void ShowNullpunkteInManualPanel();
