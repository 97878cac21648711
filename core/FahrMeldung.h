// The motion and error message box: a heading and a message line, a Stop
// button that stops what the current program mode does, optional collet and
// manual-jogging buttons, a progress bar, and five LEDs that switch the
// simulated reference inputs of the built-in controller. With Stop hidden and
// OK shown it is the modal error box. Shown modally it goes through the
// operator seam, so scripts and remote answers reach it like every other box.
#pragma once

#include <QDialog>

#include "OperatorSeam.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

class TFahrMeldung : public QDialog {
public:
    explicit TFahrMeldung(QWidget* owner = nullptr);
    ~TFahrMeldung() override;

    QLabel* Label1;        // heading
    QLabel* Label2;        // message line
    QPushButton* spannzangebtn;  // collet open/close, hidden at first
    QPushButton* ManuellBtn;     // manual jogging, hidden at first
    QPushButton* BitBtn1;  // Stop
    QPushButton* BitBtn2;  // OK of the error box, hidden at first
    QLabel* Image1;        // warning picture of the error box, hidden at first
    QProgressBar* ProgressBar1;  // hidden at first
    QTimer* Ms100Timer;    // remote acknowledgement, disabled at first

    // The simulated input pins behind the LEDs, in their order on the box.
    static constexpr int kLedPins[5] = {10, 11, 12, 13, 15};
    QPushButton* Led(int pin) const;        // AL10 ... AL15, or null
    QLabel* LedLabel(int pin) const;        // LAL10 ... LAL15, or null
    // Shows the five LEDs (with their labels) in the state of the pins.
    void ShowLeds(bool show);

    OperatorBoxKind kind = OperatorBoxKind::Message;
    int number = 0;    // the error code when it is the error box
    int argument = 0;  // and its number argument

    // Shows the box modally; returns 1 for OK, 2 for Stop, or what
    // SetModalResult gave.
    int ShowModal();
    // Ends ShowModal as if a button had been pressed.
    void SetModalResult(int result);

    // The handlers, callable without a display.
    void StopButtonClick();
    void FormKeyDown(int key);
    void spannzangebtnClick();
    void ManuellBtnClick();
    void AL10Click(int pin);
    void Ms100TimerTimer();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    OperatorRequest m_request;
    QPushButton* m_leds[5];
    QLabel* m_ledLabels[5];
};

extern TFahrMeldung* g_ErrorBox;  // the open error box, or null
// The wait window of the sequences and the homing's second window; null while
// none exists. Whoever creates one frees it and clears the slot.
extern TFahrMeldung* FahrMeldung;
extern TFahrMeldung* RefFahrMeldung;
extern bool g_MessageBoxOpen;     // a modal message window exists
// Stop request for long computations (job loader, contour optimiser).
extern bool g_AbortRequested;
