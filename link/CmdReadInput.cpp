// CMD_READ_INPUT: one input, g_InputQuery in, 1 or 0 out.
//   Ask -> Await
#include <cstring>

#include "ControllerIdentity.h"
#include "SequencerSteps.h"

namespace {

enum ReadInputState : int32_t { kAsk = 1, kAwait };

void ReadInputStep()
{
    switch (g_SequencerState) {
    case kAsk:
        SendAndGoF(kAwait, "@I%d\r", static_cast<int>(g_InputQuery));
        break;
    case kAwait: {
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

} // namespace

extern const RequestMachine kReadInputRequest = {CMD_READ_INPUT, "Commands : Eingang lesen", ReadInputStep, kAsk};
