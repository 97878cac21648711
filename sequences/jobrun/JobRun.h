// The job run (program mode 7): streams the loaded job into the controller
// and steers it through start, stop, resume, restart and the end. The state
// machine is PlottenZustand; everything else reaches the run only through the
// operations declared here.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>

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

// --- values other parts set for the run or read from it ------------------------------
extern int32_t g_JobTool;           // the tool the job is using
extern int32_t g_StartFromKind;     // 1 percent, 2 line, 3/4 before the stop position
extern int32_t g_StartFromValue;    // hundredths of a percent, or a line, or lines
extern int32_t g_ProgramRepeatCount;
extern int32_t g_SentBlockCount;    // "E" lines of the run
extern bool g_JobCompleted;         // the last run reached its regular end
extern bool g_PrinterPaused;        // 3-D printer job paused by Weiter
extern bool g_OverrideResetPending; // OVRRESET 2: the first start after a file was opened
extern int32_t g_JobStopReason;     // 1 arc-good lost, 2 THC fault, 3 no contact
extern bool g_LaserMeasureCancelled;
extern int32_t g_JobProgressPercent;  // what the main window's progress field shows
extern int32_t g_ZCorrection;
extern int32_t g_ZCorrectionRequest;
extern int32_t g_ZCorrectionLastRequest;
extern bool g_ZCorrectionReleased;
extern uint32_t g_ZCorrectionTick;
extern bool g_ArcGoodAssigned, g_ArcGoodOn, g_ArcGoodSeen;
extern bool g_HwKey555, g_HwKey556;

