// State of main-window companions that are not in yet (WindowStandIns.cpp).
#pragma once

// The tool-selection window is open (kept by Werkwaehlenform.cpp); its collet
// button follows the spindle then.
bool& ToolSelectionOpen();
