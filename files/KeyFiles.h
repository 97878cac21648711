// Key assignments: which key code triggers which key action. Filled from the
// key file <program>.KEY (one flat list) and the keys file <program>.KEYS (one
// section per keypad type, chosen by parameter SS).
#pragma once

#include <QIODevice>
#include <cstdint>

constexpr int KEY_ACTION_SLOTS = 100;
constexpr int KEY_ACTION_COUNT = 65;  // slots 0..64 have actions

// The program's key assignments, as the key files left them.
struct KeyAssignments {
    // KeyActionTable: slot i holds the key code of action i; its default is i + 1.
    int32_t actionTable[KEY_ACTION_SLOTS] = {};
    uint8_t keyFileLoaded = 0;
    // The controller's key switch is on (its configuration or parameter SS);
    // cleared when no key file was found.
    uint8_t controllerKeysEnabled = 0;
};
KeyAssignments& TheKeyAssignments();
// The link notes whether the controller's key switch is on, as its start-up
// check or the parameter download set it.
void NoteControllerKeys(bool enabled);

// The action names, slot by slot.
extern const char* const kKeyActionNames[KEY_ACTION_COUNT];

// Reads assignment lines from `stream` until its end or a line starting "[".
void ReadKeyAssignments(QIODevice& stream);
// Default table overlaid with the chosen section of <program>.KEYS.
void ReadKeysFile();
