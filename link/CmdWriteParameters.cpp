// CMD_WRITE_PARAMETERS (states 80 to 87): every flagged parameter into the
// controller's parameter memory, then the parameter files saved.
#include "ControllerIdentity.h"
#include "LinkState.h"
#include "MessageQueue.h"
#include "ParameterStore.h"
#include "SequencerSteps.h"
#include "core/MachineSettings.h"
#include "core/ParamTable.h"
#include "files/ParamFiles.h"

void WriteParametersStep()
{
    switch (g_SequencerState) {
    case 80:
        if (g_LinkOffline) {
            EndRequest(true);
            break;
        }
        OpenWaitBox(19);
        SendAndGo("@M0\r", 81);
        break;
    case 81:
        if (AwaitReply())
            g_SequencerState = 82;
        break;
    case 82:
        g_ControllerStatus = 0;
        SendAndGo("&V0\r", 83);
        break;
    case 83:
        if (!AwaitReply())
            break;
        g_SequencerState = 84;
        g_QueueIndex = 0;
        g_ControllerHoldsParameters = 1;
        TheMachineSettings().SetEnabled(Setting::DialogSave, false);
        if (g_ControllerStatus != 0) {
            // The controller keeps no parameters.
            EndRequest(true);
            CloseWaitBox();
            g_ControllerStatus = 0;
            g_ControllerHoldsParameters = 0;
            TheMachineSettings().SetEnabled(Setting::DialogSave, true);
        }
        break;
    case 84:
        if (!SendNextFlaggedParameter(85))
            SendAndGo("#C488,2\r", 86);
        break;
    case 85:
        if (AwaitReply()) {
            ++g_QueueIndex;
            g_SequencerState = 84;
        }
        break;
    case 86:
        if (AwaitReply())
            SendAndGo("#W\r", 87);
        break;
    case 87:
        if (AwaitReply(TransferLimit())) {
            SaveParameterFiles();
            EndRequest(true);
            CloseWaitBox();
            ClearMessages();
        }
        break;
    default:
        break;
    }
}
