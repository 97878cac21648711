#include "Engine.h"

#include <algorithm>
#include <iterator>

Engine::Engine() { std::copy(std::begin(ENGINE_PARAM_DEFAULTS), std::end(ENGINE_PARAM_DEFAULTS), EngineParamTable); }

// An engine left open stops ticking before its memory goes; a host that wants
// the orderly shut-down (outputs off, files written) closes it first.
Engine::~Engine()
{
    KillPeriodicTick(true);
    JoinAllTickThreads();
    StepRingFree();
    UnlockEngineMemory(g_CommandRing.buffer, COMMAND_RING_SIZE);
    UnlockEngineMemory(g_ReplyRing.buffer, REPLY_RING_SIZE);
    delete[] g_CommandRing.buffer;
    delete[] g_ReplyRing.buffer;
    for (RampSet& r : RampSets)
        delete[] r.periods;
    EngineDebugClose();
}
