/*
 * Passes controller requests on to the installed sink and keeps the number of the running one in
 * the program root.
 */
#include "CommandRequest.h"
#include "ProgramRoot.h"

#include <utility>

CommandRequests& TheCommandRequests()
{
    return ProgramRoot::Current().Part<CommandRequests>();
}

void RequestControllerCommand(int32_t request, CommandDone done)
{
    // Without a sink, done is never called.
    if (TheCommandRequests().sink)
        TheCommandRequests().sink(request, std::move(done));
}

void SetCommandSink(CommandSink sink) { TheCommandRequests().sink = std::move(sink); }

void NoteRunningRequest(int32_t request) { TheCommandRequests().current = request; }
