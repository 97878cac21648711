// Program mode 1: the job loader. Stage 0 reads the job, stage 1 keeps the
// loaded job in step with the view and its file, stage 2 reads it again.
#include <QDateTime>
#include "ImportContext.h"
#include <QFileInfo>
#include <atomic>
#include <memory>
#include <thread>

#include "JobFileRead.h"
#include "JobImport.h"
#include "JobLoader.h"
#include "JobModel.h"
#include "JobPostPasses.h"
#include "JobPreviewHooks.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "RunCursor.h"
#include "ZeroPoints.h"
#include "core/ErrorReporter.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/PreviewState.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/Views.h"

namespace {
enum LoaderStage : int32_t {
    STAGE_LOAD = 0,
    STAGE_LOADED = 1,
    STAGE_RELOAD = 2,
};

int64_t g_NextAgeCheck = 0;
QString g_LoadedJobName;  // the file of the job that is loaded
int64_t g_SimulationStart = -1;
int64_t g_SimulationDrawn = 0;

// The job is given up: back to the idle mode with nothing loaded.
void GiveUpJob()
{
    Zustand(ZUSTAND_REPLACE, MODE_IDLE);
    g_StartCommandsEnabled = false;
    TheStartup().jobFileName.clear();
    g_LoaderStage = STAGE_LOAD;
    CurrentImport().abort = 0;
    g_LoaderTitle.clear();
    // Nothing is left to reload: the exported state must read idle, not
    // "reload pending", or a watching program waits for a job that never comes.
    TheModes().jobReloadPending = false;
}

// The listing is offered for a traced job of fewer than 500000 lines that
// was read without an abort; it reads the trace once that is complete.
void ShowJobListing(bool show)
{
    FILE* const log = CurrentImport().importLog;
    if (show && log)
        std::fflush(log);
    TheViews().ShowJobListing(show);
}

void ShowProgress()
{
    g_LoaderStatus6 = GetText(6, 47).toStdString() + " " + std::to_string(ThreadJob().elementCount);
}

// What follows a read of the whole job (stage 0 and 2). Returns true when a
// job is loaded.
bool AfterRead(JobReadOutcome outcome, bool reload)
{
    switch (outcome) {
    case JOB_READ_LOADED:
        break;
    case JOB_READ_EMPTY:
        GiveUpJob();
        g_LoaderStatus5 = "0:0";
        return false;
    default:
        GiveUpJob();
        return false;
    }
    g_LoaderStage = STAGE_LOADED;
    g_LoadedJobName = TheStartup().jobFileName;
    g_LoaderTitle = TheStartup().jobFileName.contains(QStringLiteral(".TMP")) ? " [transfered file]" : "";
    g_StartCommandsEnabled = true;
    g_JobCursor = JobList;
    if (!reload) {
        TheModes().jobReloadPending = false;
        g_LoaderStatus5 = "1:1";
        FitPlotWindow();
    }
    OfferContourOptimiser(0);
    g_LoaderStatus6.clear();
    return true;
}

bool ReadJob(bool reload);
void RunSimulation()
{
    static const int32_t periodMs[6] = {1000, 300, 100, 30, 1, 0};
    if (g_SimulationSpeed < 1 || g_SimulationSpeed > 6) {
        g_SimulationSpeed = 0;
        g_SimulationStart = -1;
        return;
    }
    if (g_SimulationStart < 0) {
        g_SimulationStart = TheProtocolLog().msClock;
        g_SimulationDrawn = 0;
    }
    int64_t due;
    if (g_SimulationSpeed == 6)
        due = INT64_MAX;
    else
        due = (TheProtocolLog().msClock - g_SimulationStart) / periodMs[g_SimulationSpeed - 1] + 1;
    while (g_SimulationDrawn < due) {
        ++g_SimulationDrawn;
        if (DrawJobPlotStep(0) == 0) {
            g_SimulationSpeed = 0;
            g_SimulationStart = -1;
            return;
        }
    }
}

void LoadedTick()
{
    if (g_JobModified) {
        if (CurrentImport().reader.jobFile)
            CloseJobInput();
        g_LoaderStage = STAGE_RELOAD;
        g_JobModified = 0;
        return;
    }
    if (ImportContext& ctx = CurrentImport(); ctx.dosingPassPending) {
        ctx.dosingPassPending = 0;
        ApplyDosingPass();
    }
    if (PreviewStale() && !TheModes().jobReloadPending) {
        ComputeJobReferencePoint();
        FitPlotWindow();
        UpdateJobToolButtons();
        RebuildJobPreview();
        ClearPreviewStale();
        UpdatePositionButtons();
    }
    RunSimulation();
    if (TheModes().jobReloadPending)
        g_LoaderStage = STAGE_RELOAD;
    if (TheProtocolLog().msClock >= g_NextAgeCheck) {
        g_NextAgeCheck = TheProtocolLog().msClock + 500;
        const std::string path = TheStartup().jobFileName.toStdString();
        const bool floppy = TheStartup().jobFileName.startsWith(QStringLiteral("A:"), Qt::CaseInsensitive) ||
                            TheStartup().jobFileName.startsWith(QStringLiteral("B:"), Qt::CaseInsensitive);
        if (!floppy && JobFileAgeOf(path) != g_JobFileAge && Param(P_AL) != 0 &&
            TheViews().IsActiveApplication()) {
            g_LoaderStage = STAGE_RELOAD;
            if (Param(P_FILOUFILEPAR) != 0)
                TheViews().LoadJobParameterFiles(path);
        }
    }
}
} // namespace

namespace {
// The GUI thread's part before a read: the previous input is closed, the view
// will be redrawn, the status shows the load.
void BeginJobRead()
{
    CloseJobInput();
    MarkPreviewStale();
    g_LoaderStatus6 = GetText(6, 47).toStdString();
    g_LoadProgressNext = 3756;
}

// The GUI thread's part after a read: the listing of the trace.
void EndJobRead(const JobReadResult& r)
{
    if (r.fileAgeTaken)
        g_JobFileAge = r.fileAge;
    if (r.listingDecided)
        ShowJobListing(r.listing);
    if (r.outcome == JOB_READ_ABORTED || r.outcome == JOB_READ_EMPTY)
        ShowJobListing(false);
}

// A read running on a worker thread. It fills a job of its own; the loaded
// job stays as it is (shown, and kept when the read is cancelled) until the
// GUI thread swaps the finished one in.
struct BackgroundRead {
    ImportContext ctx;
    std::thread worker;
    std::atomic<bool> done{false};
    JobReadResult result;
    JobModel job;
    bool reload = false;
    QString previousName;   // the job file loaded before, kept on cancel
    int32_t previousStage = STAGE_LOAD;

    ~BackgroundRead()
    {
        ctx.cancel = true;
        if (worker.joinable())
            worker.join();
    }
};

// The loader's read in flight (null: none).
std::unique_ptr<BackgroundRead> g_Read;
bool g_ReadInBackground = false;

void StartBackgroundRead(bool reload)
{
    auto read = std::make_unique<BackgroundRead>();
    read->reload = reload;
    read->previousName = g_LoadedJobName;
    read->previousStage = JobList ? STAGE_LOADED : STAGE_LOAD;
    read->ctx.job = &read->job;
    read->ctx.SnapshotSettings();
    read->ctx.TakeDetectionFrom(CurrentImport());
    BeginJobRead();
    BackgroundRead* r = read.get();
    const std::string path = TheStartup().jobFileName.toStdString();
    r->worker = std::thread([r, path] {
        ImportScope scope(r->ctx);
        r->result = ReadJobInContext(path, r->ctx, ShowProgress);
        FinishJobModel(r->job);
        r->done.store(true, std::memory_order_release);
    });
    g_Read = std::move(read);
}
} // namespace

JobReadOutcome ReadJobFile(const std::string& path)
{
    BeginJobRead();
    const JobReadResult r = ReadJobInContext(path, CurrentImport(), ShowProgress);
    EndJobRead(r);
    return r.outcome;
}

namespace {
bool ReadJob(bool reload)
{
    return AfterRead(ReadJobFile(TheStartup().jobFileName.toStdString()), reload);
}

// One loader step while a read runs off the GUI thread: progress, or the
// finished job swapped in. True while the read still runs.
bool PollBackgroundRead()
{
    BackgroundRead& r = *g_Read;
    if (!r.done.load(std::memory_order_acquire)) {
        const int32_t n = r.ctx.progress.load(std::memory_order_relaxed);
        if (n > 0)
            g_LoaderStatus6 = GetText(6, 47).toStdString() + " " + std::to_string(n);
        return true;
    }
    r.worker.join();
    const std::unique_ptr<BackgroundRead> read = std::move(g_Read);
    if (read->ctx.cancel.load()) {
        // Cancelled: the job loaded before stays, with its name.
        ProtocolLog(QStringLiteral("Job load cancelled"));
        TheStartup().jobFileName = read->previousName;
        g_LoaderStatus6.clear();
        if (read->previousStage == STAGE_LOADED) {
            g_LoaderStage = STAGE_LOADED;
            TheModes().jobReloadPending = false;
        } else {
            GiveUpJob();
        }
        return false;
    }
    read->ctx.DeliverToGui();
    if (read->result.outcome == JOB_READ_LOADED) {
        InstallJobModel(read->job);
        read->job = JobModel();  // the replaced job goes now, not with the read
        ReturnKeptJobStorage();
    }
    EndJobRead(read->result);
    const bool loaded = AfterRead(read->result.outcome, read->reload);
    if (read->reload) {
        TheModes().jobReloadPending = false;
        if (loaded)
            FitPlotWindow();
    }
    return false;
}
} // namespace

void SetJobReadInBackground(bool on) { g_ReadInBackground = on; }

bool JobReadInBackground() { return g_ReadInBackground; }

bool JobReadRunning() { return g_Read != nullptr; }

void CancelJobRead()
{
    if (g_Read)
        g_Read->ctx.cancel = true;
}

void AbandonJobRead()
{
    // The worker is stopped and waited for; what it read goes with it.
    g_Read.reset();
}

void LoadJobFile()
{
    if (g_LoaderBusy)
        return;
    g_LoaderBusy = 1;
    if (g_Read) {
        PollBackgroundRead();
        g_LoaderBusy = 0;
        return;
    }
    switch (g_LoaderStage) {
    case STAGE_LOAD:
        if (g_ReadInBackground)
            StartBackgroundRead(false);
        else
            ReadJob(false);
        break;
    case STAGE_LOADED:
        LoadedTick();
        break;
    case STAGE_RELOAD:
        if (g_ReadInBackground) {
            StartBackgroundRead(true);
            break;
        }
        ReadJob(true);
        TheModes().jobReloadPending = false;
        if (g_LoaderStage == STAGE_LOADED)
            FitPlotWindow();
        break;
    default:
        g_LoaderStage = STAGE_LOADED;
        break;
    }
    g_LoaderBusy = 0;
}

void InstallJobLoader()
{
    RegisterModeHandler(MODE_JOB_LOADED, LoadJobFile);
    // Every stop of the mode (Escape, the message window's Stop, a remote
    // stop) cancels a read in flight; the loaded job stays.
    if (const ModeRecord* r = FindModeRecord(MODE_JOB_LOADED)) {
        ModeRecord record = *r;
        record.stop = [previous = r->stop](StopCause cause) {
            if (JobReadRunning()) {
                CancelJobRead();
                return;
            }
            if (previous)
                previous(cause);
        };
        RegisterMode(record);
    }
}
