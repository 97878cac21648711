// Small helpers shared by windows and sequences: the collet buttons follow the
// spindle state, and the unrolled rotary axis value for the controller.
#pragma once

#include <cstdint>

// State of one collet button as the windows show it. The main window and the
// tool-selection window mirror these (the views hear ColletButtonsSynced).
struct ColletButtonState {
    bool enabled = false;
    bool down = false;
};
struct ColletButtons {
    ColletButtonState main;        // main window (its `enabled` is the button's, kept here by the window)
    ColletButtonState toolSelect;  // tool-selection window
    // Value the controller receives for the unrolled rotary axis ("#NU,%ld").
    int32_t rotaryAxisValue = 0;
};
// The program's collet buttons and rotary axis value.
ColletButtons& TheColletButtons();
// The main window's collet button was enabled or disabled.
void NoteMainColletEnabled(bool enabled);
// The tool-selection window's collet button went down or up.
void NoteToolSelectColletDown(bool down);

// With the main window's button enabled and the link online: the buttons are
// down exactly when the spindle is off (the tool-selection one only while that
// window is open). The caller passes the link, spindle and window state.
void SyncColletButtonsFrom(bool linkOnline, bool spindleWasOn, bool toolSelectionOpen);

// With UR set: RARAD × π × X4AN / 360000, rounded half up; 0 becomes 1000.
void UpdateRotaryCircumference();
