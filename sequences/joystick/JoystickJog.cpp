// Mode 10's state machine: the entry, the joystick's velocity passes, its
// zero choice and stop, the offline jog, the 3D mouse's ramped loop and the
// leave sequence, with the watchdog and the controller statuses after each
// step.
#include "JoystickJog.h"
#include "ProgramRoot.h"

#include <climits>
#include <cstdio>

#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "core/UnitConvert.h"
#include "core/WorkOffsets.h"
#include "core/ZeroPoint.h"
#include "link/LinkState.h"
#include "sequences/JogFrame.h"
#include "sequences/SequenceSupport.h"
#include "sequences/jobrun/JobRun.h"
#include "link/MachineFacts.h"
#include "core/MachineStatusView.h"

JoystickJog& TheJoystickJog()
{
    return ProgramRoot::Current().Part<JoystickJog>();
}

// Button numbers other than 1 and 2 are ignored. The flags hold the present state, not an event,
// so a press that begins and ends between two ticks goes unnoticed by the state machine.
void NoteJoystickButton(int button, bool pressed)
{
    if (button == 1)
        TheJoystickJog().reading.button1 = pressed;
    else if (button == 2)
        TheJoystickJog().reading.button2 = pressed;
}

void NoteJoystickStick(int32_t x, int32_t y)
{
    TheJoystickJog().reading.x = x;
    TheJoystickJog().reading.y = y;
}

// Writes the same x and y fields as NoteJoystickStick, so the offline jog, which reads only x, y
// and the buttons, works from either device.
void NoteMouseAxes(int32_t x, int32_t y, int32_t z, int32_t u)
{
    JoystickReadings& reading = TheJoystickJog().reading;
    reading.x = x;
    reading.y = y;
    reading.z = z;
    reading.u = u;
}

const JoystickReadings& JoystickReading() { return TheJoystickJog().reading; }


namespace {

JoystickJog& J() { return TheJoystickJog(); }
JoystickJogView* View() { return J().panel.view(); }

// A ramp-limited 3D-mouse axis keeps this as its last reading, so that the
// next pass computes again whatever the device reads, and the axis does not
// count as centred while it ramps.
constexpr int32_t kRamping = INT32_MIN;

int32_t MachinePos(int axis) { return MachinePosition(axis); }

// The limits are inclusive and match JoystickVelocity: with JSMIN 10 the readings -10 to 10 are
// centred and give velocity 0, while 11 is the first that moves an axis.
bool Centred(int32_t reading)
{
    const int32_t dead = Param(P_JSMIN);
    return reading >= -dead && reading <= dead;
}

void Send(const char* line) { Controller().Tell(line); }

// The old answer is forgotten before the line goes out. Otherwise the following Replied could be
// satisfied by the reply to an earlier line, or a quick reply to this one could be thrown away.
void SendForReply(const char* line)
{
    Controller().Forget();
    JoystickWatchdog(0);
    Send(line);
}

void SendForPosition(const char* line)
{
    Controller().ForgetPosition();
    JoystickWatchdog(0);
    Send(line);
}

// Asking can change the state: the watchdog handed over switches to the offline jog or finishes
// the leave sequence when the limit P_TOP runs out. Callers therefore set the next state only when
// this returns true.
bool Replied() { return Controller().Await(Param(P_TOP), JoystickWatchdog); }

bool PositionArrived() { return JogAnswered(Controller().PositionAnswered(), JoystickWatchdog); }

// Builds lines such as "!X-250" with a carriage return. The longest 32-bit value takes 11
// characters, so with the mark, the letter, the return and the terminator 15 of the 24 bytes are
// used.
void SendVelocity(char letter, int32_t velocity)
{
    char line[24];
    std::snprintf(line, sizeof line, "!%c%ld\r", letter, static_cast<long>(velocity));
    SendForReply(line);
}

void Hint(int id)
{
    if (View())
        View()->SetHint(GetText(6, id));
}

// The flag is kept even without a view, because the stop handler registered in InstallJoystickJog
// reads it to decide whether there is a motion to end.
void StopEnabled(bool enabled)
{
    J().stopOffered = enabled;
    if (View())
        View()->SetStopEnabled(enabled);
}

// --- entry -----------------------------------------------------------------------------

QString FourthAxisLetter()
{
    switch (Param(P_X4PROG)) {
    case 1: return QStringLiteral("V");
    case 2: return QStringLiteral("W");
    case 3: return QStringLiteral("A");
    case 4: return QStringLiteral("B");
    case 5: return QStringLiteral("C");
    default: return QStringLiteral("U");
    }
}

// Runs on the first tick in JOY_IDLE and picks one of three ways on: the 3D mouse loop, the
// joystick loop or the offline jog. Nothing is sent to the controller yet; that begins with the
// state chosen here.
void Entry()
{
    // Fixed for the whole run, since state 27 uses it after a stop to choose between the two
    // loops; a changed P_JSTCK takes effect at the next entry.
    J().mouseRun = Param(P_JSTCK) == 4;
    JoystickWatchdog(0);
    J().panel.Create();
    Controller().Forget();
    Controller().ForgetEvent(4);
    // States 6 and 104 wait for this flag to be cleared by TakeJoystickPanelPending, so no
    // velocity is sent before the panel with its Stop button is due to be shown.
    J().panelPending = true;
    StopEnabled(false);
    J().stopLatch = false;
    J().button2Since = 0;
    if (Param(P_JSNR) <= Param(P_JSMIN))
        ProtocolLogF("Joystick range JSNR %d not above the dead zone JSMIN %d: no axis moves", Param(P_JSNR),
                     Param(P_JSMIN));
    if (J().mouseRun) {
        ProtocolLog(QStringLiteral("Joystick move 3D"));
        Hint(130);
        if (View())
            View()->ShowMouseLayout(TheMachineState().has4thAxis ? FourthAxisLetter() : QString());
        for (int axis = 0; axis < 4; ++axis)
            ShowJoystickAxisPosition(axis);
        // Twice: the lock stays, and the new panel's button shows it.
        for (int axis = 0; axis < 4; ++axis)
            if (J().axisLock[axis]) {
                ToggleJoystickAxisLock(axis);
                ToggleJoystickAxisLock(axis);
            }
        J().state = JOY_MOUSE_FOLLOW;
        return;
    }
    ProtocolLog(QStringLiteral("Joystick move"));
    // The hints 38 to 44 belong to the zero choices 0 to 6. The choice is not reset at entry, so
    // the text shows whatever an earlier run left selected.
    Hint(38 + J().zeroChoice);
    if (View())
        View()->ShowJoystickLayout();
    for (int axis = 0; axis < 3; ++axis)
        ShowJoystickAxisPosition(axis);
    J().state = TheConnectionStatus().linkOffline ? JOY_OFFLINE : JOY_FOLLOW;
}

// --- joystick --------------------------------------------------------------------------

// Sends the axis's velocity when its reading changed; the reading is kept in
// any case.
void JoystickPass(int slot, char letter, int32_t reading, int fastParam)
{
    if (reading != J().lastInput[slot]) {
        if (!Centred(reading))
            StopEnabled(true);
        // A return into the dead zone has to be sent as well, as velocity 0, because the
        // controller keeps an axis at its last velocity until told otherwise.
        SendVelocity(letter, JoystickVelocity(reading, Param(fastParam)));
    }
    J().lastInput[slot] = reading;
}

void StoreZero(int param, int32_t value, bool log)
{
    // Read before the write, as the log entry needs the value that is about to be replaced.
    const int32_t old = Param(param);
    ChangeSettings().Value(param, value);
    if (log)
        LogParameterChange(param, old, value);
}

// The joystick's zero choice applied to the machine position; offline
// nothing is logged or handed on.
void ApplyZeroChoice(bool online)
{
    const int32_t x = TheMachineState().machinePosX, y = TheMachineState().machinePosY, z = TheMachineState().machinePosZ;
    struct Row {
        bool ux, uy, uz, park;
    };
    // Indexed by the zero choice: 0 stores X, Y and Z, 1 stores X and Y, 2 to 4 store a single
    // axis, 5 stores the position in PX, PY and PZ, and 6 stores nothing.
    static constexpr Row kChoices[7] = {
        {true, true, true, false},  {true, true, false, false}, {true, false, false, false},
        {false, true, false, false}, {false, false, true, false}, {false, false, false, true},
        {false, false, false, false},
    };
    // A choice outside 0 to 6 falls back to row 6, so it can neither read past the table nor
    // overwrite a zero.
    const Row& row = kChoices[J().zeroChoice >= 0 && J().zeroChoice <= 6 ? J().zeroChoice : 6];
    if (row.ux)
        StoreZero(P_UX, x, online);
    if (row.uy)
        StoreZero(P_UY, y, online);
    if (row.uz)
        StoreZero(P_UZ, z, online);
    if (row.park) {
        StoreZero(P_PX, x, online);
        StoreZero(P_PY, y, online);
        StoreZero(P_PZ, z, online);
    }
    if (row.ux || row.uy || row.uz || row.park)
        ChangeSettings().Changed();
    if (online) {
        // Choice 5 writes only PX, PY and PZ and leaves the workpiece zero alone, so it does not
        // mark the zero point as changed.
        if (row.ux || row.uy || row.uz)
            MarkZeroPointChanged();
        if (Param(P_USEMULTIPLE0)) {
            StoreNullpunkt(TheWorkOffsets().selectedZeroPoint);
            TakeZeroFromParameters();
        }
    }
    for (int axis = 0; axis < 3; ++axis)
        ShowJoystickAxisPosition(axis);
    Hint(45);
}

// States 20 and 34: each release of button 2 steps the choice down, button 1
// pressed while button 2 is held applies it.
void ZeroChoice(bool online, int32_t back, int32_t applied)
{
    if (!TheJoystickJog().reading.button2) {
        // Successive releases run through 6, 5, 4, 3, 2, 1, 0 and back to 6. The state was entered
        // with button 2 held, so finding it up means exactly one release.
        J().zeroChoice = J().zeroChoice <= 0 ? 6 : J().zeroChoice - 1;
        Hint(38 + J().zeroChoice);
        J().state = back;
    } else if (TheJoystickJog().reading.button1) {
        ApplyZeroChoice(online);
        J().state = applied;
    }
}

// Waits until both buttons are up. With button 2 still held, JOY_CHOOSE would open the choice
// again at once and its release would step it; button 1 still held would turn the stick's Y travel
// into Z travel. Choice 6 then makes a further press of button 1 store nothing.
void ZeroChoiceDone(int32_t back)
{
    if (TheJoystickJog().reading.button1 || TheJoystickJog().reading.button2)
        return;
    J().zeroChoice = 6;
    Hint(44);
    J().state = back;
}

// Each visit adds nine times the raw reading to the stored position, without taking off the dead
// zone: a reading of 20 adds 180, shown as 0.180 before unit conversion. The simulated speed
// therefore follows the tick rate, not the speed parameters.
void SimulateAxis(int axis, int32_t reading)
{
    if (!Centred(reading))
        NoteMachinePosition(axis, MachinePos(axis) + 9 * reading);
    ShowJoystickAxisPosition(axis);
}

// Handles one state per tick; a state that is still waiting leaves J().state as it is and is asked
// again on the next tick. From JOY_CHOOSE a pass serves either X and Y or Z, reads back the
// positions concerned and returns to JOY_CHOOSE.
void JoystickStep()
{
    switch (J().state) {
    case 1:
        SendForReply("@M4\r");
        J().state = 2;
        break;
    case 2:
        // Answered is asked directly here, without the watchdog, so P_TOP sets no limit on this
        // wait.
        if (Controller().Answered()) {
            SendForReply("!G99\r");
            J().state = 6;
        }
        break;
    case 6:
        if (Replied() && !J().panelPending) {
            // What the stick reads at the start counts as already handled: a stick held over while
            // the panel opens moves nothing until its reading changes. Slot 2 belongs to Z, which
            // is driven by the Y reading.
            J().lastInput[0] = TheJoystickJog().reading.x;
            J().lastInput[1] = J().lastInput[2] = TheJoystickJog().reading.y;
            J().state = JOY_CHOOSE;
        }
        break;
    case JOY_CHOOSE: {
        // Z follows the Y reading only after X and Y came to an exact rest,
        // and goes on after button 1 is let go until Y rests again.
        const bool zPass = (TheJoystickJog().reading.button1 || J().lastInput[2] != 0) && J().lastInput[0] == 0 && J().lastInput[1] == 0;
        int32_t next = zPass ? JOY_Z_PASS : JOY_XY_PASS;
        // Only a stick centred in both directions withdraws Stop, opens the zero choice and lifts
        // the latch set by a stop.
        if (Centred(TheJoystickJog().reading.x) && Centred(TheJoystickJog().reading.y)) {
            StopEnabled(false);
            if (TheJoystickJog().reading.button2)
                next = JOY_ZERO_CHOICE;
            J().stopLatch = false;
        }
        // After a stop the latch holds the machine here until the stick has been centred once.
        // Without it, the slightest change of a stick still held over would send a new velocity
        // and start the axis again.
        J().state = J().stopLatch ? JOY_CHOOSE : next;
        break;
    }
    case JOY_XY_PASS:
        if (Replied()) {
            JoystickPass(0, 'X', TheJoystickJog().reading.x, P_GM1X);
            // JoystickPass sends nothing for an unchanged reading, and then SendForReply has not
            // restarted the watchdog. It is restarted here so that the next wait gets its own full
            // time.
            JoystickWatchdog(0);
            J().state = 11;
        }
        break;
    case 11:
        if (Replied()) {
            JoystickPass(1, 'Y', TheJoystickJog().reading.y, P_GM1Y);
            JoystickWatchdog(0);
            J().state = 12;
        }
        break;
    case 12:
        if (Replied()) {
            SendForPosition("@PX\r");
            J().state = 13;
        }
        break;
    case 13:
        if (PositionArrived()) {
            ShowJoystickAxisPosition(0);
            SendForPosition("@PY\r");
            J().state = 14;
        }
        break;
    case 14:
        if (PositionArrived()) {
            ShowJoystickAxisPosition(1);
            J().state = JOY_CHOOSE;
        }
        break;
    case JOY_Z_PASS:
        if (Replied()) {
            JoystickPass(2, 'Z', TheJoystickJog().reading.y, P_GM1Z);
            JoystickWatchdog(0);
            J().state = 16;
        }
        break;
    case 16:
        SendForPosition("@PZ\r");
        J().state = 17;
        break;
    case 17:
        if (PositionArrived()) {
            ShowJoystickAxisPosition(2);
            J().state = JOY_CHOOSE;
        }
        break;
    case JOY_ZERO_CHOICE: ZeroChoice(true, JOY_CHOOSE, 21); break;
    case 21: ZeroChoiceDone(JOY_CHOOSE); break;
    case JOY_STOP:
        // Forgotten before the stop is sent, so that state 24 waits for the event of this stop and
        // not for one left from an earlier motion.
        Controller().ForgetEvent(1);
        Send("@B\r");
        J().state = 24;
        break;
    case 24:
        if (Controller().Event(1)) {
            // The axes came to rest somewhere past the last position shown, so all three are
            // queried again, one at a time, before either loop goes on.
            SendForPosition("@PX\r");
            J().state = 25;
        }
        break;
    case 25:
        if (PositionArrived()) {
            ShowJoystickAxisPosition(0);
            SendForPosition("@PY\r");
            J().state = 26;
        }
        break;
    case 26:
        if (PositionArrived()) {
            ShowJoystickAxisPosition(1);
            SendForPosition("@PZ\r");
            J().state = 27;
        }
        break;
    case 27:
        if (PositionArrived()) {
            ShowJoystickAxisPosition(2);
            // A stop can cut in after a velocity line whose reply was not yet awaited. Counting it
            // as answered keeps the next Replied from waiting for it.
            Controller().TakeAsAnswered();
            StopEnabled(false);
            if (J().mouseRun) {
                // The 3D mouse goes on with its own loop, from rest: what it
                // reads now is taken as already answered.
                const int32_t readings[4] = {TheJoystickJog().reading.x, TheJoystickJog().reading.y, TheJoystickJog().reading.z, TheJoystickJog().reading.u};
                for (int axis = 0; axis < 4; ++axis) {
                    J().lastInput[axis] = readings[axis];
                    J().lastVelocity[axis] = 0;
                }
                J().state = JOY_MOUSE_LOOP;
            } else {
                J().stopLatch = true;
                J().state = JOY_CHOOSE;
            }
        }
        break;
    case JOY_OFFLINE: {
        // Button 1 turns the stick's Y travel into Z travel, as in the online loop; otherwise
        // states 31 and 32 move X and then Y.
        int32_t next = TheJoystickJog().reading.button1 ? 33 : 31;
        if (Centred(TheJoystickJog().reading.x) && Centred(TheJoystickJog().reading.y)) {
            StopEnabled(false);
            if (TheJoystickJog().reading.button2)
                next = JOY_OFFLINE_ZERO_CHOICE;
        }
        J().state = next;
        break;
    }
    case 31:
        SimulateAxis(0, TheJoystickJog().reading.x);
        J().state = 32;
        break;
    case 32:
        SimulateAxis(1, TheJoystickJog().reading.y);
        J().state = JOY_OFFLINE;
        break;
    case 33:
        SimulateAxis(2, TheJoystickJog().reading.y);
        // Stays with Z until Y is centred and button 1 is up. Leaving as soon as the button is
        // released would let the remaining deflection move the Y axis.
        if (Centred(TheJoystickJog().reading.y) && !TheJoystickJog().reading.button1)
            J().state = JOY_OFFLINE;
        break;
    case JOY_OFFLINE_ZERO_CHOICE: ZeroChoice(false, JOY_OFFLINE, 35); break;
    case 35: ZeroChoiceDone(JOY_OFFLINE); break;
    default: break;
    }
}

// --- leaving ---------------------------------------------------------------------------

void FinishLeaving()
{
    // The mode is popped together with the change to JOY_IDLE, because one more tick in that state
    // would run Entry and create a new panel.
    J().panel.Release();
    J().state = JOY_IDLE;
    Zustand(ZUSTAND_POP);
    ProtocolLog(QStringLiteral("Joystick move end"));
}

void LeaveStep()
{
    switch (J().state) {
    case JOY_LEAVE:
        // Offline no reply comes: the watchdog would send the closed panel's
        // mode into the offline jog for good.
        if (TheConnectionStatus().linkOffline) {
            FinishLeaving();
            break;
        }
        SendForReply("@X\r");
        J().state = 41;
        break;
    case 41:
        if (Replied()) {
            // A machine at rest needs no "@S"; state 42 then asks again about the reply to "@X"
            // instead of waiting for a new one.
            if (TheConnectionStatus().machineBusy)
                SendForReply("@S\r");
            J().loopTime = SequenceNow();
            J().state = 42;
        }
        break;
    case 42:
        if (Replied()) {
            J().loopTime = SequenceNow();
            J().state = 43;
        }
        break;
    case 43:
        // At least 50 ms lie between the reply seen in state 42 and "@M1", counted from the
        // loopTime set there.
        if (SequenceElapsed(J().loopTime, 50)) {
            SendForReply("@M1\r");
            J().state = 44;
        }
        break;
    case 44:
        if (Replied())
            FinishLeaving();
        break;
    default: break;
    }
}

// --- 3D mouse --------------------------------------------------------------------------

// One axis of the 3D mouse: scaled by its sensitivity and ramped from the
// velocity sent last, at most one ramp step per loop pass.
void MousePass(int axis, char letter, int32_t reading, int fastParam, int sensitivityParam)
{
    // A locked or absent axis is treated as reading 0 instead of being skipped. Locking an axis in
    // motion thus brings it down through the same ramp, and its final velocity 0 is still sent.
    if (J().axisLock[axis] || (axis == 3 && !TheMachineState().has4thAxis))
        reading = 0;
    if (reading == J().lastInput[axis])
        return;
    J().lastInput[axis] = reading;
    // The sensitivity is a percentage, so 50 halves the velocity. The product is formed in 64 bits
    // because velocity times percentage can exceed 32.
    int64_t v = int64_t(JoystickVelocity(reading, Param(fastParam))) * Param(sensitivityParam) / 100;
    const int64_t last = J().lastVelocity[axis];
    const int64_t step = J().rampStep[axis];
    // With a ramp step of 100, a last velocity of 0 and a target of 250, successive passes send
    // 100, 200 and 250. The first two leave kRamping behind, so the next pass computes again; the
    // third keeps the real reading, and an unchanged reading then sends nothing.
    if (v > last && v - last > step) {
        v = last + step;
        J().lastInput[axis] = kRamping;
    } else if (v < last && last - v > step) {
        v = last - step;
        J().lastInput[axis] = kRamping;
    }
    J().lastVelocity[axis] = static_cast<int32_t>(v);
    if (v != 0)
        StopEnabled(true);
    SendVelocity(letter, static_cast<int32_t>(v));
}

// While button 2 is held, hint 131 appears after about 0.3 s and is set again at that interval,
// since the start time is renewed each time. A release sets hint 130 again, even after a press too
// short to have changed it.
void Button2Hint()
{
    const uint32_t now = SequenceNow();
    if (TheJoystickJog().reading.button2) {
        if (J().button2Since == 0) {
            J().button2Since = now | 1u;  // 0 means "not held"
        } else if (SequenceElapsed(J().button2Since, 299)) {
            Hint(131);
            J().button2Since = now | 1u;
        }
    } else if (J().button2Since != 0) {
        J().button2Since = 0;
        Hint(130);
    }
}

// From state 105 on each axis takes three states: send the velocity, ask for the position, show
// it. X uses 105 to 107, Y 108 to 110, Z 111 to 113 and U 114 to 116; then 117 checks for rest and
// 118 waits out the period.
void MouseStep()
{
    switch (J().state) {
    case JOY_MOUSE_FOLLOW:
        SendForReply("@M4\r");
        J().state = 102;
        break;
    case 102:
        if (Replied()) {
            SendForReply("!G99\r");
            J().state = 104;
        }
        break;
    case 104:
        if (Replied() && !J().panelPending) {
            const int32_t readings[4] = {TheJoystickJog().reading.x, TheJoystickJog().reading.y, TheJoystickJog().reading.z, TheJoystickJog().reading.u};
            // A deflection present while the panel opens is taken as answered, with velocity 0 as
            // the starting point of the ramp, so no axis moves until its reading changes.
            for (int axis = 0; axis < 4; ++axis) {
                J().lastInput[axis] = readings[axis];
                J().lastVelocity[axis] = 0;
            }
            // Asked only after panelPending is cleared, because a panel not yet taken for display
            // has no modal loop to close. The loop state set below lasts only until
            // JoystickPanelClosed starts the leave sequence.
            if (View() && !View()->MouseReady())
                View()->CloseModal(false);
            J().state = JOY_MOUSE_LOOP;
        }
        break;
    case JOY_MOUSE_LOOP:
        Controller().TakeAsAnswered();
        // The period starts here and state 118 holds it to at least 50 ms, the time for which
        // JoystickRampSteps computes its steps. Changing one without the other would alter the
        // acceleration.
        J().loopTime = SequenceNow();
        J().state = 105;
        break;
    case 105:
        Button2Hint();
        if (Replied()) {
            MousePass(0, 'X', TheJoystickJog().reading.x, P_GM1X, P_JOY3DEMPX);
            J().state = 106;
        }
        break;
    case 108:
        if (Replied()) {
            MousePass(1, 'Y', TheJoystickJog().reading.y, P_GM1Y, P_JOY3DEMPY);
            J().state = 109;
        }
        break;
    case 111:
        if (Replied()) {
            MousePass(2, 'Z', TheJoystickJog().reading.z, P_GM1Z, P_JOY3DEMPZ);
            J().state = 112;
        }
        break;
    case 114:
        if (Replied()) {
            MousePass(3, 'U', TheJoystickJog().reading.u, P_X4GM1, P_JOY3DEMP4);
            J().state = 115;
        }
        break;
    case 106:
    case 109:
    case 112:
    case 115:
        if (Replied()) {
            static const char* const kQueries[] = {"@PX\r", "@PY\r", "@PZ\r", "@PU\r"};
            // The query states lie three apart, so 106, 109, 112 and 115 give the indexes 0 to 3.
            // Inserting a state into the loop breaks this and the similar sum for the position
            // states.
            SendForPosition(kQueries[(J().state - 106) / 3]);
            ++J().state;
        }
        break;
    case 107:
    case 110:
    case 113:
    case 116:
        if (PositionArrived()) {
            ShowJoystickAxisPosition((J().state - 107) / 3);
            ++J().state;
        }
        break;
    case 117:
        if (PositionArrived()) {
            bool centred = true;
            for (int32_t last : J().lastInput)
                centred = centred && Centred(last);
            if (centred)
                StopEnabled(false);
            J().state = 118;
        }
        break;
    case 118:
        if (SequenceElapsed(J().loopTime, 50))
            J().state = JOY_MOUSE_LOOP;
        break;
    default: break;
    }
}

bool EndsJogging(int32_t status) { return (status >= 32 && status <= 39) || status == 62; }

void HandleControllerStatus()
{
    const int32_t status = TheMachineStatus().controllerStatus;
    if (status == 0)
        return;
    // The status was copied first, so the acknowledgement cannot change the value judged below.
    AcknowledgeControllerStatus();
    if (!JogStatusEndsMode(status, EndsJogging(status), "@S\r"))
        return;
    J().state = JOY_IDLE;
    // The panel's return must not start a leave sequence for a mode that is
    // already gone: the next start begins cleanly at the entry.
    if (J().panelPending) {
        // The panel was never shown, so no modal loop will end and report it closed; it has to be
        // released here.
        J().panelPending = false;
        J().panel.Release();
    } else if (View()) {
        View()->CloseModal(true);
    }
}

} // namespace

// The states are divided by number: JOY_LEAVE to 44 leave the mode, JOY_MOUSE_FOLLOW and above run
// the 3D mouse, the rest is the joystick's. The stop and offline states are among the rest and
// serve the mouse too; after a stop, state 27 sends a mouse run back to its own loop.
void JoystickJogTick()
{
    if (J().state == JOY_IDLE)
        Entry();
    else if (J().state >= JOY_LEAVE && J().state <= 44)
        LeaveStep();
    else if (J().state >= JOY_MOUSE_FOLLOW)
        MouseStep();
    else
        JoystickStep();
    // Comes after the step, so a status that ends the mode overrides whatever state the step has
    // just set.
    HandleControllerStatus();
}

// When the limit runs out outside the leave sequence, the run goes on in the offline jog, a 3D
// mouse run included. The readings then change only the stored and displayed position.
void JoystickWatchdog(int32_t limitMs)
{
    if (!J().watchdog.Expired(J().state, limitMs))
        return;
    const bool leaving = J().state >= JOY_LEAVE && J().state <= 44;
    // The controller would keep every axis at its last velocity: it is
    // stopped before the error takes the link offline.
    Send("@B\r");
    Send("@M1\r");
    ShowErrorMessage(100, 0, 0);
    if (leaving)
        FinishLeaving();  // the panel is gone: nothing is left to jog with
    else
        J().state = JOY_OFFLINE;
}

void StopJoystickMove()
{
    // A stop already under way is not begun again, as JOY_STOP would forget the very event that
    // state 24 waits for. With the link offline that event cannot come, so the stop is given up
    // for the offline jog.
    if (J().state >= 23 && J().state <= 27) {
        if (TheConnectionStatus().linkOffline)
            J().state = JOY_OFFLINE;
        return;
    }
    J().state = TheConnectionStatus().linkOffline ? JOY_OFFLINE : JOY_STOP;
}

// The lock takes effect in the next MousePass of that axis. JoystickPass does not look at it, so
// it has no influence on the joystick loop.
void ToggleJoystickAxisLock(int axis)
{
    if (axis < 0 || axis > 3)
        return;
    J().axisLock[axis] = !J().axisLock[axis];
    if (View())
        View()->ShowAxisLock(axis, J().axisLock[axis]);
}

void SetJoystickZeropoint(int axis)
{
    static const char* const kLogs[] = {"SetZeropointX", "SetZeropointY", "SetZeropointZ", "SetZeropoint4"};
    static const int kParams[] = {P_UX, P_UY, P_UZ, P_X4U};
    if (axis < 0 || axis > 3)
        return;
    ProtocolLog(QString::fromLatin1(kLogs[axis]));
    StoreZero(kParams[axis], MachinePos(axis), true);
    ChangeSettings().Send(kParams[axis]);
    // The fourth axis has its own zero in X4U and does not mark the zero point as changed.
    if (axis < 3)
        MarkZeroPointChanged();
    if (axis == 2 && Param(P_WLNULL) && Param(P_WLDONE)) {
        // The lengths lie in consecutive parameters, so tool 3 uses P_WLEN1 + 2. With Z at 5000
        // and a length of 1200, SURBL2 becomes 3800. A tool outside 1 to 30 or a length of 0
        // leaves SURBL2 as it was.
        const int32_t tool = GetJobTool();
        const int32_t length = tool >= 1 && tool <= 30 ? Param(P_WLEN1 + tool - 1) : 0;
        if (length != 0)
            StoreZero(P_SURBL2, TheMachineState().machinePosZ - length, true);
    }
    for (int a = 0; a < 4; ++a)
        ShowJoystickAxisPosition(a);
    ChangeSettings().Changed();
}

void ShowJoystickAxisPosition(int axis)
{
    if (axis < 0 || axis > 3 || (axis == 3 && !TheMachineState().has4thAxis) || !View())
        return;
    static const int kZero[4] = {P_UX, P_UY, P_UZ, P_X4U};
    const int32_t position = MachinePos(axis);
    const QString machine = QString::asprintf("%6.3f", LengthToDisplay(position * 0.001));
    // The stored zero is subtracted from the machine position: 12500 with a zero of 2000 gives
    // 12.500 and 10.500 before unit conversion. Going to double first keeps the difference from
    // overflowing 32 bits.
    const QString workpiece =
        QString::asprintf("%6.3f", LengthToDisplay((double(position) - Param(kZero[axis])) * 0.001));
    View()->ShowAxisTexts(axis, machine, workpiece);
}

// The dead zone is taken off the reading and off the full scale, so the speed rises from 0 at its
// edge without a jump. With JSMIN 10, JSNR 110 and a fast speed of 3000, a reading of 60 gives 50
// * 3000 / 100 = 1500, and -60 gives -1500.
int32_t JoystickVelocity(int32_t reading, int32_t fastSpeed)
{
    const int64_t dead = Param(P_JSMIN);
    const int64_t span = int64_t(Param(P_JSNR)) - dead;
    // A full scale not above the dead zone leaves no range to scale over.
    if (span <= 0)
        return 0;
    int64_t r = reading;
    if (r > dead)
        r -= dead;
    else if (r < -dead)
        r += dead;
    else
        return 0;
    return static_cast<int32_t>(r * fastSpeed / span);
}

// Works out how much each axis's velocity may change in one 50 ms mouse pass. A speed of 4000 with
// a ramp of 200 gives 1000, so full speed takes four passes. MousePass reads only the stored
// steps, so this must run again after these parameters change.
void JoystickRampSteps()
{
    struct Axis {
        int speed, ramp;
    };
    static constexpr Axis kAxes[4] = {{P_GMX, P_RMPX}, {P_GMY, P_RMPY}, {P_GMZ, P_RMPZ}, {P_X4GM, P_X4RMP}};
    for (int axis = 0; axis < 4; ++axis) {
        const int64_t speed = Param(kAxes[axis].speed);
        const int64_t ramp = Param(kAxes[axis].ramp);
        // Without a ramp time the axis may reach its speed in one pass.
        J().rampStep[axis] = static_cast<int32_t>(ramp > 0 ? speed * 50 / ramp : speed);
    }
}

void SetJoystickPanelFactory(JoystickPanelFactory factory)
{
    J().panel.SetFactory(std::move(factory));
}

JoystickJogView* JoystickPanelView() { return View(); }

bool TakeJoystickPanelPending()
{
    // A controller status still waiting holds the panel back, so that HandleControllerStatus can
    // first end the mode and release a panel that was never shown. Clearing the flag lets states 6
    // and 104 go on.
    if (!J().panelPending || TheMachineStatus().controllerStatus != 0)
        return false;
    J().panelPending = false;
    return true;
}

// In the normal case the panel object stays alive through the leave sequence and is released by
// FinishLeaving.
void JoystickPanelClosed()
{
    // A limit switch already ended the mode: only the panel is left to free.
    if (J().state == JOY_IDLE)
        J().panel.Release();
    else
        J().state = JOY_LEAVE;
}

void InstallJoystickJog()
{
    ModeFlags flags;
    flags.operation = true;
    flags.waitsOnHoming = true;
    // The remote stop ends the follow motion; a move asked for meanwhile is
    // refused rather than carried out when the panel closes.
    flags.pollsRemote = true;
    // Every way to stop ends the follow motion as the panel's Stop does, and
    // only while the Stop button is offered: at rest no motion ends, so the
    // stop would wait for an end that never comes.
    ModeRecord record(MODE_JOYSTICK_JOG, "joystick", flags, ModeHandler(JoystickJogTick), [](StopCause) {
        const int32_t s = J().state;
        // The leave states lie between the two ranges and are left out: a stop arriving there
        // would pull the state back into jogging after the panel has closed.
        const bool jogging = (s >= JOY_FOLLOW && s < JOY_LEAVE) || s >= JOY_MOUSE_FOLLOW;
        if (jogging && J().stopOffered)
            StopJoystickMove();
    });
    // Its window is modal: the close waits until the mode has ended.
    record.remote = RemoteRole::StoppableModal;
    RegisterMode(std::move(record));
}

void ResetJoystickJog()
{
    SetJoystickPanelFactory({});
    TheJoystickJog() = JoystickJog{};
}
