// CMD_COLLET: open or close the collet (output 248). A closed collet opens only
// while input 219 allows it, when that is assigned.
//   Start -> AskInput -> AwaitInput -> Switch or (not allowed) Finish
//   Start -> Switch -> Finish
#include <cstring>

#include "ControllerIdentity.h"
#include "LinkState.h"
#include "Views.h"
#include "SequencerSteps.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProtocolLog.h"

namespace {

enum ColletState : int32_t { kStart = 1, kAskInput, kAwaitInput, kSwitch, kFinish };

void SwitchCollet()
{
    Controller().Forget();
    LinkMachineStatus().spindleWasOn = !LinkMachineStatus().spindleWasOn;
    // SZDZ: the collet is closed while output 248 is off.
    const bool closedIsOff = Param(P_SZDZ) != 0;
    if (LinkMachineStatus().spindleWasOn) {
        SendAndGo(closedIsOff ? "@Q248,0\r" : "@Q248,1\r", kFinish);
        TheViews().SetJobOutputBit(7);
    } else {
        SendAndGo(closedIsOff ? "@Q248,1\r" : "@Q248,0\r", kFinish);
        TheViews().SetJobOutputBit(-7);
        TheViews().SelectTool(0);
        ChangeSettings().Value(P_WLDONE, 0);
        ProtocolLog(QStringLiteral("Tool meas. delete"));
    }
}

void ColletStep()
{
    switch (Sequencer().state) {
    case kStart:
        Sequencer().state = LinkMachineStatus().spindleWasOn && LinkMachineStatus().input219Assigned ? kAskInput : kSwitch;
        break;
    case kAskInput:
        SendAndGo("@I219\r", kAwaitInput);
        break;
    case kAwaitInput:
        if (AwaitReply())
            Sequencer().state = std::strlen(Reply()) > 6 && Reply()[6] == '1' ? kSwitch : kFinish;
        break;
    case kSwitch:
        SwitchCollet();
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

extern const RequestMachine kColletRequest = {CMD_COLLET, "Commands : Spannzange", ColletStep, kStart};
