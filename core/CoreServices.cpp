#include "CoreServices.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QUrl>
#include <QWidget>

CoreServices g_Services;

bool ShellOpenFile(const QString& path)
{
    if (g_Services.ShellOpen)
        return g_Services.ShellOpen(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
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
