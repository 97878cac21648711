/*
 * Works as a one-shot flag kept in WorkOffsetState: however often the zero point is marked between
 * two calls of SendPendingZeroPoint, the next call requests at most one command and refreshes each
 * axis once.
 */
#include "ZeroPoint.h"

#include "CommandRequest.h"
#include "ConnectionStatus.h"
#include "Views.h"
#include "MachineState.h"
#include "ProgramMode.h"
#include "WorkOffsets.h"

void MarkZeroPointChanged() { TheWorkOffsets().zeroPointChanged = true; }

bool ZeroPointChangePending() { return TheWorkOffsets().zeroPointChanged; }

void ForgetZeroPointChange() { TheWorkOffsets().zeroPointChanged = false; }

void SendPendingZeroPoint()
{
    if (!TheWorkOffsets().zeroPointChanged)
        return;
    // Cleared before the calls below, so a change marked while they run stays pending for the next
    // call.
    TheWorkOffsets().zeroPointChanged = false;
    if (!TheConnectionStatus().linkOffline && TheMachineState().controllerFamily >= 2 && TheMachineState().controllerFamily <= 4) {
        RequestControllerCommand(CMD_SET_ZERO_XYZ);
    }
    if (TheMachineState().posInfoOpen) {
        const int32_t positions[4] = {TheMachineState().machinePosX, TheMachineState().machinePosY, TheMachineState().machinePosZ, TheMachineState().machinePosU};
        for (int axis = 0; axis < 4; ++axis)
            TheViews().PosInfoUpdate(axis, positions[axis]);
    }
}
