/*
 * Holds three controller-link globals that start as zero or false.
 */
#include "LinkState.h"

int32_t g_ControllerIdNumber = 0;
bool g_DrivesNotReady = false;
bool g_StatusDrivesFlag = false;
