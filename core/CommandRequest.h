// Requests of the command sequencer (program mode 5). A caller hands one to
// the request queue that the link owns (link/CommandQueue.h; from core and the
// file layer through RequestControllerCommand) and reads the results once the
// request has ended.
#pragma once

#include <cstdint>
#include <functional>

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


// How a queued request fared.
enum class CommandOutcome : int {
    Unknown,   // no such ticket, or too old to be remembered
    Queued,    // waits behind the running request
    Running,
    Done,
    TimedOut,  // ended after the controller stopped answering
    Stopped,   // the sequencer left the stack before the request ended
};
using CommandDone = std::function<void(int32_t request, CommandOutcome outcome)>;

// For the layers below the link: hands `request` to the queue that the link
// installed with SetCommandSink. Nothing happens while none is installed.
void RequestControllerCommand(int32_t request, CommandDone done = {});
using CommandSink = std::function<void(int32_t request, CommandDone done)>;
void SetCommandSink(CommandSink sink);

struct CommandRequests {
    // The request being carried out; 0 when none. The request queue and the
    // sequencer note it (NoteRunningRequest).
    int32_t current = CMD_NONE;
    CommandSink sink;  // SetCommandSink
};
// The root's requests of the command sequencer.
CommandRequests& TheCommandRequests();
// The queue as it starts a request, and the sequencer as it ends one (CMD_NONE),
// note the request being carried out.
void NoteRunningRequest(int32_t request);
