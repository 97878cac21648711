// Carrying one typed value into the working copy of one parameter record:
// convert from the display unit, scale to internal units, clamp to the
// record's limits and to the limit that ties it to other records, store the
// working value and give back what the edit shows again.
#pragma once

#include <QVariant>
#include <cstdint>

class TVarEdit;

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

// The edit helpers of the dialogs: read the edit, store, show the stored
// value again. A value that is no number reports error 7 and keeps the old one.
void TakeEdit(EditKind kind, TVarEdit* edit, int index);
inline void TakeLengthEdit(TVarEdit* e, int i) { TakeEdit(EditKind::Length, e, i); }
inline void TakeWorkAreaEdit(TVarEdit* e, int i) { TakeEdit(EditKind::WorkArea, e, i); }
inline void TakeTableLimitEdit(TVarEdit* e, int i) { TakeEdit(EditKind::TableLimit, e, i); }
inline void TakeSpeedEditX(TVarEdit* e, int i) { TakeEdit(EditKind::SpeedX, e, i); }
inline void TakeSpeedEditY(TVarEdit* e, int i) { TakeEdit(EditKind::SpeedY, e, i); }
inline void TakeSpeedEditZ(TVarEdit* e, int i) { TakeEdit(EditKind::SpeedZ, e, i); }
inline void TakeSpeedEditXY(TVarEdit* e, int i) { TakeEdit(EditKind::SpeedXY, e, i); }
inline void TakeAxis4SpeedEdit(TVarEdit* e, int i) { TakeEdit(EditKind::Axis4Speed, e, i); }
inline void TakeMaxSpeedEdit(TVarEdit* e, int i) { TakeEdit(EditKind::MaxSpeed, e, i); }
inline void TakeHundredthsEdit(TVarEdit* e, int i) { TakeEdit(EditKind::Hundredths, e, i); }
inline void TakeIntegerEdit(TVarEdit* e, int i) { TakeEdit(EditKind::Integer, e, i); }
inline void TakeSpindleLimitEdit(TVarEdit* e, int i) { TakeEdit(EditKind::SpindleLimit, e, i); }
inline void TakeSpindleSpeedEdit(TVarEdit* e, int i) { TakeEdit(EditKind::SpindleSpeed, e, i); }
