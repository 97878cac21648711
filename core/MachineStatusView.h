// What the controller reported and what the start-up check found. Only the
// link writes it (link/MachineStatus.h hands out the writable status and the
// changes asked from outside the link); everyone, core included, reads it here.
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
    // Bit 1 of the second "@X" status digit.
    bool statusDrivesFlag = false;
    // The drives report not ready.
    bool drivesNotReady = false;
    // Event 8 opened the guard hood, event 9 closed it.
    uint8_t guardHoodOpen = 0;
    // Live machine positions from the controller's position reports (micrometres).
    int32_t livePosX = 0;
    int32_t livePosY = 0;
    int32_t livePosZ = 0;
    int32_t livePosU = 0;
    // Live reports "!...".
    int32_t liveA = 0;
    int32_t liveSpindle = 0;
    int32_t liveFeed = 0;
    uint8_t liveReportSeen = 0;
    // The millisecond clock at the last reply line and at the last send; the link's
    // supervision polls and declares the link lost by them.
    uint32_t lastReceiveTick = 0;
    uint32_t lastSendTick = 0;
    // The start-up check found a bad configuration (its warning stands).
    int32_t configWarning = 0;
    // --- what the start-up check found ------------------------------------------
    int32_t controllerFirmwareVersion = 0;  // major*10000 + minor*100 + build
    int32_t controllerUsb = 0;           // the USB variant of the controller
    int32_t controllerLptTimer = 0;      // timer class of LPT controllers
    int32_t controllerIdNumber = 0;      // identification number; names the backup folder
    int32_t controllerSerial = 0;        // "@V5": serial number
    int32_t controllerBoard = 0;         // "@V8": board number
    bool hasProbeInput = false;          // input 221 with the probe bit of C35
    bool hasSurfaceProbe = false;        // C491 with the probe input
    bool techRotaryOn = false;           // C496 with a fourth axis
    bool techPlasmaOn = false;
    bool torchHeightControlOn = false;   // ZHKENA above 0
    bool extendedIoAvailable = false;
    int32_t extendedIoConfig = 0;        // value of C30
    int32_t paramStoreMode = 0;          // digit of C488
    bool doubleHeadAvailable = false;    // C487
    bool hasReferenceSwitches = false;   // any of inputs 235 to 238 assigned
    bool guardHoodMonitored = false;     // input 222 assigned
    bool generalInputAssigned[10] = {};  // inputs 201 to 210
    bool input219Assigned = false;       // collet may open
    bool output218Assigned = false;
    int32_t thcInputAssigned = 0;        // message 500 is the torch-height input
    uint8_t pathFactorAvailable = 0;     // BAHNFAKTOR is usable
    uint8_t controllerHoldsParameters = 0;  // the controller keeps a stored parameter set
    // The automatic tool changer is available.
    bool atcAvailable = false;
    // The changer also positions the fourth axis: a fourth axis without rotary,
    // tangential or double-head use, the changer-on-axis-4 choice and a changer.
    bool atcWithFourthAxis = false;
    // Per tool (1..30): its changer place has an occupancy sensor on input
    // 200 + n (inputs 201 to 210; tools 11 to 30 have none).
    bool toolPlaceSensorAssigned[31] = {};
    // Overrides in percent, as the controller last reported them.
    int32_t feedOverride = 100;
    int32_t spindleOverride = 100;
    // The spindle output as last reported or switched.
    bool spindleWasOn = false;
};

// The status of this program's controller, for reading.
const MachineStatus& TheMachineStatus();
