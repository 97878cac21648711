// Program-wide state that several subsystems read and write: change and resend
// flags, the texts that parameter records keep outside the table, and what the
// controller told about itself. One object, GUI thread only.
#pragma once

#include <QString>
#include <cstdint>

#include "Settings.h"  // the settings' change and resend marks

constexpr int TOOL_NAME_SIZE = 20;  // 19 characters and the terminator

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

struct SharedState {
    // --- change flags -------------------------------------------------------
    uint8_t macrosModified = 0;      // the macro lists differ from their file
    uint8_t toolParamsChanged = 0;
    // The rotary (3D-printing) axis mode: set by the parameter dialog's fill
    // and apply from U3 and MC3; manual mode's entry switches the axis to it.
    bool rotaryAxisMode = false;

    // Set while the main window is being created; cleared after its first show.
    uint8_t mainFormStarting = 0;

    // --- texts kept outside their parameter records (8-bit, as in the files)
    char toolNames[30][TOOL_NAME_SIZE] = {};
    MachineMessageRecord machineMessages[MACHINE_MESSAGE_COUNT] = {};

    // The external editor program; empty when none is set.
    QString externalEditorPath;

    // --- controller identity (filled by the start-up check; family: MachineState.h)
    int32_t controllerFirmwareVersion = 0;  // major*10000 + minor*100 + build
    int32_t controllerUsb = 0;
    int32_t controllerLptTimer = 0;         // timer class of LPT controllers
    uint8_t controllerKeysEnabled = 0;

    // --- machine state ------------------------------------------------------
    int32_t currentTool = 0;  // the tool in the spindle
};
// The program's shared state.
SharedState& TheSharedState();
