// The interpreters of the command language, run by the cycle: the immediate '@'
// lines every cycle, then the one interpreter of the current engine mode.
#pragma once

#include <cstdint>

constexpr int LINE_BUFFER_SIZE = 100;
constexpr int LINE_KEEP = 97;   // a longer line keeps its first 97 characters

void EnterPointMode();
void LeavePointMode();
void LeavePathMode();
void LeaveFollowMode();

int PointModeState();

// Path mode with streamed work not yet done: queued entries (a dwell holds no
// step, so nothing counts as moving), unread lines or a move being emitted.
// A stop must take this work away too, or the job runs on after it.
bool PathWorkPending();
// A stop taken up by path mode that has not yet come to rest: the host must
// keep seeing the machine busy, or the lines it sends next are discarded.
bool PathStopping();

// Identity answers of the built-in engine ("@V4", "@V5", "@V8").
constexpr int32_t ENGINE_CONTROLLER_NUMBER = 4711;
constexpr int32_t ENGINE_SERIAL_NUMBER = 12345;   // below 50000: no maker's picture
constexpr int32_t ENGINE_BOARD_NUMBER = 1;
