// The tool-change sequence (program mode 13) as the other sequences reach it.
#pragma once

// Ends the tool change from outside (a homing below it stopped on a limit switch).
void WerkwahlEnde();

// Shows the tool-change sequence's pending message window (the main window's
// 100 ms display timer).
void CloseWerkwahlInfo();

// Puts the handler of mode 13 in place.
void InstallWerkwahl();
