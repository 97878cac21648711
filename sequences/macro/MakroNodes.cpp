// The node commands of a macro: the lines of both dialects (a table), and the
// buffered dialect's node step with its homing and probe sub-steps, the
// outputs, the macro offsets and the offset window.
#include <cstdio>
#include "core/ZeroPoint.h"
#include <cstring>

#include "core/ConnectionStatus.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProtocolLog.h"
#include "core/UiHelpers.h"
#include "core/Units.h"
#include "core/WorkOffsets.h"
#include "job/RunCursor.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "sequences/AxisDisplay.h"
#include "sequences/Homing.h"
#include "sequences/Makro.h"
#include "sequences/Werkwahl.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobRunState.h"
#include "sequences/macro/MakroRun.h"
#include "core/Views.h"
#include "link/MachineFacts.h"
#include "core/MachineStatusView.h"

namespace {

// The move commands: the axes they name, in order, lower case relative and
// upper case absolute; the values are value1, value2, value3 in that order.
struct MoveRow {
    // The number as BaseCode gives it; a raw node type has to go through BaseCode before it is
    // compared.
    uint32_t code;
    // One to three letters; the letter at index i takes the node's value i + 1, so a row cannot
    // name more than three axes.
    const char* axes;
};
constexpr MoveRow kMoves[] = {
    {1, "x"},  {2, "y"},  {3, "z"},  {4, "xy"}, {5, "xz"},  {6, "yz"},
    {7, "xyz"}, {8, "X"}, {9, "Y"},  {10, "Z"}, {18, "u"},  {19, "U"},
};

// The controller's speed entry of an axis letter.
int SpeedEntry(char axis)
{
    switch (axis) {
    case 'x': case 'X': return 4;
    case 'y': case 'Y': return 5;
    case 'z': case 'Z': return 6;
    // Reached by u and U, the remaining letters of kMoves.
    default: return 8;
    }
}

// The result points into the constant table. Null means the code is no move, and both callers use
// it as that test.
const MoveRow* FindMove(uint32_t base)
{
    for (const MoveRow& row : kMoves)
        if (row.code == base)
            return &row;
    return nullptr;
}

// "V<e>,x..,y.." or "$E<e>,x..,y..": the speed entry is that of the axis
// with the greatest value (signed; on equal values the later axis).
QByteArray MoveLine(const MoveRow& row, const MacroCommandNode& node, bool buffered)
{
    // For "xy" in the buffered dialect, 1000 and 2500 make y the lead and give "V5,x1000,y2500";
    // 1000 and -2500 leave x in the lead and give "V4,x1000,y-2500", although y has the longer
    // way.
    const int32_t values[3] = {node.value1, node.value2, node.value3};
    const int n = int(std::strlen(row.axes));
    int lead = 0;
    for (int i = 1; i < n; ++i)
        if (values[i] >= values[lead])
            lead = i;
    QByteArray line = buffered ? "V" : "$E";
    line += QByteArray::number(SpeedEntry(row.axes[lead]));
    for (int i = 0; i < n; ++i)
        line += ',' + QByteArray(1, row.axes[i]) + QByteArray::number(values[i]);
    return line + '\r';
}

// The text is copied out of the local buffer into the returned array; more than 63 characters
// would be cut.
QByteArray Format(const char* format, long value)
{
    char line[64];
    std::snprintf(line, sizeof line, format, value);
    return line;
}

// Limits the upper end alone: 300 becomes 255, 120 stays as it is.
int32_t SpindlePwm(int32_t speed)
{
    const int pwm = SpindleSpeedToPwm(speed);
    return pwm > 255 ? 255 : pwm;
}

int32_t SlotNow() { return MakroSlotNumber(); }

// True when the fourth axis is to be left out of homing; BufferedHomingStep asks before it begins.
bool DoubleHeadSkipsFourthAxis()
{
    return TheMachineStatus().doubleHeadAvailable && TheMachineState().techTangentialOn && Param(P_SCHNENA) == 0;
}

// --- outputs --------------------------------------------------------------------

void SyncCollets() { SyncColletButtonsFrom(!TheConnectionStatus().linkOffline, TheMachineStatus().spindleWasOn, true); }

// Outputs 242..249 are the job status bits; 248 is the spindle (the collet).
void SwitchStatusOutput(int32_t output, bool on)
{
    // Outputs 242 to 249 become bits 1 to 8, so 248 is bit 7. Counting from 1 lets the sign carry
    // the direction: 7 switches on, -7 off.
    const int32_t bit = output - 241;
    // P_IGSIG is 0 just for the SetJobOutputBit call and gets its value back right after it;
    // leaving between these lines would lose the setting.
    const int32_t frozen = ParamTable[P_IGSIG].value;
    ChangeSettings().Value(P_IGSIG, 0);
    SetJobOutputBit(on ? bit : -bit, true);
    ChangeSettings().Value(P_IGSIG, frozen);
    if (output != 248)
        return;
    // In the grab macro the tool just taken becomes the selected one: the requested tool, or the
    // current one when the request is below 1.
    if (on) {
        NoteSpindleSwitched(true);
        SyncCollets();
        if (SlotNow() == MAKRO_ATC_GRAB)
            SelectToolQuiet(TheWerkwahl().request < 1 ? GetCurrentTool() : GetWerkwahlTool());
    } else {
        // Switching off also clears P_WLDONE, and in the release macro tool 0 is selected.
        NoteSpindleSwitched(false);
        ChangeSettings().Value(P_WLDONE, 0);
        ProtocolLog(QStringLiteral("Tool meas. delete"));
        SyncCollets();
        if (SlotNow() == MAKRO_ATC_RELEASE)
            SelectToolQuiet(0);
    }
}

// Three ranges: 242 to 249 are switched here and give no line, below 128 gives a "Q" line (output
// 5 on is "Q5,1"), and the remaining numbers do nothing. The caller sends no line for an empty
// result.
QByteArray BufferedOutput(const MacroCommandNode& node, bool on)
{
    const int32_t output = node.value1;
    if (output >= 242 && output <= 249) {
        SwitchStatusOutput(output, on);
        return {};
    }
    if (output < 128)
        return Format(on ? "Q%ld,1\r" : "Q%ld,0\r", long(output));
    return {};
}

// --- the buffered homing node ------------------------------------------------------

const char* HomingAxisLine(uint32_t base)
{
    switch (base) {
    case 37: return "$Hx\r";
    case 38: return "$Hy\r";
    case 39: return "$Hz\r";
    // Base 40; ExecuteBufferedNode lets in 37 to 40 and no other code.
    default: return "$Hu\r";
    }
}

void ZeroHomedAxis(uint32_t base)
{
    switch (base) {
    case 37: NoteMachinePosition(0, 0); break;
    case 38: NoteMachinePosition(1, 0); break;
    case 39: NoteMachinePosition(2, 0); break;
    default: NoteMachinePosition(3, 0); break;
    }
}

void MarkHomed(uint32_t base)
{
    if (base == 40)
        TheHoming().fourthAxisReferenced = true;
    else
        NoteHomingCompleted(true);
}

// One sub-step per tick; returns true while the node is not done.
bool BufferedHomingStep(uint32_t code)
{
    const uint32_t base = BaseCode(code);
    // Asked at step 0 alone, so a homing already begun is not dropped halfway. Returning false
    // here passes the node over.
    if (code == 40 && TheMakroRun().homingStep == 0 && DoubleHeadSkipsFourthAxis())
        return false;
    // A reference, so the switch writes the stored step from which the next tick goes on.
    int32_t& step = TheMakroRun().homingStep;
    switch (step) {
    case 0: step = 1; break;
    case 1:
        if (MakroMachineBusy()) {
            TheMakroRun().state = MK_IDLE_POLL;  // waits until idle, then repeats
            break;
        }
        MakroSend("@M1\r");
        step = 2;
        break;
    case 2:
        if (Controller().Answered())
            step = 3;
        break;
    case 3:
        // Forgotten before the line is sent, otherwise the event of an axis homed earlier would
        // mark this one as homed. The axis is noted as 0 at the start; step 7 may replace that
        // with its reference position.
        Controller().ForgetEvent(MK_EVENT_HOMING_DONE);
        MakroSend(HomingAxisLine(base));
        ZeroHomedAxis(base);
        TheMakroRun().tick = SequenceNow();
        step = 4;
        break;
    case 4:
        if (Controller().Event(MK_EVENT_HOMING_DONE)) {
            MarkHomed(base);
            step = 5;
        } else if (SequenceElapsed(TheMakroRun().tick, 50)) {
            MakroSend("@X\r");
            TheMakroRun().tick = SequenceNow();
        }
        break;
    case 5:
        // Step 6 waits for an answer, so one is marked as there when no line goes out.
        if (TheMachineState().controllerFamily == 1)
            MakroSend("@D80\r");
        else
            Controller().TakeAsAnswered();
        step = 6;
        break;
    case 6:
        if (Controller().Answered()) {
            MakroSend("@M0\r");
            step = 7;
        }
        break;
    case 7:
        if (Controller().Answered()) {
            SendReferencePosition(base);
            step = 8;
        }
        break;
    case 8:
        if (Controller().Answered()) {
            MakroSend("@M2\r");
            Controller().Tell("C08\r");
            step = 9;
        }
        break;
    case 9:
        // Step 0 reports the node as done and leaves the counter ready for the next homing node.
        if (Controller().Answered())
            step = 0;
        break;
    default: step = 0; break;
    }
    return step != 0;
}

// --- the buffered probe node ---------------------------------------------------------

bool ProbeFitted() { return TheMachineState().controllerFamily == 0 && TheMachineStatus().hasSurfaceProbe; }

// The probe input's answer "@I221,<d>": true once it is there.
bool ProbeAnswer(bool* touching)
{
    // The digit follows the six characters of "@I221,", hence index 6; "@I221,1" sets touching.
    // The caller must not use touching while this returns false.
    const char* reply = GetReplyLine();
    if (!Controller().Answered() || !std::strstr(reply, "@I221,"))
        return false;
    *touching = std::strlen(reply) > 6 && reply[6] != '0';
    return true;
}

// In the slot MAKRO_PROG_1 + 10, with reference switches and P_MBC set, the search ends at an
// absolute height: P_ABMZ 100000 and P_ZHKZOSDICK 3000 give 100000 - 3000 + 500, so "V6,Z97500".
// The other two lines are relative, as the lower case z says.
QByteArray ProbeSearchLine()
{
    if (SlotNow() != MAKRO_PROG_1 + 10)
        return "V86,z999999\r";
    if (TheMachineStatus().hasReferenceSwitches && Param(P_MBC))
        return Format("V6,Z%ld\r", long(Param(P_ABMZ) - Param(P_ZHKZOSDICK) + 500));
    return "V6,z999999\r";
}

// Works out the zero and the height after backing off from the position at the touch. With Z at
// 50000, P_USETASTBL on, P_SURBL 2000 and P_TLIFT 5000 the zero is 52000 and probeLiftZ 45000. In
// the slot MAKRO_PROG_1 + 10 a P_ZHKZOSSCHNITT of 1500 is taken off both instead of P_TLIFT: 50500
// and 48500.
void SetZeroFromTouch()
{
    const bool plasma = SlotNow() == MAKRO_PROG_1 + 10;
    const int32_t z = TheMachineState().machinePosZ;
    int32_t zero = Param(P_USETASTBL) ? z + Param(P_SURBL) : z;
    if (plasma)
        zero -= Param(P_ZHKZOSSCHNITT);
    TheMakro().probeLiftZ = plasma ? z - Param(P_ZHKZOSSCHNITT) : z - Param(P_TLIFT);
    const int32_t old = Param(P_UZ);
    ChangeSettings().Send(P_UZ);
    MarkZeroPointChanged();
    LogParameterChange(P_UZ, old, zero);
    // The macros at the start and end of a job note 0 as the previous zero, the others the old
    // P_UZ.
    const bool jobMacro = SlotNow() == MAKRO_JOB_START || SlotNow() == MAKRO_JOB_END;
    TheMakro().probePreviousZeroZ = jobMacro ? 0 : old;
    ChangeSettings().Value(P_UZ, zero);
    // With several zero points in use, the selected one takes over the new value too, so this has
    // to follow the setting of P_UZ. The four axes are then shown again.
    if (Param(P_USEMULTIPLE0)) {
        StoreNullpunkt(TheWorkOffsets().selectedZeroPoint);
        TakeZeroFromParameters();
        for (int axis = 0; axis < 4; ++axis)
            ShowAxisPosition(axis);
    }
}

// Logs and cancels the job; how the node ends is left to the caller. Step 4 finishes it at once,
// step 8 still backs off.
void ProbeNotFound()
{
    ProtocolLog(QStringLiteral("Makro THC Max.weg kein Kontakt"));
    CancelJob();
}

// One sub-step per tick, true while the node is not done; without a probe the node is passed over.
// Steps 3 to 6 run a touching probe free, 7 to 10 search for the touch and stop, 11 sets the zero,
// 12 to 14 back off, and 15 sends the closing line. Pairs such as 3 and 4 ask "@X" and look at the
// answer until the event comes or the machine is idle.
bool BufferedProbeStep()
{
    if (!ProbeFitted())
        return false;
    int32_t& step = TheMakroRun().probeStep;
    bool touching = false;
    switch (step) {
    case 0: step = 1; break;
    case 1:
        // The step stays 1, so this test is made again when the idle poll comes back to the node.
        if (MakroMachineBusy()) {
            TheMakroRun().state = MK_IDLE_POLL;
            break;
        }
        MakroSend("@I221\r");
        step = 2;
        break;
    case 2:
        if (!ProbeAnswer(&touching))
            break;
        // Forgotten before the first move, so that what steps 4 and 8 see was raised by this node.
        for (int e : {MK_EVENT_MOTION_DONE, MK_EVENT_PROBE_TOUCH, MK_EVENT_PROBE_FREE})
            Controller().ForgetEvent(e);
        if (touching) {
            // Runs free by at most 50000; the search needs a new touch and so cannot start from a
            // pressed probe.
            MakroSend("V82,z-50000\r");
            step = 3;
        } else {
            MakroSend(ProbeSearchLine().constData());
            step = 7;
        }
        break;
    case 3: MakroSend("@X\r"); step = 4; break;
    case 4:
        // The event is looked at before the status: a move that frees the probe and ends within
        // the same tick still counts as a success.
        if (Controller().Event(MK_EVENT_PROBE_FREE)) {
            Controller().ForgetEvent(MK_EVENT_MOTION_DONE);
            MakroSend("@B\r");
            step = 5;
        } else if (Controller().Answered() && !MakroMachineBusy()) {
            // Set before the cancel, so the reason is in place when CancelJob runs.
            TheJobRun().jobStopReason = 3;
            ProbeNotFound();
            step = 0;
        } else if (Controller().Answered()) {
            step = 3;
        }
        break;
    case 5:
        if (Controller().Answered()) {
            MakroSend("@X\r");
            step = 6;
        }
        break;
    case 6:
        if (!Controller().Answered())
            break;
        // The search line goes out after the stop has run out; until then "@X" is asked again.
        if (MakroMachineBusy()) {
            step = 5;
        } else {
            MakroSend(ProbeSearchLine().constData());
            step = 7;
        }
        break;
    case 7: MakroSend("@X\r"); step = 8; break;
    case 8:
        if (Controller().Event(MK_EVENT_PROBE_TOUCH)) {
            Controller().ForgetEvent(MK_EVENT_MOTION_DONE);
            MakroSend("@B\r");
            step = 9;
        } else if (Controller().Answered() && !MakroMachineBusy()) {
            // The move ended without a touch. Jumping to 12 leaves out step 11, so the zero point
            // stays as it was, but Z is still backed off.
            ProbeNotFound();
            ShowErrorMessage(60);
            step = 12;
        } else if (Controller().Answered()) {
            step = 7;
        }
        break;
    case 9:
        if (Controller().Answered()) {
            MakroSend("@X\r");
            step = 10;
        }
        break;
    case 10:
        if (!Controller().Answered())
            break;
        if (MakroMachineBusy()) {
            step = 9;
        } else {
            // SetZeroFromTouch needs the position at rest, so an earlier answer is dropped before
            // asking.
            Controller().ForgetPosition();
            MakroSend("@PZ\r");
            step = 11;
        }
        break;
    case 11:
        if (Controller().PositionAnswered()) {
            SetZeroFromTouch();
            step = 12;
        }
        break;
    case 12:
        Controller().ForgetEvent(MK_EVENT_MOTION_DONE);
        // Backs off by the same distance that SetZeroFromTouch took off for probeLiftZ, so after a
        // touch at 50000 a P_TLIFT of 5000 leads to 45000.
        if (SlotNow() == MAKRO_PROG_1 + 10)
            MakroSend(Format("V3,z-%ld\r", long(Param(P_ZHKZOSSCHNITT))).constData());
        else
            MakroSend(Format("V82,z-%ld\r", long(Param(P_TLIFT))).constData());
        step = 13;
        break;
    case 13: MakroSend("@X\r"); step = 14; break;
    case 14:
        if (Controller().Answered())
            step = MakroMachineBusy() ? 13 : 15;
        break;
    case 15:
        MakroSend(SlotNow() == MAKRO_AFTER_PD || SlotNow() == MAKRO_PROG_1 + 10 ? "C08\r" : "C10\r");
        step = 16;
        break;
    default: step = 0; break;  // 16: the node is done
    }
    return step != 0;
}

// The buffered line of the commands that have side effects besides it.
QByteArray BufferedCommand(const MacroCommandNode& node)
{
    // An empty result means that no line goes out for this node, its work having been done by the
    // call, if there was any. Outputs come through here and not straight from MakroNodeLine
    // because 242 to 249 need switching instead of a line.
    const uint32_t base = BaseCode(node.type);
    switch (base) {
    case 35: return BufferedOutput(node, true);
    case 36: return BufferedOutput(node, false);
    case 41:
    case 42:
    case 43:
    case 44:
        // Codes 41 to 44 become index 0 to 3. With another controller family the node has no
        // effect.
        if (TheMachineState().controllerFamily == 0)
            SetMacroOffset(base - 41, node.value1);
        return {};
    case 46: TheMakro().thcSwitchedOn = true; return "C04\r";
    case 47: TheMakro().thcSwitchedOn = false; return "C02\r";
    case 49:
        if (TheMachineState().controllerFamily == 0)
            RunOffsetWindow();
        return {};
    default: return MakroNodeLine(node, true);
    }
}

} // namespace

// The limit looks at the full code, so one of 120 or more is no move here even if its base is in
// the table.
bool IsMakroMoveCode(uint32_t code) { return FindMove(BaseCode(code)) != nullptr && code < 120; }

// Builds the text and sends nothing. Moves are looked up first and differ between the dialects
// just in their prefix; an empty result means the dialect has no line for this code.
QByteArray MakroNodeLine(const MacroCommandNode& node, bool buffered)
{
    const uint32_t base = BaseCode(node.type);
    if (const MoveRow* row = FindMove(base))
        return MoveLine(*row, node, buffered);
    const long v = node.value1;
    if (!buffered) {
        switch (base) {
        case 35: return Format("@Q%ld,1\r", v);
        case 36: return Format("@Q%ld,0\r", v);
        case 48: return Format("$D%ld\r", long(SpindlePwm(node.value1)));
        default: return {};
        }
    }
    switch (base) {
    // Four lines in one array: 2000 gives "G4,2000", "G5,2000", "G6,2000" and "G8,2000", each
    // closed by its own carriage return.
    case 20: {
        QByteArray line;
        for (int entry : {4, 5, 6, 8})
            line += "G" + QByteArray::number(entry) + "," + QByteArray::number(qlonglong(v)) + "\r";
        return line;
    }
    case 30: return Format("W%ld\r", v);
    // The sign carries the level waited for: on input 3, node 31 gives "I3" and node 32 gives
    // "I-3". The immediate dialect puts the question "@I3" again and again instead.
    case 31: return Format("I%ld\rW10\r", v);
    case 32: return Format("I-%ld\rW10\r", v);
    case 35: return v < 128 ? Format("Q%ld,1\r", v) : QByteArray();
    case 36: return v < 128 ? Format("Q%ld,0\r", v) : QByteArray();
    case 46: return "C04\r";
    case 47: return "C02\r";
    case 48: return Format("D%ld\r", long(SpindlePwm(node.value1)));
    default: return {};
    }
}

// Sends at most one line, then notes the same position: code 37 with P_REFPOSX 1500 sends
// "#PX,1500" and notes 1500 for axis 0. A reference of 0, or the fourth axis, has no line; the
// answer is then marked as there, because the homing steps wait for one next.
void SendReferencePosition(uint32_t code)
{
    struct Row {
        uint32_t code;
        int param;
        char letter;
        int axis;
    };
    const Row rows[] = {{37, P_REFPOSX, 'X', 0}, {38, P_REFPOSY, 'Y', 1}, {39, P_REFPOSZ, 'Z', 2}};
    for (const Row& r : rows) {
        if (r.code != BaseCode(code) || Param(r.param) == 0)
            continue;
        char line[40];
        std::snprintf(line, sizeof line, "#P%c,%ld\r", r.letter, long(Param(r.param)));
        MakroSend(line);
        NoteMachinePosition(r.axis, Param(r.param));
        return;
    }
    Controller().TakeAsAnswered();
}

// A null node stays null, and the end of the macro is logged as type 0.
void AdvanceMakroNode()
{
    if (TheMakroRun().node)
        TheMakroRun().node = TheMakroRun().node->next;
    ProtocolLogF("Macro next Type %u", TheMakroRun().node ? unsigned(TheMakroRun().node->type) : 0u);
}

void RunOffsetWindow()
{
    ProtocolLog(QStringLiteral("OpenOffsetWindow"));
    TheViews().RunMakroOffsetDialog();
    ProtocolLog(QStringLiteral("CloseOffsetWindow"));
}

// Handles one node per call, or one sub-step of a homing or probe node. At the end of the list it
// starts the time and hands over to the idle poll.
void ExecuteBufferedNode()
{
    MacroCommandNode* node = TheMakroRun().node;
    if (!node) {
        TheMakroRun().tick = SequenceNow();
        TheMakroRun().state = MK_IDLE_POLL;
        return;
    }
    const uint32_t code = node->type;
    const uint32_t base = BaseCode(code);
    bool keep = false;
    if (base >= 37 && base <= 40) {
        keep = BufferedHomingStep(code);
    } else if (base == 45) {
        keep = BufferedProbeStep();
    } else {
        const QByteArray line = BufferedCommand(*node);
        if (!line.isEmpty()) {
            MakroSend(line.constData());
            // Counts the lines of BufferedCommand; those of the homing and probe steps and the
            // "W10" below are left out.
            ++TheMakro().linesSent;
        }
        if (code >= 1 && code <= 19) {
            // The next node waits until the controller is idle.
            Controller().Tell("W10\r");
            TheMakroRun().tick = SequenceNow();
            TheMakroRun().state = MK_IDLE_POLL;
        }
    }
    // A kept node is entered again at its stored sub-step. After a move the pointer already stands
    // on the next node while the idle poll runs, so the move is not sent twice.
    if (!keep)
        AdvanceMakroNode();
}
