// Requests of the command sequencer (program mode 5): a caller stores one in
// g_CommandRequest and pushes MODE_COMMANDS; it reads the results after the
// mode has popped.
#pragma once

#include <cstdint>

enum CommandRequest : int32_t {
    CMD_NONE = 0,
    CMD_REFERENCE_RESET = 1,
    CMD_CHECK = 2,
    CMD_PARAMETER_SYNC = 3,
    CMD_RESTART = 4,
    CMD_SET_OUTPUTS = 5,
    CMD_QUERY_POS_X = 10,
    CMD_QUERY_POS_Y = 11,
    CMD_QUERY_POS_Z = 12,
    CMD_QUERY_POS_XYZ = 13,
    CMD_SET_ZERO_XYZ = 15,
    CMD_WRITE_PARAMETERS = 20,
    CMD_READ_SPECIAL_PARAMETERS = 21,
    CMD_WRITE_SPECIAL_PARAMETERS = 25,
    CMD_RESET_SPECIAL_PARAMETERS = 26,
    CMD_COLLET = 30,
    CMD_READ_INPUT = 31,
    CMD_PROGRAM_READY = 32,
};

// The request being carried out; 0 when none.
extern int32_t g_CommandRequest;
