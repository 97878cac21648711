// The job's two views as the job model sees them: the preview builders that
// compile the job into one display list per tool, the 2-D plot drawing, the
// mouse modes of the plot with the conversions between the OpenGL view and the
// machine, and the tool buttons. The widgets (plot control, OpenGL object,
// tool buttons, status bar) belong to the main window, which installs them
// here; without them everything still runs and keeps its state, so the logic
// is checked without a display. The job loader knows none of this: it calls
// the few operations it needs through the hooks InstallJobPreview sets.
#pragma once

#include <QColor>
#include <cstdint>
#include <string>

#include "job/JobModel.h"

class TGlSink;
class TKoordinaten;

// A box of view extents in display units.
struct ViewBox {
    double minX, maxX, minY, maxY, minZ, maxZ;
    void Reset();  // minima +1,000,000, maxima -1,000,000
    void Add(double x, double y, double z);
    bool Empty() const { return maxX < minX; }
};

// Look of one colour button.
struct ToolButtonLook {
    QColor color;
    QColor fontColor;
    int bevel;  // 0 lowered, 2 raised
    bool enabled = true;
};
constexpr int TOOL_BUTTON_WERK0 = 0;       // index of werk0 in the looks
constexpr int TOOL_BUTTON_LEERWEGE = 11;   // index of CBLeerWege; werk1..werk10 are 1..10
constexpr int TOOL_BUTTON_COUNT = 12;

// Buttons of the view tool bar that a build enables or disables.
enum ViewButton {
    VB_DREHEN_OBEN, VB_ORBIT, VB_Z_AXIS, VB_ACENTER, VB_A90, VB_A100, VB_COUNT,
};

// The main window's view state that these Parts read and write.
struct JobViewState {
    uint8_t drawFlag[JOB_TOOL_FLAGS];  // the view draws list t only when set
    bool idlePaths;                    // CBLeerWege: pen-up moves drawn
    bool tool0;                        // werk0: tool-0 flag
    bool werk0Enabled;
    bool rebuildWanted;
    int toolPage;                      // 0, 10 or 20
    ViewBox all, penDown, firstCopy;   // display units
    double originShift[2];             // view origin shift in X and Y
    bool busy;                         // a build runs (wait cursor)
    bool jobPanelOpen;                 // the job-run panel is shown
    bool flatJob;                      // the pen-down box has no Z range
    bool viewButtonEnabled[VB_COUNT];
    int graphicsInterval;              // ms, of the graphics timer
    bool graphicsTimerEnabled;
    uint64_t vertexCount;              // of the last build
    std::string status[7];             // status-bar panels the builds write
    ToolButtonLook buttons[TOOL_BUTTON_COUNT];
};

// What changed, for the main window to show.
enum JobViewChange {
    JVC_STATUS,        // status-bar panels
    JVC_TOOL_BUTTONS,  // the twelve looks
    JVC_VIEW_BUTTONS,  // enabled view buttons
    JVC_TIMER,         // graphics timer interval / enabled
    JVC_EXTENTS,       // CalcViewExtents is due
    JVC_BUSY,          // busy flag (wait cursor)
    JVC_CLOSE_JOB,     // the window returns to its state without a job
    JVC_MOUSE_MODE,    // the plot's mouse mode changed (cursor, speed buttons)
};

// Hands the job loader the operations below that it calls (the rebuild, the
// tool buttons, the plot step and axes); the main window does it at start-up.
void InstallJobPreview();

// --- preview display lists ----------------------------------------------------
void RebuildJobView();
// The build on a worker thread, for a load: the walk of the job into lists of
// the worker's own runs off the GUI thread while the lists shown before stay;
// a timer of the GUI thread shows its progress and, when it is done, puts its
// lists in place of the shown ones and sets the view state. While it runs the
// job must not change: a change of the job on the GUI thread, another
// rebuild and closing the job stop it first. Without an application object
// it builds at once.
void StartJobViewBuild();
bool JobViewBuildRunning();
// Takes the finished build over (with `wait`, waits for it); false when none was finished.
bool FinishJobViewBuild(bool wait = false);
// Stops a build in flight and drops what it made; the shown lists stay.
void CancelJobViewBuild();
// Whether the loader's rebuilds go to the worker (the main window sets it).
void SetJobViewBuildInBackground(bool on);
void BuildJobLists2D();
void BuildJobListsZ();
void BuildJobLists3D();
void CollectDrillExtents();
int DrawDisk(double x, double y, double z, double r);
int DrawCircleOutline(double x, double y, double z, double r, float red, float green, float blue);
double DrillMarkRadius(double xmin, double xmax, double ymin, double ymax);
int PreviewRefreshInterval(uint64_t vertices);
// sX, sY, sZ of the builders and the plot: g_JobScale / data units per mm.
void PreviewScales(double& sx, double& sy, double& sz);
// A colour parameter (WF1..WF30: red low byte) as a colour.
QColor ToolColor(int tool);

// --- 2-D plot ------------------------------------------------------------------
// Puts TheJobLoader().plotAxes on the plot control (when the main window has one).
void ShowPlotAxes();
int DrawJobPreviewStep(int restart);
void DrawPlotMarkers();
void ZoomPreview(int op);
// Where the markers were last put (display units), for checks.
struct PlotMarkerState {
    double zeroX, zeroY, machineX, machineY;
    bool machineDrawn;
};

// --- plot mouse modes and view conversions --------------------------------------
enum PreviewMouseMode {
    PMM_NONE = 0, PMM_ZOOM = 1, PMM_PAN = 2, PMM_FIT = 3, PMM_SET_ZERO = 4, PMM_MOVE_TO = 5,
};
struct PreviewMouseState {
    int mode;             // PMM_NONE, PMM_ZOOM, PMM_PAN, PMM_SET_ZERO, PMM_MOVE_TO
    bool dragging;
    int startX, startY;   // plot pixels
    int endX, endY;       // last rubber-band end; (0, 0) none drawn yet
    int cursor;           // 0 default, 1 hand point, 2 size-all, 3 up arrow, 4 precision
};
void SetPreviewMouseMode(int m);
void PreviewMouseDown(int x, int y);
void PreviewMouseMove(int x, int y);
void PreviewMouseUp(int x, int y);
double ConvertViewX(double v);
double ConvertViewY(double v);
double ConvertViewZ(double v);
double MachineToViewX(double m);
double MachineToViewY(double m);
double MachineToViewZ(double m);

// The preview of the loaded job: the view state, the widgets it draws into and
// the plot's markers and mouse. Only the GUI thread touches it.
struct JobPreview {
    JobViewState view{};
    bool idlePathsDrawn = false;  // pen-up moves were drawn visibly
    bool listsReady = false;      // a build has finished; the main tick clears it after drawing
    // The widgets, installed by the main window (null: nothing is drawn there).
    TGlSink* gl = nullptr;
    TKoordinaten* plot = nullptr;
    // What changed, for the main window to show.
    void (*notify)(JobViewChange what) = nullptr;
    PlotMarkerState plotMarkers{};
    PreviewMouseState mouse{};
    // The graphics view's set-position mode (posbtn), which ConvertViewZ reads.
    bool pinMode = false;
};
JobPreview& TheJobPreview();

// --- tool buttons ------------------------------------------------------------------
void UpdateToolButtons();
void ClearToolButtons();
void ToggleToolEnabled(int n);
void CloseJob();
// Clears the view state to its start (tests and a new main window).
void ResetJobViewState();
