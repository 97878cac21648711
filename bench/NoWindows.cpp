// A benchmark runs the headless layers without the program's windows.
#include "core/Views.h"

namespace {
struct InstallNoWindowViews {
    InstallNoWindowViews()
    {
        static NoWindowViews views;
        InstallViews(&views);
    }
};
const InstallNoWindowViews kInstalled;
} // namespace
