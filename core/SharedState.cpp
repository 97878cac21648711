/*
 * Looks up the shared state in the current program root on every call.
 */
#include "SharedState.h"
#include "ProgramRoot.h"

SharedState& TheSharedState()
{
    return ProgramRoot::Current().Part<SharedState>();
}
