// The tool-change sequence (program mode 13) as the other sequences reach it.
#pragma once

#include <cstdint>

// Ends the tool change from outside (a homing below it stopped on a limit switch).
void WerkwahlEnde();

// Stops the tool change (the guard hood opened while one of its macros ran).
void WerkwahlStop();
// The tool the tool change works on (the grab macro selects it as the job tool).
int32_t GetWerkwahlTool();

// Shows the tool-change sequence's pending message window (the main window's
// 100 ms display timer).
void CloseWerkwahlInfo();

// Puts the handler of mode 13 in place.
void InstallWerkwahl();
