// Zero points, the park position and the move-to requests of manual mode,
// and its key handling (the controller's key messages through the key timer).
#include <cstdlib>
#include <cstring>

#include "Manual.h"
#include "ManualInternal.h"
#include "ManualView.h"
#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/PreviewState.h"
#include "core/ProtocolLog.h"
#include "core/Units.h"
#include "core/ZeroPoint.h"
#include "files/KeyFiles.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "sequences/jobrun/JobRun.h"
#include "core/MachineStatusView.h"
#include "core/SpindleTool.h"

namespace manual {

namespace {

// --- SetZeropoint ---------------------------------------------------------------------

enum ZeroFlags : unsigned {
    REF_TOOL = 1,       // the job's tool becomes the reference tool
    RESET_JOB = 2,      // the job run starts again from its first element
    LIFT = 4,           // MoveTo(8) afterwards
    // The zero point itself moved, so SetZeropoint also reports the change and marks the preview
    // stale. Park positions, the depth limit and the workpiece area do not set it.
    ZERO_CHANGED = 8,
    SURBL2_RULE = 16,
};
// The values index the source array built in SetZeropoint, so both must keep the order X, Y, Z,
// fourth axis.
enum Source { SRC_X, SRC_Y, SRC_Z, SRC_U };
struct ZeroStore {
    int param;
    Source source;
};
// Only the first storeCount entries of stores are valid. The rest are zero-filled and would read
// as parameter 0 taken from X.
struct ZeroRow {
    int code;
    const char* log;
    ZeroStore stores[3];
    int storeCount;
    unsigned flags;
};
// SetZeropoint takes the row whose code matches. Rows 20 and 24 do the same as 0 and 4 but without
// the lift, for callers that must not start a move.
constexpr ZeroRow kZeroRows[] = {
    {0, "SetZeropointXYZ", {{P_UX, SRC_X}, {P_UY, SRC_Y}, {P_UZ, SRC_Z}}, 3,
     REF_TOOL | RESET_JOB | LIFT | ZERO_CHANGED | SURBL2_RULE},
    {1, "SetZeropointXY", {{P_UX, SRC_X}, {P_UY, SRC_Y}}, 2, RESET_JOB | ZERO_CHANGED},
    {2, "SetZeropointX", {{P_UX, SRC_X}}, 1, RESET_JOB | ZERO_CHANGED},
    {3, "SetZeropointY", {{P_UY, SRC_Y}}, 1, RESET_JOB | ZERO_CHANGED},
    {4, "SetZeropointZ", {{P_UZ, SRC_Z}}, 1, REF_TOOL | LIFT | ZERO_CHANGED | SURBL2_RULE},
    {5, "SetParkPosition", {{P_PX, SRC_X}, {P_PY, SRC_Y}, {P_PZ, SRC_Z}}, 3, 0},
    {6, "SetZ", {}, 0, RESET_JOB},  // the tool's depth, below
    {7, "SetMaxZ", {{P_MZ, SRC_Z}}, 1, LIFT},
    {8, "SetParkPosition", {{P_PX, SRC_X}, {P_PY, SRC_Y}}, 2, 0},
    {9, "SetParkPositionZ", {{P_PZ, SRC_Z}}, 1, 0},
    {10, "SetZeropoint4", {{P_X4U, SRC_U}}, 1, RESET_JOB | ZERO_CHANGED},
    {11, "SetParkPositionX", {{P_PX, SRC_X}}, 1, 0},
    {12, "SetParkPositionY", {{P_PY, SRC_Y}}, 1, 0},
    {13, "SetWorkpieceArea bl", {}, 0, 0},  // the area keeps its size, below
    {14, "SetWorkpieceArea ur", {{P_MX, SRC_X}, {P_MY, SRC_Y}}, 2, 0},
    {20, "SetZeropointXYZ", {{P_UX, SRC_X}, {P_UY, SRC_Y}, {P_UZ, SRC_Z}}, 3,
     REF_TOOL | RESET_JOB | ZERO_CHANGED | SURBL2_RULE},
    {24, "SetZeropointZ", {{P_UZ, SRC_Z}}, 1, REF_TOOL | ZERO_CHANGED | SURBL2_RULE},
};

// The change log carries the value the parameter had before.
void Store(int param, int32_t value)
{
    const int32_t old = Param(param);
    ChangeSettings().Value(param, value);
    ChangeSettings().Send(param);
    LogParameterChange(param, old, value);
}

// A new zero point changes the workpiece value although the machine has not moved, so the machine
// position last shown is discarded for that axis. Parameters that are no zero point match nothing
// here and change nothing.
void MakeStale(int param)
{
    static const int kZero[4] = {P_UX, P_UY, P_UZ, P_X4U};
    for (int axis = 0; axis < 4; ++axis)
        if (kZero[axis] == param)
            TheManual().shownMachinePos[axis] = kNotShown;
}

void ReferenceTool()
{
    Store(P_WLENR, GetJobTool());
    UpdateReferenceToolLength();
}

// Stores the machine Z less the job tool's length, for example -40000 with a length of 12000 gives
// -52000. P_SURBL2 keeps its old value unless P_WLNULL and P_WLDONE are both set, the tool is
// 1..30 and its length is not 0.
void Surbl2Rule(int32_t z)
{
    const int32_t tool = GetJobTool();
    if (!Param(P_WLNULL) || !Param(P_WLDONE) || tool < 1 || tool > 30)
        return;
    // The lengths lie in consecutive parameters, tool 1 at P_WLEN1. The range check above keeps
    // the index within those 30.
    const int32_t length = Param(P_WLEN1 + tool - 1);
    if (length != 0)
        Store(P_SURBL2, z - length);
}

// --- MoveTo ---------------------------------------------------------------------------

int32_t T(int axis, int32_t value) { return ClampToMachineTable(axis, value); }

// P_ZAXDIS reverses which sign of a Z distance raises the tool: set, +3000 lifts; 0, -3000 lifts.
// A distance of 0 is never a lift.
bool Lifts(int32_t dz) { return Param(P_ZAXDIS) ? dz > 0 : dz < 0; }

// Distances relative to the current machine position, not targets. An axis left at 0 gets no line
// in BuildMoveLines.
struct Deltas {
    int32_t dx = 0, dy = 0, dz = 0, du = 0;
};

struct MoveRow {
    int code;
    const char* log;  // null: none
};
// Codes without a row, such as the lifts 8 and 9, move without a log entry.
constexpr MoveRow kMoveLogs[] = {
    {0, "MoveToZeropointXYZ"},  {1, "MoveToZeropointXY"},   {2, "MoveToZeropointX"},
    {3, "MoveToZeropointY"},    {4, "MoveToZeropointZ"},    {5, "MoveToParkPositionXYZ"},
    {6, "MoveToParkPositionXY"}, {7, "MoveToParkPositionZ"}, {10, "MoveToZeroPoint4"},
    {11, "MoveToParkPositionX"}, {12, "MoveToParkPositionY"},
};

// Each distance is the target less the current machine position: a target of 100000 from 30000
// gives 70000. X, Y and Z targets pass through T first, the fourth axis does not. Nothing is sent
// or changed here.
Deltas MoveDeltas(int code)
{
    const int32_t X = TheMachineState().machinePosX, Y = TheMachineState().machinePosY, Z = TheMachineState().machinePosZ, U = TheMachineState().machinePosU;
    const int32_t zt = T(2, ApplyJobToolLength(Param(P_UZ)));
    // With a probe purpose set, the block height is subtracted as well and std::min keeps the
    // distance at -5000 or below: -3200 becomes -5000, -8000 stays.
    auto lift = [&] {
        // Right after a surface-block probe the lift clears the block too.
        if (TheManual().probe.surface != SurfacePurpose::None)
            return std::min(T(2, ApplyJobToolLength(Param(P_UZ)) - Param(P_SURBL) - Param(P_TLIFT)) - Z, int32_t(-5000));
        // No minimum applies without a probe. Z already at the target gives 0, and then no Z line
        // is written.
        return T(2, ApplyJobToolLength(Param(P_UZ)) - Param(P_TLIFT)) - Z;
    };
    Deltas d;
    switch (code) {
    case 0: d.dx = T(0, Param(P_UX)) - X; d.dy = T(1, Param(P_UY)) - Y; d.dz = zt - Z; break;
    case 1: d.dx = T(0, Param(P_UX)) - X; d.dy = T(1, Param(P_UY)) - Y; break;
    case 2: d.dx = T(0, Param(P_UX)) - X; break;
    case 3: d.dy = T(1, Param(P_UY)) - Y; break;
    case 4: d.dz = zt - Z; break;
    case 5: d.dx = T(0, Param(P_PX)) - X; d.dy = T(1, Param(P_PY)) - Y; d.dz = T(2, Param(P_PZ)) - Z; break;
    case 6: d.dx = T(0, Param(P_PX)) - X; d.dy = T(1, Param(P_PY)) - Y; break;
    case 7: d.dz = T(2, Param(P_PZ)) - Z; break;
    case 8: d.dz = lift(); break;
    case 9:
        d.dx = T(0, Param(P_UX)) - X;
        d.dy = T(1, Param(P_UY)) - Y;
        d.dz = lift();
        // Already above the zero point: the second press goes down to it.
        if (d.dx == 0 && d.dy == 0 && d.dz < 5)
            d.dz = zt - Z;
        break;
    // The only code that sets du. It leaves dz at 0, which BuildMoveLines relies on, as both would
    // use the post line.
    case 10: d.du = Param(P_X4U) - U; break;
    case 11: d.dx = T(0, Param(P_PX)) - X; break;
    case 12: d.dy = T(1, Param(P_PY)) - Y; break;
    default: break;  // 13..19: an empty move
    }
    return d;
}

void ZLine(char* line, int32_t dz)
{
    // The hood is looked at when the line is built. Opening or closing it later does not change a
    // line already prepared.
    const bool slowOnly = TheMachineStatus().guardHoodOpen && Param(P_HAUBESCHNELL) == 0;
    Format(line, slowOnly ? "$E85,z%ld\r" : "$E82,z%ld\r", long(dz));
}

// Splits the move so that the tool rises before X and Y travel and goes down only after them. With
// P_ZAXDIS 0, dx 3000, dy -500 and dz -8000, the pre line holds z-8000, the main line x3000,y-500,
// and the post line stays empty.
void BuildMoveLines(const Deltas& d)
{
    // Each line is written only when its axis moves, so the last move's text must go first or it
    // would remain as part of this one.
    TheManual().preMoveLine[0] = TheManual().mainMoveLine[0] = TheManual().postMoveLine[0] = 0;
    if (d.dz != 0 && Lifts(d.dz))
        ZLine(TheManual().preMoveLine, d.dz);
    // The longer axis picks the command: 4000 by 1000 takes $E80, 1000 by 4000 takes $E81. Equal
    // distances take $E81.
    if (d.dx != 0 && d.dy != 0)
        Format(TheManual().mainMoveLine, std::labs(d.dx) > std::labs(d.dy) ? "$E80,x%ld,y%ld\r" : "$E81,x%ld,y%ld\r",
               long(d.dx), long(d.dy));
    else if (d.dx != 0)
        Format(TheManual().mainMoveLine, "$E80,x%ld\r", long(d.dx));
    else if (d.dy != 0)
        Format(TheManual().mainMoveLine, "$E81,y%ld\r", long(d.dy));
    if (d.dz != 0 && !Lifts(d.dz))
        ZLine(TheManual().postMoveLine, d.dz);
    // This overwrites the post line. It does not collide with a lowering Z, because MoveDeltas
    // never sets du and dz together.
    if (d.du != 0)
        Format(TheManual().postMoveLine, "$E83,u%ld\r", long(d.du));
}

// --- keys -----------------------------------------------------------------------------

int32_t Key(const char* action)
{
    for (int i = 0; i < KEY_ACTION_COUNT; ++i)
        if (std::strcmp(kKeyActionNames[i], action) == 0)
            return TheKeyAssignments().actionTable[i];
    // An unknown action name gives -1. Code that adds 128 for a release must test for it first, or
    // it would compare against 127.
    return -1;
}

// Code 0 means no key. Without this test it would match an action whose table entry is 0.
bool Is(int32_t k, const char* action) { return k != 0 && k == Key(action); }


struct JogKey {
    const char* action;
    int axis;
    int positive;
    bool xy;  // locked with GALL while the guard hood is open
};
// The fourth axis is locked together with X and Y; only the two Z rows stay usable. The Z
// directions are those before Jog applies P_ZAXDIS.
constexpr JogKey kJogKeys[] = {
    {"movexp", 0, 1, true}, {"movexm", 0, 0, true}, {"moveyp", 1, 1, true}, {"moveym", 1, 0, true},
    {"move4p", 3, 1, true}, {"move4m", 3, 0, true}, {"movezp", 2, 1, false}, {"movezm", 2, 0, false},
};

// Returns null for a code that is no jog key. If two jog actions share a code, the earlier row
// wins.
const JogKey* JogKeyOf(int32_t k)
{
    for (const JogKey& j : kJogKeys)
        if (Is(k, j.action))
            return &j;
    return nullptr;
}

// Action codes that act from READY; a step-width action sets the index.
enum class Act { Leave, Zero, ZeroLift, Move, Spindle, Mister, NextStep, StepIndex };
// The meaning of arg follows act: a SetZeropoint code, a MoveTo code or a step index. The other
// acts ignore it.
struct ActionRow {
    const char* action;
    Act act;
    int arg;
};
// RunAction stops at the first row whose assigned key matches, so the order decides when two
// actions share a key.
constexpr ActionRow kActions[] = {
    {"start", Act::Leave, 0},          {"reference", Act::Leave, 0},     {"set0z", Act::ZeroLift, 4},
    {"setz", Act::ZeroLift, 6},        {"setmaxz", Act::ZeroLift, 7},     {"spindle", Act::Spindle, 0},
    {"mister", Act::Mister, 0},        {"moveparkxy", Act::Move, 6},      {"moveparkxyz", Act::Move, 5},
    {"moveparkx", Act::Move, 11},      {"moveparky", Act::Move, 12},      {"moveparkz", Act::Move, 7},
    {"setparkxy", Act::Zero, 8},       {"setparkx", Act::Zero, 11},       {"setparky", Act::Zero, 12},
    {"setparkz", Act::Zero, 9},        {"move0xy", Act::Move, 1},         {"move0x", Act::Move, 2},
    {"move0y", Act::Move, 3},          {"move04", Act::Move, 10},         {"set04", Act::Zero, 10},
    {"set0xy", Act::Zero, 1},          {"set0x", Act::Zero, 2},           {"set0y", Act::Zero, 3},
    {"setdist", Act::NextStep, 0},     {"setdist001m", Act::StepIndex, 1}, {"setdist01m", Act::StepIndex, 2},
    {"setdist1m", Act::StepIndex, 3},  {"setdist10m", Act::StepIndex, 4}, {"setdist100m", Act::StepIndex, 5},
    {"setdist001i", Act::StepIndex, 6}, {"setdist01i", Act::StepIndex, 7}, {"setdist1i", Act::StepIndex, 8},
    {"setdist10i", Act::StepIndex, 9}, {"setdistendless", Act::StepIndex, 0},
    {"set0zblock", Act::Move, 20},     {"setzblock", Act::Move, 22},      {"setmaxzblock", Act::Move, 21},
};
// Controller messages that end manual mode like the start key.
constexpr int32_t kLeaveMessages[] = {550, 551, 552, 555};

// A key that ends manual mode. From READY at once: the key is left for the
// main window, which acts on it after manual mode. Otherwise it waits for
// READY beside the queue, not at its head, where it would hold up the keys
// behind it (the stop key) until the move had ended.
void LeaveByKey(int32_t code)
{
    if (ManualMayLeave()) {
        PushBackMessage(code);
        LeaveManual();
    } else if (TheManual().waitingKey == 0) {
        // One key is kept, the first. Later ones are dropped until ManualMessageInput has handed
        // this one on.
        TheManual().waitingKey = code;
    }
}

void SetStep(int index)
{
    // SetStepIndex refuses on its own while something moves, but the panel's item would still
    // change and then show a width that is not in force.
    if (!StepWidthMayChange())
        return;
    SetStepIndex(index);
    if (ManualView* v = View())
        v->SetStepItem(index);
}

// The code a includes the offset of held modifier keys, so a key with a modifier can be its own
// action. pushedAlready says that step 4 of ManualMessageInput already gave the key to LeaveByKey;
// a second call could put it into the queue twice.
void RunAction(int32_t a, bool pushedAlready)
{
    for (int32_t m : kLeaveMessages)
        if (a == m) {
            if (!pushedAlready)
                LeaveByKey(a);
            return;
        }
    for (const ActionRow& row : kActions) {
        if (!Is(a, row.action))
            continue;
        ManualView* v = View();
        switch (row.act) {
        case Act::Leave:
            if (!pushedAlready)
                LeaveByKey(a);
            break;
        case Act::Zero: SetZeropoint(row.arg); break;
        case Act::ZeroLift:
            // For codes 4 and 7 SetZeropoint already starts the lift through its LIFT flag, and
            // the MoveTo(8) after it is then refused because the state is no longer READY. Code 6
            // has no such flag and gets its lift only from that call.
            SetZeropoint(row.arg);
            MoveTo(8);
            break;
        case Act::Move: MoveTo(row.arg); break;
        case Act::Spindle:
            if (v && !TheMachineStatus().guardHoodOpen)
                v->ToggleSpindleBox();
            break;
        case Act::Mister:
            if (v && !TheMachineStatus().guardHoodOpen)
                v->ToggleCoolantBox();
            break;
        case Act::NextStep: {
            if (!StepWidthMayChange())
                break;
            // The panel's item, if there is a panel, decides when to wrap: 8 goes to 9, and 9 back
            // to 0 (continuous). While item and index agree, this key never reaches the user step,
            // index 10.
            const int item = v ? v->stepItem : TheManual().stepIndex;
            if (item == 9)
                SetStep(0);
            else {
                SetStepIndex(TheManual().stepIndex + 1);
                if (v)
                    v->SetStepItem(item + 1);
            }
            break;
        }
        case Act::StepIndex: SetStep(row.arg); break;
        }
        return;
    }
}

void Jog(const JogKey& j)
{
    // With P_ZAXDIS set the Z direction is swapped, so "movezp" with alt held becomes JogFast(2,
    // 0).
    int positive = j.positive;
    if (j.axis == 2 && Param(P_ZAXDIS))
        positive = !positive;
    if (TheKeyState().altHeld)
        JogFast(j.axis, positive);
    else
        JogSlow(j.axis, positive);
}

} // namespace

} // namespace manual

using namespace manual;

// The position is read once, then the row's stores and flags are worked through in a fixed order.
// A code without a row stores nothing but still runs the refresh at the end.
void SetZeropoint(int32_t code)
{
    const int32_t s = TheManual().state;
    if (s != MAN_READY && s != MAN_READY_OFFLINE && s != 203 && s != MAN_HANDWHEEL_READY)
        return;
    ManualView* v = View();
    const bool device = v && v->useMeasuringDevice;
    // The measuring device's offset applies to X and Y of every row, not just zero points: a
    // machine X of 50000 with P_XNULLOFFS 1200 stores 48800.
    const int32_t ox = device ? Param(P_XNULLOFFS) : 0;
    const int32_t oy = device ? Param(P_YNULLOFFS) : 0;
    const int32_t source[4] = {TheMachineState().machinePosX - ox, TheMachineState().machinePosY - oy, TheMachineState().machinePosZ, TheMachineState().machinePosU};
    for (const ZeroRow& row : kZeroRows) {
        if (row.code != code)
            continue;
        const int32_t tool = TheSpindleTool().currentTool;
        // Code 6 depends on the tool in the spindle. Outside 1..10 it logs nothing, stores nothing
        // and leaves the job position alone.
        const bool toolDepth = code == 6;
        if (!toolDepth || (tool >= 1 && tool <= 10))
            ProtocolLog(QString::fromLatin1(row.log));
        for (int i = 0; i < row.storeCount; ++i) {
            Store(row.stores[i].param, source[row.stores[i].source]);
            MakeStale(row.stores[i].param);
        }
        // The depth is relative to the Z zero point. With tool 3, Z at -30000 and P_UZ at -25000,
        // the parameter P_WT1 + 2 receives -5000.
        if (toolDepth && tool >= 1 && tool <= 10)
            Store(P_WT1 + tool - 1, source[SRC_Z] - Param(P_UZ));
        if (code == 13) {
            // The far corner must be moved before the near one is overwritten, as it needs the old
            // P_NX. With P_NX 10000, P_MX 60000 and X now 15000, P_MX becomes 65000 and the width
            // stays 50000.
            Store(P_MX, Param(P_MX) - Param(P_NX) + source[SRC_X]);
            Store(P_MY, Param(P_MY) - Param(P_NY) + source[SRC_Y]);
            Store(P_NX, source[SRC_X]);
            Store(P_NY, source[SRC_Y]);
        }
        if (row.flags & REF_TOOL)
            ReferenceTool();
        if ((row.flags & RESET_JOB) && (!toolDepth || (tool >= 1 && tool <= 10)))
            ResetJobPosition();
        // Must follow the stores, because the lift's target is computed from the new P_UZ. MoveTo
        // only prepares the move and sets the state, so the steps below still run before anything
        // travels. In state 203 MoveTo refuses, and no lift follows.
        if (row.flags & LIFT)
            MoveTo(8);
        if (row.flags & ZERO_CHANGED) {
            MarkZeroPointChanged();
            MarkPreviewStale();
        }
        if (row.flags & SURBL2_RULE)
            Surbl2Rule(source[SRC_Z]);
        break;
    }
    ShowAllAxes();
    ChangeSettings().Changed();
    if (TheMachineStatus().controllerHoldsParameters)
        RequestCommand(CMD_WRITE_SPECIAL_PARAMETERS);
}

void MoveTo(int32_t code)
{
    // Codes above 700 skip the checks, as they come from a touch plate run that is already outside
    // READY. They also leave jogAxis and runningJog as they are.
    if (code <= 700) {
        const int32_t s = TheManual().state;
        if (s != MAN_READY && s != MAN_HANDWHEEL_READY && s != 38 && s != MAN_READY_OFFLINE)
            return;
        // The state is tested first, so a call outside READY is ignored without an error box.
        // Codes from 20 pass this test.
        if (TheMachineStatus().guardHoodOpen && code < 20 && !(code == 8 && TheManual().probe.surface == SurfacePurpose::None)) {
            ShowErrorMessage(12, 0, 0);
            return;
        }
        TheManual().jogAxis = -1;
        TheManual().runningJog = ManualMode::JogKind::None;
    }
    if (code >= EDGE_RIGHT && code <= EDGE_CENTRE) {
        StartEdgeFinder(code);
        return;
    }
    if (code >= 60 && code <= 64) {
        StartTouchPlate();
        return;
    }
    if (code > 700) {
        StartPlateMove(code);
        return;
    }
    if (code == 30) {
        PrepareTargetedMove();
        return;
    }
    if (code < 0) {
        ProtocolLog(QStringLiteral("MoveTo %1 not available").arg(code));
        return;
    }
    if (code >= 20) {
        StartSurfaceBlock(code);
        return;
    }
    for (const MoveRow& row : kMoveLogs)
        if (row.code == code)
            ProtocolLog(QString::fromLatin1(row.log));
    // The distances must be computed before the probe purpose is cleared below, because the lift
    // reads it to decide whether to clear the block.
    const Deltas d = MoveDeltas(code);
    BuildMoveLines(d);
    TheManual().probe.surface = SurfacePurpose::None;  // the lift has taken the block's rule
    if (TheConnectionStatus().linkOffline) {
        // The simulation takes absolute targets while the prepared lines carry distances: position
        // 30000 and dx 70000 give 100000.
        TheManual().simulatedTarget[0] = TheMachineState().machinePosX + d.dx;
        TheManual().simulatedTarget[1] = TheMachineState().machinePosY + d.dy;
        TheManual().simulatedTarget[2] = TheMachineState().machinePosZ + d.dz;
        TheManual().simulatedTarget[3] = TheMachineState().machinePosU + d.du;
        TheManual().state = MAN_SIM_MOVE;
    } else {
        TheManual().state = MAN_MOVE;
    }
}

// Before READY the messages stay in the queue. Afterwards a call handles one code through the
// numbered steps, and a step may replace k so that a later one acts on it, as the torch keys do
// for the jog.
void ManualMessageInput()
{
    const int32_t s = TheManual().state;
    if (s < MAN_READY)
        return;
    // 1. the handwheel's stop key
    if (TheKeyState().handwheelPresent && Handwheel().stopEvent) {
        // States 303..310 go to 316 and 311..315 to 330. The stop event is consumed only in states
        // that act on it; elsewhere it is left set.
        if (s >= 303 && s <= 315) {
            TakeHandwheelEvent(&HandwheelBlock::stopEvent);
            TheManual().state = s <= 310 ? 316 : 330;
        } else if (s >= MAN_MOVE && s <= MAN_MOVE_END) {
            TakeHandwheelEvent(&HandwheelBlock::stopEvent);
            StopManKey();
        }
    }
    // A key that waited for READY ends manual mode now.
    if (TheManual().waitingKey && ManualMayLeave()) {
        const int32_t key = TheManual().waitingKey;
        TheManual().waitingKey = 0;
        // The key goes back before LeaveManual, as in LeaveByKey. The return matters: the queue
        // read below could otherwise take the key straight out again.
        PushBackMessage(key);
        LeaveManual();
        return;
    }
    // 2. the code
    int32_t k = 0;
    // A deferred jog key sets only k and leaves a at 0, so it can jog but not trigger an action.
    int32_t a = 0;
    if (!TheConnectionStatus().machineBusy && TheManual().state == MAN_READY && TheManual().deferredJogKey) {
        k = TheManual().deferredJogKey;
        TheManual().deferredJogKey = 0;
    }
    if (MessageAvailable()) {
        k = PopMessage();
        a = k + HeldModifierOffset();
    }
    if (k == 0)
        return;
    // 3. torch height control: 555/556 start the torch up/down, 811/812 end it
    if (TheMachineStatus().torchHeightControlOn) {
        const int zh = Param(P_ZHKENA);
        if (zh == 2 || zh == 4 || zh == 5) {
            const bool heldUp = Is(TheManual().heldJogKey, "movezp");
            const bool heldDown = Is(TheManual().heldJogKey, "movezm");
            if (k == 812 && heldDown) {
                SetTorchKeyHeld(556, false);
                StopManKey();
                TheManual().heldJogKey = 0;
            } else if (k == 811 && heldUp) {
                SetTorchKeyHeld(555, false);
                StopManKey();
                TheManual().heldJogKey = 0;
                // Down was pressed during the upward jog and is still held, so its message is
                // queued again and starts the downward jog on a later call.
                if (TorchKeyHeld(556))
                    PushBackMessage(556);
            } else if (k == 556 && heldUp) {
                // Turning from up to down takes two calls: this one stops the upward jog and
                // requeues 556, the next finds no held key and starts or defers the downward jog.
                SetTorchKeyHeld(556, true);
                PushBackMessage(556);
                StopManKey();
                TheManual().heldJogKey = 0;
            } else if ((k == 556 || k == 555) && TheManual().heldJogKey == 0) {
                SetTorchKeyHeld(k, true);
                // From here on the message counts as the Z jog key, so step 5 jogs it and records
                // it as held.
                k = Key(k == 556 ? "movezm" : "movezp");
                a = 0;  // the torch's key, not an action
                // Pressed while a move still ends (the turn from up to down
                // above): the torch moves once READY, unless let go before.
                if (TheManual().state != MAN_READY)
                    TheManual().deferredJogKey = k;
            } else if ((k == 812 && Is(TheManual().deferredJogKey, "movezm")) ||
                       (k == 811 && Is(TheManual().deferredJogKey, "movezp"))) {
                // Released before the deferred jog began: dropping it keeps Z from starting with
                // no key held.
                SetTorchKeyHeld(k == 812 ? 556 : 555, false);
                TheManual().deferredJogKey = 0;
            }
        }
    }
    // 4. stop during a move; the keys that end manual mode wait for READY
    bool pushed = false;
    // Disabled jog buttons mean that something moves, so stop ends the move. With the buttons
    // enabled the same key leaves manual mode instead, provided no jog key is held.
    if (Is(k, "stop") && !TheManual().jogButtonsEnabled) {
        StopManKey();
    } else if ((Is(k, "start") || Is(k, "stop") || Is(k, "esc") || Is(k, "menu") || Is(k, "reference")) &&
               TheManual().heldJogKey == 0) {
        LeaveByKey(k);
        pushed = true;
    }
    // 5. jog keys, in READY; with GALL and the guard hood open only Z jogs
    if (const JogKey* j = JogKeyOf(k); j && TheManual().state == MAN_READY) {
        const bool locked = j->xy && GuardHoodLocksJogs();
        if (!locked) {
            // Must be read before heldJogKey is set below. A key still held from the jog before
            // goes straight to the continuous jog instead of nudging again.
            const bool repeated = TheManual().heldJogKey == k;
            Jog(*j);
            if (repeated && TheManual().state == MAN_JOG_NUDGE)
                TheManual().state = MAN_JOG_CONTINUOUS;
            // Needed by the release, by alt and by step 8, which runs no action while a jog key is
            // held.
            TheManual().heldJogKey = k;
        }
    }
    // 6. alt changes the speed of a held jog: it restarts once READY
    if (Is(k, "alt") || (Key("alt") >= 0 && k == Key("alt") + 128)) {
        // A release is the key's code plus 128. SetAltHeld comes before the restart, since Jog
        // picks the speed from it. heldJogKey stays set, so the restarted jog counts as repeated
        // and skips the nudge.
        SetAltHeld(Is(k, "alt"));
        if (TheManual().heldJogKey) {
            TheManual().deferredJogKey = TheManual().heldJogKey;
            StopMan();
        }
    }
    // 7. releases
    if (k > 128 && JogKeyOf(k - 128)) {
        // The release of any jog key stops the jog. Clearing the deferred key too cancels a
        // restart that alt or the torch had queued.
        StopMan();
        TheManual().heldJogKey = TheManual().deferredJogKey = 0;
    }
    if (Is(k, "shift"))
        SetShiftHeld(true);
    else if (Key("shift") >= 0 && k == Key("shift") + 128)
        SetShiftHeld(false);
    // 8. the action codes
    if (a != 0 && TheManual().heldJogKey == 0)
        RunAction(a, pushed);
}
