/*
 * Looks after a job around its read and works out what its plot shows. ContinueImport appends the
 * next batch of a file still open and points the run cursor at it, while CheckFileAge reloads a
 * job whose file has changed. For the plot, FitPlotWindow derives a window from the extents, zero
 * points and scales, stores it in the JobLoader and ends in ApplyPlotWindow, which turns it into
 * axes and a grid. ShowPlotWindow enters that same path with a window already chosen.
 */
#include "JobLoader.h"
#include "JobFileRead.h"
#include "ImportContext.h"

#include <QFileInfo>
#include <QString>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "JobImport.h"
#include "JobModel.h"
#include "JobPreviewHooks.h"
#include "JobPostPasses.h"
#include "JobReader.h"
#include "RunCursor.h"
#include "ZeroPoints.h"
#include "core/JobFile.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/PreviewState.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "core/UnitConvert.h"
#include "core/Units.h"

bool OptimiserOffered()
{
    const int32_t sp = Param(P_SP);
    return DataFormatHas(sp, FORMAT_OPTIMISABLE) &&
           !EndsWithNoCase(JobFilePath().toStdString(), "OPT");
}

void ContinueImport()
{
    // With no parser or no open file there is nothing to read on, and the end flag tells the
    // caller so.
    ImportContext& ctx = CurrentImport();
    if (!ctx.importer.parse || !ctx.reader.jobFile) {
        ctx.importEndOfInput = 1;
        return;
    }
    JobModel& job = *ctx.job;
    // The tail is remembered before parsing, because its next element is afterwards the first new
    // one. With an empty list there is no tail, and the new batch starts at the list's head.
    JobElement* const tail = job.appendTail;
    const int32_t target = job.elementCount + 3756;
    // The count is tested after each parse call, so a batch may overshoot: from 1000 elements the
    // target is 4756, and the loop stops with the call that passes it.
    while (!ctx.abort && ctx.importer.parse(ctx) && job.elementCount <= target) {
    }
    // An abort is treated as the end of input too, so the run does not wait for more of a file
    // that is already closed.
    if (ctx.importEndOfInput || ctx.abort) {
        CloseJobFile();
        ctx.loneCrEndsLine = 0;
        ctx.importEndOfInput = 1;
        TheJobLoader().streamed = 1;
        MarkPreviewStale();
    }
    JobElement* const first = tail ? tail->next : job.list;
    // When the batch recorded nothing, the cursor stays where it is.
    if (first)
        TheRunCursor().cursor = first;
}

void CheckFileAge()
{
    const int64_t age = JobFileAgeOf(JobFilePath().toStdString());
    // A changed stamp counts only while AL is set, whereas PRELLO forces the reload whatever the
    // stamp says. A missing file has the stamp -1 and so differs from a stored real one.
    if ((age != TheJobLoader().fileAge && Param(P_AL) != 0) || Param(P_PRELLO) != 0) {
        ProtocolLog(QStringLiteral("CheckFileAge : different"));
        RequestJobReload();
        // The start waits for the new job: this reload is read in one step.
        const bool background = JobReadInBackground();
        SetJobReadInBackground(false);
        // LoadJobFile does one step per call, hence the repeated calls before the former
        // background setting is put back.
        for (int i = 0; i < 3; ++i)
            LoadJobFile();
        SetJobReadInBackground(background);
    } else {
        ProtocolLog(QStringLiteral("CheckFileAge : same"));
    }
}

void OfferContourOptimiser(int forced)
{
    if (!OptimiserOffered())
        return;
    // AUTOSORT 0 means no and 1 means yes, both without a question; other values ask. A non-zero
    // forced asks in every mode.
    const int32_t mode = Param(P_AUTOSORT);
    bool yes;
    if (mode == 0 && !forced)
        yes = false;
    else if (mode == 1 && !forced)
        yes = true;
    else
    {
        TFrage box;
        yes = box.Frage(5) == 1;
    }
    if (!yes)
        return;
    // A cancel left over from an earlier action would otherwise end the new run.
    ClearAbortRequest();
    // The run hands its result over itself, so that it is written once
    // whichever caller ran it.
    RunContourOptimiser();
}

// Puts the axis start about one step below value, on a round multiple of m: 137 with step 50 gives
// 87, then 80. trunc rounds towards zero and so raises a negative start by less than m; as m is
// smaller than step, the start still lies below value. Steps up to 1 are not rounded.
double RoundAxisStart(double value, double step)
{
    const double d = value - step;
    double m = 0;
    if (step > 300)
        m = 50;
    else if (step > 100)
        m = 20;
    else if (step > 30)
        m = 10;
    else if (step > 10)
        m = 5;
    else if (step > 1)
        m = 1;
    return m > 0 ? std::trunc(d / m) * m : d;
}

// The rows fall in width and the first one exceeded wins: 750 passes 500 and gets step 100, while
// exactly 500 falls to the next row and gets 50. The result is never zero, which the fmod in
// ApplyPlotWindow relies on.
double PlotGridStep(double width)
{
    static const double table[][2] = {
        {2000000, 500000}, {1000000, 200000}, {500000, 100000}, {200000, 50000},
        {100000, 20000},   {50000, 10000},    {20000, 5000},    {10000, 2000},
        {5000, 1000},      {2000, 500},       {1000, 200},      {500, 100},
        {200, 50},         {100, 20},         {50, 10},         {25, 5},
        {10, 2},           {5, 1},            {2, 0.5},         {1, 0.2},
        {0.2, 0.1},        {0.1, 0.05},
    };
    for (const auto& row : table)
        if (width > row[0])
            return row[1];
    return 0.02;
}

void ApplyPlotWindow(int fit)
{
    const PlotWindow& w = TheJobLoader().plotWindow;
    const double g = PlotGridStep(w.width);
    const double f = DataUnitsPerMm();
    const bool zFlat = ThreadJob().zeroPointExtents[0] == ThreadJob().zeroPointExtents[1] &&
                       ThreadJob().zeroPointExtents[2] == ThreadJob().zeroPointExtents[3];
    PlotAxes a = {};
    a.grid = g;
    // View mode 2 shows the job relative to the preview reference. With flat zero points rx
    // already has x0 taken off, so the axis start comes to x0 + origin - reference before it is
    // rounded.
    if (fit == 0 && TheJobZeroPoints().viewMode == 2) {
        const double rx = TheJobZeroPoints().previewRefX * TheRunCursor().scaleX / f - w.x0;
        const double ry = TheJobZeroPoints().previewRefY * TheRunCursor().scaleY / f - w.y0;
        if (zFlat) {
            a.minX = RoundAxisStart(TheJobLoader().plotOrigin[0] - rx, g);
            a.maxX = w.x1 + 1 + TheJobLoader().plotOrigin[0] - w.x0 - rx;
            a.minY = RoundAxisStart(TheJobLoader().plotOrigin[1] - ry, g);
            a.maxY = w.y1 + 1 + TheJobLoader().plotOrigin[1] - w.y0 - ry;
        } else {
            a.minX = RoundAxisStart(TheJobLoader().plotOrigin[0], g);
            a.maxX = w.x1;
            a.minY = RoundAxisStart(TheJobLoader().plotOrigin[1], g);
            a.maxY = w.y1;
        }
    } else if (fit == 0) {
        a.minX = w.x0;
        a.maxX = w.x1;
        a.minY = w.y0;
        a.maxY = w.y1;
    } else {
        a.minX = RoundAxisStart(w.x0, g);
        a.maxX = w.x1;
        a.minY = RoundAxisStart(w.y0, g);
        a.maxY = w.y1;
    }
    // Moves the start onto a grid line. fmod keeps the sign of its first argument, so with grid 50
    // a start of 137 becomes 100 and one of -137 becomes -100.
    a.minX -= std::fmod(a.minX, g);
    a.minY -= std::fmod(a.minY, g);
    TheJobLoader().plotAxes = a;
    ShowJobPlotAxes();
}

void ShowPlotWindow(const PlotWindow& window, int fit)
{
    TheJobLoader().plotWindow = window;
    ApplyPlotWindow(fit);
}

void FitPlotWindow()
{
    const double f = DataUnitsPerMm();
    const int32_t* z = ThreadJob().zeroPointExtents;
    const bool zFlat = z[0] == z[1] && z[2] == z[3];
    const double ux = Param(P_UX), uy = Param(P_UY);
    TheJobLoader().plotOrigin[0] = LengthToDisplay((zFlat ? ux : ux + z[0]) * 0.001);
    TheJobLoader().plotOrigin[1] = LengthToDisplay((zFlat ? uy : uy + z[2]) * 0.001);
    TheRunCursor().scaleX = Param(P_SX) * 0.001;
    TheRunCursor().scaleY = Param(P_SY) * 0.001;
    TheRunCursor().scaleZ = Param(P_SZ) * 0.001;
    // A plot control without height yet would divide by zero, so its aspect counts as 1.
    TheJobLoader().plotAspect = TheJobLoader().plotPixelSize[1] > 0 ? double(TheJobLoader().plotPixelSize[0]) / TheJobLoader().plotPixelSize[1] : 1.0;

    const JobExtentBox& e = JobExtents;
    double right = LengthToDisplay(e.maxX * TheRunCursor().scaleX / f) +
                   (Param(P_NUANZX) - 1) * Param(P_NUDIFFX) / 1000;
    double top = LengthToDisplay(e.maxY * TheRunCursor().scaleY / f) +
                 (Param(P_NUANZY) - 1) * Param(P_NUDIFFY) / 1000;
    double left = LengthToDisplay(e.minX * TheRunCursor().scaleX / f);
    double bottom = LengthToDisplay(e.minY * TheRunCursor().scaleY / f);
    if (!zFlat) {
        right += (Param(P_UX) + z[1]) / 1000;
        left += (Param(P_UX) + z[0]) / 1000;
        top += (Param(P_UY) + z[3]) / 1000;
        bottom += (Param(P_UY) + z[2]) / 1000;
    }
    if (TheJobZeroPoints().viewMode == 1 || TheJobZeroPoints().viewMode == 0) {
        const bool travel = TheJobZeroPoints().viewMode == 1;
        right = std::max(right, double(Param(travel ? P_ABMX : P_MX) / 1000));
        top = std::max(top, double(Param(travel ? P_ABMY : P_MY) / 1000));
        left = std::min(left, double(Param(travel ? P_ABNX : P_NX) / 1000));
        bottom = std::min(bottom, double(Param(travel ? P_ABNY : P_NY) / 1000));
    }
    // A job without height would make the ratio below divide by zero.
    if (top == bottom)
        top = bottom + 0.01;
    PlotWindow& w = TheJobLoader().plotWindow;
    const double r = (right - left) / (top - bottom);
    // Only one direction is widened, so that the window keeps the control's aspect and the job
    // stays at the lower left. At aspect 4/3 a 100 x 100 job gets a window 133.3 wide, and a 300 x
    // 100 job one 225 high.
    if (r <= TheJobLoader().plotAspect) {
        w.y0 = bottom;
        w.y1 = top;
        w.x0 = left;
        w.x1 = w.x0 + (top - bottom) * TheJobLoader().plotAspect;
    } else {
        w.x0 = left;
        w.x1 = right;
        w.y0 = bottom;
        w.y1 = w.y0 + (right - left) / TheJobLoader().plotAspect;
    }
    w.width = w.x1 - w.x0;
    w.height = w.y1 - w.y0;
    // Comes last, as it reads the width, origin and scales set above.
    ApplyPlotWindow(0);
}

void UpdatePositionButtons()
{
    if (TheViews().JobPanelShown())
        return;
    // The pick commands need a referenced machine and stay off for OEM 6 and 7.
    const int32_t oem = Param(P_OEM);
    const bool on = TheMachineState().machineReferenced && oem != 6 && oem != 7;
    TheMachineSettings().SetEnabled(Setting::PositionPickCommands, on);
}
