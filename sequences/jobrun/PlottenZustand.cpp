// Program mode 7: the frame that steps the job run's numbered states. The
// states are grouped by hundreds; the table below names every group and the
// function that steps it.
#include "sequences/jobrun/JobRunState.h"

#include "PlottenPanel.h"
#include "Werkwahl.h"
#include "core/CoreServices.h"
#include "core/ErrorReporter.h"
#include "core/ControllerFacts.h"
#include "core/MachineMessages.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Units.h"
#include "link/LinkHooks.h"
#include "link/LinkState.h"

JobRunState g_Run;

namespace {

struct StateGroup {
    int32_t first, last;
    void (*step)(int32_t state);
    bool streaming;  // up to 30 steps per tick
    bool endPath;    // a time-out continues here instead of re-synchronising
};

// Index of all states of the run.
constexpr StateGroup kGroups[] = {
    {0, 5, StepPrepare, false, false},          // length check, homing, start queue, scan
    {20, 23, StepPrepare, false, false},        // "@N" synchronisation, buffer full
    {40, 53, StepStartStop, false, true},       // stop, stop position, end polling
    {80, 95, StepStartStop, false, false},      // hold, fresh start, resume, restart
    {100, 112, StepStream2D, true, false},      // 2-D formats
    {200, 211, StepStream25D, true, false},     // HP-GL with Z
    {300, 311, StepStream3D, true, false},      // G-code and keyword NC
    {400, 412, StepInterruption, false, false}, // manual tool change
    {450, 462, StepEnd, false, true},           // error stop
    {500, 503, StepEnd, false, true},           // offline end
    {600, 613, StepEnd, false, true},           // job end
    {650, 672, StepInterruption, false, false}, // automatic tool change
    {700, 701, StepInterruption, false, false}, // overrides
    {740, 745, StepInterruption, false, false}, // programmed halt, single step
    {760, 763, StepInterruption, false, false}, // wait until idle
    {800, 805, StepInterruption, false, false}, // fourth-axis jog while held
    {807, 813, StepInterruption, false, false},
};

const StateGroup* GroupOf(int32_t state)
{
    for (const StateGroup& g : kGroups)
        if (state >= g.first && state <= g.last)
            return &g;
    return nullptr;
}

int32_t g_WatchState = -9999;
uint32_t g_WatchTick = 0;
bool g_TimeoutReported = false;  // one error 100 per stop or end path

constexpr int kMaxStepsPerTick = 30;

bool MayTakeAnotherStep(int steps)
{
    if (steps >= kMaxStepsPerTick || g_EndStepsThisTick)
        return false;
    if (g_DrivesNotReady || g_ControllerStatus != 0 || g_MakroRequest != 0 ||
        g_GuardHoodOpen)
        return false;
    const StateGroup* g = GroupOf(g_Run.plzustand);
    return g && g->streaming;
}

} // namespace

bool g_EndStepsThisTick = false;
bool g_ReplyTimedOut = false;

int32_t JobRunStateNumber() { return g_Run.plzustand; }

void PlottenStepTimeout(int32_t limit)
{
    if (limit < 1 || g_Run.plzustand != g_WatchState) {
        g_WatchState = g_Run.plzustand;
        g_WatchTick = Now();
        return;
    }
    if (Now() - g_WatchTick <= uint32_t(limit))
        return;
    const int32_t state = g_Run.plzustand;
    const StateGroup* group = GroupOf(state);
    g_Run.stateTick = Now();
    g_WatchState = -9999;
    if (group && group->endPath) {
        // Stopping or ending: the end path goes on as if the reply had come,
        // so a dead link never sends the run back into streaming.
        if (!g_TimeoutReported) {
            g_TimeoutReported = true;
            ShowErrorMessage(100);
        }
        g_ReplyTimedOut = true;
        return;
    }
    const int32_t next = InterruptionTimeoutState(state);
    if (next >= 0) {
        ShowErrorMessage(100);
        Go(next);
        return;
    }
    ShowErrorMessage(100);
    if (state >= 0 && state <= 5) {
        // The set-up lines did not all arrive: never stream without them.
        ProtocolLog(QStringLiteral("Start queue not answered, job aborted"));
        g_Run.stopped = true;
        g_Run.errorStatus = 0;
        g_TimeoutReported = true;
        Go(JR_ERROR_STOP);
        return;
    }
    Go(JR_SYNC);
}

void PlottenZustand()
{
    g_EndStepsThisTick = false;
    int steps = 0;
    for (;;) {
        const int32_t state = g_Run.plzustand;
        const StateGroup* group = GroupOf(state);
        if (!group) {
            ProtocolLogF("Unzulässiger Zustand, plzustand = %d", state);
            g_Run.plzustand = 0;
        } else {
            group->step(state);
        }
        ++steps;
        if (!MayTakeAnotherStep(steps))
            break;
    }

    if (g_ControllerStatus != 0) {
        const int32_t status = g_ControllerStatus;
        g_ControllerStatus = 0;
        const int32_t s = g_Run.plzustand;
        const bool inErrorStop = s >= 450 && s <= 462;
        if (!inErrorStop && g_CurrentMode == MODE_JOB_RUN) {
            g_Run.plzustand = JR_ERROR_STOP;
            g_Run.stopped = true;
            g_Run.errorStatus = status;
            if ((status >= 32 && status <= 40) || status == 62)
                g_MachineReferenced = 0;
        }
    }

    if (!g_Run.stopped && g_Run.plzustand != 0 && ShowMachineMessages(false)) {
        ProtocolLog(QStringLiteral("Meldungs-Eingang aktiv"));
        CancelJob();
    }
    if (g_TorchHeightControlOn)
        TorchHeightCycle();
}

void ResetJobRun()
{
    g_Run = JobRunState();
    g_WatchState = -9999;
    g_WatchTick = 0;
    g_TimeoutReported = false;
    g_ReplyTimedOut = false;
    g_EndStepsThisTick = false;
}

void ResetStepWatchReport() { g_TimeoutReported = false; }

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
    g_JobToolProvider = [] { return g_JobTool; };
    g_Services.ResetJobPosition = ResetJobPosition;
    InstallWerkwahl();
}
