#include "MachineStatusView.h"

// The one status of the program. Only link/MachineStatus.h declares this
// writable side, so only the link (and fixtures standing in for a controller)
// reach it.
MachineStatus& LinkMachineStatus();

MachineStatus& LinkMachineStatus()
{
    static MachineStatus status;
    return status;
}

const MachineStatus& TheMachineStatus() { return LinkMachineStatus(); }
