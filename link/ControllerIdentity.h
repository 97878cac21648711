// What the start-up check learns about the controller: its identity, the
// accessories it drives and how its signals are assigned. Read by nearly every
// other subsystem; between two checks only the configuration download changes
// it. Firmware, family, USB variant, number, serial, LPT timer, key switch, tool
// changer, length sensor, fourth axis and the tangential and dosing switches
// live in core (SharedState.h, MachineState.h, LinkState.h, Registry.h,
// ControllerFlags.h), which reads them too.
#pragma once

#include <QString>
#include <cstdint>

#include "CommandQueue.h"
#include "core/ConnectionStatus.h"
#include "core/ControllerFlags.h"
#include "core/ControllerFacts.h"
#include "core/MachineState.h"
#include "core/Registry.h"
#include "core/SharedState.h"
#include "core/UiHelpers.h"

extern bool g_SpindleWasOn;             // the spindle output as last reported or switched
extern int32_t g_ControllerBoard;        // "@V8": board number
extern bool g_HasProbeInput;             // input 221 with the probe bit of C35
extern bool g_HasSurfaceProbe;           // C491 with the probe input
extern bool g_TechRotaryOn;              // C496 with a fourth axis
extern bool g_TechPlasmaOn;
extern bool g_TorchHeightControlOn;      // ZHKENA above 0
extern bool g_ExtendedIoAvailable;
extern int32_t g_ExtendedIoConfig;       // value of C30
extern int32_t g_ParamStoreMode;         // digit of C488
extern bool g_DoubleHeadAvailable;       // C487
extern bool g_HasReferenceSwitches;      // any of inputs 235 to 238 assigned
extern bool g_GuardHoodMonitored;        // input 222 assigned
extern bool g_GeneralInputAssigned[10];  // inputs 201 to 210
extern bool g_Input219Assigned;          // collet may open
extern bool g_Output218Assigned;
extern int32_t g_FeedOverride;           // percent
extern int32_t g_SpindleOverride;        // percent
extern bool g_LogoShown;                 // the maker's picture is on the main window

// Completion of the check.
extern uint8_t g_PathFactorAvailable;    // BAHNFAKTOR is usable
extern uint8_t g_StartMacroRun;          // the start macro ran in this program run
extern uint8_t g_StartupDone;            // the start-up window was closed
extern int32_t g_SettingSelectPending;   // 2: the main tick opens the setting selection

// Parameter transfer.
extern uint8_t g_ConfigLinesQueued;
extern uint8_t g_ControllerHoldsParameters;  // the controller keeps a stored parameter set
extern int32_t g_SavedComPort;
extern int32_t g_SavedEngineMode;

// Short requests.
extern uint8_t g_QueryAllAxes;   // the XYZ position query runs through all four axes
extern int32_t g_InputBits;      // program number read from inputs 200 to 193

// Job files selected by a program number (the job selection file); the main
// window loads the entry handed over through REG_NEW_FILE.
constexpr int JOB_FILE_LIST_SIZE = 256;
extern QString g_JobFileList[JOB_FILE_LIST_SIZE];

// Back to the state of a program that has just started. For tests.
void ResetControllerIdentity();

// The machine-type hand-over files <program>.MAT and <program>.MA.
extern QString g_MatFilePath;
extern QString g_MaFilePath;

// --- one controller input read (CMD_READ_INPUT, CmdReadInput.cpp) ---------------
// Names `input` for the read and enqueues the request; `done` as RequestCommand.
CommandTicket ReadControllerInput(int32_t input, CommandDone done = {});
// The input the read asks for.
int32_t InputToRead();
// What the last read found: 1 set, 0 clear; -1 while a read named since has not
// answered (it may have been stopped or have timed out).
int32_t InputReadState();
// The read's answer: the request takes it, or what stands in for the sequencer.
void TakeInputReadState(int32_t state);
