#include "LinkState.h"
#include "ProgramRoot.h"

bool& g_SecondStatusBit1 = g_StatusDrivesFlag;

LinkSessionState& LinkSession()
{
    return ProgramRoot::Current().Part<LinkSessionState>();
}
