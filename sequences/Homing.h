// Homing (program mode 3): drives the machine to its reference switches so that
// machine coordinates become valid. Push MODE_HOMING to start it; the handler
// pops the mode itself when the homing ends, and may leave a move to the zero
// point (mode 6) pushed behind it.
#pragma once

#include <QString>
#include <cstdint>

constexpr int HOMING_LINE_COUNT = 30;
constexpr int HOMING_LINE_SIZE = 40;  // 39 characters and the terminator

extern int32_t g_HomingState;  // 0 idle and entry
extern char HomingLineList[HOMING_LINE_COUNT][HOMING_LINE_SIZE];
extern int32_t g_HomingLineIndex;
extern uint32_t g_HomingTick;
extern int32_t g_HomingDifference[4];  // X, Y, Z, fourth axis, in steps
extern bool g_ReferenzMessagePending;  // the homing window waits to be shown

// The fourth axis was homed, or has no reference input of its own.
extern bool g_4thAxisReferenced;
// 1: the re-homing command started this homing on a referenced machine, which
// then shows the homing differences for the operator to confirm.
extern int32_t g_RehomingCheck;

// One step of the homing per main tick, then the controller-status check.
void ReferenzZustand();
// 0 right after a line was sent; a limit in ms while waiting: error 100 and
// state 22 when the state has not changed for longer than that.
void ReferenzStepTimeout(int32_t limit);
// Stop request of the message window, the keys and the guard hood.
void StopReferenzfahrt();
// Keys while mode 3 is current (the main window's key timer).
void ReferenzKeys();
// Shows the pending homing window modally (the 100 ms display timer).
void CloseReferenzMessage();

// Decimal text of a number.
QString FormatLong(int32_t value);

// The homing line for the homing order RR.
const char* HomingLineFor(int32_t order);

// Registers mode 3 with the dispatcher and the stop with the link and the
// message window.
void InstallHoming();
// Back to the state at program start (for tests).
void ResetHoming();
