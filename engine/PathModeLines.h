// Axis fields of the path-mode move lines. A line is read completely before any
// axis target changes, so a rejected line moves nothing.
#pragma once
#include <cstdint>

struct PathAxisField {
    int axis;        // 0 X, 1 Y, 2 Z, 3 U
    bool absolute;   // upper-case letter
    int32_t value;
    bool fits;       // the digits fit 32 bits
};

constexpr int PATH_MAX_FIELDS = 48;

// Reads the comma-separated axis fields of text (empty fields are skipped).
// Returns 0, or 12 when a field does not start with an axis letter (nothing is
// returned then); *count receives the number of fields.
int ReadPathAxisFields(const char* text, PathAxisField fields[PATH_MAX_FIELDS], int* count);

// Advances the commanded positions by the fields, in user units (units true)
// or steps, and gives each axis's delta in steps (an axis given twice moves by
// its last field's delta while its commanded position took all of them).
// False, with nothing changed, when a target or a move is beyond what the
// engine can hold.
bool ApplyPathAxisFields(const PathAxisField* fields, int count, bool units, int32_t axisSteps[4],
                         int32_t axisUnits[4], int32_t delta[4]);
