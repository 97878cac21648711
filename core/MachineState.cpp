#include "MachineState.h"

int32_t g_ToolCount = 10;
int32_t g_ControllerFamily = 0;
bool g_HasLengthSensor = false;
bool g_TechTangentialOn = false;
bool g_TechDosingOn = false;
bool g_Has4thAxis = false;
bool g_3DPrintMode = false;
bool g_Has4thAxisReference = false;
bool g_Input220Assigned = false;
bool g_MacrosEnabled = true;
int32_t g_MachinePosX = 0;
int32_t g_MachinePosY = 0;
int32_t g_MachinePosZ = 0;
int32_t g_MachinePosU = 0;
uint8_t g_MachineReferenced = 0;
bool g_HomingCompleted = false;
bool g_PosInfoOpen = false;
int32_t g_PosfahrTarget = 0;
int32_t g_MovePointX = 0;
int32_t g_MovePointY = 0;
