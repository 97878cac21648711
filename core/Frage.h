// The question box: asks one of the numbered questions 1 to 29 through the
// operator seam with OK (yes), no and cancel, and keeps MODE_QUESTION on the
// mode stack while it is open.
#pragma once

#include <QString>

#include "OperatorSeam.h"

class QObject;

class TFrage : public OperatorBox {
public:
    explicit TFrage(QObject* owner = nullptr);
    ~TFrage() override;

    // Texts a caller may set before asking (questions 10 and 25 rely on it).
    QString LFrage = QStringLiteral("Zuerst Referenzfahrt durchführen ?");
    QString Label2;
    // The caller disables the No button before asking (homing under FORCEHOM).
    bool NoDisabled = false;

    // Asks question n; returns 1 (OK or yes), 7 (no) or 2 (cancel).
    int Frage(int n);
    // Presses button 1 (OK), 2 (no) or 3 (cancel) of the open box while
    // MODE_QUESTION is current, only when that button is visible; any other
    // value presses OK. Does nothing when the box is not open.
    void PressButton(int button);
    // Ends the open box with `result` (1, 7 or 2) as the keypads and the
    // controller's keys answer it; does nothing when the box is not open.
    void Answer(int result);
    bool IsOpen() const { return m_request.open; }
    // A key of the keyboard or of an external keypad (USBKEYPAD) while the box
    // is open; `focusedResult` names the button that has the focus. True when
    // it was handled. F1 opens the help page.
    bool HandleKey(int key, int focusedResult = OPERATOR_OK);

    // The box as it was asked last (texts, buttons and their places), and
    // the point size of its lines (0: the design size).
    const OperatorRequest& Request() const { return m_request; }
    OperatorRequest& Request() { return m_request; }
    int FontSize() const { return m_fontSize; }

private:
    OperatorRequest m_request;
    int m_fontSize = 0;
    bool m_pushedMode = false;
    TFrage* m_outer = nullptr;  // the box that was TheQuestionBoxes().frage before this one opened
};

struct QuestionBoxes {
    // The box in use, set by whoever asks; an open box names itself here while it
    // is open and gives the place back to the box it nested in when it closes.
    TFrage* frage = nullptr;
};
// The program's question box in use.
QuestionBoxes& TheQuestionBoxes();
// Names `box` (or none) as the box in use; returns the box named before, for
// the caller to give the place back to.
TFrage* UseQuestionBox(TFrage* box);

// Places of OK, no and cancel (design left edges) for the visible buttons.
void ArrangeQuestionButtons(OperatorRequest& request);

// F1 in a box: the help page <help folder>/<tag>.pdf, else Korvant.pdf in the
// program folder, else question 17.
void OpenFormHelp(int tag);

// "%hu".
QString UShortToText(unsigned short value);
