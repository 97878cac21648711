// The softstick (states 200..214): the panel's pads set a velocity per axis
// (SetSoftstickVelocity); the loop of state 203 sends the controller's
// follow mode one changed velocity per pass and reads back the position of
// the axis it moved.
//   200 "@M4" ─▶ 201 "!G99" ─▶ 202 ─▶ 203 loop ─▶ 204..206 X, Y read,
//   207..208 Z, 209..210 the fourth axis ─▶ 203.
//   211 "@B" ─▶ 212 ─▶ 203 (stop);  213 "@M1" ─▶ 214 ─▶ READY (end).
#include <algorithm>

#include "Manual.h"
#include "ManualInternal.h"
#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "link/CommandQueue.h"
#include "link/LinkState.h"


namespace manual {

namespace {

// The limit covers states 204, 207 and 209, which wait for the reply to a velocity line before
// they ask for a position.
constexpr int32_t kPositionWaitMs = 2000;

// Per axis: the parameter numbers of its slow and fast speed, the velocity line, and the loop
// state that reads its position back. Axes count from 1 here because index 0 of velocity and sent
// holds a sum; ShowAxisPosition counts from 0. X and Y share 204, as that read always fetches
// both.
struct AxisSpeeds {
    int slow, fast;
    const char* line;
    int32_t readState;
};
constexpr AxisSpeeds kAxes[5] = {
    {0, 0, nullptr, 0},
    {P_GM2X, P_GM1X, "!X%ld\r", 204},
    {P_GM2Y, P_GM1Y, "!Y%ld\r", 204},
    {P_GM2Z, P_GM1Z, "!Z%ld\r", 207},
    {P_X4GM2, P_X4GM1, "!U%ld\r", 209},
};

// Stamps the clock that WaitRanOut measures against, so a state that calls WaitRanOut has to be
// entered through here.
void StartWait(int32_t state)
{
    TheManual().softstick.waitSince = Now();
    TheManual().state = state;
}

// A position wait that runs out: the controller would keep every axis moving
// at its last velocity, so the motion stops and follow mode ends before the
// error takes the link down.
bool WaitRanOut()
{
    if (Now() - TheManual().softstick.waitSince <= kPositionWaitMs)
        return false;
    Send("@B\r");
    Send("@M1\r");
    ShowErrorMessage(100, 0, 0);
    TheManual().state = MAN_READY;
    return true;
}

// One pass of state 203. A changed velocity goes out and its axis is read back; with nothing
// changed, the axis moved last is read again, so the display keeps following it.
void Loop()
{
    int32_t next = MAN_SOFTSTICK + 3;
    bool sent = false;
    // The lowest changed axis wins; another change stays visible as velocity differing from sent
    // and goes out when the reads have led back to 203.
    for (int axis = 1; axis <= 4 && !sent; ++axis) {
        if (TheManual().softstick.velocity[axis] == TheManual().softstick.sent[axis])
            continue;
        // Forgotten before the send, so that the read state reacts to the reply to this line and
        // not to an older one.
        Controller().Forget();
        char line[MAN_LINE_SIZE];
        Format(line, kAxes[axis].line, long(TheManual().softstick.velocity[axis]));
        Send(line);
        TheManual().softstick.sent[axis] = TheManual().softstick.velocity[axis];
        TheManual().softstick.lastAxis = axis;
        next = kAxes[axis].readState;
        sent = true;
    }
    if (!sent && TheManual().softstick.lastAxis >= 1 && TheManual().softstick.lastAxis <= 4)
        next = kAxes[TheManual().softstick.lastAxis].readState;
    int32_t activity = 0;
    // A velocity already sent counts twice: X alone at 300 gives 600, and 0 once its zero has been
    // sent. The busy display is touched only when this sum changes.
    for (int axis = 1; axis <= 4; ++axis)
        activity += TheManual().softstick.velocity[axis] + TheManual().softstick.sent[axis];
    TheManual().softstick.velocity[0] = activity;
    if (activity != TheManual().softstick.sent[0]) {
        if (activity != 0) {
            ShowMachineBusy(1);
        } else {
            ShowMachineBusy(0);
            // The variable next was chosen above, so the axis just stopped is still read one last
            // time; after that the loop rests in 203.
            TheManual().softstick.lastAxis = 0;
        }
        TheManual().softstick.sent[0] = activity;
    }
    if (Controller().Event(1)) {
        Controller().ForgetEvent(1);
        RequestCommand(CMD_QUERY_POS_XYZ);
    }
    if (next == MAN_SOFTSTICK + 3)
        return;
    StartWait(next);
}

} // namespace

void SoftstickGroup()
{
    switch (TheManual().state) {
    case MAN_SOFTSTICK:
        Controller().Forget();
        // An end event left over from an earlier move would otherwise trigger a position query in
        // the first loop pass.
        Controller().ForgetEvent(1);
        Send("@M4\r");
        TheManual().state = 201;
        break;
    case 201:
        if (Controller().Answered()) {
            Controller().Ask("!G99\r");
            TheManual().state = 202;
        }
        break;
    case 202:
        if (Controller().Answered())
            TheManual().state = 203;
        break;
    case 203: Loop(); break;
    case 204:
    case 207:
    case 209:
        if (Controller().Answered()) {
            // Indexed by state minus 204: 204 gives "@PX", 207 "@PZ", 209 "@PU". The empty entries
            // belong to 205, 206 and 208, which don't come through this case.
            static const char* kQuery[] = {"@PX\r", nullptr, nullptr, "@PZ\r", nullptr, "@PU\r"};
            Controller().ForgetPosition();
            Send(kQuery[TheManual().state - 204]);
            ManualWatchdog(0);
            TheManual().state += 1;
        } else {
            WaitRanOut();
        }
        break;
    case 205:
        if (Controller().PositionAnswered()) {
            Controller().ForgetPosition();
            Send("@PY\r");
            ManualWatchdog(0);
            ShowAxisPosition(0);
            TheManual().state = 206;
        }
        break;
    case 206:
    case 208:
    case 210:
        if (Controller().PositionAnswered()) {
            ShowAxisPosition(TheManual().state == 206 ? 1 : TheManual().state == 208 ? 2 : 3);
            TheManual().state = 203;
        }
        break;
    case 211:
        Controller().Ask("@B\r");
        TheManual().state = 212;
        break;
    case 212:
        if (Controller().Answered())
            TheManual().state = 203;
        break;
    case 213:
        Controller().Ask("@M1\r");
        TheManual().state = 214;
        break;
    case 214:
        if (Controller().Answered())
            TheManual().state = MAN_READY;
        break;
    default:
        break;
    }
}

} // namespace manual

using namespace manual;

bool SoftstickMayOpen()
{
    const int32_t s = TheManual().state;
    return s == MAN_READY || s == MAN_READY_OFFLINE || s == MAN_HANDWHEEL_READY;
}

// Axis 1 to 4 only stores a velocity, which Loop sends later. Axis 0 is a command: value 0 starts
// the softstick, value 1 ends it.
void SetSoftstickVelocity(int32_t axis, int32_t value, int32_t speed)
{
    if (TheMachineStatus().guardHoodOpen)
        speed = 0;
    if (axis >= 1 && axis <= 4) {
        const int64_t d = std::clamp(value, -980, 980);
        const int64_t slow = Param(kAxes[axis].slow), fast = Param(kAxes[axis].fast);
        // The deflection is in thousandths of the chosen speed, cut toward zero. With slow 1000,
        // fast 5000 and value 500 the results are 500, 1500 (the mean speed) and 2500. The 64-bit
        // product can't overflow.
        int64_t v;
        if (speed == 0)
            v = d * slow / 1000;
        else if (speed == 1)
            v = d * (slow + fast) / 2000;
        else
            v = d * fast / 1000;
        TheManual().softstick.velocity[axis] = int32_t(v);
    } else if (axis == 0 && value == 0) {
        if (TheManual().state == MAN_READY || TheManual().state == MAN_HANDWHEEL_READY)
            TheManual().state = MAN_SOFTSTICK;
        // With both arrays equal, the loop finds no change and sends no velocity until a pad sets
        // one.
        std::fill(TheManual().softstick.velocity, TheManual().softstick.velocity + 5, 0);
        std::fill(TheManual().softstick.sent, TheManual().softstick.sent + 5, 0);
    } else if (axis == 0 && value == 1) {
        if (TheManual().state >= 203 && TheManual().state <= 210)
            TheManual().state = 213;
    }
}
