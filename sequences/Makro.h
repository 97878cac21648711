// The macro executor (program mode 12) as the other sequences reach it.
#pragma once

#include <cstdint>

// The macro slot that mode 12 runs when it is pushed.
extern int32_t g_MakroRequest;

// Cancels a running macro.
void MakroAbbrechen();

// Puts the handler of mode 12 in place.
void InstallMakroExecutor();
