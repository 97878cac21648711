#include "CoreServices.h"

CoreServices g_Services;

bool ShellOpenFile(const QString& path)
{
    // The GUI installs the desktop's opener; a tool without one opens nothing.
    return g_Services.ShellOpen && g_Services.ShellOpen(path);
}
