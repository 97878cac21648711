// The tool changer's steps of the tool change: the travel to a tool's place,
// the lift, the place checks and the idle poll after a release or a grab.
#include <cstdio>
#include <cstdlib>

#include "core/MachineStatusView.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "files/MacroFiles.h"
#include "link/LinkState.h"
#include "sequences/SequenceSupport.h"
#include "sequences/toolchange/WerkwahlSteps.h"

namespace werkwahl {

// The travel to the changer place of the tool worked on; every line goes out
// at once, the controller queues them.
void ChangerTravel()
{
    const int32_t t = Ww().tool;
    Ww().changeRunning = true;
    const int32_t placeZ = ToolParam(P_WWZ1, t);
    if (Param(P_ATCZN0)) {
        if (placeZ < TheMachineState().machinePosZ)
            SendF("V3,Z%ld\r", placeZ);
    } else {
        Controller().Tell("V3,Z0\r");
    }
    Controller().Tell("W10\r");
    const int32_t x = ToolParam(P_WWX1, t), y = ToolParam(P_WWY1, t);
    const long dx = std::labs(long(x) - TheMachineState().machinePosX), dy = std::labs(long(y) - TheMachineState().machinePosY);
    char line[kLineSize];
    std::snprintf(line, sizeof line, "V%d,X%ld,Y%ld\r", dx <= dy ? 2 : 1, long(x), long(y));
    Controller().Tell(line);
    if (TheMachineStatus().atcWithFourthAxis)
        SendF("V7,U%ld\r", ToolParam(P_WWU1, t));
    SendF("V3,Z%ld\r", placeZ);
    Controller().Tell("W10\r");
}

void Lift()
{
    if (Param(P_ATCZN0))
        SendF("V3,Z%ld\r", ToolParam(P_WWZ1, Ww().tool));
    else
        Controller().Tell("V3,Z0\r");
    Controller().Tell("W10\r");
    Ww().tick = SequenceNow();
}

// The occupancy of the tool's place is read where a sensor and a controller
// of family 0 can tell it.
void PlaceCheck(int32_t readState, int32_t withoutSensor)
{
    const int32_t t = Ww().tool;
    if (t >= 1 && t <= 30 && TheMachineStatus().toolPlaceSensorAssigned[t] && TheMachineState().controllerFamily == 0) {
        Ww().ticket = ReadControllerInput(200 + t);
        Enter(readState);
    } else {
        Enter(withoutSensor);
    }
}

void PlaceChecked(int32_t refuseWhen, int error, int32_t next)
{
    if (!RequestEnded())
        return;
    if (InputReadState() == refuseWhen) {
        ShowErrorMessage(error);
        Enter(WW_END);
    } else {
        Enter(next);
    }
}

// "@X" every 150 ms until the controller is idle.
void Poll(int32_t replyState)
{
    if (!SequenceElapsed(Ww().tick, kPollMs))
        return;
    SendArmed("@X\r");
    Enter(replyState);
}

void PollReply(int32_t pollState, int32_t doneState)
{
    if (!ReplyArrived())
        return;
    if (TheConnectionStatus().machineBusy) {
        Ww().tick = SequenceNow();
        Enter(pollState);
    } else {
        QueryPositions(doneState);
    }
}

void ReleaseDone()
{
    if (!RequestEnded())
        return;
    if (Param(P_ATCRCMAN) == 1 && Param(P_OEM) == 6 && Param(P_ATCRC) >= 1)
        Enter(WW_RELEASE_CHECK_DIALOG);
    else
        Enter(WW_DISPATCH);
}

} // namespace werkwahl
