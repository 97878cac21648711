// The graphics view's state and every rule that changes it: world windows and
// grid step of the three view kinds, zoom, pan, orbit, the mouse modes and the
// view buttons, and the results of pin and move-to-point. No OpenGL here: the
// widget (GraphicsView.h) draws from this state and feeds it the events, so
// all of it is checked without a display.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

#include "job/ZeroPoints.h"  // TheJobZeroPoints()

// The view kind is the view button's choice (TheJobZeroPoints().viewMode).
enum ViewKindValue { VIEW_JOB = 0, VIEW_WORKPIECE = 1, VIEW_MACHINE = 2 };

// Grid step for a span hi - lo: the first candidate giving 4 to 10 lines
// (job view: 1000 … 40, 30, 20 …; other kinds 1000 … 50, 20 …), else 0.
double GridStep(double hi, double lo);

struct Vec3 {
    double x, y, z;
};

// One successful pick: the point under the pointer in view and work coordinates.
struct PickResult {
    bool valid;
    Vec3 raw;    // view coordinates
    Vec3 point;  // work coordinates (mm)
};

// Speed-button looks the state decides (down = pressed in).
struct ViewButtons {
    bool zoomDown, ansichtDown, moveDown /*cbMove*/, posDown, movetoDown /*movebtn*/;
    bool scaleDown, orbitDown, orbitEnabled, zAxisDown, gridDown, drehenDown, zoomEnabled;
    bool renderRed;
    int drehenHint;  // text id of section 7: 54 top, 55 iso, 56 front, 57 side
};

class TGraphicsViewState {
public:
    TGraphicsViewState();

    // --- set-up and extents -------------------------------------------------
    void ResetViewState();
    // After a new work offset: the neutral view (the drawn job's Z extents
    // kept), orbit off and no mouse mode, the zoom button usable again.
    void ReturnToPlainInteraction();
    // The pin and move-to-point modes end (a click on the 2-D plot used them up).
    void EndPointModes();
    // After InitGraphicsView: neutral state plus the display switches from the
    // parameters the first time, from their working copies afterwards.
    void InitState();
    // When the view is freed: back to neutral, and the display switches reach
    // the parameter values when they were changed (ParamsChanged()).
    void FreeState();
    void CalcViewExtents();
    // drawn / first copy: maxX, minX, maxY, minY, maxZ, minZ (display units)
    void TakeJobExtents(const double drawn[6], const double firstCopy[6]);
    void GetObjectCenter();
    void SetWindowCentre(double xHigh, double xLow, double yHigh, double yLow);
    // The world window and decorations of the next frame.
    struct Frame {
        double world[6];  // maxX, minX, maxY, minY, maxZ, minZ for SetWorldWindow
        bool windowCentre;
        Vec3 gridOrigin;
        Vec3 axisCentre;
        bool drawWorkpiece, drawMachine;
        double workpiece[4], machine[4];  // x1, x2, y1, y2 (whole mm)
    };
    Frame FrameSetup() const;
    // The marker of the machine position (mm of the machine), already in view
    // coordinates, or false when it is not drawn in this orientation.
    bool MarkerPoint(double mx, double my, double mz, Vec3& p) const;
    // Whether a tick draws: false while busy, stopped, or skipped by NOGRAFIKECHTZ.
    bool TickDraws(bool machineBusy, bool startedMinimised, bool haveGl);

    // --- mouse ---------------------------------------------------------------
    void MouseDown(bool right, bool left, int x, int y, const PickResult& pick);
    // Returns false when the event changed nothing (no pick).
    bool MouseMove(int x, int y, int panelW, int panelH, double worldW, double worldH,
                   const PickResult& pick);
    enum UpResult { UP_NONE, UP_PIN, UP_ANGLE_POINT, UP_MOVE_TO };
    UpResult MouseUp();
    void Wheel(int delta);
    // The clicked point the last up-event of pin or move-to-point used (µm).
    int32_t upX = 0, upY = 0;

    // --- buttons -------------------------------------------------------------
    void VollBtn();
    void DrehenOben();
    void Orbit();
    void Scale();
    void PosBtn();
    void MoveBtn();
    void CbMove();
    void ZoomBtn();
    void BackColor();
    void Gitter();
    void ZAxis();
    void StartStopRender();
    // The view button's step (also run by pin, full view and the rotate
    // button): VIEW_JOB → WORKPIECE (when allowed) → MACHINE → JOB.
    void AdvanceViewKind(bool workpieceAllowed);
    // Set when a handler wants the job view rebuilt for a new view kind / zero.
    bool viewChangeRequested = false;

    // Pin result for a point in micrometres (the two-point measurement calls it too).
    void ApplyPickedZeroPoint(double x, double y);

    // --- state (the view's members) -------------------------------------------
    bool JobLoaded = false;
    bool GraphicsBusy = true;
    double ZoomFactor = 1.0;
    bool ZoomActive = false;
    double WheelStep = 0;
    double PanX = 0, PanY = 0;
    double OrbitAngleY = 0, OrbitAngleX = 0;
    bool OrbitMode = false, OrbitInterrupted = false, JobPanelShown = false;
    int ViewStep = 0;
    bool IsoView = false, FrontView = false, SideView = false;
    float TableRotation = 0;
    bool ZoomMode = false, MoveMode = false, PinMode = false, MoveToPointMode = false,
         MeasureMode = false;
    bool LeftButtonDown = false, RightButtonDown = false;
    bool PanStarted = false, OrbitDragStarted = false;
    double PanLast[2] = {0, 0}, DragLast[2] = {0, 0};  // (y, x)
    int HoverState = 0;
    bool MouseOutsideView = false;
    bool DarkBackground = true;
    bool GridVisible = true, AxisCrossVisible = false, ZAxisVisible = false;
    int AxisDisplayStep = 0;
    bool ViewSettingsLoaded = false;
    bool RenderStopped = false, Rendering = false;
    int RenderDivider = -1, RenderTickCount = 0;
    bool MarkerDrawn = false;
    double DrawnJobExtents[6] = {0, 0, 0, 0, 10.0, 10.0};
    double FirstCopyExtents[6] = {};
    double JobReferencePoint[2] = {};
    Vec3 ObjectCentre{}, WindowCentre{}, ViewCentre{};
    bool WindowView = false;
    double JobWindow[4] = {}, WorkpieceWindow[4] = {}, MachineWindow[4] = {};
    double HalfExtentX = 0, HalfExtentY = 0, HalfExtentZ = 0;
    double GridStepX = 0, GridStepY = 0;
    Vec3 GridOrigin{};
    double MeasureStart[2] = {}, MeasureEnd[2] = {};
    double MeasurePoint1[2] = {}, MeasurePoint2[2] = {};
    double MeasureDistance = 0;
    PickResult LastPick{};   // cleared when pin / move-to-point starts and on a failed pick
    ViewButtons buttons{};
    std::string readout;     // status-bar panel 6
    QString measureHint;     // hint of the view while measuring
    const char* cursor = "C_Arrow";

private:
    void NeutralState();
    void ShowModeCursor(bool orbitFirst);
    // Pin (true) or move-to-point mode on, every other mode and turn off.
    void EnterPointMode(bool pin);
};
