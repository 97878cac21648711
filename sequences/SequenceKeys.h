// Key handling shared by the sequences' key functions, which the main window's
// key timer calls while their mode is current.
#pragma once

#include <cstdint>

// Takes one controller message, if one waits, and returns its key value: the
// raw number + 1000 while alt is held and + 2000 while shift is held (as the
// modifiers stood before this message). The alt and shift key codes and their
// releases (+128) set and clear TheKeyState().altHeld and TheKeyState().shiftHeld. 0 when nothing waited.
int32_t TakeSequenceKey();

// The key value is the "stop" or the "esc" key action.
bool IsSequenceStopKey(int32_t key);

// With HANDRAD set and a handwheel present: takes its one-shot stop event.
bool TakeHandwheelStop();
