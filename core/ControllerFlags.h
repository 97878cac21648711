// Output switches and the macro request that the command sequencer keeps and
// the windows and sequences read. GUI thread only.
#pragma once

#include <cstdint>

#include "Settings.h"

// Outputs as the operator last switched them; the output request sends them.
struct OutputSwitches {
    bool spindleOn = false;
    bool coolantOn = false;
    bool auxOutputOn = false;
    bool spindleAndCoolant = false;
};
OutputSwitches& TheOutputSwitches();

// Whether the controller-side configuration changed: ControllerSetupChanged()
// and AccessoriesChanged() of the settings (Settings.h).

// The macro program that the macro run (program mode 12) runs next; set by
// whoever pushes that mode.
struct MacroRequest {
    int32_t program = 0;
};
MacroRequest& TheMacroRequest();
// Names the macro program that mode 12 runs when it is pushed next; 0 when
// none waits (the macro run clears it as it takes it).
void RequestMacroProgram(int32_t program);
