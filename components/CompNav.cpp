/*
 * Lets the arrows, Home, End and Enter move the focus between a form's edits. SetAutoSelect
 * collects the edits and makes this object their event filter; AddComponent wraps each in an
 * element, and Relocate gives it row and column numbers from the position of its centre. From then
 * on eventFilter hands key presses to OnKeyDown, which picks a target from FList by those numbers
 * and focuses it. The numbers only matter relative to each other.
 */
#include "CompNav.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

#include "VirtualKeys.h"

namespace {

// Centres closer than this share a row or a column.
constexpr int kSameLine = 20;

// pos() counts from the edit's parent, so an edit inside a panel is mapped to the form first; only
// then can centres from different parents be compared.
QPoint CentreOf(const QLineEdit* edit, const QWidget* form)
{
    const QPoint topLeft = edit->parentWidget() && edit->parentWidget() != form && form
                               ? edit->parentWidget()->mapTo(form, edit->pos())
                               : edit->pos();
    return topLeft + QPoint(edit->width() / 2, edit->height() / 2);
}

// An edit an operator types into, not the text field inside a spin box or a
// combo box.
bool IsOwnEdit(const QLineEdit* edit)
{
    const QWidget* parent = edit->parentWidget();
    return !qobject_cast<const QAbstractSpinBox*>(parent) && !qobject_cast<const QComboBox*>(parent);
}

bool CanFocus(const QLineEdit* edit, const QWidget* form)
{
    return edit->isEnabled() && edit->focusPolicy() != Qt::NoFocus && (!form || edit->isVisibleTo(form));
}

} // namespace

TCompNavElement::TCompNavElement(QLineEdit* edit, QObject* owner) : QObject(owner), Edit(edit) {}

TCompNav::TCompNav(QWidget* form) : QObject(form), FForm(form) {}

TCompNav::~TCompNav() { RemoveAll(); }

// Passing true again takes in edits created since; ElementOf keeps known ones from being added
// twice. FAutoSelect is set first because AddComponent reads it to decide on the event filter.
// Switching off also drops elements added by hand.
void TCompNav::SetAutoSelect(bool on)
{
    FAutoSelect = on;
    if (on) {
        // The keys of edits added while the component was off are watched
        // from now on as well: the whole form's keys count, as with a preview.
        for (TCompNavElement* e : FList)
            if (e->Edit)
                e->Edit->installEventFilter(this);
        if (FForm)
            for (QLineEdit* edit : FForm->findChildren<QLineEdit*>())
                if (IsOwnEdit(edit) && !ElementOf(edit))
                    AddComponent(edit);
    } else {
        RemoveAll();
    }
}

// The elements are the component's bookkeeping alone: they go with it.
void TCompNav::RemoveAll()
{
    for (TCompNavElement* e : FList) {
        if (e->Edit)
            e->Edit->removeEventFilter(this);
        delete e;
    }
    FList.clear();
    // It may point to an element just deleted, which OnKeyDown would otherwise still read.
    FLastFocus = nullptr;
}

void TCompNav::SetDebugInfo(bool on)
{
    FDebugInfo = on;
    if (on)
        ShowDebugInfo();
}

void TCompNav::ShowDebugInfo()
{
    for (TCompNavElement* e : FList)
        if (e->Edit)
            e->Edit->setToolTip(QStringLiteral("R:%1,C:%2").arg(e->Row).arg(e->Column));
}

TCompNavElement* TCompNav::ElementOf(const QLineEdit* edit) const
{
    for (TCompNavElement* e : FList)
        if (e->Edit == edit)
            return e;
    return nullptr;
}

void TCompNav::AddComponent(QLineEdit* edit)
{
    if (!edit || !CanFocus(edit, FForm))
        return;
    auto* element = new TCompNavElement(edit, this);
    // Relocate compares against the list and skips the element itself. It can renumber others too,
    // so the debug hints are refreshed for the whole list.
    FList.push_back(element);
    Relocate(element);
    if (FAutoSelect)
        edit->installEventFilter(this);
    if (FDebugInfo)
        ShowDebugInfo();
}

// Compares the element, which starts at row and column 100, with the others in list order. Example
// for columns: A at x 50 has 100. B at 200 lies to the right, so A drops to 99 and B takes 100. C
// at 125 stays at 100 against A, then lies left of B, which moves to 101: the order is 99, 100,
// 101. Centres exactly 20 apart still count as one line.
void TCompNav::Relocate(TCompNavElement* element)
{
    if (!element->Edit)
        return;
    const QPoint c = CentreOf(element->Edit, FForm);
    // Before or after another element's line: the lines from there on (or up
    // to there) move aside by one and the element takes the other's number.
    auto place = [this, element](int TCompNavElement::*line, int mine, int theirs, int other) {
        if (mine < theirs - kSameLine) {
            if (element->*line >= other) {
                for (TCompNavElement* x : FList)
                    if (x != element && x->*line >= other)
                        ++(x->*line);
                // other is a copy from before the shift, so the element gets the place its
                // neighbour has just left.
                element->*line = other;
            }
        } else if (mine > theirs + kSameLine) {
            if (element->*line <= other) {
                for (TCompNavElement* x : FList)
                    if (x != element && x->*line <= other)
                        --(x->*line);
                element->*line = other;
            }
        } else {
            element->*line = other;
        }
    };
    for (TCompNavElement* other : FList) {
        if (other == element || !other->Edit)
            continue;
        const QPoint o = CentreOf(other->Edit, FForm);
        place(&TCompNavElement::Column, c.x(), o.x(), other->Column);
        place(&TCompNavElement::Row, c.y(), o.y(), other->Row);
    }
}

TCompNavElement* TCompNav::GetFocusElement() const
{
    for (TCompNavElement* e : FList)
        if (e->Edit && e->Edit->hasFocus())
            return e;
    return nullptr;
}

// Takes the highest column below e's in the same row, else the highest other one in that row,
// which is the wrap: with columns 99, 100 and 101, left of 101 is 100 and left of 99 is 101. Null
// when e is alone in its row. The other three directions work alike.
TCompNavElement* TCompNav::NearestLeftElement(TCompNavElement* e) const
{
    TCompNavElement *best = nullptr, *wrap = nullptr;
    for (TCompNavElement* x : FList) {
        if (x == e || x->Row != e->Row)
            continue;
        if (x->Column < e->Column && (!best || x->Column > best->Column))
            best = x;
        if (!wrap || x->Column > wrap->Column)
            wrap = x;
    }
    return best ? best : wrap;
}

TCompNavElement* TCompNav::NearestRightElement(TCompNavElement* e) const
{
    TCompNavElement *best = nullptr, *wrap = nullptr;
    for (TCompNavElement* x : FList) {
        if (x == e || x->Row != e->Row)
            continue;
        if (x->Column > e->Column && (!best || x->Column < best->Column))
            best = x;
        if (!wrap || x->Column < wrap->Column)
            wrap = x;
    }
    return best ? best : wrap;
}

TCompNavElement* TCompNav::NearestUpElement(TCompNavElement* e) const
{
    TCompNavElement *best = nullptr, *wrap = nullptr;
    for (TCompNavElement* x : FList) {
        if (x == e || x->Column != e->Column)
            continue;
        if (x->Row < e->Row && (!best || x->Row > best->Row))
            best = x;
        if (!wrap || x->Row > wrap->Row)
            wrap = x;
    }
    return best ? best : wrap;
}

TCompNavElement* TCompNav::NearestDownElement(TCompNavElement* e) const
{
    TCompNavElement *best = nullptr, *wrap = nullptr;
    for (TCompNavElement* x : FList) {
        if (x == e || x->Column != e->Column)
            continue;
        if (x->Row > e->Row && (!best || x->Row < best->Row))
            best = x;
        if (!wrap || x->Row < wrap->Row)
            wrap = x;
    }
    return best ? best : wrap;
}

TCompNavElement* TCompNav::HomeElement(TCompNavElement* e) const
{
    TCompNavElement* candidate = e;
    for (TCompNavElement* x : FList)
        if (x->Row < candidate->Row || x->Column < candidate->Column)
            candidate = x;
    return candidate;
}

TCompNavElement* TCompNav::EndElement(TCompNavElement* e) const
{
    TCompNavElement* candidate = e;
    for (TCompNavElement* x : FList)
        if (x->Row > candidate->Row || x->Column > candidate->Column)
            candidate = x;
    return candidate;
}

TCompNavElement* TCompNav::ReturnElement(TCompNavElement* e) const
{
    // NearestDownElement may wrap to an edit above; the row test lets through only a real step
    // down. Otherwise Enter goes to the leftmost edit of the nearest row below, and from the last
    // row to HomeElement.
    TCompNavElement* down = NearestDownElement(e);
    if (down && down->Row > e->Row)
        return down;
    TCompNavElement* next = nullptr;
    for (TCompNavElement* x : FList) {
        if (x->Row <= e->Row)
            continue;
        if (!next || x->Row < next->Row || (x->Row == next->Row && x->Column < next->Column))
            next = x;
    }
    return next ? next : HomeElement(e);
}

bool TCompNav::OnKeyDown(unsigned short key)
{
    // The remembered element holds only while its edit has the focus; a mouse click may have moved
    // it since the last key.
    if (!FLastFocus || !FLastFocus->Edit || !FLastFocus->Edit->hasFocus())
        FLastFocus = GetFocusElement();
    if (!FLastFocus)
        return false;
    TCompNavElement* target = nullptr;
    switch (key) {
    case VK_RETURN: target = ReturnElement(FLastFocus); break;
    case VK_END: target = EndElement(FLastFocus); break;
    case VK_HOME: target = HomeElement(FLastFocus); break;
    case VK_LEFT: target = NearestLeftElement(FLastFocus); break;
    case VK_RIGHT: target = NearestRightElement(FLastFocus); break;
    case VK_UP: target = NearestUpElement(FLastFocus); break;
    case VK_DOWN: target = NearestDownElement(FLastFocus); break;
    default: return false;
    }
    if (target && target->Edit) {
        FLastFocus = target;
        target->Edit->setFocus(Qt::OtherFocusReason);
    }
    // A navigation key counts as handled even without a target: Left in an edit alone in its row
    // gives true, and eventFilter then keeps it from the edit.
    return true;
}

bool TCompNav::eventFilter(QObject* watched, QEvent* event)
{
    // Other keys give false here and go on to the edit as usual input.
    if (event->type() == QEvent::KeyPress && FAutoSelect)
        return OnKeyDown(VirtualKeyOf(static_cast<QKeyEvent*>(event)));
    return QObject::eventFilter(watched, event);
}
