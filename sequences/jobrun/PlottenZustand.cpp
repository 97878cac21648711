// Program mode 7: the frame that steps the job run's numbered states. The
// states are grouped by hundreds; the table below names every group and the
// function that steps it.
#include "sequences/jobrun/JobRunState.h"
#include "ProgramRoot.h"

#include "sequences/jobrun/JobPanel.h"
#include "Werkwahl.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/MachineStatusView.h"
#include "core/MachineMessages.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Units.h"
#include "link/LinkState.h"
#include "link/MachineFacts.h"

JobRunMode::JobRunMode() : work_(std::make_unique<JobRunWork>()) {}
JobRunMode::~JobRunMode() = default;

JobRunMode& TheJobRun()
{
    return ProgramRoot::Current().Part<JobRunMode>();
}

namespace {

struct StateGroup {
    int32_t first, last;
    void (*step)(int32_t state);
    bool streaming;  // up to 30 steps per tick
    bool endPath;    // a time-out continues here instead of re-synchronising
};

// Index of all states of the run.
constexpr StateGroup kGroups[] = {
    // length check, homing, start queue, scan
    {JR_PREPARE, JR_SCAN_START_FROM, StepPrepare, false, false},
    // "@N" synchronisation, buffer full
    {JR_SYNC, JR_BUFFER_FULL_REPLY, StepPrepare, false, false},
    // stop, stop position, end polling
    {JR_STOP, JR_IDLE_BLOCK_PAUSE, StepStartStop, false, true},
    // hold, fresh start, resume, restart
    {JR_HOLD, JR_STREAM_START, StepStartStop, false, false},
    // 2-D formats
    {JR_STREAM_2D, JR_2D_FLOW, StepStream2D, true, false},
    // HP-GL with Z
    {JR_STREAM_25D, JR_25D_FLOW, StepStream25D, true, false},
    // G-code and keyword NC
    {JR_STREAM_3D, JR_3D_FLOW, StepStream3D, true, false},
    // manual tool change
    {JR_MANUAL_TOOL_CHANGE, JR_MANUAL_END, StepInterruption, false, false},
    // error stop
    {JR_ERROR_STOP, JR_ERROR_FINISH, StepEnd, false, true},
    // offline end
    {JR_OFFLINE, JR_OFFLINE_NOW, StepEnd, false, true},
    // job end
    {JR_JOB_END, JR_END_FINISH, StepEnd, false, true},
    // automatic tool change
    {JR_AUTO_TOOL_CHANGE, JR_AUTO_CHANGE_END, StepInterruption, false, false},
    // overrides
    {JR_OVERRIDE, JR_OVERRIDE_REPLY, StepInterruption, false, false},
    // programmed halt, single step
    {JR_HALT, JR_HALT_CONTINUE, StepInterruption, false, false},
    // wait until idle
    {JR_WAIT_IDLE, JR_WAIT_IDLE_BLOCK_REPLY, StepInterruption, false, false},
    // fourth-axis jog while held
    {JR_JOG_4TH, JR_JOG_HELD, StepInterruption, false, false},
    {JR_JOG_BRAKE, JR_JOG_POLL_PAUSE, StepInterruption, false, false},
};

const StateGroup* GroupOf(int32_t state)
{
    for (const StateGroup& g : kGroups)
        if (state >= g.first && state <= g.last)
            return &g;
    return nullptr;
}

constexpr int kMaxStepsPerTick = 30;

bool MayTakeAnotherStep(int steps)
{
    if (steps >= kMaxStepsPerTick || RunWork().endStepsThisTick)
        return false;
    if (TheMachineStatus().drivesNotReady || TheMachineStatus().controllerStatus != 0 || TheMacroRequest().program != 0 ||
        TheMachineStatus().guardHoodOpen)
        return false;
    const StateGroup* g = GroupOf(TheRun().plzustand);
    return g && g->streaming;
}

} // namespace

int32_t JobRunStateNumber() { return TheRun().plzustand; }

void PlottenStepTimeout(int32_t limit)
{
    if (limit < 1 || TheRun().plzustand != RunWork().watchState) {
        RunWork().watchState = TheRun().plzustand;
        RunWork().watchTick = Now();
        return;
    }
    if (Now() - RunWork().watchTick <= uint32_t(limit))
        return;
    const int32_t state = TheRun().plzustand;
    const StateGroup* group = GroupOf(state);
    TheRun().stateTick = Now();
    RunWork().watchState = -9999;
    if (group && group->endPath) {
        // Stopping or ending: the end path goes on as if the reply had come,
        // so a dead link never sends the run back into streaming.
        if (!RunWork().timeoutReported) {
            RunWork().timeoutReported = true;
            ShowErrorMessage(100);
        }
        RunWork().replyTimedOut = true;
        return;
    }
    const int32_t next = InterruptionTimeoutState(state);
    if (next >= 0) {
        ShowErrorMessage(100);
        Go(next);
        return;
    }
    ShowErrorMessage(100);
    if (state >= JR_PREPARE && state <= JR_SCAN_START_FROM) {
        // The set-up lines did not all arrive: never stream without them.
        ProtocolLog(QStringLiteral("Start queue not answered, job aborted"));
        TheRun().stopped = true;
        TheRun().errorStatus = 0;
        RunWork().timeoutReported = true;
        Go(JR_ERROR_STOP);
        return;
    }
    Go(JR_SYNC);
}

void PlottenZustand()
{
    RunWork().endStepsThisTick = false;
    int steps = 0;
    for (;;) {
        const int32_t state = TheRun().plzustand;
        const StateGroup* group = GroupOf(state);
        if (!group) {
            ProtocolLogF("Unzulässiger Zustand, plzustand = %d", state);
            TheRun().plzustand = JR_PREPARE;
        } else {
            group->step(state);
        }
        ++steps;
        if (!MayTakeAnotherStep(steps))
            break;
    }

    if (TheMachineStatus().controllerStatus != 0) {
        const int32_t status = TheMachineStatus().controllerStatus;
        AcknowledgeControllerStatus();
        const int32_t s = TheRun().plzustand;
        const bool inErrorStop = s >= JR_ERROR_STOP && s <= JR_ERROR_FINISH;
        if (!inErrorStop && TheModes().currentMode == MODE_JOB_RUN) {
            TheRun().plzustand = JR_ERROR_STOP;
            TheRun().stopped = true;
            TheRun().errorStatus = status;
            if ((status >= 32 && status <= 40) || status == 62)
                NoteMachineReferenced(false);
        }
    }

    if (!TheRun().stopped && TheRun().plzustand != JR_PREPARE && ShowMachineMessages(false)) {
        ProtocolLog(QStringLiteral("Meldungs-Eingang aktiv"));
        CancelJob();
    }
    if (TheMachineStatus().torchHeightControlOn)
        TorchHeightCycle();
}

void ResetJobRun()
{
    JobRunWork& w = RunWork();
    w.run = JobRunState();
    w.watchState = -9999;
    w.watchTick = 0;
    w.timeoutReported = false;
    w.replyTimedOut = false;
    w.endStepsThisTick = false;
}

void ResetStepWatchReport() { RunWork().timeoutReported = false; }

void StartJobFrom(int32_t kind, int32_t value)
{
    RunWork().startFromKind = kind;
    RunWork().startFromValue = value;
}

int32_t JobStartFromKind() { return RunWork().startFromKind; }

int32_t JobStartFromValue() { return RunWork().startFromValue; }

void SetJobRepeats(int32_t count) { RunWork().programRepeatCount = count; }

int32_t JobRepeatsLeft() { return RunWork().programRepeatCount; }

void NoteJobFileOpened() { RunWork().overrideResetPending = true; }

void PausePrinterJob() { RunWork().printerPaused = true; }

bool TakePrinterPause()
{
    const bool paused = RunWork().printerPaused;
    RunWork().printerPaused = false;
    return paused;
}

bool PrinterJobPaused() { return RunWork().printerPaused; }

void SetTorchKeyHeld(int32_t key, bool held)
{
    if (key == 555)
        RunWork().hwKey555 = held;
    else if (key == 556)
        RunWork().hwKey556 = held;
}

bool TorchKeyHeld(int32_t key)
{
    return key == 555 ? RunWork().hwKey555 : key == 556 && RunWork().hwKey556;
}

void InstallJobRun()
{
    ModeFlags flags;
    flags.pollsRemote = true;
    flags.locksRunControls = true;
    flags.operation = true;
    flags.waitsOnHoming = true;
    ModeRecord record(MODE_JOB_RUN, "job run", flags, ModeHandler(PlottenZustand), [](StopCause cause) {
        // A remote stop reaches the run as the controller's stop key, which
        // the run's key handling turns into its stop states.
        if (cause == StopCause::Remote)
            SendStopMessage();
        else
            CancelJob();
    });
    record.keys = [](KeyPath) { PollJobKeys(); };
    record.remote = RemoteRole::Stoppable;
    RegisterMode(std::move(record));
    InstallWerkwahl();
}
