#include "CoreServices.h"

#include <QDesktopServices>
#include <QUrl>

CoreServices g_Services;

bool ShellOpenFile(const QString& path)
{
    if (g_Services.ShellOpen)
        return g_Services.ShellOpen(path);
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}
