/*
 * Start values of the link facts: zero and false until the link layer writes them.
 */
#include "ControllerFacts.h"

int32_t g_ControllerIdNumber = 0;
bool g_DrivesNotReady = false;
bool g_StatusDrivesFlag = false;
int32_t g_LivePosX = 0, g_LivePosY = 0, g_LivePosZ = 0, g_LivePosU = 0;
bool g_AtcAvailable = false;
bool g_AtcWithFourthAxis = false;
bool g_ToolPlaceSensorAssigned[31] = {};
