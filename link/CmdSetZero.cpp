// CMD_SET_ZERO_XYZ (states 140 to 144): the reference point (UX, UY, UZ, X4U)
// to the controller, in setup mode, and back to the engine mode it was in.
#include <cstring>

#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerSteps.h"
#include "core/ParamTable.h"

void SetZeroStep()
{
    switch (g_SequencerState) {
    case 140:
        SendAndGo("@M\r", 141);
        break;
    case 141:
        if (!AwaitReply())
            break;
        g_SavedEngineMode = std::strncmp(Reply(), "@M", 2) == 0 && std::strlen(Reply()) > 3 ? Reply()[3] - '0' : 0;
        SendAndGo("@M0\r", 142);
        break;
    case 142:
        if (!AwaitReply())
            break;
        SendAndGoF(143, "#C477,%ld,%ld,%ld,%ld\r", static_cast<long>(Param(P_UX)), static_cast<long>(Param(P_UY)),
                   static_cast<long>(Param(P_UZ)), static_cast<long>(Param(P_X4U)));
        break;
    case 143:
        if (!AwaitReply())
            break;
        // Mode 2 needs a referenced machine; otherwise the reply still set
        // lets state 144 pass.
        if (!(g_MachineReferenced == 0 && g_SavedEngineMode == 2)) {
            SendAndGoF(144, "@M%d\r", static_cast<int>(g_SavedEngineMode));
        } else {
            g_SequencerState = 144;
        }
        break;
    case 144:
        if (AwaitReply())
            EndRequest(false);
        break;
    default:
        break;
    }
}
