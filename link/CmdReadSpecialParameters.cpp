// CMD_READ_SPECIAL_PARAMETERS (states 14 and 58 to 68): the whole parameter
// set read back from a controller that keeps one. The start-up check enters at
// state 60.
#include <cstring>

#include "ControllerIdentity.h"
#include "LinkState.h"
#include "MessageQueue.h"
#include "SequencerHooks.h"
#include "SequencerSteps.h"
#include "core/ConnectionStatus.h"
#include "core/CoreServices.h"
#include "core/MachineSettings.h"
#include "core/ParamTable.h"
#include "engine/EngineCore.h"
#include "files/ParamFiles.h"

namespace {

// While the controller holds the parameters, the host's files do not.
void EnableFileCommands(bool on)
{
    TheMachineSettings().SetEnabled(Setting::DialogSave, on);
    TheMachineSettings().SetEnabled(Setting::ParameterFileCommands, on);
}

void NoStoredSet()
{
    CallService(g_SequencerHooks.SetOEMMode);
    g_SequencerState = 12;
    g_ControllerHoldsParameters = 0;
}

// The number after the first comma of the reply, its last character dropped;
// 0 without a comma.
int32_t ReplyValue()
{
    char reply[COMMAND_LINE_SIZE];
    std::strncpy(reply, Reply(), sizeof reply - 1);
    reply[sizeof reply - 1] = 0;
    if (const size_t n = std::strlen(reply); n > 0)
        reply[n - 1] = 0;
    const char* comma = std::strchr(reply, ',');
    return comma ? AsciiToLong(comma + 1) : 0;
}

void TakeStoredValue(int index)
{
    ParamEntry& p = ParamTable[index];
    if (p.category == PARAM_CAT_PC)
        return;
    const char* comma = std::strchr(Reply(), ',');
    if (!comma)
        return;
    const int32_t value = AsciiToLong(comma + 1);
    if (value >= p.minValue && value <= p.maxValue)
        p.value = value;
}

} // namespace

void ReadSpecialParametersStep()
{
    switch (g_SequencerState) {
    case 58:
        if (g_LinkOffline) {
            g_SequencerState = 14;
        } else {
            OpenWaitBox(18);
            g_SequencerState = 59;
        }
        break;
    case 14:
        if (!g_StartupWindowPending) {
            EndRequest(true);
            ClearMessages();
        }
        break;
    case 59:
        if (!g_StartupWindowPending)
            g_SequencerState = 60;
        break;
    case 60:
        SendAndGo("@M0\r", 61);
        if (!((Param(P_PCC) || g_ParamStoreMode == 2) && g_ControllerFamily == 0)) {
            CallService(g_SequencerHooks.SetOEMMode);
            g_SequencerState = 12;
        }
        if (g_ConfigWarning) {
            SetConnectionOffline();
            g_SequencerState = 12;
        }
        break;
    case 61:
        if (AwaitReply())
            g_SequencerState = 62;
        break;
    case 62:
        g_ControllerStatus = 0;
        SendAndGo("&V22\r", 63);
        break;
    case 63:
        if (!AwaitReply())
            break;
        if (ReplyValue() > 0) {
            g_SequencerState = 64;
            g_SavedComPort = Param(P_CC);
            g_QueueIndex = 0;
            g_ControllerHoldsParameters = 1;
            EnableFileCommands(false);
        } else {
            NoStoredSet();
            EnableFileCommands(true);
        }
        if (g_ControllerStatus != 0) {
            // The controller refused the query.
            NoStoredSet();
            TheMachineSettings().SetEnabled(Setting::DialogSave, true);
        }
        g_ControllerStatus = 0;
        break;
    case 64:
        SendAndGoF(65, "&V%d\r", static_cast<int>(g_QueueIndex + 1));
        break;
    case 65:
        if (!AwaitReply())
            break;
        TakeStoredValue(g_QueueIndex);
        ++g_QueueIndex;
        g_SequencerState = g_QueueIndex < PARAM_COUNT && ParamTable[g_QueueIndex].key ? 64 : 66;
        break;
    case 66:
        SendAndGo("#C488,1\r", 67);
        break;
    case 67:
        if (AwaitReply())
            SendAndGo("#W\r", 68);
        break;
    case 68:
        if (!AwaitReply())
            break;
        g_SequencerState = 12;
        ParamTable[P_CC].value = g_SavedComPort;
        CallService(g_SequencerHooks.SetOEMMode);
        SaveParameterFiles();
        break;
    default:
        break;
    }
}
