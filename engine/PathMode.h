// Path mode (engine mode 2): the host streams one single-letter command per line
// without acknowledgements; moves become step entries as soon as they are read,
// so consecutive segments run as one continuous path. Progress is followed by the
// executed-command counter ("@N") that queued BefehlInc entries advance.
#pragma once

#include <cstdint>

enum PathState : int {
    PATH_IDLE = 0,
    PATH_STOP_REQUESTED = 1,
    PATH_RUNNING_OUT = 2,
    PATH_EMITTING_MOVE = 4,
    PATH_MOVE_ACCEPTED = 5,
    PATH_STOPPING = 6,
    PATH_EMITTING_CHORD = 7,
    PATH_NEXT_CHORD = 8,
};

extern int g_PathState;
extern int g_PathSpeedIndex;        // last accepted V, L or K speed entry; -1 before any
extern char g_PathMoveKind;         // 'V' user units, otherwise steps
extern int32_t g_PathDelta[4];      // steps still to emit of the current line move
extern uint8_t g_PathNewMove;
extern int g_PathPending;
extern int g_PathMoveCountdown;     // "T": moves left before braking to a stop; -1 off
extern int g_PathInputWait;         // n + 2000 as set by "I", n once armed, 0 none
extern int g_PathContinuous;        // "C" bit 0

// Switch-on counts of outputs 242 and 243 raised by "A" lines (parameter BSZ).
extern int32_t g_SignalSwitchOns[2];

// The encoding of "switch output 0 off" in a SetOutput entry: the entry carries
// the state in the sign of the output number, and 0 has no negative.
constexpr int SET_OUTPUT_ZERO_OFF = -128;
