/*
 * Gives the jogging modes a timed wait for replies and a common way to report a controller status
 * and leave the mode.
 */
#include "JogFrame.h"

#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "link/MachineFacts.h"

bool JogWatchdog::Expired(int32_t state, int32_t limitMs)
{
    if (limitMs <= 0) {
        step.Arm(state);
        return false;
    }
    return step.Expired(state, limitMs);
}

bool JogAnswered(bool received, void (*watchdog)(int32_t limitMs))
{
    if (received)
        return true;
    watchdog(Param(P_TOP));
    return false;
}

bool JogStatusEndsMode(int32_t status, bool endsMode, const char* stopLine)
{
    // The stop line goes out before the error is shown and the mode is popped.
    if (endsMode)
        Controller().Tell(stopLine);
    ShowErrorMessage(200 + status, 0, 0);
    if (!endsMode)
        return false;
    Zustand(ZUSTAND_POP);
    NoteMachineReferenced(false);
    return true;
}
