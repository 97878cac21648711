// The interpreters of the command language, run by the cycle: the immediate '@'
// lines every cycle, then the one interpreter of the current engine mode.
#pragma once

#include <cstdint>

constexpr int LINE_BUFFER_SIZE = 100;
constexpr int LINE_KEEP = 97;   // a longer line keeps its first 97 characters

// Shared by the four mode interpreters; every accepted mode switch empties it.
extern char g_CommandLine[LINE_BUFFER_SIZE];
extern int g_CommandLineLength;

// Stores one byte of a line. True when the byte was the CR that completes the
// line: the line is then NUL-terminated, logged, and the CR put back behind it.
bool AssembleLineByte(uint8_t b, char* line, int& length);
// Reads the command ring until it is empty, executing every completed line with
// `execute` and clearing the shared buffer after each.
void RunCommandLines(void (*execute)(const char* line));

// "@M" n: the mode switch with its refusals (errors 27, 28, 41, 62).
void SwitchEngineMode(const char* digits);

void ImmediateInterpreter();
void SetupModeInterpreter();
void PointModeInterpreter();
void PathModeInterpreter();
void FollowModeInterpreter();
void EnterSetupMode();
void LeaveSetupMode();
void EnterPointMode();
void LeavePointMode();
void EnterPathMode();
void LeavePathMode();
void EnterFollowMode();
void LeaveFollowMode();

// The state numbers of the moving modes, answered by "@+".
int PathModeState();
int PointModeState();
int FollowModeState();

// Path mode with streamed work not yet done: queued entries (a dwell holds no
// step, so nothing counts as moving), unread lines or a move being emitted.
// A stop must take this work away too, or the job runs on after it.
bool PathWorkPending();
// A stop taken up by path mode that has not yet come to rest: the host must
// keep seeing the machine busy, or the lines it sends next are discarded.
bool PathStopping();
// Path mode with a path still to run: unread lines, queued entries (the start
// delay of a path from rest is a wait, not a step) or a move being emitted. The
// status answer counts it as motion, or a host that polls for the end of its
// lines takes the start delay for the end. A line still being received does
// not count: it may never be completed.
bool PathRunning();
extern int g_HomingCount;

// Kept by the immediate commands ("@C", "@OS"); percent * 128 / 100.
extern int32_t g_OverrideSetting;

// Identity answers of the built-in engine ("@V4", "@V5", "@V8").
constexpr int32_t ENGINE_CONTROLLER_NUMBER = 4711;
constexpr int32_t ENGINE_SERIAL_NUMBER = 12345;   // below 50000: no maker's picture
constexpr int32_t ENGINE_BOARD_NUMBER = 1;
