// Keeps stored window positions on the screen: a window whose stored left or
// top would put it off the visible desktop opens at 0 instead.
#pragma once

#include <QMargins>
#include <QRect>
#include <cstdint>
#include <optional>

struct ScreenCheck {
    // The virtual screen (width, height, left, top) as the previous run left it in
    // the settings store; the main window reads it before any position is used.
    int32_t storedVirtualScreen[4] = {0, 0, 0, 0};
    // Set for the rest of the run once the screen layout differs from the stored one.
    bool screenChanged = false;
};
// The program's screen check.
ScreenCheck& TheScreenCheck();

// Reads the previous run's virtual screen from the settings store (missing: 0).
void LoadStoredVirtualScreen();

// Checks one stored window coordinate in place (the left edge when `isLeft`,
// else the top edge). True when it is kept, false when it was set to 0.
bool CheckWindowPosition(bool isLeft, int32_t& value);

// A stored window rectangle made to lie within the available screen area: a
// rectangle that fits is moved inside it (its size kept); one that is empty
// or larger than the area in either direction is dropped (nullopt), and the
// window keeps the size it was built with.
std::optional<QRect> FitStoredGeometry(const QRect& stored, const QRect& available);

// The client rectangle that puts a window with the given frame (title bar and
// borders around the client area) wholly within the available area: a frame
// that is larger than the area shrinks (the client area by as much), then the
// frame is moved inside. Windows are measured by their client area, but the
// operator sees the frame: a client area as tall as the screen leaves the
// bottom of the window (the status bar) below it.
QRect FitFrameToScreen(const QRect& client, const QMargins& frame, const QRect& available);
