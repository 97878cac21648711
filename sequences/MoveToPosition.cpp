// The move to position, program mode 6. Its states and their map are the
// PosfahrStep enum of MoveToPosition.h.
#include "MoveToPosition.h"
#include "ProgramRoot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/SequenceDisplay.h"
#include "SequenceKeys.h"
#include "SequenceSupport.h"
#include "core/CommandRequest.h"
#include "link/CommandQueue.h"
#include "core/ConnectionStatus.h"
#include "core/PositionMove.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "core/Units.h"
#include "link/LinkState.h"
#include "link/Serial.h"
#include "link/MachineFacts.h"
#include "core/MachineStatusView.h"

PosfahrMode& ThePosfahr()
{
    return ProgramRoot::Current().Part<PosfahrMode>();
}

namespace {

constexpr int CONTROL_MOTION_DONE = 1;
constexpr int CONTROL_HOMING_DONE = 4;
constexpr int kPollMs = 200;


// Arms the watchdog for the state that sends; the callers change to their reply state only
// afterwards.
void SendArmed(const char* line)
{
    PosfahrStepTimeout(0);
    Controller().Ask(line);
}

// Only tests for the answer and leaves it in place; steps that need it gone call Forget()
// themselves. While it is missing, the time-out may already have changed the state to POS_CLOSE,
// so callers must leave at once on false.
bool ReplyArrived()
{
    if (Controller().Answered())
        return true;
    PosfahrStepTimeout(Param(P_TOP));
    return false;
}

bool WindowOnScreen() { return !ThePosfahr().messagePending; }

// --- targets -----------------------------------------------------------------

struct TargetRow {
    int32_t target;
    const char* log;
};
constexpr TargetRow kTargetLogs[] = {
    {POSFAHR_BY_SEP, "Position move XYZ4"},
    {POSFAHR_ZERO_XY, "Position move XY"},
    {POSFAHR_ZERO_X, "Position move X"},
    {POSFAHR_ZERO_Y, "Position move Y"},
    {POSFAHR_ZERO_Z, "Position move Z"},
    {POSFAHR_PARK, "Position move Park"},
    {POSFAHR_ZERO_TOOL_LIFT, "Position move XYZ4 mit Toollift"},
    {POSFAHR_PICKED_POINT, "Position move, beliebige Position"},
    {POSFAHR_ZERO_SELPING, "Position move XYZ ohne ZKorr, Selping"},
};

// The axes a target names and where it sends them (machine micrometres).
struct Destination {
    bool x = false, y = false, z = false, u = false;
    int32_t tx = 0, ty = 0, tz = 0, tu = 0;
};

// P_X4NULLREIHE orders the fourth axis: 0 moves it before the others, 1 after them, and from 2 on
// it stays where it is. GroupMoves() applies the first two cases.
bool FourthAxisMoves() { return TheMachineState().has4thAxis && Param(P_X4NULLREIHE) < 2; }

// Axes a target does not name keep a false flag, which BuildPosfahrMove() turns into a distance of
// 0. An unknown target therefore gives no move at all.
Destination DestinationOf(int32_t target)
{
    Destination d;
    // The zero point with the tool length applied; POSFAHR_ZERO_SELPING takes P_UZ without it.
    const int32_t zeroZ = ApplyJobToolLength(Param(P_UZ));
    auto xy = [&](int32_t x, int32_t y) {
        d.x = d.y = true;
        d.tx = x;
        d.ty = y;
    };
    auto z = [&](int32_t value) {
        d.z = true;
        d.tz = value;
    };
    auto fourth = [&] {
        d.u = FourthAxisMoves();
        d.tu = Param(P_X4U);
    };
    switch (target) {
    case POSFAHR_BY_SEP: xy(Param(P_UX), Param(P_UY)); z(zeroZ); fourth(); break;
    case POSFAHR_ZERO_XY: xy(Param(P_UX), Param(P_UY)); break;
    case POSFAHR_ZERO_X: d.x = true; d.tx = Param(P_UX); break;
    case POSFAHR_ZERO_Y: d.y = true; d.ty = Param(P_UY); break;
    case POSFAHR_ZERO_Z: z(zeroZ); break;
    case POSFAHR_PARK: xy(Param(P_PX), Param(P_PY)); z(Param(P_PZ)); break;
    case POSFAHR_ZERO_TOOL_LIFT: {
        xy(Param(P_UX), Param(P_UY));
        // Lifted by TLIFT, but never past machine Z 0.
        int32_t lifted = ClampToMachineTable(2, zeroZ) - Param(P_TLIFT);
        // P_ZAXDIS picks the side of 0 on which the table lies. With P_ZAXDIS 0, a zero point at
        // 30000 and a P_TLIFT of 40000 give -10000, which becomes 0.
        if (Param(P_ZAXDIS) == 0 ? lifted < 0 : lifted > 0)
            lifted = 0;
        z(lifted);
        fourth();
        break;
    }
    case POSFAHR_PICKED_POINT: xy(ThePositionMove().pointX, ThePositionMove().pointY); break;
    case POSFAHR_ZERO_SELPING: xy(Param(P_UX), Param(P_UY)); z(Param(P_UZ)); break;
    default: break;
    }
    // X, Y and Z are held to the table; the fourth axis target goes out as set.
    d.tx = ClampToMachineTable(0, d.tx);
    d.ty = ClampToMachineTable(1, d.ty);
    d.tz = ClampToMachineTable(2, d.tz);
    return d;
}

// An empty line means no move: GroupMoves() tests the first character of the slot.
void ClearMoveLines() { std::memset(ThePosfahr().moveLines, 0, sizeof ThePosfahr().moveLines); }

// The 0 limits the compiler's check to the format string, as a and b are not variadic arguments.
void SetMoveLine(int slot, const char* format, long a, long b = 0) __attribute__((format(printf, 2, 0)));
// A format with one number simply leaves b unused.
void SetMoveLine(int slot, const char* format, long a, long b)
{
    std::snprintf(ThePosfahr().moveLines[slot], POSFAHR_LINE_SIZE, format, a, b);
}

// --- window ------------------------------------------------------------------------

void CloseWindow() { CloseSequenceWindow(ThePosfahr().meldung, ThePosfahr().messagePending); }

// A window still waiting to be shown is closed first, so that its pointer is not overwritten. With
// textId 0 the label keeps its initial text.
void CreateWindow(int textId)
{
    if (ThePosfahr().messagePending)
        CloseWindow();
    ThePosfahr().meldung = new TFahrMeldung;
    if (textId)
        ThePosfahr().meldung->Label1.setText(GetText(TEXT_MESSAGES, textId));
}

int HeadingFor(int32_t target)
{
    switch (target) {
    case POSFAHR_PARK: return 15;
    case POSFAHR_ZERO_XY: return 1;
    default: return 16;
    }
}

// --- start ---------------------------------------------------------------------------

void BuildSpeedList()
{
    int n = 0;
    auto add = [&](const char* format, long value) {
        // The last slot stays free for the empty line that ends the list.
        if (n < POSFAHR_LIST_COUNT - 1)
            std::snprintf(ThePosfahr().lineList[n++], POSFAHR_LINE_SIZE, format, value);
    };
    // @M0 opens the list, and POS_SEND_M1 sends @M1 once the list is through, so the speeds go out
    // between the two.
    add("@M0\r", 0);
    struct {
        int entry, param;
    } const speeds[] = {{1, P_GEX}, {2, P_GEY}, {3, P_GEZ}, {7, P_X4GE}};
    for (const auto& s : speeds) {
        if (s.entry == 7 && !TheMachineState().has4thAxis)
            continue;
        if (!ParamNeedsSend(s.param))
            continue;
        // Two formatting passes: the first puts in the entry number and turns %%ld into %ld, the
        // second puts in the speed. Entry 3 with 20000 ends up as #E3,20000,30.
        char format[24];
        std::snprintf(format, sizeof format, "#E%d,%%ld,30\r", s.entry);
        add(format, Param(s.param));
        ParamMarkSent(s.param);
    }
    // POS_SPEED_REPLY stops at this empty line.
    ThePosfahr().lineList[n][0] = 0;
    ThePosfahr().lineIndex = 0;
    ChangeSettings().Resend(Resend::RapidSpeeds, false);
}

// Runs in a single tick: drops old replies, opens the window, builds the move lines and chooses
// the first state. The move lines are differences from the position held now, so the machine must
// stand still between here and the first move.
void Start()
{
    PosfahrStepTimeout(0);
    Controller().Forget();
    Controller().ForgetEvent(CONTROL_HOMING_DONE);
    if (ThePosfahr().stoppedBeforeStart) {
        // Stopped before anything was sent: nothing to stop and nothing to show.
        ThePosfahr().stoppedBeforeStart = false;
        AimPositionMove(POSFAHR_BY_SEP);
        ClearMoveLines();
        ThePosfahr().state = POS_CLOSE;
        return;
    }
    const int32_t target = ThePositionMove().target;
    if (target != POSFAHR_BY_SEP) {
        CreateWindow(HeadingFor(target));
        BuildPosfahrMove(target);
    } else {
        // POSFAHR_BY_SEP leaves the choice to P_SEP: 2, for instance, gives text 15 and the park
        // position. Any value outside 1 to 3 takes row 0, a window without a text and no moves,
        // and the states then run through without sending one.
        static const struct {
            int textId;
            int32_t target;
        } kBySep[] = {{0, -1}, {1, POSFAHR_BY_SEP}, {15, POSFAHR_PARK}, {1, POSFAHR_ZERO_TOOL_LIFT}};
        const int sep = Param(P_SEP);
        const auto& row = sep >= 1 && sep <= 3 ? kBySep[sep] : kBySep[0];
        CreateWindow(row.textId);
        if (row.target >= 0)
            BuildPosfahrMove(row.target);
        else
            ClearMoveLines();
    }
    // The target serves one start only. Without this reset, the next start would repeat it instead
    // of following P_SEP.
    AimPositionMove(POSFAHR_BY_SEP);
    if (ResendPending(Resend::RapidSpeeds)) {
        BuildSpeedList();
        ThePosfahr().state = POS_SEND_SPEED;
    } else {
        ThePosfahr().state = POS_SEND_M1;
    }
    ThePosfahr().messagePending = true;
    // Tested last so that it overrides the state chosen above; the window is still shown.
    if (TheConnectionStatus().linkOffline)
        ThePosfahr().state = POS_OFFLINE;
}

// --- moves ---------------------------------------------------------------------------

// Sends a move line; `freshPosition`: the move after which positions are read.
void SendMove(int slot, bool freshPosition)
{
    ThePosfahr().polled = false;
    SendArmed(ThePosfahr().moveLines[slot]);
    // Drops what an earlier move left behind, so that the waiting states do not take its end for
    // the end of this one.
    Controller().ForgetEvent(CONTROL_MOTION_DONE);
    Controller().Forget();
    if (freshPosition)
        Controller().ForgetPosition();
}

// A move's group: the state that sends it, the two that wait, the next group.
struct MoveGroup {
    // The two waiting states must be numbered sendState + 1 and sendState + 2, as SendGroup(),
    // GroupOfWaitingState() and Step() calculate them.
    int sendState;
    int slot;
    bool freshPosition;
    int nextState;
};
// The order keeps Z clear of the work: away from it before X and Y, towards it after them. The
// fourth axis has two places for its one line, and GroupMoves() opens at most one of them.
constexpr MoveGroup kGroups[] = {
    {POS_FOURTH_FIRST, MOVE_FOURTH, false, POS_Z_BEFORE},
    {POS_Z_BEFORE, MOVE_Z_BEFORE, false, POS_XY},
    {POS_XY, MOVE_XY, true, POS_Z_AFTER},
    {POS_Z_AFTER, MOVE_Z_AFTER, true, POS_FOURTH_LAST},
    {POS_FOURTH_LAST, MOVE_FOURTH, true, POS_MOVED},
};

bool GroupMoves(const MoveGroup& g)
{
    if (!ThePosfahr().moveLines[g.slot][0])
        return false;
    if (g.slot == MOVE_FOURTH)
        return TheMachineState().has4thAxis && Param(P_X4NULLREIHE) == (g.sendState == POS_FOURTH_FIRST ? 0 : 1);
    return true;
}

// A group without a line passes straight to the next one. The busy display is set even then, and
// POS_MOVED takes it back.
void SendGroup(const MoveGroup& g)
{
    if (g.sendState <= POS_Z_BEFORE)
        ShowMachineBusy(1);
    if (GroupMoves(g)) {
        SendMove(g.slot, g.freshPosition);
        ThePosfahr().state = g.sendState + 1;
    } else {
        ThePosfahr().state = g.nextState;
    }
}

// First waiting state: the reply to the move, or to a poll. A controller
// that reports no motion event (position reports off) still ends the wait by
// answering a poll as idle.
void WaitMoveReply(int motionState, int nextState)
{
    if (!ReplyArrived())
        return;
    Controller().Forget();
    ThePosfahr().tick = SequenceNow();
    // Only the answer to a poll may end the wait here. The reply to the move itself leads to the
    // motion wait whatever machineBusy says, because the flag may still date from before the move.
    ThePosfahr().state = ThePosfahr().polled && !TheConnectionStatus().machineBusy ? nextState : motionState;
    ThePosfahr().polled = false;
}

// Second waiting state: the motion's end, polled with "@X" every 200 ms.
void WaitMotionEnd(int replyState, int nextState)
{
    // The event is tested before the poll, so a motion that has ended costs no further @X. Each
    // poll returns to the reply state, which restarts the 200 ms.
    if (Controller().Event(CONTROL_MOTION_DONE)) {
        ThePosfahr().state = nextState;
        return;
    }
    if (SequenceElapsed(ThePosfahr().tick, kPollMs)) {
        SendArmed("@X\r");
        ThePosfahr().polled = true;
        ThePosfahr().state = replyState;
    }
}

const MoveGroup* GroupOfWaitingState(int state)
{
    for (const MoveGroup& g : kGroups)
        if (state == g.sendState + 1 || state == g.sendState + 2)
            return &g;
    return nullptr;
}

// The stop: "@B", then wait until the motion has ended, polling "@X" every
// 200 ms. An "@X" answer that reports the controller idle ends the wait too,
// since a stop before the first move has no motion whose end would come.
void StopStep()
{
    // Phases 2 and 3 alternate until the motion's end is reported or a poll finds the controller
    // idle.
    switch (ThePosfahr().stopPhase) {
    case 0:
        SendArmed("@B\r");
        ThePosfahr().stopPhase = 1;
        break;
    case 1:
        if (!ReplyArrived())
            break;
        Controller().Forget();
        ThePosfahr().tick = SequenceNow();
        ThePosfahr().stopPhase = 2;
        break;
    case 2:
        if (Controller().Event(CONTROL_MOTION_DONE)) {
            // Goes on to POS_MOVED and not straight to POS_CLOSE, so that the position where the
            // machine came to rest is asked for.
            ThePosfahr().state = POS_MOVED;
        } else if (SequenceElapsed(ThePosfahr().tick, kPollMs)) {
            SendArmed("@X\r");
            ThePosfahr().stopPhase = 3;
        }
        break;
    default:
        if (!ReplyArrived())
            break;
        Controller().Forget();
        if (!TheConnectionStatus().machineBusy || Controller().Event(CONTROL_MOTION_DONE)) {
            ThePosfahr().state = POS_MOVED;
        } else {
            ThePosfahr().tick = SequenceNow();
            ThePosfahr().stopPhase = 2;
        }
        break;
    }
}

void End()
{
    ThePosfahr().state = POS_START;
    ProtocolLog(QStringLiteral("Position move end"));
    // Pops only while this mode is still the current one, so that no other mode is removed.
    if (Zustand(ZUSTAND_REQUEST) == MODE_MOVE_TO_POSITION)
        Zustand(ZUSTAND_POP);
    // After the pop the mode below is current. If a limit switch or emergency stop has dropped the
    // reference, a job run waiting there must not go on with P_SELPING set, so it is popped too.
    if (Param(P_SELPING) && !TheMachineState().machineReferenced && Zustand(ZUSTAND_REQUEST) == MODE_JOB_RUN)
        Zustand(ZUSTAND_POP);
    DispatchZustand();
}

void Step()
{
    const int state = ThePosfahr().state;
    // The states of the five move groups are handled from kGroups, waiting states first, and do
    // not appear in the switch below.
    if (const MoveGroup* g = GroupOfWaitingState(state)) {
        if (state == g->sendState + 1)
            WaitMoveReply(state + 1, g->nextState);
        else
            WaitMotionEnd(state - 1, g->nextState);
        return;
    }
    for (const MoveGroup& g : kGroups)
        if (state == g.sendState) {
            SendGroup(g);
            return;
        }
    switch (state) {
    case POS_START: Start(); break;
    case POS_SEND_SPEED:
        SendArmed(ThePosfahr().lineList[ThePosfahr().lineIndex]);
        ThePosfahr().state = POS_SPEED_REPLY;
        break;
    case POS_SPEED_REPLY:
        if (!ReplyArrived())
            break;
        ++ThePosfahr().lineIndex;
        // The index is checked before the line is read, so a full list ends as well as one closed
        // by an empty line.
        ThePosfahr().state = ThePosfahr().lineIndex < POSFAHR_LIST_COUNT && ThePosfahr().lineList[ThePosfahr().lineIndex][0]
                             ? POS_SEND_SPEED
                             : POS_SEND_M1;
        break;
    case POS_SEND_M1: SendArmed("@M1\r"); ThePosfahr().state = POS_M1_REPLY; break;
    case POS_M1_REPLY:
        // Holds the first move back until the reply is there and the window is no longer pending.
        // The time-out covers both, so a window that is never shown ends in error 100.
        if (!Controller().Answered() || !WindowOnScreen()) {
            PosfahrStepTimeout(Param(P_TOP));
            break;
        }
        Controller().Forget();
        ThePosfahr().state = POS_FOURTH_FIRST;
        break;
    case POS_MOVED:
        ShowMachineBusy(0);
        ThePosfahr().state = POS_POSITIONS_ASKED;
        RequestCommand(CMD_QUERY_POS_XYZ);
        break;
    case POS_POSITIONS_ASKED:
        TheMachineSettings().SetEnabled(Setting::WorkOffsetCommand, true);
        ThePosfahr().state = POS_CLOSE;
        break;
    case POS_CLOSE:
        CloseWindow();
        ThePosfahr().tick = SequenceNow();
        ThePosfahr().state = POS_END;
        break;
    case POS_END:
        // The mode ends 50 ms after its window was closed.
        if (SequenceElapsed(ThePosfahr().tick, 50))
            End();
        break;
    case POS_STOPPING: StopStep(); break;
    case POS_OFFLINE:
        ThePosfahr().tick = SequenceNow();
        ShowMachineBusy(1);
        ThePosfahr().state = POS_OFFLINE_WAIT;
        break;
    case POS_OFFLINE_WAIT:
        // Nothing moved without a link: the machine position stays what it was.
        if (SequenceElapsed(ThePosfahr().tick, 2000)) {
            ShowMachineBusy(0);
            ThePosfahr().state = POS_CLOSE;
        }
        break;
    default:
        break;
    }
}

// The move is past its motion and only finishing.
bool Finishing(int state)
{
    // POS_START belongs here because End() returns to it: a limit switch reported in that same
    // tick must not put the finished sequence back to POS_MOVED.
    return state == POS_START || state == POS_CLOSE || state == POS_END || state == POS_MOVED ||
           state == POS_POSITIONS_ASKED;
}

void CheckControllerStatus()
{
    const int32_t status = TheMachineStatus().controllerStatus;
    if (status == 0)
        return;
    // Acknowledged first, so that the same status is not handled again on the next tick.
    AcknowledgeControllerStatus();
    // A limit switch or emergency stop skips the wait for the motion's end, asks for the position
    // and drops the reference. Any other status goes through the normal stop and keeps the
    // reference.
    if (IsLimitOrEmergencyStop(status)) {
        Controller().Tell("@S\r");
        ShowErrorMessage(200 + status);
        if (!Finishing(ThePosfahr().state))
            ThePosfahr().state = POS_MOVED;
        NoteMachineReferenced(false);
    } else {
        Controller().Tell("@B\r");
        StopPosfahr();
        ShowErrorMessage(200 + status);
    }
}

} // namespace

// Turns a target into at most one line per slot, as distances from the current machine position.
// An axis already in place gets no line: a target of 50000 from 20000 gives 30000, from 50000 it
// gives none.
void BuildPosfahrMove(int32_t target)
{
    for (const TargetRow& row : kTargetLogs)
        if (row.target == target)
            ProtocolLog(QString::fromLatin1(row.log));
    ClearMoveLines();
    const Destination d = DestinationOf(target);
    const long dx = d.x ? long(d.tx) - TheMachineState().machinePosX : 0;
    const long dy = d.y ? long(d.ty) - TheMachineState().machinePosY : 0;
    const long dz = d.z ? long(d.tz) - TheMachineState().machinePosZ : 0;
    const long d4 = d.u ? long(d.tu) - TheMachineState().machinePosU : 0;
    // Decides whether Z moves before or after X and Y. With P_ZAXDIS 0, going from 30000 to 10000
    // gives -20000, which is away from the work and so comes first.
    const bool away = Param(P_ZAXDIS) == 0 ? dz < 0 : dz > 0;
    if (dz != 0)
        SetMoveLine(away ? MOVE_Z_BEFORE : MOVE_Z_AFTER, "$E3,z%ld\r", dz);
    // The axis with the longer way picks the speed entry: 30000 in X and 10000 in Y go out as
    // $E1,x30000,y10000. Equal ways use E2.
    if (dx != 0 && dy != 0)
        SetMoveLine(MOVE_XY, std::labs(dy) < std::labs(dx) ? "$E1,x%ld,y%ld\r" : "$E2,x%ld,y%ld\r", dx, dy);
    else if (dx != 0)
        SetMoveLine(MOVE_XY, "$E1,x%ld\r", dx);
    else if (dy != 0)
        SetMoveLine(MOVE_XY, "$E2,y%ld\r", dy);
    if (d4 != 0)
        SetMoveLine(MOVE_FOURTH, "$E7,u%ld\r", d4);
    // Replaces the Z lines built above. The first is absolute, so the relative one after it starts
    // at 0 and its distance equals the target height.
    if (target == POSFAHR_ZERO_SELPING && Param(P_SELPING)) {
        // Z up to machine 0 first, down to the zero point last.
        SetMoveLine(MOVE_Z_BEFORE, "$E3,Z0\r", 0);
        SetMoveLine(MOVE_Z_AFTER, "$E3,z%ld\r", long(d.tz));
    }
}

// The limit 0 arms the watchdog, any other value checks it. An expired wait closes the window
// without asking for the position.
void PosfahrStepTimeout(int32_t limit)
{
    if (limit == 0) {
        ThePosfahr().watchdog.Arm(ThePosfahr().state);
    } else if (ThePosfahr().watchdog.Expired(ThePosfahr().state, limit)) {
        ShowErrorMessage(100);
        ThePosfahr().state = POS_CLOSE;
        ThePosfahr().watchdog.Arm(30);
    }
}

// The status is checked after the step on each call, also in states that take no step.
void PosfahrZustand()
{
    if (ThePosfahr().state < POS_STATE_LIMIT)
        Step();
    CheckControllerStatus();
}

void StopPosfahr()
{
    switch (ThePosfahr().state) {
    case POS_START:
        // Remembered only while this mode is requested; otherwise the flag would cancel a later
        // move. Start() reads and clears it.
        if (Zustand(ZUSTAND_REQUEST) == MODE_MOVE_TO_POSITION)
            ThePosfahr().stoppedBeforeStart = true;
        break;
    case POS_OFFLINE:
        ThePosfahr().state = POS_OFFLINE_WAIT;
        // Dated back beyond the 2000 ms of POS_OFFLINE_WAIT, so the wait is over on the next tick.
        ThePosfahr().tick = SequenceNow() - 2001;
        break;
    case POS_OFFLINE_WAIT: ThePosfahr().tick -= 2000; break;
    case POS_STOPPING: break;  // already stopping
    default:
        // A move that is already finishing needs no stop and runs to its end.
        if (!Finishing(ThePosfahr().state)) {
            ThePosfahr().state = POS_STOPPING;
            ThePosfahr().stopPhase = 0;
        }
        break;
    }
}

// Both sources are read on each call, so a handwheel stop does not leave a sequence key behind.
void PosfahrKeys()
{
    if (TakeHandwheelStop())
        StopPosfahr();
    if (IsSequenceStopKey(TakeSequenceKey()))
        StopPosfahr();
}

// Despite its name this shows the window that Start() left pending, which POS_M1_REPLY waits for.
void ClosePosfahrMessage() { ShowPendingSequenceWindow(ThePosfahr().meldung, ThePosfahr().messagePending); }

void InstallPosfahr()
{
    ModeFlags flags;
    flags.pollsRemote = true;
    flags.operation = true;
    flags.waitsOnHoming = true;
    ModeRecord record(MODE_MOVE_TO_POSITION, "move to position", flags, ModeHandler(PosfahrZustand),
                      [](StopCause cause) {
                          // A remote stop reaches the move as the controller's stop key.
                          if (cause == StopCause::Remote)
                              SendStopMessage();
                          else
                              StopPosfahr();
                      });
    // The short key path leaves the move alone: only the controller's start
    // and stop of a job and a homing go there.
    record.keys = [](KeyPath path) {
        if (path != KeyPath::Short)
            PosfahrKeys();
    };
    record.remote = RemoteRole::Stoppable;
    RegisterMode(std::move(record));
}

void ResetPosfahr()
{
    AimPositionMove(POSFAHR_BY_SEP);
    // Freed before the state is replaced, because the assignment would lose the pointer.
    delete ThePosfahr().meldung;
    ThePosfahr() = PosfahrMode();
}
