// CMD_READ_INPUT: one input (ReadControllerInput names it), 1 or 0 out.
//   Ask -> Await
#include <cstring>

#include "ControllerIdentity.h"
#include "SequencerSteps.h"

namespace {

enum ReadInputState : int32_t { kAsk = 1, kAwait };

void ReadInputStep()
{
    switch (Sequencer().state) {
    case kAsk:
        SendAndGoF(kAwait, "@I%d\r", static_cast<int>(InputToRead()));
        break;
    case kAwait: {
        if (!AwaitReply())
            break;
        // The digit before the CR.
        const char* reply = Reply();
        const size_t n = std::strlen(reply);
        TakeInputReadState(n >= 2 && reply[n - 2] == '1' ? 1 : 0);
        EndRequest(true);
        break;
    }
    default:
        break;
    }
}

} // namespace

extern const RequestMachine kReadInputRequest = {CMD_READ_INPUT, "Commands : Eingang lesen", ReadInputStep, kAsk};
