// The two 100 ms display timers. They run from the GUI thread's event loop,
// also inside modal loops, so the sequences' message windows are shown and
// freed here while their program modes keep running in the main tick.
#include "KorvantOperations.h"

#include "KorvantNeeds.h"
#include "core/ProgramMode.h"
#include "ui/manual/ManualMode.h"
#include "ui/tests/SonderFunctions.h"


void TKorvantOperations::ShowTimerW1Timer()
{
    CloseWerkwahlInfo();
    CloseJobMessage();
    if (TheMainWindowFlags().settingDialogRequest == 2) {
        TheMainWindowFlags().settingDialogRequest = 1;
        ProfilBtnClick(SENDER_APPLICATION);
    }
    EnsureWindowTitle();
    // A homing asked for by the manual panel waits until the panel has gone
    // and manual mode has left the stack: this timer also runs inside the
    // panel's modal loop, and a homing started there would be refused or run
    // on top of manual mode.
    if (DeferredHoming && !TheForms().ManuellPanel && !ModeOnStack(MODE_MANUAL)) {
        DeferredHoming = false;
        Referenz1Click(SENDER_MAIN_WINDOW);
    }
    // A start asked for by the manual panel waits until the panel has gone
    // and more than ten ticks have passed.
    if (DeferredStart && !TheForms().ManuellPanel && DeferredStartTicks > 10) {
        DeferredStart = false;
        Start1Click(SENDER_MAIN_WINDOW);
        return;
    }
    if (DeferredStart)
        ++DeferredStartTicks;
}

void TKorvantOperations::ShowTimerW2Timer()
{
    ShowPendingLinkError();
    CloseWelcomeScreen();
    CloseReferenzMessage();
    ClosePosfahrMessage();
    UpdatePlotPanel();
    SonderCloseFinishedForms();
    RunJoystickCalibrationModal();
    RunJoystickPanelModal();
}
