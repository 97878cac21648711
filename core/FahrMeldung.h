// The motion and error message box: a heading and a message line, a Stop
// button that stops what the current program mode does, optional collet and
// manual-jogging buttons, a progress bar, and five LEDs that switch the
// simulated reference inputs of the built-in controller. With Stop hidden and
// OK shown it is the modal error box. Shown modally it goes through the
// operator seam, so scripts and remote answers reach it like every other box;
// this is the box's model, its window lives on the view side.
#pragma once

#include <QString>
#include <memory>

#include "BoxParts.h"
#include "OperatorSeam.h"

class TFahrMeldung : public OperatorBox {
public:
    // The form tags of the window, its heading and its OK button.
    static constexpr int kFormTag = 50004;
    static constexpr int kHeadingTag = 60000;
    static constexpr int kOkTag = 30000;

    TFahrMeldung();
    ~TFahrMeldung() override;

    QString title;                       // window caption
    BoxPart Label1{this};                // heading
    BoxPart Label2{this};                // message line
    BoxPart spannzangebtn{this, QString(), true};  // collet open/close, hidden at first
    BoxPart ManuellBtn{this, QString(), true};     // manual jogging, hidden at first
    BoxPart BitBtn1{this, QStringLiteral("Stop")};  // Stop
    BoxPart BitBtn2{this, QStringLiteral("OK"), true};  // OK of the error box, hidden at first
    BoxPart Image1{this, QString(), true};         // warning picture of the error box
    BoxPart ProgressBar1{this, QString(), true};   // hidden at first
    // The remote acknowledgement: while it runs, the window calls
    // Ms100TimerTimer every 100 ms.
    struct AckTimer {
        bool active = false;
        void start() { active = true; }
        void stop() { active = false; }
        bool isActive() const { return active; }
    } Ms100Timer;

    // The simulated input pins behind the LEDs, in their order on the box.
    static constexpr int kLedPins[5] = {10, 11, 12, 13, 15};
    BoxPart* Led(int pin) const;   // AL10 ... AL15, or null
    // Shows the five LEDs (with their labels "Pin<n>") in the state of the pins.
    void ShowLeds(bool show);

    OperatorBoxKind kind = OperatorBoxKind::Message;
    int number = 0;    // the error code when it is the error box
    int argument = 0;  // and its number argument

    // Shows the box modally; returns 1 for OK, 2 for Stop, or what
    // SetModalResult gave.
    int ShowModal();
    // Ends ShowModal as if a button had been pressed.
    void SetModalResult(int result);
    // True while ShowModal shows the box.
    bool IsShown() const { return m_request.open; }

    // A wait box: shown without a loop of its own, so that it never holds up
    // whoever shows it or a box opened after it, and taken off by whoever
    // waits (HideWaiting) or by its OK, which the wait box always offers.
    bool waitBox = false;
    void ShowWaiting();
    void HideWaiting();
    bool IsWaiting() const { return m_waiting; }
    // The Stop (BitBtn1) and OK (BitBtn2) buttons as their window presses them.
    void PressStop();
    void PressOk();
    // Esc in the window: stops by mode and ends the box when Stop is shown.
    void EscapePressed();

    // The handlers, callable without a display.
    void StopButtonClick();
    void FormKeyDown(int key);
    void spannzangebtnClick();
    void ManuellBtnClick();
    void AL10Click(int pin);
    void Ms100TimerTimer();

private:
    OperatorRequest m_request;
    bool m_waiting = false;
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);  // for its own deferred calls
    std::unique_ptr<BoxPart> m_leds[5];
};

struct MessageWindows {
    TFahrMeldung* errorBox = nullptr;  // the open error box, or null
    // The wait window of the sequences and the homing's second window; null
    // while none exists. Whoever puts one in frees it, through the functions
    // below.
    TFahrMeldung* fahrMeldung = nullptr;
    TFahrMeldung* refFahrMeldung = nullptr;
    bool messageBoxOpen = false;       // a modal message window exists
};
// The program's open message windows.
MessageWindows& TheMessageWindows();

// The windows of other folders change the slots through these.
// A box that is not a TFahrMeldung (a welcome picture) counts as a modal
// message window while it exists.
void NoteMessageBoxOpen(bool open);
// Names the box as the open error box; its destructor forgets it again.
void NameErrorBox(TFahrMeldung* box);
// Puts a new window into the sequence window's slot; one already there is
// left to whoever made it.
TFahrMeldung& PutSequenceWindow();
// Frees the window in the sequence window's slot and empties it.
void FreeSequenceWindow();
// Frees `window` when the slot still holds it, and empties the slot.
void FreeSequenceWindowIfCurrent(TFahrMeldung* window);
// The homing's second window: the operator confirms the differences found.
void ConfirmHomingDifferences(const QString& title, const QString& text);
