// Program mode 1: the job loader. Stage 0 reads the job, stage 1 keeps the
// loaded job in step with the view and its file, stage 2 reads it again.
#include <QDateTime>
#include "ProgramRoot.h"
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
#include "core/JobFile.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/PreviewState.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "core/Views.h"

namespace {
enum LoaderStage : int32_t {
    STAGE_LOAD = 0,
    STAGE_LOADED = 1,
    STAGE_RELOAD = 2,
};

struct BackgroundRead;
// What the mode keeps between its ticks, beside the loader's public state.
struct LoaderModeState {
    int64_t nextAgeCheck = 0;
    QString loadedJobName;  // the file of the job that is loaded
    int64_t simulationStart = -1;
    int64_t simulationDrawn = 0;
    std::unique_ptr<BackgroundRead> read;  // the loader's read in flight (null: none)
    bool readInBackground = false;
};
LoaderModeState& LoaderMode();

// The job is given up: back to the idle mode with nothing loaded.
void GiveUpJob()
{
    Zustand(ZUSTAND_REPLACE, MODE_IDLE);
    TheJobLoader().startCommandsEnabled = false;
    ++TheJobLoader().startCommandsTurnedOff;
    SetJobFilePath(QString());
    TheJobLoader().stage = STAGE_LOAD;
    CurrentImport().abort = 0;
    TheJobLoader().title.clear();
    // Nothing is left to reload: the exported state must read idle, not
    // "reload pending", or a watching program waits for a job that never comes.
    EndJobReload();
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
    TheJobLoader().status6 = GetText(6, 47).toStdString() + " " + std::to_string(ThreadJob().elementCount);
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
        TheJobLoader().status5 = "0:0";
        return false;
    default:
        GiveUpJob();
        return false;
    }
    TheJobLoader().stage = STAGE_LOADED;
    LoaderMode().loadedJobName = JobFilePath();
    TheJobLoader().title = JobFilePath().contains(QStringLiteral(".TMP")) ? " [transfered file]" : "";
    TheJobLoader().startCommandsEnabled = true;
    TheRunCursor().cursor = JobList;
    if (!reload) {
        EndJobReload();
        TheJobLoader().status5 = "1:1";
        FitPlotWindow();
    }
    OfferContourOptimiser(0);
    TheJobLoader().status6.clear();
    return true;
}

bool ReadJob(bool reload);
void RunSimulation()
{
    static const int32_t periodMs[6] = {1000, 300, 100, 30, 1, 0};
    if (TheJobLoader().simulationSpeed < 1 || TheJobLoader().simulationSpeed > 6) {
        TheJobLoader().simulationSpeed = 0;
        LoaderMode().simulationStart = -1;
        return;
    }
    if (LoaderMode().simulationStart < 0) {
        LoaderMode().simulationStart = TheProtocolLog().msClock;
        LoaderMode().simulationDrawn = 0;
    }
    int64_t due;
    if (TheJobLoader().simulationSpeed == 6)
        due = INT64_MAX;
    else
        due = (TheProtocolLog().msClock - LoaderMode().simulationStart) / periodMs[TheJobLoader().simulationSpeed - 1] + 1;
    while (LoaderMode().simulationDrawn < due) {
        ++LoaderMode().simulationDrawn;
        if (DrawJobPlotStep(0) == 0) {
            TheJobLoader().simulationSpeed = 0;
            LoaderMode().simulationStart = -1;
            return;
        }
    }
}

void LoadedTick()
{
    if (TheJobLoader().modified) {
        if (CurrentImport().reader.jobFile)
            CloseJobInput();
        TheJobLoader().stage = STAGE_RELOAD;
        TheJobLoader().modified = 0;
        return;
    }
    if (ImportContext& ctx = CurrentImport(); ctx.dosingPassPending) {
        ctx.dosingPassPending = 0;
        ApplyDosingPass();
    }
    if (PreviewStale() && !JobReloadPending()) {
        ComputeJobReferencePoint();
        FitPlotWindow();
        UpdateJobToolButtons();
        RebuildJobPreview();
        ClearPreviewStale();
        UpdatePositionButtons();
    }
    RunSimulation();
    if (JobReloadPending())
        TheJobLoader().stage = STAGE_RELOAD;
    if (TheProtocolLog().msClock >= LoaderMode().nextAgeCheck) {
        LoaderMode().nextAgeCheck = TheProtocolLog().msClock + 500;
        const std::string path = JobFilePath().toStdString();
        const bool floppy = JobFilePath().startsWith(QStringLiteral("A:"), Qt::CaseInsensitive) ||
                            JobFilePath().startsWith(QStringLiteral("B:"), Qt::CaseInsensitive);
        if (!floppy && JobFileAgeOf(path) != TheJobLoader().fileAge && Param(P_AL) != 0 &&
            TheViews().IsActiveApplication()) {
            TheJobLoader().stage = STAGE_RELOAD;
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
    TheJobLoader().status6 = GetText(6, 47).toStdString();
    TheJobLoader().progressNext = 3756;
}

// The GUI thread's part after a read: the listing of the trace.
void EndJobRead(const JobReadResult& r)
{
    if (r.fileAgeTaken)
        TheJobLoader().fileAge = r.fileAge;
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
LoaderModeState& LoaderMode()
{
    return ProgramRoot::Current().Part<LoaderModeState>();
}

void StartBackgroundRead(bool reload)
{
    auto read = std::make_unique<BackgroundRead>();
    read->reload = reload;
    read->previousName = LoaderMode().loadedJobName;
    read->previousStage = JobList ? STAGE_LOADED : STAGE_LOAD;
    read->ctx.job = &read->job;
    read->ctx.SnapshotSettings();
    read->ctx.TakeDetectionFrom(CurrentImport());
    BeginJobRead();
    BackgroundRead* r = read.get();
    const std::string path = JobFilePath().toStdString();
    r->worker = std::thread([r, path] {
        ImportScope scope(r->ctx);
        r->result = ReadJobInContext(path, r->ctx, ShowProgress);
        FinishJobModel(r->job);
        r->done.store(true, std::memory_order_release);
    });
    LoaderMode().read = std::move(read);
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
    return AfterRead(ReadJobFile(JobFilePath().toStdString()), reload);
}

// One loader step while a read runs off the GUI thread: progress, or the
// finished job swapped in. True while the read still runs.
bool PollBackgroundRead()
{
    BackgroundRead& r = *LoaderMode().read;
    if (!r.done.load(std::memory_order_acquire)) {
        const int32_t n = r.ctx.progress.load(std::memory_order_relaxed);
        if (n > 0)
            TheJobLoader().status6 = GetText(6, 47).toStdString() + " " + std::to_string(n);
        return true;
    }
    r.worker.join();
    const std::unique_ptr<BackgroundRead> read = std::move(LoaderMode().read);
    if (read->ctx.cancel.load()) {
        // Cancelled: the job loaded before stays, with its name.
        ProtocolLog(QStringLiteral("Job load cancelled"));
        SetJobFilePath(read->previousName);
        TheJobLoader().status6.clear();
        if (read->previousStage == STAGE_LOADED) {
            TheJobLoader().stage = STAGE_LOADED;
            EndJobReload();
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
        EndJobReload();
        if (loaded)
            FitPlotWindow();
    }
    return false;
}
} // namespace

void OpenJob(const QString& path) { SetJobFilePath(path); }

void ForgetJob() { SetJobFilePath(QString()); }

void LoadOpenedJob()
{
    RequestJobReload();
    TheJobLoader().stage = STAGE_LOAD;
}

void MarkJobModified() { TheJobLoader().modified = 1; }

int32_t SpeedUpSimulation() { return ++TheJobLoader().simulationSpeed; }

void CloseLoadedJob()
{
    Zustand(ZUSTAND_REPLACE, MODE_IDLE);
    TheJobLoader().startCommandsEnabled = false;
    ++TheJobLoader().startCommandsTurnedOff;
    TheJobLoader().stage = STAGE_LOAD;
    CurrentImport().abort = 0;
}

void SetJobReadInBackground(bool on) { LoaderMode().readInBackground = on; }

bool JobReadInBackground() { return LoaderMode().readInBackground; }

bool JobReadRunning() { return LoaderMode().read != nullptr; }

void CancelJobRead()
{
    if (LoaderMode().read)
        LoaderMode().read->ctx.cancel = true;
}

void AbandonJobRead()
{
    // The worker is stopped and waited for; what it read goes with it.
    LoaderMode().read.reset();
}

void LoadJobFile()
{
    if (TheJobLoader().busy)
        return;
    TheJobLoader().busy = 1;
    if (LoaderMode().read) {
        PollBackgroundRead();
        TheJobLoader().busy = 0;
        return;
    }
    switch (TheJobLoader().stage) {
    case STAGE_LOAD:
        if (LoaderMode().readInBackground)
            StartBackgroundRead(false);
        else
            ReadJob(false);
        break;
    case STAGE_LOADED:
        LoadedTick();
        break;
    case STAGE_RELOAD:
        if (LoaderMode().readInBackground) {
            StartBackgroundRead(true);
            break;
        }
        ReadJob(true);
        EndJobReload();
        if (TheJobLoader().stage == STAGE_LOADED)
            FitPlotWindow();
        break;
    default:
        TheJobLoader().stage = STAGE_LOADED;
        break;
    }
    TheJobLoader().busy = 0;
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
