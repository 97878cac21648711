// The key codes of a USB numeric keypad, one per key position. Digit keys have
// two entries: the code they send with NumLock on and with it off. The key
// handlers of the main window, the manual panel and the message and question
// boxes compare keys against these.
#pragma once

#include <cstdint>

constexpr int KEYPAD_KEY_COUNT = 29;
// Entries with a meaning of their own.
constexpr int KEYPAD_NUMLOCK = 0;
constexpr int KEYPAD_BACKSPACE = 17;  // F3 on the Taldex keypad
constexpr int KEYPAD_ENTER = 24;      // Esc on the Taldex keypad

// The codes in force, one per key position.
struct KeypadKeys {
    uint32_t codes[KEYPAD_KEY_COUNT] = {};
};
KeypadKeys& TheKeypadKeys();

// Loads the default codes for keypad type `type` (USBKEYPAD): type 4 has F3
// and Esc in the Backspace and Enter positions.
void SetDefaultKeypadKeys(int type);
// The same for the committed USBKEYPAD.
void SetDefaultKeypadKeys();
// Entry of `key` in TheKeypadKeys().codes, or -1.
int KeypadEntryOf(uint32_t key);
