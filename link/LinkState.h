// What the reply parser learns from the controller and every sequence waits on.
// Written by PollMachineInput (GUI thread only); senders clear the flags they
// wait for before they ask. Positions are in micrometres. The machine positions
// and the busy flag live in core (MachineState.h, ConnectionStatus.h), which
// reads them too.
#pragma once

#include "MachineMessages.h" // g_InputMessagesEnabled
#include "MachineState.h"    // g_MachineReferenced

#include <cstdint>

#include "core/ControllerFacts.h"
#include "core/MachineState.h"  // g_MachineReferenced
#include "core/MachineMessages.h"  // g_InputMessagesEnabled

constexpr int CONTROL_EVENT_COUNT = 8;  // entries 1 to 7 are used

extern uint8_t g_ReplyLineReceived;
extern uint32_t g_LastReceiveTick;   // g_MsClock at the last reply line
extern uint32_t g_LastSendTick;      // g_MsClock at the last send
extern uint8_t g_ControlEvent[CONTROL_EVENT_COUNT];
extern uint8_t g_ControllerNak;
extern uint8_t g_GuardHoodOpen;
extern uint8_t g_PositionAnswerReceived;
extern uint8_t g_StatusBit1;
extern uint8_t g_StatusBit2;
extern uint8_t g_StatusBit3;
extern uint8_t g_StatusInputBit;
// Bit 1 of the second status digit; the error reporter reads it under its
// older name g_StatusDrivesFlag, so both names are one flag.
extern bool& g_SecondStatusBit1;
extern int32_t g_BlockNumber;
extern int32_t g_ControllerStatus;
// The live positions g_LivePosX..U are declared in core/ControllerFacts.h.
extern int32_t g_LiveA;
extern int32_t g_LiveSpindle;
extern int32_t g_LiveFeed;
extern uint8_t g_RawBlockReceived;
extern uint8_t LiveReportSeen;       // live position reports arrive

// Set by others, read by the link.
extern int32_t g_TransferMode;          // a controller file transfer runs
extern int32_t g_ConfigWarning;         // the start-up check found a bad configuration
extern int32_t g_ThcInputAssigned;      // message 500 is the torch-height input
extern int32_t g_JobCommandsSent;       // the job run's path commands since its last "@N0"
