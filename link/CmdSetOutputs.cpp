// CMD_SET_OUTPUTS (states 36 to 42 and 175 to 180): spindle, coolant, the
// auxiliary output, spindle-with-coolant and the spindle or laser power.
#include <algorithm>

#include "ControllerIdentity.h"
#include "LinkState.h"
#include "SequencerHooks.h"
#include "SequencerSteps.h"
#include "core/ConnectionStatus.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Units.h"

namespace {

bool UnderManualMode() { return Zustand(ZUSTAND_REQLAST) == MODE_MANUAL; }

// The pilot power of a laser machine in manual mode, 0..255; -1 when it does
// not apply.
int32_t LaserPilotPower()
{
    if (Param(P_MCL) && Param(P_UL) && Param(P_LASERPILPWM) > 0)
        return std::min<int32_t>(Param(P_LASERPILPWM) * 255 / 100, 255);
    return -1;
}

int32_t TestAnalogOutput()
{
    return g_SequencerHooks.GetTestAnalogOutput ? g_SequencerHooks.GetTestAnalogOutput() : -1;
}

int32_t HandwheelAxis()
{
    return g_SequencerHooks.GetHandwheelAxis ? g_SequencerHooks.GetHandwheelAxis() : -1;
}

int32_t SpindlePower()
{
    int32_t v;
    if (TestAnalogOutput() > 0)
        v = TestAnalogOutput() * 255 / 100;
    else if (UnderManualMode() && HandwheelAxis() > 0)
        v = HandwheelAxis();
    else
        v = SpindleSpeedToPwm(Param(P_SDREH));
    return std::min<int32_t>(v, 255);
}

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

} // namespace

void SetOutputsStep()
{
    switch (g_SequencerState) {
    case 36:
        if (g_LinkOffline)
            g_SequencerState = 42;
        else
            SendSwitch(242, g_SpindleOn, &g_StatusBit1, 37);
        break;
    case 38: {
        const int32_t pilot = UnderManualMode() ? LaserPilotPower() : -1;
        const int32_t power = pilot >= 0 ? pilot : SpindlePower();
        SendPower(g_SpindleOn ? power : 0, 39);
        break;
    }
    case 40:
        SendSwitch(243, g_CoolantOn, &g_StatusBit2, 41);
        break;
    case 175:
        SendSwitch(213, g_AuxOutputOn, nullptr, 176);
        break;
    case 177:
        SendSwitch(244, g_SpindleAndCoolant, &g_StatusBit3, 178);
        break;
    case 179: {
        const int32_t pilot = LaserPilotPower();
        if ((TestAnalogOutput() == -1 || UnderManualMode()) && pilot >= 0) {
            SendPower(g_SpindleAndCoolant ? pilot : 0, 180);
        } else {
            g_ReplyLineReceived = 1;
            g_SequencerState = 180;
        }
        break;
    }
    // The wait states, each followed by the next send state.
    case 37: if (AwaitReply()) g_SequencerState = 38; break;
    case 39: if (AwaitReply()) g_SequencerState = 40; break;
    case 41: if (AwaitReply()) g_SequencerState = 175; break;
    case 176: if (AwaitReply()) g_SequencerState = 177; break;
    case 178: if (AwaitReply()) g_SequencerState = 179; break;
    case 180: if (AwaitReply()) g_SequencerState = 42; break;
    case 42:
        g_ReplyLineReceived = 0;
        EndRequest(false);
        break;
    default:
        break;
    }
}
