/*
 * Passes key presses and releases to two callbacks as virtual-key codes. Both handlers first ask
 * FormUsesKey: a key the dialog needs is ignored, which makes Qt offer it to the parent, and any
 * other key is accepted and ends here.
 */
#include "KeyGrabber.h"

#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>

#include "VirtualKeys.h"

namespace {

Qt::KeyboardModifiers ShiftState(const QKeyEvent* event)
{
    // Drops the other modifier bits, such as the keypad flag.
    return event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
}

} // namespace

TKeyGrabber::TKeyGrabber(QWidget* owner) : QWidget(owner)
{
    // Never seen, but able to hold the focus.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setGeometry(0, 0, 0, 0);
}

bool TKeyGrabber::FormUsesKey(const QKeyEvent* event) const
{
    // In a window that is no QDialog, Escape and Return are reported like other keys.
    auto* dialog = qobject_cast<const QDialog*>(window());
    if (!dialog)
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A hidden default button does not count, so Return then goes to the callback.
        for (const QPushButton* button : dialog->findChildren<QPushButton*>())
            if (button->isDefault() && button->isVisible())
                return true;
        return false;
    default:
        return false;
    }
}

// Tab and Backtab reach this handler only when the focus could not move on.
void TKeyGrabber::keyPressEvent(QKeyEvent* event)
{
    if (FormUsesKey(event)) {
        event->ignore();
        return;
    }
    event->accept();
    // A key without a code gives 0: it is swallowed but not reported.
    unsigned short key = VirtualKeyOf(event);
    if (key != 0 && OnKeyDown)
        OnKeyDown(this, key, ShiftState(event));
}

void TKeyGrabber::keyReleaseEvent(QKeyEvent* event)
{
    if (FormUsesKey(event)) {
        event->ignore();
        return;
    }
    event->accept();
    unsigned short key = VirtualKeyOf(event);
    if (key != 0 && OnKeyUp)
        OnKeyUp(this, key, ShiftState(event));
}

void TKeyGrabber::paintEvent(QPaintEvent*) {}
