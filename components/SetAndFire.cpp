#include "SetAndFire.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QRadioButton>
#include <vector>

#include "VarEdit.h"

namespace SetAndFire {

namespace {

// The click handlers of one button, kept as its child so that they live and
// die with it.
class ClickHandlers : public QObject {
public:
    explicit ClickHandlers(QAbstractButton* button) : QObject(button) {}
    std::vector<TNotifyEvent> handlers;
};

ClickHandlers* HandlersOf(QAbstractButton* button, bool create)
{
    auto* h = button->findChild<ClickHandlers*>(QString(), Qt::FindDirectChildrenOnly);
    if (!h && create) {
        h = new ClickHandlers(button);
        QObject::connect(button, &QAbstractButton::clicked, h, [button] { Click(button); });
    }
    return h;
}

class MouseUpFilter : public QObject {
public:
    MouseUpFilter(QWidget* control, TNotifyEvent handler) : QObject(control), m_handler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease)
            m_handler(watched);
        return false;
    }

private:
    TNotifyEvent m_handler;
};

} // namespace

void BindClick(QAbstractButton* control, TNotifyEvent handler)
{
    HandlersOf(control, true)->handlers.push_back(std::move(handler));
}

void BindChange(QLineEdit* control, TNotifyEvent handler)
{
    QObject::connect(control, &QLineEdit::textChanged, control, [control, handler] { handler(control); });
}

void BindChange(QAbstractSlider* control, TNotifyEvent handler)
{
    QObject::connect(control, &QAbstractSlider::valueChanged, control, [control, handler] { handler(control); });
}

void BindChange(QComboBox* control, TNotifyEvent handler)
{
    QObject::connect(control, &QComboBox::activated, control, [control, handler] { handler(control); });
}

void BindMouseUp(QWidget* control, TNotifyEvent handler)
{
    control->installEventFilter(new MouseUpFilter(control, std::move(handler)));
}

void Click(QAbstractButton* control)
{
    ClickHandlers* h = HandlersOf(control, false);
    if (!h)
        return;
    // A handler may free the control (a window closing itself): run a copy and
    // stop once the control is gone.
    const QPointer<QAbstractButton> alive(control);
    const std::vector<TNotifyEvent> handlers = h->handlers;
    for (const TNotifyEvent& handler : handlers) {
        if (!alive)
            return;
        handler(control);
    }
}

bool SetChecked(QAbstractButton* control, bool on)
{
    if (control->isChecked() == on)
        return false;
    // An exclusive group never lets its checked button go; code may uncheck it.
    QButtonGroup* group = control->group();
    const bool exclusive = group ? group->exclusive() : control->autoExclusive();
    if (!on && exclusive) {
        if (group)
            group->setExclusive(false);
        else
            control->setAutoExclusive(false);
    }
    control->setChecked(on);
    if (!on && exclusive) {
        if (group)
            group->setExclusive(true);
        else
            control->setAutoExclusive(true);
    }
    if (control->isChecked() != on)
        return false;  // not checkable, or an exclusive group kept it
    // A radio button acts when it becomes checked; the one it unchecks is quiet.
    if (on || !qobject_cast<QRadioButton*>(control))
        Click(control);
    return true;
}

bool SetValue(TVarEdit* control, const QVariant& value)
{
    const QString before = control->text();
    control->SetInitialWert(value);
    return control->text() != before;
}

bool SetText(QLineEdit* control, const QString& text)
{
    if (control->text() == text)
        return false;
    control->setText(text);
    return true;
}

bool SetPosition(QAbstractSlider* control, int position)
{
    const int before = control->value();
    control->setValue(position);
    return control->value() != before;
}

bool SetIndex(QComboBox* control, int index)
{
    if (control->currentIndex() == index)
        return false;
    control->setCurrentIndex(index);
    return true;
}

bool SetOn(Setting setting, bool on)
{
    MachineSettings& settings = TheMachineSettings();
    const bool changed = settings.On(setting) != on;
    // Written even when it holds the value: a window may have changed its
    // control meanwhile, and the model's word brings it back.
    settings.SetOn(setting, on);
    return changed;
}

} // namespace SetAndFire
