// Homing (program mode 3): drives the machine to its reference switches so that
// machine coordinates become valid. Push MODE_HOMING to start it; the handler
// pops the mode itself when the homing ends, and may leave a move to the zero
// point (mode 6) pushed behind it.
#pragma once

#include <QString>
#include <cstdint>

#include "sequences/SequenceSupport.h"

constexpr int HOMING_LINE_COUNT = 30;
constexpr int HOMING_LINE_SIZE = 40;  // 39 characters and the terminator

// The homing's states, the values of TheHoming().state. The map:
//   REF_START ─▶ (setup changed) REF_SEND_SETUP ⇄ REF_SETUP_REPLY ─▶ REF_SEND_M1
//   ─▶ REF_M1_REPLY ─▶ REF_D08_REPLY ─▶ (switch check allowed) REF_SWITCHES_REPLY
//   ─▶ (a switch pressed, drive-off allowed) the X/Y drive-off 7..11 and the Z
//   drive-off 12..16 ─▶ REF_MACRO_BEFORE ─▶ REF_MACRO_BEFORE_DONE ─▶
//   REF_SEND_BREAK ─▶ REF_BREAK_REPLY ─▶ REF_FOURTH_FIRST (4th axis homed
//   first: ..._REPLY ─▶ ..._RUNS) ─▶ REF_SEND_HOMING ─▶ REF_HOMING_REPLY ─▶
//   REF_HOMING_RUNS ─▶ REF_FOURTH_LAST (4th axis homed last) ─▶ REF_SETTLE ─▶
//   REF_POLL_IDLE ⇄ REF_POLL_REPLY ─▶ REF_SEND_M0 ─▶ REF_M0_REPLY ─▶
//   REF_DIFFERENCES_REPLY ─▶ REF_M1_AFTER_REPLY ─▶ (reference position set)
//   REF_POSITION_LIST ─▶ REF_SEND_POSITION ⇄ REF_POSITION_REPLY ─▶
//   REF_MACRO_AFTER ─▶ REF_SUCCESS (pop mode 3).
//   Offline: REF_OFFLINE ─▶ REF_OFFLINE_WAIT (1 s) ─▶ REF_OFFLINE_END.
//   A stop: REF_STOP ─▶ REF_STOP_REPLY ─▶ REF_STOP_D80_REPLY ─▶
//   REF_STOP_POLL_REPLY ─▶ REF_STOP_WAIT_MOTION ─▶ the end (pop).
enum HomingStep : int32_t {
    REF_START = 0,
    REF_SEND_SETUP = 1,
    REF_SETUP_REPLY = 2,
    REF_SEND_M1 = 3,
    REF_M1_REPLY = 4,
    REF_D08_REPLY = 5,
    REF_SWITCHES_REPLY = 6,
    REF_XY_DRIVE_OFF = 7,
    REF_XY_DRIVING_OFF = 8,
    REF_XY_SWITCH_CHECK = 9,
    REF_XY_DRIVE_OFF_PAUSE = 10,
    REF_XY_DRIVE_OFF_END = 11,
    REF_Z_DRIVE_OFF = 12,
    REF_Z_DRIVING_OFF = 13,
    REF_Z_SWITCH_CHECK = 14,
    REF_Z_DRIVE_OFF_PAUSE = 15,
    REF_Z_DRIVE_OFF_END = 16,
    REF_MACRO_BEFORE = 17,
    REF_MACRO_BEFORE_DONE = 18,
    REF_SEND_BREAK = 19,
    REF_BREAK_REPLY = 20,
    REF_HOMING_REPLY = 21,
    REF_HOMING_RUNS = 22,
    REF_SEND_HOMING = 23,
    REF_SETTLE = 28,
    REF_POLL_IDLE = 29,
    REF_POLL_REPLY = 30,
    REF_SEND_M0 = 31,
    REF_M0_REPLY = 32,
    REF_DIFFERENCES_REPLY = 33,
    REF_M1_AFTER_REPLY = 34,
    REF_POSITION_LIST = 35,
    REF_SEND_POSITION = 36,
    REF_POSITION_REPLY = 37,
    REF_MACRO_AFTER = 38,
    REF_SUCCESS = 39,
    REF_FOURTH_FIRST = 40,
    REF_FOURTH_FIRST_REPLY = 41,
    REF_FOURTH_FIRST_RUNS = 42,
    REF_FOURTH_LAST = 45,
    REF_FOURTH_LAST_REPLY = 46,
    REF_FOURTH_LAST_RUNS = 47,
    REF_OFFLINE = 71,
    REF_OFFLINE_WAIT = 72,
    REF_OFFLINE_END = 73,
    REF_STOP = 80,
    REF_STOP_REPLY = 81,
    REF_STOP_D80_REPLY = 82,
    REF_STOP_POLL_REPLY = 83,
    REF_STOP_WAIT_MOTION = 84,
    REF_STATE_LIMIT = 85,  // states from here on take no step
};

// Program mode 3's state.
struct HomingMode {
    int32_t state = REF_START;  // a HomingStep; REF_START while idle
    char lineList[HOMING_LINE_COUNT][HOMING_LINE_SIZE] = {};
    int32_t lineIndex = 0;
    uint32_t tick = 0;
    int32_t difference[4] = {0, 0, 0, 0};  // X, Y, Z, fourth axis, in steps
    bool messagePending = false;          // the homing window waits to be shown
    StepWatchdog watchdog;

    // The fourth axis was homed, or has no reference input of its own.
    bool fourthAxisReferenced = false;
    // 1: the re-homing command started this homing on a referenced machine, which
    // then shows the homing differences for the operator to confirm.
    int32_t rehomingCheck = 0;
};

// The program's homing.
HomingMode& TheHoming();

// The fourth axis counts as referenced without a homing of its own: the
// machine has no reference switches, or the operator starts a job unhomed.
void NoteFourthAxisReferenced();
// The re-homing command: a homing that, on a machine referenced already, shows
// the homing differences for the operator to confirm.
void StartRehoming();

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
