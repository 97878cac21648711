// The edit helpers of the dialogs over the working copy of the parameters.
#pragma once

#include "files/EditFieldTransfer.h"

class TVarEdit;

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
