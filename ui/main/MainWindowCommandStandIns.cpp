// Stand-ins for main-window commands whose code is not in yet: the parameter
// and setup file commands, the laser tests, the About box, the release notes
// and the view-bar commands do nothing; the 2D-CAM menu item and the zero and
// park buttons do what their twins do.
#include "Korvant.h"

#include <QAction>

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
void TKorvant::sbActualFunctionClick() {}
// The two-point angle and scale measurement is not in yet.
void TKorvant::sbWinkelSkalierungClick() {}
void TKorvant::N2DCAM1Click() { CAMbtnClick(); }
void TKorvant::sbNullFahrenClick() { NullpunktXY1Click(SENDER_TOOLBAR); }
void TKorvant::sbParkPositionClick() { Parken1Click(SENDER_TOOLBAR); }

// Commands whose window or program mode is not in yet stay in their menus and
// tool bars but cannot be chosen; a name leaves this list when its code lands.
void DisableCommandsNotBuilt(TKorvant* form)
{
    static const char* const kNames[] = {
        "Startab1", "Manuell1", "ManuellBtn", "JoystickFahren1", "joystickbtn", "joycal1",
        "Werkzeugwaehlen1", "werkwaehlenbtn", "flaeche", "teachin", "Steuerung1", "SIGNALTEST1",
        "Motortest1", "DateiInfo", "Laden1", "ParamSichernals", "MaschineLaden", "MaschineSichern",
        "Lasertest1", "Laserschneidtest1", "WasIstNeu", "Installationsverzeichnisanzeigen1",
        "UeberKorvant1", "InfoBtn", "ProfilBtn", "sbActualFunction"};
    for (const char* name : kNames) {
        const QString objectName = QString::fromLatin1(name);
        if (auto* a = form->findChild<QAction*>(objectName))
            a->setEnabled(false);
        else if (auto* w = form->findChild<QWidget*>(objectName))
            w->setEnabled(false);
    }
}
