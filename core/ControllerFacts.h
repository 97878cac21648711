// Facts about the controller link that core reads and the link layer keeps up
// to date. Until the link runs they hold the state of a program whose link has
// not come up yet. (Firmware, USB variant and the resend flags: SharedState.h.)
#pragma once

#include <cstdint>

extern int32_t g_ControllerIdNumber;  // identification number; names the backup folder
extern bool g_DrivesNotReady;         // the drives report not ready
extern bool g_StatusDrivesFlag;       // bit 1 of the second "@X" status byte

// Live machine positions from the controller's position reports (micrometres).
extern int32_t g_LivePosX, g_LivePosY, g_LivePosZ, g_LivePosU;
// The automatic tool changer is available (start-up check).
extern bool g_AtcAvailable;
// The changer also positions the fourth axis (start-up check: a fourth axis
// without rotary, tangential or double-head use, the changer-on-axis-4 choice
// and a changer).
extern bool g_AtcWithFourthAxis;
// Per tool (1..30): its changer place has an occupancy sensor on input
// 200 + n (start-up check: inputs 201 to 210; tools 11 to 30 have none).
extern bool g_ToolPlaceSensorAssigned[31];
