#include "CommandSequencer.h"
#include "SequencerHooks.h"
#include "core/ModeRegistry.h"
#include "core/ProgramMode.h"

#include <utility>

SequencerHooks g_SequencerHooks;

void RegisterCommandSequencer()
{
    ModeFlags flags;
    flags.pollsRemote = true;
    // A request runs to its end; a remote stop waits as the controller's stop
    // key for the mode that pushed the request.
    ModeRecord record(MODE_COMMANDS, "commands", flags, ModeHandler(CommandSequencerStep), [](StopCause cause) {
        if (cause == StopCause::Remote)
            SendStopMessage();
    });
    record.remote = RemoteRole::Stoppable;
    RegisterMode(std::move(record));
    SetCommandSink([](int32_t request, CommandDone done) { RequestCommand(request, std::move(done)); });
}
