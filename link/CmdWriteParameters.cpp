// CMD_WRITE_PARAMETERS: every flagged parameter into the controller's parameter
// memory, then the parameter files saved. The configuration download enters at
// AskStore.
//   Start -> AwaitStopMode -> AskStore -> AwaitStore -> SendParameter <-> AwaitParameter
//     -> AwaitMark -> AwaitWrite -> end of the request
//   Start, offline -> end; AwaitStore, refused (no parameter memory) -> end
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "MessageQueue.h"
#include "ParameterStore.h"
#include "SequencerSteps.h"
#include "core/MachineSettings.h"
#include "core/ParamTable.h"
#include "files/ParamFiles.h"

namespace {

enum WriteParametersState : int32_t {
    kStart = 1,
    kAwaitStopMode,
    kAskStore,
    kAwaitStore,
    kSendParameter,
    kAwaitParameter,
    kAwaitMark,
    kAwaitWrite,
};

void WriteParametersStep()
{
    switch (Sequencer().state) {
    case kStart:
        if (TheConnectionStatus().linkOffline) {
            EndRequest(true);
            break;
        }
        OpenWaitBox(19);
        SendAndGo("@M0\r", kAwaitStopMode);
        break;
    case kAwaitStopMode:
        if (AwaitReply())
            Sequencer().state = kAskStore;
        break;
    case kAskStore:
        // Cleared before the question, so that a value other than zero in kAwaitStore belongs to
        // this exchange.
        LinkMachineStatus().controllerStatus = 0;
        SendAndGo("&V0\r", kAwaitStore);
        break;
    case kAwaitStore:
        if (!AwaitReply())
            break;
        // The good case is set up first. On a refusal EndRequest puts the state back to 0, so it
        // must come after this line.
        Sequencer().state = kSendParameter;
        Sequencer().queueIndex = 0;
        LinkMachineStatus().controllerHoldsParameters = 1;
        TheMachineSettings().SetEnabled(Setting::DialogSave, false);
        if (TheMachineStatus().controllerStatus != 0) {
            // The controller keeps no parameters.
            EndRequest(true);
            CloseWaitBox();
            LinkMachineStatus().controllerStatus = 0;
            LinkMachineStatus().controllerHoldsParameters = 0;
            TheMachineSettings().SetEnabled(Setting::DialogSave, true);
        }
        break;
    case kSendParameter:
        // False means that no flagged parameter was left to send, so the closing mark follows
        // instead.
        if (!SendNextFlaggedParameter(kAwaitParameter))
            SendAndGo("#C488,2\r", kAwaitMark);
        break;
    case kAwaitParameter:
        if (AwaitReply()) {
            // Moves on only after the reply, so one parameter is answered before the next is
            // looked for.
            ++Sequencer().queueIndex;
            Sequencer().state = kSendParameter;
        }
        break;
    case kAwaitMark:
        if (AwaitReply())
            SendAndGo("#W\r", kAwaitWrite);
        break;
    case kAwaitWrite:
        // The write gets the longer limit: for controller family 1 a P_TOP of 500 allows 5000 ms.
        if (AwaitReply(TransferLimit())) {
            // The files are saved only once the write is answered; a time-out never gets here.
            SaveParameterFiles();
            EndRequest(true);
            // EndRequest has already closed a window marked as wait box; this call still ends a
            // message box that took over the slot.
            CloseWaitBox();
            ClearMessages();
        }
        break;
    default:
        break;
    }
}

} // namespace

extern const RequestMachine kWriteParametersRequest = {CMD_WRITE_PARAMETERS, "Commands : Parameter schreiben",
                                                       WriteParametersStep, kStart};

// Enters behind kStart and kAwaitStopMode, so the offline test, the wait box and "@M0" are skipped
// and are up to the caller.
void ContinueInFlaggedParameterWrite() { ContinueIn(kWriteParametersRequest, kAskStore); }
