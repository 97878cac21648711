// Jogging with a joystick or a 3D mouse (program mode 10): one state machine,
// JoystickJogTick, stepped once per main tick while its panel is shown
// modally. JSTCK 4 selects the 3D mouse, any other value the joystick.
//   0          entry: the panel is made and waits to be shown
//   1..44      joystick: follow mode, the velocity passes (5..17), the zero
//              choice (20, 21), the stop (23..27), the offline jog (30..35)
//   40..44     leaving, for both devices, once the panel has closed
//   101..118   3D mouse: follow mode and the loop over the four axes
// The controller keeps an axis moving at the last velocity it was sent, so
// every way out of a velocity state ends with "@B" and "@M1" first.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

#include "sequences/JogFrame.h"
#include "sequences/ModePanel.h"

// The readings of the stick or the 3D mouse as their events left them:
// buttons 1 and 2 held, the deflection of each axis (0 at the centre, about
// +-JSNR at full deflection). Z and the fourth axis come only from the 3D
// mouse.
struct JoystickReadings {
    bool button1 = false, button2 = false;
    int32_t x = 0, y = 0, z = 0, u = 0;
};

enum JoystickStateNumber : int32_t {
    JOY_IDLE = 0,
    JOY_FOLLOW = 1,
    JOY_CHOOSE = 5,
    JOY_XY_PASS = 10,
    JOY_Z_PASS = 15,
    JOY_ZERO_CHOICE = 20,
    JOY_STOP = 23,
    JOY_OFFLINE = 30,
    JOY_OFFLINE_ZERO_CHOICE = 34,
    JOY_LEAVE = 40,
    JOY_MOUSE_FOLLOW = 101,
    JOY_MOUSE_LOOP = 103,
};

// What mode 10 shows on its panel and reads back from it. The engine never
// looks up a control; tests install their own view.
class JoystickJogView {
public:
    virtual ~JoystickJogView() = default;
    // The hint line (Label1).
    virtual void SetHint(const QString& text) = 0;
    // Stop enabled means End disabled, and the other way round.
    virtual void SetStopEnabled(bool enabled) = 0;
    // Machine and workpiece text of axis 0..3, repainted at once.
    virtual void ShowAxisTexts(int axis, const QString& machine, const QString& workpiece) = 0;
    // The joystick's layout: X, Y and Z only, no axis buttons, no bars.
    virtual void ShowJoystickLayout() = 0;
    // The 3D mouse's layout; an empty letter hides the fourth axis.
    virtual void ShowMouseLayout(const QString& fourthLetter) = 0;
    // The axis button's font: small while the axis is locked.
    virtual void ShowAxisLock(int axis, bool locked) = 0;
    // Ends the modal loop: OK after a limit switch, cancel otherwise.
    virtual void CloseModal(bool ok) = 0;
    // The 3D mouse's library is loaded and a device is open.
    virtual bool MouseReady() const { return false; }
};

using JoystickPanelFactory = PanelFactory<JoystickJogView>;

// Mode 10's state; the zero choice and the axis locks are kept from one run
// to the next.
struct JoystickJog {
    int32_t state = JOY_IDLE;
    bool panelPending = false;  // made by the entry, not shown yet
    int32_t zeroChoice = 6;     // 0 XYZ, 1 XY, 2 X, 3 Y, 4 Z, 5 park position, 6 none
    bool stopLatch = false;     // no velocity until both readings are centred
    bool axisLock[4] = {false, false, false, false};
    uint32_t button2Since = 0;  // 3D mouse: when button 2 was first seen held
    JogWatchdog watchdog;
    uint32_t loopTime = 0;
    int32_t lastInput[4] = {0, 0, 0, 0};     // joystick: the Z entry holds the Y reading that drove Z
    int32_t lastVelocity[4] = {0, 0, 0, 0};  // 3D mouse: the base of the ramp
    int32_t rampStep[4] = {0, 0, 0, 0};      // 3D mouse: largest change per loop pass
    bool mouseRun = false;                   // this run reads the 3D mouse
    bool stopOffered = false;                // the panel's Stop is enabled: something moves
    ModePanel<JoystickJogView> panel;
    JoystickReadings reading;  // what the stick's and the mouse's events left
};

// The program's joystick jog, which also holds the readings the calibration takes.
JoystickJog& TheJoystickJog();

// What the devices' events report: the stick's two axes and its buttons (the
// main window's joystick), the 3D mouse's four axes and its buttons (the
// panel). The jog and the calibration read them at their next step.
void NoteJoystickButton(int button, bool pressed);  // 1 or 2
void NoteJoystickStick(int32_t x, int32_t y);
void NoteMouseAxes(int32_t x, int32_t y, int32_t z, int32_t u);
const JoystickReadings& JoystickReading();

void JoystickJogTick();
// 0 re-arms; a positive limit while waiting: the time-out stops the motion,
// raises error 100 and goes on in the offline jog.
void JoystickWatchdog(int32_t limitMs);
// The panel's Stop button.
void StopJoystickMove();
void ToggleJoystickAxisLock(int axis);
// The 3D mouse's zero points: 0 X, 1 Y, 2 Z, 3 the fourth axis.
void SetJoystickZeropoint(int axis);
void ShowJoystickAxisPosition(int axis);
// The velocity of reading r for fast speed g (um/s); 0 inside the dead zone
// and when JSNR is not above JSMIN.
int32_t JoystickVelocity(int32_t reading, int32_t fastSpeed);
// The 3D mouse's ramp steps from the maximum speeds and ramp times: each
// axis reaches its maximum in its ramp time at one step per 50 ms pass.
void JoystickRampSteps();

// The panel: the view side installs how it is made and freed.
void SetJoystickPanelFactory(JoystickPanelFactory factory);
JoystickJogView* JoystickPanelView();
// The display timer's question: true (and the mark cleared) when the panel
// may be shown now. After its modal loop JoystickPanelClosed starts leaving.
bool TakeJoystickPanelPending();
void JoystickPanelClosed();

// Registers mode 10's record.
void InstallJoystickJog();
// Back to the values at program start (tests).
void ResetJoystickJog();
