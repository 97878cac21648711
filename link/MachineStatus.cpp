#include "MachineStatus.h"

#include "core/ProtocolLog.h"

MachineStatus& LinkMachineStatus()
{
    static MachineStatus status;
    return status;
}

const MachineStatus& TheMachineStatus() { return LinkMachineStatus(); }

void AcknowledgeControllerStatus() { LinkMachineStatus().controllerStatus = 0; }

void ReportDrivesNotReady() { LinkMachineStatus().controllerStatus = 14; }

void RestartLinkSupervision()
{
    const auto now = static_cast<uint32_t>(TheProtocolLog().msClock);
    LinkMachineStatus().lastSendTick = now;
    LinkMachineStatus().lastReceiveTick = now;
}
