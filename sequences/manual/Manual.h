// Manual mode (program mode 4): one state machine, ManualTick, stepped once
// per main tick while the mode is current (and by the angle scaling's jogging
// steps). The frame owns the entry (0..5), READY online (6) and offline (74),
// the stop (7, 8), the offline simulation (70..73) and the common exit; the
// other groups start from READY and return to it:
//   12..26, 80..96  jogs of one axis / of X and Y together (22..24 offline)
//   30..38          surface-block probe
//   40..66          positioning move of MoveTo
//   200..214        softstick
//   300..331        targeted move
//   400..425        edge finder
//   500..599        handwheel, 501 its READY
//   700..759        touch plate, 712..739 its MoveTo moves
// A group is entered by a jog function or MoveTo from READY; a waiting state
// calls ManualWatchdog with its limit, a sending one with 0.
#pragma once

#include <cstdint>
#include <functional>

#include "core/FahrMeldung.h"
#include "sequences/AxisDisplay.h"
#include "sequences/JogFrame.h"
#include "sequences/ModePanel.h"
#include "sequences/manual/TouchPlateGeometry.h"

class ManualView;

enum ManualStateNumber : int32_t {
    MAN_ENTRY = 0,
    MAN_SEND_LIST = 1,
    MAN_LIST_REPLY = 2,
    MAN_SEND_M1 = 3,
    MAN_M1_REPLY = 4,
    MAN_POSITIONS_READ = 5,
    MAN_READY = 6,
    MAN_STOP = 7,
    MAN_STOP_REPLY = 8,
    MAN_JOG_CONTINUOUS = 12,
    MAN_JOG_POLL = 14,
    MAN_JOG_END = 16,
    MAN_JOG_NUDGE = 18,
    MAN_SIM_JOG = 22,
    MAN_JOG_STEP = 25,
    MAN_SURFACE_PROBE = 30,
    MAN_MOVE = 40,
    MAN_MOVE_END = 66,
    MAN_SIM_MOVE = 70,
    MAN_READY_OFFLINE = 74,
    MAN_XY_NUDGE = 80,
    MAN_XY_POLL = 86,
    MAN_XY_END = 88,
    MAN_XY_STEP = 90,
    MAN_SOFTSTICK = 200,
    MAN_TARGETED_MOVE = 300,
    MAN_EDGE_FINDER = 400,
    MAN_HANDWHEEL_READY = 501,
    MAN_TOUCH_PLATE = 700,
    MAN_TOUCH_PLATE_MOVE = 712,
    MAN_STATE_LAST = 759,
};

constexpr int MAN_LINE_SIZE = 40;  // 39 characters and the terminator
constexpr int MAN_LIST_LINES = 20;  // the lines of the entry's command list

// Work-area limits are enforced while jogging (MBC after a homing). The switch
// is manual mode's (ManualMode::softLimitsActive): its entry decides it from the
// homing; the window and teach-in only hand over their decision through these.
void SoftLimitsAfterHoming();  // MBC once the homing has completed, else unchanged
void SoftLimitsFromMbc();      // MBC, homed or not (teach-in's jogs)
void SoftLimitsOff();          // the operator goes on without a reference move
// Teach-in runs manual mode for a point (TheTeachin().jogPurpose, owned by teach-in,
// not 0): the common exit then leaves the controller status for teach-in to read.

void ManualTick();
// GALL (index 765, whose record is keyed KOLT in the parameter files) set and
// the guard hood open: only Z may be jogged.
bool GuardHoodLocksJogs();
// 0 re-arms for the current state; a limit in ms while waiting: error 100 and
// READY when the state has not changed for longer than that.
void ManualWatchdog(int32_t ms);
void StopMan();
void StopManKey();
void LeaveManual();
// Manual mode stands in a READY state, from which LeaveManual leaves.
bool ManualMayLeave();
void SetManualReady(int32_t ignored);
int32_t GetAxisPosition(int axis);
void DisableJogButtons();
void EnableJogButtons();
void SetJogCaptionsByOrientation();
void ShowAxisPosition(int axis);
// max(|distance|, 15000) with the sign of `direction` (not 0).
int32_t ProbeDistance(int32_t distance, int32_t direction);
// 0 all outputs off (in every state); 1 spindle, 2 coolant, 3 auxiliary
// output toggled (in READY). Only while the link is online.
void ToggleOutput(int32_t which);

// The panel: the view side installs how it is made and freed. Without a
// factory manual mode runs without a panel.
using ManualPanelFactory = PanelFactory<ManualView>;
void SetManualPanelFactory(ManualPanelFactory factory);
ManualView* ManualPanelView();
// The panel's show timer: true (and the pending mark cleared) when the panel
// may be shown now; after its modal loop ManualPanelClosed frees it.
bool TakeManualPanelPending();
void ManualPanelClosed();

// The NumLock key state while manual mode runs (NNL 0); empty: left alone.
struct NumLockAccess {
    std::function<bool()> get;
    std::function<void(bool on)> set;
};
void SetNumLockAccess(NumLockAccess access);

// Jogging (axis 0 X, 1 Y, 2 Z, 3 fourth; positive 1 or 0). They act only
// in READY (6 or 74); a jog towards a soft limit the axis has already passed
// sends nothing. JogFast is JogSlow while the guard hood is open and
// HAUBESCHNELL is 0.
void JogSlow(int32_t axis, int32_t positive);
void JogFast(int32_t axis, int32_t positive);
// X and Y together: 0 X+Y+, 1 X-Y+, 2 X-Y-, 3 X+Y-.
void JogDiagonal(int32_t direction, int32_t fast);
// The step width (ManualMode::stepIndex). It changes only while nothing
// moves (StepWidthMayChange); otherwise the call does nothing.
void SetStepIndex(int32_t index);
void SetUserStep(int32_t micrometres);
bool StepWidthMayChange();
int32_t GetStepIndex();
// Width of step index 1..10 in micrometres (0 for continuous).
int32_t StepWidth(int32_t index);

// Stores the machine position as a zero point, the park position, a depth
// or the workpiece area (codes of the table in ManualCommands.cpp); acts in
// READY (6, 74), 203 and 501.
void SetZeropoint(int32_t code);
// Prepares a move and hands it to the positioning run (40, online) or the
// simulation (70, offline): 0..12 zero point, park position, lift; with the
// guard hood open only the lift (8) while no probe asked for it. Online it
// also starts: 30 the targeted move (300), 40..44 the edge finder (400),
// 60..64 the touch plate (700), other codes from 20 the surface block (30;
// 20 zero point Z, 21 deepest Z, 22 the tool's depth); codes above 700 are
// the touch plate's own moves (712).
void MoveTo(int32_t code);
// The edge finder's codes of MoveTo: one edge (40..43), or the centre of a
// bore (44, whose passes run on as 45..47); as the running pass, EDGE_NONE
// while no edge finder runs.
enum EdgeCodeNumber : int32_t {
    EDGE_NONE = 0,
    EDGE_RIGHT = 40,
    EDGE_LEFT = 41,
    EDGE_UP = 42,
    EDGE_DOWN = 43,
    EDGE_CENTRE = 44,
    EDGE_CENTRE_LEFT = 45,
    EDGE_CENTRE_UP = 46,
    EDGE_CENTRE_DOWN = 47,
};
// What a surface-block run stores (MoveTo codes 20, 21, 22; other codes from
// 20 probe and lift only).
enum class SurfacePurpose : int32_t { None, ZeroPoint, MaxDepth, ToolDepth, ProbeOnly };
// The touch plate's step: the step of its table whose move runs or has just
// ended (200..226, 2131, 2132).
enum PlateStep : int32_t { PLATE_NO_STEP = 0, PLATE_TOP = 200, PLATE_FAILURE = 226 };
// What the probing run in progress measures. It belongs to that run alone:
// READY clears it, so a later zero point, lift or move never takes a rule
// of a run that ended or was stopped half-way.
struct ProbeRun {
    SurfacePurpose surface = SurfacePurpose::None;
    EdgeCodeNumber edgePass = EDGE_NONE;
    PlateStep plateStep = PLATE_NO_STEP;
};
// The edge-finder page's buttons (KantenBtnRight, -Left, -Up, -Down, -Center).
enum class EdgeButton { Right = 0, Left = 1, Up = 2, Down = 3, Centre = 4 };
// The MoveTo code of a button on a screen turned by `orientation` (TO 0..3;
// other values as 0).
int32_t EdgeProbeCode(EdgeButton button, int32_t orientation);
struct EdgePoint {
    int32_t x = 0, y = 0;
    bool operator==(const EdgePoint&) const = default;
};
// The middle of the +X, -X, +Y and -Y contacts, each sum halved towards zero.
EdgePoint EdgeCentre(const int32_t contacts[4]);
// The touch plate's result, kept until it is accepted: the plate top's Z
// and the zero point X, Y (machine coordinates), the measured angle, and
// whether the accept button is offered (bbUebernehmen enabled) and the
// "not accepted" note shown.
struct TouchPlateResult {
    int32_t z = 0, x = 0, y = 0;
    long double angleDegrees = 0;
    bool acceptEnabled = false;
    bool notAcceptedShown = false;
};
const TouchPlateResult& TouchPlate();

namespace manual {
// What a probing move found (ProbeMoveStep, ManualInternal.h).
struct ProbeMove {
    bool contact = false;        // the probe touched, before or during the move
    bool touchedMoving = false;  // it touched during the move
    bool stopped = false;        // the handwheel's stop key ended the move
};
} // namespace manual

// The touch plate's measurement in progress.
struct TouchPlateRun {
    int32_t firstX = 0, firstY = 0;  // PlateFirstPoint
    PlatePoint hp0, hp1, hp2, hp4, hp5;
    long double angle = 0;           // g_PlateAngle
    bool steep = false;              // g_PlateSteepAngle
    manual::ProbeMove probe;         // what the probing core's last move found
    bool stopped = false;            // the handwheel's stop key ended the run
};

// Manual mode's state, owned by the mode and reached through TheManual().
struct ManualMode {
    int32_t state = MAN_ENTRY;
    // The fourth axis turns as a rotary (3D-printing) axis: the entry sets its
    // count back to 0. TakeRotaryAxisMode sets it.
    bool rotaryAxisMode = false;
    // The prepared lines of a move (each with its CR), the axis of the
    // running jog or move (0..3, -1 X and Y together) and what the probing
    // run in progress measures.
    char preMoveLine[MAN_LINE_SIZE] = {};
    char mainMoveLine[MAN_LINE_SIZE] = {};
    char postMoveLine[MAN_LINE_SIZE] = {};
    int32_t jogAxis = 0;
    // What the jog started last is: its release stops a continuous jog and
    // lets a step run to its end, whatever width is chosen meanwhile. A
    // move of MoveTo is none.
    enum class JogKind : uint8_t { None, Continuous, Step } runningJog = JogKind::None;
    ProbeRun probe;
    int32_t jogReleased = 1;
    int32_t stopRequested = 0;
    uint8_t jogFastFlag = 0, jogPositive = 0, jogXPositive = 0, jogYPositive = 0;
    int32_t simulatedTarget[4] = {0, 0, 0, 0};
    double fourthAxisLowerLimit = 0, fourthAxisUpperLimit = 0;
    bool panelPending = false;
    int32_t jogButtonsEnabled = 1;
    // The step width: 0 continuous, 1..10 an entry of the step table (10 the
    // user step); other values jog continuously.
    int32_t stepIndex = 0;
    int32_t userStep = 0;  // the width of step index 10 (um)
    bool targetWithSpindle = false;  // the targeted move: a spindle speed was entered (VarEdit6 not 0)
    TouchPlateRun touchPlateRun;
    // The jog key held down, and one pressed while a jog still ended.
    int32_t heldJogKey = 0, deferredJogKey = 0;
    // A key that ends manual mode, pressed while something moved: it waits
    // here for READY, so that the keys after it (stop) are still read.
    int32_t waitingKey = 0;
    // The entry's command list and the line it sends next.
    char commandList[MAN_LIST_LINES][MAN_LINE_SIZE] = {};
    int32_t listIndex = 0;
    bool savedNumLock = false;  // the NumLock state manual mode restores
    bool softLimitsActive = false;  // work-area limits enforced while jogging

    // What the display last showed, and when the state and the simulation's
    // display last changed.
    int32_t shownMachinePos[4] = {0, 0, 0, 0};
    int32_t shownZero[4] = {0, 0, 0, 0};  // the zero point the workpiece values were taken from
    int64_t stateTime = 0;
    int64_t simDisplayTime = 0;
    int64_t periodicNudgeTime = 0;
    bool posInfoWasOpen = false;
    bool prevDrivesNotReady = false;
    bool shownBusy = false;
    JogWatchdog watchdog;

    // Largest velocity change per 10 ms of X, Y, Z and the fourth axis
    // (um/s); every velocity jog sets it its own way when its move starts.
    int32_t rampStep[4] = {0, 0, 0, 0};

    // The softstick: entries 1..4 the velocities of X, Y, Z and the fourth
    // axis (um/s) as the pads set them, 0 the activity; what was sent last;
    // the axis sent last (1..4, 0 none).
    struct Softstick {
        int32_t velocity[5] = {0, 0, 0, 0, 0};
        int32_t sent[5] = {0, 0, 0, 0, 0};
        int32_t lastAxis = 0;
        int64_t waitSince = 0;  // a position read began to wait
    } softstick;

    // The targeted move's run-up: when its wait began.
    int64_t targetedMoveWaitSince = 0;

    // The edge finder: where it started, the contact, the centre found and
    // the contacts of the centre's +X, -X, +Y and -Y passes.
    struct EdgeFinder {
        EdgePoint start, contact, centre;
        int32_t centreContacts[4] = {0, 0, 0, 0};
    } edge;

    // The touch plate's result, kept for the panel until it is accepted or
    // the next measurement starts.
    TouchPlateResult touchPlate;

    // The USB handwheel: the spindle's analog value (0..255) it sets.
    // Continuous mode: the target velocity, the one sent last, the velocity
    // per wheel count, its maximum and the stop that the soft limit raises.
    // Speed following: the velocity of this pass, the one sent last, the
    // slow scale and the velocity a wheel speed of 500 counts per second
    // maps to.
    struct Handwheel {
        int32_t spindleValue = 0;
        int32_t targetVelocity = 0, sentVelocity = 0;
        int32_t velocityStep = 0, maxVelocity = 0, limitStop = 0;
        int32_t followVelocity = 0, followSent = 0;
        int32_t followSlow = 0, followFast = 0;
        bool spindleOffRaised = false;
        uint32_t stepStart = 0;    // a step move began
        int32_t stepDistance = 0;  // its distance
        // When a velocity state began to wait for its reply.
        struct ReplyWait {
            int32_t state = -1;
            int64_t since = 0;
        } replyWait;
    } handwheel;

    // What the view side installs (the panel's factory and the panel it made,
    // the NumLock key) and the targeted move's please-wait box of the run-up;
    // a reset of the mode's state keeps them.
    struct Plumbing {
        ModePanel<ManualView> panel;
        NumLockAccess numLock;
        std::unique_ptr<TFahrMeldung> waitBox;
        AxisDisplayEntry axisDisplay;  // the watcher of the axis displays (AxisDisplay.h)
    } plumbing;
};
// The program's manual mode.
ManualMode& TheManual();

// Writes the offered zero point (UZ = plate top + ZABOFFS) and, with the
// angle option (USEWTAST), the angle into WTAST; false when nothing is
// offered, or (with an error box, nothing written) when the angle lies
// outside what WTAST holds.
bool AcceptTouchPlate();
// Axis 1..4: the velocity of a deflection in per mille (clamped to +-980) at
// `speed` (the slow speeds while the guard hood is open). Axis 0 value 0
// starts the softstick from READY (6, 501), value 1 ends it (203..210).
void SetSoftstickVelocity(int32_t axis, int32_t value, int32_t speed);
// The softstick page opens only in a READY state: elsewhere a sequence runs
// whose stop path must not be lost.
bool SoftstickMayOpen();
// The key timer's call: one controller message per call (keys and the
// handwheel's stop key), in states 6 and above.
void ManualMessageInput();

// The USB handwheel's jogging (states 500..599): its spindle value, -1
// without a handwheel. The command sequencer takes a value above 0 while
// manual mode is the mode below it.
int32_t GetHandwheelSpindleValue();
// Soft-limit braking of the continuous target and of the following velocity.
void ClampHandwheelVelocity();
void ClampHandwheelVelocityFast();
// The panel's handwheel button: opens or closes the handwheel page (the
// engine then enters or leaves the handwheel's READY).
void HandwheelButtonClick(ManualView& panel);

// Registers mode 4's record.
void InstallManual();
// Back to the values at program start (tests).
void ResetManual();
// The rotary (3D-printing) axis mode follows U3 and MC3 as they are now; the
// parameter dialog takes it when it fills and when it applies.
void TakeRotaryAxisMode();
