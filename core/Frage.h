// The question box, as far as the dispatcher needs it: asks a numbered question
// through the operator seam with OK, no and cancel, and keeps MODE_QUESTION on
// the mode stack while it is open.
#pragma once

#include <QString>

#include "OperatorSeam.h"

class QObject;

class TFrage {
public:
    explicit TFrage(QObject* owner = nullptr);
    ~TFrage();

    // Asks question n; returns 1 (OK or yes), 7 (no) or 2 (cancel).
    int Frage(int n);
    // Presses button 1 (OK), 2 (no) or 3 (cancel) of the open box while
    // MODE_QUESTION is current; any other value presses OK.
    void PressButton(int button);

private:
    OperatorRequest m_request;
    bool m_pushedMode = false;
};

// The box in use, set by whoever asks.
extern TFrage* Frage;
