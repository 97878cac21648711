// Output switches and configuration flags that the command sequencer keeps and
// the windows and sequences read. Plain globals, GUI thread only.
#pragma once

#include <cstdint>

#include "Settings.h"

// Outputs as the operator last switched them; the output request sends them.
extern bool g_SpindleOn;
extern bool g_CoolantOn;
extern bool g_AuxOutputOn;
extern bool g_SpindleAndCoolant;

// Whether the controller-side configuration changed: ControllerSetupChanged()
// and AccessoriesChanged() of the settings (Settings.h).

// The lost-link notice was shown during this start-up; cleared at its end.
extern bool g_LinkTimeoutShown;

// The controller's serial number ("@V5").
extern int32_t g_ControllerSerial;

// The macro program that the macro run (program mode 12) runs next; set by
// whoever pushes that mode.
extern int32_t g_MakroRequest;
