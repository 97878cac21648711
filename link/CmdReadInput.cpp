// CMD_READ_INPUT (states 131, 132): one input, g_InputQuery in, 1 or 0 out.
#include <cstring>

#include "ControllerIdentity.h"
#include "SequencerSteps.h"

void ReadInputStep()
{
    switch (g_SequencerState) {
    case 131:
        SendAndGoF(132, "@I%d\r", static_cast<int>(g_InputQuery));
        break;
    case 132: {
        if (!AwaitReply())
            break;
        // The digit before the CR.
        const char* reply = Reply();
        const size_t n = std::strlen(reply);
        g_InputQuery = n >= 2 && reply[n - 2] == '1' ? 1 : 0;
        EndRequest(true);
        break;
    }
    default:
        break;
    }
}
