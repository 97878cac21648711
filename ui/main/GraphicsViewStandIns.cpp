// Stand-ins for the graphics view until it is in: no view is built (OpenGl
// stays null, so nothing is drawn), the view state has nothing to reset, and
// the view buttons do nothing.
#include "Korvant.h"

void InitGraphicsView(TKorvant*, bool) {}
void FreeGraphicsView(TKorvant* form) { form->JobLoaded = false; }
void ResetViewState(TKorvant* form) { form->GraphicsBusy = true; }
void CalcViewExtents(TKorvant*) {}

void TKorvant::ansichtbtnClick() {}
void TKorvant::vollbtnClick() {}
void TKorvant::zoombtnClick() {}
void TKorvant::sbOrbitClick() {}
void TKorvant::cbMoveClick() {}
void TKorvant::posbtnClick() {}
void TKorvant::movebtnClick() {}
void TKorvant::sbDrehenObenClick() {}
void TKorvant::sbScaleClick() {}
void TKorvant::sbWinkelSkalierungClick() {}
void TKorvant::acenterbtnClick() {}
void TKorvant::a90btnClick() {}
void TKorvant::a100btnClick() {}
void TKorvant::aundobtnClick() {}
void TKorvant::sbBackColorClick() {}
void TKorvant::sbGitterClick() {}
void TKorvant::sbZAxisClick() {}
