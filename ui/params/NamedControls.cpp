#include "NamedControls.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QStackedWidget>
#include <QTabWidget>
#include <QWidget>

namespace {

const char* ClassOf(ControlScope scope) { return scope == ControlScope::Dialog ? "TPagesDlg" : "TKorvant"; }

template <typename Visit>
void ForEachNamed(ControlScope scope, const char* name, Visit visit)
{
    const QString objectName = QString::fromLatin1(name);
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->inherits(ClassOf(scope)))
            continue;
        for (QAction* action : top->findChildren<QAction*>(objectName))
            visit(static_cast<QObject*>(action));
        for (QWidget* widget : top->findChildren<QWidget*>(objectName))
            visit(static_cast<QObject*>(widget));
    }
}

// The tab widget whose page `w` is, or null.
QTabWidget* TabOfPage(QWidget* w)
{
    auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
    return stack ? qobject_cast<QTabWidget*>(stack->parentWidget()) : nullptr;
}

} // namespace

void SetControlEnabled(ControlScope scope, const char* name, bool enabled)
{
    if (const auto bound = BoundSetting(scope, name)) {
        TheMachineSettings().SetEnabled(*bound, enabled);
        return;
    }
    ForEachNamed(scope, name, [&](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o))
            a->setEnabled(enabled);
        else if (auto* w = qobject_cast<QWidget*>(o))
            w->setEnabled(enabled);
    });
}

void SetControlVisible(ControlScope scope, const char* name, bool visible)
{
    if (const auto bound = BoundSetting(scope, name)) {
        TheMachineSettings().SetShown(*bound, visible);
        return;
    }
    ForEachNamed(scope, name, [&](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o)) {
            a->setVisible(visible);
        } else if (auto* w = qobject_cast<QWidget*>(o)) {
            if (QTabWidget* tabs = TabOfPage(w))
                tabs->setTabVisible(tabs->indexOf(w), visible);
            else
                w->setVisible(visible);
        }
    });
}

void SetControlChecked(ControlScope scope, const char* name, bool checked)
{
    if (const auto bound = BoundSetting(scope, name)) {
        TheMachineSettings().SetOn(*bound, checked);
        return;
    }
    ForEachNamed(scope, name, [&](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o))
            a->setChecked(checked);
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            b->setChecked(checked);
    });
}

bool ControlChecked(ControlScope scope, const char* name)
{
    if (const auto bound = BoundSetting(scope, name))
        return TheMachineSettings().On(*bound);
    bool checked = false;
    ForEachNamed(scope, name, [&](QObject* o) {
        if (auto* a = qobject_cast<QAction*>(o))
            checked = checked || a->isChecked();
        else if (auto* b = qobject_cast<QAbstractButton*>(o))
            checked = checked || b->isChecked();
    });
    return checked;
}

void SetNamedControlEnabled(const char* objectName, bool enabled)
{
    const QString name = QString::fromLatin1(objectName);
    auto apply = [enabled](QObject* control, auto setEnabled) {
        if (enabled && control->property(kNotBuiltProperty).toBool())
            return;
        setEnabled(enabled);
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name)
            apply(top, [top](bool on) { top->setEnabled(on); });
        for (QAction* action : top->findChildren<QAction*>(name))
            apply(action, [action](bool on) { action->setEnabled(on); });
        for (QWidget* widget : top->findChildren<QWidget*>(name))
            apply(widget, [widget](bool on) { widget->setEnabled(on); });
    }
}
