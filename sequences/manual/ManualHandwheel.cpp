// States 500..599: the USB handwheel's jogging inside manual mode.
//   500 settle (350 ms, stale keys dropped) ─▶ 501 handwheel READY
//   501 ─▶ 505/506 spindle value ─▶ 500
//   501 ─▶ 540 continuous mode: 541 "!G99" ─▶ 542 ⇄ 543/544 velocity lines
//          ─▶ 547..551 final position, "@M1" ─▶ 500
//   540 ─▶ 590..595 slow absolute move onto a soft limit close ahead ─▶ 500
//   501 ─▶ 560..569 step moves ─▶ 501, or ─▶ 570..581 speed following ─▶ 501
//   501 ─▶ 599 leave: the page hidden, manual mode ended
// The velocity states (541..551, 571..581) leave an axis following the last
// velocity it was sent; a reply missing there for longer than TOP stops the
// axis ("@B", "@M1") before error 100, whose handling takes the link offline.
#include <algorithm>
#include <cstdlib>

#include "Manual.h"
#include "ManualInternal.h"
#include "ManualView.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/ControllerFlags.h"
#include "core/ErrorReporter.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Units.h"
#include "core/WorkOffsets.h"
#include "core/ZeroPoint.h"
#include "link/LinkState.h"


namespace manual {

namespace {

// Only the states that are entered by name or bound a range have names here; the others stand as
// numbers in Step(). The two END values close the ranges of InVelocityState, so a velocity state
// added beyond them would wait for its reply without a time limit.
enum : int32_t {
    HW_SETTLE = 500,
    HW_READY = 501,
    HW_SPINDLE = 505,
    HW_SPINDLE_WAIT = 506,
    HW_CONT_START = 540,
    HW_CONT_END = 551,
    HW_STEP_START = 560,
    HW_FOLLOW_START = 570,
    HW_FOLLOW_END = 581,
    HW_LIMIT_MOVE = 590,
    HW_LEAVE = 599,
};

// The parameters of one axis: fast and slow manual speed, maximum speed and
// ramp time (for the ramp step), the work-area limits (none for the fourth).
struct AxisParams {
    int fast, slow, max, ramp, upper, lower;
};
constexpr AxisParams kAxes[4] = {
    {P_GM1X, P_GM2X, P_GMX, P_RMPX, P_ABMX, P_ABNX},
    {P_GM1Y, P_GM2Y, P_GMY, P_RMPY, P_ABMY, P_ABNY},
    {P_GM1Z, P_GM2Z, P_GMZ, P_RMPZ, P_ABMZ, P_ABNZ},
    {P_X4GM1, P_X4GM2, P_X4GM, P_X4RMP, -1, -1},
};
// Lower-case letters go into step lines, which carry a distance; upper-case letters go into
// velocity lines and the absolute move onto a limit.
constexpr char kAxisLower[] = "xyzu";
constexpr char kAxisUpper[] = "XYZU";
// Distance of one count of the step selector's widths 0.01, 0.1, 1.0 mm.
constexpr int32_t kStepDistance[3] = {10, 100, 1000};

// The step of state 505 switched the spindle off through its event, which
// the settle state then leaves in place.


const HandwheelBlock& H() { return Handwheel(); }
int32_t Wheel() { return Handwheel().wheelCount[0]; }
// The mask keeps the index within the four-element tables whatever jogAxis holds; -1, the X and Y
// jog, becomes 3.
int Axis() { return TheManual().jogAxis & 3; }
const AxisParams& AxisOf(int axis) { return kAxes[axis & 3]; }

void SendLine(const char* line)
{
    Controller().Ask(line);
}

// The position query of the jog axis; the reply flag stays as it is.
void QueryPosition() { QueryAxisUpper(Axis()); }

void Log(const char* text) { ProtocolLog(QString::fromUtf8(text)); }

// The fourth axis must stay out: its limit entries in kAxes are -1 and no parameter numbers. Every
// use of UpperLimit, LowerLimit and AtLimitAhead therefore has to stand behind this test.
bool SoftLimitAxis() { return TheManual().softLimitsActive && TheManual().jogAxis >= 0 && TheManual().jogAxis <= 2; }

int32_t UpperLimit() { return Param(AxisOf(TheManual().jogAxis).upper); }
int32_t LowerLimit() { return Param(AxisOf(TheManual().jogAxis).lower); }

// The axis has reached or passed the limit it moves towards.
bool AtLimitAhead()
{
    // Only the limit in the direction of travel counts, so an axis standing on its upper limit can
    // still be moved down.
    const int32_t p = MachinePos(TheManual().jogAxis);
    return TheManual().jogPositive ? p >= UpperLimit() : p <= LowerLimit();
}

// rampStep is the change of speed allowed in 10 ms. A maximum of 6000 with a ramp time of 300
// gives 10 * 6000 / 300 = 200, so full speed is reached after 300 ms. The product is formed in 64
// bits because ten times a large speed may not fit into 32.
void ComputeRampSteps()
{
    for (int axis = 0; axis < 4; ++axis) {
        const int32_t max = Param(kAxes[axis].max);
        const int32_t ramp = Param(kAxes[axis].ramp);
        // A ramp time of 0 means no ramp: the whole speed in one pass.
        TheManual().rampStep[axis] = ramp > 0 ? int32_t(10LL * max / ramp) : max;
    }
}

// `from` moved towards `to` by at most `change`.
int32_t Towards(int32_t from, int32_t to, int64_t change)
{
    // A negative change would move the value away from its goal. From 100 towards 1000 with a
    // change of 200 the result is 300; towards 150 it is 150, never beyond. The sum is taken in 64
    // bits and limited before it is narrowed.
    if (change < 0)
        change = 0;
    if (to > from)
        return int32_t(std::min<int64_t>(to, int64_t(from) + change));
    return int32_t(std::max<int64_t>(to, int64_t(from) - change));
}

// The sign of the velocity is the direction: 1500 on X gives "!X1500", -1500 the other way.
// preMoveLine is shared with the step and limit moves, so it holds only the line sent last.
void SendVelocity(int32_t velocity)
{
    Format(TheManual().preMoveLine, "!%c%ld\r", kAxisUpper[Axis()], long(velocity));
    SendLine(TheManual().preMoveLine);
}

// A velocity state whose reply is lost: the axis must not keep following.
void VelocityTimeout()
{
    // No reply is awaited for these two lines, as the link has just failed to give one. The speeds
    // are cleared and the state is set back to READY before the error is shown, so nothing in this
    // group goes on sending velocities.
    Send("@B\r");
    Send("@M1\r");
    TheManual().handwheel.targetVelocity = TheManual().handwheel.sentVelocity = 0;
    TheManual().handwheel.followVelocity = TheManual().handwheel.followSent = 0;
    TheManual().handwheel.limitStop = 0;
    SetWheelCount(0);
    ShowMachineBusy(0);
    EnableJogButtons();
    TheManual().state = MAN_READY;
    ShowErrorMessage(100, 0, 0);
}

bool InVelocityState()
{
    const int32_t s = TheManual().state;
    // The start states 540 and 570 are excluded by the strict comparison: they send their first
    // line without waiting for anything.
    return (s > HW_CONT_START && s <= HW_CONT_END) || (s > HW_FOLLOW_START && s <= HW_FOLLOW_END);
}

// Waits for `flag`; in a velocity state at most TOP.
bool Arrived(int32_t flag)
{
    if (flag)
        return true;
    // Settle, spindle, step and limit states have no time limit here; they simply ask again on the
    // next call.
    if (!InVelocityState())
        return false;
    // The first call without a reply starts the clock and later ones compare with it. With TOP at
    // 2000 and a first miss at 1000, the timeout comes on the first call after 3000. False is
    // returned then too, so the caller does nothing more in the state it was called from.
    if (TheManual().handwheel.replyWait.state != TheManual().state) {
        TheManual().handwheel.replyWait.state = TheManual().state;
        TheManual().handwheel.replyWait.since = Now();
    } else if (Now() - TheManual().handwheel.replyWait.since > Param(P_TOP)) {
        VelocityTimeout();
    }
    return false;
}
bool Reply() { return Arrived(Controller().Answered()); }
bool Position() { return Arrived(Controller().PositionAnswered()); }

// Has to follow SetZeropoint, since it stores the zero point just set into the selected work
// offset. Without a panel, or with the offsets not shown there, nothing is stored.
void StoreIntoWorkOffset()
{
    ManualView* v = View();
    if (!v || !v->workOffsetsShown)
        return;
    StoreNullpunkt(TheWorkOffsets().selectedZeroPoint);
    ShowNullpunkteInManualPanel();
    TakeZeroFromParameters();
}

// P_HRTOOLLIFT chooses between two codes that lie 20 apart, as it does with 0 and 20 for zeroing
// all axes in READY.
void ZeroZ() { SetZeropoint(Param(P_HRTOOLLIFT) ? 4 : 24); }

// ---- 500, 501: settle and the handwheel's READY ----------------------------

void Settle()
{
    // Time already spent counts, because stateTime is not renewed on every way in. State 551 comes
    // here after 300 ms, so about 50 ms are left; 506 comes after 200 ms and leaves 150. The drops
    // below come only after the wait, so they also catch what arrived during it.
    if (Now() - TheManual().stateTime <= 350)
        return;
    SetWheelCount(0);
    SetOverrideSteps(&HandwheelBlock::feedOverrideSteps, 0);
    SetOverrideSteps(&HandwheelBlock::spindleOverrideSteps, 0);
    DropHandwheelEvents({&HandwheelBlock::homingEvent, &HandwheelBlock::startEvent, &HandwheelBlock::gotoZeroEvent,
                         &HandwheelBlock::probeEvent, &HandwheelBlock::stopEvent, &HandwheelBlock::coolantEvent});
    // An event raised by SpindleValue has to survive until READY, which switches the spindle
    // through it. The mark is cleared right after, so it protects the event for one settling only.
    if (!TheManual().handwheel.spindleOffRaised)
        DropHandwheelEvents({&HandwheelBlock::spindleEvent});
    TheManual().handwheel.spindleOffRaised = false;
    TheManual().state = HW_READY;
}

void HandwheelReadyState()
{
    // No branch returns early, so several events can be served in one call and a later assignment
    // of the state replaces an earlier one. Homing or start wins over a turned wheel, a missing
    // handwheel wins over the spindle, and a hidden page wins over all of them. The order of the
    // tests is therefore part of the behaviour.
    const HandwheelBlock& h = H();
    ManualView* v = View();
    if (h.mode != h.previousMode) {
        AcceptHandwheelSelector(HandwheelSelector::Mode);
        if (h.mode == 1) {
            Log("Handrad Contmode");
        } else if (h.mode == 0) {
            Log("Handrad Stepmode");
        }
        if (v && (h.mode == 0 || h.mode == 1))
            v->ShowHandwheelMode(h.mode);
    }
    if (h.step != h.previousStep) {
        Log("Handrad Distanz");
        AcceptHandwheelSelector(HandwheelSelector::Step);
        if (v)
            v->ShowHandwheelStep(h.step);
    }
    if (h.axis != h.previousAxis) {
        Log("Handrad Achse");
        AcceptHandwheelSelector(HandwheelSelector::Axis);
        if (v)
            v->ShowHandwheelAxis(h.axis);
    }
    if (h.stopEvent) {
        Log("Handrad Stop");
        TakeHandwheelEvent(&HandwheelBlock::stopEvent);
        TheManual().state = HW_LEAVE;
    }
    // Mode 1 is continuous, any other value means steps. The count is left in place, because the
    // start states take the direction from its sign.
    if (Wheel() != 0)
        TheManual().state = h.mode == 1 ? HW_CONT_START : HW_STEP_START;
    if (h.homingEvent || h.startEvent) {
        // Both stay set: the main window's key timer starts homing or the
        // job from them once manual mode has ended.
        TheManual().state = HW_LEAVE;
        Log("Handrad Ref oder Start");
    }
    if (h.zeroAllEvent) {
        Log("Handrad Set0");
        TakeHandwheelEvent(&HandwheelBlock::zeroAllEvent);
        SetZeropoint(Param(P_HRTOOLLIFT) ? 0 : 20);
        StoreIntoWorkOffset();
        ShowAllAxes();
    }
    if (h.zeroZEvent) {
        Log("Handrad Set0Z");
        TakeHandwheelEvent(&HandwheelBlock::zeroZEvent);
        ZeroZ();
        StoreIntoWorkOffset();
        ShowAllAxes();
    }
    if (h.zeroAxisEvent) {
        Log("Handrad SetAx0");
        TakeHandwheelEvent(&HandwheelBlock::zeroAxisEvent);
        // X and any axis number outside 1 to 3 share the default.
        switch (h.axis) {
        case 1: SetZeropoint(3); break;
        case 2: ZeroZ(); break;
        case 3: SetZeropoint(10); break;
        default: SetZeropoint(2); break;
        }
        StoreIntoWorkOffset();
        ShowAllAxes();
    }
    if (h.gotoZeroEvent) {
        Log("Handrad Goto0");
        TakeHandwheelEvent(&HandwheelBlock::gotoZeroEvent);
        if (Param(P_HRPARK))
            MoveTo(5);
        else
            MoveTo(h.axis == 3 ? 10 : 9);
    }
    if (h.coolantEvent) {
        Log("Handrad Kühlung");
        if (v)
            v->ToggleCoolantBox();
        TakeHandwheelEvent(&HandwheelBlock::coolantEvent);
    }
    // State 505 follows even without override steps, so that a spindle just switched on gets its
    // value sent.
    if (h.spindleEvent) {
        Log("Handrad Spindel");
        TakeHandwheelEvent(&HandwheelBlock::spindleEvent);
        if (v)
            v->ToggleSpindleBox();
        TheManual().state = HW_SPINDLE;
    }
    if (h.spindleOverrideSteps != 0)
        TheManual().state = HW_SPINDLE;
    if (h.probeEvent) {
        Log("Handrad Surfaceblock");
        TakeHandwheelEvent(&HandwheelBlock::probeEvent);
        MoveTo(20);
    }
    if (!TheKeyState().handwheelPresent)
        TheManual().state = HW_LEAVE;
    if (!v || !v->HandwheelPageShown())
        TheManual().state = MAN_READY;
    SendPendingZeroPoint();
}

// ---- 505, 506: spindle value ------------------------------------------------

void SpindleValue()
{
    const HandwheelBlock& h = H();
    // Each call uses up one override step, changes the value by 4 and sends it, and the state
    // stays until the count is 0. Three steps up from 200 send 204, 208 and 212. The value stays
    // within 0 to 255.
    if (TheOutputSwitches().spindleOn && Param(P_UL) == 0) {
        const int32_t count = h.spindleOverrideSteps;
        if (count > 0) {
            SetOverrideSteps(&HandwheelBlock::spindleOverrideSteps, count - 1);
            TheManual().handwheel.spindleValue = std::min(TheManual().handwheel.spindleValue + 4, int32_t(255));
        } else if (count < 0) {
            SetOverrideSteps(&HandwheelBlock::spindleOverrideSteps, count + 1);
            TheManual().handwheel.spindleValue -= 4;
            // From 3, one step down gives -1, which is raised to 0 and switches the spindle off.
            // READY acts on the raised event after settling.
            if (TheManual().handwheel.spindleValue <= 0) {
                // Turned down to nothing: the spindle goes off through its key.
                TheManual().handwheel.spindleValue = 0;
                RaiseHandwheelEvent(&HandwheelBlock::spindleEvent);
                TheManual().handwheel.spindleOffRaised = true;
            }
        }
        char line[MAN_LINE_SIZE];
        Format(line, "$D%ld\r", long(TheManual().handwheel.spindleValue));
        ManualWatchdog(0);
        SendLine(line);
    } else {
        SetOverrideSteps(&HandwheelBlock::spindleOverrideSteps, 0);
        // No line was sent here, yet 506 waits for an answer; without this the state would depend
        // on an old flag.
        Controller().TakeAsAnswered();
    }
    // Renewed on every call, so the 200 ms of state 506 run from the last step.
    TheManual().stateTime = Now();
    if (h.spindleOverrideSteps == 0)
        TheManual().state = HW_SPINDLE_WAIT;
}

// ---- 540..551: continuous mode ----------------------------------------------

void ContinuousStart()
{
    const HandwheelBlock& h = H();
    TheManual().jogAxis = h.axis;
    ComputeRampSteps();
    // The direction is fixed for the whole run. Turning back later only lowers the speed, and the
    // other direction needs a new start from READY.
    TheManual().jogPositive = Wheel() > 0;
    if (TheManual().jogAxis < 0 || TheManual().jogAxis > 3 || (TheManual().jogAxis == 3 && !TheMachineState().has4thAxis)) {
        SetWheelCount(0);
        TheManual().state = HW_READY;
        return;
    }
    if (SoftLimitAxis()) {
        const int32_t p = MachinePos(TheManual().jogAxis);
        // Positions count 1000 to the millimetre, so close means less than 0.3 mm of room. With
        // the limit at 500000 and the axis at 499800, 200 are left and the slow absolute move
        // takes over instead of a velocity.
        const bool close = TheManual().jogPositive ? UpperLimit() - p < 300 : p - LowerLimit() < 300;
        if (close) {
            TheManual().state = HW_LIMIT_MOVE;
            return;
        }
    }
    DisableJogButtons();
    SendLine("@M4\r");
    TheManual().state = 541;
    TheManual().handwheel.targetVelocity = 0;
    // Differs from the target so that the first pass sends a line.
    TheManual().handwheel.sentVelocity = 1;
    TheManual().handwheel.limitStop = 0;
    const int32_t fast = Param(AxisOf(TheManual().jogAxis).fast);
    // 200 counts of the wheel lead from standstill to the fast manual speed: at 6000 each count
    // adds 30.
    TheManual().handwheel.velocityStep = fast / 200;
    TheManual().handwheel.maxVelocity = fast;
}

// One pass of the loop 542, 543, 544. The wheel's counts are added to the target, the soft limit
// caps it, and the ramp decides how much of the way to it is sent now. Five counts at 30 each set
// a target of 150.
void ContinuousVelocity()
{
    int32_t& target = TheManual().handwheel.targetVelocity;
    const int32_t count = Wheel();
    if (count != 0) {
        target = int32_t(std::clamp<int64_t>(int64_t(target) + int64_t(TheManual().handwheel.velocityStep) * count, INT32_MIN,
                                             INT32_MAX));
        // Turning back slows the axis down to standstill, never reverses it.
        if (TheManual().jogPositive)
            target = std::clamp(target, int32_t(0), TheManual().handwheel.maxVelocity);
        else
            target = std::clamp(target, -TheManual().handwheel.maxVelocity, int32_t(0));
    }
    // Counts are cleared once added, or the next pass would add them again.
    SetWheelCount(0);
    ClampHandwheelVelocity();
    // While the speed is steady the time is kept current. Otherwise the whole steady period would
    // count as ramp time at the next change and the axis would jump to the new speed.
    if (target == TheManual().handwheel.sentVelocity) {
        TheManual().stateTime = Now();
    } else if (Now() - TheManual().stateTime > 10) {
        // With a ramp step of 200 and 20 ms gone, the speed may change by 400.
        const int64_t change = (Now() - TheManual().stateTime) * TheManual().rampStep[Axis()] / 10;
        const int32_t velocity = Towards(TheManual().handwheel.sentVelocity, target, change);
        SendVelocity(velocity);
        TheManual().stateTime = Now();
        TheManual().handwheel.sentVelocity = velocity;
    }
    // The run ends only when the standstill has also been sent; a target of 0 with speed left goes
    // round again and ramps down. If no line was sent in this pass, the earlier reply still stands
    // and 543 goes on at once.
    TheManual().state = target == 0 && TheManual().handwheel.sentVelocity == 0 ? 547 : 543;
}

void ContinuousStopTest()
{
    // Runs on every call of state 544, even before the position has arrived. It only sets the
    // target to 0, and the passes that follow ramp the axis down. The stop event is taken here, so
    // it ends the run and not manual mode; a changed step or axis is left for READY to accept and
    // show.
    const HandwheelBlock& h = H();
    if (h.stopEvent || TheManual().handwheel.limitStop || h.mode == 0 || h.step != h.previousStep ||
        h.axis != h.previousAxis) {
        Log("Handrad Contmode Stop");
        TakeHandwheelEvent(&HandwheelBlock::stopEvent);
        TheManual().handwheel.limitStop = 0;
        TheManual().handwheel.targetVelocity = 0;
    }
}

// ---- 560..569: step moves ---------------------------------------------------

void StepStart()
{
    const HandwheelBlock& h = H();
    TheManual().jogAxis = h.axis;
    ComputeRampSteps();
    if (TheManual().jogAxis < 0 || TheManual().jogAxis > 3 || (TheManual().jogAxis == 3 && !TheMachineState().has4thAxis)) {
        SetWheelCount(0);
        TheManual().state = HW_READY;
        return;
    }
    DisableJogButtons();
    SendLine("@M1\r");
    TheManual().state = 561;
    // Read before StepMove uses up the count.
    TheManual().jogPositive = Wheel() > 0;
    ShowMachineBusy(1);
    // Two waits run from here: 100 ms before the first step goes out, and the 300 ms after which a
    // wheel still turning changes over to speed following. Later steps of the same run do not
    // renew it.
    TheManual().handwheel.stepStart = uint32_t(Now());
}

bool FastWheel() { return std::abs(H().wheelSpeed) > 20; }

// Sends one relative move for one count of the wheel. A fast wheel or a selector outside 0 to 2
// goes to speed following instead, which also keeps the index into kStepDistance valid.
void StepMove()
{
    const HandwheelBlock& h = H();
    if (h.step < 0 || h.step > 2 || FastWheel()) {
        // Set back by 11 so that the test for more than 10 ms in FollowVelocity passes at the
        // first attempt.
        TheManual().stateTime = Now() - 11;
        TheManual().state = HW_FOLLOW_START;
        return;
    }
    int32_t distance = kStepDistance[h.step];
    if (Wheel() > 0) {
        SetWheelCount(Wheel() - 1);
    } else {
        SetWheelCount(Wheel() + 1);
        distance = -distance;
    }
    // Slots 80 to 83 hold the fast manual speeds of the four axes and 84 to 87 the slow ones. The
    // slow slot is taken with less than 2 mm of room left.
    int slot = 80;
    if (SoftLimitAxis()) {
        const int32_t p = MachinePos(TheManual().jogAxis);
        // A limit already passed gives no room: the wheel never moves the
        // axis the other way.
        if (TheManual().jogPositive) {
            // With the limit at 500000 and the axis at 499950, a step of 1000 is cut to 50.
            // Downwards the same is done with negative numbers: from 300 to a limit of 0, -1000
            // becomes -300.
            const int32_t left = std::max(UpperLimit() - p, int32_t(0));
            distance = std::min(distance, left);
            if (left < 2000)
                slot = 84;
        } else {
            const int32_t left = std::min(LowerLimit() - p, int32_t(0));
            distance = std::max(distance, left);
            if (left > -2000)
                slot = 84;
        }
    }
    // No room is left: the run ends without a move, and the remaining counts are dropped so that
    // READY does not start it again.
    if (distance == 0) {
        ShowMachineBusy(0);
        EnableJogButtons();
        SetWheelCount(0);
        TheManual().state = HW_READY;
        return;
    }
    TheManual().handwheel.stepDistance = distance;
    Format(TheManual().preMoveLine, "$E%d,%c%ld\r", slot + Axis(), kAxisLower[Axis()], long(distance));
    // State 563 takes event 1 together with an idle machine as the end of the move, so one left
    // from an earlier move must be gone before the line is sent.
    Controller().ForgetEvent(1);
    SendLine(TheManual().preMoveLine);
    TheManual().state = 562;
}

// Decides after each finished step. A wheel at rest leads to a last position and the end, a wheel
// turned for long or fast to speed following, anything else to another step.
void StepNext()
{
    if (Wheel() != 0) {
        if (Now() - int64_t(TheManual().handwheel.stepStart) > 300 || FastWheel()) {
            TheManual().state = HW_FOLLOW_START;
        } else {
            // Surplus counts are dropped: with 7 waiting only one more step is made, so the axis
            // does not run on long after the wheel has stopped.
            SetWheelCount(std::clamp(Wheel(), int32_t(-1), int32_t(1)));
            TheManual().state = 561;
        }
        if (SoftLimitAxis() && AtLimitAhead())
            TheManual().state = 568;
    } else {
        QueryPosition();
        TheManual().state = 568;
    }
}

// ---- 570..581: speed following -----------------------------------------------

void FollowStart()
{
    DisableJogButtons();
    SendLine("@M4\r");
    const AxisParams& a = AxisOf(TheManual().jogAxis);
    const int32_t slow = Param(a.slow);
    const int32_t fast = Param(a.fast);
    TheManual().handwheel.followSlow = slow;
    // The step selector sets the top speed here. With slow 500 and fast 3000, position 0 gives
    // 500, position 1 gives 1750 and all others 3000.
    switch (H().step) {
    case 0: TheManual().handwheel.followFast = slow; break;
    case 1: TheManual().handwheel.followFast = slow + (fast - slow) / 2; break;
    default: TheManual().handwheel.followFast = fast; break;
    }
    // Every run ramps up from standstill, whatever the last run left behind.
    TheManual().handwheel.followSent = 0;
    TheManual().state = 571;
}

// Turns the wheel's speed, not its count, into a velocity. A wheel speed of 500 is full scale, so
// 250 with a top speed of 3000 gives 1500. From standstill the slow speed is the scale, which
// keeps the first movement gentle.
void FollowVelocity()
{
    const HandwheelBlock& h = H();
    if (h.stopEvent)
        StopHandwheelSpeed();
    const int64_t speed = std::clamp(h.wheelSpeed, int32_t(-500), int32_t(500));
    const int64_t scale = TheManual().handwheel.followSent == 0 ? TheManual().handwheel.followSlow : TheManual().handwheel.followFast;
    TheManual().handwheel.followVelocity = int32_t(speed * scale / 500);
    if (SoftLimitAxis() && AtLimitAhead())
        TheManual().handwheel.followVelocity = 0;
    ClampHandwheelVelocityFast();
    if (TheManual().handwheel.followVelocity != TheManual().handwheel.followSent && Now() - TheManual().stateTime > 10) {
        const int64_t ramp = TheManual().rampStep[Axis()];
        // At standstill stateTime may be old, so the first change is a single ramp step; after
        // that the elapsed time counts.
        const int64_t change = TheManual().handwheel.followSent == 0 ? ramp : (Now() - TheManual().stateTime) * ramp / 10;
        const int32_t velocity = Towards(TheManual().handwheel.followSent, TheManual().handwheel.followVelocity, change);
        SendVelocity(velocity);
        // Following does not use the count, which would otherwise pile up while the wheel turns.
        SetWheelCount(0);
        TheManual().stateTime = Now();
        TheManual().handwheel.followSent = velocity;
    }
    TheManual().state = 573;
}

// ---- 590..595: onto the soft limit ------------------------------------------

void LimitMove()
{
    DisableJogButtons();
    const int axis = Axis();
    // An absolute target in the slow slot: for X upwards at a limit of 500000 the line is
    // "$E84,X500000".
    const int32_t target = TheManual().jogPositive ? UpperLimit() : LowerLimit();
    Format(TheManual().preMoveLine, "$E%d,%c%ld\r", 84 + axis, kAxisUpper[axis], long(target));
    Controller().ForgetEvent(1);
    SendLine(TheManual().preMoveLine);
    TheManual().state = 591;
}

// ---- 599: leave -----------------------------------------------------------------

void Leave()
{
    // Counts and selectors are settled first so that nothing left over acts in the next run.
    // Homing and start events are not touched, as the main window still needs them.
    SetWheelCount(0);
    SetOverrideSteps(&HandwheelBlock::spindleOverrideSteps, 0);
    AcceptHandwheelSelector(HandwheelSelector::Mode);
    AcceptHandwheelSelector(HandwheelSelector::Step);
    AcceptHandwheelSelector(HandwheelSelector::Axis);
    if (ManualView* v = View())
        v->HideHandwheelPage(false);
    // Set before LeaveManual, so that a state chosen there is not overwritten.
    TheManual().state = MAN_READY;
    LeaveManual();
}

// Runs the current state once. The usual pattern is to send a line and move on, then wait in the
// next state for its reply or for the position before anything else is sent.
void Step()
{
    switch (TheManual().state) {
    case HW_SETTLE: Settle(); break;
    case HW_READY: HandwheelReadyState(); break;
    case HW_SPINDLE: SpindleValue(); break;
    case HW_SPINDLE_WAIT:
        if (Now() - TheManual().stateTime > 200 && Controller().Answered())
            TheManual().state = HW_SETTLE;
        break;

    case HW_CONT_START: ContinuousStart(); break;
    case 541:
        if (Reply()) {
            SendLine("!G99\r");
            TheManual().state = 542;
            ShowMachineBusy(1);
            // Set back by 20 so that the first velocity line is not held up by the 10 ms spacing.
            TheManual().stateTime = Now() - 20;
        }
        break;
    case 542:
        if (Reply())
            ContinuousVelocity();
        break;
    case 543:
        if (Reply()) {
            QueryPosition();
            TheManual().state = 544;
        }
        break;
    case 544:
        ContinuousStopTest();
        if (Position()) {
            ShowAxisPosition(Axis());
            TheManual().state = 542;
        }
        break;
    case 547:
        if (Reply()) {
            QueryPosition();
            TheManual().state = 548;
        }
        break;
    case 548:
        if (Position()) {
            ShowAxisPosition(Axis());
            SendLine("@X\r");
            TheManual().state = 549;
        }
        break;
    case 549:
        if (Reply()) {
            // The stop is complete only when the machine no longer reports busy; until then the
            // position is read and "@X" asked again.
            if (TheConnectionStatus().machineBusy) {
                TheManual().state = 547;
            } else {
                QueryPosition();
                TheManual().state = 550;
            }
        }
        break;
    case 550:
        if (Position()) {
            ShowAxisPosition(Axis());
            SendLine("@M1\r");
            TheManual().state = 551;
            TheManual().stateTime = Now();
            ShowMachineBusy(0);
        }
        break;
    case 551:
        if (Reply() && Now() - TheManual().stateTime > 300) {
            EnableJogButtons();
            TheManual().state = HW_SETTLE;
        }
        break;

    case HW_STEP_START: StepStart(); break;
    case 561:
        if (Reply() && Now() - int64_t(TheManual().handwheel.stepStart) > 100)
            StepMove();
        break;
    case 562:
        if (Reply()) {
            SendLine("@X\r");
            TheManual().state = 563;
        }
        break;
    case 563:
        if (Reply()) {
            if (!TheConnectionStatus().machineBusy && Controller().Event(1)) {
                TheManual().state = 565;
            } else {
                // The position query leaves the reply flag alone, and 562 tests that flag next, so
                // the reply to "@X" must not be left standing.
                Controller().Forget();
                QueryPosition();
                TheManual().state = 564;
            }
        }
        break;
    case 564:
        if (Position()) {
            ShowAxisPosition(Axis());
            TheManual().state = 562;
        }
        break;
    case 565:
        QueryPosition();
        TheManual().state = 566;
        break;
    case 566:
        if (Position()) {
            ShowAxisPosition(Axis());
            TheManual().state = 567;
        }
        break;
    case 567: StepNext(); break;
    case 568:
        if (Position()) {
            ShowAxisPosition(Axis());
            SendLine("@M1\r");
            TheManual().state = 569;
            ShowMachineBusy(0);
            TheManual().stateTime = Now();
        }
        break;
    case 569:
        if (Reply() && Now() - TheManual().stateTime > 100) {
            EnableJogButtons();
            SetWheelCount(0);
            TheManual().state = HW_READY;
        }
        break;

    case HW_FOLLOW_START: FollowStart(); break;
    case 571:
        if (Reply()) {
            SendLine("!G99\r");
            TheManual().state = 572;
            ShowMachineBusy(1);
        }
        break;
    case 572:
        if (Reply())
            FollowVelocity();
        break;
    case 573:
        if (Reply()) {
            QueryPosition();
            TheManual().state = 574;
        }
        break;
    case 574:
        if (Position()) {
            ShowAxisPosition(Axis());
            SendLine("@X\r");
            TheManual().state = 575;
        }
        break;
    case 575:
        if (Reply()) {
            // Speed following ends here and nowhere else in the normal course: as long as the
            // machine is busy the loop goes on, and once the axis has come to rest "@M1" closes
            // the run.
            if (TheConnectionStatus().machineBusy) {
                TheManual().state = 572;
            } else {
                SetWheelCount(0);
                TheManual().state = 580;
            }
        }
        break;
    case 580:
        SendLine("@M1\r");
        TheManual().state = HW_FOLLOW_END;
        ShowMachineBusy(0);
        TheManual().stateTime = Now();
        break;
    case HW_FOLLOW_END:
        if (Reply() && Now() - TheManual().stateTime > 100) {
            EnableJogButtons();
            SetWheelCount(0);
            // Spindle steps and the spindle key that came in while following are dropped, or READY
            // would go straight to 505 for them.
            SetOverrideSteps(&HandwheelBlock::spindleOverrideSteps, 0);
            DropHandwheelEvents({&HandwheelBlock::spindleEvent});
            TheManual().state = HW_READY;
        }
        break;

    case HW_LIMIT_MOVE: LimitMove(); break;
    case 591:
        if (Reply()) {
            SendLine("@X\r");
            TheManual().state = 592;
        }
        break;
    case 592:
        if (Reply()) {
            Controller().Forget();
            QueryPosition();
            TheManual().state = !TheConnectionStatus().machineBusy && Controller().Event(1) ? 594 : 593;
        }
        break;
    case 593:
    case 594:
        if (Position()) {
            ShowAxisPosition(Axis());
            // 593 and 594 show the position alike and differ only in what follows: another "@X"
            // for a move still running, or the end.
            TheManual().state = TheManual().state == 593 ? 591 : 595;
        }
        break;
    case 595:
        if (Reply() && Now() - TheManual().stateTime > 100) {
            EnableJogButtons();
            TheManual().state = HW_SETTLE;
        }
        break;

    case HW_LEAVE: Leave(); break;
    default: break;
    }
}

} // namespace

// Resetting to -1, which is no state, gives every visit its own time limit. The loop 542, 543, 544
// may thus run as long as it likes, while a single reply may not.
void HandwheelGroup()
{
    const int32_t before = TheManual().state;
    Step();
    // A wait is timed from the tick its state was entered.
    if (TheManual().state != before)
        TheManual().handwheel.replyWait.state = -1;
}

// Called at the end of Entry. 255 is also the upper end that SpindleValue keeps to.
void HandwheelEntry()
{
    if (TheKeyState().handwheelPresent)
        TheManual().handwheel.spindleValue = std::min(SpindleSpeedToPwm(Param(P_SDREH)), 255);
}

void HandwheelReady()
{
    ManualView* v = View();
    // Without a handwheel the page (shown last time, say) must not enter a
    // group that ends manual mode at once.
    if (!TheKeyState().handwheelPresent || !v)
        return;
    const HandwheelBlock& h = H();
    if (Wheel() != 0 || h.mode != h.previousMode || h.step != h.previousStep || h.axis != h.previousAxis ||
        h.probeEvent) {
        // With the selectors forgotten, the handwheel's READY finds all three changed and shows
        // them on the page.
        ForgetHandwheelSelectors();
        // The turn that opens the page does not move the axis; counting starts after settling.
        SetWheelCount(0);
        v->ShowHandwheelPage();
    }
    if (v->HandwheelPageShown()) {
        TheManual().stateTime = Now();
        TheManual().state = HW_SETTLE;
    }
}

} // namespace manual

using namespace manual;

// -1 tells the caller that there is no handwheel, which 0, a spindle turned right down, could not.
int32_t GetHandwheelSpindleValue() { return TheKeyState().handwheelPresent ? TheManual().handwheel.spindleValue : -1; }

// Lowers the target of the continuous mode in zones before the limit. ContinuousVelocity calls it
// after adding the counts and before ramping, so the cap is reached along the ramp.
void ClampHandwheelVelocity()
{
    if (!SoftLimitAxis())
        return;
    int32_t& t = TheManual().handwheel.targetVelocity;
    const int64_t b = TheManual().handwheel.velocityStep;
    // The slowing zone grows with speed and ramp time but is at least 2 mm: 6000 with a ramp of
    // 500 gives 3000.
    const int64_t d = std::max<int64_t>(std::llabs(int64_t(t)) * Param(AxisOf(TheManual().jogAxis).ramp) / 1000, 2000);
    const int64_t p = MachinePos(TheManual().jogAxis);
    const int64_t u = UpperLimit();
    const int64_t l = LowerLimit();
    // The nearest zone is tested first, as the wider ones contain it. With a step of 30 and the
    // limit at 500000, a target of 6000 becomes 150 at 497500 and 30 at 499750. At 499950 only
    // limitStop is set, and ContinuousStopTest then takes the target to 0.
    if (t > 0) {
        if (p >= u)
            t = 0;
        else if (p > u - 100)
            TheManual().handwheel.limitStop = 1;
        else if (p > u - 300 && t > b)
            t = int32_t(b);
        else if (p > u - d && t > 5 * b)
            t = int32_t(5 * b);
    } else {
        if (p <= l)
            t = 0;
        else if (p < l + 100)
            TheManual().handwheel.limitStop = 1;
        else if (p < l + 300 && t < -b)
            t = int32_t(-b);
        else if (p < l + d && t < -5 * b)
            t = int32_t(-5 * b);
    }
}

// The same zones for speed following, but within 0.1 mm the velocity goes straight to 0, without
// limitStop.
void ClampHandwheelVelocityFast()
{
    if (!SoftLimitAxis())
        return;
    int32_t& v = TheManual().handwheel.followVelocity;
    // The caps are shares of the selected top speed: 20 parts are 4 percent and 5 parts 1 percent.
    // At 3000 that is 120 inside the slowing zone and 30 in the last 0.3 mm.
    const int64_t b = TheManual().handwheel.followFast / 500;
    const int64_t d = std::max<int64_t>(std::llabs(int64_t(v)) * Param(AxisOf(TheManual().jogAxis).ramp) / 1000, 2000);
    const int64_t p = MachinePos(TheManual().jogAxis);
    const int64_t u = UpperLimit();
    const int64_t l = LowerLimit();
    if (v > 0) {
        if (p > u - 100)
            v = 0;
        else if (p > u - 300 && v > 5 * b)
            v = int32_t(5 * b);
        else if (p > u - d && v > 20 * b)
            v = int32_t(20 * b);
    } else {
        if (p < l + 100)
            v = 0;
        else if (p < l + 300 && v < -5 * b)
            v = int32_t(-5 * b);
        else if (p < l + d && v < -20 * b)
            v = int32_t(-20 * b);
    }
}

void HandwheelButtonClick(ManualView& panel)
{
    if (TheMachineStatus().drivesNotReady) {
        // The common exit reports it and ends manual mode.
        ReportDrivesNotReady();
        return;
    }
    // Whatever the open page is doing is ended before the page changes. The button then toggles
    // the handwheel page, and without a handwheel it can only hide it.
    panel.EndActivePageFunction();
    ClearRunCounters(false);
    if (!TheKeyState().handwheelPresent) {
        panel.HideHandwheelPage(false);
    } else if (panel.HandwheelPageShown()) {
        panel.HideHandwheelPage(true);
        ProtocolLog(QStringLiteral("Handrad Dialog aus"));
    } else {
        // READY takes the count as activity, shows the selectors afresh and
        // enters the handwheel's READY.
        SetWheelCount(1);
        panel.ShowHandwheelPage();
        ProtocolLog(QStringLiteral("Handrad Dialog ein"));
    }
}
