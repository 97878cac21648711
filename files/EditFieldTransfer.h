// Carrying one typed value into the working copy of one parameter record:
// convert from the display unit, scale to internal units, clamp to the
// record's limits and to the limit that ties it to other records, store the
// working value and give back what the edit shows again.
#pragma once

#include <QVariant>
#include <cstdint>

enum class EditKind {
    Length,        // TakeLengthEdit
    WorkArea,      // TakeWorkAreaEdit
    TableLimit,    // TakeTableLimitEdit
    SpeedX,        // TakeSpeedEditX
    SpeedY,        // TakeSpeedEditY
    SpeedZ,        // TakeSpeedEditZ
    SpeedXY,       // TakeSpeedEditXY
    Axis4Speed,    // TakeAxis4SpeedEdit
    MaxSpeed,      // TakeMaxSpeedEdit
    Hundredths,    // TakeHundredthsEdit
    Integer,       // TakeIntegerEdit
    SpindleLimit,  // TakeSpindleLimitEdit
    SpindleSpeed,  // TakeSpindleSpeedEdit
};

// Stores `typed` (in the edit's unit) as the working value of record `index`
// and returns the value the edit shows afterwards.
QVariant TakeEditValue(EditKind kind, int index, double typed);
// What the edit shows for the record's working value as it stands.
QVariant ShownEditValue(EditKind kind, int index);

// Step-rate ceilings (steps per second) of the connected controller: A for
// the maximum-speed edits, B for the fourth-axis speed edit.
int32_t MaxSpeedStepCeiling();
int32_t Axis4StepCeiling();

