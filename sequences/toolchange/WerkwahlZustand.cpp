// The tool-change sequence, program mode 13: the start list, the dispatch by
// request, the before- and after-change macros, release and grab with the
// changer, the end that restores the engine mode, the stop and the
// limit-switch check. The changer's, the measurement's and release check's
// and laser Z measuring's steps live in WerkwahlChanger.cpp,
// WerkwahlMeasure.cpp and WerkwahlLaser.cpp.
//
// State map (one step per main tick):
//   0 start list -> 1 send line -> 2 reply (1 while lines remain, else 6)
//   6 dispatch by request: 150/151 macros, 10.. release, 30.. grab, 7 end,
//     50.. / 80.. tool-length measurement (dialog / job run), the release
//     checks (180, 220) and laser Z measuring (299)
//   50+k / 80+k: 0 window, 1 travel to the sensor, 2/3 idle poll and the
//     before-measuring macro, 5/6 "@M1", 7 "@I221", 8..10 measuring move,
//     11/12 "@PZ" and the stored length, 13..16 back up (and, from the job
//     run, back to X/Y), 17..19 after-measuring macro and end; 20..26 the
//     fast approach and back-off before the measuring move
//   180+k / 220+k: the release check (job run / after a release): 0..7 as the
//     measurement up to "@I221", 8 to ATCRC short of the last length, 9/10/12
//     the probing move, 11 back up, 13..17 back to X/Y and the macro, 20 end
//   299..321 laser Z: 300 question 18, 301/302 window, 303 "@I221",
//     305..307 down to the surface, 308..310 back 10 mm, 311 question 19,
//     312..315 forward by the focus height, UZ, 316/317 end; 320/321 the
//     probe was pressed: the operator closes the window
//   7 restore engine mode -> 8 reply -> 9 pop (position query in between)
//   10 place check -> 11 occupied? -> 12 travel, release macro -> 13 lift
//     -> 14/15 idle poll -> 16 position query done -> 6
//   30 place check -> 31 empty? -> 32 travel, grab -> 33 lift -> 34/35 idle
//     poll -> 36 position query done -> 6
//   110 "@B" -> 111 "@X" -> 112 busy? -> 113 wait 100 ms -> 111; idle -> 7
#include <QSaveFile>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ProgramRoot.h"
#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/FahrMeldung.h"
#include "core/Frage.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ParamChangeLog.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/Units.h"
#include "core/WorkOffsets.h"
#include "core/Registry.h"
#include "files/MacroFiles.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "link/ReplyParser.h"
#include "sequences/AxisDisplay.h"
#include "sequences/Makro.h"
#include "core/SequenceDisplay.h"
#include "sequences/SequenceSupport.h"
#include "sequences/Werkwahl.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/toolchange/WerkwahlSteps.h"
#include "link/MachineFacts.h"
#include "core/ControllerFlags.h"

WerkwahlMode::WerkwahlMode() : steps_(std::make_unique<werkwahl::Werkwahl>()) {}
WerkwahlMode::~WerkwahlMode() = default;

WerkwahlMode& TheWerkwahl()
{
    return ProgramRoot::Current().Part<WerkwahlMode>();
}

void AimToolChange(int32_t request) { TheWerkwahl().request = request; }

namespace werkwahl {


void Enter(int32_t state) { Ww().state = state; }

void Arm() { Ww().watchdog.Arm(Ww().state); }

void SendArmed(const char* line)
{
    Arm();
    Controller().Ask(line);
}

void SendF(const char* format, long value)
{
    char line[kLineSize];
    std::snprintf(line, sizeof line, format, value);
    Controller().Tell(line);
}

// A silent controller ends the request: starting it over from the dispatch
// only runs into the next time-out while the link stays quiet.
void AbandonRequest()
{
    CloseSequenceWindow(Ww().window, Ww().infoPending);
    Ww().infoModal = false;
    Ww().changeRunning = false;
    Ww().state = WW_START;
    TheWerkwahl().request = 0;
    Zustand(ZUSTAND_POP);
}

// True once a reply came; reports error 100 and ends the request when none
// came within TOP.
bool ReplyArrived()
{
    if (Controller().Answered())
        return true;
    if (Ww().watchdog.Expired(Ww().state, Param(P_TOP))) {
        ShowErrorMessage(100);
        AbandonRequest();
    }
    return false;
}

// A reply without a time limit: only the link going away ends the wait.
bool ReplyArrivedUnlimited()
{
    if (Controller().Answered())
        return true;
    if (TheConnectionStatus().linkOffline)
        AbandonRequest();
    return false;
}

// The controller request started in the previous state has ended.
bool RequestEnded()
{
    const CommandOutcome outcome = ControllerCommands().Outcome(Ww().ticket);
    return outcome != CommandOutcome::Queued && outcome != CommandOutcome::Running;
}

void QueryPositions(int32_t next)
{
    Ww().ticket = RequestCommand(CMD_QUERY_POS_XYZ);
    Enter(next);
}

void RunMacro(int32_t slot)
{
    if (slot < 1 || slot >= MAKRO_SLOT_COUNT || !TheMacros().heads[slot])
        return;
    RequestMacroProgram(slot);
    Zustand(ZUSTAND_PUSH, MODE_MACRO);
}

bool HasChanger() { return TheMachineStatus().atcAvailable; }

int32_t ToolParam(int first, int32_t tool) { return Param(first + tool - 1); }

} // namespace werkwahl

using namespace werkwahl;

namespace {

// --- start -------------------------------------------------------------------------

void BuildLineList()
{
    int n = 0;
    auto add = [&](const char* format, long value) {
        if (n < kLineCount - 1)
            std::snprintf(Ww().lines[n++], kLineSize, format, value);
    };
    add("@M\r", 0);
    if (!Ww().speedsSent) {
        add("@M0\r", 0);
        struct {
            int slot, rapid, max;
        } const axes[] = {{1, P_GEX, P_GMX}, {2, P_GEY, P_GMY}, {3, P_GEZ, P_GMZ}};
        for (const auto& a : axes) {
            const long s = std::min(Param(a.rapid), Param(a.max));
            char format[24];
            std::snprintf(format, sizeof format, "#G%d,%%ld\r", a.slot);
            add(format, s);
            std::snprintf(format, sizeof format, "#G%d,%%ld\r", a.slot + 3);
            add(format, s / 5);
        }
        add("#G86,%ld\r", Param(P_GM2Z));
        add("#G92,%ld\r", Param(P_GR1Z));
        if (TheMachineState().has4thAxis) {
            add("#G7,%ld\r", Param(P_X4GE));
            add("#G8,%ld\r", Param(P_X4GE) / 5);
        }
        Ww().speedsSent = true;
    }
    for (const char* line : {"@PX\r", "@PY\r", "@PZ\r", "@PU\r", "@M2\r"})
        add(line, 0);
    Ww().lines[n][0] = 0;
    Ww().lineIndex = 0;
}

void Start()
{
    Ww().infoModal = false;
    Ww().changeBegun = false;
    Arm();
    BuildLineList();
    Enter(WW_SEND_LINE);
}

void LineReply()
{
    if (!ReplyArrived())
        return;
    if (Ww().lineIndex == 0) {
        const char* answer = GetReplyLine();
        if (std::strlen(answer) >= 4)
            Ww().savedEngineMode = answer[3] - '0';
    }
    ++Ww().lineIndex;
    Enter(Ww().lines[Ww().lineIndex][0] ? WW_SEND_LINE : WW_DISPATCH);
}

// --- dispatch ----------------------------------------------------------------------

// Done, or only the after-change stage left.
int32_t Finish() { return Ww().changeBegun ? WW_AFTER_CHANGE : WW_END; }

// Select (101..130) and grab (301..330) of tool n.
int32_t ChangeTo(int32_t n, bool measure)
{
    if (Ww().tool == 0 && HasChanger()) {
        Ww().tool = n;
        return Ww().changeBegun ? WW_GRAB_CHECK : WW_BEFORE_CHANGE;
    }
    if (n != Ww().tool && HasChanger())
        return Ww().changeBegun ? WW_RELEASE_CHECK : WW_BEFORE_CHANGE;
    if (measure && TheMachineState().hasLengthSensor)
        return WW_MEASURE_DIALOG;
    return Finish();
}

int32_t ToolInSpindle()
{
    const int32_t current = GetCurrentTool();
    return current != 0 ? current : GetJobTool();
}

void Dispatch()
{
    Ww().tool = GetJobTool();
    const int32_t r = TheWerkwahl().request;
    int32_t next = Finish();
    if (r == 2) {
        next = WW_LASER_Z;
    } else if (r >= 101 && r <= 130) {
        next = ChangeTo(r - 100, true);
    } else if (r == 1) {
        if (Ww().tool != 0 && HasChanger())
            next = Ww().changeBegun ? WW_RELEASE_CHECK : WW_BEFORE_CHANGE;
    } else if (r >= 301 && r <= 330) {
        next = ChangeTo(r - 300, false);
    } else if (r >= 401 && r <= 430) {
        Ww().tool = ToolInSpindle();
        next = WW_MEASURE_JOB;
    } else if (r >= 501 && r <= 530) {
        Ww().tool = ToolInSpindle();
        next = WW_RELEASE_CHECK_JOB;
    } else if (r >= 601 && r <= 630) {
        Ww().changeRunning = true;
        Enter(WW_END);
        const int32_t k = r - 600;
        if (k >= 1 && k <= 10)
            RunMacro(MAKRO_TOOL_1 + k - 1);
        return;
    }
    Enter(next);
}

// --- end ---------------------------------------------------------------------------

void End()
{
    const int32_t r = TheWerkwahl().request;
    if ((r <= 330 && r != 2) || (r >= 600 && r <= 630))
        Ww().changeRunning = false;
    SendF("@M%ld\r", Ww().savedEngineMode);
    Controller().Forget();
    Enter(WW_END_REPLY);
}

void EndReply()
{
    if (!ReplyArrivedUnlimited())
        return;
    QueryPositions(WW_END_POP);
}

void EndPop()
{
    if (!RequestEnded())
        return;
    Ww().state = WW_START;
    Zustand(ZUSTAND_POP);
    TheWerkwahl().request = 0;
}

// --- stop --------------------------------------------------------------------------

void StopReply()
{
    if (!ReplyArrived())
        return;
    if (TheConnectionStatus().machineBusy) {
        Ww().tick = SequenceNow();
        Enter(WW_STOP_WAIT);
    } else {
        Enter(WW_END);
    }
}

void Step()
{
    const int32_t st = Ww().state;
    if (st >= WW_LASER_Z && st <= 321) {
        LaserStep();
        return;
    }
    if (st >= WW_RELEASE_CHECK_JOB && st <= WW_RELEASE_CHECK_JOB + 20) {
        CheckStep(WW_RELEASE_CHECK_JOB);
        return;
    }
    if (st >= WW_RELEASE_CHECK_DIALOG && st <= WW_RELEASE_CHECK_DIALOG + 20) {
        CheckStep(WW_RELEASE_CHECK_DIALOG);
        return;
    }
    if (st >= WW_MEASURE_DIALOG && st <= WW_MEASURE_DIALOG + 26) {
        MeasureStep(WW_MEASURE_DIALOG);
        return;
    }
    if (st >= WW_MEASURE_JOB && st <= WW_MEASURE_JOB + 26) {
        MeasureStep(WW_MEASURE_JOB);
        return;
    }
    switch (Ww().state) {
    case WW_START: Start(); break;
    case WW_SEND_LINE:
        SendArmed(Ww().lines[Ww().lineIndex]);
        Enter(WW_LINE_REPLY);
        break;
    case WW_LINE_REPLY: LineReply(); break;
    case WW_DISPATCH: Dispatch(); break;
    case WW_END: End(); break;
    case WW_END_REPLY: EndReply(); break;
    case WW_END_POP: EndPop(); break;
    case WW_RELEASE_CHECK: PlaceCheck(WW_RELEASE_CHECKED, WW_RELEASE_TRAVEL); break;
    case WW_RELEASE_CHECKED: PlaceChecked(1, 101, WW_RELEASE_TRAVEL); break;
    case WW_RELEASE_TRAVEL:
        ChangerTravel();
        Enter(WW_RELEASE_LIFT);
        RunMacro(MAKRO_ATC_RELEASE);
        break;
    case WW_RELEASE_LIFT:
        SelectTool(0);
        RegistryWrite(REG_LAST_TOOL, 0);
        Lift();
        Enter(WW_RELEASE_POLL);
        break;
    case WW_RELEASE_POLL: Poll(WW_RELEASE_POLL_REPLY); break;
    case WW_RELEASE_POLL_REPLY: PollReply(WW_RELEASE_POLL, WW_RELEASE_DONE); break;
    case WW_RELEASE_DONE: ReleaseDone(); break;
    case WW_GRAB_CHECK: PlaceCheck(WW_GRAB_CHECKED, WW_GRAB_TRAVEL); break;
    case WW_GRAB_CHECKED: PlaceChecked(0, 102, WW_GRAB_TRAVEL); break;
    case WW_GRAB_TRAVEL:
        ChangerTravel();
        Enter(WW_GRAB_LIFT);
        if (TheMacros().heads[MAKRO_ATC_GRAB])
            RunMacro(MAKRO_ATC_GRAB);
        else
            SelectToolQuiet(Ww().tool);
        break;
    case WW_GRAB_LIFT:
        Lift();
        Enter(WW_GRAB_POLL);
        break;
    case WW_GRAB_POLL: Poll(WW_GRAB_POLL_REPLY); break;
    case WW_GRAB_POLL_REPLY: PollReply(WW_GRAB_POLL, WW_GRAB_DONE); break;
    case WW_GRAB_DONE:
        if (RequestEnded())
            Enter(WW_DISPATCH);
        break;
    case WW_STOP:
        SendArmed("@B\r");
        Enter(WW_STOP_POLL);
        break;
    case WW_STOP_POLL:
        if (!ReplyArrived())
            break;
        Controller().Ask("@X\r");
        Enter(WW_STOP_REPLY);
        break;
    case WW_STOP_REPLY: StopReply(); break;
    case WW_STOP_WAIT:
        if (SequenceElapsed(Ww().tick, 100))
            Enter(WW_STOP_POLL);
        break;
    case WW_BEFORE_CHANGE:
        Ww().changeBegun = true;
        Enter(WW_DISPATCH);
        RunMacro(MAKRO_BEFORE_TOOL_CHANGE);
        break;
    case WW_AFTER_CHANGE:
        Ww().changeBegun = false;
        Enter(WW_DISPATCH);
        RunMacro(MAKRO_AFTER_TOOL_CHANGE);
        break;
    default: break;
    }
}

// Statuses 32 to 40, 62 and 14: a limit switch or an emergency stop.
bool LimitOrEmergency(int32_t status) { return (status >= 32 && status <= 40) || status == 62 || status == 14; }

void CloseToolDialog()
{
    TheViews().CloseToolDialog();
}

void LimitCheck()
{
    const int32_t status = TheMachineStatus().controllerStatus;
    if (!LimitOrEmergency(status))
        return;
    NoteMachineReferenced(false);
    ProtocolLog(QStringLiteral("Limit or EStop"));
    Controller().Tell("@S\r");
    if (Ww().infoModal)
        CloseSequenceWindow(Ww().window, Ww().infoPending);
    Ww().changeRunning = false;
    if (TheWerkwahl().request < 331) {
        ShowErrorMessage(200 + status);
        CloseToolDialog();
    }
    Ww().state = WW_START;
    if (Zustand(ZUSTAND_REQUEST) == MODE_TOOL_CHANGE)
        Zustand(ZUSTAND_POP);
    AcknowledgeControllerStatus();
}

} // namespace

void WerkwahlZustand()
{
    Step();
    LimitCheck();
}

void WerkwahlStop()
{
    ProtocolLog(QStringLiteral("Werkzeug-Auswahl Stop-Button"));
    if (Ww().infoModal)
        CloseSequenceWindow(Ww().window, Ww().infoPending);
    const int32_t s = Ww().state;
    if ((s >= 80 && s <= 98) || (s >= 180 && s <= 199) || (s >= 299 && s <= 321))
        CancelJob();
    Ww().state = WW_STOP;
    MakroAbbrechen();
}

void WerkwahlEnde()
{
    if (Ww().infoModal)
        CloseSequenceWindow(Ww().window, Ww().infoPending);
    CloseToolDialog();
    Ww().changeRunning = false;
    Ww().state = WW_START;
    if (Zustand(ZUSTAND_REQUEST) == MODE_TOOL_CHANGE)
        Zustand(ZUSTAND_POP);
}

void CloseWerkwahlInfo()
{
    if (!Ww().infoPending)
        return;
    Ww().infoModal = true;
    ShowPendingSequenceWindow(Ww().window, Ww().infoPending);
    Ww().infoModal = false;
}

int32_t GetWerkwahlTool() { return Ww().tool; }

void ResetWerkwahlSpeeds() { Ww().speedsSent = false; }

bool ToolChangeRunning() { return Ww().changeRunning; }

int32_t WerkwahlStateNumber() { return Ww().state; }

void ResetWerkwahl()
{
    CloseSequenceWindow(Ww().window, Ww().infoPending);
    Ww() = Werkwahl();
    TheWerkwahl().request = 0;
}

void InstallWerkwahl()
{
    ModeFlags flags;
    flags.pollsRemote = true;
    flags.operation = true;
    flags.waitsOnHoming = true;
    ModeRecord record(MODE_TOOL_CHANGE, "tool change", flags, ModeHandler(WerkwahlZustand), [](StopCause cause) {
        if (cause == StopCause::Remote)
            SendStopMessage();
        else
            WerkwahlStop();
    });
    record.remote = RemoteRole::Stoppable;
    RegisterMode(std::move(record));
}
