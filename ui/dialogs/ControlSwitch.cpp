// The windows' side of SetNamedControlEnabled: looks the name up in every
// top-level window.
#include <QAction>
#include <QApplication>
#include <QWidget>

#include "GuiOperatorSeam.h"
#include "core/CoreServices.h"

namespace {

void EnableNamedControls(const char* objectName, bool enabled)
{
    const QString name = QString::fromLatin1(objectName);
    // Takes the setter as an argument, because QAction and QWidget share only QObject, which has
    // no setEnabled.
    auto apply = [enabled](QObject* control, auto setEnabled) {
        // A control marked as not built is never enabled from here, but switching it off still
        // goes through.
        if (enabled && control->property(kNotBuiltProperty).toBool())
            return;
        setEnabled(enabled);
    };
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // findChildren looks only below the window, so the window's own name is tested here.
        if (top->objectName() == name)
            apply(top, [top](bool on) { top->setEnabled(on); });
        for (QAction* action : top->findChildren<QAction*>(name))
            apply(action, [action](bool on) { action->setEnabled(on); });
        for (QWidget* widget : top->findChildren<QWidget*>(name))
            apply(widget, [widget](bool on) { widget->setEnabled(on); });
    }
}

} // namespace

void InstallNamedControlSwitch() { SetNamedControlSwitch(&EnableNamedControls); }
