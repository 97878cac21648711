// A watcher of the axis displays: ShowAxisPosition (manual mode) tells it
// every axis it is asked to show, machine position and position against the
// current zero point, whether a panel shows them or not.
#pragma once

#include <cstdint>
#include <functional>

using AxisDisplayEntry = std::function<void(int axis, int32_t machine, int32_t workpiece)>;
void SetAxisDisplay(AxisDisplayEntry entry);
// Tells the watcher about axis 0..3; other axes are ignored.
void TellAxisDisplay(int axis);

// Refreshes the shown coordinates of axis 0..3 (sequences/manual).
void ShowAxisPosition(int axis);
