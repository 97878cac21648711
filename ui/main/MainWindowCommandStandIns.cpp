// Main-window commands whose code is not in yet: the file information does
// nothing and is kept disabled; the 2D-CAM menu item does what its twin does.
#include "Korvant.h"

#include <QAction>
#include <QEvent>
#include <QToolButton>
#include <QWidget>

#include "Views.h"
#include "SettingsBinding.h"

void TKorvant::DateiInfoClick() {}
void TKorvant::N2DCAM1Click() { CAMbtnClick(); }

namespace {

// Puts a not-built widget back to disabled whenever something enables it.
class TNotBuiltLatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::EnabledChange) {
            auto* w = static_cast<QWidget*>(watched);
            if (w->isEnabled() && !CommandBuilt(w))
                w->setEnabled(false);
        }
        return false;
    }
};

constexpr char kLatchedProperty[] = "korvantNotBuiltLatch";

void Latch(QObject* control)
{
    if (control->property(kLatchedProperty).toBool())
        return;
    control->setProperty(kLatchedProperty, true);
    if (auto* a = qobject_cast<QAction*>(control)) {
        QObject::connect(a, &QAction::enabledChanged, a, [a](bool on) {
            if (on && !CommandBuilt(a))
                a->setEnabled(false);
        });
    } else if (auto* w = qobject_cast<QWidget*>(control)) {
        w->installEventFilter(new TNotBuiltLatch(w));
    }
}

void SetEnabledOf(QObject* control, bool on)
{
    if (auto* a = qobject_cast<QAction*>(control))
        a->setEnabled(on);
    else if (auto* w = qobject_cast<QWidget*>(control))
        w->setEnabled(on);
}

QObject* FindControl(TKorvant* form, const char* name)
{
    const QString objectName = QString::fromLatin1(name);
    if (auto* a = form->findChild<QAction*>(objectName))
        return a;
    return form->findChild<QWidget*>(objectName);
}

} // namespace

bool CommandBuilt(const QObject* control) { return !control->property(kNotBuiltProperty).toBool(); }

void SetCommandBuilt(QObject* control, bool built)
{
    if (!control || CommandBuilt(control) == built)
        return;
    control->setProperty(kNotBuiltProperty, !built);
    if (!built) {
        Latch(control);
        SetEnabledOf(control, false);
    } else {
        SetEnabledOf(control, true);
    }
}

// Commands whose window or program mode is not in yet stay in their menus and
// tool bars but cannot be chosen; a name leaves this list when its code lands.
void DisableCommandsNotBuilt(TKorvant* form)
{
    static const char* const kNames[] = {"DateiInfo"};
    for (const char* name : kNames)
        SetCommandBuilt(FindControl(form, name), false);
    // The laser tests start disabled; the parameter dialog's technology rules
    // enable them while the laser is in use.
    for (const char* name : {"Lasertest1", "Laserschneidtest1"})
        if (QObject* control = FindControl(form, name))
            SetEnabledOf(control, false);
    FollowEditorSetting(form);
}

// The built-in program editor and an outside one (EXTEDIT) are both there:
// the editor commands stay usable whichever the setting names.
void FollowEditorSetting(TKorvant* form)
{
    SetCommandBuilt(form->Editor1, true);
    SetCommandBuilt(form->EditBtn, true);
}
