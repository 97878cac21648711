// What the main window uses of the special functions (program mode 8) and the
// test windows.
#pragma once

#include <cstdint>

// The function that MODE_SPECIAL_FUNCTION runs: 1 controller status window,
// 2 signal test, 3 motor test. Set before the mode is pushed.
extern int32_t g_SonderFunction;

// Frees the test windows that have finished (the 100 ms display timer).
void SonderCloseFinishedForms();
