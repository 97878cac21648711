#include "CommandRequest.h"

#include <utility>

namespace {
CommandSink s_Sink;
}

void RequestControllerCommand(int32_t request, CommandDone done)
{
    if (s_Sink)
        s_Sink(request, std::move(done));
}

void SetCommandSink(CommandSink sink) { s_Sink = std::move(sink); }
