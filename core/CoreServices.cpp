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
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name)
            top->setEnabled(enabled);
        for (QAction* action : top->findChildren<QAction*>(name))
            action->setEnabled(enabled);
        for (QWidget* widget : top->findChildren<QWidget*>(name))
            widget->setEnabled(enabled);
    }
}
