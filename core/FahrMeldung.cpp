/*
 * Runs the operator's message box in two ways. ShowModal copies the labels and buttons into a
 * request and returns the answer it is closed with; ShowWaiting puts the box up without a request
 * until HideWaiting or OK takes it down. Stop and Escape also reach the stop of the current mode.
 * MessageWindows, a part of the current program root, holds the pointers through which other code
 * finds the boxes.
 */
#include "FahrMeldung.h"
#include "ProgramRoot.h"

#include <QTimer>

#include "CommandRequest.h"
#include "Views.h"
#include "ModeRegistry.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "Registry.h"
#include "RemoteControl.h"
#include "Startup.h"

MessageWindows& TheMessageWindows()
{
    return ProgramRoot::Current().Part<MessageWindows>();
}

void NoteMessageBoxOpen(bool open) { TheMessageWindows().messageBoxOpen = open; }

void NameErrorBox(TFahrMeldung* box) { TheMessageWindows().errorBox = box; }

TFahrMeldung& PutSequenceWindow()
{
    TheMessageWindows().fahrMeldung = new TFahrMeldung;
    return *TheMessageWindows().fahrMeldung;
}

void FreeSequenceWindow()
{
    delete TheMessageWindows().fahrMeldung;
    TheMessageWindows().fahrMeldung = nullptr;
}

// The pointers are only compared, so a window that has since been replaced is neither used nor
// deleted through an outdated pointer.
void FreeSequenceWindowIfCurrent(TFahrMeldung* window)
{
    if (TheMessageWindows().fahrMeldung != window)
        return;
    delete window;
    TheMessageWindows().fahrMeldung = nullptr;
}

// With BitBtn1 hidden, Escape does not close the box. The pointer stays set during the modal call,
// so the window can be reached while it is shown.
void ConfirmHomingDifferences(const QString& title, const QString& text)
{
    TheMessageWindows().refFahrMeldung = new TFahrMeldung;
    TheMessageWindows().refFahrMeldung->Label1.setText(title);
    TheMessageWindows().refFahrMeldung->Label2.setText(text);
    TheMessageWindows().refFahrMeldung->BitBtn1.hide();
    TheMessageWindows().refFahrMeldung->BitBtn2.show();
    TheMessageWindows().refFahrMeldung->ShowModal();
    delete TheMessageWindows().refFahrMeldung;
    TheMessageWindows().refFahrMeldung = nullptr;
}

namespace {

constexpr int KEY_ENTER = 13, KEY_ESC = 27;

// Stop and Escape stop the current mode by its record.
void StopByMode(bool byEscape) { StopCurrentMode(byEscape ? StopCause::Escape : StopCause::StopButton); }

} // namespace

TFahrMeldung::TFahrMeldung()
{
    // The flag goes up at construction, before the box is shown, and the destructor takes it down.
    TheMessageWindows().messageBoxOpen = true;
    // The captions the window's design takes from the text table.
    title = TagText(kFormTag);
    Label1.setText(TagText(kHeadingTag));
    BitBtn2.setText(ButtonTagText(kOkTag));
    for (int i = 0; i < 5; ++i) {
        const int pin = kLedPins[i];
        m_leds[i] = std::make_unique<BoxPart>(this, QStringLiteral("Pin%1").arg(pin), true);
        m_leds[i]->onClick = [this, pin] { AL10Click(pin); };
    }
    BitBtn1.onClick = [this] { PressStop(); };
    BitBtn2.onClick = [this] { PressOk(); };
    spannzangebtn.onClick = [this] { spannzangebtnClick(); };
    ManuellBtn.onClick = [this] { ManuellBtnClick(); };
}

TFahrMeldung::~TFahrMeldung()
{
    // Only its own entry is cleared, so destroying another box leaves a shown error box reachable.
    if (TheMessageWindows().errorBox == this)
        TheMessageWindows().errorBox = nullptr;
    TheMessageWindows().messageBoxOpen = false;
}

BoxPart* TFahrMeldung::Led(int pin) const
{
    for (int i = 0; i < 5; ++i)
        if (kLedPins[i] == pin)
            return m_leds[i].get();
    return nullptr;
}

void TFahrMeldung::ShowLeds(bool show)
{
    for (int i = 0; i < 5; ++i) {
        const bool on = TheViews().SimInputPin(kLedPins[i]);
        m_leds[i]->setChecked(on);
        m_leds[i]->setVisible(show);
    }
}

// Texts and button visibility are copied at the call, so they must be set beforehand. Without a
// visible BitBtn1, as in an error box, escapeResult is OPERATOR_NONE.
int TFahrMeldung::ShowModal()
{
    m_request = OperatorRequest();
    m_request.kind = kind;
    m_request.number = number;
    m_request.argument = argument;
    m_request.title = title;
    m_request.heading = Label1.text();
    m_request.text = Label2.text();
    m_request.buttons = {{OPERATOR_CANCEL, BitBtn1.text(), !BitBtn1.isHidden()},
                         {OPERATOR_OK, BitBtn2.text(), !BitBtn2.isHidden()}};
    m_request.escapeResult = BitBtn1.isHidden() ? OPERATOR_NONE : OPERATOR_CANCEL;
    m_request.box = this;
    return AskOperator(m_request);
}

void TFahrMeldung::SetModalResult(int result) { Operator().Close(m_request, result); }

void TFahrMeldung::ShowWaiting()
{
    if (m_waiting)
        return;
    m_waiting = true;
    blocksInput = true;
    Operator().Show(*this);
}

void TFahrMeldung::HideWaiting()
{
    if (!m_waiting)
        return;
    m_waiting = false;
    Operator().Hide(*this);
}

void TFahrMeldung::PressStop()
{
    // The mode's stop runs first; the check after it skips a request that the stop has already
    // ended.
    StopButtonClick();
    if (m_request.open)
        Operator().Close(m_request, OPERATOR_CANCEL);
}

void TFahrMeldung::PressOk()
{
    TheViews().MarkDialogClick();
    if (m_waiting) {
        // The click comes from the window itself: it goes once the click has
        // returned, unless the box went first.
        const std::weak_ptr<int> alive = m_alive;
        QTimer::singleShot(0, [this, alive] {
            if (alive.lock())
                HideWaiting();
        });
        return;
    }
    if (m_request.open)
        Operator().Close(m_request, OPERATOR_OK);
}

void TFahrMeldung::EscapePressed()
{
    // The mode is stopped even when BitBtn1 is hidden; only closing the box depends on that
    // button.
    FormKeyDown(KEY_ESC);
    if (!BitBtn1.isHidden() && m_request.open)
        Operator().Close(m_request, OPERATOR_CANCEL);
}

void TFahrMeldung::StopButtonClick() { StopByMode(false); }

void TFahrMeldung::FormKeyDown(int key)
{
    // Layout 3 holds Enter in its keypad's Enter slot.
    const bool keypadEnter = Param(P_USBKEYPAD) == 3 && key == KEY_ENTER;
    // With parameter value 3, key 13 counts like key 27. Both pass StopCause::Escape, so neither
    // aborts a computation behind an open question, which needs StopCause::StopButton.
    if (key == KEY_ESC || keypadEnter)
        StopByMode(true);
}

void TFahrMeldung::spannzangebtnClick()
{
    RequestControllerCommand(CMD_COLLET);
}

void TFahrMeldung::ManuellBtnClick() { Zustand(ZUSTAND_PUSH, MODE_MANUAL); }

void TFahrMeldung::AL10Click(int pin)
{
    BoxPart* led = Led(pin);
    if (!led)
        return;
    // Toggle the LED; the simulated pin and the engine panel follow it.
    const bool on = !led->isChecked();
    led->setChecked(on);
    TheViews().SetSimInputPin(pin, on);
}

void TFahrMeldung::Ms100TimerTimer()
{
    if (Param(P_REGCONTROL) == 0)
        return;
    int32_t ack = 0;
    if (RegistryRead(REG_ERROR_QUIT, &ack) && ack > 0) {
        // The value goes back to 0 before the box closes, so an acknowledgement of 1 is not taken
        // again for a later box. A failed read or a 0 leaves this box waiting.
        Ms100Timer.stop();
        RegistryWrite(REG_ERROR_QUIT, 0);
        CloseErrorBox();
    }
}
