// The immediate dialect of the macro executor (states 30 to 93): point-mode
// lines, each move waited for, used by the session and homing macros.
#include <cstdio>
#include "core/ZeroPoint.h"
#include <cstring>

#include "core/FahrMeldung.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/Texts.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "sequences/Homing.h"
#include "sequences/Makro.h"
#include "sequences/macro/MakroRun.h"
#include "link/MachineFacts.h"
#include "core/MachineStatusView.h"
#include "files/MacroFiles.h"

namespace {

// The new state runs at the next StepImmediate call, not in the current one, whose switch has
// already been entered.
void Go(int32_t state) { TheMakroRun().state = state; }

uint32_t NodeCode() { return TheMakroRun().node ? TheMakroRun().node->type : 0; }
uint32_t NodeBase() { return BaseCode(NodeCode()); }
int32_t Value1() { return TheMakroRun().node ? TheMakroRun().node->value1 : 0; }

void SendLineF(const char* format, long value)
{
    char line[64];
    std::snprintf(line, sizeof line, format, value);
    MakroSendArmed(line);
}

// A state that waits for the reply to the line it was armed with and then
// sends the next one.
void OnReplySend(const char* format, long value, int32_t next)
{
    if (!MakroReply())
        return;
    SendLineF(format, value);
    Go(next);
}

void OnReply(int32_t next)
{
    if (MakroReply())
        Go(next);
}

// The event has to be forgotten before the line that causes it is sent; one left from an earlier
// move would let this pass at once.
void OnEvent(int event, int32_t next)
{
    if (Controller().Event(event))
        Go(next);
}

// "#G82"/"#G86" only when the manual Z speed changed since it was last sent.
void ManualZSpeed(int param, int entry, int32_t next)
{
    if (!MakroReply())
        return;
    // An unchanged speed sends no line, and the state moves on just the same.
    if (ParamNeedsSend(param)) {
        char line[40];
        std::snprintf(line, sizeof line, "#G%d,%ld\r", entry, long(Param(param)));
        MakroSendArmed(line);
        ParamMarkSent(param);
    }
    Go(next);
}

bool IsHomingCode(uint32_t base) { return base >= 37 && base <= 40; }

// Closes first: the pointer is overwritten below, and a window left from an earlier homing node
// would be lost without being deleted.
void OpenHomingWindow()
{
    CloseMakroHomingWindow();
    TheMakroRun().homingWindow = new TFahrMeldung;
    TheMakroRun().homingWindow->Label1.setText(GetText(TEXT_MESSAGES, 0));
    TheMakroRun().homingWindow->Label2.setText(GetText(TEXT_FORM_LABELS, 1));
    Operator().Show(*TheMakroRun().homingWindow);
}

// Takes the nodes that the tests in states 41 to 56 did not. Codes 37 to 40 become an index 0 to 3
// for both the line and the axis, so 39 sends "$Hz" and notes axis 2; other codes go on to state
// 80. The axis is noted as 0 when the line goes out, before the homing is done.
void StartHomingNode()
{
    TheMakroRun().cancelPending = false;
    const uint32_t base = NodeBase();
    if (!IsHomingCode(base)) {
        Go(80);
        return;
    }
    if (base == 40 && TheMachineStatus().doubleHeadAvailable && TheMachineState().techTangentialOn && Param(P_SCHNENA) == 0) {
        Go(MK_NEXT_NODE);
        return;
    }
    OpenHomingWindow();
    static const char* const kLines[] = {"$Hx\r", "$Hy\r", "$Hz\r", "$Hu\r"};
    // An event left from an earlier homing would otherwise end this one in state 60 at once.
    Controller().ForgetEvent(MK_EVENT_HOMING_DONE);
    MakroSend(kLines[base - 37]);
    NoteMachinePosition(int(base - 37), 0);
    Go(59);
}

// State 61 waits for an answer, so where no "@D80" goes out the answer is marked as already there;
// without that the sequence would stand still.
void HomingDone()
{
    if (!Controller().Event(MK_EVENT_HOMING_DONE))
        return;
    if (TheMachineState().controllerFamily == 1)
        MakroSend("@D80\r");
    else
        Controller().TakeAsAnswered();
    if (NodeBase() == 40)
        TheHoming().fourthAxisReferenced = true;
    else
        NoteHomingCompleted(true);
    Go(61);
}

// A cancel noted while the axis was homing takes effect here, after the reference position and
// "@M1" have gone through. StartHomingNode cleared the mark, so it belongs to this homing.
void HomingNodeEnd()
{
    if (!Controller().Answered())
        return;
    CloseMakroHomingWindow();
    if (TheMakroRun().cancelPending) {
        TheMakroRun().cancelPending = false;
        EndMakro();
        return;
    }
    Go(MK_NEXT_NODE);
}

// "@I221,<d>": true once the probe input's answer is there.
bool ProbeAnswer(bool* touching)
{
    // "@I221," is six characters long, so the digit stands at index 6: "@I221,1" means touching,
    // "@I221,0" does not. Until the answer is there, touching stays unwritten.
    const char* reply = GetReplyLine();
    if (!Controller().Answered() || !std::strstr(reply, "@I221,"))
        return false;
    *touching = std::strlen(reply) > 6 && reply[6] != '0';
    return true;
}

// Makes the Z position read at the touch the new zero, shifted by P_SURBL: position -12000 and 500
// give -11500. machinePosZ has to be fresh, which is why state 91 waits for the position answer
// first. The old value is read before it is overwritten because the log needs both.
void ZeroFromTouch()
{
    const int32_t old = Param(P_UZ);
    const int32_t zero = TheMachineState().machinePosZ + Param(P_SURBL);
    ChangeSettings().Value(P_UZ, zero);
    ChangeSettings().Send(P_UZ);
    MarkZeroPointChanged();
    LogParameterChange(P_UZ, old, zero);
}

// "@I%ld" with the node's input until it stands as asked.
void InputAnswer()
{
    // Node 31 wants a 1 and node 32 a 0 right after the first comma. Another digit, or a reply
    // without a comma, leads back to state 54, which asks again; there is no time limit here.
    if (!Controller().Answered())
        return;
    const char* comma = std::strchr(GetReplyLine(), ',');
    const char want = NodeBase() == 31 ? '1' : '0';
    Go(comma && comma[1] == want ? MK_NEXT_NODE : 54);
}

} // namespace

void CloseMakroHomingWindow()
{
    TFahrMeldung* window = TheMakroRun().homingWindow;
    if (!window)
        return;
    // Cleared before Hide, so a call that comes back here meanwhile finds no window to delete a
    // second time.
    TheMakroRun().homingWindow = nullptr;
    Operator().Hide(*window);
    delete window;
}

// Runs one state per call; a state whose condition is not met keeps its number and is tried again
// at the next call. States 30 to 39 wait for an idle machine and send the speeds. A node then runs
// down a chain of tests (41, 44, 46, 53, 56, 58, 80, 68) until one takes it; a code that none
// takes is passed over at 68.
void StepImmediate()
{
    switch (TheMakroRun().state) {
    case 30:
        if (SequenceElapsed(TheMakroRun().tick, 50)) {
            MakroSendArmed("@X\r");
            ShowMakroStatus(false);
            Go(31);
        }
        break;
    case 31:
        if (!MakroReply())
            break;
        // The speeds are not touched while the machine still moves; state 30 asks again.
        if (MakroMachineBusy()) {
            Go(30);
            break;
        }
        TheMakroRun().node = TheMacros().heads[MakroSlotNumber()];
        MakroSendArmed("@M0\r");
        TheMakroRun().tick = SequenceNow();
        Go(32);
        break;
    // Entries 4, 5, 6 and 8 get a fifth of their parameter in integer division, so 4003 gives 800.
    case 32: OnReplySend("#G4,%ld\r", Param(P_GEX) / 5, 33); break;
    case 33: OnReplySend("#G5,%ld\r", Param(P_GEY) / 5, 34); break;
    case 34: OnReplySend("#G6,%ld\r", Param(P_GEZ) / 5, 35); break;
    case 35: OnReplySend("#G8,%ld\r", Param(P_X4GE) / 5, 36); break;
    case 36: ManualZSpeed(P_GM1Z, 82, 37); break;
    case 37: ManualZSpeed(P_GM2Z, 86, 38); break;
    case 38:
        if (MakroReply()) {
            MakroSendArmed("@M1\r");
            Go(39);
        }
        break;
    case 39: OnReply(MK_NODE_LOOP); break;
    // An empty macro has a null head and ends here, right after the speeds.
    case MK_NODE_LOOP:
        if (!TheMakroRun().node) {
            TheMakroRun().tick = SequenceNow();
            Go(MK_IMMEDIATE_END);
        } else {
            Go(41);
        }
        break;
    case 41:
        // The reply to the line (42) and the end of the motion (43) are waited for one after the
        // other, so the next node does not start while the axes still move.
        if (IsMakroMoveCode(NodeCode())) {
            Controller().ForgetEvent(MK_EVENT_MOTION_DONE);
            MakroSendArmed(MakroNodeLine(*TheMakroRun().node, false).constData());
            Go(42);
        } else {
            Go(44);
        }
        break;
    case 42: OnReply(43); break;
    case 43: OnEvent(MK_EVENT_MOTION_DONE, MK_NEXT_NODE); break;
    case 44:
        if (NodeBase() == 30) {
            TheMakroRun().tick = SequenceNow();
            Go(45);
        } else {
            Go(46);
        }
        break;
    case 45:
        // A negative wait counts as 0; cast to unsigned as it is, -1 would become 4294967295.
        if (SequenceElapsed(TheMakroRun().tick, uint32_t(Value1() < 0 ? 0 : Value1())))
            Go(MK_NEXT_NODE);
        break;
    case 46:
        // One value goes to the four speed entries undivided, unlike the fifths of states 32 to
        // 35.
        if (NodeBase() == 20) {
            MakroSendArmed("@M0\r");
            TheMakroRun().tick = SequenceNow();
            Go(47);
        } else {
            Go(53);
        }
        break;
    case 47: OnReplySend("#G4,%ld\r", Value1(), 48); break;
    case 48: OnReplySend("#G5,%ld\r", Value1(), 49); break;
    case 49: OnReplySend("#G6,%ld\r", Value1(), 50); break;
    case 50: OnReplySend("#G8,%ld\r", Value1(), 51); break;
    case 51:
        if (MakroReply()) {
            MakroSendArmed("@M1\r");
            Go(52);
        }
        break;
    case 52: OnReply(MK_NEXT_NODE); break;
    case 53: Go(NodeBase() == 31 || NodeBase() == 32 ? 54 : 56); break;
    case 54: SendLineF("@I%ld\r", Value1()); Go(55); break;
    case 55: InputAnswer(); break;
    case 56:
        if (NodeBase() == 35 || NodeBase() == 36) {
            MakroSendArmed(MakroNodeLine(*TheMakroRun().node, false).constData());
            Go(57);
        } else {
            Go(58);
        }
        break;
    case 57: OnReply(MK_NEXT_NODE); break;
    case 58: StartHomingNode(); break;
    case 59: OnReply(60); break;
    case 60: HomingDone(); break;
    case 61:
        if (Controller().Answered()) {
            MakroSend("@M0\r");
            Go(62);
        }
        break;
    case 62:
        if (Controller().Answered()) {
            // With no line to send, this marks the answer as there, so state 63 goes on in either
            // case.
            SendReferencePosition(NodeCode());
            Go(63);
        }
        break;
    case 63:
        if (Controller().Answered()) {
            MakroSend("@X\r");
            Go(64);
        }
        break;
    case 64:
        if (!Controller().Answered())
            break;
        if (MakroMachineBusy()) {
            // Gives state 65 its start time, which holds the next "@X" back until 50 have passed
            // on the sequence clock.
            TheMakroRun().tick = SequenceNow();
            Go(65);
        } else {
            Go(66);
        }
        break;
    case 65:
        if (SequenceElapsed(TheMakroRun().tick, 50))
            Go(63);
        break;
    case 66:
        if (Controller().Answered()) {
            MakroSend("@M1\r");
            Go(67);
        }
        break;
    case 67: HomingNodeEnd(); break;
    // Also the way out of the probe node: its code 45 is not 48, so from here it moves on to the
    // next node.
    case 68:
        if (NodeBase() == 48) {
            MakroSendArmed(MakroNodeLine(*TheMakroRun().node, false).constData());
            Go(69);
        } else {
            Go(MK_NEXT_NODE);
        }
        break;
    case 69: OnReply(MK_NEXT_NODE); break;
    case MK_NEXT_NODE: AdvanceMakroNode(); Go(MK_NODE_LOOP); break;
    case MK_IMMEDIATE_END: Go(MK_END); break;
    // Without the probe, or with another controller family, a probe node falls through to 68 and
    // has no effect.
    case 80: Go(NodeBase() == 45 && TheMachineState().controllerFamily == 0 && TheMachineStatus().hasSurfaceProbe ? 81 : 68); break;
    case 81: MakroSend("@I221\r"); Go(82); break;
    case 82: {
        bool touching = false;
        if (!ProbeAnswer(&touching))
            break;
        Controller().ForgetEvent(MK_EVENT_PROBE_TOUCH);
        Controller().ForgetEvent(MK_EVENT_PROBE_FREE);
        // A probe that already touches is first run free in the minus direction (83 to 86), since
        // the search in the plus direction waits for a new touch. Both cases meet again at 87.
        if (touching) {
            MakroSend("$E82,z-999999\r");
            Go(83);
        } else {
            MakroSend("$E86,z999999\r");
            Go(87);
        }
        break;
    }
    case 83: OnReply(84); break;
    case 84:
        if (Controller().Event(MK_EVENT_PROBE_FREE)) {
            // Forgotten before "@B", so that state 86 sees the end of this stop and the search
            // starts from rest.
            Controller().ForgetEvent(MK_EVENT_MOTION_DONE);
            MakroSend("@B\r");
            Go(85);
        }
        break;
    case 85: OnReply(86); break;
    case 86:
        if (Controller().Event(MK_EVENT_MOTION_DONE)) {
            Controller().ForgetEvent(MK_EVENT_PROBE_TOUCH);
            MakroSend(TheMachineStatus().controllerUsb ? "$I86,z999999\r" : "$E86,z999999\r");
            Go(87);
        }
        break;
    case 87: OnReply(88); break;
    case 88:
        if (Controller().Event(MK_EVENT_PROBE_TOUCH)) {
            Controller().ForgetEvent(MK_EVENT_MOTION_DONE);
            MakroSend("@B\r");
            Go(89);
        }
        break;
    case 89: OnReply(90); break;
    case 90:
        if (Controller().Event(MK_EVENT_MOTION_DONE)) {
            // An older position answer must not pass for the one at the touch, because the zero is
            // built from it.
            Controller().ForgetPosition();
            MakroSend("@PZ\r");
            Go(91);
        }
        break;
    case 91:
        if (Controller().PositionAnswered()) {
            ZeroFromTouch();
            Controller().ForgetEvent(MK_EVENT_MOTION_DONE);
            // Backs off from the touch point: a P_TLIFT of 2000 sends "$E82,z-2000".
            SendLineF("$E82,z-%ld\r", Param(P_TLIFT));
            Go(92);
        }
        break;
    case 92: OnReply(93); break;
    case 93: OnEvent(MK_EVENT_MOTION_DONE, 68); break;
    default: break;
    }
}
