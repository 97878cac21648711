// The job loader (program mode 1) and the 2-D plot's world window: reads the
// job through its importer in chunks while the main tick keeps running, runs
// the post-passes, keeps the loaded job in step with its file, and reads on
// while a run streams a job whose file is still open.
#pragma once

#include <cstdint>
#include <string>

#include "core/ProgramMode.h"  // AbortRequested(), the optimiser's cancel

class QString;  // the import tools include this header without Qt

// The optimiser's cancel is core's AbortRequested(), so that the
// dialog's cancel and the message window's Stop both end a run.

struct PlotWindow {
    double x0, y0, x1, y1, width, height;
};
struct PlotAxes {
    double minX, maxX, minY, maxY, grid;
};

// The loaded job's loader: what program mode 1 keeps between its ticks and
// what the windows read and set of it. The GUI thread works it; a background
// read works on a job of its own and hands it over finished, and sets only the
// file age, after its post-passes, while the GUI thread only polls for the hand-over.
struct JobLoader {
    int32_t stage = 0;            // 0 load, 1 loaded, 2 reload
    uint8_t busy = 0;             // a nested call returns at once
    int64_t fileAge = -1;         // modification stamp of the job file at load (ms)
    int32_t progressNext = 0;     // element count at which progress is shown next
    int32_t simulationSpeed = 0;  // 0..6, replay speed of the plot
    uint8_t modified = 0;         // the job was changed in the program
    int streamed = 0;             // 1: the job was read on during a run

    PlotWindow plotWindow = {};               // display units
    double plotAspect = 4.0 / 3.0;            // width / height of the plot control in pixels
    double plotOrigin[2] = {};                // the zero point on the plot
    int32_t plotPixelSize[2] = {800, 600};    // the plot control's client size
    PlotAxes plotAxes = {};                   // what the plot control was given

    // What the loader shows on the main window: status panels 5 and 6, the
    // window title and whether the start commands are enabled.
    std::string status5, status6, title;
    bool startCommandsEnabled = false;
    // Counts every time the loader turned the start commands off (a job
    // given up or closed): the window enables them for a job before it is
    // read, and a read that fails at once must still turn them off.
    int32_t startCommandsTurnedOff = 0;
};

// The program's job loader.
JobLoader& TheJobLoader();

// How the job file has to be read.
struct JobFileReadPlan {
    bool skipHeader;  // a 30-byte binary header before the PostScript-style text
    bool loneCrEnds;  // lines end in CR alone: each CR ends a line
    bool lineEndsOpen;  // the line ends were not looked at: the reader decides (JobReader.h)
};
// 1: the file is read as it is; 0: it is read with the conversion in `plan`.
// Without `searchLineEnds` a file that may hold CRs is not read through for
// them (lineEndsOpen, returns 1).
int PrepareJobFileCopy(const std::string& path, JobFileReadPlan& plan, bool searchLineEnds = true);

// Reads the job file `path` whole through the importer of the format in SP, as
// a load does (the conversion the file needs, the import, the extents and the
// post-passes), without the window's part of a load. An aborted or empty job
// leaves nothing behind; the errors have been shown.
enum JobReadOutcome {
    JOB_READ_LOADED = 0,
    JOB_READ_OPEN_FAILED = 1,
    JOB_READ_ABORTED = 2,
    JOB_READ_EMPTY = 3,
};
JobReadOutcome ReadJobFile(const std::string& path);

// The job file (its path: JobFilePath(), core/JobFile.h). OpenJob names the
// file an open command chose; ForgetJob drops it (a file refused, gone or
// handed over in vain). LoadOpenedJob makes mode 1 read the named file from
// the start at its next step; State reports the reload until it has.
void OpenJob(const QString& path);
void ForgetJob();
void LoadOpenedJob();
// The job was changed in the program (its file edited, its zero turned or
// measured): mode 1 reads it again at its next step.
void MarkJobModified();
// The loaded job is closed: back to the idle mode, the start commands off,
// the next job read from the start.
void CloseLoadedJob();

void LoadJobFile();        // handler of mode 1, one step per call
// Mode 1 reads the job on a worker thread (the window stays responsive; the
// loaded job is swapped for the new one when it is complete). Off: the read
// runs inside one step, as the tools without a window want it.
void SetJobReadInBackground(bool on);
bool JobReadInBackground();
bool JobReadRunning();     // a read runs on the worker thread
// Asks the running read to give up; the job loaded before it stays loaded.
void CancelJobRead();
// Stops a running read and waits for its worker (the program ends).
void AbandonJobRead();
void InstallJobLoader();   // registers LoadJobFile as the handler of mode 1
void ContinueImport();
void CheckFileAge();
void OfferContourOptimiser(int forced);
void FitPlotWindow();
void ApplyPlotWindow(int fit);
// The operator zoomed or panned the plot: it shows `window` from now on
// (`fit` as ApplyPlotWindow's).
void ShowPlotWindow(const PlotWindow& window, int fit);
// The plot's replay button: one speed faster; returns the new speed (past 6
// the loader ends the replay at its next step).
int32_t SpeedUpSimulation();
double PlotGridStep(double width);
double RoundAxisStart(double value, double step);
// The view buttons movebtn and posbtn follow the homing state, unless the
// job-run panel is shown (the main window tells through the views).
void UpdatePositionButtons();
// The contour optimiser is offered for the loaded job's format and name.
bool OptimiserOffered();
int64_t JobFileAgeOf(const std::string& path);  // -1 when the file is missing

// The contour optimiser.
void RunContourOptimiser();
