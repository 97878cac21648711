// The link's state. What the controller reported is the machine status
// (MachineStatus.h); the replies and events a sequence waits on are heard
// through the conversation (Conversation.h). Both are written by
// PollMachineInput (GUI thread only). Positions are in micrometres. The
// machine's state and the connection's status are owned in core
// (TheMachineState(), TheConnectionStatus()), which reads them too.
#pragma once

#include "MachineMessages.h" // TheMachineMessageBoxes().inputMessagesEnabled
#include "MachineState.h"    // TheMachineState().machineReferenced

#include <QString>
#include <cstdint>

#include "core/MachineState.h"  // TheMachineState().machineReferenced
#include "core/MachineMessages.h"  // TheMachineMessageBoxes().inputMessagesEnabled
#include "Conversation.h"
#include "MachineStatus.h"

constexpr int JOB_FILE_LIST_SIZE = 256;

class Serial;

// The link's own working state, beside what the controller said; a fresh one
// is that of a program that has just started.
struct LinkSessionState {
    // The link object of the running program (the main window makes it); null
    // while none exists. Senders and the reply parser reach the controller through it.
    Serial* serialLink = nullptr;
    int32_t transferMode = 0;     // a controller file transfer runs
    int32_t jobCommandsSent = 0;  // the job run's path commands since its last "@N0"
    // The start-up check.
    bool logoShown = false;            // the maker's picture is on the main window
    uint8_t startMacroRun = 0;         // the start macro ran in this program run
    uint8_t startupDone = 0;           // the start-up window was closed
    // The check found no controller: shown once the check's own window is gone.
    bool noControllerPending = false;
    bool linkTimeoutShown = false;     // the lost-link notice was shown; cleared at the check's end
    int32_t settingSelectPending = 0;  // 2: the main tick opens the setting selection
    // Parameter transfer.
    uint8_t configLinesQueued = 0;
    int32_t savedComPort = 0;
    int32_t savedEngineMode = 0;
    // Short requests.
    uint8_t queryAllAxes = 0;  // the XYZ position query runs through all four axes
    int32_t inputBits = 0;     // program number read from inputs 200 to 193
    int32_t inputToRead = 0;   // the input CMD_READ_INPUT asks for
    int32_t inputReadState = 0;
    // Job files selected by a program number (the job selection file); the main
    // window loads the entry handed over through REG_NEW_FILE.
    QString jobFileList[JOB_FILE_LIST_SIZE];
    // The machine-type hand-over files <program>.MAT and <program>.MA.
    QString matFilePath;
    QString maFilePath;
};

// The link session of this program.
LinkSessionState& LinkSession();
