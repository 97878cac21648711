// What the interruption states of the job run share: the return points of
// the override states and the polling steps that every waiting group uses.
#pragma once

#include "sequences/jobrun/JobRunState.h"
#include "core/ConnectionStatus.h"
#include "files/MacroFiles.h"

// Where the override states (JR_OVERRIDE, JR_OVERRIDE_REPLY) continue.
enum OverrideReturnPoint : int32_t {
    RETURN_STREAM = 0,         // the format's fetch state
    RETURN_END_POLL = 1,       // JR_IDLE_BLOCK_QUERY
    RETURN_END_WAIT = 2,       // JR_IDLE_POLL
    RETURN_HOLD = 3,           // JR_HOLD
    RETURN_BUFFER_FULL = 4,    // JR_BUFFER_FULL
    RETURN_MANUAL_POLL = 5,    // JR_MANUAL_POLL
    RETURN_MANUAL_BACK = 6,    // JR_MANUAL_BACK_POLL
    RETURN_PUT_BACK = 7,       // JR_PUT_BACK_POLL
    RETURN_GRAB = 8,           // JR_GRAB_POLL
    RETURN_CHANGER_BACK = 9,   // JR_CHANGER_BACK_POLL
    RETURN_HALT = 10,          // JR_HALT
    RETURN_IDLE_WAIT = 11,     // JR_WAIT_IDLE
    RETURN_FETCH_SYNC = 12,    // JR_FETCH_BLOCK_QUERY
    RETURN_FETCH_POLL = 13,    // JR_FETCH_POLL
};

// The time limit of an ordinary reply (parameter TOP, ms).
inline int32_t ReplyTimeLimit() { return Param(P_TOP); }

// A polling state: `delay` ms after `stateTick` the reply flag is cleared,
// `line` sent, the watchdog armed and the run goes on to `next`. A pending
// override is applied first and comes back here through `back`.
void SendAfter(uint32_t delay, const char* line, int32_t next, int32_t back);
// True once the reply arrived; until then the watchdog runs with `limit`.
bool ReplyIn(int32_t limit);
// The answer to "@X": true when the machine is idle. Busy: `stateTick`
// renewed and on to `busyState`. Nothing yet: false, the watchdog runs.
bool IdleAnswer(int32_t busyState);
// The answer to "@N": progress shown, `stateTick` renewed, on to `next`.
void BlockAnswer(int32_t next);
// The tool macro step of the format's streaming group (106, 206, 306).
int32_t ToolMacroState();

void StepManualToolChange(int32_t state);  // 400..412
void StepAutoToolChange(int32_t state);    // 650..672
