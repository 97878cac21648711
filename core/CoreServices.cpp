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

namespace {
NamedControlSwitch g_NamedControlSwitch = nullptr;
}

void SetNamedControlSwitch(NamedControlSwitch controlSwitch) { g_NamedControlSwitch = controlSwitch; }

void SetNamedControlEnabled(const char* objectName, bool enabled)
{
    if (g_NamedControlSwitch)
        g_NamedControlSwitch(objectName, enabled);
}
