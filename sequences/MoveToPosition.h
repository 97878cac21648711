// Move to position (program mode 6): drives the machine to a stored point axis
// group by axis group in a safe order, the fourth axis first or last, Z away
// from the work before X/Y and Z towards the work after them. Store the target
// with AimPositionMove (core/PositionMove.h) and push MODE_MOVE_TO_POSITION; the handler asks the
// command sequencer for the new positions and pops the mode itself.
#pragma once

#include <cstdint>

#include "core/PositionMove.h"  // ThePositionMove(), AimPositionMove
#include "sequences/SequenceSupport.h"

class TFahrMeldung;

// Targets of the move.
enum PosfahrTargetKind : int32_t {
    POSFAHR_BY_SEP = 0,          // the end of a homing or a job: parameter SEP decides
    POSFAHR_ZERO_XY = 1,
    POSFAHR_ZERO_X = 2,
    POSFAHR_ZERO_Y = 3,
    POSFAHR_ZERO_Z = 4,
    POSFAHR_PARK = 5,
    POSFAHR_ZERO_TOOL_LIFT = 6,
    POSFAHR_PICKED_POINT = 7,    // ThePositionMove().pointX and pointY
    POSFAHR_ZERO_SELPING = 8,
};

constexpr int POSFAHR_LIST_COUNT = 10;
constexpr int POSFAHR_LINE_SIZE = 40;  // 39 characters and the terminator

// The four move lines in the order of their slots; an empty line: no move.
enum PosfahrMoveSlot : int {
    MOVE_Z_BEFORE = 0,
    MOVE_XY = 1,
    MOVE_Z_AFTER = 2,
    MOVE_FOURTH = 3,
};

// The move's states, the values of ThePosfahr().state. The map:
//   POS_START ─▶ POS_SEND_SPEED ⇄ POS_SPEED_REPLY (one speed line each, when
//   they changed) ─▶ POS_SEND_M1 ─▶ POS_M1_REPLY ─▶ the five move groups, each
//   "send n, its reply n+1, the motion's end n+2" (n = POS_FOURTH_FIRST,
//   POS_Z_BEFORE, POS_XY, POS_Z_AFTER, POS_FOURTH_LAST; a group without a move
//   goes straight to the next) ─▶ POS_MOVED (ask the positions) ─▶
//   POS_POSITIONS_ASKED ─▶ POS_CLOSE ─▶ POS_END (50 ms later: pop mode 6).
//   A stop: POS_STOPPING ─▶ POS_MOVED. Offline: POS_OFFLINE ─▶ POS_OFFLINE_WAIT
//   (2 s) ─▶ POS_CLOSE. A stop before the start ends in POS_CLOSE.
enum PosfahrStep : int32_t {
    POS_START = 0,
    POS_SEND_SPEED = 1,
    POS_SPEED_REPLY = 2,
    POS_SEND_M1 = 3,
    POS_M1_REPLY = 4,
    POS_FOURTH_FIRST = 10,
    POS_Z_BEFORE = 13,
    POS_XY = 16,
    POS_Z_AFTER = 19,
    POS_FOURTH_LAST = 22,
    POS_CLOSE = 30,
    POS_END = 31,
    POS_MOVED = 41,
    POS_POSITIONS_ASKED = 42,
    POS_STOPPING = 45,
    POS_OFFLINE = 46,
    POS_OFFLINE_WAIT = 47,
    POS_STATE_LIMIT = 48,  // states from here on take no step
};

// Program mode 6's state.
struct PosfahrMode {
    int32_t state = POS_START;  // a PosfahrStep; POS_START while idle
    char lineList[POSFAHR_LIST_COUNT][POSFAHR_LINE_SIZE] = {};
    int32_t lineIndex = 0;
    char moveLines[4][POSFAHR_LINE_SIZE] = {};
    uint32_t tick = 0;
    bool messagePending = false;
    TFahrMeldung* meldung = nullptr;  // the move's message window
    StepWatchdog watchdog;
    // The stop's own wait: 0 send "@B", 1 its reply, 2 the motion's end, 3 a poll's reply.
    int stopPhase = 0;
    // A stop came after mode 6 was pushed but before the move started.
    bool stoppedBeforeStart = false;
    // The reply awaited is the answer to an "@X" poll.
    bool polled = false;
};

// The program's move to position.
PosfahrMode& ThePosfahr();
// The move's target and the point picked in the job view (machine
// micrometres) live in core, ThePositionMove(): the views below this layer
// name them through AimPositionMove and AimPositionMoveAt (core/PositionMove.h).

// One step of the move per main tick, then the controller-status check.
void PosfahrZustand();
// Logs the target and fills ThePosfahr().moveLines from the current machine position.
void BuildPosfahrMove(int32_t target);
// 0 right after a line was sent; a limit in ms while waiting: error 100 and the
// end of the move when the state has not changed for longer than that.
void PosfahrStepTimeout(int32_t limit);
// Stop request of the message window, the keys, the guard hood and the
// controller-status check.
void StopPosfahr();
// Keys while mode 6 is current (the main window's key timer).
void PosfahrKeys();
// Shows the pending move window modally (the 100 ms display timer).
void ClosePosfahrMessage();

// Registers mode 6 with the dispatcher and the stop with the link and the
// message window.
void InstallPosfahr();
// Back to the state at program start (for tests).
void ResetPosfahr();
