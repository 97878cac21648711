#include "AxisDisplay.h"

#include "core/MachineState.h"
#include "core/WorkOffsets.h"

namespace {
AxisDisplayEntry g_AxisDisplay;
}

void SetAxisDisplay(AxisDisplayEntry entry) { g_AxisDisplay = std::move(entry); }

void TellAxisDisplay(int axis)
{
    if (axis < 0 || axis > 3 || !g_AxisDisplay)
        return;
    const int32_t machine[4] = {g_MachinePosX, g_MachinePosY, g_MachinePosZ, g_MachinePosU};
    const AxisZero& z = CurrentZero();
    const int32_t zero[4] = {z.x, z.y, z.z, 0};
    g_AxisDisplay(axis, machine[axis], machine[axis] - zero[axis]);
}
