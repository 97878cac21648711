// Keeps the operator's view and the program's state in step with the
// controller link: link up, link down, machine busy.
#pragma once

struct ConnectionStatus {
    bool linkOffline = true;   // the link is down (as at start)
    bool machineBusy = false;  // the controller is executing motion
};

// The link's state as this program last saw it; the functions below and the
// link write it.
ConnectionStatus& TheConnectionStatus();

void SetConnectionOnline();
// When the link was up and the program is idle or has a job loaded, this
// reports error 100 first (which calls it again while its box is shown).
void SetConnectionOffline();
// state 0 idle, 1 busy; any other value changes nothing but the repaint.
void ShowMachineBusy(int state);
// What the controller's "@X" status said, or a job run that has just sent its
// first lines, without touching the status bar.
void NoteMachineBusy(bool busy);

// Status-bar panels of the main window.
constexpr int STATUS_PANEL_LINK = 0;
constexpr int STATUS_PANEL_MACHINE = 2;
