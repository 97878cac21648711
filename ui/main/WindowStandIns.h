// State of main-window companions that are not in yet (WindowStandIns.cpp).
#pragma once

// The tool-selection window is open; its collet button follows the spindle then.
extern bool g_ToolSelectionOpen;
