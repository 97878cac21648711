/*
 * Fetches the flags from the current ProgramRoot, not a local static.
 */
#include "ServiceAccess.h"
#include "ProgramRoot.h"

ServiceAccess& TheServiceAccess()
{
    return ProgramRoot::Current().Part<ServiceAccess>();
}
