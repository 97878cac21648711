// The screen measurement the window-position check compares stored positions
// against. Lives beside the widgets because it needs a GUI application; the
// headless layers only read the figures (g_ScreenMetrics in core).
#pragma once

// Fills g_ScreenMetrics from the screens: virtual width and height, primary
// width and height, virtual left and top. Without a GUI application (tools)
// nothing is measured and the figures stay as they are.
void StoreScreenMetrics();
