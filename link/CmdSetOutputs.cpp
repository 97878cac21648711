// CMD_SET_OUTPUTS: spindle, coolant, the auxiliary output, spindle-with-coolant
// and the spindle or laser power, each sent and its reply awaited in turn.
//   Spindle -> Power -> Coolant -> Aux -> SpindleAndCoolant -> PilotPower -> Finish
//   (offline: Spindle -> Finish)
#include <algorithm>

#include "ControllerIdentity.h"
#include "LinkState.h"
#include "Views.h"
#include "SequencerSteps.h"
#include "core/ConnectionStatus.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Units.h"

namespace {

// Send and wait states alternate: a send state passes its wait state to SendAndGo, and the wait
// state moves on once the reply is in.
enum SetOutputsState : int32_t {
    kSpindle = 1,
    kAwaitSpindle,
    kPower,
    kAwaitPower,
    kCoolant,
    kAwaitCoolant,
    kAux,
    kAwaitAux,
    kSpindleAndCoolant,
    kAwaitSpindleAndCoolant,
    kPilotPower,
    kAwaitPilotPower,
    kFinish,
};

// Asks for ZUSTAND_REQLAST, since MODE_COMMANDS itself is on top while this request runs.
bool UnderManualMode() { return Zustand(ZUSTAND_REQLAST) == MODE_MANUAL; }

// The pilot power of a laser machine in manual mode, 0..255; -1 when it does
// not apply.
int32_t LaserPilotPower()
{
    // Percent to 0..255 in whole numbers: 50 gives 12750 / 100 = 127, and anything above 100 is
    // held at 255.
    if (Param(P_MCL) && Param(P_UL) && Param(P_LASERPILPWM) > 0)
        return std::min<int32_t>(Param(P_LASERPILPWM) * 255 / 100, 255);
    // A negative value cannot be a power, so callers test for >= 0.
    return -1;
}

int32_t TestAnalogOutput()
{
    return TheViews().GetTestAnalogOutput();
}

int32_t HandwheelAxis()
{
    return TheViews().GetHandwheelAxis();
}

// The first source that applies wins: the test output as a percentage (40 gives 102), then in
// manual mode the handwheel value, taken as it is, then the programmed speed.
int32_t SpindlePower()
{
    int32_t v;
    if (TestAnalogOutput() > 0)
        v = TestAnalogOutput() * 255 / 100;
    else if (UnderManualMode() && HandwheelAxis() > 0)
        v = HandwheelAxis();
    else
        v = SpindleSpeedToPwm(Param(P_SDREH));
    // Limits the top end only; a value below zero would pass unchanged.
    return std::min<int32_t>(v, 255);
}

// The status copy is written before the line goes out, so it shows what was asked for, not what
// the controller confirmed. Pass nullptr for an output without a copy.
void SendSwitch(int output, bool on, uint8_t* statusCopy, int32_t next)
{
    if (statusCopy)
        *statusCopy = on ? 1 : 0;
    SendAndGoF(next, "@Q%d,%d\r", output, on ? 1 : 0);
}

void SendPower(int32_t power, int32_t next)
{
    SendAndGoF(next, "$D%ld\r", static_cast<long>(power));
}

void SetOutputsStep()
{
    switch (Sequencer().state) {
    case kSpindle:
        if (TheConnectionStatus().linkOffline)
            Sequencer().state = kFinish;
        else
            SendSwitch(242, TheOutputSwitches().spindleOn, &LinkMachineStatus().statusBit1, kAwaitSpindle);
        break;
    case kPower: {
        // LaserPilotPower does not look at the mode itself, so the manual mode test has to stand
        // here.
        const int32_t pilot = UnderManualMode() ? LaserPilotPower() : -1;
        const int32_t power = pilot >= 0 ? pilot : SpindlePower();
        // With the spindle off a power of 0 is still sent, so the controller does not keep the
        // earlier value.
        SendPower(TheOutputSwitches().spindleOn ? power : 0, kAwaitPower);
        break;
    }
    case kCoolant:
        SendSwitch(243, TheOutputSwitches().coolantOn, &LinkMachineStatus().statusBit2, kAwaitCoolant);
        break;
    case kAux:
        SendSwitch(213, TheOutputSwitches().auxOutputOn, nullptr, kAwaitAux);
        break;
    case kSpindleAndCoolant:
        SendSwitch(244, TheOutputSwitches().spindleAndCoolant, &LinkMachineStatus().statusBit3, kAwaitSpindleAndCoolant);
        break;
    case kPilotPower: {
        const int32_t pilot = LaserPilotPower();
        // Outside manual mode the pilot power is sent only while the test output reads -1.
        if ((TestAnalogOutput() == -1 || UnderManualMode()) && pilot >= 0) {
            SendPower(TheOutputSwitches().spindleAndCoolant ? pilot : 0, kAwaitPilotPower);
        } else {
            // Nothing was sent, so the reply is marked as in; otherwise the wait state would have
            // no answer to go on with.
            Controller().TakeAsAnswered();
            Sequencer().state = kAwaitPilotPower;
        }
        break;
    }
    // The wait states, each followed by the next send state.
    case kAwaitSpindle: if (AwaitReply()) Sequencer().state = kPower; break;
    case kAwaitPower: if (AwaitReply()) Sequencer().state = kCoolant; break;
    case kAwaitCoolant: if (AwaitReply()) Sequencer().state = kAux; break;
    case kAwaitAux: if (AwaitReply()) Sequencer().state = kSpindleAndCoolant; break;
    case kAwaitSpindleAndCoolant: if (AwaitReply()) Sequencer().state = kPilotPower; break;
    case kAwaitPilotPower: if (AwaitReply()) Sequencer().state = kFinish; break;
    case kFinish:
        Controller().Forget();
        // With false the noted request number is left standing; kFinish is also reached offline,
        // with no line sent.
        EndRequest(false);
        break;
    default:
        break;
    }
}

} // namespace

// No time-out state is named, so a time-out goes on in the check's completion sequence.
extern const RequestMachine kSetOutputsRequest = {CMD_SET_OUTPUTS, "Commands : Ausgänge setzen", SetOutputsStep,
                                                  kSpindle};
