// The motion and error message box, as far as the error reporter needs it: a
// heading, a message line, a Stop and an OK button and the 100 ms timer. It
// shows itself through the operator seam, so scripts and remote answers reach
// it like every other box.
#pragma once

#include <QDialog>

#include "OperatorSeam.h"

class QLabel;
class QPushButton;
class QTimer;

class TFahrMeldung : public QDialog {
public:
    explicit TFahrMeldung(QWidget* owner = nullptr);
    ~TFahrMeldung() override;

    QLabel* Label1;        // heading
    QLabel* Label2;        // message line
    QPushButton* BitBtn1;  // Stop
    QPushButton* BitBtn2;  // OK of the error box, hidden at first
    QLabel* Image1;        // warning picture of the error box, hidden at first
    QTimer* Ms100Timer;    // remote acknowledgement, disabled at first

    OperatorBoxKind kind = OperatorBoxKind::Message;
    int number = 0;    // the error code when it is the error box
    int argument = 0;  // and its number argument

    // Shows the box modally; returns 1 for OK, 2 for Stop, or what
    // SetModalResult gave.
    int ShowModal();
    // Ends ShowModal as if a button had been pressed.
    void SetModalResult(int result);

private:
    OperatorRequest m_request;
};

extern TFahrMeldung* g_ErrorBox;  // the open error box, or null
extern bool g_MessageBoxOpen;     // a modal message window exists
