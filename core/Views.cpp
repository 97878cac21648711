#include "Views.h"

#include <cstdio>
#include <cstdlib>

namespace {
// Set once by the program's start (or a test's main) and read by every layer below the windows.
Views* g_Views = nullptr;
} // namespace

Views* InstallViews(Views* views)
{
    Views* before = g_Views;
    g_Views = views;
    return before;
}

Views& TheViews()
{
    if (!g_Views) {
        std::fputs("korvant: a layer asked for the windows before the program installed its views "
                   "(InstallViews); stopping instead of dropping the call\n",
                   stderr);
        std::abort();
    }
    return *g_Views;
}

bool ShellOpenFile(const QString& path) { return TheViews().ShellOpen(path); }
