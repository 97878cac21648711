// The window that stays up while the start-up check talks to the controller:
// the welcome screen when the picture WINLOGO.BMP is there, otherwise the
// please-wait box. Either is shown from the main window's 100 ms display tick
// without a loop of its own: the main tick, the display timers and the remote
// interface keep running while it is up, and the check takes it off.
#pragma once

#include <QString>
#include <cstdint>

class TWelcomeForm;

struct WelcomeScreenState {
    QString picturePath;         // WINLOGO.BMP in the program folder
    int32_t shown = 0;           // the welcome screen exists and is (about to be) shown
    uint32_t startTick = 0;      // TheProtocolLog().msClock when it was created
    TWelcomeForm* form = nullptr;  // null when none exists
};

// The start-up window of this program.
WelcomeScreenState& Welcome();

// Creates the welcome screen when the picture can be read.
void ShowWelcomeScreen();
// The operator clicked the picture: the check may close it at once.
void ExpireWelcomeScreen();
// Called by the 100 ms display tick: shows a pending start-up window; it
// returns at once, the window staying up until the check closes it.
void CloseWelcomeScreen();

// Window size for a picture of width × height, fitted into 750 × 550 with its
// proportions (the frame and status bar come on top).
struct WelcomeSize {
    int width, height;
};
WelcomeSize FitWelcomePicture(int width, int height);

// The welcome screen's status bar panel 0 (nothing without one).
void SetWelcomeStatus(const QString& text);
// Takes the welcome screen off and frees it.
void CloseWelcomeForm();

void ResetWelcomeScreen();
