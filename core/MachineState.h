// Machine and controller facts that many subsystems read. The start-up check
// and the parameter load set them; until they run, these are the defaults of a
// plain ten-tool machine without options.
#pragma once

#include <cstdint>

extern int32_t g_ToolCount;          // 30 with the 30-tool option, else 10
extern int32_t g_ControllerFamily;   // 0..4; family 4 wraps tool numbers into 1 and 2
extern bool g_HasLengthSensor;       // a tool-length sensor is fitted
extern bool g_TechTangentialOn;      // tangential-knife technology switched on
extern bool g_TechDosingOn;          // dispensing technology switched on
extern bool g_Has4thAxis;            // the controller drives a fourth axis
extern bool g_3DPrintMode;           // parameters U3 and MC3 are both set
extern bool g_Has4thAxisReference;   // the fourth axis has a reference input of its own (238)
extern bool g_Input220Assigned;      // input 220 is assigned (a second X reference)
extern bool g_MacrosEnabled;         // the controller runs macros

// Machine positions of the four axes in micrometres, as the controller link last
// learned them.
extern int32_t g_MachinePosX;
extern int32_t g_MachinePosY;
extern int32_t g_MachinePosZ;
extern int32_t g_MachinePosU;

// Homing state as the link and the homing sequence keep it.
extern uint8_t g_MachineReferenced;  // the machine is referenced
extern bool g_HomingCompleted;    // a homing run has completed since the link came up
// The position window of the job run is open.
extern bool g_PosInfoOpen;

// Target of the position move (program mode 6): 0..8 picks what it moves to;
// 7 is an arbitrary point, the one clicked in a job view.
extern int32_t g_PosfahrTarget;
// The clicked work point (micrometres) that the position move goes to with
// target 7. The views write it under the name g_ClickTarget, the move reads it
// as g_MovePoint: one variable with two names.
extern int32_t g_MovePointX, g_MovePointY;
inline int32_t& g_ClickTargetX = g_MovePointX;
inline int32_t& g_ClickTargetY = g_MovePointY;
