// CMD_COLLET (states 120 to 124): open or close the collet (output 248). A
// closed collet opens only while input 219 allows it, when that is assigned.
#include <cstring>

#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerHooks.h"
#include "SequencerSteps.h"
#include "core/CoreServices.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"

namespace {

void SwitchCollet()
{
    g_ReplyLineReceived = 0;
    g_SpindleWasOn = !g_SpindleWasOn;
    // SZDZ: the collet is closed while output 248 is off.
    const bool closedIsOff = Param(P_SZDZ) != 0;
    if (g_SpindleWasOn) {
        SendAndGo(closedIsOff ? "@Q248,0\r" : "@Q248,1\r", 124);
        CallService(g_SequencerHooks.SetJobOutputBit, 7);
    } else {
        SendAndGo(closedIsOff ? "@Q248,1\r" : "@Q248,0\r", 124);
        CallService(g_SequencerHooks.SetJobOutputBit, -7);
        CallService(g_SequencerHooks.SelectTool, 0);
        ParamTable[P_WLDONE].value = 0;
        ProtocolLog(QStringLiteral("Tool meas. delete"));
    }
}

} // namespace

void ColletStep()
{
    switch (g_SequencerState) {
    case 120:
        g_SequencerState = g_SpindleWasOn && g_Input219Assigned ? 121 : 123;
        break;
    case 121:
        SendAndGo("@I219\r", 122);
        break;
    case 122:
        if (AwaitReply())
            g_SequencerState = std::strlen(Reply()) > 6 && Reply()[6] == '1' ? 123 : 124;
        break;
    case 123:
        SwitchCollet();
        break;
    case 124:
        if (AwaitReply())
            EndRequest(true);
        break;
    default:
        break;
    }
}
