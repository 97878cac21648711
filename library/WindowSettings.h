// The I/O panel's position kept from one run of the library to the next, in the
// program's settings store. The codes are the library's own: 1 the left edge
// (DralbexLeft), 2 the top edge (DralbexTop); the program's settings codes of the
// same numbers mean something else.
#pragma once

namespace dralbex {

constexpr int WS_LEFT = 1;
constexpr int WS_TOP = 2;
// A panel edge further than this from the screen's far side is not used.
constexpr int WS_SCREEN_MARGIN = 50;

// False, with nothing written, when the store cannot be written or the code is
// not 1 or 2.
bool WriteWindowSetting(int code, int value);
// True with the stored edge when it lies in 0 .. screen size - 50. A missing
// value or one out of range makes `value` 0 and gives false; an unknown code
// gives false and leaves `value` alone.
bool ReadWindowSetting(int code, int& value);

} // namespace dralbex
