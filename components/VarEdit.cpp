/*
 * Lets the operator type a number, text, date or yes/no value into a line edit by keyboard or
 * through an on-screen form. The shown text is the working store: SetInitialWert formats a value
 * into it, and GetErgebnis reads it back through ConvertText, falling back on the last value that
 * could be read. Keys arrive as a virtual key in KeyDown and then as a character in KeyPress; for
 * numbers these edit FMask, a fixed-width picture without sign, which ShowNumber puts on the
 * screen. A mouse press runs FormClick, which opens a modal form and writes its result back. The
 * pointer to the open form is shared by the edits through the program root, so a second form is
 * not opened meanwhile.
 */
#include "VarEdit.h"
#include "core/ProgramRoot.h"

#include <QDate>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QPointer>
#include <QWhatsThis>
#include <algorithm>
#include <cmath>

#include "OperatorSeam.h"
#include "Registry.h"
#include "Texts.h"
#include "VarEingabe.h"

namespace {
// The form OpenInputForm() names; only the edit that opened it sets it.
struct OpenInputFormSlot {
    TVarEingabe* form = nullptr;
};

// Returned by reference, as FormClick sets and clears the slot through it.
TVarEingabe*& OpenFormSlot()
{
    return ProgramRoot::Current().Part<OpenInputFormSlot>().form;
}

// The check mark of a true typBoolean edit.
const QChar kCheckMark(0x2713);
// KeyPress relies on this layout too: ten characters with points at indexes 2 and 5.
const QString kDateFormat = QStringLiteral("dd.MM.yyyy");

// Characters a text edit takes besides ASCII letters and digits.
const QString kExtraTextChars = QStringLiteral(" \u00C4\u00D6\u00DC\u00E4\u00F6\u00FC#,.-");

// Compares code ranges because QChar's own letter test would also accept letters of other
// alphabets; umlauts come in through kExtraTextChars.
bool IsAsciiAlnum(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

// Width of one character of the edit's font, by point size.
int CharWidth(int points)
{
    // Indexed by point size, so 10 points give 8. From 24 points on the width is the size less 5,
    // which continues the table: 23 and 24 points both give 19.
    static const int table[24] = {0, 1, 2, 2, 3, 4, 5, 5, 7, 7, 8, 9,
                                  10, 10, 11, 12, 13, 14, 14, 15, 16, 17, 17, 19};
    // A font sized in pixels reports -1 points. The width is then 0, and the font metrics in
    // GetSize decide.
    if (points < 0)
        points = 0;
    return points < 24 ? table[points] : points - 5;
}

// A printable key a number field has no use for: not a digit, nor the
// decimal point or comma, nor a sign.
bool RefusedInNumber(QChar key)
{
    // Control codes are not refused, so backspace, Return and Escape reach the rest of KeyPress.
    const ushort k = key.unicode();
    if (k < 32 || k == 127)
        return false;
    return !((k >= '0' && k <= '9') || k == '.' || k == ',' || k == '+' || k == '-');
}

// The box that says why a key was refused.
void ReportNumberExpected()
{
    OperatorRequest box;
    box.kind = OperatorBoxKind::Message;
    box.text = GetText(kNumberExpectedSection, kNumberExpectedId);
    box.buttons = {{OPERATOR_OK, QStringLiteral("OK")}};
    box.escapeResult = OPERATOR_OK;
    AskOperator(box);
}

} // namespace

// Null while no form is open.
TVarEingabe* OpenInputForm() { return OpenFormSlot(); }

// m_singlePress must be known before Init, which chooses the context menu policy by it. The limits
// come after Init, where SetTyp has converted whatever they held before.
TVarEdit::TVarEdit(QWidget* owner) : QLineEdit(owner)
{
    int v = 0;
    m_singlePress = GetRegistry(REG_TASTATUR_PANEL, &v) && v >= 1;
    Init();
    FMinWert = 0.0;
    FMaxWert = 999999.99;
}

// Single-press opening is on here whatever the registry says. Init leaves the type at typReal, so
// the value is first shown as a number with two decimals.
TVarEdit::TVarEdit(QWidget* owner, const QVariant& value) : QLineEdit(owner)
{
    m_singlePress = true;
    Init();
    SetInitialWert(value);
}

void TVarEdit::Init()
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    // A font sized in pixels has no point size and gets 10.
    f.setPointSize(font().pointSize() > 0 ? font().pointSize() : 10);
    setFont(f);
    FFirstKey = true;
    FVorzeichen = false;
    FInFraction = false;
    // The digit counts must be set before SetTyp and ClearValue, which build the mask from them: 6
    // and 2 give "_____0.00".
    FVorKommaStellen = 6;
    FNachKommaStellen = 2;
    FSelColor = Color();
    SetTyp(typReal);
    ClearValue(true);
    FEingabeTop = 200;
    FEingabeLeft = 350;
    FEingabeWidth = 250;
    FEingabeHeight = 300;
    FNextNegative = false;
    // Without the keypad setting a right-button press would open the context
    // menu in place of the keypad.
    if (m_singlePress)
        setContextMenuPolicy(Qt::NoContextMenu);
}

// Takes a real date as well as the text ConvertText returns for a date edit. Text that does not
// fit dd.MM.yyyy gives an invalid date.
QDate TVarEdit::DateOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::QString)
        return QDate::fromString(v.toString(), kDateFormat);
    return v.toDate();
}

// For any code but REG_TASTATUR_PANEL the result just tells whether there is a registry, and
// *value is left untouched, so the caller must set it beforehand.
bool TVarEdit::GetRegistry(int code, int* value)
{
    if (code != REG_TASTATUR_PANEL)
        return !TheRegistry().noRegistry;
    int32_t v = 0;
    const bool ok = RegistryRead(REG_TASTATUR_PANEL, &v);
    *value = ok ? v : 0;
    return ok;
}

QColor TVarEdit::Color() const { return palette().color(QPalette::Base); }

void TVarEdit::SetColor(const QColor& c)
{
    QPalette pal = palette();
    pal.setColor(QPalette::Base, c);
    setPalette(pal);
}

void TVarEdit::SetAutoSize(bool on)
{
    m_autoSize = on;
    if (on)
        GetSize();
}

// An invalid variant becomes 0 for the number types, so a limit or result never set still has the
// edit's type.
QVariant TVarEdit::ToTyp(const QVariant& v) const
{
    switch (FTyp) {
    case typReal: return v.isValid() ? QVariant(v.toDouble()) : QVariant(0.0);
    case typInteger: return v.isValid() ? QVariant(v.toInt()) : QVariant(0);
    case typString: return QVariant(v.toString());
    case typBoolean: return QVariant(v.toBool());
    case typDate: return QVariant(DateOf(v));
    }
    return v;
}

// Converts the stored values to the new type, but ClearValue at the end resets the entry and
// FVorzeichen goes off. Set the type first, therefore, and the sign, the digit counts and the
// value after it. A boolean or date edit keeps the form geometry it had.
void TVarEdit::SetTyp(TEditTyp typ)
{
    FTyp = typ;
    FVorzeichen = false;
    FErgebnis = ToTyp(FErgebnis);
    FInitialWert = ToTyp(FInitialWert);
    FMinWert = ToTyp(FMinWert);
    FMaxWert = ToTyp(FMaxWert);
    m_lastValid = FInitialWert;
    if (IsNumeric()) {
        FEingabeTop = 200;
        FEingabeLeft = 350;
        FEingabeWidth = 250;
        FEingabeHeight = 300;
    } else if (typ == typString) {
        FEingabeTop = 100;
        FEingabeLeft = 200;
        FEingabeWidth = 750;
        FEingabeHeight = 400;
    }
    ClearValue(true);
}

void TVarEdit::SetVorKommaStellen(unsigned short n)
{
    // For text this is the greatest length, for numbers the digits before the point, at most 10.
    // The type must already be set: 30 given to an edit that is still typReal becomes 10.
    FVorKommaStellen = FTyp == typString ? n : std::min<unsigned short>(n, 10);
    ClearValue(true);
}

void TVarEdit::SetNachKommaStellen(unsigned short n)
{
    FNachKommaStellen = std::min<unsigned short>(n, 10);
    ClearValue(true);
}

// Does nothing on an edit that is not numeric, and stores the value as given, without ToTyp.
void TVarEdit::SetMinWert(const QVariant& v)
{
    if (IsNumeric())
        FMinWert = v;
}

void TVarEdit::SetMaxWert(const QVariant& v)
{
    if (IsNumeric())
        FMaxWert = v;
}

// With 6 and 2 digits this gives "_____0.00", with 6 and 0 it gives "_____0".
QString TVarEdit::ZeroMask() const
{
    QString mask = FVorKommaStellen > 0 ? QString(FVorKommaStellen - 1, '_') + '0' : QString();
    if (FNachKommaStellen)
        mask += '.' + QString(FNachKommaStellen, '0');
    return mask;
}

// Digits without sign and point, shown with the decimals as a fixed-point number
// and filled with "_" to the field width. A value wider than the field is
// shown in full rather than cut, so what is read back is what was put in.
QString TVarEdit::FixedPoint(QString digits) const
{
    // With 6 and 2 digits, "5" is padded to "005", becomes "0.05" and is filled up to 9 characters
    // as "_____0.05".
    int width = FVorKommaStellen;
    if (FNachKommaStellen) {
        // One digit more than the decimals, so that a digit always stands before the point.
        while (digits.size() < FNachKommaStellen + 1)
            digits.prepend('0');
        digits.insert(digits.size() - FNachKommaStellen, '.');
        width += FNachKommaStellen + 1;
    }
    while (digits.size() < width)
        digits.prepend('_');
    return digits;
}

// The sign is added here and kept out of FMask, because KeyPress edits the mask by index and a
// leading sign would shift each place by one. Without FVorzeichen the text carries the magnitude
// alone.
void TVarEdit::ShowNumber()
{
    setText(FVorzeichen ? (FNegative ? "-" : "+") + FMask : FMask);
}

// With `zero` the field shows a 0 before the point; without it that place stays blank for the
// first digit typed. It also drops the sign and leaves the fraction, so a caller that wants to
// keep a sign must set FNegative afterwards, as KeyPress does.
void TVarEdit::ClearValue(bool zero)
{
    switch (FTyp) {
    case typReal:
    case typInteger:
        FMask = FVorKommaStellen > 0 ? QString(FVorKommaStellen - 1, '_') + (zero ? '0' : '_')
                                     : QString();
        if (FNachKommaStellen)
            FMask += '.' + QString(FNachKommaStellen, '0');
        setText(FVorzeichen ? "+" + FMask : FMask);
        FNegative = false;
        FInFraction = false;
        break;
    case typString:
        FMask.clear();
        setText(QString());
        break;
    case typBoolean:
        FMask = QStringLiteral(" ");
        setText(FMask);
        break;
    case typDate:
        // The shown text stays as it is; today's date is just the base KeyPress types over when
        // the text is not a full date.
        FMask = QDate::currentDate().toString(kDateFormat);
        FDigitPos = 0;
        break;
    }
    // Comes after the text is set, as the width of a number is taken from the text.
    if (m_autoSize)
        GetSize();
    update();
}

void TVarEdit::SetInitialWert(const QVariant& value)
{
    FInitialWert = value;
    FMask = value.toString();
    switch (FTyp) {
    case typReal: {
        const double v = value.toDouble();
        FNegative = v < 0;
        if (v == 0) {
            FMask = ZeroMask();
        } else {
            // Rounds to the decimals shown: 1.239 with two decimals gives "1.24", then the digits
            // "124", and FixedPoint puts the point back.
            QString digits = QString::number(std::fabs(v), 'f', FNachKommaStellen);
            digits.remove('.');
            // Without decimals 0.3 gives "0", which is stripped to nothing; the field is then all
            // "_" and reads back as 0.
            while (digits.startsWith('0'))
                digits.remove(0, 1);
            FMask = FixedPoint(digits);
        }
        ShowNumber();
        break;
    }
    case typInteger: {
        const int i = value.toInt();
        FNegative = i < 0;
        // Widened to 64 bits first, as the magnitude of the smallest int, 2147483648, does not fit
        // an int; for the same reason FInitialWert is capped at INT32_MAX below.
        const qint64 magnitude = std::llabs(static_cast<qint64>(i));
        if (i < 0)
            FInitialWert = static_cast<int>(std::min<qint64>(magnitude, INT32_MAX));
        if (FNachKommaStellen && i == 0)
            FMask = ZeroMask();
        else
            FMask = FixedPoint(QString::number(magnitude));
        ShowNumber();
        break;
    }
    case typString:
        setText(value.toString());
        end(false);
        break;
    case typBoolean:
        setText(value.toBool() ? QString(kCheckMark) : QStringLiteral(" "));
        break;
    case typDate: {
        const QDate d = DateOf(value);
        setText(d.isValid() ? d.toString(kDateFormat) : QString());
        FDigitPos = 0;
        break;
    }
    }
    // Remembers what the text says rather than the value passed in, so a later fallback in
    // GetErgebnis agrees with the display: 1.239 shown as 1.24 is kept as 1.24.
    QVariant shown;
    if (ConvertText(&shown))
        m_lastValid = shown;
    if (m_autoSize)
        GetSize();
}

// Reads the shown text without changing the edit and returns false when it is not a number of the
// edit's type, for example when it is empty.
bool TVarEdit::ConvertText(QVariant* out) const
{
    QString s = text();
    bool ok = true;
    switch (FTyp) {
    case typReal: {
        // Blank places count as zeros: "____12.50" is read as 000012.50.
        s.replace('_', '0');
        // The display always uses "." whatever the locale says.
        const double d = QLocale::c().toDouble(s.trimmed(), &ok);
        *out = d;
        break;
    }
    case typInteger: {
        s.replace('_', '0');
        // An integer edit with decimals holds the value in units of its last decimal: "____12.34"
        // reads as 1234, and SetInitialWert shows 1234 as "____12.34" again. Digits beyond the
        // range of an int make the conversion fail.
        s.remove('.');
        QString t = s.trimmed();
        if (t.startsWith('+'))
            t.remove(0, 1);
        *out = QLocale::c().toInt(t, &ok);
        break;
    }
    case typString:
    case typDate:
        *out = s;
        break;
    case typBoolean:
        *out = FInitialWert.toBool();
        break;
    }
    return ok;
}

// More than a getter: when the text cannot be read it returns the last readable value and also
// puts that back on the display. The result is kept in FErgebnis as well.
QVariant TVarEdit::GetErgebnis()
{
    QVariant result;
    if (ConvertText(&result)) {
        m_lastValid = result;
    } else {
        result = m_lastValid;
        SetInitialWert(result);
    }
    FErgebnis = result;
    return result;
}

// A boolean edit becomes a square, a text edit takes the width of its greatest length, and the
// others fit the text now shown, so "_____0.00" at 10 points asks for (9 + 1) * 8 = 80 before the
// font metrics are considered.
void TVarEdit::GetSize()
{
    const int cw = CharWidth(font().pointSize());
    int w;
    if (FTyp == typBoolean)
        w = height();
    else if (FTyp == typString)
        w = (FVorKommaStellen + 1) * cw;
    else
        w = (text().size() + 1) * cw;
    // The widths were made for one font; never narrower than the text needs here.
    if (FTyp != typBoolean) {
        const int chars = FTyp == typString ? FVorKommaStellen : static_cast<int>(text().size());
        const QFontMetrics fm(font());
        w = std::max(w, fm.horizontalAdvance(QString(chars + 1, '0')) + 8);
    }
    resize(w, height());
}

// There is no key event on this path, so the caret movement that keyPressEvent leaves to QLineEdit
// is done here by hand.
void TVarEdit::SendKeyDown(unsigned short key)
{
    KeyDown(key, Qt::NoModifier);
    // What the plain edit does with the keys that move the caret.
    if (key == VK_LEFT)
        cursorBackward(false);
    else if (key == VK_RIGHT)
        cursorForward(false);
    else if (key == VK_HOME)
        home(false);
    else if (key == VK_END)
        end(false);
}

void TVarEdit::SendChar(QChar key) { KeyPress(key); }

// A key set to 0 counts as used up. The caller sees that through the reference, and OnKeyDown runs
// after the edit's own handling, so it gets the 0 as well.
void TVarEdit::KeyDown(unsigned short& key, Qt::KeyboardModifiers shift)
{
    if (key == VK_PRIOR || key == VK_NEXT)
        key = 0;
    if (!isReadOnly()) {
        switch (key) {
        case VK_ADD:
            if (FFirstKey)
                FNextNegative = false;
            break;
        case VK_SUBTRACT:
        case VK_OEM_MINUS:
            // Before the first digit the sign must also go into FNextNegative, because that digit
            // calls ClearValue, which resets FNegative. Minus and then 5 thus give "-_____5.00" in
            // an edit with FVorzeichen.
            FNegative = !FNegative;
            if (FFirstKey)
                FNextNegative = true;
            if (FVorzeichen && IsNumeric())
                ShowNumber();
            key = 0;
            break;
        case VK_DELETE:
            if (FTyp == typString) {
                setText(QString());
            } else if (FTyp == typBoolean) {
                key = 0;
            } else {
                // A number goes back to zero, and the next character starts a new entry.
                FInFraction = false;
                ClearValue(true);
                FFirstKey = true;
                key = 0;
            }
            break;
        case VK_BACK:
            // Text is shortened here because KeyPress discards the backspace character for a text
            // edit; for numbers it is the other way round.
            if (FTyp == typString) {
                const int start = hasSelectedText() ? selectionStart() : cursorPosition();
                if (start > 0) {
                    QString t = text();
                    t.remove(start - 1, 1);
                    // setText moves the caret to the end, so it is put back afterwards.
                    setText(t);
                    setCursorPosition(start - 1);
                }
            }
            break;
        default:
            break;
        }
    }
    if (OnKeyDown)
        OnKeyDown(this, key, shift);
}

void TVarEdit::KeyPress(QChar& key)
{
    const ushort k = key.unicode();
    // 3 and 22 are the characters of Ctrl+C and Ctrl+V; keyPressEvent leaves copying and pasting
    // to QLineEdit.
    if (isReadOnly() || k == 3 || k == 22)
        return;
    // With a form open, Return and Escape work its buttons. The key then runs on through the code
    // below, where it does not alter the value.
    if (OpenFormSlot()) {
        if (k == 13)
            OpenFormSlot()->BExitClick();
        else if (k == 27)
            OpenFormSlot()->BAbortClick();
    }
    // A number takes no letters: the key is refused, the value shown stays,
    // and the operator is told why once per entry.
    if (IsNumeric() && RefusedInNumber(key)) {
        key = QChar();
        if (!m_refusalShown) {
            m_refusalShown = true;
            ReportNumberExpected();
        }
        return;
    }
    // Return, Escape and other control keys (but backspace) leave the shown
    // value alone; any other first key starts a new entry.
    const bool startsEntry = k >= 32 || k == 8;
    // A sign does not blank the field, as KeyDown has already noted it; it is taken back from
    // FNextNegative after ClearValue has reset it. Text edits are left out, so typing there adds
    // to what is shown.
    if (FFirstKey && startsEntry && k != '-' && k != '+' && FTyp != typString) {
        ClearValue(false);
        FFirstKey = false;
        FNegative = FNextNegative;
    }
    switch (FTyp) {
    case typReal:
    case typInteger: {
        const int vk = FVorKommaStellen, nk = FNachKommaStellen;
        // The decimal key changes no digit; it makes the following digits overwrite the decimals
        // from the left. Without decimals it has no effect.
        if (nk != 0 && (k == ',' || k == '.')) {
            FDigitPos = 0;
            FInFraction = true;
            key = QChar();
            return;
        }
        if (k >= '0' && k <= '9') {
            if (FInFraction) {
                // The last place is dropped and the digit put in at the current one, so the length
                // stays the same. From "_____5.00", typing 2 and 7 after the point gives
                // "_____5.20" and "_____5.27"; a further 9 replaces the last decimal, "_____5.29".
                FMask.chop(1);
                FMask.insert(std::min<int>(vk + FDigitPos + 1, FMask.size()), key);
                if (FDigitPos < nk)
                    ++FDigitPos;
            } else {
                // Digits move in from the right: "_____5.00" and 7 give "____57.00". In a full
                // field the leftmost digit falls out, so "123456.00" and 7 give "234567.00".
                if (!FMask.isEmpty())
                    FMask.remove(0, 1);
                const int point = nk ? FMask.indexOf('.') : -1;
                FMask.insert(point >= 0 ? point : FMask.size(), key);
            }
        } else if (k == 8) {
            // Once the decimals are used up, the same backspace goes on to the digit before the
            // point.
            if (FInFraction && FDigitPos == 0)
                FInFraction = false;
            if (FInFraction) {
                // "_____5.27" becomes "_____5.2_"; the blank place reads as 0.
                FMask.remove(vk + FDigitPos, 1);
                FMask.insert(std::min<int>(vk + nk, FMask.size()), '_');
                --FDigitPos;
            } else if (vk > 0) {
                // The digit before the point goes and a blank moves in from the left: "____57.00"
                // becomes "_____5.00".
                FMask.remove(vk - 1, 1);
                FMask.insert(0, '_');
            }
        }
        ShowNumber();
        key = QChar();
        break;
    }
    case typString:
        // A text that has reached its greatest length takes no more characters, and a length of 0
        // takes none at all.
        if (k != 8 && FVorKommaStellen != 0 && text().size() < FVorKommaStellen
            && (IsAsciiAlnum(key) || kExtraTextChars.contains(key))) {
            const int pos = hasSelectedText() ? selectionStart() : cursorPosition();
            QString t = text();
            t.insert(pos, key);
            setText(t);
            setCursorPosition(pos + 1);
        }
        key = QChar();
        break;
    case typBoolean: {
        const QChar u = key.toUpper();
        if (u == 'J' || u == 'Y' || u == '1')
            setText(QString(kCheckMark));
        else if (u == 'N' || u == '0')
            setText(QStringLiteral(" "));
        key = QChar();
        break;
    }
    case typDate: {
        // Digits overwrite dd.mm.yyyy from the left, stepping over the points.
        QString t = text();
        // An empty or incomplete date is typed over FMask, which ClearValue set to today's date at
        // the first key.
        if (t.size() != kDateFormat.size())
            t = FMask;
        if (k >= '0' && k <= '9' && FDigitPos < t.size()) {
            if (t[FDigitPos] == '.')
                ++FDigitPos;
            // After the second digit the position goes from 1 to 2, finds the point there and
            // moves on to 3, the first digit of the month. At position 10 further digits are
            // ignored.
            t[FDigitPos++] = key;
            if (FDigitPos < t.size() && t[FDigitPos] == '.')
                ++FDigitPos;
            setText(t);
        }
        key = QChar();
        break;
    }
    }
}

void TVarEdit::keyPressEvent(QKeyEvent* e)
{
    if (isReadOnly() || e->matches(QKeySequence::Copy) || e->matches(QKeySequence::Paste)) {
        QLineEdit::keyPressEvent(e);
        return;
    }
    unsigned short vk = VirtualKeyOf(e);
    if (vk)
        KeyDown(vk, e->modifiers());
    // Tested after KeyDown, which may have set the key to 0.
    if (vk == VK_LEFT || vk == VK_RIGHT || vk == VK_HOME || vk == VK_END) {
        QLineEdit::keyPressEvent(e); // caret movement
        return;
    }
    QChar ch;
    if (e->key() == Qt::Key_Backspace)
        ch = QChar(8);
    else if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        ch = QChar(13);
    else if (e->key() == Qt::Key_Escape)
        ch = QChar(27);
    else if (!e->text().isEmpty() && e->text()[0].isPrint())
        ch = e->text()[0];
    const bool formWasOpen = OpenFormSlot() != nullptr;
    if (!ch.isNull())
        KeyPress(ch);
    // Keys without a character that the edit does not use, and Return and
    // Escape when no on-screen form took them, belong to the form the edit
    // sits on (its default button, its navigation).
    const bool forParent = (ch.isNull() && vk != VK_DELETE)
                           || ((ch.unicode() == 13 || ch.unicode() == 27) && !formWasOpen);
    e->setAccepted(!forParent);
}

void TVarEdit::focusInEvent(QFocusEvent* e)
{
    m_refusalShown = false;
    // Must be read before the highlight is set, as focusOutEvent restores this colour.
    FSavedColor = Color();
    SetColor(FSelColor);
    // The first character typed after entering replaces the old number or date instead of adding
    // to it.
    FFirstKey = true;
    FNextNegative = false;
    QLineEdit::focusInEvent(e);
    // Entering by the Tab key makes QLineEdit select its text; the selection is removed again.
    deselect();
    if (OnEnter)
        OnEnter(this);
    // Set once more because the OnEnter handler may have changed the colours.
    SetColor(FSelColor);
}

void TVarEdit::focusOutEvent(QFocusEvent* e)
{
    if (FSavedColor.isValid())
        SetColor(FSavedColor);
    // Done before OnExit, so that the handler finds FErgebnis up to date and unreadable text
    // already replaced.
    GetErgebnis();
    QLineEdit::focusOutEvent(e);
    if (OnExit)
        OnExit(this);
}

void TVarEdit::mousePressEvent(QMouseEvent* e)
{
    QLineEdit::mousePressEvent(e);
    if (m_singlePress && m_opensForm)
        FormClick(this);
}

void TVarEdit::mouseDoubleClickEvent(QMouseEvent* e)
{
    QLineEdit::mouseDoubleClickEvent(e);
    // With the single-press setting this is a press as well: the second press
    // of two quick ones comes as a double-click and must open the form too.
    if (m_opensForm)
        FormClick(this);
}

bool TVarEdit::event(QEvent* e)
{
    // A click in context-help mode reaches the edit as a help request, not
    // as a press: it asks for the edit's help and opens no form.
    if (e->type() == QEvent::WhatsThis && OnHilfe) {
        OnHilfe(this);
        e->accept();
        return true;
    }
    return QLineEdit::event(e);
}

void TVarEdit::FormClick(QObject* sender)
{
    if (OnHilfe && QWhatsThis::inWhatsThisMode()) {
        OnHilfe(sender);
        return;
    }
    if (isReadOnly() || !isVisible())
        return;
    // The slot is shared, so a form opened by another edit blocks this one too.
    if (OpenFormSlot())
        return;
    TVarEingabe* form = nullptr;
    switch (FTyp) {
    case typString:
        form = new TStringEingabe(this, GetErgebnis(), FTyp);
        form->SetColor(Qt::black);
        break;
    case typReal:
    case typInteger:
        form = new TNumEingabe(this, GetErgebnis());
        form->SetColor(Qt::black);
        break;
    case typDate:
        form = new TDateEingabe(this, GetErgebnis());
        break;
    case typBoolean:
        // A yes/no value needs no form; the press simply switches it over.
        SetInitialWert(!GetErgebnis().toBool());
        break;
    }
    if (form) {
        // exec() runs an event loop of its own, in which the window, this edit or the form may be
        // deleted. The guarded pointers turn null then, and no member may be touched before `self`
        // has been checked.
        QPointer<TVarEdit> self(this);
        QPointer<TVarEingabe> guard(form);
        FForm = form;
        OpenFormSlot() = form;
        form->exec();
        // Cleared before the check of `self`, so the slot does not keep a stale pointer when the
        // edit is gone.
        OpenFormSlot() = nullptr;
        if (!self)
            return; // the edit went with its form
        if (guard) {
            // The return value of exec() is not looked at, so FResult is written back whichever
            // way the form was closed.
            SetInitialWert(form->FResult);
            delete form;
        }
        // Typing after the form has closed starts a new entry instead of adding to the form's
        // result.
        FFirstKey = true;
        FNextNegative = false;
    }
    FForm = nullptr;
}
