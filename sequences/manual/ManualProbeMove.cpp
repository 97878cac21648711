// The probing move the surface block and the touch plate share.
#include <cstring>

#include "ManualInternal.h"
#include "core/ConnectionStatus.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "core/MachineStatusView.h"
#include "sequences/manual/Manual.h"

namespace manual {

// Sends the probe-input query that ProbeMoveStep evaluates in its state `first`, so `next` has to
// be that value for the two to join up.
void AskProbeInput(int32_t next)
{
    ManualWatchdog(0);
    Controller().Ask("@I221\r");
    TheManual().state = next;
}

namespace {

void QueryProbeAxis(int axis)
{
    QueryAxisUpper(axis);
    ManualWatchdog(0);
}

// "@B" stops the move; the loop runs once more, until the stopped move's end.
void StopMove(int32_t replyState, int32_t& next)
{
    // Event 6 is cleared so that the same touch does not trigger another stop at the next poll.
    Controller().ForgetEvent(6);
    Controller().Ask("@B\r");
    next = replyState;
}

} // namespace

// Runs one step per call, on states `first` to `first` + 6. It returns false only when the input
// reply is unusable; at `first` + 7 the move is over and `move` tells how it ended.
bool ProbeMoveStep(int32_t first, int axis, ProbeMove& move)
{
    switch (TheManual().state - first) {
    case 0: {
        if (!ReplyArrived())
            break;
        const char* line = GetReplyLine();
        move = ProbeMove();
        if (!std::strstr(line, "@I221,")) {
            TheManual().state = MAN_MOVE_END;
            return false;
        }
        // In "@I221,0" index 6 is the digit after the comma.
        if (line[6] == '0') {
            TheManual().state = first + 1;
        } else {
            move.contact = true;  // already touching: taken where it is
            TheManual().state = first + 5;
        }
        break;
    }
    case 1:
        ManualWatchdog(0);
        ShowMachineBusy(1);
        DisableJogButtons();
        Controller().ForgetEvent(1);
        Controller().ForgetEvent(6);
        Controller().Forget();
        Controller().ForgetPosition();
        // Overwrites the second character in place, so the line must already be prepared here.
        if (TheMachineStatus().controllerUsb)
            TheManual().preMoveLine[1] = 'I';
        Send(TheManual().preMoveLine);
        TheManual().state = first + 2;
        break;
    case 2:
        if (ReplyArrived()) {
            Controller().Forget();
            TheManual().state = first + 3;
        }
        break;
    case 3:
        QueryProbeAxis(axis);
        TheManual().state = first + 4;
        break;
    case 4: {
        if (!PositionArrived())
            break;
        ShowAxisPosition(axis);
        // A stop outranks the move's end: with `first` = 100 a plain poll leads to 103, the end to
        // 105, a touch or handwheel stop to 102.
        int32_t next = first + 3;
        if (Controller().Event(1))
            next = first + 5;
        if (Controller().Event(6)) {
            StopMove(first + 2, next);
            move.contact = move.touchedMoving = true;
        }
        if (TheKeyState().handwheelPresent && TakeHandwheelEvent(&HandwheelBlock::stopEvent)) {
            StopMove(first + 2, next);
            move.stopped = true;
        }
        TheManual().state = next;
        break;
    }
    // Reads the axis once more at standstill, since the last polled position may date from before
    // the end.
    case 5:
        ManualWatchdog(0);
        QueryProbeAxis(axis);
        TheManual().state = first + 6;
        break;
    case 6:
        if (PositionArrived()) {
            ShowAxisPosition(axis);
            TheManual().state = first + 7;
        }
        break;
    default: break;
    }
    return true;
}

} // namespace manual
