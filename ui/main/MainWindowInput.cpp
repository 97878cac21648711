#include "MainWindowInput.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <vector>

#include "Korvant.h"
#include "core/ParamTable.h"
#include "core/VirtualKeys.h"

TMainWindowInput::TMainWindowInput(TKorvant* form) : QObject(form), m_form(form)
{
    qApp->installEventFilter(this);
}

TMainWindowInput::~TMainWindowInput()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

int TypedCharacter(const QKeyEvent* event)
{
    const int key = event->key();
    if ((event->modifiers() & Qt::ControlModifier) && key >= Qt::Key_A && key <= Qt::Key_Z)
        return key - Qt::Key_A + 1;
    const QString text = event->text();
    return text.isEmpty() ? 0 : text.at(0).unicode();
}

bool TMainWindowInput::FirstDelivery(QObject* watched) const
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != m_form)
        return false;
    // Keys go to the focus widget, or to the window itself when nothing in it
    // has the focus; a key none of them takes then travels up the parents.
    QWidget* focus = QApplication::focusWidget();
    if (focus && focus->window() == m_form)
        return widget == focus;
    return widget == m_form;
}

bool TMainWindowInput::KeyPress(QKeyEvent* event)
{
    const unsigned key = VirtualKeyOf(event);
    // A held key acts once: the keypads' commands start motion and jobs.
    if (event->isAutoRepeat())
        return key != 0 && (m_usedUp.count(key) != 0 || KeypadActionOf(Param(P_USBKEYPAD), key) != KeypadAction::Pass);
    if (key != 0)
        m_held.insert(key);
    m_form->FormShortCut(static_cast<int>(key));
    if (m_form->ChildKey(key))
        return true;
    unsigned down = key;
    m_form->FormKeyDown(down);
    // The focus sink knows the help key too: once the window has opened its
    // help, the key goes no further.
    if (down == 0 && key != 0) {
        m_usedUp.insert(key);
        return true;
    }
    if (const int character = TypedCharacter(event))
        m_form->FormKeyPress(character);
    return false;
}

void TMainWindowInput::KeyRelease(QKeyEvent* event)
{
    if (event->isAutoRepeat())
        return;
    const unsigned key = VirtualKeyOf(event);
    m_held.erase(key);
    m_usedUp.erase(key);
    m_form->FormKeyUp(key);
}

void TMainWindowInput::ReleaseHeldKeys()
{
    const std::vector<unsigned> keys(m_held.begin(), m_held.end());
    m_held.clear();
    m_usedUp.clear();
    for (unsigned key : keys)
        m_form->FormKeyUp(key);
}

bool TMainWindowInput::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
        // The menu shortcuts run before the key reaches any handler; the start
        // and homing commands read which key it was for their log line.
        if (FirstDelivery(watched))
            m_form->FormShortCut(VirtualKeyOf(static_cast<QKeyEvent*>(event)));
        break;
    case QEvent::KeyPress:
        if (FirstDelivery(watched))
            return KeyPress(static_cast<QKeyEvent*>(event));
        break;
    case QEvent::KeyRelease:
        if (FirstDelivery(watched))
            KeyRelease(static_cast<QKeyEvent*>(event));
        break;
    case QEvent::WindowDeactivate:
        if (watched == m_form)
            ReleaseHeldKeys();
        break;
    default:
        break;
    }
    return false;
}
