#include "FuzzImport.h"

#include <QFile>
#include <string>

#include "FuzzSupport.h"
#include "components/Koordinaten.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Startup.h"
#include "job/FormatDetect.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "job/JobView.h"
#include "job/JobReader.h"

int32_t g_FuzzElementLimit = FUZZ_ELEMENT_LIMIT;

namespace {
const std::string& InputPath()
{
    static const std::string path = FuzzHome().toStdString() + "/job.nc";
    return path;
}

void StopHugeJobs()
{
    if (g_JobElementCount > g_FuzzElementLimit)
        g_ImportAbort = 1;
}

// The plot control of the main window, at a common size.
TKoordinaten& Plot()
{
    static TKoordinaten* plot = [] {
        auto* p = new TKoordinaten;
        p->resize(800, 600);
        return p;
    }();
    return *plot;
}
} // namespace

const char* WriteFuzzInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    if (!WriteFuzzFile(QString::fromStdString(InputPath()), data, size))
        return nullptr;
    return InputPath().c_str();
}

void FuzzImport(int format, const uint8_t* data, size_t size, void (*setup)())
{
    if (!WriteFuzzInput(data, size))
        return;
    ResetParamTable();
    ResetJobViewState();
    ParamTable[P_AI].value = format < 0 ? 1 : 0;
    ParamTable[P_SP].value = format < 0 ? DATA_FORMAT_NC : format;
    ParamTable[P_MA].value = 1;
    ParamTable[P_KR].value = 200;
    ParamTable[P_CVMIN].value = 5;
    ParamTable[P_PA00].value = 1;
    g_JobMainTick = StopHugeJobs;
    // The main window's format buttons; a chosen format then becomes the job's.
    g_SelectFormatButton = [](int) {};
    g_Plot = &Plot();
    g_PlotPixelSize[0] = Plot().width();
    g_PlotPixelSize[1] = Plot().height();
    if (setup)
        setup();

    // What taking a job file does before the loader runs.
    g_JobFileName = QString::fromStdString(InputPath());
    DetectDataFormat(InputPath().c_str());
    g_JobReloadPending = true;
    g_LoaderStage = 0;
    // The load, then the loaded job's first tick: fit, preview lists, plot.
    LoadJobFile();
    if (g_LoaderStage == 1) {
        g_JobReloadPending = false;
        LoadJobFile();
        ShowPlotAxes();
        int steps = 0;
        for (int restart = 1; DrawJobPreviewStep(restart) && steps < g_FuzzElementLimit; restart = 0)
            ++steps;
    }
    g_JobMainTick = nullptr;
    CloseJobFile();
    ClearJobLists();
    ResetJobExtents();
    g_LoaderStage = 0;
    g_JobFileName.clear();
    g_Plot = nullptr;
}
