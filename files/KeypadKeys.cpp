#include "KeypadKeys.h"
#include "ProgramRoot.h"

#include "ParamTable.h"

namespace {

constexpr uint32_t kDefaultKeypadKeys[KEYPAD_KEY_COUNT] = {
    144,       // 0 NumLock
    111,       // 1 /
    106,       // 2 *
    109,       // 3 -
    103, 36,   // 4, 5 digit 7, Home
    104, 38,   // 6, 7 digit 8, Up
    105, 33,   // 8, 9 digit 9, Page Up
    107,       // 10 +
    100, 37,   // 11, 12 digit 4, Left
    101, 12,   // 13, 14 digit 5, Clear
    102, 39,   // 15, 16 digit 6, Right
    8,         // 17 Backspace
    97, 35,    // 18, 19 digit 1, End
    98, 40,    // 20, 21 digit 2, Down
    99, 34,    // 22, 23 digit 3, Page Down
    13,        // 24 Enter
    96, 45,    // 25, 26 digit 0, Insert
    110, 46,   // 27, 28 decimal point, Delete
};

} // namespace

KeypadKeys& TheKeypadKeys()
{
    return ProgramRoot::Current().Part<KeypadKeys>();
}

namespace {
// Loaded before anything reads them; the main window loads them again with the
// committed keypad type.
const bool kKeypadKeysLoaded = (SetDefaultKeypadKeys(0), true);
} // namespace

void SetDefaultKeypadKeys(int type)
{
    for (int i = 0; i < KEYPAD_KEY_COUNT; ++i)
        TheKeypadKeys().codes[i] = kDefaultKeypadKeys[i];
    TheKeypadKeys().codes[KEYPAD_BACKSPACE] = type == 4 ? 114 : 8;
    TheKeypadKeys().codes[KEYPAD_ENTER] = type == 4 ? 27 : 13;
}

void SetDefaultKeypadKeys() { SetDefaultKeypadKeys(int(Param(P_USBKEYPAD))); }

int KeypadEntryOf(uint32_t key)
{
    for (int i = 0; i < KEYPAD_KEY_COUNT; ++i)
        if (TheKeypadKeys().codes[i] == key)
            return i;
    return -1;
}
