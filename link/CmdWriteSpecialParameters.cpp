// CMD_WRITE_SPECIAL_PARAMETERS: the flagged parameters to a controller that
// keeps a stored set, leaving its engine mode as it was.
//   AskMode -> Setup -> Begin -> Send <-> AwaitValue ... -> Store -> RestoreMode
//   -> Finish (offline or no stored set: AskMode ends at once)
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "ParameterStore.h"
#include "SequencerSteps.h"
#include "core/TextHelpers.h"
#include "engine/EngineCore.h"

#include <cstring>

namespace {

enum WriteSpecialParametersState : int32_t {
    kAskMode = 1,
    kSetup,
    kBegin,
    kSend,
    kAwaitValue,
    kStore,
    kRestoreMode,
    kFinish,
};

void WriteSpecialParametersStep()
{
    switch (Sequencer().state) {
    case kAskMode:
        if (TheConnectionStatus().linkOffline || !LinkMachineStatus().controllerHoldsParameters)
            EndRequest(true);
        else
            SendAndGo("@M\r", kSetup);
        break;
    case kSetup: {
        if (!AwaitReply())
            break;
        char reply[COMMAND_LINE_SIZE];
        std::strncpy(reply, Reply(), sizeof reply - 1);
        reply[sizeof reply - 1] = 0;
        ChopLastChar(reply);
        LinkSession().savedEngineMode = std::strlen(reply) > 2 ? AsciiToLong(reply + 2) : 0;
        SendAndGo("@M0\r", kBegin);
        break;
    }
    case kBegin:
        if (AwaitReply()) {
            Sequencer().queueIndex = 0;
            Sequencer().state = kSend;
        }
        break;
    case kSend:
        if (!SendNextFlaggedParameter(kAwaitValue))
            SendAndGo("#W\r", kStore);
        break;
    case kAwaitValue:
        if (AwaitReply(TransferLimit())) {
            ++Sequencer().queueIndex;
            Sequencer().state = kSend;
        }
        break;
    case kStore:
        if (!AwaitReply())
            break;
        // Mode 2 needs a referenced machine; without a send the reply still
        // set lets kFinish pass.
        if (!(TheMachineState().machineReferenced == 0 && LinkSession().savedEngineMode == 2))
            SendAndGoF(kFinish, "@M%d\r", static_cast<int>(LinkSession().savedEngineMode));
        else
            Sequencer().state = kFinish;
        break;
    case kFinish:
        if (AwaitReply())
            EndRequest(true);
        break;
    default:
        break;
    }
}

} // namespace

extern const RequestMachine kWriteSpecialParametersRequest = {
    CMD_WRITE_SPECIAL_PARAMETERS, "Commands : Sonderparameter schreiben", WriteSpecialParametersStep, kAskMode};
