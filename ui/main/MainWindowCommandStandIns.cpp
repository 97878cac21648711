// Stand-ins for main-window commands whose code is not in yet: the parameter
// and setup file commands, the laser tests, the About box, the release notes
// and the view-bar commands do nothing; the 2D-CAM menu item and the zero and
// park buttons do what their twins do.
#include "Korvant.h"

void TKorvant::DateiInfoClick() {}
void TKorvant::Laden1Click() {}
void TKorvant::ParamSichernalsClick() {}
void TKorvant::MaschineLadenClick() {}
void TKorvant::MaschineSichernClick() {}
void TKorvant::Lasertest1Click() {}
void TKorvant::Laserschneidtest1Click() {}
void TKorvant::WasIstNeuClick() {}
void TKorvant::Installationsverzeichnisanzeigen1Click() {}
void TKorvant::UeberKorvant1Click() {}
void TKorvant::bMultipleZeroClick() {}
void TKorvant::cbNextWerkzeugGroupClick() {}
void TKorvant::sbActualFunctionClick() {}
void TKorvant::N2DCAM1Click() { CAMbtnClick(); }
void TKorvant::sbNullFahrenClick() { NullpunktXY1Click(SENDER_TOOLBAR); }
void TKorvant::sbParkPositionClick() { Parken1Click(SENDER_TOOLBAR); }
