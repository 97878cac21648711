// The link's state. What the controller reported is the machine status
// (MachineStatus.h); the replies and events a sequence waits on are heard
// through the conversation (Conversation.h). Both are written by
// PollMachineInput (GUI thread only). Positions are in micrometres. The
// machine positions and the busy flag live in core (MachineState.h,
// ConnectionStatus.h), which reads them too.
#pragma once

#include "MachineMessages.h" // TheMachineMessageBoxes().inputMessagesEnabled
#include "MachineState.h"    // g_MachineReferenced

#include <cstdint>

#include "core/ControllerFacts.h"
#include "core/MachineState.h"  // g_MachineReferenced
#include "core/MachineMessages.h"  // TheMachineMessageBoxes().inputMessagesEnabled
#include "Conversation.h"
#include "MachineStatus.h"

// Bit 1 of the second status digit; the error reporter reads it under its
// older name g_StatusDrivesFlag, so both names are one flag.
extern bool& g_SecondStatusBit1;
// The live positions g_LivePosX..U are declared in core/ControllerFacts.h.

// The link's own.
extern int32_t g_TransferMode;          // a controller file transfer runs
extern int32_t g_ThcInputAssigned;      // message 500 is the torch-height input
extern int32_t g_JobCommandsSent;       // the job run's path commands since its last "@N0"
