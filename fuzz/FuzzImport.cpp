#include "FuzzImport.h"
#include "job/ImportContext.h"

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzJobCheck.h"
#include "FuzzSupport.h"
#include "core/JobFile.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Startup.h"
#include "core/Views.h"
#include "job/FormatDetect.h"
#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "job/JobPreviewHooks.h"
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
    if (ThreadJob().elementCount > g_FuzzElementLimit)
        CurrentImport().abort = 1;
}

class ImportViews final : public NoWindowViews {
public:
    void JobMainTick() override { StopHugeJobs(); }
};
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
    ParamTable[P_AI].value = format < 0 ? 1 : 0;
    ParamTable[P_SP].value = format < 0 ? DATA_FORMAT_NC : format;
    ParamTable[P_MA].value = 1;
    ParamTable[P_KR].value = 200;
    ParamTable[P_CVMIN].value = 5;
    ParamTable[P_PA00].value = 1;
    // The main tick stops a job that grows too large.
    static ImportViews views;
    Views* const before = InstallViews(&views);
    // The main window's format buttons; a chosen format then becomes the job's.
    SetFormatSelector([](int) {});
    // The plot control of the main window, at a common size.
    TheJobLoader().plotPixelSize[0] = 800;
    TheJobLoader().plotPixelSize[1] = 600;
    if (setup)
        setup();

    // What taking a job file does before the loader runs.
    SetJobFilePath(QString::fromStdString(InputPath()));
    DetectDataFormat(InputPath().c_str());
    RequestJobReload();
    TheJobLoader().stage = 0;
    // The load, then the loaded job's first tick: fit, preview lists, plot
    // (the view's part runs where a target links the view and installs it).
    const bool mustFail = InputShowsUnreadableCoordinate(format, data, size);
    LoadJobFile();
    if (TheJobLoader().stage == 1) {
        CheckLoadedJobPoints();
        if (mustFail) {
            std::fprintf(stderr, "fuzz: a coordinate that is no number was loaded as a job\n");
            std::abort();
        }
        EndJobReload();
        LoadJobFile();
        ShowJobPlotAxes();
        int steps = 0;
        for (int restart = 1; DrawJobPlotStep(restart) && steps < g_FuzzElementLimit; restart = 0)
            ++steps;
    }
    InstallViews(before);
    CloseJobFile();
    ClearJobLists();
    ResetJobExtents();
    TheJobLoader().stage = 0;
    SetJobFilePath(QString());
}
