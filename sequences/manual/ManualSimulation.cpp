// States 70..74: a move simulated while the link is offline (Z away from the
// work first, then X and Y together, then Z towards the work, then the fourth
// axis), 50 micrometres a tick, and READY offline.
#include "Manual.h"
#include "ManualInternal.h"
#include "ManualView.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "link/MachineFacts.h"

namespace manual {

namespace {

constexpr int32_t kSimStep = 50;
constexpr int64_t kDisplayEveryMs = 150;

// One step of `axis` towards its target; true when it is there.
bool StepTowards(int axis)
{
    int32_t p = MachinePos(axis);
    const int32_t target = TheManual().simulatedTarget[axis];
    if (p == target)
        return true;
    if (p < target)
        p = target - p > kSimStep ? p + kSimStep : target;
    else
        p = p - target > kSimStep ? p - kSimStep : target;
    NoteMachinePosition(axis, p);
    if (Now() - TheManual().simDisplayTime > kDisplayEveryMs) {
        TheManual().simDisplayTime = Now();
        ShowAxisPosition(axis);
    }
    return p == target;
}

// The display shows where the simulated move ended, whatever the 150 ms rule
// skipped on the way.
void Arrived()
{
    ShowAllAxes();
    TheManual().state = MAN_READY_OFFLINE;
}

void AfterLastAxis()
{
    if (TheMachineState().has4thAxis)
        TheManual().state = 73;
    else
        Arrived();
}

} // namespace

void SimulationGroup()
{
    ManualView* v = View();
    switch (TheManual().state) {
    case MAN_SIM_MOVE:
        if (v)
            v->SetEndButtonEnabled(false);
        ShowMachineBusy(1);
        if (TheManual().simulatedTarget[2] < TheMachineState().machinePosZ) {
            if (StepTowards(2))
                TheManual().state = 71;
        } else {
            TheManual().state = 71;
        }
        break;
    case 71: {
        const bool x = StepTowards(0);
        const bool y = StepTowards(1);
        if (x && y)
            TheManual().state = 72;
        break;
    }
    case 72:
        if (TheManual().simulatedTarget[2] > TheMachineState().machinePosZ) {
            if (StepTowards(2))
                AfterLastAxis();
        } else {
            TheManual().state = 73;
        }
        break;
    case 73:
        if (StepTowards(3))
            Arrived();
        break;
    case MAN_READY_OFFLINE:
        if (v && !v->EndButtonEnabled())
            v->SetEndButtonEnabled(true);
        ShowBusyOffline();
        break;
    default:
        break;
    }
}

} // namespace manual
