// Program-wide state that several subsystems read and write: change and resend
// flags, the texts that parameter records keep outside the table, and what the
// controller told about itself. Plain globals, GUI thread only.
#pragma once

#include <QString>
#include <cstdint>

#include "Settings.h"  // the settings' change and resend marks

// --- change flags -----------------------------------------------------------
extern uint8_t g_MacrosModified;      // the macro lists differ from their file
extern uint8_t g_ToolParamsChanged;
// The rotary (3D-printing) axis mode: set by the parameter dialog's fill and
// apply from U3 and MC3; manual mode's entry switches the axis to it.
extern bool g_RotaryAxisMode;

// Set while the main window is being created; cleared after its first show.
extern uint8_t g_MainFormStarting;

// --- texts kept outside their parameter records (8-bit, as in the files) -----
constexpr int TOOL_NAME_SIZE = 20;  // 19 characters and the terminator
extern char g_ToolNames[30][TOOL_NAME_SIZE];

struct MachineMessageRecord {
    char text[100];
    char picture[500];
    int32_t stopFlag;
    int32_t pending;
    int32_t lastPending;
    int32_t quitFlag;
    int32_t input;
};
constexpr int MACHINE_MESSAGE_COUNT = 20;
extern MachineMessageRecord MachineMessage[MACHINE_MESSAGE_COUNT];

// The external editor program; empty when none is set.
extern QString g_ExternalEditorPath;

// --- controller identity (filled by the start-up check; family: MachineState.h)
extern int32_t g_ControllerFirmwareVersion;  // major*10000 + minor*100 + build
extern int32_t g_ControllerUsb;
extern int32_t g_ControllerLptTimer;         // timer class of LPT controllers
extern uint8_t g_ControllerKeysEnabled;

// --- machine state -------------------------------------------------------------
extern int32_t g_CurrentTool;  // the tool in the spindle
