// Machine and controller facts that many subsystems read. The start-up check
// and the parameter load set them; until they run, these are the defaults of a
// plain ten-tool machine without options.
#pragma once

#include <cstdint>

struct MachineState {
    int32_t toolCount = 10;          // 30 with the 30-tool option, else 10
    int32_t controllerFamily = 0;    // 0..4; family 4 wraps tool numbers into 1 and 2
    bool hasLengthSensor = false;    // a tool-length sensor is fitted
    bool techTangentialOn = false;   // tangential-knife technology switched on
    bool techDosingOn = false;       // dispensing technology switched on
    bool has4thAxis = false;         // the controller drives a fourth axis
    bool printMode3D = false;        // parameters U3 and MC3 are both set
    bool has4thAxisReference = false;  // the fourth axis has a reference input of its own (238)
    bool input220Assigned = false;   // input 220 is assigned (a second X reference)
    bool macrosEnabled = true;       // the controller runs macros

    // Machine positions of the four axes in micrometres, as the controller link
    // last learned them.
    int32_t machinePosX = 0;
    int32_t machinePosY = 0;
    int32_t machinePosZ = 0;
    int32_t machinePosU = 0;

    // Homing state as the link and the homing sequence keep it.
    uint8_t machineReferenced = 0;   // the machine is referenced
    bool homingCompleted = false;    // a homing run has completed since the link came up
    // The position window of the job run is open.
    bool posInfoOpen = false;
};
MachineState& TheMachineState();

// What the position move (program mode 6) goes to.
struct PositionMove {
    // 0..8 picks what it moves to; 7 is an arbitrary point, the one clicked in
    // a job view.
    int32_t target = 0;
    // The clicked work point (micrometres) that the move goes to with target 7;
    // the job views write it.
    int32_t pointX = 0;
    int32_t pointY = 0;
};
PositionMove& ThePositionMove();
