/*
 * Runs a number field whose text is a mask of fixed places, with '_' for a blank one. FMask holds
 * the digits and point, FNegative the sign, and Show joins them into the text, from which
 * lErgebnis and rErgebnis read the value back. Keys come in through keyPressEvent, which gives
 * control keys to KeyDown and printable characters to KeyPress. Gaining the focus makes the next
 * entry start afresh, and losing it stores what was typed as the new initial value and shows it
 * again in full form.
 */
#include "BLEdit.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLocale>
#include <QStyle>
#include <QStyleOptionFrame>
#include <algorithm>
#include <climits>
#include <cmath>

#include "Eingabe.h"
#include "VirtualKeys.h"

TBLEdit::TBLEdit(QWidget* owner) : QLineEdit(owner)
{
    QFont f(QStringLiteral("Courier New"));
    f.setStyleHint(QFont::TypeWriter);
    // pointSize() is -1 for a font sized in pixels, hence the fallback of 10.
    f.setPointSize(font().pointSize() > 0 ? font().pointSize() : 10);
    setFont(f);
    // Entry goes through the mask alone, never through the plain edit's menu.
    setContextMenuPolicy(Qt::NoContextMenu);
    ClearValue();
}

void TBLEdit::SetTyp(int typ)
{
    FTyp = static_cast<TZahlentyp>(std::clamp(typ, 0, 5));
    ClearValue();
}

void TBLEdit::SetVorKommaStellen(int n)
{
    FVorKommaStellen = static_cast<unsigned short>(std::clamp(n, 0, 10));
    ClearValue();
}

void TBLEdit::SetNachKommaStellen(int n)
{
    FNachKommaStellen = static_cast<unsigned short>(std::clamp(n, 0, 10));
    ClearValue();
}

void TBLEdit::Show()
{
    setText(Signed() ? QString(FNegative ? '-' : '_') + FMask : FMask);
    UpdateWidth();
}

void TBLEdit::UpdateWidth()
{
    const int chars = static_cast<int>(text().size());
    // 8 pixels a character and 2 more, or what this font needs where it is wider.
    QStyleOptionFrame option;
    initStyleOption(&option);
    const int needed = style()
                           ->sizeFromContents(QStyle::CT_LineEdit, &option,
                                              QSize(QFontMetrics(font()).horizontalAdvance(QString(chars, '0')), 0),
                                              this)
                           .width();
    // The width follows the text, so it changes whenever the number of places or the sign place
    // does.
    setFixedWidth(std::max(8 * chars + 2, needed));
}

void TBLEdit::ClearValue()
{
    FMask = QString(FVorKommaStellen, '_');
    if (FNachKommaStellen > 0)
        FMask += '.' + QString(FNachKommaStellen, '_');
    FNegative = false;
    FInFraction = false;
    FFractionPos = 0;
    Show();
}

// Digits are padded on the left but never cut: with 4 places "12" becomes "__12", while "12345"
// stays whole and lengthens the mask. Decimals are cut or filled with zeros to the set number.
void TBLEdit::SetMask(const QString& digits, const QString& fraction)
{
    FMask = digits;
    if (FMask.size() < FVorKommaStellen)
        FMask.prepend(QString(FVorKommaStellen - FMask.size(), '_'));
    if (FNachKommaStellen > 0)
        FMask += '.' + fraction.left(FNachKommaStellen).leftJustified(FNachKommaStellen, '0');
}

void TBLEdit::SetlInitialWert(int v)
{
    // The value is stored whatever the type, but only an integer type shows it; SetrInitialWert
    // does the same for real types. Callers can therefore call both.
    FlInitialWert = v;
    if (!IsInteger())
        return;
    FNegative = v < 0;
    // Widened before llabs, as the absolute value of INT_MIN does not fit an int.
    SetMask(QString::number(std::llabs(static_cast<long long>(v))), QString());
    Show();
}

void TBLEdit::SetrInitialWert(double d)
{
    if (!std::isfinite(d))
        d = 0.0;
    FrInitialWert = d;
    if (!IsReal())
        return;
    FNegative = d < 0;
    // Rounds to the set decimals: -3.456 with 3 places and 2 decimals gives "3.46", so the mask is
    // "__3.46" and the sign stays in FNegative.
    const QString formatted = QString::asprintf("%.*f", int(FNachKommaStellen), std::fabs(d));
    const qsizetype point = formatted.indexOf('.');
    SetMask(point < 0 ? formatted : formatted.left(point), point < 0 ? QString() : formatted.mid(point + 1));
    Show();
}

int TBLEdit::lErgebnis() const
{
    QString s = text();
    s.remove('.');
    s.replace('_', '0');
    const bool negative = s.startsWith('-');
    long long value = 0;
    for (QChar c : s) {
        if (c < '0' || c > '9')
            continue;
        // A mask of twenty digits reaches past any integer: the result stops
        // at the largest one.
        value = std::min<long long>(value * 10 + (c.unicode() - '0'), static_cast<long long>(INT_MAX) + 1);
    }
    // The cap is one above INT_MAX so that -2147483648 comes back exactly; a positive value stops
    // at 2147483647.
    if (negative)
        return static_cast<int>(-value);
    return static_cast<int>(std::min<long long>(value, INT_MAX));
}

double TBLEdit::rErgebnis() const
{
    QString s = text();
    // A blank sign place turns into a leading zero too, which does not alter the number: "___3.46"
    // is read as 0003.46.
    s.replace('_', '0');
    bool ok = false;
    const double d = QLocale::c().toDouble(s, &ok);
    return ok ? d : 0.0;
}

void TBLEdit::KyEnter()
{
    if (OnKyEnter)
        OnKyEnter(this);
}

void TBLEdit::KeyPress(QChar key)
{
    if (isReadOnly())
        return;
    // KeyDown has already handled the sign. Returning before the first-key step keeps a minus from
    // wiping the value on show.
    if (key == '-' || key == '\r' || key == ' ')
        return;
    if (FFirstKey) {
        FFirstKey = false;
        ClearValue();
        // ClearValue has just reset the sign, so a minus pressed before the first digit is put
        // back here.
        FNegative = FSignBeforeEntry;
    }
    const qsizetype point = FMask.indexOf('.');
    if (FNachKommaStellen > 0 && (key == ',' || key == '.')) {
        FInFraction = true;
        // A repeated separator goes back to the first decimal, and the next digits overwrite those
        // already there.
        FFractionPos = 0;
    } else if (key >= '0' && key <= '9') {
        if (FInFraction) {
            if (point >= 0 && FFractionPos < FNachKommaStellen)
                FMask[point + 1 + FFractionPos++] = key;
        } else {
            const qsizetype end = point >= 0 ? point : FMask.size();
            if (end > 0) {
                // Integer digits shift in from the right: "__12" and 3 give "_123", and in a full
                // mask "1234" and 5 give "2345", dropping the leftmost. Decimals instead fill from
                // the left, and further ones are ignored.
                FMask.remove(0, 1);
                FMask.insert(end - 1, key);
            }
        }
    }
    Show();
}

bool TBLEdit::MoveFocus(QWidget* target)
{
    if (!target)
        return false;
    target->setFocus(Qt::OtherFocusReason);
    return true;
}

// Sets key to 0 once it is used up. An arrow, Home or End without a neighbour to go to keeps its
// code, which lets keyPressEvent hand the sideways ones to the caret.
void TBLEdit::KeyDown(unsigned short& key, Qt::KeyboardModifiers)
{
    switch (key) {
    case VK_UP: if (MoveFocus(KUp)) key = 0; break;
    case VK_DOWN: if (MoveFocus(KDown)) key = 0; break;
    case VK_LEFT: if (MoveFocus(KLeft)) key = 0; break;
    case VK_RIGHT: if (MoveFocus(KRight)) key = 0; break;
    case VK_HOME: if (MoveFocus(KHome)) key = 0; break;
    case VK_END: if (MoveFocus(KEnd)) key = 0; break;
    case VK_RETURN:
        // The focus moves before KyEnter is called, so that focusOutEvent can store the entry
        // first.
        MoveFocus(KEnter);
        key = 0;
        KyEnter();
        break;
    case VK_PRIOR:
    case VK_NEXT:
        key = 0;
        break;
    case VK_SUBTRACT:
    case VK_OEM_MINUS:
        if (isReadOnly())
            break;
        FNegative = !FNegative;
        if (FFirstKey)
            FSignBeforeEntry = FNegative;
        if (Signed())
            Show();
        break;
    case VK_BACK:
    case VK_DELETE:
        if (isReadOnly())
            break;
        // Both keys reset the whole number to zero rather than removing one digit, and the next
        // digits go before the point again.
        FInFraction = false;
        SetlInitialWert(0);
        SetrInitialWert(0.0);
        key = 0;
        break;
    default:
        break;
    }
}

void TBLEdit::keyPressEvent(QKeyEvent* event)
{
    if (isReadOnly() || event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    unsigned short key = VirtualKeyOf(event);
    if (key == VK_ESCAPE || key == VK_TAB) {
        event->ignore();  // the form's
        return;
    }
    if (key != 0)
        KeyDown(key, event->modifiers());
    if (key == VK_LEFT || key == VK_RIGHT || key == VK_HOME || key == VK_END) {
        QLineEdit::keyPressEvent(event);  // the caret
        return;
    }
    const QString typed = event->text();
    if (!typed.isEmpty() && typed[0].isPrint())
        KeyPress(typed[0]);
    // Accepted even when nothing was done with it, so the key does not travel on to the parent.
    event->accept();
}

void TBLEdit::focusInEvent(QFocusEvent* event)
{
    FOldColor = palette().color(QPalette::Base);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, FSelColor);
    setPalette(pal);
    FFirstKey = true;
    FSignBeforeEntry = false;
    // These two types keep the text as it stands; the others show their stored initial value
    // again.
    if (FTyp != typroVZoIni && FTyp != typrmVZoIni) {
        if (IsInteger())
            SetlInitialWert(FlInitialWert);
        else
            SetrInitialWert(FrInitialWert);
    }
    QLineEdit::focusInEvent(event);
    // The base class may select the whole text when the focus arrives by Tab, so this has to
    // follow it.
    deselect();
}

void TBLEdit::focusOutEvent(QFocusEvent* event)
{
    if (FOldColor.isValid()) {
        QPalette pal = palette();
        pal.setColor(QPalette::Base, FOldColor);
        setPalette(pal);
    }
    // Both results are read before either setter runs, because a setter rewrites the text they are
    // read from. Blank decimals get filled here: "_12.5_" comes back as "_12.50".
    const int l = lErgebnis();
    const double r = rErgebnis();
    SetlInitialWert(l);
    SetrInitialWert(r);
    QLineEdit::focusOutEvent(event);
}

void TBLEdit::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        FormClick();
}

void TBLEdit::FormClick()
{
    if (isReadOnly() || !OpensKeypad)
        return;
    TEingabe keypad(this);
    keypad.ShowModal(this);
}
