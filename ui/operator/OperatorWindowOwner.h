// The window the operator's floating windows (position window, stopwatch)
// belong to: the main window. A window manager keeps an owned window above
// its owner, so bringing the main window to the front (a job start does)
// does not bury them. Without an owner (tests, tools) they stand alone.
#pragma once

class QWidget;

void SetOperatorWindowOwner(QWidget* owner);
QWidget* OperatorWindowOwner();
