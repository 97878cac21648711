// Stand-ins for the operation commands, keys, parameter menus, display timers
// and help of the main window until their code is in: each command does
// nothing, the clock counts from its first call, and the 100 ms display timer
// still shows a controller error that waited for a closed message window.
#include <chrono>

#include "Korvant.h"

uint32_t GetMilliClock()
{
    static const auto start = std::chrono::steady_clock::now();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
}

void SetDefaultKeypadKeys() {}
void KorvantKeyDown(TKorvant*, int, Qt::KeyboardModifiers) {}
void KorvantKeyUp(TKorvant*, int, Qt::KeyboardModifiers) {}

void TKorvant::ShowTimerW1Timer() {}
void TKorvant::ShowTimerW2Timer() { ShowDeferredControllerError(); }
void TKorvant::KeyTimerTimer() {}

void TKorvant::Start1Click() {}
void TKorvant::Startab1Click() {}
void TKorvant::StartEinzelschritt1Click() {}
void TKorvant::Referenz1Click() {}
void TKorvant::rehomingClick() {}
void TKorvant::Manuell1Click() {}
void TKorvant::NullpunktXY1Click() {}
void TKorvant::Parken1Click() {}
void TKorvant::sbNullFahrenClick() {}
void TKorvant::sbParkPositionClick() {}
void TKorvant::joystickbtnClick() {}
void TKorvant::joycal1Click() {}
void TKorvant::werkwaehlenbtnClick() {}
void TKorvant::SpannzangebtnClick() {}
void TKorvant::Editor1Click() {}
void TKorvant::DateiInfoClick() {}
void TKorvant::ParameterBtnClick() {}
void TKorvant::Maschine1Click() {}
void TKorvant::Werkzeuge1Click() {}
void TKorvant::Technologie1Click() {}
void TKorvant::Koordinaten1Click() {}
void TKorvant::Sonstige1Click() {}
void TKorvant::Makro1Click() {}
void TKorvant::ParameterFormatClick() {}
void TKorvant::Laden1Click() {}
void TKorvant::ParamSichernalsClick() {}
void TKorvant::MaschineLadenClick() {}
void TKorvant::MaschineSichernClick() {}
void TKorvant::ProfilBtnClick() {}
void TKorvant::paramresetClick() {}
void TKorvant::Steuerung1Click() {}
void TKorvant::SIGNALTEST1Click() {}
void TKorvant::Motortest1Click() {}
void TKorvant::Lasertest1Click() {}
void TKorvant::Laserschneidtest1Click() {}
void TKorvant::flaecheClick() {}
void TKorvant::teachinClick() {}
void TKorvant::CAMbtnClick() {}
void TKorvant::N2DCAM1Click() {}
void TKorvant::HelpBtnClick() {}
void TKorvant::Index1Click() {}
void TKorvant::WasIstNeuClick() {}
void TKorvant::Installationsverzeichnisanzeigen1Click() {}
void TKorvant::Haftung1Click() {}
void TKorvant::UeberKorvant1Click() {}
void TKorvant::bMultipleZeroClick() {}
void TKorvant::cbNextWerkzeugGroupClick() {}
void TKorvant::sbActualFunctionClick() {}
void TKorvant::werkClick(int) {}
