#include "SharedState.h"

uint8_t g_MacrosModified = 0;
uint8_t g_ToolParamsChanged = 0;
bool g_RotaryAxisMode = false;
uint8_t g_MainFormStarting = 0;

char g_ToolNames[30][TOOL_NAME_SIZE] = {};
MachineMessageRecord MachineMessage[MACHINE_MESSAGE_COUNT] = {};
QString g_ExternalEditorPath;

int32_t g_ControllerFirmwareVersion = 0;
int32_t g_ControllerUsb = 0;
int32_t g_ControllerLptTimer = 0;
uint8_t g_ControllerKeysEnabled = 0;

int32_t g_CurrentTool = 0;

#include "CommandRequest.h"
int32_t g_CommandRequest = CMD_NONE;
