#include "LinkState.h"

bool& g_SecondStatusBit1 = g_StatusDrivesFlag;

LinkSessionState& LinkSession()
{
    static LinkSessionState state;
    return state;
}
