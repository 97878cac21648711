/*
 * Changes single fields of the controller status on behalf of modes and windows, which otherwise
 * only read it. The setters take effect at once on the shared status and send nothing to the
 * controller.
 */
#include "MachineStatus.h"

#include "core/ProtocolLog.h"

void AcknowledgeControllerStatus() { LinkMachineStatus().controllerStatus = 0; }

void ReportDrivesNotReady() { LinkMachineStatus().controllerStatus = 14; }

// Clears the flag only; a status 14 already set stays until AcknowledgeControllerStatus.
void NoteDrivesReady() { LinkMachineStatus().drivesNotReady = false; }

void NoteLivePosition(int axis, int32_t position)
{
    MachineStatus& status = LinkMachineStatus();
    // The axis indexes this table directly, so it must be 0 to 3; no other number falls back to U
    // as in MachinePosition.
    int32_t* live[4] = {&status.livePosX, &status.livePosY, &status.livePosZ, &status.livePosU};
    *live[axis] = position;
}

void NoteOverride(bool feed, int32_t percent)
{
    (feed ? LinkMachineStatus().feedOverride : LinkMachineStatus().spindleOverride) = percent;
}

void NoteSpindleSwitched(bool on) { LinkMachineStatus().spindleWasOn = on; }

void NoteTorchHeightControl(bool on) { LinkMachineStatus().torchHeightControlOn = on; }

void NoteProbeInput(bool assigned) { LinkMachineStatus().hasProbeInput = assigned; }

void NoteSurfaceProbe(bool usable) { LinkMachineStatus().hasSurfaceProbe = usable; }

void NoteExtendedIo(bool available) { LinkMachineStatus().extendedIoAvailable = available; }

void NoteRotaryTechnology(bool on) { LinkMachineStatus().techRotaryOn = on; }

void NotePlasmaTechnology(bool on) { LinkMachineStatus().techPlasmaOn = on; }

void RestartLinkSupervision()
{
    // One clock reading serves both stamps, so neither looks older than the other.
    const auto now = static_cast<uint32_t>(TheProtocolLog().msClock);
    LinkMachineStatus().lastSendTick = now;
    LinkMachineStatus().lastReceiveTick = now;
}
