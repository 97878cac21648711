#include "CommandRequest.h"

#include <utility>

CommandRequests& TheCommandRequests()
{
    static CommandRequests requests;
    return requests;
}

void RequestControllerCommand(int32_t request, CommandDone done)
{
    if (TheCommandRequests().sink)
        TheCommandRequests().sink(request, std::move(done));
}

void SetCommandSink(CommandSink sink) { TheCommandRequests().sink = std::move(sink); }
