// Program mode 1: the job loader. Stage 0 reads the job, stage 1 keeps the
// loaded job in step with the view and its file, stage 2 reads it again.
#include <QDateTime>
#include <QFileInfo>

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
#include "core/ParamTable.h"
#include "core/PreviewState.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "core/Texts.h"

namespace {
enum LoaderStage : int32_t {
    STAGE_LOAD = 0,
    STAGE_LOADED = 1,
    STAGE_RELOAD = 2,
};

int64_t g_NextAgeCheck = 0;
int64_t g_SimulationStart = -1;
int64_t g_SimulationDrawn = 0;

void CloseJobInput()
{
    CloseJobFile();
    g_JobLoneCrEndsLine = 0;
}

// The job is given up: back to the idle mode with nothing loaded.
void GiveUpJob()
{
    Zustand(ZUSTAND_REPLACE, MODE_IDLE);
    g_StartCommandsEnabled = false;
    g_JobFileName.clear();
    g_LoaderStage = STAGE_LOAD;
    g_ImportAbort = 0;
    g_LoaderTitle.clear();
    // Nothing is left to reload: the exported state must read idle, not
    // "reload pending", or a watching program waits for a job that never comes.
    g_JobReloadPending = false;
}

// The listing is offered for a traced job of fewer than 500000 lines that
// was read without an abort; it reads the trace once that is complete.
void ShowJobListing(bool show)
{
    if (show && g_ImportLog)
        std::fflush(g_ImportLog);
    if (g_ShowJobListingHook)
        g_ShowJobListingHook(show);
}

void ShowProgress()
{
    g_LoaderStatus6 = GetText(6, 47).toStdString() + " " + std::to_string(g_JobElementCount);
}

// Reads the whole job (stage 0 and 2). Returns true when a job is loaded.
bool ReadJob(bool reload)
{
    g_RotationApplied = 0;
    switch (ReadJobFile(g_JobFileName.toStdString())) {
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
    g_LoaderTitle = g_JobFileName.contains(QStringLiteral(".TMP")) ? " [transfered file]" : "";
    g_StartCommandsEnabled = true;
    g_JobCursor = JobList;
    if (!reload) {
        g_JobReloadPending = false;
        g_LoaderStatus5 = "1:1";
        FitPlotWindow();
    }
    OfferContourOptimiser(0);
    g_LoaderStatus6.clear();
    return true;
}

void RunSimulation()
{
    static const int32_t periodMs[6] = {1000, 300, 100, 30, 1, 0};
    if (g_SimulationSpeed < 1 || g_SimulationSpeed > 6) {
        g_SimulationSpeed = 0;
        g_SimulationStart = -1;
        return;
    }
    if (g_SimulationStart < 0) {
        g_SimulationStart = g_MsClock;
        g_SimulationDrawn = 0;
    }
    int64_t due;
    if (g_SimulationSpeed == 6)
        due = INT64_MAX;
    else
        due = (g_MsClock - g_SimulationStart) / periodMs[g_SimulationSpeed - 1] + 1;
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
        if (g_JobFile)
            CloseJobInput();
        g_RotationApplied = 0;
        g_LoaderStage = STAGE_RELOAD;
        g_JobModified = 0;
        return;
    }
    if (g_DosingPassPending) {
        g_DosingPassPending = 0;
        ApplyDosingPass();
    }
    if (PreviewStale() && !g_JobReloadPending) {
        ComputeJobReferencePoint();
        FitPlotWindow();
        UpdateJobToolButtons();
        RebuildJobPreview();
        ClearPreviewStale();
        UpdatePositionButtons();
    }
    RunSimulation();
    if (g_JobReloadPending)
        g_LoaderStage = STAGE_RELOAD;
    if (g_MsClock >= g_NextAgeCheck) {
        g_NextAgeCheck = g_MsClock + 500;
        const std::string path = g_JobFileName.toStdString();
        const bool floppy = g_JobFileName.startsWith(QStringLiteral("A:"), Qt::CaseInsensitive) ||
                            g_JobFileName.startsWith(QStringLiteral("B:"), Qt::CaseInsensitive);
        if (!floppy && JobFileAgeOf(path) != g_JobFileAge && Param(P_AL) != 0 &&
            g_IsActiveApplication && g_IsActiveApplication()) {
            g_LoaderStage = STAGE_RELOAD;
            if (Param(P_FILOUFILEPAR) != 0 && g_LoadJobParameterFiles)
                g_LoadJobParameterFiles(path);
        }
    }
}
} // namespace

JobReadOutcome ReadJobFile(const std::string& path)
{
    CloseJobInput();
    JobFileReadPlan plan;
    PrepareJobFileCopy(path, plan);
    if (path.empty() || !OpenJobFile(path.c_str()))
        return JOB_READ_OPEN_FAILED;
    if (plan.skipHeader)
        std::fseek(g_JobFile, 30, SEEK_SET);
    g_JobLoneCrEndsLine = plan.loneCrEnds ? 1 : 0;

    MarkPreviewStale();
    g_LoaderStatus6 = GetText(6, 47).toStdString();
    g_LoadProgressNext = 3756;
    PrepareImport();
    g_ImportAbort = 0;
    if (g_Importer.init)
        g_Importer.init();
    while (!g_ImportAbort && g_Importer.parse && g_Importer.parse()) {
        if (g_JobElementCount > g_LoadProgressNext) {
            g_LoadProgressNext = g_JobElementCount + 3756;
            ShowProgress();
            RunJobMainTick();
        }
    }
    CloseElementDump();
    // A zero byte or a read failure before the end: not a complete job.
    if (g_ImportEndOfInput && g_JobReadIncomplete && !g_ImportAbort)
        ImportError(10);
    if (g_ImportEndOfInput || g_ImportAbort) {
        if (g_ImportLog) {
            std::fclose(g_ImportLog);
            g_ImportLog = nullptr;
        }
        CloseJobInput();
    }
    ShowJobListing(Param(P_NCFENSTER) != 0 && g_ImportLineNumber > 0 &&
                   g_ImportLineNumber < 500000 && !g_ImportAbort);
    // The whole-job walks after the parse each get a fresh tick before them.
    RunJobMainTick();
    if (!g_ImportAbort) {
        if (DataFormatHas(Param(P_SP), FORMAT_EXTENTS_AFTER_PARSE))
            ComputeJobExtents();
        RunJobMainTick();
    }
    if (!g_ImportAbort) {
        RunLoadPostPasses();
        g_JobFileAge = JobFileAgeOf(path);
    }
    if (g_ImportAbort) {
        ShowJobListing(false);
        CloseJobInput();
        ClearJobLists();
        ResetJobExtents();
        g_ImportAbort = 0;
        return JOB_READ_ABORTED;
    }
    if (JobExtentsEmpty()) {
        ShowJobListing(false);
        ShowErrorMessage(10, 0, 0);
        CloseJobInput();
        ClearJobLists();
        return JOB_READ_EMPTY;
    }
    return JOB_READ_LOADED;
}

void LoadJobFile()
{
    if (g_LoaderBusy)
        return;
    g_LoaderBusy = 1;
    switch (g_LoaderStage) {
    case STAGE_LOAD:
        ReadJob(false);
        break;
    case STAGE_LOADED:
        LoadedTick();
        break;
    case STAGE_RELOAD:
        ReadJob(true);
        g_JobReloadPending = false;
        if (g_LoaderStage == STAGE_LOADED)
            FitPlotWindow();
        break;
    default:
        g_LoaderStage = STAGE_LOADED;
        break;
    }
    g_LoaderBusy = 0;
}

void InstallJobLoader() { RegisterModeHandler(MODE_JOB_LOADED, LoadJobFile); }
