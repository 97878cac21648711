// Jogging: the jog functions, the step width and the run states of a jog.
// One axis: 18 nudge ─▶ 19 its end ─▶ 20 position ─▶ 21 held for EZ ms? ─▶
//   12 continuous line ─▶ 13 reply ─▶ 14 ⇄ 15 position polled until the end ─▶
//   16 ─▶ 17 final position ─▶ 6; a step: 25 ─▶ 26 reply ─▶ 14.
//   Released during the nudge: 21 ─▶ 6.
// X and Y: 80 nudge ─▶ 81 ─▶ 82 ─▶ 96 ─▶ 83 held? ─▶ 84 ─▶ 85 ─▶ 86 ⇄ 87 ⇄ 95
//   until the end ─▶ 88 ─▶ 89 ─▶ 92 ─▶ 93 ─▶ 94 ─▶ 6; a step: 90 ─▶ 91 ─▶ 86.
// Offline, continuous: 22 one micrometre ─▶ 23 EZ ms ─▶ 24 moving until a stop.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Manual.h"
#include "ManualInternal.h"
#include "ManualView.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Units.h"
#include "link/LinkState.h"
#include "link/MachineFacts.h"


namespace manual {

namespace {

// Widths in micrometres, the unit SetUserStep takes: 254 is 0.01 inch and 25400 one inch. Entries
// 0 and 10 are placeholders, because index 0 means a continuous jog and StepWidth answers index 10
// from userStep.
constexpr int32_t kFixedWidths[kStepWidthCount] = {0, 10, 100, 1000, 10000, 100000, 254, 2540, 25400, 254000, 0};

// In the jog lines a lower-case letter goes with a distance (step width, nudge, kEndless) and an
// upper-case letter with an absolute position (a limit). Swapping the two tables would turn an
// amount into a target.
constexpr char kLower[] = "xyzu";
constexpr char kUpper[] = "XYZU";
// Indexed by axis 0..2. Axis 3 has no entry here, so LimitsOf must branch before it reads these
// tables.
constexpr int kUpperLimit[3] = {P_ABMX, P_ABMY, P_ABMZ};
constexpr int kLowerLimit[3] = {P_ABNX, P_ABNY, P_ABNZ};
constexpr int32_t kEndless = 9999999;

// Jogs start from the two ready states and from no other, so a key pressed while another sequence
// runs cannot overwrite its move lines or its state.
bool InReady() { return TheManual().state == MAN_READY || TheManual().state == MAN_READY_OFFLINE; }

// The limits of an axis while they apply.
struct Limits {
    bool active = false;
    int32_t lower = 0, upper = 0;
};
Limits LimitsOf(int axis)
{
    Limits l;
    if (axis < 3) {
        l.active = TheManual().softLimitsActive;
        l.lower = Param(kLowerLimit[axis]);
        l.upper = Param(kUpperLimit[axis]);
    } else {
        l.active = Param(P_DREH360) != 0;
        l.lower = static_cast<int32_t>(std::trunc(TheManual().fourthAxisLowerLimit));
        l.upper = static_cast<int32_t>(std::trunc(TheManual().fourthAxisUpperLimit));
    }
    return l;
}

// Step width text: the step lines carry the width as the table's text.
void WidthText(int32_t index, char* text, std::size_t size)
{
    std::snprintf(text, size, "%ld", long(StepWidth(index)));
}

// Builds the command lines, records the direction for the later states and enters the first state
// of the run. Nothing is sent here: JogGroup sends the lines when it next runs, so the lines must
// be complete before the state changes.
void JogAxis(int32_t axis, bool positive, bool fast)
{
    // A refused jog (another key's while a jog runs) leaves the running jog's
    // release as it is: it must not turn that jog's nudge endless.
    if (!InReady() || axis < 0 || axis > 3)
        return;
    // Fast jogs use slots 80..83 and slow ones 84..87, one per axis: a slow Y jog (axis 1) gets 84
    // + 1 = 85.
    const int slot = (fast ? 80 : 84) + axis;
    const int32_t p = MachinePos(axis);
    const Limits lim = LimitsOf(axis);
    // An axis already beyond a limit jogs only back inside.
    if (lim.active && ((positive && p > lim.upper) || (!positive && p < lim.lower)))
        return;
    const char a = kLower[axis];
    const char A = kUpper[axis];
    if (!JogStepIndexIsContinuous()) {
        const int32_t w = StepWidth(TheManual().stepIndex);
        char t[12];
        WidthText(TheManual().stepIndex, t, sizeof t);
        if (positive) {
            // A step that would pass the limit becomes a move to the limit itself. With an upper
            // limit of 100000 and a width of 1000, a start at 99500 exceeds 99000 and sends
            // X100000; a start at exactly 99000 still sends the relative step, which ends on the
            // limit.
            if (lim.active && p > lim.upper - w)
                Format(TheManual().mainMoveLine, "$E%d,%c%ld\r", slot, A, long(lim.upper));
            else
                Format(TheManual().mainMoveLine, "$E%d,%c%s\r", slot, a, t);
        } else {
            if (lim.active && p < lim.lower + w)
                Format(TheManual().mainMoveLine, "$E%d,%c%ld\r", slot, A, long(lim.lower));
            else
                Format(TheManual().mainMoveLine, "$E%d,%c-%s\r", slot, a, t);
        }
        TheManual().jogPositive = positive;
        TheManual().jogAxis = axis;
        TheManual().jogFastFlag = fast;
        TheManual().runningJog = ManualMode::JogKind::Step;
        if (TheConnectionStatus().linkOffline) {
            // The offline move runs towards a target for four axes, so the three that stand still
            // need their present position as target, or they would travel to the target of an
            // earlier move.
            for (int i = 0; i < 4; ++i)
                TheManual().simulatedTarget[i] = MachinePos(i);
            TheManual().simulatedTarget[axis] += positive ? w : -w;
            TheManual().state = MAN_SIM_MOVE;
        } else {
            TheManual().state = MAN_JOG_STEP;
        }
        return;
    }
    if (lim.active) {
        const int32_t limit = positive ? lim.upper : lim.lower;
        // Strict on purpose: an axis standing exactly on the limit has no room, and its nudge is
        // sent with distance 0. The run through the states stays the same, but nothing moves
        // outwards.
        const bool room = positive ? p < limit : p > limit;
        Format(TheManual().preMoveLine, "$L%d,%c%s\r", slot, a, room ? (positive ? "1" : "-1") : "0");
        if (axis == 3 && !room)
            Format(TheManual().mainMoveLine, "$L%d,u0\r", slot);
        else
            Format(TheManual().mainMoveLine, "$E%d,%c%ld\r", slot, A, long(limit));
    } else {
        Format(TheManual().preMoveLine, "$L%d,%c%s\r", slot, a, positive ? "1" : "-1");
        Format(TheManual().mainMoveLine, "$L%d,%c%ld\r", slot, a, long(positive ? kEndless : -kEndless));
    }
    TheManual().jogPositive = positive;
    TheManual().jogAxis = axis;
    TheManual().jogFastFlag = fast;
    // Must be cleared before the nudge starts. State 21 or 83 reads it to tell a tap from a held
    // key, and a value left from the previous jog would end this one after its nudge.
    TheManual().jogReleased = 0;
    TheManual().runningJog = ManualMode::JogKind::Continuous;
    TheManual().state = TheConnectionStatus().linkOffline ? MAN_SIM_JOG : MAN_JOG_NUDGE;
}

// --- run states ------------------------------------------------------------------

void SendMain()
{
    // Event, reply and position are forgotten before the line goes out. The polling states take
    // event 1 as the end of the move, so one left over from the nudge would end the main move at
    // its first poll.
    ManualWatchdog(0);
    Controller().ForgetEvent(1);
    Controller().Forget();
    Controller().ForgetPosition();
    Send(TheManual().mainMoveLine);
}

// The end of the nudge shows as event 1, which states 19 and 81 wait for. The position queries
// that follow reuse preMoveLine, so the nudge text is gone afterwards and the main move has to
// wait in mainMoveLine.
void SendNudge()
{
    ShowMachineBusy(1);
    Controller().ForgetEvent(1);
    Controller().Ask(TheManual().preMoveLine);
    ManualWatchdog(0);
}

// "@PX\r" .. "@PU\r" for the X and Y run.
void QueryXy(int axis)
{
    QueryAxisUpper(axis);
    ManualWatchdog(0);
}

// With P_ENDLESSRST set, a finished jog puts the width back to continuous: after one step of 1000
// the next key press jogs without a step. It writes stepIndex directly because SetStepIndex
// refuses a change while a jog state is active.
void EndlessReset()
{
    if (!Param(P_ENDLESSRST))
        return;
    if (ManualView* v = View())
        v->SetStepItem(0);
    // The jog that ends here chose it: no width change of the operator's.
    TheManual().stepIndex = 0;
}

// A held control that loses the focus may not see its key or button released, so the jog is
// stopped here. Callers set the next state first; otherwise they would overwrite whatever state
// StopMan leaves behind.
void FocusTest(const char* log)
{
    ManualView* v = View();
    if (v && v->HeldJogControlLostFocus()) {
        ProtocolLog(QString::fromUtf8(log));
        StopMan();
    }
}

// Takes back what StartMain and the step states switched on: busy display, locked jog buttons and
// busy cursor. stopRequested is cleared too, so a stop meant for this jog does not carry over to
// the next move.
void MoveEnded()
{
    ManualWatchdog(0);
    ShowMachineBusy(0);
    if (ManualView* v = View())
        v->SetBusyCursor(false);
    EnableJogButtons();
    TheManual().stopRequested = 0;
}

void StartMain()
{
    SendMain();
    ShowMachineBusy(1);
    DisableJogButtons();
}

// A jogAxis of -1 stands for X and Y together, with a direction flag for each. An amount of 50
// with X positive and Y negative changes X by +50 and Y by -50.
void SimStep(int32_t amount)
{
    if (TheManual().jogAxis == -1) {
        NoteMachinePosition(0, MachinePos(0) + (TheManual().jogXPositive ? amount : -amount));
        NoteMachinePosition(1, MachinePos(1) + (TheManual().jogYPositive ? amount : -amount));
    } else {
        const int axis = TheManual().jogAxis;
        NoteMachinePosition(axis, MachinePos(axis) + (TheManual().jogPositive ? amount : -amount));
    }
}

// Kept apart from SimStep so that the simulated position can advance on each pass while the
// display is refreshed far less often.
void SimShow()
{
    if (TheManual().jogAxis == -1) {
        ShowAxisPosition(0);
        ShowAxisPosition(1);
    } else {
        ShowAxisPosition(TheManual().jogAxis);
    }
}

} // namespace

// Index 10 counts as a step even when the user width is 0. JogDiagonal then refuses the jog,
// because its width comes out as 0.
bool JogStepIndexIsContinuous() { return TheManual().stepIndex < 1 || TheManual().stepIndex > 10; }
int32_t CurrentStepIndex() { return TheManual().stepIndex; }

// Handles one state per call and returns without waiting; a state whose answer is still
// outstanding is simply looked at again on the next call. States that belong to other groups fall
// through to the default and are left alone.
void JogGroup()
{
    const int32_t s = TheManual().state;
    switch (s) {
    // one axis
    case MAN_JOG_NUDGE:
        SendNudge();
        TheManual().state = 19;
        break;
    case 19:
        if (Controller().Event(1)) {
            QueryAxisLower(TheManual().jogAxis);
            TheManual().state = 20;
            ShowMachineBusy(0);
        } else {
            ManualWatchdog(2000);
        }
        break;
    case 20:
        if (PositionArrived()) {
            ShowAxisPosition(TheManual().jogAxis);
            TheManual().state = 21;
            // The hold time starts here, after the nudge has ended and its position is shown, so a
            // slow answer from the machine does not use up the P_EZ interval.
            TheManual().stateTime = Now();
        }
        break;
    case 21:
        // The release is tested before the time, so it wins when both apply. With P_EZ at 300, a
        // key let go after 120 ms has moved the axis by the nudge alone, while one still down
        // after 301 ms goes on to the main move.
        if (TheManual().jogReleased)
            TheManual().state = MAN_READY;
        else if (Now() - TheManual().stateTime > Param(P_EZ))
            TheManual().state = MAN_JOG_CONTINUOUS;
        break;
    case MAN_JOG_CONTINUOUS:
        StartMain();
        TheManual().state = 13;
        break;
    case 13:
    case 26:
        if (ReplyArrived()) {
            Controller().Forget();
            TheManual().state = MAN_JOG_POLL;
        }
        break;
    case MAN_JOG_POLL:
        QueryAxisLower(TheManual().jogAxis);
        TheManual().state = 15;
        break;
    case 15:
        if (PositionArrived()) {
            ShowAxisPosition(TheManual().jogAxis);
            // Polling again is the default and the end event overrides it. The event is looked at
            // after a position has arrived, so no answer to an older query is outstanding when the
            // end state asks for the final position.
            TheManual().state = MAN_JOG_POLL;
            if (Controller().Event(1)) {
                EndlessReset();
                TheManual().state = MAN_JOG_END;
            }
            FocusTest("STopMan in MPOSABFRAGENWARTEN");
        }
        break;
    case MAN_JOG_END:
        MoveEnded();
        // The last polled position may have been taken before the axis came to rest, so it is
        // asked for once more after the end event.
        QueryAxisLower(TheManual().jogAxis);
        TheManual().state = 17;
        break;
    case 17:
        if (PositionArrived()) {
            ShowAxisPosition(TheManual().jogAxis);
            TheManual().state = MAN_READY;
        }
        break;
    // A step has a fixed length, so it needs neither the nudge nor the hold test. It joins the
    // continuous jog at the reply and shares its polling and end.
    case MAN_JOG_STEP:
        StartMain();
        if (ManualView* v = View())
            v->SetBusyCursor(true);
        TheManual().state = 26;
        break;

    // offline, continuous
    case MAN_SIM_JOG:
        SimStep(1);
        SimShow();
        TheManual().stateTime = Now();
        TheManual().state = 23;
        break;
    case 23:
        if (Now() - TheManual().stateTime > Param(P_EZ)) {
            // Set ahead of the clock, so the first refresh in state 24 waits longer: from time T
            // it comes after T + 160 + 150 = T + 310 ms, the later ones after just over 150 ms.
            TheManual().simDisplayTime = Now() + 160;
            TheManual().state = 24;
        }
        break;
    case 24:
        ShowBusyOffline();
        if (ManualView* v = View(); v && v->EndButtonEnabled())
            v->SetEndButtonEnabled(false);
        // The distance is per pass, so the simulated speed follows from how often JogGroup is
        // called. Nothing in this state ends the jog; that takes a change of state from outside.
        SimStep(TheManual().jogFastFlag ? 50 : 1);
        if (Now() - TheManual().simDisplayTime > 150) {
            SimShow();
            TheManual().simDisplayTime = Now();
        }
        break;

    // X and Y together
    case MAN_XY_NUDGE:
        SendNudge();
        TheManual().state = 81;
        break;
    case 81:
        if (Controller().Event(1)) {
            QueryXy(0);
            TheManual().state = 82;
        } else {
            ManualWatchdog(2000);
        }
        break;
    case 82:
        if (PositionArrived()) {
            ShowAxisPosition(0);
            QueryXy(1);
            TheManual().state = 96;
        }
        break;
    case 96:
        if (PositionArrived()) {
            ShowAxisPosition(1);
            TheManual().stateTime = Now();
            TheManual().state = 83;
        }
        break;
    case 83:
        if (TheManual().jogReleased) {
            ProtocolLog(QStringLiteral("Taste ist nicht gedrückt"));
            TheManual().state = MAN_READY;
        } else if (Now() - TheManual().stateTime > Param(P_EZ)) {
            ProtocolLog(QStringLiteral("Taste nach Umschaltzeit immer noch gedrückt"));
            TheManual().state = 84;
        }
        break;
    case 84:
        StartMain();
        TheManual().state = 85;
        break;
    case 85:
    case 91:
        if (ReplyArrived()) {
            Controller().Forget();
            TheManual().state = MAN_XY_POLL;
        }
        break;
    case MAN_XY_POLL:
        QueryXy(0);
        TheManual().state = 87;
        break;
    case 87:
        if (PositionArrived()) {
            ShowAxisPosition(0);
            QueryXy(1);
            TheManual().state = 95;
        }
        break;
    // Both axes have answered when the end event is tested here, so the X and Y shown belong to
    // the same round.
    case 95:
        if (PositionArrived()) {
            ShowAxisPosition(1);
            TheManual().state = MAN_XY_POLL;
            if (Controller().Event(1)) {
                EndlessReset();
                TheManual().state = MAN_XY_END;
            }
            FocusTest("STopMan in MPOSABFRAGENWARTEN3");
        }
        break;
    case MAN_XY_END:
        MoveEnded();
        QueryXy(0);
        TheManual().state = 89;
        break;
    case 89:
    case 92:
    case 93:
    case 94: {
        // The end of an X and Y run reads the four axes in turn, one per state. The choice uses
        // the copy s, since TheManual().state is changed further down in the same block.
        const int axis = s == 89 ? 0 : s == 92 ? 1 : s == 93 ? 2 : 3;
        if (PositionArrived()) {
            ShowAxisPosition(axis);
            if (axis < 3) {
                QueryXy(axis + 1);
                TheManual().state = s == 89 ? 92 : s == 92 ? 93 : 94;
            } else {
                TheManual().state = MAN_READY;
            }
        }
        break;
    }
    case MAN_XY_STEP:
        StartMain();
        if (ManualView* v = View())
            v->SetBusyCursor(true);
        TheManual().state = 91;
        break;
    default:
        break;
    }
}

} // namespace manual

using namespace manual;

void JogSlow(int32_t axis, int32_t positive) { JogAxis(axis, positive != 0, false); }

void JogFast(int32_t axis, int32_t positive)
{
    // An open guard hood with P_HAUBESCHNELL at 0 does not refuse a fast jog but turns it into a
    // slow one: X then uses slot 84 instead of 80.
    const bool slowOnly = TheMachineStatus().guardHoodOpen && Param(P_HAUBESCHNELL) == 0;
    JogAxis(axis, positive != 0, !slowOnly);
}

// Directions run counter-clockwise: 0 is +X +Y, 1 is -X +Y, 2 is -X -Y and 3 is +X -Y. Both axes
// travel the same amount in one line, so a limit on either one restricts the pair.
void JogDiagonal(int32_t direction, int32_t fast)
{
    if (!InReady() || direction < 0 || direction > 3)
        return;
    TheManual().jogAxis = -1;
    for (int i = 0; i < 4; ++i)
        TheManual().simulatedTarget[i] = MachinePos(i);
    int slot;
    if (fast && (!TheMachineStatus().guardHoodOpen || Param(P_HAUBESCHNELL) == 1)) {
        // Both axes share one slot, and it is that of the axis with the smaller parameter. With
        // 5000 for X and 3000 for Y the fast jog takes 81, Y's slot.
        slot = Param(P_GM1X) > Param(P_GM1Y) ? 81 : 80;
        TheManual().jogFastFlag = 1;
    } else {
        slot = Param(P_GM2X) > Param(P_GM2Y) ? 85 : 84;
        TheManual().jogFastFlag = 0;
    }
    const bool xPositive = direction == 0 || direction == 3;
    const bool yPositive = direction == 0 || direction == 1;
    const int32_t sx = xPositive ? 1 : -1;
    const int32_t sy = yPositive ? 1 : -1;
    // The differences are formed in 64 bits, so a limit and a position far apart with opposite
    // signs cannot overflow.
    const bool limits = TheManual().softLimitsActive;
    // Room to the limit in the jog direction (negative: already beyond it).
    const int64_t roomX = xPositive ? int64_t(Param(P_ABMX)) - TheMachineState().machinePosX : int64_t(TheMachineState().machinePosX) - Param(P_ABNX);
    const int64_t roomY = yPositive ? int64_t(Param(P_ABMY)) - TheMachineState().machinePosY : int64_t(TheMachineState().machinePosY) - Param(P_ABNY);
    const bool step = !JogStepIndexIsContinuous();
    if (step) {
        int64_t w = StepWidth(TheManual().stepIndex);
        // Both components shrink together to the room left, never past zero.
        if (limits)
            w = std::max<int64_t>(0, std::min({w, roomX, roomY}));
        // No room, or a user width of 0: no line is built and the state stays ready. With a width
        // of 10000, 2000 left in X and 50000 in Y, both axes would move 2000.
        if (w == 0)
            return;
        Format(TheManual().mainMoveLine, "$E%d,x%ld,y%ld\r", slot, long(sx * w), long(sy * w));
        TheManual().simulatedTarget[0] = int32_t(TheMachineState().machinePosX + sx * w);
        TheManual().simulatedTarget[1] = int32_t(TheMachineState().machinePosY + sy * w);
    } else {
        if (limits && (roomX <= 0 || roomY <= 0))
            return;  // no room in this direction
        int64_t n = kEndless;
        if (limits)
            n = std::min(ScaleByAxisResolution(double(roomX), 0), ScaleByAxisResolution(double(roomY), 1));
        // Some room was left, but it scales to less than one unit of the relative line, so not
        // even the nudge would fit.
        if (n < 1)
            return;
        Format(TheManual().preMoveLine, "$L%d,x%d,y%d\r", slot, int(sx), int(sy));
        Format(TheManual().mainMoveLine, "$L%d,x%ld,y%ld\r", slot, long(sx * (n - 1)), long(sy * (n - 1)));
    }
    TheManual().jogXPositive = xPositive;
    TheManual().jogYPositive = yPositive;
    TheManual().runningJog = step ? ManualMode::JogKind::Step : ManualMode::JogKind::Continuous;
    TheManual().jogReleased = 0;
    if (TheConnectionStatus().linkOffline)
        TheManual().state = step ? MAN_SIM_MOVE : MAN_SIM_JOG;
    else
        TheManual().state = step ? MAN_XY_STEP : MAN_XY_NUDGE;
}

// A request in another state is dropped, not remembered, so the index and the user width stay as
// they were when the run began.
bool StepWidthMayChange()
{
    const int32_t s = TheManual().state;
    return s <= MAN_READY || s == MAN_READY_OFFLINE || s == MAN_HANDWHEEL_READY;
}

// The index is stored without a range check. One outside 1..10 reads as continuous, and StepWidth
// returns 0 for it.
void SetStepIndex(int32_t index)
{
    if (StepWidthMayChange())
        TheManual().stepIndex = index;
}

void SetUserStep(int32_t micrometres)
{
    if (!StepWidthMayChange())
        return;
    // Storing the width also selects it, so the next jog uses it without a separate SetStepIndex
    // call.
    TheManual().stepIndex = 10;
    TheManual().userStep = micrometres;
}

int32_t GetStepIndex() { return TheManual().stepIndex; }

int32_t StepWidth(int32_t index)
{
    if (index == 10)
        return TheManual().userStep;
    return index >= 1 && index < 10 ? kFixedWidths[index] : 0;
}
