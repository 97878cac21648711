/*
 * Keeps the link session as a part of the current program root.
 */
#include "LinkState.h"
#include "ProgramRoot.h"

LinkSessionState& LinkSession()
{
    return ProgramRoot::Current().Part<LinkSessionState>();
}
