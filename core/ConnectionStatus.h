// Keeps the operator's view and the program's state in step with the
// controller link: link up, link down, machine busy.
#pragma once

extern bool g_LinkOffline;  // the link is down (true at start)
extern bool g_MachineBusy;  // the controller is executing motion

void SetConnectionOnline();
// When the link was up and the program is idle or has a job loaded, this
// reports error 100 first (which calls it again while its box is shown).
void SetConnectionOffline();
// state 0 idle, 1 busy; any other value changes nothing but the repaint.
void ShowMachineBusy(int state);

// Status-bar panels of the main window.
constexpr int STATUS_PANEL_LINK = 0;
constexpr int STATUS_PANEL_MACHINE = 2;
