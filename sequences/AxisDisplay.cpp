/*
 * Holds one watcher function in the manual mode's data and calls it with an axis's machine
 * position and that position minus the current zero point; axis 3 has no zero, so both values are
 * equal.
 */
#include "AxisDisplay.h"

#include "core/MachineState.h"
#include "core/WorkOffsets.h"
#include "sequences/manual/Manual.h"

void SetAxisDisplay(AxisDisplayEntry entry) { TheManual().plumbing.axisDisplay = std::move(entry); }

void TellAxisDisplay(int axis)
{
    const AxisDisplayEntry& watcher = TheManual().plumbing.axisDisplay;
    if (axis < 0 || axis > 3 || !watcher)
        return;
    const int32_t machine[4] = {TheMachineState().machinePosX, TheMachineState().machinePosY, TheMachineState().machinePosZ, TheMachineState().machinePosU};
    const AxisZero& z = CurrentZero();
    const int32_t zero[4] = {z.x, z.y, z.z, 0};
    watcher(axis, machine[axis], machine[axis] - zero[axis]);
}
