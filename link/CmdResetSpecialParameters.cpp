// CMD_RESET_SPECIAL_PARAMETERS (states 110, 111): after two confirmations the
// controller's stored set is read again in storage mode 2.
#include "ControllerIdentity.h"
#include "SequencerSteps.h"
#include "core/Frage.h"

namespace {

int Ask(int question)
{
    auto* box = new TFrage(nullptr);
    Frage = box;
    const int answer = box->Frage(question);
    delete box;
    Frage = nullptr;
    return answer;
}

} // namespace

void ResetSpecialParametersStep()
{
    switch (g_SequencerState) {
    case 110:
        if (Ask(6) == 1)
            g_SequencerState = 111;
        else
            EndRequest(true);
        break;
    case 111:
        if (Ask(7) == 1) {
            g_ParamStoreMode = 2;
            g_SequencerState = 58;
        } else {
            EndRequest(true);
        }
        break;
    default:
        break;
    }
}
