// CMD_RESET_SPECIAL_PARAMETERS: after two confirmations the controller's stored
// set is read again in storage mode 2.
//   Confirm -> ConfirmAgain -> the states of CMD_READ_SPECIAL_PARAMETERS
#include "ControllerIdentity.h"
#include "SequencerSteps.h"
#include "core/Frage.h"

namespace {

enum ResetSpecialParametersState : int32_t { kConfirm = 1, kConfirmAgain };

// Shows one question and returns its answer. The box is made known through UseQuestionBox before
// Frage runs, and the pointer is cleared once the box is gone.
int Ask(int question)
{
    auto* box = new TFrage(nullptr);
    UseQuestionBox(box);
    const int answer = box->Frage(question);
    delete box;
    UseQuestionBox(nullptr);
    return answer;
}

void ResetSpecialParametersStep()
{
    switch (Sequencer().state) {
    case kConfirm:
        // Only the answer 1 goes on; with any other the request ends here and nothing has been
        // sent.
        if (Ask(6) == 1)
            Sequencer().state = kConfirmAgain;
        else
            EndRequest(true);
        break;
    case kConfirmAgain:
        if (Ask(7) == 1) {
            // Set before the change of machine, because the read's own states run from the next
            // step on.
            LinkMachineStatus().paramStoreMode = 2;
            ContinueAs(CMD_READ_SPECIAL_PARAMETERS);
        } else {
            EndRequest(true);
        }
        break;
    default:
        break;
    }
}

} // namespace

extern const RequestMachine kResetSpecialParametersRequest = {
    CMD_RESET_SPECIAL_PARAMETERS, "Commands : Sonderparameter Reset", ResetSpecialParametersStep, kConfirm};
