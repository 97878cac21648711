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
    TheWorkOffsets().zeroPointChanged = false;
    if (!g_LinkOffline && g_ControllerFamily >= 2 && g_ControllerFamily <= 4) {
        RequestControllerCommand(CMD_SET_ZERO_XYZ);
    }
    if (g_PosInfoOpen) {
        const int32_t positions[4] = {g_MachinePosX, g_MachinePosY, g_MachinePosZ, g_MachinePosU};
        for (int axis = 0; axis < 4; ++axis)
            TheViews().PosInfoUpdate(axis, positions[axis]);
    }
}
