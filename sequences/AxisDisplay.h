// The axis displays of manual operation, as the sequences refresh them after
// they moved a zero point. The displays live on the view side (the manual
// panel): it installs the entry while it exists; without one nothing shows.
#pragma once

#include <cstdint>
#include <functional>

// Shows axis 0..3 (X, Y, Z, fourth): its machine position and its workpiece
// position (machine position less the current zero point), in micrometres.
using AxisDisplayEntry = std::function<void(int axis, int32_t machine, int32_t workpiece)>;
void SetAxisDisplay(AxisDisplayEntry entry);

// Refreshes the machine and workpiece coordinate of axis 0..3; other axes are
// ignored.
void ShowAxisPosition(int axis);
