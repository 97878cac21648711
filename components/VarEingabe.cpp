/*
 * Lays out the three touch forms and hands back what was entered in them. The base constructor
 * fixes the form's size first; the derived constructors then work out places and font sizes from
 * it through sx() and sy(). In the number and text forms the keys send characters and key codes to
 * FDisplay, which does the editing, while the date form has a QDateEdit and no display. Confirming
 * and cancelling both store FResult before they end the dialog, so it can be read either way.
 */
#include "VarEingabe.h"
#include "core/ProgramRoot.h"

#include <QDateEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <algorithm>

#include "ColorBut.h"

namespace {

struct InputFormScreen {
    // A default QSize is -1 by -1 and so invalid, which ScreenSize() takes as no size chosen.
    QSize size{};
};

QSize& ChosenScreenSize()
{
    return ProgramRoot::Current().Part<InputFormScreen>().size;
}

QSize ScreenSize()
{
    if (ChosenScreenSize().isValid())
        return ChosenScreenSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the design size itself is used, which makes the scale 1.
    return screen ? screen->geometry().size() : QSize(800, 600);
}

// The size is cut to whole points, 12.5 to 12, and kept at 1 or more because Qt refuses a point
// size of zero or less.
QFont BoldArial(float points)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setBold(true);
    f.setPointSize(std::max(1, static_cast<int>(points)));
    return f;
}

// Rows of the text keyboard in Latin-1, 12 places each; the first 10, 11, 12
// and 10 places are keys.
const char kKeyboard[] = "1234567890  QWERTZUIOP\xDC ASDFGHJKL\xD6\xC4#YXCVBNM,.-  ";
constexpr int kKeysInRow[4] = {10, 11, 12, 10};

} // namespace

// Forms built later scale to this size; one that already exists keeps its own size and is only
// centred by the new one when it is next shown.
void SetInputFormScreenSize(QSize size) { ChosenScreenSize() = size; }

// ---- TVarEingabe ----------------------------------------------------------

TVarEingabe::TVarEingabe(TVarEdit* edit)
    : QDialog(edit, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setWindowTitle(QStringLiteral("Eingabe"));
    setModal(true);
    const QSize screen = ScreenSize();
    // The edit gives its form's geometry in units of an 800 x 600 screen: a width of 250 and a
    // height of 300 become 500 x 600 pixels on a 1600 x 1200 screen.
    setFixedSize(screen.width() * edit->EingabeWidth() / 800,
                 screen.height() * edit->EingabeHeight() / 600);
    move(screen.width() * edit->EingabeLeft() / 800, screen.height() * edit->EingabeTop() / 600);
    QFont f = font();
    f.setPointSize(20);
    setFont(f);
    setAutoFillBackground(true);
}

void TVarEingabe::SetColor(const QColor& c)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Window, c);
    setPalette(pal);
}

// The key is a child of the form, which deletes it. The caller still has to set its handler, and
// its Tag if the handler types one.
TColorBut* TVarEingabe::MakeKey(const QString& caption, int left, int top, int w, int h,
                                float points)
{
    auto* key = new TColorBut(this);
    key->setGeometry(left, top, w, h);
    key->SetCaption(caption);
    key->SetColor(Qt::black);
    key->setFont(BoldArial(points));
    key->SetFontColor(Qt::white);
    // The display keeps the focus, so an entry of several keys goes on.
    key->setFocusPolicy(Qt::NoFocus);
    return key;
}

void TVarEingabe::SetupDisplay(TVarEdit* edit, float points)
{
    // Otherwise a double-click on the display would open another form on top of this one.
    FDisplay->SetOpensInputForm(false);
    // SetTyp comes first because it resets the sign setting; callers set the sign and the value
    // after this method.
    FDisplay->SetTyp(edit->Typ());
    FDisplay->SetVorKommaStellen(edit->VorKommaStellen());
    FDisplay->SetNachKommaStellen(edit->NachKommaStellen());
    FDisplay->setFont(BoldArial(points));
    QPalette pal = FDisplay->palette();
    pal.setColor(QPalette::Text, Qt::white);
    FDisplay->setPalette(pal);
}

// A display text that does not convert yields its last valid value, so confirming never returns
// the raw text.
void TVarEingabe::BExitClick()
{
    if (FDisplay)
        FResult = FDisplay->GetErgebnis();
    else if (FDatePicker)
        FResult = FDatePicker->date();
    done(QDialog::Accepted);
}

void TVarEingabe::BAbortClick()
{
    FResult = m_openedWith;
    // Calls done() directly, since reject() is overridden to come back here and would recurse
    // without end.
    QDialog::done(QDialog::Rejected);
}

// Qt also calls reject() when a dialog is closed by other means, so those ways out restore the
// opening value too.
void TVarEingabe::reject() { BAbortClick(); }

void TVarEingabe::VarKeyPress(QChar key)
{
    if (key.unicode() == 13)
        BExitClick();
    else if (key.unicode() == 27)
        BAbortClick();
}

void TVarEingabe::ButtonsMouseDown(TColorBut* key)
{
    if (FDisplay)
        FDisplay->SendChar(QChar(key->Tag()));
}

void TVarEingabe::keyPressEvent(QKeyEvent* e)
{
    // Return and Enter confirm here and do not reach QDialog, which would look for a default push
    // button instead.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        VarKeyPress(QChar(13));
    else if (e->key() == Qt::Key_Escape)
        VarKeyPress(QChar(27));
    else
        QDialog::keyPressEvent(e);
}

// Centres the form on the chosen screen size: a form 500 wide on a screen 1600 wide starts at 550.
// The display then takes the focus, because the keys themselves never do.
void TVarEingabe::showEvent(QShowEvent* e)
{
    const QSize screen = ScreenSize();
    move((screen.width() - width()) / 2, (screen.height() - height()) / 2);
    QDialog::showEvent(e);
    if (FDisplay)
        FDisplay->setFocus(Qt::OtherFocusReason);
}

// ---- TNumEingabe ------------------------------------------------------------

TNumEingabe::TNumEingabe(TVarEdit* edit, const QVariant& value) : TVarEingabe(edit)
{
    m_openedWith = value;
    const float x = sx(), y = sy();
    const int T = static_cast<int>(10 * y), rowGap = static_cast<int>(5 * y);
    const int L = static_cast<int>(10 * x), colGap = static_cast<int>(5 * x);
    const int h = static_cast<int>(105 * y), w = static_cast<int>(190 * x);
    // R and C are the steps from one key to the next. At 800 x 600 they are 110 and 195, so column
    // 3 starts at 595 and row 4 at 450. Row 0 belongs to the display.
    const int R = h + rowGap, C = w + colGap;
    auto top = [&](int row) { return row * R + T; };
    auto left = [&](int col) { return col * C + L; };

    FDisplay = new TVarEdit(this);
    FDisplay->SetColor(Qt::black);
    FDisplay->SetSelColor(Qt::black);
    // Automatic sizing goes off first, so that the display keeps the geometry set next.
    FDisplay->SetAutoSize(false);
    FDisplay->setGeometry(L, T, 3 * C - 2, h / 2 + 10);
    SetupDisplay(edit, 33 * y);
    // Must follow SetupDisplay, whose SetTyp clears the sign setting, and precede the value.
    FDisplay->SetVorzeichen(edit->Vorzeichen());
    FDisplay->SetInitialWert(value);

    struct DigitPlace { int digit, row, col; };
    static const DigitPlace digits[] = {{7, 1, 0}, {8, 1, 1}, {9, 1, 2}, {4, 2, 0}, {5, 2, 1},
                                        {6, 2, 2}, {1, 3, 0}, {2, 3, 1}, {3, 3, 2}, {0, 4, 1}};
    for (const DigitPlace& d : digits) {
        TColorBut* key = MakeKey(QString::number(d.digit), left(d.col), top(d.row), w, h, 33 * y);
        // The tag is the character code that ButtonsMouseDown types, for example 55 for the digit
        // 7.
        key->SetTag('0' + d.digit);
        // Digits type on mouse down, so quick taps are never lost.
        key->OnMouseDown = [this, key](QObject*, Qt::MouseButton, int, int) { ButtonsMouseDown(key); };
        Buttons[d.digit] = key;
    }
    // The point key exists only for numbers with decimals and the sign key only for signed ones;
    // otherwise BPkt and BVz stay null.
    if (FDisplay->NachKommaStellen() != 0) {
        BPkt = MakeKey(QStringLiteral("."), left(0), top(4), w, h, 33 * y);
        BPkt->SetAlignment(alBottomCenter);
        BPkt->OnClick = [this](QObject*) { BPktClick(); };
    }
    if (FDisplay->Vorzeichen()) {
        BVz = MakeKey(QStringLiteral("+/-"), left(2), top(4), w, h, 33 * y);
        BVz->OnClick = [this](QObject*) { BVzClick(); };
    }
    BClear = MakeKey(QStringLiteral("Clear"), left(3), top(2), w, h, 25 * y);
    BClear->OnClick = [this](QObject*) { BClearClick(); };
    BAbort = MakeKey(QStringLiteral("Abort"), left(3), top(3), w, h, 25 * y);
    BAbort->OnClick = [this](QObject*) { BAbortClick(); };
    BExit = MakeKey(QStringLiteral("Enter"), left(3), top(4), w, h, 25 * y);
    BExit->OnClick = [this](QObject*) { BExitClick(); };
}

// The point travels as a typed character, sign and Clear as key codes. These are the two routes of
// a real keyboard, so the display applies its usual entry rules.
void TNumEingabe::BPktClick() { FDisplay->SendChar(QChar('.')); }
void TNumEingabe::BVzClick() { FDisplay->SendKeyDown(VK_SUBTRACT); }
void TNumEingabe::BClearClick() { FDisplay->SendKeyDown(VK_DELETE); }

// ---- TStringEingabe ---------------------------------------------------------

TStringEingabe::TStringEingabe(TVarEdit* edit, const QVariant& value, TEditTyp)
    : TVarEingabe(edit)
{
    m_openedWith = value;
    const float x = sx(), y = sy();
    const int T = static_cast<int>(10 * y), rowGap = static_cast<int>(5 * y);
    const int L = static_cast<int>(5 * x), colGap = static_cast<int>(3 * x);
    const int h = static_cast<int>(80 * y), w = static_cast<int>(60 * x);
    const int R = h + rowGap, P = w + colGap;

    FDisplay = new TVarEdit(this);
    SetupDisplay(edit, 30 * y);
    FDisplay->SetColor(QColor(128, 128, 128));
    FDisplay->SetSelColor(Qt::black);
    FDisplay->SetInitialWert(value);
    // A display as wide as the form or wider is held to 10 key steps, 630 pixels at 800 x 600.
    // Automatic sizing must be off before the resize.
    if (width() <= FDisplay->width()) {
        FDisplay->SetAutoSize(false);
        FDisplay->resize(10 * P, FDisplay->height());
    }
    // Centres the display at 6.3 key steps, about the middle of the form: at 800 x 600, P is 63
    // and L is 5, which gives 401.
    FDisplay->move(static_cast<int>(6.3 * P + L - FDisplay->width() / 2), T);

    const char* row = kKeyboard;
    for (int r = 0; r < 4; ++r, row += 12) {
        for (int c = 0; c < kKeysInRow[r]; ++c) {
            // Each row is shifted against the one above, as on a real keyboard. At 800 x 600 the
            // first keys start at 82, 83, 36 and 115; the third row begins one step further left
            // to fit its 12 keys.
            const int keyLeft = r == 0   ? (c + 1) * P + L + 14
                                : r == 1 ? (c + 1) * P + L + P / 4
                                : r == 2 ? c * P + L + 2 * P / 4
                                         : (c + 1) * P + L + 3 * P / 4;
            // The cast keeps codes above 127 positive where char is signed; Latin-1 codes equal
            // the first 256 of Unicode, so 0xDC becomes the right letter.
            const QChar ch = QChar(static_cast<uchar>(row[c]));
            TColorBut* key = MakeKey(ch, keyLeft, (r + 1) * R + T, w, h, 25 * y);
            key->SetTag(ch.unicode());
            key->OnClick = [this, key](QObject*) { ButtonsClick(key); };
            Keys.push_back(key);
        }
    }

    const float points = 21 * y;
    BAbort = MakeKey(QStringLiteral("Abort"), L, R + T, w + 14, h, points);
    BAbort->OnClick = [this](QObject*) { BAbortClick(); };
    BBS = MakeKey(QStringLiteral("<-"), 11 * P + L + 14, R + T, w, h, points);
    BBS->OnClick = [this](QObject*) { BBSClick(); };
    BCAPS = MakeKey(QStringLiteral("Caps"), L, 2 * R + T, w + w / 4, h, points);
    BCAPS->OnClick = [this](QObject*) { BCAPSClick(); };
    BLeft = MakeKey(QStringLiteral("<-"), P + L, 5 * R + T, w, h, points);
    BLeft->OnClick = [this](QObject*) { BLeftClick(); };
    BRight = MakeKey(QStringLiteral("->"), 2 * P + L, 5 * R + T, w, h, points);
    BRight->OnClick = [this](QObject*) { BRightClick(); };
    BSpace = MakeKey(QStringLiteral("Space"), 4 * P + L, 5 * R + T, 5 * w, h, points);
    BSpace->SetTag(' ');
    BSpace->OnClick = [this](QObject*) { ButtonsClick(BSpace); };
    BDelete = MakeKey(QStringLiteral("DEL"), 10 * P + L, 5 * R + T, w, h, points);
    BDelete->OnClick = [this](QObject*) { BDeleteClick(); };
    BExit = MakeKey(QStringLiteral("Exit"), 11 * P + L + P / 4, 5 * R + T, 5 * w / 4, h, points);
    BExit->OnClick = [this](QObject*) { BExitClick(); };
}

// Letter tags hold capitals, so the case is chosen on each press: with FCaps off, as a form opens,
// 0xC4 is sent as 0xE4. Digits, signs and the space go out unchanged.
void TStringEingabe::ButtonsClick(TColorBut* key)
{
    const QChar c(key->Tag());
    const ushort u = c.unicode();
    const bool umlaut = u == 0xC4 || u == 0xD6 || u == 0xDC;
    const bool asciiLetter = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
    if (umlaut || asciiLetter)
        FDisplay->SendChar(FCaps ? c.toUpper() : c.toLower());
    else
        FDisplay->SendChar(c);
}

// Two keys bear the caption "<-": this one, in the digit row, sends Backspace, while BLeft in the
// bottom row sends the left arrow.
void TStringEingabe::BBSClick() { FDisplay->SendKeyDown(VK_BACK); }

void TStringEingabe::BDeleteClick() { FDisplay->SendKeyDown(VK_DELETE); }
void TStringEingabe::BLeftClick() { FDisplay->SendKeyDown(VK_LEFT); }
void TStringEingabe::BRightClick() { FDisplay->SendKeyDown(VK_RIGHT); }

// Caps stays on until it is pressed again; a red caption shows that it is on.
void TStringEingabe::BCAPSClick()
{
    FCaps = !FCaps;
    BCAPS->SetFontColor(FCaps ? QColor(255, 0, 0) : QColor(Qt::white));
}

// ---- TDateEingabe -----------------------------------------------------------

TDateEingabe::TDateEingabe(TVarEdit* edit, const QVariant& value) : TVarEingabe(edit)
{
    m_openedWith = value;
    const float x = sx(), y = sy();
    FDatePicker = new QDateEdit(this);
    FDatePicker->setCalendarPopup(true);
    FDatePicker->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // The range is set before the date, so a start date outside it is moved to the nearer end.
    FDatePicker->setDateRange(QDate(1899, 12, 30), QDate(2100, 12, 7));
    const QDate start = TVarEdit::DateOf(value);
    // A value that gives no valid date starts the picker at today; Abort still returns the
    // original value.
    FDatePicker->setDate(start.isValid() ? start : QDate::currentDate());
    FDatePicker->setGeometry(static_cast<int>(10 * x), static_cast<int>(20 * y),
                             static_cast<int>(780 * x), static_cast<int>(120 * y));
    // At 800 x 600 the two keys span 10 to 390 and 410 to 790, below the picker.
    const int keyW = static_cast<int>(380 * x), keyH = static_cast<int>(150 * y);
    const int keyTop = static_cast<int>(430 * y);
    BAbort = MakeKey(QStringLiteral("Abort"), static_cast<int>(10 * x), keyTop, keyW, keyH, 25 * y);
    BAbort->OnClick = [this](QObject*) { BAbortClick(); };
    BExit = MakeKey(QStringLiteral("Enter"), static_cast<int>(410 * x), keyTop, keyW, keyH, 25 * y);
    BExit->OnClick = [this](QObject*) { BExitClick(); };
}
