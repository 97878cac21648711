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
#include "core/ControllerFacts.h"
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

int32_t g_HandwheelSpindleValue = 0;
int32_t JoyRampStep[4] = {0, 0, 0, 0};
int32_t g_HandwheelTargetVelocity = 0, g_HandwheelSentVelocity = 0;
int32_t g_HandwheelVelocityStep = 0, g_HandwheelMaxVelocity = 0, g_HandwheelLimitStop = 0;
int32_t g_HandwheelFollowVelocity = 0, g_HandwheelFollowSent = 0;
int32_t g_HandwheelFollowSlow = 0, g_HandwheelFollowFast = 0;

namespace manual {

namespace {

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
constexpr char kAxisLower[] = "xyzu";
constexpr char kAxisUpper[] = "XYZU";
// Distance of one count of the step selector's widths 0.01, 0.1, 1.0 mm.
constexpr int32_t kStepDistance[3] = {10, 100, 1000};

// The step of state 505 switched the spindle off through its event, which
// the settle state then leaves in place.
bool g_SpindleOffRaised = false;
uint32_t g_StepStart = 0;     // g_HandwheelStepStart
int32_t g_StepDistance = 0;   // g_HandwheelStepDistance

// When a velocity state began to wait for its reply.
struct Wait {
    int32_t state = -1;
    int64_t since = 0;
} g_Wait;

HandwheelBlock& H() { return HandwheelInput; }
int32_t& Wheel() { return HandwheelInput.wheelCount[0]; }
int Axis() { return g_JogAxis & 3; }
const AxisParams& AxisOf(int axis) { return kAxes[axis & 3]; }

void SendLine(const char* line)
{
    g_ReplyLineReceived = 0;
    Send(line);
}

// The position query of the jog axis; the reply flag stays as it is.
void QueryPosition() { QueryAxisUpper(Axis()); }

void Log(const char* text) { ProtocolLog(QString::fromUtf8(text)); }

bool SoftLimitAxis() { return g_SoftLimitsActive && g_JogAxis >= 0 && g_JogAxis <= 2; }

int32_t UpperLimit() { return Param(AxisOf(g_JogAxis).upper); }
int32_t LowerLimit() { return Param(AxisOf(g_JogAxis).lower); }

// The axis has reached or passed the limit it moves towards.
bool AtLimitAhead()
{
    const int32_t p = MachinePos(g_JogAxis);
    return g_JogPositive ? p >= UpperLimit() : p <= LowerLimit();
}

void ComputeRampSteps()
{
    for (int axis = 0; axis < 4; ++axis) {
        const int32_t max = Param(kAxes[axis].max);
        const int32_t ramp = Param(kAxes[axis].ramp);
        // A ramp time of 0 means no ramp: the whole speed in one pass.
        JoyRampStep[axis] = ramp > 0 ? int32_t(10LL * max / ramp) : max;
    }
}

// `from` moved towards `to` by at most `change`.
int32_t Towards(int32_t from, int32_t to, int64_t change)
{
    if (change < 0)
        change = 0;
    if (to > from)
        return int32_t(std::min<int64_t>(to, int64_t(from) + change));
    return int32_t(std::max<int64_t>(to, int64_t(from) - change));
}

void SendVelocity(int32_t velocity)
{
    Format(g_PreMoveLine, "!%c%ld\r", kAxisUpper[Axis()], long(velocity));
    SendLine(g_PreMoveLine);
}

// A velocity state whose reply is lost: the axis must not keep following.
void VelocityTimeout()
{
    Send("@B\r");
    Send("@M1\r");
    g_HandwheelTargetVelocity = g_HandwheelSentVelocity = 0;
    g_HandwheelFollowVelocity = g_HandwheelFollowSent = 0;
    g_HandwheelLimitStop = 0;
    Wheel() = 0;
    ShowMachineBusy(0);
    EnableJogButtons();
    g_ManualState = MAN_READY;
    ShowErrorMessage(100, 0, 0);
}

bool InVelocityState()
{
    const int32_t s = g_ManualState;
    return (s > HW_CONT_START && s <= HW_CONT_END) || (s > HW_FOLLOW_START && s <= HW_FOLLOW_END);
}

// Waits for `flag`; in a velocity state at most TOP.
bool Arrived(int32_t flag)
{
    if (flag)
        return true;
    if (!InVelocityState())
        return false;
    if (g_Wait.state != g_ManualState) {
        g_Wait.state = g_ManualState;
        g_Wait.since = Now();
    } else if (Now() - g_Wait.since > Param(P_TOP)) {
        VelocityTimeout();
    }
    return false;
}
bool Reply() { return Arrived(g_ReplyLineReceived); }
bool Position() { return Arrived(g_PositionAnswerReceived); }

void StoreIntoWorkOffset()
{
    ManualView* v = View();
    if (!v || !v->workOffsetsShown)
        return;
    StoreNullpunkt(g_SelectedZeroPoint);
    ShowNullpunkteInManualPanel();
    TakeZeroFromParameters();
}

void ZeroZ() { SetZeropoint(Param(P_HRTOOLLIFT) ? 4 : 24); }

// ---- 500, 501: settle and the handwheel's READY ----------------------------

void Settle()
{
    if (Now() - ManualStateTime <= 350)
        return;
    HandwheelBlock& h = H();
    Wheel() = 0;
    h.feedOverrideSteps = 0;
    h.spindleOverrideSteps = 0;
    h.homingEvent = h.startEvent = h.gotoZeroEvent = h.probeEvent = h.stopEvent = h.coolantEvent = false;
    if (!g_SpindleOffRaised)
        h.spindleEvent = false;
    g_SpindleOffRaised = false;
    g_ManualState = HW_READY;
}

void HandwheelReadyState()
{
    HandwheelBlock& h = H();
    ManualView* v = View();
    if (h.mode != h.previousMode) {
        h.previousMode = h.mode;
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
        h.previousStep = h.step;
        if (v)
            v->ShowHandwheelStep(h.step);
    }
    if (h.axis != h.previousAxis) {
        Log("Handrad Achse");
        h.previousAxis = h.axis;
        if (v)
            v->ShowHandwheelAxis(h.axis);
    }
    if (h.stopEvent) {
        Log("Handrad Stop");
        h.stopEvent = false;
        g_ManualState = HW_LEAVE;
    }
    if (Wheel() != 0)
        g_ManualState = h.mode == 1 ? HW_CONT_START : HW_STEP_START;
    if (h.homingEvent || h.startEvent) {
        // Both stay set: the main window's key timer starts homing or the
        // job from them once manual mode has ended.
        g_ManualState = HW_LEAVE;
        Log("Handrad Ref oder Start");
    }
    if (h.zeroAllEvent) {
        Log("Handrad Set0");
        h.zeroAllEvent = false;
        SetZeropoint(Param(P_HRTOOLLIFT) ? 0 : 20);
        StoreIntoWorkOffset();
        ShowAllAxes();
    }
    if (h.zeroZEvent) {
        Log("Handrad Set0Z");
        h.zeroZEvent = false;
        ZeroZ();
        StoreIntoWorkOffset();
        ShowAllAxes();
    }
    if (h.zeroAxisEvent) {
        Log("Handrad SetAx0");
        h.zeroAxisEvent = false;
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
        h.gotoZeroEvent = false;
        if (Param(P_HRPARK))
            MoveTo(5);
        else
            MoveTo(h.axis == 3 ? 10 : 9);
    }
    if (h.coolantEvent) {
        Log("Handrad Kühlung");
        if (v)
            v->ToggleCoolantBox();
        h.coolantEvent = false;
    }
    if (h.spindleEvent) {
        Log("Handrad Spindel");
        h.spindleEvent = false;
        if (v)
            v->ToggleSpindleBox();
        g_ManualState = HW_SPINDLE;
    }
    if (h.spindleOverrideSteps != 0)
        g_ManualState = HW_SPINDLE;
    if (h.probeEvent) {
        Log("Handrad Surfaceblock");
        h.probeEvent = false;
        MoveTo(20);
    }
    if (!g_HandwheelPresent)
        g_ManualState = HW_LEAVE;
    if (!v || !v->HandwheelPageShown())
        g_ManualState = MAN_READY;
    SendPendingZeroPoint();
}

// ---- 505, 506: spindle value ------------------------------------------------

void SpindleValue()
{
    HandwheelBlock& h = H();
    if (g_SpindleOn && Param(P_UL) == 0) {
        int32_t& count = h.spindleOverrideSteps;
        if (count > 0) {
            --count;
            g_HandwheelSpindleValue = std::min(g_HandwheelSpindleValue + 4, int32_t(255));
        } else if (count < 0) {
            ++count;
            g_HandwheelSpindleValue -= 4;
            if (g_HandwheelSpindleValue <= 0) {
                // Turned down to nothing: the spindle goes off through its key.
                g_HandwheelSpindleValue = 0;
                h.spindleEvent = true;
                g_SpindleOffRaised = true;
            }
        }
        char line[MAN_LINE_SIZE];
        Format(line, "$D%ld\r", long(g_HandwheelSpindleValue));
        ManualWatchdog(0);
        SendLine(line);
    } else {
        h.spindleOverrideSteps = 0;
        g_ReplyLineReceived = 1;
    }
    ManualStateTime = Now();
    if (h.spindleOverrideSteps == 0)
        g_ManualState = HW_SPINDLE_WAIT;
}

// ---- 540..551: continuous mode ----------------------------------------------

void ContinuousStart()
{
    HandwheelBlock& h = H();
    g_JogAxis = h.axis;
    ComputeRampSteps();
    g_JogPositive = Wheel() > 0;
    if (g_JogAxis < 0 || g_JogAxis > 3 || (g_JogAxis == 3 && !g_Has4thAxis)) {
        Wheel() = 0;
        g_ManualState = HW_READY;
        return;
    }
    if (SoftLimitAxis()) {
        const int32_t p = MachinePos(g_JogAxis);
        const bool close = g_JogPositive ? UpperLimit() - p < 300 : p - LowerLimit() < 300;
        if (close) {
            g_ManualState = HW_LIMIT_MOVE;
            return;
        }
    }
    DisableJogButtons();
    SendLine("@M4\r");
    g_ManualState = 541;
    g_HandwheelTargetVelocity = 0;
    // Differs from the target so that the first pass sends a line.
    g_HandwheelSentVelocity = 1;
    g_HandwheelLimitStop = 0;
    const int32_t fast = Param(AxisOf(g_JogAxis).fast);
    g_HandwheelVelocityStep = fast / 200;
    g_HandwheelMaxVelocity = fast;
}

void ContinuousVelocity()
{
    int32_t& target = g_HandwheelTargetVelocity;
    const int32_t count = Wheel();
    if (count != 0) {
        target = int32_t(std::clamp<int64_t>(int64_t(target) + int64_t(g_HandwheelVelocityStep) * count, INT32_MIN,
                                             INT32_MAX));
        // Turning back slows the axis down to standstill, never reverses it.
        if (g_JogPositive)
            target = std::clamp(target, int32_t(0), g_HandwheelMaxVelocity);
        else
            target = std::clamp(target, -g_HandwheelMaxVelocity, int32_t(0));
    }
    Wheel() = 0;
    ClampHandwheelVelocity();
    if (target == g_HandwheelSentVelocity) {
        ManualStateTime = Now();
    } else if (Now() - ManualStateTime > 10) {
        const int64_t change = (Now() - ManualStateTime) * JoyRampStep[Axis()] / 10;
        const int32_t velocity = Towards(g_HandwheelSentVelocity, target, change);
        SendVelocity(velocity);
        ManualStateTime = Now();
        g_HandwheelSentVelocity = velocity;
    }
    g_ManualState = target == 0 && g_HandwheelSentVelocity == 0 ? 547 : 543;
}

void ContinuousStopTest()
{
    HandwheelBlock& h = H();
    if (h.stopEvent || g_HandwheelLimitStop || h.mode == 0 || h.step != h.previousStep ||
        h.axis != h.previousAxis) {
        Log("Handrad Contmode Stop");
        h.stopEvent = false;
        g_HandwheelLimitStop = 0;
        g_HandwheelTargetVelocity = 0;
    }
}

// ---- 560..569: step moves ---------------------------------------------------

void StepStart()
{
    HandwheelBlock& h = H();
    g_JogAxis = h.axis;
    ComputeRampSteps();
    if (g_JogAxis < 0 || g_JogAxis > 3 || (g_JogAxis == 3 && !g_Has4thAxis)) {
        Wheel() = 0;
        g_ManualState = HW_READY;
        return;
    }
    DisableJogButtons();
    SendLine("@M1\r");
    g_ManualState = 561;
    g_JogPositive = Wheel() > 0;
    ShowMachineBusy(1);
    g_StepStart = uint32_t(Now());
}

bool FastWheel() { return std::abs(H().wheelSpeed) > 20; }

void StepMove()
{
    HandwheelBlock& h = H();
    if (h.step < 0 || h.step > 2 || FastWheel()) {
        ManualStateTime = Now() - 11;
        g_ManualState = HW_FOLLOW_START;
        return;
    }
    int32_t distance = kStepDistance[h.step];
    if (Wheel() > 0) {
        --Wheel();
    } else {
        ++Wheel();
        distance = -distance;
    }
    int slot = 80;
    if (SoftLimitAxis()) {
        const int32_t p = MachinePos(g_JogAxis);
        // A limit already passed gives no room: the wheel never moves the
        // axis the other way.
        if (g_JogPositive) {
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
    if (distance == 0) {
        ShowMachineBusy(0);
        EnableJogButtons();
        Wheel() = 0;
        g_ManualState = HW_READY;
        return;
    }
    g_StepDistance = distance;
    Format(g_PreMoveLine, "$E%d,%c%ld\r", slot + Axis(), kAxisLower[Axis()], long(distance));
    g_ControlEvent[1] = 0;
    SendLine(g_PreMoveLine);
    g_ManualState = 562;
}

void StepNext()
{
    if (Wheel() != 0) {
        if (Now() - int64_t(g_StepStart) > 300 || FastWheel()) {
            g_ManualState = HW_FOLLOW_START;
        } else {
            Wheel() = std::clamp(Wheel(), int32_t(-1), int32_t(1));
            g_ManualState = 561;
        }
        if (SoftLimitAxis() && AtLimitAhead())
            g_ManualState = 568;
    } else {
        QueryPosition();
        g_ManualState = 568;
    }
}

// ---- 570..581: speed following -----------------------------------------------

void FollowStart()
{
    DisableJogButtons();
    SendLine("@M4\r");
    const AxisParams& a = AxisOf(g_JogAxis);
    const int32_t slow = Param(a.slow);
    const int32_t fast = Param(a.fast);
    g_HandwheelFollowSlow = slow;
    switch (H().step) {
    case 0: g_HandwheelFollowFast = slow; break;
    case 1: g_HandwheelFollowFast = slow + (fast - slow) / 2; break;
    default: g_HandwheelFollowFast = fast; break;
    }
    // Every run ramps up from standstill, whatever the last run left behind.
    g_HandwheelFollowSent = 0;
    g_ManualState = 571;
}

void FollowVelocity()
{
    HandwheelBlock& h = H();
    if (h.stopEvent)
        h.wheelSpeed = 0;
    const int64_t speed = std::clamp(h.wheelSpeed, int32_t(-500), int32_t(500));
    const int64_t scale = g_HandwheelFollowSent == 0 ? g_HandwheelFollowSlow : g_HandwheelFollowFast;
    g_HandwheelFollowVelocity = int32_t(speed * scale / 500);
    if (SoftLimitAxis() && AtLimitAhead())
        g_HandwheelFollowVelocity = 0;
    ClampHandwheelVelocityFast();
    if (g_HandwheelFollowVelocity != g_HandwheelFollowSent && Now() - ManualStateTime > 10) {
        const int64_t ramp = JoyRampStep[Axis()];
        const int64_t change = g_HandwheelFollowSent == 0 ? ramp : (Now() - ManualStateTime) * ramp / 10;
        const int32_t velocity = Towards(g_HandwheelFollowSent, g_HandwheelFollowVelocity, change);
        SendVelocity(velocity);
        Wheel() = 0;
        ManualStateTime = Now();
        g_HandwheelFollowSent = velocity;
    }
    g_ManualState = 573;
}

// ---- 590..595: onto the soft limit ------------------------------------------

void LimitMove()
{
    DisableJogButtons();
    const int axis = Axis();
    const int32_t target = g_JogPositive ? UpperLimit() : LowerLimit();
    Format(g_PreMoveLine, "$E%d,%c%ld\r", 84 + axis, kAxisUpper[axis], long(target));
    g_ControlEvent[1] = 0;
    SendLine(g_PreMoveLine);
    g_ManualState = 591;
}

// ---- 599: leave -----------------------------------------------------------------

void Leave()
{
    HandwheelBlock& h = H();
    Wheel() = 0;
    h.spindleOverrideSteps = 0;
    h.previousMode = h.mode;
    h.previousStep = h.step;
    h.previousAxis = h.axis;
    if (ManualView* v = View())
        v->HideHandwheelPage(false);
    g_ManualState = MAN_READY;
    LeaveManual();
}

void Step()
{
    HandwheelBlock& h = H();
    switch (g_ManualState) {
    case HW_SETTLE: Settle(); break;
    case HW_READY: HandwheelReadyState(); break;
    case HW_SPINDLE: SpindleValue(); break;
    case HW_SPINDLE_WAIT:
        if (Now() - ManualStateTime > 200 && g_ReplyLineReceived)
            g_ManualState = HW_SETTLE;
        break;

    case HW_CONT_START: ContinuousStart(); break;
    case 541:
        if (Reply()) {
            SendLine("!G99\r");
            g_ManualState = 542;
            ShowMachineBusy(1);
            ManualStateTime = Now() - 20;
        }
        break;
    case 542:
        if (Reply())
            ContinuousVelocity();
        break;
    case 543:
        if (Reply()) {
            QueryPosition();
            g_ManualState = 544;
        }
        break;
    case 544:
        ContinuousStopTest();
        if (Position()) {
            ShowAxisPosition(Axis());
            g_ManualState = 542;
        }
        break;
    case 547:
        if (Reply()) {
            QueryPosition();
            g_ManualState = 548;
        }
        break;
    case 548:
        if (Position()) {
            ShowAxisPosition(Axis());
            SendLine("@X\r");
            g_ManualState = 549;
        }
        break;
    case 549:
        if (Reply()) {
            if (g_MachineBusy) {
                g_ManualState = 547;
            } else {
                QueryPosition();
                g_ManualState = 550;
            }
        }
        break;
    case 550:
        if (Position()) {
            ShowAxisPosition(Axis());
            SendLine("@M1\r");
            g_ManualState = 551;
            ManualStateTime = Now();
            ShowMachineBusy(0);
        }
        break;
    case 551:
        if (Reply() && Now() - ManualStateTime > 300) {
            EnableJogButtons();
            g_ManualState = HW_SETTLE;
        }
        break;

    case HW_STEP_START: StepStart(); break;
    case 561:
        if (Reply() && Now() - int64_t(g_StepStart) > 100)
            StepMove();
        break;
    case 562:
        if (Reply()) {
            SendLine("@X\r");
            g_ManualState = 563;
        }
        break;
    case 563:
        if (Reply()) {
            if (!g_MachineBusy && g_ControlEvent[1]) {
                g_ManualState = 565;
            } else {
                g_ReplyLineReceived = 0;
                QueryPosition();
                g_ManualState = 564;
            }
        }
        break;
    case 564:
        if (Position()) {
            ShowAxisPosition(Axis());
            g_ManualState = 562;
        }
        break;
    case 565:
        QueryPosition();
        g_ManualState = 566;
        break;
    case 566:
        if (Position()) {
            ShowAxisPosition(Axis());
            g_ManualState = 567;
        }
        break;
    case 567: StepNext(); break;
    case 568:
        if (Position()) {
            ShowAxisPosition(Axis());
            SendLine("@M1\r");
            g_ManualState = 569;
            ShowMachineBusy(0);
            ManualStateTime = Now();
        }
        break;
    case 569:
        if (Reply() && Now() - ManualStateTime > 100) {
            EnableJogButtons();
            Wheel() = 0;
            g_ManualState = HW_READY;
        }
        break;

    case HW_FOLLOW_START: FollowStart(); break;
    case 571:
        if (Reply()) {
            SendLine("!G99\r");
            g_ManualState = 572;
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
            g_ManualState = 574;
        }
        break;
    case 574:
        if (Position()) {
            ShowAxisPosition(Axis());
            SendLine("@X\r");
            g_ManualState = 575;
        }
        break;
    case 575:
        if (Reply()) {
            if (g_MachineBusy) {
                g_ManualState = 572;
            } else {
                Wheel() = 0;
                g_ManualState = 580;
            }
        }
        break;
    case 580:
        SendLine("@M1\r");
        g_ManualState = HW_FOLLOW_END;
        ShowMachineBusy(0);
        ManualStateTime = Now();
        break;
    case HW_FOLLOW_END:
        if (Reply() && Now() - ManualStateTime > 100) {
            EnableJogButtons();
            Wheel() = 0;
            h.spindleOverrideSteps = 0;
            h.spindleEvent = false;
            g_ManualState = HW_READY;
        }
        break;

    case HW_LIMIT_MOVE: LimitMove(); break;
    case 591:
        if (Reply()) {
            SendLine("@X\r");
            g_ManualState = 592;
        }
        break;
    case 592:
        if (Reply()) {
            g_ReplyLineReceived = 0;
            QueryPosition();
            g_ManualState = !g_MachineBusy && g_ControlEvent[1] ? 594 : 593;
        }
        break;
    case 593:
    case 594:
        if (Position()) {
            ShowAxisPosition(Axis());
            g_ManualState = g_ManualState == 593 ? 591 : 595;
        }
        break;
    case 595:
        if (Reply() && Now() - ManualStateTime > 100) {
            EnableJogButtons();
            g_ManualState = HW_SETTLE;
        }
        break;

    case HW_LEAVE: Leave(); break;
    default: break;
    }
}

} // namespace

void HandwheelGroup()
{
    const int32_t before = g_ManualState;
    Step();
    // A wait is timed from the tick its state was entered.
    if (g_ManualState != before)
        g_Wait.state = -1;
}

void HandwheelEntry()
{
    if (g_HandwheelPresent)
        g_HandwheelSpindleValue = std::min(SpindleSpeedToPwm(Param(P_SDREH)), 255);
}

void HandwheelReady()
{
    ManualView* v = View();
    // Without a handwheel the page (shown last time, say) must not enter a
    // group that ends manual mode at once.
    if (!g_HandwheelPresent || !v)
        return;
    HandwheelBlock& h = H();
    if (Wheel() != 0 || h.mode != h.previousMode || h.step != h.previousStep || h.axis != h.previousAxis ||
        h.probeEvent) {
        h.previousMode = h.previousStep = h.previousAxis = -1;
        Wheel() = 0;
        v->ShowHandwheelPage();
    }
    if (v->HandwheelPageShown()) {
        ManualStateTime = Now();
        g_ManualState = HW_SETTLE;
    }
}

void ResetHandwheel()
{
    g_HandwheelSpindleValue = 0;
    for (int32_t& r : JoyRampStep)
        r = 0;
    g_HandwheelTargetVelocity = g_HandwheelSentVelocity = 0;
    g_HandwheelVelocityStep = g_HandwheelMaxVelocity = g_HandwheelLimitStop = 0;
    g_HandwheelFollowVelocity = g_HandwheelFollowSent = 0;
    g_HandwheelFollowSlow = g_HandwheelFollowFast = 0;
    g_SpindleOffRaised = false;
    g_StepStart = 0;
    g_StepDistance = 0;
    g_Wait = Wait();
}

} // namespace manual

using namespace manual;

int32_t GetHandwheelSpindleValue() { return g_HandwheelPresent ? g_HandwheelSpindleValue : -1; }

void ClampHandwheelVelocity()
{
    if (!SoftLimitAxis())
        return;
    int32_t& t = g_HandwheelTargetVelocity;
    const int64_t b = g_HandwheelVelocityStep;
    const int64_t d = std::max<int64_t>(std::llabs(int64_t(t)) * Param(AxisOf(g_JogAxis).ramp) / 1000, 2000);
    const int64_t p = MachinePos(g_JogAxis);
    const int64_t u = UpperLimit();
    const int64_t l = LowerLimit();
    if (t > 0) {
        if (p >= u)
            t = 0;
        else if (p > u - 100)
            g_HandwheelLimitStop = 1;
        else if (p > u - 300 && t > b)
            t = int32_t(b);
        else if (p > u - d && t > 5 * b)
            t = int32_t(5 * b);
    } else {
        if (p <= l)
            t = 0;
        else if (p < l + 100)
            g_HandwheelLimitStop = 1;
        else if (p < l + 300 && t < -b)
            t = int32_t(-b);
        else if (p < l + d && t < -5 * b)
            t = int32_t(-5 * b);
    }
}

void ClampHandwheelVelocityFast()
{
    if (!SoftLimitAxis())
        return;
    int32_t& v = g_HandwheelFollowVelocity;
    const int64_t b = g_HandwheelFollowFast / 500;
    const int64_t d = std::max<int64_t>(std::llabs(int64_t(v)) * Param(AxisOf(g_JogAxis).ramp) / 1000, 2000);
    const int64_t p = MachinePos(g_JogAxis);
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
    if (g_DrivesNotReady) {
        // The common exit reports it and ends manual mode.
        g_ControllerStatus = 14;
        return;
    }
    panel.EndActivePageFunction();
    ClearRunCounters(false);
    if (!g_HandwheelPresent) {
        panel.HideHandwheelPage(false);
    } else if (panel.HandwheelPageShown()) {
        panel.HideHandwheelPage(true);
        ProtocolLog(QStringLiteral("Handrad Dialog aus"));
    } else {
        // READY takes the count as activity, shows the selectors afresh and
        // enters the handwheel's READY.
        HandwheelInput.wheelCount[0] = 1;
        panel.ShowHandwheelPage();
        ProtocolLog(QStringLiteral("Handrad Dialog ein"));
    }
}
