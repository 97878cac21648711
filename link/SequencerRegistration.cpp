#include "CommandSequencer.h"
#include "SequencerHooks.h"
#include "core/ProgramMode.h"

#include <utility>

SequencerHooks g_SequencerHooks;

void RegisterCommandSequencer()
{
    RegisterModeHandler(MODE_COMMANDS, CommandSequencerStep);
    SetCommandSink([](int32_t request, CommandDone done) { RequestCommand(request, std::move(done)); });
}
