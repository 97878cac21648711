// What the main window uses of the special functions (program mode 8) and the
// test windows: the request value, the display timer's show and release, and
// installing the windows.
#pragma once

#include "sequences/special/Sonder.h"

// Puts the test windows in as the views of the special functions.
void InstallSonderWindows();
