// Manual mode's frame: the tick with its dispatch over the state groups, the
// common exit, the watchdog, the stop requests, leaving the mode, the panel's
// life and mode 4's record.
#include <algorithm>
#include "ProgramRoot.h"
#include "sequences/teachin/Teachin.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Manual.h"
#include "ManualInternal.h"
#include "ManualView.h"
#include "core/CommandRequest.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/ControllerFlags.h"
#include "core/ErrorReporter.h"
#include "core/KeyState.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "core/Views.h"
#include "sequences/JogFrame.h"
#include "sequences/SequenceSupport.h"
#include "link/MachineFacts.h"

ManualMode& TheManual()
{
    return ProgramRoot::Current().Part<ManualMode>();
}

void SoftLimitsAfterHoming()
{
    if (TheMachineState().homingCompleted)
        SoftLimitsFromMbc();
}

void SoftLimitsFromMbc() { TheManual().softLimitsActive = Param(P_MBC) != 0; }

void SoftLimitsOff() { TheManual().softLimitsActive = false; }

namespace manual {


namespace {

NumLockAccess& NumLock() { return TheManual().plumbing.numLock; }

using GroupStep = void (*)();
struct Group {
    int32_t first, last;
    GroupStep step;  // null: a group of a later stage, no action yet
};
// Every state of manual mode belongs to one group; a state no group acts on
// does nothing and only passes the common exit.
constexpr Group kGroups[] = {
    {0, 8, EntryGroup},           {12, 26, JogGroup},       {30, 38, SurfaceBlockGroup},       {40, 66, PositioningGroup},
    {70, 74, SimulationGroup},    {80, 96, JogGroup},       {200, 214, SoftstickGroup},      {300, 331, TargetedMoveGroup},
    {400, 425, EdgeFinderGroup},        {500, 599, HandwheelGroup},      {700, 759, TouchPlateGroup},
};

void Dispatch()
{
    for (const Group& g : kGroups)
        if (TheManual().state >= g.first && TheManual().state <= g.last) {
            if (g.step)
                g.step();
            return;
        }
}

bool EndsManualMode(int32_t status) { return (status >= 32 && status <= 39) || status == 62 || status == 14; }

void CommonExit()
{
    if (!TheManual().prevDrivesNotReady && TheMachineStatus().drivesNotReady)
        ReportDrivesNotReady();
    TheManual().prevDrivesNotReady = TheMachineStatus().drivesNotReady;
    const int32_t status = TheMachineStatus().controllerStatus;
    if (status != 0) {
        Send("@M1\r");
        if (JogStatusEndsMode(status, EndsManualMode(status), "@X\r")) {
            TheManual().state = MAN_ENTRY;
            if (View())
                View()->CloseModal();
            ToggleOutput(0);
            NotePositionWindowOpen(TheManual().posInfoWasOpen);
        }
    }
    if (TheTeachin().jogPurpose == 0)
        AcknowledgeControllerStatus();
}

} // namespace

int64_t Now() { return TheProtocolLog().msClock; }

int32_t ParamByKey(const char* key)
{
    const int index = FindParamIndex(key);
    return index >= 0 ? Param(index) : 0;
}
ManualView* View() { return TheManual().plumbing.panel.view(); }
void Send(const char* line) { Controller().Tell(line); }

void Format(char* line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, MAN_LINE_SIZE, format, args);
    va_end(args);
}

int32_t MachinePos(int axis) { return MachinePosition(axis); }

void QueryAxisUpper(int axis)
{
    static const char kLetters[] = "XYZU";
    Format(TheManual().preMoveLine, "@P%c\r", kLetters[axis & 3]);
    Send(TheManual().preMoveLine);
    Controller().ForgetPosition();
}

void QueryAxisLower(int axis)
{
    static const char kLetters[] = "xyzu";
    Format(TheManual().preMoveLine, "@P%c\r", kLetters[axis & 3]);
    Send(TheManual().preMoveLine);
    ManualWatchdog(0);
    Controller().ForgetPosition();
}

bool ReplyArrived() { return Controller().Await(Param(P_TOP), ManualWatchdog); }

bool PositionArrived() { return JogAnswered(Controller().PositionAnswered(), ManualWatchdog); }

void ShowAllAxes()
{
    for (int axis = 0; axis < 4; ++axis)
        ShowAxisPosition(axis);
}

void ShowBusyOffline()
{
    if (TheConnectionStatus().machineBusy != TheManual().shownBusy || TheMachineStatus().drivesNotReady) {
        TheManual().shownBusy = TheConnectionStatus().machineBusy;
        ShowMachineBusy(0);
    }
}

void CreatePanel()
{
    TheManual().plumbing.panel.Create();
}

void ReleasePanel()
{
    TheManual().plumbing.panel.Release();
}

void SaveNumLock()
{
    if (Param(P_NNL) == 0 && NumLock().get)
        TheManual().savedNumLock = NumLock().get();
}

} // namespace manual

bool GuardHoodLocksJogs() { return Param(P_KOLT) != 0 && TheMachineStatus().guardHoodOpen; }

using namespace manual;

void ManualTick()
{
    if (Param(P_NNL) == 0 && TheManual().state > 0 && NumLock().set)
        NumLock().set(true);
    Dispatch();
    // A probing run's purpose ends with the run, however it ended (its own
    // end, a stop, a time-out, no probe input).
    const int32_t s = TheManual().state;
    if (s == MAN_READY || s == MAN_READY_OFFLINE || s == MAN_HANDWHEEL_READY)
        TheManual().probe = ProbeRun();
    CommonExit();
}

void ManualWatchdog(int32_t ms)
{
    if (TheManual().watchdog.Expired(TheManual().state, ms)) {
        ShowErrorMessage(100, 0, 0);
        TheManual().state = MAN_READY;
    }
}

namespace {

// A jog whose nudge has not gone out, or has ended and the continuous line
// not yet gone out: nothing moves, so a stop has nothing to stop. An "@B"
// then would wait for a motion end that never comes.
bool JogAtRest(int32_t s)
{
    switch (s) {
    case 4: case 17: case 20: case 21: case MAN_JOG_CONTINUOUS: case MAN_JOG_NUDGE:
    case MAN_XY_NUDGE: case 82: case 83: case 84: case 96:
        return true;
    default:
        return false;
    }
}

// Whether a release stops what runs: a jog by the kind it started as (a
// step runs to its end whatever width was chosen since), anything else by
// the width chosen.
bool ReleaseStops(int32_t s)
{
    const bool jog = (s >= 12 && s <= 26) || (s >= MAN_XY_NUDGE && s <= 96) ||
                     (s >= MAN_SIM_MOVE && s < MAN_READY_OFFLINE && TheManual().runningJog != ManualMode::JogKind::None);
    return jog ? TheManual().runningJog == ManualMode::JogKind::Continuous : JogStepIndexIsContinuous();
}

// A start or homing key that came while something moved waits for READY; a
// stop after it means the operator no longer wants it, so it must not start
// the job (or homing) once the stopped move has come to rest.
void DropWaitingKey() { TheManual().waitingKey = 0; }

} // namespace

void StopMan()
{
    ProtocolLog(QStringLiteral("StopMan"));
    DropWaitingKey();
    const int32_t s = TheManual().state;
    if (s == MAN_ENTRY)
        ;  // not running (the panel closing) or not yet started: nothing moves
    else if (JogAtRest(s))
        TheManual().state = MAN_READY;
    else if (s == 1 || s == 2)
        TheManual().state = MAN_SEND_M1;
    else if (TheConnectionStatus().linkOffline) {
        if (ReleaseStops(s))
            TheManual().state = MAN_READY_OFFLINE;
    } else if (s == 19) {
        // the nudge finishes
    } else if (s >= 203 && s <= 210) {
        TheManual().state = 211;
    } else if (s >= 303 && s <= 310) {
        // Before the move went out only the spindle has to go off again.
        TheManual().state = 316;
    } else if (s >= 311 && s <= 315) {
        TheManual().state = 330;
    } else if (s != MAN_READY && ReleaseStops(s) && !TheManual().stopRequested) {
        TheManual().state = MAN_STOP;
        TheManual().stopRequested = 1;
    }
    TheManual().jogReleased = 1;
    if (ManualView* v = View()) {
        if (!TheOutputSwitches().spindleOn && v->spindleBoxChecked)
            v->UncheckSpindleBoxes();
        if (!TheOutputSwitches().coolantOn && v->coolantBoxChecked)
            v->UncheckCoolantBoxes();
        if (GuardHoodLocksJogs())
            v->LockAllButZ();
    }
}

void StopManKey()
{
    DropWaitingKey();
    const int32_t s = TheManual().state;
    if (s == MAN_ENTRY || s == MAN_SEND_LIST || s == MAN_SEND_M1 || s == MAN_POSITIONS_READ) {
        // Not running (the panel closing), or the entry's exchange, which
        // moves nothing: a stop here would leave an "@B" waiting for a
        // motion end that never comes, for the next entry to inherit.
    } else if (s == 2 || JogAtRest(s) || s == MAN_JOG_STEP || s == MAN_XY_STEP) {
        // The stop key also cancels a step whose line has not gone out.
        TheManual().state = MAN_READY;
    } else if (TheConnectionStatus().linkOffline) {
        TheManual().state = MAN_READY_OFFLINE;
    } else if (s == 19) {
    } else if (s >= 303 && s <= 310) {
        TheManual().state = 316;
    } else if (s >= 311 && s <= 315) {
        TheManual().state = 330;
    } else if (s >= 203 && s <= 210) {
        TheManual().state = 211;
    } else if (s >= 501 && s <= 598) {
        if (TheConnectionStatus().machineBusy)
            RaiseHandwheelEvent(&HandwheelBlock::stopEvent);
    } else if (s != MAN_READY && !TheManual().stopRequested) {
        TheManual().state = MAN_STOP;
        TheManual().stopRequested = 1;
    }
    TheManual().jogReleased = 1;
}

bool ManualMayLeave()
{
    const int32_t s = TheManual().state;
    return s == MAN_READY || s == MAN_READY_OFFLINE || s == 203 || s == MAN_HANDWHEEL_READY;
}

void LeaveManual()
{
    const int32_t s = TheManual().state;
    if (!ManualMayLeave())
        return;
    if (s == 203)
        Send("@M1\r");
    TheManual().state = MAN_ENTRY;
    if (TheModes().angleScalingStep == 0)
        Zustand(ZUSTAND_POP);
    if (ManualView* v = View())
        v->CloseModal();
    ToggleOutput(0);
    NotePositionWindowOpen(TheManual().posInfoWasOpen);
}

void SetManualReady(int32_t) { TheManual().state = MAN_READY; }

int32_t GetAxisPosition(int axis) { return axis >= 0 && axis <= 3 ? MachinePos(axis) : 0; }

int32_t ProbeDistance(int32_t distance, int32_t direction)
{
    const int32_t magnitude = std::max(distance < 0 ? -distance : distance, int32_t(15000));
    return direction < 0 ? -magnitude : magnitude;
}

void ToggleOutput(int32_t which)
{
    // Switching everything off is safe in every state: the guard hood that
    // opens during a jog must not leave the spindle running. A toggle waits
    // for READY.
    const int32_t s = TheManual().state;
    const bool ready = s == MAN_ENTRY || s == MAN_READY || s == MAN_HANDWHEEL_READY;
    if ((which != 0 && !ready) || TheConnectionStatus().linkOffline)
        return;
    switch (which) {
    case 0: TheOutputSwitches().auxOutputOn = TheOutputSwitches().spindleOn = TheOutputSwitches().coolantOn = false; break;
    case 1: TheOutputSwitches().spindleOn = !TheOutputSwitches().spindleOn; break;
    case 2: TheOutputSwitches().coolantOn = !TheOutputSwitches().coolantOn; break;
    case 3: TheOutputSwitches().auxOutputOn = !TheOutputSwitches().auxOutputOn; break;
    default: return;
    }
    if (which != 0) {
        if (TheOutputSwitches().spindleOn)
            NoteSpindleSwitched(true);
        if (Param(P_UL))
            TheOutputSwitches().spindleAndCoolant = TheOutputSwitches().spindleOn && TheOutputSwitches().coolantOn;
    }
    RequestCommand(CMD_SET_OUTPUTS);
}

// A panel goes with the factory that made it.
void SetManualPanelFactory(ManualPanelFactory factory)
{
    TheManual().plumbing.panel.SetFactory(std::move(factory));
}
ManualView* ManualPanelView() { return View(); }

bool TakeManualPanelPending()
{
    if (!TheManual().panelPending || TheMachineStatus().controllerStatus != 0)
        return false;
    TheManual().panelPending = false;
    return true;
}

void ManualPanelClosed()
{
    if (TheConnectionStatus().linkOffline)
        ClearRunCounters(true);
    ReleasePanel();
    if (Param(P_NNL) == 0 && NumLock().set)
        NumLock().set(TheManual().savedNumLock);
}

void SetNumLockAccess(NumLockAccess access) { NumLock() = std::move(access); }

void InstallManual()
{
    ModeFlags flags;
    flags.operation = true;
    flags.waitsOnHoming = true;
    flags.pollsRemote = true;
    ModeRecord record(MODE_MANUAL, "manual", flags, ModeHandler(ManualTick), [](StopCause cause) {
        switch (cause) {
        case StopCause::LinkStop:
            // The guard hood opened: the outputs go off before the jog stops.
            ToggleOutput(0);
            StopMan();
            break;
        case StopCause::Escape:
        case StopCause::StopButton:
            StopManKey();
            break;
        case StopCause::Remote:
            // A supervising program stops the jog as the panel's Stop does;
            // the panel stays for the operator.
            StopManKey();
            break;
        }
    });
    // The poll reaches manual mode for the stop and to refuse the commands
    // that would move the machine after the operator's End.
    record.remote = RemoteRole::StoppableModal;
    // Every key path of the key timer (and the handwheel's) reads the keys.
    record.keys = [](KeyPath) { ManualMessageInput(); };
    RegisterMode(std::move(record));
}

void ResetManual()
{
    ManualMode::Plumbing plumbing = std::move(TheManual().plumbing);
    TheManual() = ManualMode();
    TheManual().plumbing = std::move(plumbing);
    TheTeachin().jogPurpose = 0;
    ReleasePanel();
}
