// The macro executor, program mode 12: the entry, the buffered dialect's
// frame, the end, the cancel, the limit check and the torch-height cycle.
// The node steps live in MakroNodes.cpp, the immediate dialect in
// MakroImmediate.cpp; the state map is the MakroState enum of MakroRun.h.
#include <cstdarg>
#include <cstdio>

#include "ProgramRoot.h"
#include "core/ConnectionStatus.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "link/MachineStatus.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "sequences/Homing.h"
#include "sequences/Makro.h"
#include "sequences/Werkwahl.h"
#include "sequences/jobrun/JobPanel.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobRunState.h"
#include "sequences/macro/MakroRun.h"
#include "link/MachineFacts.h"
#include "core/MachineStatusView.h"
#include "files/MacroFiles.h"
#include "core/ControllerFlags.h"

// Runs the machine's macros as a state machine that does one state's work per MakroZustand call,
// with everything between calls kept in the run object behind TheMakroRun(). Start turns the
// requested slot into a node list and a dialect. The buffered dialect first waits for the machine
// to go idle, then runs nodes with idle polls, while the immediate dialect is handed to
// StepImmediate. A normal finish passes through the position queries before EndMakro pops the
// mode. After the step, every call also checks for limit statuses and runs the torch-height cycle,
// whose requests the buffered wait loop can send.
MakroMode::MakroMode() : run_(std::make_unique<MakroRun>()) {}
MakroMode::~MakroMode() = default;

MakroMode& TheMakro()
{
    return ProgramRoot::Current().Part<MakroMode>();
}

void NoteMakroOffsetDialog(bool open) { TheMakro().offsetDialogOpen = open; }

namespace {

// The dialect picks the first state. Immediate enters MK_IMMEDIATE and Buffered enters MK_POLL,
// both only when the slot has nodes. BufferedAfterM sends "@M" first and does so even for an empty
// list.
enum class Dialect { Immediate, Buffered, BufferedAfterM };

// Per slot: the protocol line written at the start, the status text (section
// 4, 0 for none) and the dialect.
struct SlotRow {
    const char* log;
    int textId;
    Dialect dialect;
};

SlotRow SlotInfo(int32_t slot)
{
    // Indexed directly by slot number, so the order of the rows is part of the contract. Row 0 is
    // a filler that keeps slot 1 at index 1; the range check below never returns it.
    static const SlotRow kFixed[] = {
        {nullptr, 0, Dialect::Immediate},
        {"Macro session start", 121, Dialect::Immediate},
        {"Macro session end", 122, Dialect::Immediate},
        {"Macro job start", 123, Dialect::Buffered},
        {"Macro job end", 124, Dialect::Buffered},
        {"Macro before homing", 125, Dialect::Immediate},
        {"Macro after homing", 126, Dialect::Immediate},
        {"Macro before PD", 127, Dialect::Buffered},
        {"Macro after PD", 128, Dialect::Buffered},
        {"Macro before PU", 129, Dialect::Buffered},
        {"Macro after PU", 130, Dialect::Buffered},
        {"Macro before tool change", 131, Dialect::BufferedAfterM},
        {"Macro after tool change", 132, Dialect::BufferedAfterM},
        {"Macro ATC release", 133, Dialect::BufferedAfterM},
        {"Macro ATC grab", 134, Dialect::BufferedAfterM},
        {"Macro before tool length check", 171, Dialect::BufferedAfterM},
        {"Macro after tool length check", 172, Dialect::BufferedAfterM},
    };
    static const char* const kTools[] = {"Macro tool 1", "Macro tool 2", "Macro tool 3", "Macro tool 4",
                                         "Macro tool 5", "Macro tool 6", "Macro tool 7", "Macro tool 8",
                                         "Macro tool 9", "Macro tool 10"};
    static const char* const kProgs[] = {"Macro prog 1", "Macro prog 2", "Macro prog 3", "Macro prog 4",
                                         "Macro prog 5", "Macro prog 6", "Macro prog 7", "Macro prog 8",
                                         "Macro prog 9", "Macro prog 10"};
    if (slot >= 1 && slot <= 16)
        return kFixed[slot];
    // Text ids run in step with the slots: slot MAKRO_TOOL_1 + 3 gives "Macro tool 4" and text 207
    // + 3 = 210. The program slots below work the same way from 316.
    if (slot >= MAKRO_TOOL_1 && slot < MAKRO_TOOL_1 + 10)
        return {kTools[slot - MAKRO_TOOL_1], 207 + slot - MAKRO_TOOL_1, Dialect::BufferedAfterM};
    if (slot >= MAKRO_PROG_1 && slot < MAKRO_PROG_1 + 10)
        return {kProgs[slot - MAKRO_PROG_1], 316 + slot - MAKRO_PROG_1, Dialect::BufferedAfterM};
    if (slot == MAKRO_PROG_1 + 10)
        return {"Macro prog Plasma Nullfind", 337, Dialect::Buffered};
    if (slot == MAKRO_PROG_1 + 11)
        return {"Macro prog Plasma Aus", 0, Dialect::Buffered};
    // Slots outside the known ranges get a row without log or text; Start sends them to MK_END
    // through its own range check.
    return {nullptr, 0, Dialect::Immediate};
}

// The status texts (section 4) of the nodes the operator waits on.
int NodeTextId(uint32_t code)
{
    switch (code) {
    case 30: return 140;
    case 31: return 141;
    case 32: return 142;
    case 45: return 308;
    default: return 0;
    }
}

int ModeBelow() { return Zustand(ZUSTAND_REQLAST); }

// MakroZustand tests this on every call, so switching macros off or setting P_MAKIA to a nonzero
// value ends a macro that is already running.
bool MacrosActive() { return TheMachineState().macrosEnabled && Param(P_MAKIA) == 0; }

// Only changes the number; the new state's work starts with the next call. States that wait on the
// tick rely on the caller to have set it.
void Enter(int32_t state) { TheMakroRun().state = state; }

// --- start -------------------------------------------------------------------------

void Start()
{
    const int32_t slot = MakroSlotNumber();
    const SlotRow row = SlotInfo(slot);
    if (row.log)
        ProtocolLog(QString::fromLatin1(row.log));
    // A step left over from an earlier macro would make MakroAbbrechen take this one for a running
    // homing or probe node.
    TheMakroRun().homingStep = TheMakroRun().probeStep = 0;
    TheMakroRun().tick = SequenceNow();
    // Checked before the lookup because the slot indexes the array of list heads; outside the
    // range the node stays null.
    const bool inRange = slot >= 1 && slot < MAKRO_SLOT_COUNT;
    TheMakroRun().node = inRange ? TheMacros().heads[slot] : nullptr;
    const bool listed = TheMakroRun().node != nullptr;
    const bool valid = slot >= 1 && slot <= MAKRO_PROG_1 + 11;
    // Tested without looking at the node list, unlike the two branches below. An empty list in
    // those dialects goes to MK_END, so the position queries still run.
    if (valid && row.dialect == Dialect::BufferedAfterM)
        Enter(MK_ASK_M);
    else if (valid && listed && row.dialect == Dialect::Buffered)
        Enter(MK_POLL);
    else if (valid && listed && row.dialect == Dialect::Immediate)
        Enter(MK_IMMEDIATE);
    else
        Enter(MK_END);
}

// --- buffered dialect -------------------------------------------------------------------

void AfterPoll()
{
    if (!MakroReply())
        return;
    TheMakroRun().tick = SequenceNow();
    if (!MakroMachineBusy()) {
        ShowMakroStatus(false);
        // Starts from the head of the list now that the earlier motion has finished.
        TheMakroRun().node = TheMacros().heads[MakroSlotNumber()];
        // Counterpart of the call with true in AfterIdlePoll: the button changes before the tool
        // change macro runs and changes back once the macro after the tool change is done. Both
        // apply only with a job run below.
        if (MakroSlotNumber() == MAKRO_BEFORE_TOOL_CHANGE && ModeBelow() == MODE_JOB_RUN)
            SetPlotPanelFirstButton(false);
        Enter(MK_NODE);
    } else {
        // With a tool change below, waiting is plain polling. For other modes the detour over the
        // block query keeps the progress display moving and lets override requests through while
        // the machine works off its motion.
        Enter(ModeBelow() == MODE_TOOL_CHANGE ? MK_POLL : MK_ASK_BLOCK);
    }
}

void AfterIdlePoll()
{
    if (!MakroReply())
        return;
    // Busy is tested before the empty node, so the macro reaches MK_END only when the last node's
    // motion is over, not merely when the list has run out.
    if (MakroMachineBusy()) {
        TheMakroRun().tick = SequenceNow();
        Enter(MK_IDLE_POLL);
    } else if (!TheMakroRun().node) {
        if (MakroSlotNumber() == MAKRO_AFTER_TOOL_CHANGE && ModeBelow() == MODE_JOB_RUN)
            SetPlotPanelFirstButton(true);
        Enter(MK_END);
    } else {
        Enter(MK_NODE);
    }
}

void AfterBlockQuery()
{
    if (!MakroReply())
        return;
    const int32_t count = GetJobElementCount();
    // Progress needs a total, so with no job elements the answer is ignored and the loop simply
    // goes on.
    if (count > 0) {
        if (TheMachineStatus().blockNumber > 3 && TheJobRun().panel) {
            TheJobRun().panel->Label1 = GetText(6, 27);
            TheJobRun().panel->Label1LeftAligned = true;
            TheJobRun().panel->Refresh();
        }
        ShowJobProgress(TheMachineStatus().blockNumber, count);
    }
    TheMakroRun().tick = SequenceNow();
    Enter(MK_OVERRIDE_CHECK);
}

// Feed or spindle override by 5 % within 10..200 %; 100 % goes as 0.
void StepOverride(int32_t request)
{
    // Requests 1 and -1 mean feed, 2 and -2 spindle; the sign gives the direction. A feed of 12
    // with request -1 becomes 7, is raised to 10 and goes out as "@O10". A feed of 95 with request
    // 1 becomes 100 and goes out as "@O0".
    const bool feed = request == 1 || request == -1;
    int32_t value = feed ? TheMachineStatus().feedOverride : TheMachineStatus().spindleOverride;
    if (request < 0)
        value = std::max(value - 5, 10);
    else
        value = std::min(value + 5, 200);
    NoteOverride(feed, value);
    if (value == 100)
        MakroSendArmed(feed ? "@O0\r" : "@C0\r");
    else
        MakroSendF(feed ? "@O%d\r" : "@C%d\r", int(value));
    ShowOverrideLabels();
}

// The pending override request of the job run below; true when a line went
// out whose reply is awaited.
bool ApplyOverride()
{
    const int32_t r = GetOverrideRequest();
    if (r == 1 || r == -1 || r == 2 || r == -2) {
        StepOverride(r);
        SetOverrideRequest(0);
        return true;
    }
    // Leaves before the reset below, so on another controller family a height request is not used
    // up here.
    if (r == 0 || TheMachineState().controllerFamily != 0)
        return false;  // the request stays for the job run
    bool sent = false;
    if (r == 10) {
        MakroSend("@GZ0\r");
        // The return value must match whether a line went out: MK_OVERRIDE waits for a reply on
        // true, and a wait without a sent line would run into the time limit.
        sent = true;
    } else if ((r == 3 || r == -3) && TheJobRun().zCorrection != 0) {
        // The correction is kept as a positive amount and the request supplies the sign: 8 with
        // request -3 gives "@GZ-8".
        MakroSendF(r == 3 ? "@GZ%d\r" : "@GZ-%d\r", int(TheJobRun().zCorrection));
        sent = true;
    }
    // Cleared even when nothing was sent, for example for a 3 with a correction of 0, so the same
    // request is not examined again on the next round.
    SetOverrideRequest(0);
    return sent;
}

// One round of the wait loop is poll, block query, override, poll. The 50-unit waits count from
// the tick set by the previous step, which keeps the queries from following each other without a
// pause.
void StepBuffered()
{
    switch (TheMakroRun().state) {
    case MK_ASK_M: MakroSendArmed("@M\r"); Enter(MK_M_REPLY); break;
    case MK_M_REPLY:
        if (Controller().Answered())
            Enter(MK_POLL);
        break;
    case MK_POLL:
        if (SequenceElapsed(TheMakroRun().tick, 50)) {
            MakroSendArmed("@X\r");
            Enter(MK_POLL_REPLY);
        }
        break;
    case MK_POLL_REPLY: AfterPoll(); break;
    case MK_NODE: ExecuteBufferedNode(); break;
    case MK_IDLE_POLL:
        if (SequenceElapsed(TheMakroRun().tick, 50)) {
            MakroSendArmed("@X\r");
            Enter(MK_IDLE_REPLY);
        }
        break;
    case MK_IDLE_REPLY: AfterIdlePoll(); break;
    case MK_ASK_BLOCK:
        if (SequenceElapsed(TheMakroRun().tick, 50)) {
            MakroSendArmed("@N\r");
            TheMakroRun().tick = SequenceNow();
            Enter(MK_BLOCK_REPLY);
        }
        break;
    case MK_BLOCK_REPLY: AfterBlockQuery(); break;
    case MK_OVERRIDE_CHECK:
        // With a job run below, the override state is entered even without a request;
        // ApplyOverride then returns false and the loop goes back to MK_POLL.
        Enter(ModeBelow() != MODE_JOB_RUN && GetOverrideRequest() == 0 ? MK_POLL : MK_OVERRIDE);
        break;
    case MK_OVERRIDE:
        // A request that sends nothing gets no reply to wait for.
        if (ApplyOverride()) {
            MakroStepTimeout(0);
            Enter(MK_OVERRIDE_REPLY);
        } else {
            Enter(MK_POLL);
        }
        break;
    case MK_OVERRIDE_REPLY:
        if (MakroReply())
            Enter(MK_POLL);
        break;
    default: break;
    }
}

// --- end and cancel ---------------------------------------------------------------------

void SendPositionQuery(const char* line)
{
    // The old position must be forgotten before asking, or PositionAnswered could still report the
    // answer to the previous axis and the chain would run ahead.
    Controller().ForgetPosition();
    Controller().Tell(line);
}

void StepEnd()
{
    static const char* const kNext[] = {"@PY\r", "@PZ\r", "@PU\r"};
    switch (TheMakroRun().state) {
    case MK_END: SendPositionQuery("@PX\r"); Enter(MK_END + 1); break;
    case MK_END + 1:
    case MK_END + 2:
    case MK_END + 3:
        if (Controller().PositionAnswered()) {
            // State 101 has the X answer and asks for Y with index 0, 102 asks for Z, and 103 asks
            // for U with index 2. State 104 has nothing left to ask and only waits for U.
            SendPositionQuery(kNext[TheMakroRun().state - MK_END - 1]);
            Enter(TheMakroRun().state + 1);
        }
        break;
    case MK_END + 4:
        if (Controller().PositionAnswered())
            Enter(MK_FINISHED);
        break;
    case MK_FINISHED:
        ProtocolLog(QStringLiteral("Macro finished"));
        RequestMacroProgram(0);
        EndMakro();
        break;
    case MK_BREAK:
        MakroSend("@B\r");
        TheMakroRun().tick = SequenceNow();
        Enter(MK_BREAK_POLL);
        break;
    case MK_BREAK_POLL:
        if (Controller().Answered() && SequenceElapsed(TheMakroRun().tick, 50)) {
            TheMakroRun().tick = SequenceNow();
            // Sending clears the reply flag, so the idle test below fails in this call and waits
            // for the answer to the new poll.
            MakroSend("@X\r");
        }
        if (!TheConnectionStatus().machineBusy && Controller().Answered()) {
            MakroSend("@@\r@M2\r");
            Enter(MK_BREAK_END);
        }
        break;
    case MK_BREAK_END:
        if (Controller().Answered()) {
            Enter(MK_START);
            // Pops only its own mode; if another mode is on top by now, a pop would remove that
            // one instead.
            if (Zustand(ZUSTAND_REQUEST) == MODE_MACRO)
                Zustand(ZUSTAND_POP);
            ShowMakroStatus(true);
        }
        break;
    default: break;
    }
}

// Numbers between the ranges do nothing. The break states lie above MK_END, so StepEnd handles
// them along with the position queries.
void Step()
{
    const int32_t s = TheMakroRun().state;
    if (s == MK_START)
        Start();
    else if (s >= MK_ASK_M && s <= MK_IDLE_REPLY)
        StepBuffered();
    else if (s >= MK_IMMEDIATE && s <= 93)
        StepImmediate();
    else if (s >= MK_END)
        StepEnd();
}

// --- the checks after every step ---------------------------------------------------------

bool IsMacroLimitStatus(int32_t status)
{
    return (status >= 32 && status <= 40) || status == 62 || status == 14;
}

// A limit switch or an emergency stop ends the macro; the status stays for the
// mode below, which acts on it in its own tick. Only a macro still on top is
// ended here, so that a call whose step already ended it leaves the mode below
// alone.
void LimitCheck()
{
    if (!IsMacroLimitStatus(TheMachineStatus().controllerStatus) || Zustand(ZUSTAND_REQUEST) != MODE_MACRO)
        return;
    NoteMachineReferenced(false);
    ProtocolLog(QStringLiteral("Limit or EStop"));
    Controller().Tell("@S\r");
    EndMakro();
}

void TorchHeightStep()
{
    // Leaving here or at the early return below does not restart the cycle time; only a cycle that
    // gets to the end does.
    if (!TheMachineStatus().torchHeightControlOn || !SequenceElapsed(TheJobRun().zCorrectionTick, uint32_t(Param(P_ZHKZYKLUS))))
        return;
    TheJobRun().zCorrection = 0;
    if (Param(P_ZHKENA) == 3) {
        // The status byte is read as signed, so 250 counts as -6 before the offset is added.
        int32_t a = int32_t(int8_t(TheMachineStatus().liveA)) + Param(P_ZHKZAEOFF);
        const int32_t band = Param(P_ZHKZAETOT);
        // Values inside the dead band become 0 and values outside lose its width, so the
        // correction starts from 0 at the edge. With band 2, -6 becomes -4; with P_ZHKZVERST 8 the
        // amount is 4 * 8 / 4 = 8, and the request -2 is passed on as -3.
        if (band != 0)
            a = a >= band ? a - band : a <= -band ? a + band : 0;
        TheJobRun().zCorrection = int32_t(int64_t(a < 0 ? -a : a) * Param(P_ZHKZVERST) / 4);
        TheJobRun().zCorrectionRequest = a > 0 ? 2 : a < 0 ? -2 : 0;
    }
    const int32_t request = TheJobRun().zCorrectionRequest;
    // The last request is remembered so that going back to 0 sends one request 10, which
    // ApplyOverride turns into "@GZ0". After that, cycles without a request end here.
    if (request == 0 && TheJobRun().zCorrectionLastRequest == 0)
        return;
    TheJobRun().zCorrectionLastRequest = request;
    if (request == 0) {
        SetOverrideRequest(10);
    } else if (request == 1 || request == -1) {
        // The manual step is at least 10, so a parameter of 4 still corrects by 10.
        TheJobRun().zCorrection = std::max(Param(P_OLZKORR), 10);
        SetOverrideRequest(request * 3);
        // A released request still gets this one correction. Clearing it afterwards makes the next
        // cycle see 0 after a nonzero request and take the correction back.
        if (TheJobRun().zCorrectionReleased) {
            TheJobRun().zCorrectionReleased = false;
            TheJobRun().zCorrectionRequest = 0;
        }
    }
    if (TheJobRun().zCorrectionRequest == 2 || TheJobRun().zCorrectionRequest == -2)
        SetOverrideRequest(TheJobRun().zCorrectionRequest > 0 ? 3 : -3);
    TheJobRun().zCorrectionTick = SequenceNow();
}

} // namespace

// --- shared helpers ----------------------------------------------------------------

int32_t MakroSlotNumber() { return TheMacroRequest().program; }

// Both bounds are exclusive: 137 becomes 37, while 100 and 150 stay as they are.
uint32_t BaseCode(uint32_t code) { return code > 100 && code < 150 ? code - 100 : code; }

void MakroSend(const char* line) { Controller().Ask(line); }

void MakroSendArmed(const char* line)
{
    MakroSend(line);
    MakroStepTimeout(0);
}

void MakroSendF(const char* format, ...)
{
    // Longer text is cut to 127 characters, which would also drop the closing "\r", so formats
    // must stay well below that.
    char line[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    MakroSendArmed(line);
}

bool MakroReply() { return Controller().Await(Param(P_TOP), MakroStepTimeout); }

bool MakroMachineBusy() { return TheConnectionStatus().machineBusy; }

// Shared by normal end, cancel, limit stop and inactive macros. It can run when the mode has
// already left the top, hence the check before the pop. Going back to MK_START makes the next
// entry run Start again.
void EndMakro()
{
    CloseMakroHomingWindow();
    TheMakroRun().state = MK_START;
    TheMakroRun().homingStep = TheMakroRun().probeStep = 0;
    if (Zustand(ZUSTAND_REQUEST) == MODE_MACRO)
        Zustand(ZUSTAND_POP);
    ShowMakroStatus(true);
}

// --- the interface ------------------------------------------------------------------

void MakroStepTimeout(int32_t limit)
{
    // One function does both jobs, so it can be passed to Await as a callback: a limit below 1
    // starts the time for the current state, a larger one checks it.
    if (limit < 1) {
        TheMakroRun().watchdog.Arm(TheMakroRun().state);
    } else if (TheMakroRun().watchdog.Expired(TheMakroRun().state, limit)) {
        ShowErrorMessage(100);
        // One report per time limit; the lost link ends the macro next tick.
        TheMakroRun().watchdog.Arm(TheMakroRun().state);
    }
}

void ShowMakroStatus(bool clear)
{
    QString text;
    if (!clear) {
        // The parts are joined from general to specific: macro, slot, then the node the operator
        // waits on. Slot 3 gives text 116, " - " and text 123; parts with id 0 are left out.
        text = GetText(TEXT_PARAMETERS, 116);
        if (const int id = SlotInfo(MakroSlotNumber()).textId)
            text += QStringLiteral(" - ") + GetText(TEXT_PARAMETERS, id);
        if (TheMakroRun().node)
            if (const int id = NodeTextId(TheMakroRun().node->type))
                text += QStringLiteral(" - ") + GetText(TEXT_PARAMETERS, id);
    }
    TheViews().SetStatusPanel(6, text, false);
}

void MakroAbbrechen()
{
    if (!MacrosActive())
        return;
    const int32_t s = TheMakroRun().state;
    // The homing and probe cases must come before the general range, because MK_NODE is 12 and
    // lies inside 8..20. There the macro would end at once, without the "@B" and the wait for
    // standstill that MK_BREAK brings.
    if (s == MK_NODE && TheMakroRun().homingStep >= 1 && TheMakroRun().homingStep <= 8) {
        ProtocolLog(QStringLiteral("Macro canceled"));
        TheMakroRun().homingStep = 0;
        TheMakroRun().state = MK_BREAK;
    } else if (s == MK_NODE && TheMakroRun().probeStep >= 1 && TheMakroRun().probeStep <= 16) {
        ProtocolLog(QStringLiteral("Macro canceled"));
        TheMakroRun().probeStep = 0;
        TheMakroRun().state = MK_BREAK;
    } else if (s >= MK_ASK_M && s <= MK_IDLE_REPLY) {
        ProtocolLog(QStringLiteral("Macro canceled"));
        EndMakro();
    } else if (s >= MK_IMMEDIATE && s <= 93) {
        ProtocolLog(QStringLiteral("Macro canceled"));
        Controller().Tell("@B\r");
        if (s >= 58 && s <= 62) {
            // The homing node cleans up (poll, "@M1", its window) and then ends.
            TheMakroRun().state = 63;
            TheMakroRun().cancelPending = true;
            // Marks the outstanding reply as received, so the clean-up state need not wait for an
            // answer to the line that was cancelled.
            Controller().TakeAsAnswered();
        } else {
            EndMakro();
        }
    }
}

void MakroZustand()
{
    // Checked before every step, so a lost link ends the macro from any state, including while
    // waiting for a reply.
    if (!MacrosActive() || TheConnectionStatus().linkOffline) {
        ProtocolLog(QStringLiteral("Macro inactive"));
        RequestMacroProgram(0);
        EndMakro();
    } else {
        Step();
    }
    LimitCheck();
    TorchHeightStep();
}

int32_t MakroStateNumber() { return TheMakroRun().state; }

void ResetMakro()
{
    // Must come before the run object is replaced: the assignment below sets homingWindow to null,
    // and the window could no longer be reached.
    CloseMakroHomingWindow();
    MakroMode& makro = TheMakro();
    makro.run() = MakroRun();
    makro.thcSwitchedOn = false;
    makro.probePreviousZeroZ = makro.probeLiftZ = 0;
    makro.linesSent = 0;
}

void InstallMakroExecutor()
{
    ModeFlags flags;
    flags.pollsRemote = true;
    flags.operation = true;
    // Escape and the stop button act on the macro, while a link stop goes to the job run or tool
    // change below it. With any other mode below, the link stop does nothing here.
    ModeRecord record(MODE_MACRO, "macro", flags, ModeHandler(MakroZustand), [](StopCause cause) {
        switch (cause) {
        case StopCause::Remote: SendStopMessage(); break;
        case StopCause::Escape:
        case StopCause::StopButton: StopReferenzfahrt(); break;
        case StopCause::LinkStop:
            // The guard hood: the mode the macro serves stops.
            if (Zustand(ZUSTAND_REQLAST) == MODE_JOB_RUN)
                CancelJob();
            else if (Zustand(ZUSTAND_REQLAST) == MODE_TOOL_CHANGE)
                WerkwahlStop();
            break;
        }
    });
    // The keys of a job run go on reaching it while one of its macros runs.
    record.keys = [](KeyPath) {
        if (Zustand(ZUSTAND_REQLAST) == MODE_JOB_RUN)
            PollJobKeys();
    };
    record.remote = RemoteRole::Stoppable;
    RegisterMode(std::move(record));
}
