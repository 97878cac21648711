// Program mode 15, surface digitizing. States and their map: MessStep in
// MessenZustand.h.
#include "MessenZustand.h"
#include "ProgramRoot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sequences/SequenceSupport.h"
#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/UnitConvert.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "core/Views.h"
#include "link/MachineFacts.h"
#include "core/MachineStatusView.h"


namespace {

// Event numbers as Controller() keeps them: 1 ends a commanded move, 6 and 7 report the probe
// input closing and opening.
constexpr int CONTROL_MOTION_DONE = 1;
constexpr int CONTROL_PROBE_ON = 6;
constexpr int CONTROL_PROBE_OFF = 7;
constexpr int32_t FIRMWARE_WITH_C54 = 16026;
constexpr int32_t PROBE_TARGET_FAR = 999999;
// FillStartList writes 1 + 3 + 5 = 9 lines and an empty one that ends the list, so a further
// command needs a larger size.
constexpr int START_LIST_SIZE = 10;
constexpr int LINE_SIZE = 40;

// Settings codes of the fields (their value is the store's second number), and
// what a missing one falls back to.
struct FieldSetting {
    MessField field;
    int code;
};
constexpr FieldSetting kFieldSettings[] = {
    {MESS_FIELD_X_MIN, REG_MESS_X_MIN},   {MESS_FIELD_X_MAX, REG_MESS_X_MAX},
    {MESS_FIELD_X_DIFF, REG_MESS_X_DIFF}, {MESS_FIELD_Y_MIN, REG_MESS_Y_MIN},
    {MESS_FIELD_Y_MAX, REG_MESS_Y_MAX},   {MESS_FIELD_Y_DIFF, REG_MESS_Y_DIFF},
    {MESS_FIELD_Z_INIT, REG_MESS_Z_INIT}, {MESS_FIELD_Z_REL, REG_MESS_Z_REL},
    {MESS_FIELD_SPEED, REG_MESS_GES},
};

// Used when the store holds no value for a field. The extents then come from the parameters, and
// the start height is wherever Z stands at that moment.
int32_t FieldDefault(MessField f)
{
    switch (f) {
    case MESS_FIELD_X_MIN: return Param(P_NX);
    case MESS_FIELD_X_MAX: return Param(P_MX);
    case MESS_FIELD_Y_MIN: return Param(P_NY);
    case MESS_FIELD_Y_MAX: return Param(P_MY);
    case MESS_FIELD_Z_INIT: return TheMachineState().machinePosZ;
    case MESS_FIELD_SPEED: return Param(P_GM2Z);
    default: return 1000;  // the steps and the retract: 1.0 mm
    }
}

// The unit: what the Parts keep as the digitizing unit's static data. It
// outlives the mode, so a grid is still there when the mode comes back.
struct Unit {
    int32_t state = MESS_SETUP;
    MessGrid grid;
    int32_t zRel = 0;
    int32_t speed = 0;
    bool meander = false;
    int32_t x = 0, y = 0;          // target of the current grid point
    // Index of the point whose target is x, y. Both have to move together, since the machine
    // travels by target while the height is stored by index.
    int column = 0, row = 0;
    int32_t pointCount = 0;
    int32_t totalPoints = 0;
    // Closed readings in a row; a probe found open sets it back to 0.
    int probeRetries = 0;
    // Set by StopBrake so that a stop does not brake over and over; StartRun clears it.
    bool brakeSent = false;
    bool pollAskedX = false;       // the last X/Y poll asked X
    bool formShowPending = false;
    int32_t cornerX = 0, cornerY = 0;
    int32_t moveX = 0, moveY = 0;  // target of the running X/Y move
    char startList[START_LIST_SIZE][LINE_SIZE] = {};
    int startIndex = 0;
    int32_t stampState = -1;
    uint32_t stampTime = 0;
    // Null without a window, and from MessenEnde on. The sequence runs on without it, so every use
    // tests it first.
    MessView* view = nullptr;
};

// The mode's one unit.
Unit& U()
{
    return ProgramRoot::Current().Part<Unit>();
}

void Send(const char* line)
{
    // Room for a full line, its CR and the terminating zero. A longer line would be cut and lose
    // its CR.
    char buffer[LINE_SIZE + 2];
    std::snprintf(buffer, sizeof buffer, "%s\r", line);
    Controller().Tell(buffer);
}

void SendF(const char* format, long a, long b = 0) __attribute__((format(printf, 1, 0)));
void SendF(const char* format, long a, long b)
{
    char line[LINE_SIZE];
    // A format with a single %ld leaves b unused, which printf allows.
    std::snprintf(line, sizeof line, format, a, b);
    Send(line);
}

// Sends after clearing the flag its answer sets, and restamps the watchdog.
void Ask(const char* line)
{
    // The flag has to be cleared before the line is sent: left standing, an earlier answer would
    // pass for this one's, and cleared afterwards, a quick answer could be lost.
    Controller().Forget();
    Send(line);
    MessenStepTimeout(0);
}

// Await gets MessenStepTimeout as its watchdog, which may itself put the state to idle. Callers
// therefore change the state only after true.
bool Replied() { return Controller().Await(Param(P_TOP), MessenStepTimeout); }

bool FirmwareHasC54() { return TheMachineStatus().controllerFirmwareVersion >= FIRMWARE_WITH_C54; }

void Enable(unsigned buttons, bool on)
{
    if (U().view)
        U().view->EnableButtons(buttons, on);
}

void SetLed(bool on)
{
    if (U().view)
        U().view->SetLed(on);
}

void ShowProbePosition(int axis)
{
    if (axis < 0 || axis > 2 || !U().view)
        return;
    const int32_t pos[] = {TheMachineState().machinePosX, TheMachineState().machinePosY, TheMachineState().machinePosZ};
    char text[32];
    std::snprintf(text, sizeof text, "%6.3f", LengthToDisplay(pos[axis] * 0.001));
    U().view->ShowPosition(axis, QString::fromLatin1(text));
}

void ShowXYZ()
{
    for (int axis = 0; axis < 3; ++axis)
        ShowProbePosition(axis);
}

// The probe LED follows the controller's events 6 and 7 while the sequence waits.
void TakeProbeEvents()
{
    if (Controller().Event(CONTROL_PROBE_ON)) {
        Controller().ForgetEvent(CONTROL_PROBE_ON);
        SetLed(true);
    }
    if (Controller().Event(CONTROL_PROBE_OFF)) {
        Controller().ForgetEvent(CONTROL_PROBE_OFF);
        SetLed(false);
    }
}

// --- moves -------------------------------------------------------------------------

void StartMove()
{
    // The end of the previous move may still be noted; if it stayed, the first poll would take the
    // new move as finished before it began.
    Controller().ForgetEvent(CONTROL_MOTION_DONE);
    Controller().Forget();
    Controller().TakePositionAsAnswered();  // the first poll goes out in the next tick
}

void MoveZ(int32_t z, int next)
{
    // StartMove comes before the command so that it cannot wipe out the new move's own answer or
    // end. The stamp below still belongs to the old state, so waiting in `next` begins with a
    // fresh one.
    StartMove();
    SendF("$E3,Z%ld", z);
    MessenStepTimeout(0);
    U().state = next;
}

// The slot of the axis with the longer travel; a tie takes Y's.
void MoveXY(int32_t x, int32_t y, int next, bool alwaysY = false)
{
    StartMove();
    U().moveX = x;
    U().moveY = y;
    // 64-bit differences keep the comparison right at the ends of the range. From (0, 0), a target
    // of (5000, 3000) goes out as $E1 and (3000, 3000) as $E2.
    const bool alongX = !alwaysY && std::llabs(int64_t(TheMachineState().machinePosX) - x) > std::llabs(int64_t(TheMachineState().machinePosY) - y);
    SendF(alongX ? "$E1,X%ld,Y%ld" : "$E2,X%ld,Y%ld", x, y);
    MessenStepTimeout(0);
    U().state = next;
}

// Asks Z again after each answer until the move is reported finished.
bool PollZFinished()
{
    // Neither this nor the X/Y poll runs the watchdog, so a long move is not cut short. Callers
    // come back each tick until the event arrives.
    if (Controller().Event(CONTROL_MOTION_DONE))
        return true;
    if (Controller().PositionAnswered()) {
        Controller().ForgetPosition();
        ShowProbePosition(2);
        Send("@PZ");
    }
    return false;
}

bool PollXYFinished()
{
    if (Controller().Event(CONTROL_MOTION_DONE)) {
        // The last polled values may date from shortly before the end, so the commanded target is
        // noted as the position.
        NoteMachinePosition(0, U().moveX);
        NoteMachinePosition(1, U().moveY);
        ShowProbePosition(0);
        ShowProbePosition(1);
        return true;
    }
    if (Controller().PositionAnswered()) {
        Controller().ForgetPosition();
        // The flag names the axis just answered: that one is shown, and the other is asked next.
        ShowProbePosition(U().pollAskedX ? 0 : 1);
        Send(U().pollAskedX ? "@PY" : "@PX");
        U().pollAskedX = !U().pollAskedX;
    }
    return false;
}

void ZAtHeight()
{
    NoteMachinePosition(2, 0);
    ShowProbePosition(2);
}

// A Z move to a travel height: the probe's LED is kept up while it runs, and
// its end counts as Z 0.
void ZMotion(int next)
{
    TakeProbeEvents();
    if (PollZFinished()) {
        ZAtHeight();
        U().state = next;
    }
}

// --- set-up and idle -----------------------------------------------------------------

void LoadSettings()
{
    if (!U().view)
        return;
    for (const FieldSetting& s : kFieldSettings) {
        int32_t value = 0;
        if (!RegistryRead(s.code, nullptr, &value))
            value = FieldDefault(s.field);
        U().view->SetField(s.field, value);
    }
    auto check = [](int code) {
        // A setting not yet stored counts as ticked, because a failed read alone makes the result
        // true.
        int32_t value = 1;
        return !RegistryRead(code, &value) || value != 0;
    };
    U().view->SetChecks(check(REG_MESS_RICHT), check(REG_MESS_S_RICHT), check(REG_MESS_K_RICHT));
}

void FillStartList()
{
    // For each axis the lower of its two parameters wins: 3000 and 5000 give 3000.
    const int32_t speeds[] = {std::min(Param(P_GEX), Param(P_GMX)), std::min(Param(P_GEY), Param(P_GMY)),
                              std::min(Param(P_GEZ), Param(P_GMZ))};
    int n = 0;
    std::snprintf(U().startList[n++], LINE_SIZE, "@M0");
    for (int slot = 1; slot <= 3; ++slot)
        std::snprintf(U().startList[n++], LINE_SIZE, "#G%d,%ld", slot, long(speeds[slot - 1]));
    for (const char* line : {"@PX", "@PY", "@PZ", "@I221", "@M1"})
        std::snprintf(U().startList[n++], LINE_SIZE, "%s", line);
    // StartListReply takes this empty line as the list's end.
    U().startList[n][0] = 0;
    U().startIndex = 0;
}

void Setup()
{
    ProtocolLog(QStringLiteral("Digitizing"));
    U().grid.state = MESS_GRID_NONE;
    MessenStepTimeout(0);
    U().probeRetries = 0;
    if (!U().view) {
        // The window shows itself modally once the sequence asks (MessFormShowPending).
        U().view = TheViews().CreateMessWindow();
        // While this is set MESS_START_SEND holds back, so no start line goes out before the
        // request to show the window is cleared.
        U().formShowPending = U().view != nullptr;
    }
    Enable(MESS_BTN_STOP | MESS_BTN_SAVE | MESS_BTN_EXPORT | MESS_BTN_TRANSFORMS, false);
    Enable(MESS_BTN_LOAD, true);
    // Has to run before ShowMessProgress, which works out the total from the window's fields.
    LoadSettings();
    U().pointCount = 0;
    ShowMessProgress(0);
    Controller().Forget();
    FillStartList();
    U().state = MESS_START_SEND;
}

// A reply's seventh character says the probe input: "@I221,1".
bool ProbeClosedIn(const char* reply) { return std::strlen(reply) >= 7 && reply[6] != '0'; }

void StartListReply()
{
    if (!Replied())
        return;
    if (std::strstr(U().startList[U().startIndex], "@I221"))
        SetLed(ProbeClosedIn(GetReplyLine()));
    ++U().startIndex;
    U().state = U().startList[U().startIndex][0] ? MESS_START_SEND : MESS_START_DONE;
}

void TakeCorner(bool lowerLeft)
{
    // cornerX and cornerY hold where the machine stood before manual mode. If X and Y are still
    // the same, the fields keep their values, even when Z was moved.
    if (U().view && (TheMachineState().machinePosX != U().cornerX || TheMachineState().machinePosY != U().cornerY)) {
        U().view->SetField(lowerLeft ? MESS_FIELD_X_MIN : MESS_FIELD_X_MAX, TheMachineState().machinePosX);
        U().view->SetField(lowerLeft ? MESS_FIELD_Y_MIN : MESS_FIELD_Y_MAX, TheMachineState().machinePosY);
        if (lowerLeft)
            U().view->SetField(MESS_FIELD_Z_INIT, TheMachineState().machinePosZ);
    }
    ShowXYZ();
    Controller().TakeAsAnswered();
    U().state = MESS_IDLE;
}

// --- run -------------------------------------------------------------------------------

// Validates the fields before anything is stored or released, so that a
// rejected start changes nothing and a complete grid always matches its extents.
void StartRun()
{
    U().brakeSent = false;
    if (!U().view) {
        U().state = MESS_IDLE;
        return;
    }
    U().meander = U().view->Meander();
    auto field = [](MessField f) { return U().view->Field(f); };
    MessGrid g;
    g.xMin = field(MESS_FIELD_X_MIN);
    g.yMin = field(MESS_FIELD_Y_MIN);
    g.xMax = field(MESS_FIELD_X_MAX);
    g.yMax = field(MESS_FIELD_Y_MAX);
    g.xDiff = field(MESS_FIELD_X_DIFF);
    g.yDiff = field(MESS_FIELD_Y_DIFF);
    g.zInit = field(MESS_FIELD_Z_INIT);
    const int32_t zRel = field(MESS_FIELD_Z_REL);
    const int32_t speed = field(MESS_FIELD_SPEED);
    // MessLineCount can reach 2^32, for the whole 32-bit range in steps of 1, so it is capped
    // before narrowing. Capped counts still multiply within 64 bits and then fail the point limit.
    g.columns = int32_t(std::min<int64_t>(MessLineCount(g.xMin, g.xMax, g.xDiff), INT32_MAX));
    g.rows = int32_t(std::min<int64_t>(MessLineCount(g.yMin, g.yMax, g.yDiff), INT32_MAX));
    // An extent shorter than one step is no grid: 0 to 900 in steps of 1000 gives a single column.
    // Such a start goes back to idle without a message.
    const bool valid = g.xMin < g.xMax && g.yMin < g.yMax && zRel >= 0 && g.xDiff >= 10 && g.yDiff >= 10 &&
                       g.columns >= 2 && g.rows >= 2 && int64_t(g.columns) * g.rows <= MESS_MAX_POINTS;
    Controller().TakeAsAnswered();
    if (!valid) {
        U().state = MESS_IDLE;
        return;
    }
    // Probing runs towards larger machine Z; with the Z axis reversed that is
    // away from the work, and every point would keep where its move ended.
    if (Param(P_ZAXDIS) != 0) {
        ShowErrorMessage(106);
        U().state = MESS_IDLE;
        return;
    }
    Enable(MESS_BTN_STOP, true);
    Enable(MESS_BTN_START | MESS_BTN_END | MESS_BTN_SAVE | MESS_BTN_EXPORT | MESS_BTN_LOAD | MESS_BTN_CORNERS |
               MESS_BTN_TRANSFORMS,
           false);
    for (const FieldSetting& s : kFieldSettings)
        RegistryWrite(s.code, 0, field(s.field));
    // Kept in the first number, unlike the fields, because LoadSettings reads the checks from
    // there.
    RegistryWrite(REG_MESS_RICHT, U().meander ? 1 : 0);
    g.z.assign(size_t(g.columns) * size_t(g.rows), 0);
    // From here on ParseMesFile refuses to replace the grid.
    g.state = MESS_GRID_MEASURING;
    U().grid = std::move(g);
    U().zRel = zRel;
    U().speed = speed;
    U().state = MESS_RUN_M0;
}

void ProbeMove()
{
    // A contact noted before this move must not count as its result.
    Controller().ForgetEvent(CONTROL_PROBE_ON);
    StartMove();
    const int32_t mz = Param(P_MZ);
    // P_MZ is the target if it and P_AC are not 0 and Z has not passed it. With P_MZ at 80000, a
    // start at Z 20000 aims at 80000; from 90000 that would mean probing backwards, so the far
    // target is taken.
    const int32_t target = mz != 0 && Param(P_AC) != 0 && TheMachineState().machinePosZ <= mz ? mz : PROBE_TARGET_FAR;
    SendF("$E88,Z%ld", target);
    U().state = MESS_PROBE_CONTACT;
}

void GridComplete()
{
    // Stop stays on and Start off until RunEnd, because the Z return is still to come.
    Enable(MESS_BTN_SAVE | MESS_BTN_EXPORT | MESS_BTN_LOAD | MESS_BTN_CORNERS | MESS_BTN_TRANSFORMS, true);
    U().pointCount = 0;
    ShowMessProgress(0);
    U().state = MESS_RETURN;
}

// The next grid point after a retract: rows alternate with meander, otherwise
// each row starts again at the minimum X through the reference height.
void NextPoint()
{
    MessGrid& g = U().grid;
    if (U().meander) {
        // At a row's end x is kept and y alone advances, so the way back begins in the same
        // column. With 0 to 1000 in steps of 300, row 0 ends at 900 in column 3, and row 1 starts
        // there and runs down to 0.
        const int dir = U().row % 2 == 1 ? -1 : 1;
        // Computed in 64 bits, since the step past the last point may leave the 32-bit range even
        // where the extents fit.
        const int64_t x = int64_t(U().x) + int64_t(dir) * g.xDiff;
        if (dir < 0 ? x >= g.xMin : x <= g.xMax) {
            U().x = int32_t(x);
            U().column += dir;
            U().state = MESS_NEXT_POINT;
            return;
        }
        const int64_t y = int64_t(U().y) + g.yDiff;
        if (y > g.yMax) {
            GridComplete();
            return;
        }
        U().y = int32_t(y);
        ++U().row;
        U().state = MESS_NEXT_POINT;
        return;
    }
    const int64_t x = int64_t(U().x) + g.xDiff;
    if (x <= g.xMax) {
        U().x = int32_t(x);
        ++U().column;
        U().state = MESS_NEXT_POINT;
        return;
    }
    const int64_t y = int64_t(U().y) + g.yDiff;
    if (y > g.yMax) {
        GridComplete();
        return;
    }
    // The way back crosses the whole row, so it goes through MESS_ROW_LIFT and not straight to the
    // point at the retract height.
    U().x = g.xMin;
    U().column = 0;
    U().y = int32_t(y);
    ++U().row;
    U().state = MESS_ROW_LIFT;
}

void StopBrake()
{
    // The brake is for a machine still reported busy; one at rest goes straight on to the Z
    // return.
    if (TheConnectionStatus().machineBusy) {
        Controller().ForgetEvent(CONTROL_MOTION_DONE);
        Controller().Forget();
        Send("@B");
        U().brakeSent = true;
        MessenStepTimeout(0);
        U().state = MESS_STOP_POLL;
    } else {
        U().state = MESS_RETURN;
    }
}

void RunEnd()
{
    // Save, export and the transforms are left as they are: GridComplete has switched them on, a
    // run ended before its last point has not.
    Enable(MESS_BTN_STOP, false);
    Enable(MESS_BTN_START | MESS_BTN_END | MESS_BTN_LOAD | MESS_BTN_CORNERS, true);
    U().grid.state = MESS_GRID_COMPLETE;
    Controller().TakeAsAnswered();
    U().state = MESS_IDLE;
}

void CloseView()
{
    MessView* view = U().view;
    // Cleared before Close(), so that a call coming back from the closing window finds no view.
    U().view = nullptr;
    U().formShowPending = false;
    if (view)
        view->Close();
}

void LeaveEnd()
{
    if (!Replied())
        return;
    U().state = MESS_SETUP;
    PopModeIfOnTop(MODE_DIGITIZE);
    CloseView();
}

// After every step: a limit switch or an emergency stop ends the mode; any
// other controller status is reported and the run goes on.
void CheckControllerStatus()
{
    const int32_t status = TheMachineStatus().controllerStatus;
    if (status == 0)
        return;
    // This runs after Step, so the MESS_SETUP set here overrides whatever state the step chose.
    // The message number is 200 plus the status: 35 shows 235.
    if ((status >= 32 && status <= 39) || status == 62) {
        Send("@S");
        ShowErrorMessage(200 + status);
        U().state = MESS_SETUP;
        PopModeIfOnTop(MODE_DIGITIZE);
        CloseView();
        NoteMachineReferenced(false);
    } else {
        ShowErrorMessage(200 + status);
    }
    // Reached in both cases, so that a status once reported does not come up again in the next
    // tick.
    AcknowledgeControllerStatus();
}

// One step of a state that waits for the reply and then asks the next line.
void ThenAsk(const char* line, int next)
{
    if (!Replied())
        return;
    // Ask clears the reply flag, so the next state waits for this line's answer and not for the
    // one just taken.
    Ask(line);
    U().state = next;
}

// The same for the "#C54" lines, which a controller of older firmware never gets:
// the reply flag is still set then, so the next state goes on at once.
void ThenC54(int value, int next)
{
    if (!Replied())
        return;
    if (FirmwareHasC54()) {
        char line[16];
        std::snprintf(line, sizeof line, "#C54,%d", value);
        Ask(line);
    }
    U().state = next;
}

void ThenGo(int next)
{
    if (Replied())
        U().state = next;
}

void Step()
{
    // One case runs per tick. A state that has to wait leaves U().state alone and is entered
    // again. Most moves take three states: one sends the command, _REPLY waits for the answer and
    // _MOTION for the end of the travel.
    switch (U().state) {
    case MESS_SETUP: Setup(); break;
    case MESS_START_SEND:
        if (U().formShowPending)
            break;
        Ask(U().startList[U().startIndex]);
        U().state = MESS_START_REPLY;
        break;
    case MESS_START_REPLY: StartListReply(); break;
    case MESS_START_DONE:
        ShowXYZ();
        Controller().TakeAsAnswered();
        Controller().ForgetEvent(CONTROL_PROBE_ON);
        Controller().ForgetEvent(CONTROL_PROBE_OFF);
        U().state = MESS_IDLE;
        break;
    case MESS_IDLE: TakeProbeEvents(); break;
    case MESS_CORNER1:
    case MESS_CORNER2:
        U().cornerX = TheMachineState().machinePosX;
        U().cornerY = TheMachineState().machinePosY;
        // The _TAKE state has to follow its corner state directly in MessStep. It is set before
        // manual mode is pushed, so the first step after the return takes the position reached
        // there.
        U().state = U().state + 1;
        Zustand(ZUSTAND_PUSH, MODE_MANUAL);
        break;
    case MESS_CORNER1_TAKE: TakeCorner(true); break;
    case MESS_CORNER2_TAKE: TakeCorner(false); break;

    case MESS_RUN: StartRun(); break;
    case MESS_RUN_M0:
        Ask("@M0");
        U().state = MESS_RUN_SPEED;
        break;
    case MESS_RUN_SPEED:
        if (Replied()) {
            Controller().Forget();
            SendF("#G88,%ld", U().speed);
            MessenStepTimeout(0);
            U().state = MESS_RUN_C54;
        }
        break;
    case MESS_RUN_C54: ThenC54(0, MESS_RUN_M1); break;
    case MESS_RUN_M1: ThenAsk("@M1", MESS_RUN_M1_REPLY); break;
    case MESS_RUN_M1_REPLY: ThenGo(MESS_LIFT_REF); break;
    // Z goes to the reference height before the X/Y travel and down to the start height once the
    // corner is reached.
    case MESS_LIFT_REF: MoveZ(Param(P_REFPOSZ), MESS_LIFT_REF_REPLY); break;
    case MESS_LIFT_REF_REPLY: ThenGo(MESS_LIFT_REF_MOTION); break;
    case MESS_LIFT_REF_MOTION: ZMotion(MESS_TO_CORNER); break;
    case MESS_TO_CORNER: MoveXY(U().grid.xMin, U().grid.yMin, MESS_TO_CORNER_REPLY); break;
    case MESS_TO_CORNER_REPLY: ThenGo(MESS_TO_CORNER_MOTION); break;
    case MESS_TO_CORNER_MOTION:
        TakeProbeEvents();
        if (PollXYFinished())
            U().state = MESS_TO_START_Z;
        break;
    case MESS_TO_START_Z: MoveZ(U().grid.zInit, MESS_TO_START_Z_REPLY); break;
    case MESS_TO_START_Z_REPLY: ThenGo(MESS_TO_START_Z_MOTION); break;
    case MESS_TO_START_Z_MOTION:
        TakeProbeEvents();
        if (PollZFinished()) {
            ZAtHeight();
            // Target and index are set to the first point together; NextPoint advances both from
            // here.
            U().x = U().grid.xMin;
            U().y = U().grid.yMin;
            U().column = U().row = 0;
            U().state = MESS_PROBE_CHECK;
        }
        break;

    case MESS_PROBE_CHECK:
        // Each point begins with this question, since a probe that is closed beforehand cannot
        // mark the surface.
        Ask("@I221");
        U().state = MESS_PROBE_CHECK_REPLY;
        break;
    case MESS_PROBE_CHECK_REPLY:
        if (Replied()) {
            const bool closed = ProbeClosedIn(GetReplyLine());
            SetLed(closed);
            U().state = closed ? MESS_PROBE_CLOSED : MESS_PROBE_M0;
        }
        break;
    case MESS_PROBE_M0:
        U().probeRetries = 0;
        Ask("@M0");
        U().state = MESS_PROBE_C54;
        break;
    // The value is 2 for the probing move alone; the retract states put it back to 0 before Z
    // moves away.
    case MESS_PROBE_C54: ThenC54(2, MESS_PROBE_M1); break;
    case MESS_PROBE_M1: ThenAsk("@M1", MESS_PROBE_M1_REPLY); break;
    case MESS_PROBE_M1_REPLY: ThenGo(MESS_PROBE_MOVE); break;
    case MESS_PROBE_MOVE: ProbeMove(); break;
    case MESS_PROBE_CONTACT:
        // The result is not used: the call keeps the Z display running, while the events are
        // judged below, contact first.
        PollZFinished();
        if (Controller().Event(CONTROL_PROBE_ON)) {
            SetLed(true);
            Controller().ForgetEvent(CONTROL_PROBE_ON);
            Controller().Forget();
            Send("@B");
            MessenStepTimeout(0);
            U().state = MESS_PROBE_STOPPED;
        } else if (Controller().Event(CONTROL_MOTION_DONE)) {
            // The probing limit reached without contact: that Z is the point's.
            Controller().ForgetEvent(CONTROL_PROBE_ON);
            Controller().Forget();
            // The motion event is left set, so MESS_PROBE_STOPPED goes on at its next tick. After
            // a contact that state waits until the brake has ended the move.
            U().state = MESS_PROBE_STOPPED;
        }
        break;
    case MESS_PROBE_STOPPED:
        // Z is asked once the axis stands still, so the stored height is where it stopped and not
        // a value polled on the way.
        if (Controller().Event(CONTROL_MOTION_DONE)) {
            Controller().ForgetPosition();
            Send("@PZ");
            MessenStepTimeout(0);
            U().state = MESS_PROBE_TAKE;
        }
        break;
    case MESS_PROBE_TAKE:
        if (!Controller().PositionAnswered()) {
            // Position answers have a flag of their own, which Replied does not look at, so this
            // wait calls the watchdog itself.
            MessenStepTimeout(Param(P_TOP));
            break;
        }
        ShowProbePosition(2);
        U().grid.At(U().column, U().row) = TheMachineState().machinePosZ;
        ShowMessProgress(++U().pointCount);
        U().state = MESS_RETRACT_M0;
        break;
    case MESS_RETRACT_M0:
        Ask("@M0");
        U().state = MESS_RETRACT_C54;
        break;
    case MESS_RETRACT_C54: ThenC54(0, MESS_RETRACT_M1); break;
    case MESS_RETRACT_M1: ThenAsk("@M1", MESS_RETRACT_M1_REPLY); break;
    case MESS_RETRACT_M1_REPLY: ThenGo(MESS_RETRACT); break;
    case MESS_RETRACT:
        StartMove();
        // A retract of 1000 sends z-1000, away from the work because probing runs towards larger
        // Z. With 0 the probe goes to the start height instead.
        if (U().zRel != 0)
            SendF("$E3,z%ld", -long(U().zRel));
        else
            SendF("$E3,Z%ld", U().grid.zInit);
        U().state = MESS_RETRACT_MOTION;
        break;
    case MESS_RETRACT_MOTION:
        TakeProbeEvents();
        if (PollZFinished()) {
            ShowProbePosition(2);
            NextPoint();
        }
        break;
    case MESS_NEXT_POINT: MoveXY(U().x, U().y, MESS_NEXT_POINT_REPLY); break;
    case MESS_NEXT_POINT_REPLY: ThenGo(MESS_NEXT_POINT_MOTION); break;
    case MESS_NEXT_POINT_MOTION:
        TakeProbeEvents();
        if (PollXYFinished())
            U().state = MESS_PROBE_CHECK;
        break;

    case MESS_STOP_BRAKE: StopBrake(); break;
    case MESS_STOP_POLL:
        if (Replied()) {
            Controller().ForgetEvent(CONTROL_MOTION_DONE);
            Ask("@X");
            U().state = MESS_STOP_POLL_REPLY;
        }
        break;
    case MESS_STOP_POLL_REPLY:
        TakeProbeEvents();
        U().grid.state = MESS_GRID_NONE;
        // At rest the sequence goes on to the Z return. Still busy, it brakes if that has not been
        // done yet, and otherwise asks again.
        if (Replied())
            U().state = !TheConnectionStatus().machineBusy ? MESS_RETURN : U().brakeSent ? MESS_STOP_POLL : MESS_STOP_BRAKE;
        break;
    case MESS_RETURN: MoveZ(U().grid.zInit, MESS_RETURN_REPLY); break;
    case MESS_RETURN_REPLY: ThenGo(MESS_RETURN_MOTION); break;
    case MESS_RETURN_MOTION: ZMotion(MESS_RUN_END); break;
    case MESS_PROBE_CLOSED:
        ShowErrorMessage(13);
        // After the first and second closed reading the probe is asked again; the third in a row
        // ends the run where it stands, without the Z return.
        if (++U().probeRetries >= 3) {
            U().grid.state = MESS_GRID_NONE;
            U().state = MESS_RUN_END;
        } else {
            U().state = MESS_PROBE_CHECK;
        }
        break;
    case MESS_RUN_END: RunEnd(); break;

    case MESS_ROW_LIFT: MoveZ(Param(P_REFPOSZ), MESS_ROW_LIFT_REPLY); break;
    case MESS_ROW_LIFT_REPLY: ThenGo(MESS_ROW_LIFT_MOTION); break;
    case MESS_ROW_LIFT_MOTION: ZMotion(MESS_ROW_START); break;
    // The last argument forces the $E2 form, even where X has the longer way.
    case MESS_ROW_START: MoveXY(U().x, U().y, MESS_ROW_START_REPLY, true); break;
    case MESS_ROW_START_REPLY: ThenGo(MESS_ROW_START_MOTION); break;
    case MESS_ROW_START_MOTION:
        TakeProbeEvents();
        if (PollXYFinished())
            U().state = MESS_ROW_DOWN;
        break;
    case MESS_ROW_DOWN: MoveZ(U().grid.zInit, MESS_ROW_DOWN_REPLY); break;
    case MESS_ROW_DOWN_REPLY: ThenGo(MESS_ROW_DOWN_MOTION); break;
    case MESS_ROW_DOWN_MOTION: ZMotion(MESS_PROBE_CHECK); break;

    case MESS_LEAVE:
        // A run may have ended between probing and retract, so #C54 is set to 0 once more before
        // the mode is left.
        Ask("@M0");
        U().state = MESS_LEAVE_C54;
        break;
    case MESS_LEAVE_C54: ThenC54(0, MESS_LEAVE_M1); break;
    case MESS_LEAVE_M1: ThenAsk("@M1", MESS_LEAVE_END); break;
    case MESS_LEAVE_END: LeaveEnd(); break;
    // A state without a case falls back to idle, where the window's requests are taken again.
    default: U().state = MESS_IDLE; break;
    }
}

} // namespace

void MessenZustand()
{
    // While manual mode is on top for a corner, the sequence rests here and keeps its state.
    if (Zustand(ZUSTAND_REQUEST) != MODE_DIGITIZE)
        return;
    Step();
    CheckControllerStatus();
}

void MessenStart()
{
    // The request just sets the state, and the next tick carries it out. Outside idle it is
    // dropped, not kept for later.
    if (U().state == MESS_IDLE)
        U().state = MESS_RUN;
}

void MessenStop()
{
    if (U().state == MESS_IDLE || U().state == MESS_SETUP)
        return;
    Controller().Forget();
    U().state = MESS_STOP_POLL;
}

void MessenEnde()
{
    if (U().state == MESS_IDLE) {
        U().state = MESS_LEAVE;
        // The window closes at once (its Ende button cancels); the rest of the
        // leaving never touches it.
        U().view = nullptr;
        U().formShowPending = false;
    }
}

void MessenAnfahren(int corner)
{
    // Corner 1 fills the minimum fields and the start height; any other number means the corner of
    // the maxima.
    if (U().state == MESS_IDLE)
        U().state = corner == 1 ? MESS_CORNER1 : MESS_CORNER2;
}

void MessenStepTimeout(int32_t ms)
{
    // Time counts while the same state keeps calling with a limit; a new state or ms 0 takes a
    // fresh stamp. With a limit of 2000, a state first calling at 500 runs out at 2500.
    if (U().state == U().stampState && ms >= 1) {
        if (SequenceElapsed(U().stampTime, uint32_t(ms))) {
            ShowErrorMessage(100);
            U().state = MESS_IDLE;
            // A run's button set leaves only Stop, which does nothing in idle:
            // the window must stay leavable.
            Enable(MESS_BTN_STOP, false);
            Enable(MESS_BTN_START | MESS_BTN_END | MESS_BTN_LOAD | MESS_BTN_CORNERS, true);
        }
        return;
    }
    U().stampState = U().state;
    U().stampTime = SequenceNow();
}

void ShowMessProgress(int32_t done)
{
    // The total comes from the window's fields and not from the grid, so before a start it tells
    // what the fields announce.
    int64_t total = 0;
    if (U().view) {
        auto lines = [](MessField min, MessField max, MessField step) -> int64_t {
            const double s = U().view->Field(step);
            if (s <= 0)
                return 0;
            const double n = std::round((double(U().view->Field(max)) - U().view->Field(min)) / s + 1);
            // Counts from 1e9 up become 0, which keeps the product of both axes within 64 bits.
            return n > 0 && n < 1e9 ? int64_t(n) : 0;
        };
        total = lines(MESS_FIELD_X_MIN, MESS_FIELD_X_MAX, MESS_FIELD_X_DIFF) *
                lines(MESS_FIELD_Y_MIN, MESS_FIELD_Y_MAX, MESS_FIELD_Y_DIFF);
    }
    U().totalPoints = int32_t(std::min<int64_t>(total, INT32_MAX));
    if (U().view)
        U().view->ShowProgress(QStringLiteral("%1 / %2").arg(std::min(done, U().totalPoints)).arg(U().totalPoints));
}

int32_t MessenState() { return U().state; }
// A start, a load and ResetMessen replace the grid's contents and not the object, so the reference
// outlasts them; the heights inside may move.
MessGrid& TheMessGrid() { return U().grid; }
void SetMessView(MessView* view) { U().view = view; }
MessView* CurrentMessView() { return U().view; }
bool MessFormShowPending() { return U().formShowPending; }
void ClearMessFormShowPending() { U().formShowPending = false; }

void InstallMessen()
{
    ModeFlags flags;
    flags.operation = true;
    flags.waitsOnHoming = true;
    // The remote stop stops a run; a move asked for meanwhile is refused
    // rather than carried out when the window closes.
    flags.pollsRemote = true;
    ModeRecord record(MODE_DIGITIZE, "digitizing", flags, ModeHandler(MessenZustand), [](StopCause cause) {
        // Escape is the window's Ende; the guard hood, the Stop button and a
        // remote stop stop a run.
        if (cause == StopCause::Escape)
            MessenEnde();
        else
            MessenStop();
    });
    // Its window is modal: the close waits until the mode has ended.
    record.remote = RemoteRole::StoppableModal;
    RegisterMode(std::move(record));
}

void ResetMessen()
{
    // The grid is carried across the reset, state and all. Everything else starts anew, and the
    // view pointer is dropped without closing the window.
    MessGrid grid = std::move(U().grid);
    U() = Unit();
    U().grid = std::move(grid);
}
