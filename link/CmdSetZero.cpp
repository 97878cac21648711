// CMD_SET_ZERO_XYZ: the reference point (UX, UY, UZ, X4U) to the controller,
// in setup mode, and back to the engine mode it was in.
//   AskMode -> Setup -> SendPoint -> RestoreMode -> Finish
#include <cstring>

#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerSteps.h"
#include "core/ParamTable.h"

namespace {

enum SetZeroState : int32_t { kAskMode = 1, kSetup, kSendPoint, kRestoreMode, kFinish };

void SetZeroStep()
{
    switch (Sequencer().state) {
    case kAskMode:
        SendAndGo("@M\r", kSetup);
        break;
    case kSetup:
        if (!AwaitReply())
            break;
        LinkSession().savedEngineMode = std::strncmp(Reply(), "@M", 2) == 0 && std::strlen(Reply()) > 3 ? Reply()[3] - '0' : 0;
        SendAndGo("@M0\r", kSendPoint);
        break;
    case kSendPoint:
        if (!AwaitReply())
            break;
        SendAndGoF(kRestoreMode, "#C477,%ld,%ld,%ld,%ld\r", static_cast<long>(Param(P_UX)), static_cast<long>(Param(P_UY)),
                   static_cast<long>(Param(P_UZ)), static_cast<long>(Param(P_X4U)));
        break;
    case kRestoreMode:
        if (!AwaitReply())
            break;
        // Mode 2 needs a referenced machine; otherwise the reply still set
        // lets kFinish pass.
        if (!(TheMachineState().machineReferenced == 0 && LinkSession().savedEngineMode == 2)) {
            SendAndGoF(kFinish, "@M%d\r", static_cast<int>(LinkSession().savedEngineMode));
        } else {
            Sequencer().state = kFinish;
        }
        break;
    case kFinish:
        if (AwaitReply())
            EndRequest(false);
        break;
    default:
        break;
    }
}

} // namespace

extern const RequestMachine kSetZeroRequest = {CMD_SET_ZERO_XYZ, "Commands : Nullpunkt XYZ setzen", SetZeroStep,
                                               kAskMode};
