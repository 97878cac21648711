// The macro executor (program mode 12) as the other sequences reach it.
#pragma once

#include "core/ControllerFlags.h"  // g_MakroRequest: the slot mode 12 runs when pushed

// Cancels a running macro.
void MakroAbbrechen();

// Puts the handler of mode 12 in place.
void InstallMakroExecutor();
