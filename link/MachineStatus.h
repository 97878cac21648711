// What the controller reported and what the start-up check found. The link
// writes it (the reply parser as replies come, the start-up check as it
// evaluates); everyone else reads it through TheMachineStatus() and, where a
// mode or window must change it, calls one of the functions below.
#pragma once

#include "core/MachineStatusView.h"

// The status of this program's controller, for writing: only the link's own
// files, and test fixtures that stand in for a controller, take it.
MachineStatus& LinkMachineStatus();

// --- changes asked from outside the link -----------------------------------------
// The running mode has dealt with the controller's status.
void AcknowledgeControllerStatus();
// Drives that are not ready end the running mode at its next step, as the
// controller's own status 14 would.
void ReportDrivesNotReady();
// A long pause of the GUI thread (a preview build) is not the controller's
// silence: the supervision starts counting afresh.
void RestartLinkSupervision();
// The feed (or spindle) override in percent as it was just sent to the controller.
void NoteOverride(bool feed, int32_t percent);
// The drives-ready input was wired anew: what it reported no longer holds.
void NoteDrivesReady();
// The live position of axis 0..3 (X, Y, Z, U) as a sequence just set it on the
// controller, in micrometres.
void NoteLivePosition(int axis, int32_t position);
// The spindle output as a mode just switched it.
void NoteSpindleSwitched(bool on);
// What the parameter dialog and the job run's preparation found from the
// machine's parameters between two start-up checks.
void NoteTorchHeightControl(bool on);
void NoteProbeInput(bool assigned);
void NoteSurfaceProbe(bool usable);
void NoteExtendedIo(bool available);
// The rotary or plasma technology as the operator just switched it.
void NoteRotaryTechnology(bool on);
void NotePlasmaTechnology(bool on);
