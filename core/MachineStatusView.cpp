#include "MachineStatusView.h"
#include "ProgramRoot.h"

// The one status of the program. Only link/MachineStatus.h declares this
// writable side, so only the link (and fixtures standing in for a controller)
// reach it.
MachineStatus& LinkMachineStatus();

MachineStatus& LinkMachineStatus()
{
    return ProgramRoot::Current().Part<MachineStatus>();
}

const MachineStatus& TheMachineStatus() { return LinkMachineStatus(); }
