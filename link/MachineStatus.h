// What the controller reported and what the start-up check found. The link
// writes it (the reply parser as replies come, the start-up check as it
// evaluates); everyone else reads it through TheMachineStatus() and, where a
// mode or window must change it, calls one of the functions below.
#pragma once

#include <cstdint>

struct MachineStatus {
    // The last "*nnn" status (21, "all well", reads as 0); a mode that has
    // dealt with it acknowledges it back to 0.
    int32_t controllerStatus = 0;
    // "@N": the block the controller works on.
    int32_t blockNumber = 0;
    // "@X": bits 1 to 3 of the first status digit, bit 0 of the second.
    uint8_t statusBit1 = 0;
    uint8_t statusBit2 = 0;
    uint8_t statusBit3 = 0;
    uint8_t statusInputBit = 0;
    // Event 8 opened the guard hood, event 9 closed it.
    uint8_t guardHoodOpen = 0;
    // Live reports "!..." (the live axis positions are in core/ControllerFacts.h).
    int32_t liveA = 0;
    int32_t liveSpindle = 0;
    int32_t liveFeed = 0;
    uint8_t liveReportSeen = 0;
    // TheProtocolLog().msClock at the last reply line and at the last send; the link's
    // supervision polls and declares the link lost by them.
    uint32_t lastReceiveTick = 0;
    uint32_t lastSendTick = 0;
    // The start-up check found a bad configuration (its warning stands).
    int32_t configWarning = 0;
};

// The status of this program's controller, for reading.
const MachineStatus& TheMachineStatus();

// The same, for writing: only the link's own files, and test fixtures that
// stand in for a controller, take it.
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
