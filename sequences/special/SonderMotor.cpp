// The motor test (request 3): loads a speed, start speed and ramp into one
// axis, moves it out and back with pauses until Pause or Stop, then restores
// the axis's settings from the machine parameters.
//
//   60 window -> 61 idle <- Fahren: 62 read -> 63/64 settings list
//   -> 65 move -> 66/67 until the move ends ("@X" polls) -> 68 pause -> 65 ...
//   stop flag at a move's end or in the pause: 70 restore list -> 71/72 -> 61
//   Ende: 73 -> 17
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "SonderRun.h"
#include "core/ControllerFlags.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProtocolLog.h"
#include "link/LinkState.h"
#include "sequences/SequenceSupport.h"

namespace {

enum MotorState : int32_t {
    SONDER_MOTOR_OPEN = 60,
    SONDER_MOTOR_IDLE = 61,
    SONDER_MOTOR_START = 62,
    SONDER_MOTOR_SETUP_SEND = 63,
    SONDER_MOTOR_SETUP_WAIT = 64,
    SONDER_MOTOR_MOVE = 65,
    SONDER_MOTOR_MOVE_WAIT = 66,
    SONDER_MOTOR_POLL_WAIT = 67,
    SONDER_MOTOR_PAUSE = 68,
    SONDER_MOTOR_RESTORE = 70,
    SONDER_MOTOR_RESTORE_SEND = 71,
    SONDER_MOTOR_RESTORE_WAIT = 72,
    SONDER_MOTOR_END = 73,
};

constexpr int kMoveFinished = 1;

// Per axis choice: the letter of its controller lines and its parameters
// (maximum speed, start speed, ramp). XY loads and restores X only.
struct AxisRow {
    char letter;
    int gm, gs, rmp;
};
constexpr AxisRow kAxes[] = {
    {'X', P_GMX, P_GSX, P_RMPX}, {'Y', P_GMY, P_GSY, P_RMPY}, {'Z', P_GMZ, P_GSZ, P_RMPZ},
    {'X', P_GMX, P_GSX, P_RMPX}, {'U', P_X4GM, P_X4GS, P_X4RMP},
};

SonderRun& R() { return Sonder(); }
MotorTestModel& M() { return R().motorModel; }
const AxisRow& Axis() { return kAxes[std::clamp(R().motorAxis, 0, 4)]; }

bool InMotorTest() { return InGroup(R().state, kMotorFirst, kMotorLast); }

void Buttons(bool running)
{
    MotorTestModel& m = M();
    m.fahrEnabled = m.endeEnabled = !running;
    m.stopEnabled = m.haltEnabled = running;
    m.axisEnabled = !running;
    m.busy = running;
}

void SetLine(int i, const char* format, long a = 0, long b = 0)
{
    std::snprintf(R().list[i], kSonderLineSize, format, a, b);
}

void BuildSettingsList()
{
    SonderRun& r = R();
    const char c = Axis().letter;
    SetLine(0, "@M0\r");
    SetLine(1, "#G99,%ld\r", r.motorSpeed);
    std::snprintf(r.list[2], kSonderLineSize, "#M%c,%ld\r", c, static_cast<long>(r.motorSpeed));
    std::snprintf(r.list[3], kSonderLineSize, "#S%c,%ld\r", c, static_cast<long>(r.motorStartSpeed));
    std::snprintf(r.list[4], kSonderLineSize, "#R%c,%ld\r", c, static_cast<long>(std::max(r.motorRamp, 10)));
    SetLine(5, "@M1\r");
    r.list[6][0] = 0;
}

void BuildRestoreList()
{
    SonderRun& r = R();
    const AxisRow& a = Axis();
    SetLine(0, "@M0\r");
    std::snprintf(r.list[1], kSonderLineSize, "#M%c,%ld\r", a.letter, static_cast<long>(Param(a.gm)));
    std::snprintf(r.list[2], kSonderLineSize, "#S%c,%ld\r", a.letter, static_cast<long>(Param(a.gs)));
    std::snprintf(r.list[3], kSonderLineSize, "#R%c,%ld\r", a.letter, static_cast<long>(Param(a.rmp)));
    SetLine(4, "@M1\r");
    r.list[5][0] = 0;
}

void BuildMoveLine()
{
    SonderRun& r = R();
    const long d = static_cast<long>(r.motorDistance) * r.direction;
    switch (r.motorAxis) {
    case 1: SetLine(0, "$E99,y%ld\r", d); break;
    case 2: SetLine(0, "$E99,z%ld\r", d); break;
    case 3: SetLine(0, "$E99,x%ld,y%ld\r", d, d); break;
    case 4: SetLine(0, "$E99,u%ld\r", d); break;
    default: SetLine(0, "$E99,x%ld\r", d); break;
    }
}

void Open()
{
    SonderRun& r = R();
    ProtocolLog(QStringLiteral("Motor test"));
    MotorTestModel& m = M();
    m = MotorTestModel();
    m.rampe = r.motorRamp;
    m.ges = r.motorSpeed / 1000;
    m.weg = r.motorDistance / 1000;
    m.pause = r.motorPause;
    m.fourthAxis = TheMachineState().has4thAxis;
    // An axis remembered from a machine with a fourth axis is no choice here.
    m.achse = r.motorAxis == 4 && !TheMachineState().has4thAxis ? -1 : r.motorAxis;
    Buttons(false);
    r.direction = 1;
    r.motorLoaded = false;
    r.motorEnding = false;
    r.motorWindow.view = r.views.motorTest ? r.views.motorTest(m) : nullptr;
    r.motorWindow.exists = true;
    r.motorWindow.showPending = true;
    r.state = SONDER_MOTOR_IDLE;
}

void Start()
{
    SonderRun& r = R();
    MotorTestModel& m = M();
    const int32_t maxRamp = ParamTable[P_RMPX].maxValue;
    if (m.rampe > maxRamp)
        m.rampe = maxRamp;
    r.motorRamp = m.rampe;
    r.motorSpeed = static_cast<int32_t>(std::lround(m.ges * 1000));
    r.motorDistance = static_cast<int32_t>(std::lround(m.weg * 1000));
    r.motorPause = m.pause;
    r.motorAxis = m.achse;
    Buttons(true);
    BuildSettingsList();
    r.listIndex = 0;
    r.stopFlag = 0;
    r.direction = m.rbneg ? -1 : 1;
    r.motorLoaded = true;
    r.motorWindow.Refresh();
    r.state = SONDER_MOTOR_SETUP_SEND;
}

// The list in `list` line by line; `done` is where an empty line leads.
void SendListLine(int32_t wait)
{
    SonderRun& r = R();
    SonderSend(r.list[r.listIndex]);
    r.state = wait;
}

void AwaitListLine(int32_t send, int32_t done)
{
    SonderRun& r = R();
    if (!SonderAwait())
        return;
    ++r.listIndex;
    r.state = r.list[r.listIndex][0] ? send : done;
}

void RestoreDone()
{
    SonderRun& r = R();
    r.motorLoaded = false;
    if (r.motorEnding) {
        r.state = SONDER_MOTOR_END;
        return;
    }
    Buttons(false);
    r.motorWindow.Refresh();
    r.state = SONDER_MOTOR_IDLE;
}

} // namespace

void SonderMotorStep()
{
    SonderRun& r = R();
    switch (r.state) {
    case SONDER_MOTOR_OPEN:
        Open();
        break;
    case SONDER_MOTOR_IDLE:
        break;
    case SONDER_MOTOR_START:
        Start();
        break;
    case SONDER_MOTOR_SETUP_SEND:
        SendListLine(SONDER_MOTOR_SETUP_WAIT);
        break;
    case SONDER_MOTOR_SETUP_WAIT:
        AwaitListLine(SONDER_MOTOR_SETUP_SEND, SONDER_MOTOR_MOVE);
        break;
    case SONDER_MOTOR_MOVE:
        BuildMoveLine();
        Controller().Tell(r.list[0]);
        Controller().ForgetEvent(kMoveFinished);
        r.direction = -r.direction;
        M().rbneg = r.direction < 0;
        r.motorWindow.Refresh();
        r.state = SONDER_MOTOR_MOVE_WAIT;
        break;
    case SONDER_MOTOR_MOVE_WAIT:
        if (Controller().Event(kMoveFinished)) {
            if (r.stopFlag) {
                r.state = SONDER_MOTOR_RESTORE;
            } else {
                r.motorPauseStart = SequenceNow();
                r.state = SONDER_MOTOR_PAUSE;
            }
        } else {
            Controller().Ask("@X\r");
            r.state = SONDER_MOTOR_POLL_WAIT;
            SonderStepTimeout(0);
        }
        break;
    case SONDER_MOTOR_POLL_WAIT:
        if (SonderAwait())
            r.state = SONDER_MOTOR_MOVE_WAIT;
        break;
    case SONDER_MOTOR_PAUSE:
        // A stop that comes while the axis rests between two moves ends the
        // run here: no further move goes out.
        if (r.stopFlag)
            r.state = SONDER_MOTOR_RESTORE;
        else if (SequenceElapsed(r.motorPauseStart, static_cast<uint32_t>(std::max(r.motorPause, 0))))
            r.state = SONDER_MOTOR_MOVE;
        break;
    case SONDER_MOTOR_RESTORE:
        BuildRestoreList();
        r.listIndex = 0;
        r.state = SONDER_MOTOR_RESTORE_SEND;
        break;
    case SONDER_MOTOR_RESTORE_SEND:
        SendListLine(SONDER_MOTOR_RESTORE_WAIT);
        break;
    case SONDER_MOTOR_RESTORE_WAIT:
        if (SonderAwait()) {
            ++r.listIndex;
            if (r.list[r.listIndex][0])
                r.state = SONDER_MOTOR_RESTORE_SEND;
            else
                RestoreDone();
        }
        break;
    case SONDER_MOTOR_END:
        r.state = SONDER_END;
        break;
    default:
        break;
    }
}

void SonderMotorStatus(int32_t status)
{
    SonderRun& r = R();
    if (r.motorEnding)
        return;
    Controller().Tell("@S\r");
    ShowErrorMessage(200 + status);
    r.motorWindow.showPending = false;
    r.motorWindow.EndModal();
    // The axis gets its own settings back before the test ends.
    r.motorEnding = true;
    if (r.state >= SONDER_MOTOR_RESTORE && r.state <= SONDER_MOTOR_RESTORE_WAIT)
        return;
    r.state = r.motorLoaded ? int32_t(SONDER_MOTOR_RESTORE) : int32_t(SONDER_MOTOR_END);
}

void SonderMotorBeforeTimeout()
{
    // No answer: the restore cannot go out now, so the next parameter
    // synchronisation sends the axis's own settings again.
    SonderRun& r = R();
    if (!r.motorLoaded)
        return;
    const AxisRow& a = Axis();
    for (int index : {a.gm, a.gs, a.rmp})
        ChangeSettings().Send(index);
    ChangeSettings().ControllerSetup();
    r.motorLoaded = false;
}

void SonderMotorWindowClosed()
{
    SonderRun& r = R();
    if (!InMotorTest() || r.motorEnding || r.state == SONDER_MOTOR_END)
        return;
    if (r.motorLoaded) {
        // Closed during a run: the move is broken and the axis restored first.
        r.motorEnding = true;
        SonderStop(1);
    } else {
        MotorTestStop();
    }
}

void MotorTestStart()
{
    if (R().state != SONDER_MOTOR_IDLE || M().achse < 0 || M().achse > (M().fourthAxis ? 4 : 3))
        return;
    R().state = SONDER_MOTOR_START;
}

void MotorTestHalt()
{
    if (InMotorTest())
        SonderStop(0);
}

void MotorTestBreak()
{
    if (InMotorTest())
        SonderStop(1);
}

void MotorTestStop()
{
    if (!InMotorTest())
        return;
    Controller().Tell("@B\r");
    R().state = SONDER_MOTOR_END;
}
