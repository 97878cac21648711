// The unit helpers that read the machine's live state (the tool in the
// spindle, the link, the homing) or log a change: apart from Units.cpp, so
// that an import, which needs only the plain ones, links none of that.
#include "Units.h"

#include "ConnectionStatus.h"
#include "MachineState.h"
#include "ParamChangeLog.h"
#include "ParamTable.h"
#include "Views.h"
#include "SpindleTool.h"

int32_t GetJobToolForLength()
{
    return TheViews().JobTool();
}

int32_t ApplyJobToolLength(int32_t z) { return ApplyToolLength(z, GetJobToolForLength()); }

int32_t ApplyCurrentToolLength(int32_t z)
{
    return ApplyToolLength(z, TheSpindleTool().currentTool);
}

int32_t ClampToMachineTable(int axis, int32_t value)
{
    if (!TheMachineState().machineReferenced || !TheMachineState().homingCompleted || TheConnectionStatus().linkOffline || Param(P_MBC) == 0)
        return value;
    if (axis < 0 || axis > 2)
        return value;
    const int32_t upper = Param(P_ABMX + axis);
    const int32_t lower = Param(P_ABNX + axis);
    if (value > upper)
        value = upper;
    if (value < lower)
        value = lower;
    return value;
}

void SetZeroZFromToolLength(int source, int tool)
{
    const int32_t ww = Param(P_WW);
    if (ww < 1 || ww > 4 || Param(P_WLNULL) == 0 || !TheMachineState().hasLengthSensor)
        return;
    const int32_t surbl2 = Param(P_SURBL2);
    if (source == 3) {
        if (Param(P_WLDONE) == 0 || surbl2 == 0)
            return;
        ParamTable[P_UZ].value = TheMachineState().machinePosZ + surbl2;
    } else if (source == 1) {
        if (tool < 1 || ToolLength(tool) == 0 || surbl2 == 0)
            return;
        ParamTable[P_UZ].value = ToolLength(tool) + surbl2;
    } else {
        return;
    }
    LogParameterChange(P_UZ, 0, Param(P_UZ));
}
