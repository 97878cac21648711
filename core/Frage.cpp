/*
 * Asks the operator one of the numbered questions and returns the button result. Frage fills a
 * request from a table row and the caller's texts, hands it to AskOperator and waits there;
 * PressButton, Answer and HandleKey end that wait by closing the same request. The slot in
 * TheQuestionBoxes works as a chain: an opening box remembers the one before it and puts it back
 * on closing. MODE_QUESTION is pushed and popped around the wait in the same nested way.
 */
#include "Frage.h"
#include "ProgramRoot.h"

#include <QFileInfo>

#include "Views.h"
#include "FahrMeldung.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "Startup.h"
#include "Texts.h"

QuestionBoxes& TheQuestionBoxes()
{
    return ProgramRoot::Current().Part<QuestionBoxes>();
}

TFrage* UseQuestionBox(TFrage* box)
{
    TFrage* const before = TheQuestionBoxes().frage;
    TheQuestionBoxes().frage = box;
    return before;
}

namespace {

enum ButtonShow : uint8_t { SHOWN, HIDDEN, DISABLED };

// OK has no column because no row can hide or disable it.
struct QuestionRow {
    int number;
    int captionId;       // section 5
    int section1, id1;   // LFrage; -1: the caller's text
    int section2, id2;   // Label2; -1: the caller's (or none)
    ButtonShow no, cancel;
    int fontSize;        // 0: the design size
};

constexpr int CALLER = -1;

// Row 11, for example, takes its heading from section 5, text 108 and its message from section 6,
// text 109; no is visible but greyed, cancel is usable, so Esc answers cancel.
constexpr QuestionRow kQuestions[] = {
    {1, 0, 6, 46, CALLER, 0, SHOWN, SHOWN, 0},
    {2, 0, 6, 61, CALLER, 0, SHOWN, SHOWN, 0},
    {3, 0, 6, 20, CALLER, 0, SHOWN, SHOWN, 0},  // cancel disabled with FORCEHOM
    {4, 0, 6, 101, CALLER, 0, SHOWN, SHOWN, 0},
    {5, 0, 6, 132, CALLER, 0, SHOWN, SHOWN, 0},
    {6, 0, 6, 68, CALLER, 0, SHOWN, SHOWN, 0},
    {7, 0, 6, 69, CALLER, 0, SHOWN, SHOWN, 0},
    {8, 0, 6, 128, CALLER, 0, SHOWN, SHOWN, 0},
    {9, 0, 6, 46, CALLER, 0, SHOWN, SHOWN, 0},
    {10, 0, CALLER, 0, 6, 72, SHOWN, HIDDEN, 0},
    {11, 0, 5, 108, 6, 109, DISABLED, SHOWN, 0},
    {12, 0, 6, 119, CALLER, 0, SHOWN, SHOWN, 0},
    {13, 0, 6, 24, CALLER, 0, SHOWN, SHOWN, 0},
    {14, 0, 6, 123, CALLER, 0, DISABLED, SHOWN, 0},
    {15, 0, 6, 163, 6, 164, HIDDEN, HIDDEN, 0},
    {16, 0, 7, 42, 7, 43, HIDDEN, HIDDEN, 0},
    {17, 4, 7, 44, CALLER, 0, HIDDEN, HIDDEN, 0},  // a message: OK only
    {18, 0, 4, 403, CALLER, 0, SHOWN, SHOWN, 0},
    {19, 0, 4, 404, CALLER, 0, HIDDEN, HIDDEN, 0},
    {20, 4, 4, 411, CALLER, 0, HIDDEN, HIDDEN, 0},
    {21, 4, 6, 168, CALLER, 0, HIDDEN, HIDDEN, 0},
    {22, 4, 4, 424, CALLER, 0, SHOWN, HIDDEN, 0},
    {23, 4, 6, 169, CALLER, 0, SHOWN, HIDDEN, 0},
    {24, 4, 4, 442, CALLER, 0, HIDDEN, HIDDEN, 0},
    {25, 4, CALLER, 0, CALLER, 0, HIDDEN, SHOWN, 0},
    {26, 4, 4, 447, 4, 448, SHOWN, SHOWN, 0},
    {27, 4, 6, 174, CALLER, 0, HIDDEN, HIDDEN, 0},
    {28, 4, 4, 458, CALLER, 0, HIDDEN, HIDDEN, 12},
    {29, 4, 6, 181, 6, 182, HIDDEN, HIDDEN, 12},
};

// Null for a number without a row; Frage then keeps the caller's texts, title 0 and the design
// font size.
const QuestionRow* FindQuestion(int n)
{
    for (const QuestionRow& row : kQuestions)
        if (row.number == n)
            return &row;
    return nullptr;
}

// DISABLED leaves the button visible, so it still takes its place when the buttons are arranged.
void Apply(OperatorButton& button, ButtonShow show)
{
    button.visible = show != HIDDEN;
    button.enabled = show == SHOWN;
}

// Keys of the keypads.
constexpr int KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_ESC = 27, KEY_SPACE = 32, KEY_RIGHT = 39,
              KEY_P = 80, KEY_NUMPAD6 = 102, KEY_F1 = 112, KEY_F3 = 114;


} // namespace

QString UShortToText(unsigned short value) { return QString::number(value); }

void ArrangeQuestionButtons(OperatorRequest& request)
{
    OperatorButton* ok = nullptr;
    OperatorButton* no = nullptr;
    OperatorButton* cancel = nullptr;
    for (OperatorButton& b : request.buttons) {
        if (b.result == OPERATOR_OK) ok = &b;
        if (b.result == OPERATOR_NO) no = &b;
        if (b.result == OPERATOR_CANCEL) cancel = &b;
    }
    // Hidden buttons must still be in the list: with one of the three missing, no place is set at
    // all.
    if (!ok || !no || !cancel)
        return;
    const bool o = ok->visible, n = no->visible, c = cancel->visible;
    ok->left = 89, no->left = 184, cancel->left = 278;  // design places
    // All three, or OK with cancel, keep the design places. Question 10 shows OK and no, which
    // move to 120 and 240; question 25 shows OK and cancel, which stay at 89 and 278.
    if (o && n && !c)
        ok->left = 120, no->left = 240;
    else if (o && !n && !c)
        ok->left = 184;
    else if (!o && n && c)
        no->left = 120, cancel->left = 240;
    else if (!o && n && !c)
        no->left = 184;
    else if (!o && !n && c)
        cancel->left = 184;
}

void OpenFormHelp(int tag)
{
    // The folder is joined without a separator, so helpDir has to end with one; the same holds for
    // programDir below.
    const QString page = TheStartup().helpDir + QString::number(tag) + QStringLiteral(".pdf");
    if (QFileInfo::exists(page)) {
        ShellOpenFile(page);
        return;
    }
    const QString manual = TheStartup().programDir + QStringLiteral("Korvant.pdf");
    if (QFileInfo::exists(manual)) {
        ShellOpenFile(manual);
        return;
    }
    // The help box nests in the box that asked: it names itself in TheQuestionBoxes().frage while
    // it is open and gives the place back when it closes.
    TFrage help;
    help.Frage(17);
}

TFrage::TFrage(QObject*) { TheMessageWindows().messageBoxOpen = true; }

TFrage::~TFrage()
{
    // A remote press must never find a freed box.
    if (TheQuestionBoxes().frage == this)
        TheQuestionBoxes().frage = m_outer;
    TheMessageWindows().messageBoxOpen = false;
}

int TFrage::Frage(int n)
{
    // Cleared before the box opens, so that a value left from an earlier box is not still standing
    // for this one.
    RegistryWrite(REG_ERROR_QUIT, 0);
    // A question nested in another finds the mode already current and neither pushes nor pops it,
    // so closing the inner box leaves the outer one in MODE_QUESTION.
    m_pushedMode = Zustand(ZUSTAND_REQUEST) != MODE_QUESTION;
    if (m_pushedMode)
        Zustand(ZUSTAND_PUSH, MODE_QUESTION);
    // A box already named through UseQuestionBox must not become its own outer box, or the slot
    // would still point at it after closing.
    if (TheQuestionBoxes().frage != this)
        m_outer = TheQuestionBoxes().frage;
    TheQuestionBoxes().frage = this;

    // Starting from an empty request keeps button states of an earlier question out of this one.
    m_request = OperatorRequest();
    m_request.kind = OperatorBoxKind::Question;
    m_request.number = n;
    m_request.title = GetText(TEXT_TITLES, 0);
    m_request.heading = LFrage;
    m_request.text = Label2;
    // The order matters: the code below reaches no as index 1 and cancel as index 2.
    m_request.buttons = {{OPERATOR_OK, GetText(TEXT_FORM_LABELS, 0)},
                         {OPERATOR_NO, GetText(TEXT_FORM_LABELS, 2)},
                         {OPERATOR_CANCEL, GetText(TEXT_FORM_LABELS, 3)}};
    if (const QuestionRow* row = FindQuestion(n)) {
        m_request.title = GetText(TEXT_TITLES, row->captionId);
        if (row->section1 != CALLER)
            m_request.heading = GetText(row->section1, row->id1);
        if (row->section2 != CALLER)
            m_request.text = GetText(row->section2, row->id2);
        Apply(m_request.buttons[1], row->no);
        Apply(m_request.buttons[2], row->cancel);
        if (n == 3 && Param(P_FORCEHOM) != 0)
            m_request.buttons[2].enabled = false;
    }
    // Comes after the table row so that it overrides SHOWN. Frage does not clear the flag, so it
    // also holds for later questions of the same object.
    if (NoDisabled)
        m_request.buttons[1].enabled = false;
    // Needs the final visibility of all three buttons, so it follows the table row.
    ArrangeQuestionButtons(m_request);
    const OperatorButton& cancel = m_request.buttons[2];
    // Esc may only cancel where cancel is usable: question 3 under FORCEHOM shows it greyed and so
    // gets no Esc answer.
    m_request.escapeResult = cancel.visible && cancel.enabled ? OPERATOR_CANCEL : OPERATOR_NONE;
    const QuestionRow* row = FindQuestion(n);
    m_fontSize = row ? row->fontSize : 0;
    m_request.box = this;
    // What is asked stands in the protocol: a supervising program that finds
    // State 14 can tell which question waits for its ErrorQuit.
    ProtocolLogWrapped(QStringLiteral("Frage %1: %2 %3").arg(n).arg(m_request.heading, m_request.text).simplified());
    const int result = AskOperator(m_request);
    // The request stays readable through Request() after closing, but no longer refers to the box.
    m_request.box = nullptr;

    // Left alone when another box has been named in the meantime.
    if (TheQuestionBoxes().frage == this)
        TheQuestionBoxes().frage = m_outer;
    if (m_pushedMode)
        Zustand(ZUSTAND_POP);
    m_pushedMode = false;
    TheViews().MarkDialogClick();
    return result;
}

void TFrage::PressButton(int button)
{
    // The mode check drops a press that arrives while another mode lies on top of the question.
    if (Zustand(ZUSTAND_REQUEST) != MODE_QUESTION || !m_request.open)
        return;
    const int result = button == 2 ? OPERATOR_NO : button == 3 ? OPERATOR_CANCEL : OPERATOR_OK;
    const OperatorButton* b = m_request.button(result);
    if (b && b->visible)
        Operator().Close(m_request, result);
}

// Unlike PressButton, this checks neither the mode nor the button, so the caller has to pass a
// result that fits the question.
void TFrage::Answer(int result)
{
    if (m_request.open)
        Operator().Close(m_request, result);
}

// F1 is tried first, then the keys of the selected keypad, then the general Esc. False means that
// the key did nothing here.
bool TFrage::HandleKey(int key, int focusedResult)
{
    if (!m_request.open)
        return false;
    auto press = [this](int result) {
        const OperatorButton* b = m_request.button(result);
        if (!b || !b->visible)
            return false;
        Operator().Close(m_request, result);
        return true;
    };
    auto visible = [this](int result) {
        const OperatorButton* b = m_request.button(result);
        return b && b->visible;
    };
    if (key == KEY_F1) {
        OpenFormHelp(50000);
        return true;
    }
    switch (Param(P_USBKEYPAD)) {
    case 4:
        // Question 22 hides cancel, so Esc answers no (7); question 17 hides both, so press
        // returns false and the box stays open.
        if (key == KEY_ESC)
            return press(visible(OPERATOR_CANCEL) ? OPERATOR_CANCEL : OPERATOR_NO);
        if (key == KEY_P)
            return press(OPERATOR_NO);
        if (key == KEY_F3)
            return press(OPERATOR_OK);
        break;
    case 3:
        if (key == KEY_BACKSPACE)
            return press(OPERATOR_OK);
        // Enter does not confirm on this keypad: with the focus on OK it still answers no, and
        // only the focus on cancel changes that.
        if (key == KEY_ENTER)
            return press(focusedResult == OPERATOR_CANCEL ? OPERATOR_CANCEL : OPERATOR_NO);
        // Logged and reported as handled; the request stays open and unchanged.
        if (key == KEY_RIGHT || key == KEY_NUMPAD6) {
            ProtocolLog(QStringLiteral("Numeric Keypad - Frage- %1Linkspfeil als Tab gedrückt").arg(key));
            return true;
        }
        break;
    case 1:
        if (key == KEY_SPACE) {
            // Space presses the focused button; a focus value other than cancel or no counts as
            // OK.
            const int result = focusedResult == OPERATOR_CANCEL || focusedResult == OPERATOR_NO
                                   ? focusedResult
                                   : OPERATOR_OK;
            const QString text = result == OPERATOR_CANCEL ? QStringLiteral("Abbruch gedrückt")
                                 : result == OPERATOR_NO   ? QStringLiteral("Nein gedrückt")
                                                           : QStringLiteral("OK gedrückt");
            ProtocolLog(QStringLiteral("Brannow Keypad - Frage- %1%2").arg(key).arg(text));
            return press(result);
        }
        if (key == KEY_RIGHT || key == KEY_NUMPAD6) {
            ProtocolLog(QStringLiteral("Brannow Keypad - Frage- %1Linkspfeil als Tab gedrückt").arg(key));
            return true;
        }
        break;
    default:
        break;
    }
    // Reached with each keypad setting except 4, which has already answered Esc above.
    if (key == KEY_ESC && m_request.escapeResult != OPERATOR_NONE)
        return press(m_request.escapeResult);
    return false;
}
