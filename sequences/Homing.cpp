// The homing, program mode 3. Its states and their map are the HomingStep
// enum of Homing.h.
#include "Homing.h"
#include "ProgramRoot.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Makro.h"
#include "MoveToPosition.h"
#include "core/SequenceDisplay.h"
#include "SequenceKeys.h"
#include "SequenceSupport.h"
#include "Werkwahl.h"
#include "core/ConnectionStatus.h"
#include "core/PositionMove.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/KeyState.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/ZeroPoint.h"
#include "core/Texts.h"
#include "core/UiHelpers.h"
#include "files/MacroFiles.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "link/Serial.h"
#include "link/MachineFacts.h"
#include "core/MachineStatusView.h"
#include "core/ControllerFlags.h"

// The homing's data belongs to the current program root, so the functions here fetch it at each
// use and keep no copy of their own.
HomingMode& TheHoming()
{
    return ProgramRoot::Current().Part<HomingMode>();
}

void NoteFourthAxisReferenced() { TheHoming().fourthAxisReferenced = true; }

// The referenced flag has to be read before the homing runs, because Start clears it. With
// rehomingCheck at 1 the run shows heading 51 and has the operator confirm the differences; a
// machine that was not referenced gets an ordinary homing.
void StartRehoming()
{
    TheHoming().rehomingCheck = TheMachineState().machineReferenced ? 1 : 0;
    Zustand(ZUSTAND_PUSH, MODE_HOMING);
}

namespace {

constexpr int CONTROL_MOTION_DONE = 1;
constexpr int CONTROL_HOMING_DONE = 4;


// Asks and arms the watchdog; a line asked without arming leaves that to the
// state that waits for its reply.
void SendArmed(const char* line)
{
    Controller().Ask(line);
    ReferenzStepTimeout(0);
}

// True once the reply is there; until then the watchdog runs.
bool ReplyArrived(int32_t limit = 0)
{
    return Controller().Await(limit ? limit : Param(P_TOP), ReferenzStepTimeout);
}

// Start sets messagePending when it puts up the window. States that wait for this hold the
// sequence back until the window has been shown, so no homing motion starts before it.
bool WindowOnScreen() { return !TheHoming().messagePending; }

// Without a message window the heading is skipped and the sequence goes on.
void SetHeading(int textId)
{
    if (TheMessageWindows().fahrMeldung)
        TheMessageWindows().fahrMeldung->Label1.setText(GetText(TEXT_MESSAGES, textId));
}

void CloseWindow() { CloseSequenceWindow(TheHoming().messagePending); }

void EnablePositionButtons()
{
    const int oem = Param(P_OEM);
    if (oem == 6 || oem == 7)
        return;
    TheMachineSettings().SetEnabled(Setting::PositionPickCommands, true);
}

// The check keeps a mode that lies above the given one from being popped in its place.
void PopIfOnTop(int mode)
{
    if (Zustand(ZUSTAND_REQUEST) == mode)
        Zustand(ZUSTAND_POP);
}

// Every end: idle, no re-homing check, mode 3 off the stack.
void EndHoming()
{
    TheHoming().state = REF_START;
    TheHoming().rehomingCheck = 0;
    PopIfOnTop(MODE_HOMING);
}

// The target has to be chosen before the push, and the push has to come after the homing has left
// the stack, so that the move becomes the top mode.
void PushMoveToZero()
{
    AimPositionMove(POSFAHR_BY_SEP);
    Zustand(ZUSTAND_PUSH, MODE_MOVE_TO_POSITION);
}

// The fourth character of the "@Y" reply decides: '0' means free, anything else pressed. The
// characters are tested in order so that a shorter line is not read past its end; an empty reply
// counts as free.
bool SwitchPressed() { return GetReplyLine()[0] && GetReplyLine()[1] && GetReplyLine()[2] && GetReplyLine()[3] != '0'; }

// --- set-up ------------------------------------------------------------------

struct LineBuilder {
    char (*lines)[HOMING_LINE_SIZE];
    int count;
    int limit;
    void Add(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        // The last slot is kept for the end mark, so a list with room for n lines takes n - 1;
        // further ones are dropped without a message.
        if (count >= limit - 1)
            return;
        va_list args;
        va_start(args, format);
        std::vsnprintf(lines[count++], HOMING_LINE_SIZE, format, args);
        va_end(args);
    }
    void End() { lines[count][0] = 0; }
};

// With these settings the whole set-up is due at each start, even if no parameter changed. Orders
// 6 and 7 are the ones whose line in HomingLineFor leaves out Z.
bool ForcedSetup()
{
    const int oem = Param(P_OEM);
    const int order = Param(P_RR);
    return oem == 5 || (oem == 8 && (order == 6 || order == 7));
}

// The direction, speed and offset lines of one axis letter, each only when its
// parameter changed since it was last sent.
struct AxisSetup {
    char letter;
    int direction, firstSpeed, secondSpeed, offset;  // parameter indices
    int firstEntry, secondEntry;                     // speed entries of the controller
};
constexpr AxisSetup kAxes[] = {
    {'X', P_RRX, P_GR1X, P_GR2X, P_OFFSETX, 90, 94},
    {'Y', P_RRY, P_GR1Y, P_GR2Y, P_OFFSETY, 91, 95},
    {'Z', P_RRZ, P_GR1Z, P_GR2Z, P_OFFSETZ, 92, 96},
};

// Writes the lines into lineList in the order they are sent, between "@M0" and "@M1". Directions
// go first, then offsets, first speeds and second speeds. Sending is left to the REF_SEND_SETUP
// and REF_SETUP_REPLY states.
void BuildSetupList()
{
    LineBuilder list{TheHoming().lineList, 0, HOMING_LINE_COUNT};
    list.Add("@M0\r");
    if (ForcedSetup())
        list.Add("#PZ,0\r");
    for (const AxisSetup& a : kAxes)
        if (ParamNeedsSend(a.direction))
            list.Add("#D%c,%d,%d,%d,%d\r", a.letter, Param(a.direction) ? 1 : 0, a.firstEntry, a.secondEntry,
                     a.firstEntry);
    for (const AxisSetup& a : kAxes)
        if (ParamNeedsSend(a.offset))
            list.Add("#O%c,%ld\r", a.letter, long(Param(a.offset)));
    for (const AxisSetup& a : kAxes)
        if (ParamNeedsSend(a.firstSpeed))
            list.Add("#G%d,%ld\r", a.firstEntry, long(Param(a.firstSpeed)));
    for (const AxisSetup& a : kAxes)
        if (ParamNeedsSend(a.secondSpeed))
            list.Add("#G%d,%ld\r", a.secondEntry, long(Param(a.secondSpeed)));
    // The fourth axis lines are sent with each list, as no change check guards them.
    if (TheMachineState().has4thAxis) {
        list.Add("#DU,%d,93,97,93\r", Param(P_X4RR) ? 1 : 0);
        list.Add("#G93,%ld\r", long(Param(P_X4GR1)));
        list.Add("#G97,%ld\r", long(Param(P_X4GR2)));
        list.Add("#OU,%ld\r", long(Param(P_X4OFF)));
    }
    if (TheMachineState().controllerFamily != 1)
        list.Add("#W\r");
    list.Add("@M1\r");
    // The two conditions are compared for being different: a spindle that was on with P_SZDZ at 0
    // gives "$A40", and one that was on with P_SZDZ set gives "$A00".
    list.Add(TheMachineStatus().spindleWasOn != (Param(P_SZDZ) != 0) ? "$A40\r" : "$A00\r");
    list.End();
    // Family 1 does not keep its set-up, so those lines go again next time.
    if (TheMachineState().controllerFamily != 1)
        for (const AxisSetup& a : kAxes)
            for (int index : {a.direction, a.firstSpeed, a.secondSpeed, a.offset})
                ParamMarkSent(index);
    // Clears the request that led here, so the next start builds the list again only after a new
    // one.
    ChangeSettings().Resend(Resend::HomingParams, false);
    TheHoming().lineIndex = 0;
}

// Tells the controller which position the reference point has and keeps the program's own machine
// position in step with it. An axis whose parameter is 0 gets no line. Uses the same lineList as
// the set-up, which has been sent in full by then.
void BuildReferencePositionList()
{
    LineBuilder list{TheHoming().lineList, 0, HOMING_LINE_COUNT};
    list.Add("@M0\r");
    struct {
        char letter;
        int param;
        int axis;
    } const axes[] = {{'X', P_REFPOSX, 0}, {'Y', P_REFPOSY, 1}, {'Z', P_REFPOSZ, 2}};
    for (const auto& a : axes) {
        if (Param(a.param) == 0)
            continue;
        list.Add("#P%c,%ld\r", a.letter, long(Param(a.param)));
        NoteMachinePosition(a.axis, Param(a.param));
    }
    if (TheMachineState().controllerFamily == 1)
        list.Add("@D80\r");
    list.Add("@M1\r");
    list.End();
    TheHoming().lineIndex = 0;
}

// Sends the list line by line, one per reply: `sendState` sends, the state
// after it waits. Returns true when the list has ended.
void SendListLine() { SendArmed(TheHoming().lineList[TheHoming().lineIndex]); }
bool ListLineAnswered(int sendState, int doneState)
{
    if (!ReplyArrived())
        return false;
    // The index moves on only after the reply, so the line being answered stays the current one.
    // The bound is tested before the line is read.
    ++TheHoming().lineIndex;
    const bool more = TheHoming().lineIndex < HOMING_LINE_COUNT && TheHoming().lineList[TheHoming().lineIndex][0];
    TheHoming().state = more ? sendState : doneState;
    return true;
}

// --- differences ---------------------------------------------------------------

int32_t ReferenceSteps(int position, int length, int steps)
{
    // An axis without a length would divide by zero; its reference position counts as 0 steps.
    if (Param(length) == 0)
        return 0;
    // Calculated in double so that the product cannot overflow an int. Position 1000, length 3 and
    // 2 steps give 666.67, plus 0.5 is 667.17, cut to 667.
    return static_cast<int32_t>(std::trunc(double(Param(position)) / Param(length) * Param(steps) + 0.5));
}

// Reads the "&C17" reply from a local copy cut at the carriage return. The text before the first
// comma is skipped and the next four fields are the differences; a missing or unreadable field
// becomes 0. If the reply gives X = 803 and the reference position equals 800 steps, a difference
// of 3 remains.
void EvaluateDifferences()
{
    char line[REPLY_LINE_SIZE];
    std::strncpy(line, GetReplyLine(), sizeof line - 1);
    line[sizeof line - 1] = 0;
    if (char* cr = std::strchr(line, '\r'))
        *cr = 0;
    const QList<QByteArray> fields = QByteArray(line).split(',');
    for (int i = 0; i < 4; ++i)
        TheHoming().difference[i] = i + 1 < fields.size() ? fields[i + 1].trimmed().toInt() : 0;
    // Four times -1 is not taken as a measurement: nothing is subtracted, logged or asked.
    if (TheHoming().difference[0] == -1 && TheHoming().difference[1] == -1 && TheHoming().difference[2] == -1 &&
        TheHoming().difference[3] == -1)
        return;
    TheHoming().difference[0] -= ReferenceSteps(P_REFPOSX, P_ANX, P_AZX);
    TheHoming().difference[1] -= ReferenceSteps(P_REFPOSY, P_ANY, P_AZY);
    TheHoming().difference[2] -= ReferenceSteps(P_REFPOSZ, P_ANZ, P_AZZ);
    WriteLogLine(QString::asprintf("Homing differences X=%ld Y=%ld Z=%ld 4=%ld steps", long(TheHoming().difference[0]),
                                   long(TheHoming().difference[1]), long(TheHoming().difference[2]),
                                   long(TheHoming().difference[3])));
    const QString text = "X=" + FormatLong(TheHoming().difference[0]) + "  Y=" + FormatLong(TheHoming().difference[1]) +
                         "  Z=" + FormatLong(TheHoming().difference[2]);
    const QString title =
        GetText(TEXT_MESSAGES, TheMachineState().input220Assigned || TheMachineState().has4thAxisReference ? 102 : 52);
    // An ordinary homing only logs the differences; the question is for a homing begun by
    // StartRehoming.
    if (TheHoming().rehomingCheck != 1)
        return;
    // The operator confirms the differences before the homing goes on.
    ConfirmHomingDifferences(title, text);
}

// --- ends ------------------------------------------------------------------------

void SuccessEnd(bool full)
{
    if (!full) {
        ProtocolLog(QStringLiteral("Reference move end"));
        NoteMainAxesHomed();
    }
    ShowMachineBusy(0);
    NoteMachineReferenced(true);
    EnablePositionButtons();
    NoteHomingCompleted(true);
    MarkZeroPointChanged();
    CloseWindow();
    EndHoming();
    // Asked after EndHoming, when the mode below the homing is on top. A tool change found there
    // must go on undisturbed, so no move to zero is pushed over it.
    const bool toolChangeWaits = full && Zustand(ZUSTAND_REQUEST) == MODE_TOOL_CHANGE;
    if (Param(P_SEP) != 0 && Param(P_RRM) == 0 && !toolChangeWaits)
        PushMoveToZero();
    ClearRunCounters(false);
}

// Without a link nothing moved: the machine stays unreferenced and its
// positions stay what they were.
void OfflineEnd()
{
    CloseWindow();
    NoteMachineReferenced(false);
    EnablePositionButtons();
    ShowMachineBusy(0);
    EndHoming();
}

// Leaves the state machine on its own error. The caller shows the message first, and the machine
// counts as unreferenced afterwards.
void FailureEnd()
{
    ProtocolLog(QStringLiteral("Reference move end"));
    CloseWindow();
    NoteMachineReferenced(false);
    EndHoming();
}

// Runs once the stopped motion has ended. The homing leaves the stack first, so that the loop
// below sees the modes that waited under it.
void StopEnd()
{
    if (TheMachineStatus().guardHoodOpen)
        ShowErrorMessage(12);
    ProtocolLog(QStringLiteral("Reference move end"));
    EndHoming();
    // What waited for this homing cannot go on without a referenced machine;
    // nor can a mode under it that waits on a homing too.
    if (!TheMachineState().machineReferenced)
        while (TheModes().stackDepth > 0 && ModeWaitsOnHoming(Zustand(ZUSTAND_REQUEST)))
            Zustand(ZUSTAND_POP);
    CloseWindow();
    ClearRunCounters(true);
}

// --- the start -------------------------------------------------------------------

void Start()
{
    ProtocolLog(QStringLiteral("Reference move"));
    WriteLogLine(QStringLiteral("Homing"));
    Controller().Forget();
    // A homing event left from an earlier run would end this one before the axes have moved.
    Controller().ForgetEvent(CONTROL_HOMING_DONE);
    NoteHomingCompleted(false);
    TheHoming().fourthAxisReferenced = false;
    NoteMachineReferenced(false);
    if (ForcedSetup())
        ChangeSettings().Resend(Resend::HomingParams);
    if (ResendPending(Resend::HomingParams)) {
        BuildSetupList();
        TheHoming().state = REF_SEND_SETUP;
    } else {
        TheHoming().state = REF_SEND_M1;
    }
    // Overrides the choice above, so without a link neither the set-up nor a homing command is
    // sent.
    if (TheConnectionStatus().linkOffline)
        TheHoming().state = REF_OFFLINE;
    // A window of an earlier homing that was never shown goes first.
    if (TheHoming().messagePending)
        CloseWindow();
    PutSequenceWindow();
    SetHeading(TheHoming().rehomingCheck == 1 ? 51 : 0);
    TheMessageWindows().fahrMeldung->ShowLeds(true);
    TheHoming().messagePending = true;
}

// P_X4RF picks the moment: 0 homes the fourth axis before the main axes, 1 after them. With
// another value, or without a reference of its own, neither place homes it.
bool FourthAxisHomedSeparately(int when)
{
    return TheMachineState().has4thAxis && TheMachineState().has4thAxisReference && Param(P_X4RF) == when;
}

void SendFourthAxisHoming()
{
    // The same event reports the end of the main axes' homing, so it has to be cleared before each
    // homing command.
    Controller().ForgetEvent(CONTROL_HOMING_DONE);
    SendArmed("$HU\r");
    SetHeading(110);
    ShowMachineBusy(1);
}

// The drive-off move of X and Y away from pressed switches.
void SendXYDriveOff()
{
    // One speed entry serves both axes, so the one with the smaller second speed is used: 94
    // belongs to X, 95 to Y. With 400 for X and 600 for Y it is 94, and equal speeds give 94 too.
    const int speed = Param(P_GR2Y) >= Param(P_GR2X) ? 94 : 95;
    const int d = Param(P_RFREIFAHR);
    char line[HOMING_LINE_SIZE];
    // Direction flags turn into signs: with P_RRX set, P_RRY at 0 and a distance of 500 the line
    // is "$E94,x-500,y500".
    std::snprintf(line, sizeof line, "$E%d,x%s%d,y%s%d\r", speed, Param(P_RRX) ? "-" : "", d,
                  Param(P_RRY) ? "-" : "", d);
    Controller().ForgetEvent(CONTROL_MOTION_DONE);
    SendArmed(line);
}

// The second attempt, used when the X and Y move ended with a switch still pressed. It runs at Z's
// second speed, entry 96.
void SendZDriveOff()
{
    char line[HOMING_LINE_SIZE];
    std::snprintf(line, sizeof line, "$E96,z%s%d\r", Param(P_RRZ) ? "-" : "", int(Param(P_RFREIFAHR)));
    Controller().ForgetEvent(CONTROL_MOTION_DONE);
    SendArmed(line);
}

// The answer to "@Y" after a drive-off step: still pressed → pause and ask
// again; free → stop the drive-off.
void CheckSwitchFreed(int pausedState, int freedState)
{
    if (!ReplyArrived())
        return;
    if (SwitchPressed()) {
        TheHoming().tick = SequenceNow();
        TheHoming().state = pausedState;
    } else {
        // The rest of the move is not needed any more. The freed state then waits both for this
        // reply and for the motion to end before the homing goes on.
        Controller().Ask("@B\r");
        TheHoming().state = freedState;
    }
}

// While a drive-off runs: its end with a switch still pressed, else ask "@Y".
void DriveOffRunning(int endedState, int askedState)
{
    if (Controller().Event(CONTROL_MOTION_DONE)) {
        TheHoming().state = endedState;
        return;
    }
    if (!ReplyArrived())
        return;
    SendArmed("@Y\r");
    TheHoming().state = askedState;
}

// A macro slot that is empty is passed over. The next state is set in both cases, so the homing
// continues there and does not push the macro twice.
void PushMacro(int slot, int next)
{
    if (TheMacros().heads[slot]) {
        RequestMacroProgram(slot);
        Zustand(ZUSTAND_PUSH, MODE_MACRO);
    }
    TheHoming().state = next;
}

// Does one step of the sequence per call and does not block: a state whose reply, event or time
// has not come yet leaves the state as it is and is entered again on the next call.
void Step()
{
    switch (TheHoming().state) {
    case REF_START: Start(); break;
    case REF_SEND_SETUP: SendListLine(); TheHoming().state = REF_SETUP_REPLY; break;
    case REF_SETUP_REPLY: ListLineAnswered(REF_SEND_SETUP, REF_SEND_M1); break;
    case REF_SEND_M1:
        if (WindowOnScreen()) {
            SendArmed("@M1\r");
            TheHoming().state = REF_M1_REPLY;
        }
        break;
    case REF_M1_REPLY:
        if (Controller().Answered()) {
            SendArmed("@D08\r");
            TheHoming().state = REF_D08_REPLY;
        }
        break;
    case REF_D08_REPLY:
        if (!ReplyArrived())
            break;
        // The switches are asked about only if one of the two parameters wants it: P_RFREIFAHR
        // drives off a pressed switch, while P_REFFREI alone turns it into error 103.
        if (Param(P_REFFREI) || Param(P_RFREIFAHR)) {
            SendArmed("@Y\r");
            TheHoming().state = REF_SWITCHES_REPLY;
        } else {
            TheHoming().state = REF_MACRO_BEFORE;
        }
        break;
    case REF_SWITCHES_REPLY:
        if (!ReplyArrived())
            break;
        if (!SwitchPressed()) {
            TheHoming().state = REF_MACRO_BEFORE;
        } else if (Param(P_RFREIFAHR)) {
            TheHoming().state = REF_XY_DRIVE_OFF;
        } else {
            ShowErrorMessage(103);
            FailureEnd();
        }
        break;
    case REF_XY_DRIVE_OFF: SendXYDriveOff(); TheHoming().state = REF_XY_DRIVING_OFF; break;
    case REF_XY_DRIVING_OFF: DriveOffRunning(REF_Z_DRIVE_OFF, REF_XY_SWITCH_CHECK); break;
    case REF_XY_SWITCH_CHECK: CheckSwitchFreed(REF_XY_DRIVE_OFF_PAUSE, REF_XY_DRIVE_OFF_END); break;
    case REF_XY_DRIVE_OFF_PAUSE:
        if (SequenceElapsed(TheHoming().tick, 50))
            TheHoming().state = REF_XY_DRIVING_OFF;
        break;
    case REF_XY_DRIVE_OFF_END:
    case REF_Z_DRIVE_OFF_END:
        if (ReplyArrived() && Controller().Event(CONTROL_MOTION_DONE))
            TheHoming().state = REF_MACRO_BEFORE;
        break;
    case REF_Z_DRIVE_OFF: SendZDriveOff(); TheHoming().state = REF_Z_DRIVING_OFF; break;
    case REF_Z_DRIVING_OFF:
        // Z is the last attempt. If its whole move ends without a free switch, the homing fails
        // with the same error as without any drive-off.
        if (Controller().Event(CONTROL_MOTION_DONE)) {
            ShowErrorMessage(103);
            FailureEnd();
            ClearRunCounters(false);
            break;
        }
        DriveOffRunning(REF_Z_DRIVING_OFF, REF_Z_SWITCH_CHECK);
        break;
    case REF_Z_SWITCH_CHECK: CheckSwitchFreed(REF_Z_DRIVE_OFF_PAUSE, REF_Z_DRIVE_OFF_END); break;
    case REF_Z_DRIVE_OFF_PAUSE:
        if (SequenceElapsed(TheHoming().tick, 50))
            TheHoming().state = REF_Z_DRIVING_OFF;
        break;
    case REF_MACRO_BEFORE: PushMacro(MAKRO_BEFORE_HOMING, REF_MACRO_BEFORE_DONE); break;
    case REF_MACRO_BEFORE_DONE: TheHoming().state = REF_SEND_BREAK; break;
    case REF_SEND_BREAK: Controller().Ask("@B\r"); TheHoming().state = REF_BREAK_REPLY; break;
    case REF_BREAK_REPLY:
        if (ReplyArrived())
            TheHoming().state = REF_FOURTH_FIRST;
        break;
    case REF_FOURTH_FIRST:
        if (!ReplyArrived() || !WindowOnScreen())
            break;
        if (FourthAxisHomedSeparately(0)) {
            SendFourthAxisHoming();
            TheHoming().state = REF_FOURTH_FIRST_REPLY;
        } else {
            TheHoming().state = REF_SEND_HOMING;
        }
        break;
    case REF_FOURTH_FIRST_REPLY:
    case REF_FOURTH_LAST_REPLY:
        if (ReplyArrived())
            ++TheHoming().state;  // to the matching ..._RUNS state
        break;
    case REF_FOURTH_FIRST_RUNS:
    case REF_FOURTH_LAST_RUNS:
        if (Controller().Event(CONTROL_HOMING_DONE)) {
            NoteMachinePosition(3, 0);
            TheHoming().fourthAxisReferenced = true;
            TheHoming().state = TheHoming().state == REF_FOURTH_FIRST_RUNS ? REF_SEND_HOMING : REF_SETTLE;
        }
        break;
    case REF_SEND_HOMING:
        if (!ReplyArrived() || !WindowOnScreen())
            break;
        Controller().ForgetEvent(CONTROL_HOMING_DONE);
        SetHeading(0);
        SendArmed(HomingLineFor(Param(P_RR)));
        ShowMachineBusy(1);
        TheHoming().state = REF_HOMING_REPLY;
        break;
    case REF_HOMING_REPLY:
        if (ReplyArrived()) {
            TheHoming().tick = SequenceNow();
            TheHoming().state = REF_HOMING_RUNS;
        }
        break;
    case REF_HOMING_RUNS:
        if (!Controller().Event(CONTROL_HOMING_DONE)) {
            // While the axes move, the controller is asked for its state every 300 ticks.
            if (SequenceElapsed(TheHoming().tick, 300)) {
                Controller().Ask("@X\r");
                TheHoming().tick = SequenceNow();
            }
        } else if (TheMachineStatus().controllerFirmwareVersion < 12000) {
            SuccessEnd(false);
        } else {
            TheHoming().state = REF_FOURTH_LAST;
        }
        break;
    case REF_FOURTH_LAST:
        if (FourthAxisHomedSeparately(1)) {
            SendFourthAxisHoming();
            TheHoming().state = REF_FOURTH_LAST_REPLY;
        } else {
            // A fourth axis without a reference of its own has nothing to drive to, so it counts
            // as referenced along with the main axes.
            if (TheMachineState().has4thAxis && !TheMachineState().has4thAxisReference)
                TheHoming().fourthAxisReferenced = true;
            TheHoming().state = REF_SETTLE;
        }
        break;
    // The time taken here is the start of the 100 ticks that REF_SEND_M0 waits for; the polling in
    // between counts towards them.
    case REF_SETTLE: TheHoming().tick = SequenceNow(); TheHoming().state = REF_POLL_IDLE; break;
    case REF_POLL_IDLE: Controller().Ask("@X\r"); TheHoming().state = REF_POLL_REPLY; break;
    case REF_POLL_REPLY:
        if (ReplyArrived())
            TheHoming().state = TheConnectionStatus().machineBusy ? REF_POLL_IDLE : REF_SEND_M0;
        break;
    case REF_SEND_M0:
        if (SequenceElapsed(TheHoming().tick, 100)) {
            SendArmed("@M0\r");
            TheHoming().state = REF_M0_REPLY;
        }
        break;
    case REF_M0_REPLY:
        if (!ReplyArrived())
            break;
        std::memset(TheHoming().difference, 0, sizeof TheHoming().difference);
        SendArmed("&C17\r");
        TheHoming().state = REF_DIFFERENCES_REPLY;
        break;
    case REF_DIFFERENCES_REPLY:
        if (!ReplyArrived())
            break;
        EvaluateDifferences();
        SendArmed("@M1\r");
        TheHoming().state = REF_M1_AFTER_REPLY;
        break;
    case REF_M1_AFTER_REPLY:
        if (!ReplyArrived())
            break;
        ProtocolLog(QStringLiteral("Reference move end"));
        NoteMainAxesHomed();
        // The position list is left out only if it would set nothing: all three positions 0 and
        // controller family 0. Family 1 needs it even then, for its "@D80".
        TheHoming().state = Param(P_REFPOSX) == 0 && Param(P_REFPOSY) == 0 && Param(P_REFPOSZ) == 0 &&
                                TheMachineState().controllerFamily == 0
                            ? REF_MACRO_AFTER
                            : REF_POSITION_LIST;
        break;
    case REF_POSITION_LIST: BuildReferencePositionList(); TheHoming().state = REF_SEND_POSITION; break;
    case REF_SEND_POSITION: SendListLine(); TheHoming().state = REF_POSITION_REPLY; break;
    case REF_POSITION_REPLY: ListLineAnswered(REF_SEND_POSITION, REF_MACRO_AFTER); break;
    case REF_MACRO_AFTER: PushMacro(MAKRO_AFTER_HOMING, REF_SUCCESS); break;
    case REF_SUCCESS: SuccessEnd(true); break;
    // Shows the machine as busy for 1000 ticks, then ends without having sent a homing command.
    case REF_OFFLINE: TheHoming().tick = SequenceNow(); ShowMachineBusy(1); TheHoming().state = REF_OFFLINE_WAIT; break;
    case REF_OFFLINE_WAIT:
        if (SequenceElapsed(TheHoming().tick, 1000))
            OfflineEnd();
        break;
    case REF_OFFLINE_END: OfflineEnd(); break;
    // Stopping takes several steps: break the motion, for family 1 send "@D80", ask for the state,
    // then wait for the end of the motion. The old motion event is cleared first so that it cannot
    // pass for the end of this stop.
    case REF_STOP:
        ReferenzStepTimeout(0);
        Controller().ForgetEvent(CONTROL_MOTION_DONE);
        Controller().Ask("@B\r");
        TheHoming().state = REF_STOP_REPLY;
        break;
    case REF_STOP_REPLY:
        if (!ReplyArrived())
            break;
        if (TheMachineState().controllerFamily == 1)
            SendArmed("@D80\r");
        TheHoming().state = REF_STOP_D80_REPLY;
        break;
    case REF_STOP_D80_REPLY:
        if (ReplyArrived()) {
            SendArmed("@X\r");
            TheHoming().state = REF_STOP_POLL_REPLY;
        }
        break;
    case REF_STOP_POLL_REPLY:
        if (!ReplyArrived())
            break;
        if (GetReplyLine()[0] && GetReplyLine()[1] && GetReplyLine()[2] == '0')
            Controller().TakeEvent(CONTROL_MOTION_DONE);
        ReferenzStepTimeout(0);
        TheHoming().state = REF_STOP_WAIT_MOTION;
        break;
    case REF_STOP_WAIT_MOTION:
        if (Controller().Event(CONTROL_MOTION_DONE))
            StopEnd();
        else
            ReferenzStepTimeout(Param(P_TOB));
        break;
    default:
        // The states between the numbered steps do nothing.
        break;
    }
}

// Handles a status reported by the controller, 0 meaning none. The value is copied before it is
// acknowledged because the message number is made from it: status 3 shows message 203. Only a
// limit or emergency stop ends the homing; after other messages it goes on.
void CheckControllerStatus()
{
    const int32_t status = TheMachineStatus().controllerStatus;
    if (status == 0)
        return;
    AcknowledgeControllerStatus();
    if (!IsLimitOrEmergencyStop(status)) {
        ShowErrorMessage(200 + status);
        return;
    }
    Controller().Tell("@S\r");
    ShowErrorMessage(200 + status);
    TheHoming().state = REF_START;
    ProtocolLog(QStringLiteral("Reference move end"));
    TheHoming().rehomingCheck = 0;
    PopIfOnTop(MODE_HOMING);
    CloseWindow();
    NoteMachineReferenced(false);
    // From here on the modes below the homing are cleared from the top down. The order matters,
    // since each check looks only at the mode that is on top at that moment.
    if (Zustand(ZUSTAND_REQUEST) == MODE_TOOL_CHANGE)
        WerkwahlEnde();
    PopIfOnTop(MODE_MANUAL);
    PopIfOnTop(MODE_JOB_RUN);
}

} // namespace

// With limit 0 this arms the watchdog for the current state; with another value it checks whether
// that time has run out. On expiry it shows error 100 and changes the state itself, so a caller
// must not assume the state is unchanged after waiting.
void ReferenzStepTimeout(int32_t limit)
{
    if (limit == 0) {
        TheHoming().watchdog.Arm(TheHoming().state);
    } else if (TheHoming().watchdog.Expired(TheHoming().state, limit)) {
        ShowErrorMessage(100);
        TheHoming().state = REF_HOMING_RUNS;
        TheHoming().watchdog.Arm(REF_HOMING_RUNS);
    }
}

// The mode's handler. The controller status is looked at after the step, and also when the state
// is out of range, so a limit or emergency stop has the last word in each call.
void ReferenzZustand()
{
    if (TheHoming().state < REF_STATE_LIMIT)
        Step();
    CheckControllerStatus();
}

// Only sets the state; the steps of the stop follow in later calls of ReferenzZustand. Offline
// there is no controller to wait for, so the end state is taken directly.
void StopReferenzfahrt()
{
    // Only a running homing has an offline wait to cut short; an idle one must
    // not keep a stop for the next homing.
    if (TheHoming().state != REF_START && (TheConnectionStatus().linkOffline || TheHoming().state == REF_OFFLINE_WAIT)) {
        TheHoming().state = REF_OFFLINE_END;
        return;
    }
    if (TheHoming().state != REF_START)
        TheHoming().state = REF_STOP;
    MakroAbbrechen();
}

void ReferenzKeys()
{
    // While the differences are read and "@M1" is answered, the handwheel stop is not even
    // queried, because the state test comes first. The stop key below works in those states too.
    if (TheHoming().state != REF_DIFFERENCES_REPLY && TheHoming().state != REF_M1_AFTER_REPLY && TakeHandwheelStop())
        TheHoming().state = REF_STOP;
    if (IsSequenceStopKey(TakeSequenceKey()))
        TheHoming().state = REF_STOP;
}

void CloseReferenzMessage() { ShowPendingSequenceWindow(TheHoming().messagePending); }

QString FormatLong(int32_t value) { return QString::asprintf("%ld", long(value)); }

// Picks the homing command by the order in P_RR. Orders 0 to 5 name all three axes, 6 and 7 only X
// and Y; a value outside 0 to 7 gets "$HZXY".
const char* HomingLineFor(int32_t order)
{
    static const char* const kLines[] = {"$HZXY\r", "$HZYX\r", "$HXYZ\r", "$HXZY\r",
                                         "$HYXZ\r", "$HYZX\r", "$HXY\r",  "$HYX\r"};
    return order >= 0 && order < 8 ? kLines[order] : kLines[0];
}

// Registers the homing with its handler, stop function and keys, and installs the macro executor
// along with it, as the homing pushes macros before and after its run.
void InstallHoming()
{
    ModeFlags flags;
    flags.pollsRemote = true;
    flags.operation = true;
    ModeRecord record(MODE_HOMING, "homing", flags, ModeHandler(ReferenzZustand), [](StopCause cause) {
        // A remote stop reaches the homing as the controller's stop key.
        if (cause == StopCause::Remote)
            SendStopMessage();
        else
            StopReferenzfahrt();
    });
    record.keys = [](KeyPath) { ReferenzKeys(); };
    record.remote = RemoteRole::Stoppable;
    RegisterMode(std::move(record));
    InstallMakroExecutor();
}

// Puts all fields back to their starting values, the watchdog and line list included, and then
// frees the window.
void ResetHoming()
{
    TheHoming() = HomingMode();
    FreeSequenceWindow();
}
