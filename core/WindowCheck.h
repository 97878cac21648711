// Keeps stored window positions on the screen: a window whose stored left or
// top would put it off the visible desktop opens at 0 instead.
#pragma once

#include <cstdint>

// The virtual screen (width, height, left, top) as the previous run left it in
// the settings store; the main window reads it before any position is used.
extern int32_t g_StoredVirtualScreen[4];
// Set for the rest of the run once the screen layout differs from the stored one.
extern bool g_ScreenChanged;

// Reads the previous run's virtual screen from the settings store (missing: 0).
void LoadStoredVirtualScreen();

// Checks one stored window coordinate in place (the left edge when `isLeft`,
// else the top edge). True when it is kept, false when it was set to 0.
bool CheckWindowPosition(bool isLeft, int32_t& value);
