#include "CommandSequencer.h"
#include "SequencerHooks.h"
#include "core/ProgramMode.h"

SequencerHooks g_SequencerHooks;

void RegisterCommandSequencer()
{
    RegisterModeHandler(MODE_COMMANDS, CommandSequencerStep);
}
