// What the interruption states of the job run share: the return points of
// the override states and the polling steps that every waiting group uses.
#pragma once

#include "sequences/jobrun/JobRunState.h"
#include "core/ConnectionStatus.h"
#include "files/MacroFiles.h"

// Where the override states (700, 701) continue.
enum OverrideReturnPoint : int32_t {
    RETURN_STREAM = 0,         // the format's fetch state
    RETURN_END_POLL = 1,       // 51
    RETURN_END_WAIT = 2,       // 48
    RETURN_HOLD = 3,           // 80
    RETURN_BUFFER_FULL = 4,    // 22
    RETURN_MANUAL_POLL = 5,    // 401
    RETURN_MANUAL_BACK = 6,    // 410
    RETURN_PUT_BACK = 7,       // 651
    RETURN_GRAB = 8,           // 664
    RETURN_CHANGER_BACK = 9,   // 670
    RETURN_HALT = 10,          // 740
    RETURN_IDLE_WAIT = 11,     // 760
    RETURN_FETCH_SYNC = 12,    // 661
    RETURN_FETCH_POLL = 13,    // 659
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
