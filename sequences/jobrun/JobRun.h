// The job run (program mode 7): streams the loaded job into the controller
// and steers it through start, stop, resume, restart and the end. The state
// machine is PlottenZustand; everything else reaches the run only through the
// operations declared here.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/SpindleTool.h"

class JobPanel;
class JobPanelView;

// --- the mode ------------------------------------------------------------------
// One call per main tick while mode 7 is on top.
void PlottenZustand();
// The step watchdog: limit < 1 (or another state than last time) remembers the
// state and the time; otherwise, after more than `limit` ms in the same state,
// error 100 and the run re-synchronises (state 20), or continues its end path
// while it stops or ends.
void PlottenStepTimeout(int32_t limit);
// Registers the mode handler and the hooks through which core and the link
// reach the run (job tool for the length compensation, stop on the guard hood).
void InstallJobRun();
// The run's state as a fresh program has it (for tests).
void ResetJobRun();
// The current state number.
int32_t JobRunStateNumber();

// --- operations of the run ----------------------------------------------------------
void CancelJob();
void ResumeJob();     // "Weiter"
void RestartJob();    // "Neustart"
void RequestOverride(int32_t r);
int32_t GetOverrideRequest();
void SetOverrideRequest(int32_t r);
void JogFourthAxisHeld(int32_t direction);
int32_t GetJobPosition();
void ResetJobPosition();
int32_t GetJobElementCount();
int32_t GetJobElementLine(int32_t n);
void AdjustResumeZForToolLength(int32_t oldLength, int32_t newLength, int32_t tool);
int32_t GetJobTool();
int32_t GetCurrentTool();
// The tool in the spindle, for the run to change (the others read TheSpindleTool()).
SpindleTool& RunSpindleTool();
void SelectTool(int32_t n);
void SelectToolQuiet(int32_t n);
void ShowJobProgress(int32_t done, int32_t total);
void SetJobProgressText(const QString& text);
// request 1..8 sets job bit n, -1..-8 clears it, 0 clears all, 1000 keeps only
// bit 7, 999 changes nothing; with `send` a change goes out as "A%02X".
uint8_t SetJobOutputBit(int32_t request, bool send);
uint8_t JobOutputByte();
// Walks the job up to element n (-2: all); walk 0 counts (2-D), 1 counts with
// the state of the 2-D formats, 3 is the 3-D walk. Returns the count.
int32_t ScanJobElements(int32_t n, int32_t walk, bool replay);
int32_t LaserPowerFromPercent(int32_t percent);
void FreePlasmaMacros();
void BuildPlasmaMacros();
void BuildToolChangeMacros();
void SetPlotPanelFirstButton(bool on);
bool IsCutPassSelected(int32_t tool);
void WaitAfterSpindleOn();
int32_t JobAngleHelper(int32_t dx, int32_t dy);
int32_t LimitAxisSpeedRatio(int32_t dx, int32_t dy, int32_t dz, int32_t maxX, int32_t maxY,
                            int32_t maxZ, int32_t vX, int32_t vY, int32_t vZ);
void UpdatePlotPanel();
void EnableMainWindowControls(bool on);
void CloseJobMessage();
// Called by the main window's key timer: keys and one controller message.
void PollJobKeys();

// --- what the windows and the keys hand the run --------------------------------------
// Where the next run starts, set by a start before it pushes mode 7: kind 0
// from the beginning, 1 at value hundredths of a percent, 2 at line value, 3/4
// value percent or lines before the stop position. The run forgets it once it
// has started from there.
void StartJobFrom(int32_t kind, int32_t value);
int32_t JobStartFromKind();
int32_t JobStartFromValue();
// How many times the program repeats after this run (PRGW, taken at a start).
void SetJobRepeats(int32_t count);
int32_t JobRepeatsLeft();
// A job file was opened: the first start after it resets the overrides (OVRRESET 2).
void NoteJobFileOpened();
// A 3-D printer job paused by the panel's Weiter: stopped with its position
// kept, and started over from there by the next Weiter. Taking the pause ends it.
void PausePrinterJob();
bool TakePrinterPause();
bool PrinterJobPaused();
// The torch height keys of the keypad, 555 (up) and 556 (down), held.
void SetTorchKeyHeld(int32_t key, bool held);
bool TorchKeyHeld(int32_t key);

// --- the run's own state ---------------------------------------------------------------
struct JobRunWork;  // the stepping state (JobRunState.h)

// Program mode 7's state. The values other parts set for the run or read from
// it are plain members; the stepping state is private to the run's files.
class JobRunMode {
public:
    JobRunMode();
    ~JobRunMode();
    JobRunMode(const JobRunMode&) = delete;
    JobRunMode& operator=(const JobRunMode&) = delete;

    int32_t jobTool = 0;            // the tool the job is using
    int32_t sentBlockCount = 0;     // "E" lines of the run
    bool jobCompleted = false;      // the last run reached its regular end
    int32_t jobStopReason = 0;      // 1 arc-good lost, 2 THC fault, 3 no contact
    bool laserMeasureCancelled = false;
    int32_t jobProgressPercent = 0;  // what the main window's progress field shows
    int32_t zCorrection = 0;
    int32_t zCorrectionRequest = 0;
    int32_t zCorrectionLastRequest = 0;
    bool zCorrectionReleased = false;
    uint32_t zCorrectionTick = 0;
    bool arcGoodAssigned = false, arcGoodOn = false, arcGoodSeen = false;
    JobPanel* panel = nullptr;      // the panel of the running job; null while none exists

    JobRunWork& work() { return *work_; }

private:
    std::unique_ptr<JobRunWork> work_;
};

// The program's job run.
JobRunMode& TheJobRun();

