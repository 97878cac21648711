// CMD_WRITE_SPECIAL_PARAMETERS (states 100 to 106): the flagged parameters to
// a controller that keeps a stored set, leaving its engine mode as it was.
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "ParameterStore.h"
#include "SequencerSteps.h"
#include "core/TextHelpers.h"
#include "engine/EngineCore.h"

#include <cstring>

void WriteSpecialParametersStep()
{
    switch (g_SequencerState) {
    case 100:
        if (g_LinkOffline || !g_ControllerHoldsParameters)
            EndRequest(true);
        else
            SendAndGo("@M\r", 101);
        break;
    case 101: {
        if (!AwaitReply())
            break;
        char reply[COMMAND_LINE_SIZE];
        std::strncpy(reply, Reply(), sizeof reply - 1);
        reply[sizeof reply - 1] = 0;
        ChopLastChar(reply);
        g_SavedEngineMode = std::strlen(reply) > 2 ? AsciiToLong(reply + 2) : 0;
        SendAndGo("@M0\r", 102);
        break;
    }
    case 102:
        if (AwaitReply()) {
            g_QueueIndex = 0;
            g_SequencerState = 103;
        }
        break;
    case 103:
        if (!SendNextFlaggedParameter(104))
            SendAndGo("#W\r", 105);
        break;
    case 104:
        if (AwaitReply(TransferLimit())) {
            ++g_QueueIndex;
            g_SequencerState = 103;
        }
        break;
    case 105:
        if (!AwaitReply())
            break;
        // Mode 2 needs a referenced machine; without a send the reply still
        // set lets state 106 pass.
        if (!(g_MachineReferenced == 0 && g_SavedEngineMode == 2))
            SendAndGoF(106, "@M%d\r", static_cast<int>(g_SavedEngineMode));
        else
            g_SequencerState = 106;
        break;
    case 106:
        if (AwaitReply())
            EndRequest(true);
        break;
    default:
        break;
    }
}
