// Program mode 5: the command sequencer. A caller enqueues a CommandRequest
// (RequestCommand, CommandQueue.h), which pushes MODE_COMMANDS when none runs;
// the dispatcher then runs CommandSequencerStep once per main tick, and each
// step of the running request (its RequestMachine, SequencerSteps.h) sends one
// line or looks at one reply. A request's results are read once it has ended
// (its outcome, or mode 5 has popped).
#pragma once

#include <cstdint>

#include "CommandQueue.h"
#include "core/CommandRequest.h"

// Room for the longest list a request sends: the signal read-back of two full
// signal tables, and lines of korvant.dfl of up to 49 characters.
constexpr int COMMAND_QUEUE_SIZE = 700;
constexpr int COMMAND_LINE_SIZE = 64;

struct RequestMachine;

// The sequencer's working state; a fresh one is that of a program that has
// just started.
struct CommandSequencerState {
    // The running request's state, in that request's own numbering; 0: the next
    // step starts TheCommandRequests().current.
    int32_t state = 0;
    char queue[COMMAND_QUEUE_SIZE][COMMAND_LINE_SIZE] = {};
    char answers[COMMAND_QUEUE_SIZE][COMMAND_LINE_SIZE] = {};
    int32_t queueIndex = 0;
    uint32_t stepSendTick = 0;         // TheProtocolLog().msClock when the last probing line went out
    uint8_t startupWindowPending = 0;  // a wait box or the welcome screen waits to be shown
    // The watchdog's memory: the state of its last call and when that state
    // was first seen.
    int32_t watchState = -1;
    uint32_t watchSince = 0;
    // The states `state` counts in; nullptr until a request has started.
    const RequestMachine* machine = nullptr;
};

// The sequencer of this program's controller.
CommandSequencerState& Sequencer();

// One step of the current request. Only the mode dispatcher calls it.
void CommandSequencerStep();
// The step watchdog: error 100 when the state has not changed for `ms`
// milliseconds since its first call in this state; 0 re-arms it.
void CheckCommandTimeout(int32_t ms);

// Puts CommandSequencerStep in as the handler of mode 5 (and what stands in for
// modes not built yet). The main window calls it once when it is created; the
// start-up check then starts with RequestReconnect (ReplyParser.h).
void RegisterCommandSequencer();

// Back to the state of a program that has just started. For tests.
void ResetCommandSequencer();
