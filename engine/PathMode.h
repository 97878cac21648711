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

        // "C" bit 0

// The encoding of "switch output 0 off" in a SetOutput entry: the entry carries
// the state in the sign of the output number, and 0 has no negative.
constexpr int SET_OUTPUT_ZERO_OFF = -128;

constexpr int32_t NOT_GIVEN = -98765432;   // start value of every arc field

struct ArcFields {
    int32_t axis[4] = {NOT_GIVEN, NOT_GIVEN, NOT_GIVEN, NOT_GIVEN};   // centre offsets X, Y, Z, U
    int32_t sweep = NOT_GIVEN;
};
