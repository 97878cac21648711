// What the start-up check learns about the controller: its identity, the
// accessories it drives and how its signals are assigned. Read by nearly every
// other subsystem; between two checks only the configuration download changes
// it. Family, length sensor, fourth axis and the tangential and dosing
// switches live in core (MachineState.h), which reads them too; firmware, USB
// variant, number, LPT timer, serial number and the tool changer are in the
// machine status; the key switch is with the key assignments (files/KeyFiles.h).
#pragma once

#include <QString>
#include <cstdint>

#include "CommandQueue.h"
#include "LinkState.h"
#include "core/ConnectionStatus.h"
#include "core/ControllerFlags.h"
#include "core/MachineState.h"
#include "core/Registry.h"
#include "core/UiHelpers.h"

// What the start-up check found is in the machine status (MachineStatus.h);
// what the link keeps while it works is its session (LinkState.h).

// Back to the state of a program that has just started. For tests.
void ResetControllerIdentity();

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
