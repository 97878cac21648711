// The screen measurement the window-position check compares stored positions
// against. Lives beside the widgets because it needs a GUI application; the
// headless layers only read the figures (TheScreenMetrics().values in core).
#pragma once

// Fills TheScreenMetrics().values from the screens: virtual width and height, primary
// width and height, virtual left and top. Without a GUI application (tools)
// nothing is measured and the figures stay as they are.
void StoreScreenMetrics();
