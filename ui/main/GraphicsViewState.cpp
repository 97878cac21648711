/*
 * Turns button presses and mouse events into the view's state (angles, pan, zoom, modes, cursor,
 * button looks) and works out from it the numbers a frame needs; nothing is drawn here.
 * TakeJobExtents has to come before CalcViewExtents, whose windows FrameSetup then reads. The kind
 * of view is not a member: it is shared through TheJobZeroPoints().viewMode, which SetJobViewMode
 * changes. GraphicsBusy holds off TickDraws, and several methods return with it still set. Where a
 * handler needs the job view rebuilt it sets viewChangeRequested and leaves the work to its
 * caller.
 */
#include "GraphicsViewState.h"

#include <QStringLiteral>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/MachineStatusView.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/PositionMove.h"
#include "core/Settings.h"
#include "core/PreviewState.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/ZeroPoint.h"
#include "core/UnitConvert.h"
#include "core/WorkOffsets.h"
#include "ui/preview/JobView.h"

// Picks the coarsest step that cuts the span into 4 to 10 whole cells. With the job list a span of
// 170 gives 3 cells at 50 and 4 at 40, so 40 is returned; the other list has no 40 or 30 and gives
// 20, with 8 cells.
double GridStep(double hi, double lo)
{
    static const double job[] = {1000, 500, 200, 100, 50, 40, 30, 20, 10, 5,
                                 2,    1,   0.5, 0.2, 0.1, 0.05, 0.02, 0.01};
    static const double other[] = {1000, 500, 200, 100, 50, 20, 10, 5,
                                   2,    1,   0.5, 0.2, 0.1, 0.05, 0.02, 0.01};
    const double span = hi - lo;
    auto pick = [span](const double* list, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            // Truncation counts whole cells, so a last partial one is ignored: a span of 310 at
            // step 50 is 6.2, taken as 6.
            const double c = std::trunc(span * (1.0 / list[i]));
            if (c >= 4 && c <= 10)
                return list[i];
        }
        // No step fits when the span is zero, negative, 11000 or more, or smaller than about 0.04.
        // CalcViewExtents passes this 0 on as the grid step.
        return 0.0;
    };
    return TheJobZeroPoints().viewMode >= 1 ? pick(other, std::size(other)) : pick(job, std::size(job));
}

TGraphicsViewState::TGraphicsViewState() { NeutralState(); }

// Overwrites the job's Z extents with 10, so a caller that still needs the real ones must save
// them first. MoveMode, MoveToPointMode, the button looks and GraphicsBusy are left alone.
void TGraphicsViewState::NeutralState()
{
    DrawnJobExtents[4] = DrawnJobExtents[5] = 10.0;
    ZoomFactor = 1.0;
    PanX = PanY = OrbitAngleX = OrbitAngleY = 0;
    TableRotation = 0;
    OrbitMode = SideView = IsoView = FrontView = ZoomActive = false;
    WheelStep = 0;
    ZoomMode = PinMode = false;
}

// Returns with GraphicsBusy set, so TickDraws refuses frames until something else clears it.
void TGraphicsViewState::ResetViewState()
{
    GraphicsBusy = true;
    NeutralState();
}

// Drops the interaction modes and releases their buttons while the loaded job stays as it is. Like
// ResetViewState it leaves GraphicsBusy set.
void TGraphicsViewState::ReturnToPlainInteraction()
{
    // NeutralState below replaces both Z extents with 10; without these copies the depth of the
    // loaded job would be lost.
    const double zMax = DrawnJobExtents[4], zMin = DrawnJobExtents[5];
    GraphicsBusy = true;
    NeutralState();
    DrawnJobExtents[4] = zMax;
    DrawnJobExtents[5] = zMin;
    OrbitMode = false;
    // MarkerPoint treats OrbitInterrupted like a running orbit, so the flag has to survive as long
    // as the job panel is shown.
    if (!JobPanelShown)
        OrbitInterrupted = false;
    MoveMode = MoveToPointMode = PinMode = ZoomMode = false;
    buttons.moveDown = buttons.posDown = buttons.movetoDown = buttons.zoomDown = false;
    buttons.drehenDown = buttons.orbitDown = false;
    buttons.zoomEnabled = true;
    cursor = "C_Arrow";
}

void TGraphicsViewState::InitState()
{
    GraphicsBusy = true;
    DarkBackground = true;
    SetJobViewMode(VIEW_JOB);
    NeutralState();
    buttons.zoomDown = buttons.ansichtDown = false;
    buttons.gridDown = Param(P_GRID) == 0;
    OrbitDragStarted = false;
    MarkerDrawn = false;
    buttons.drehenDown = false;
    ViewStep = 0;
    buttons.drehenHint = 54;
    const ParamEntry& bg = ParamTable[P_BACKGRND];
    const ParamEntry& grid = ParamTable[P_GRID];
    const ParamEntry& axis = ParamTable[P_SHOWAXIS];
    // The working copies are filled from the stored values once. Later calls keep what the user
    // has toggled since then.
    if (!ViewSettingsLoaded) {
        ViewSettingsLoaded = true;
        ChangeSettings().Working(P_BACKGRND, bg.value);
        ChangeSettings().Working(P_GRID, grid.value);
        ChangeSettings().Working(P_SHOWAXIS, axis.value);
    }
    // From the working copies, which the toggles below leave as they found them.
    const int32_t wBg = bg.working, wGrid = grid.working, wAxis = axis.working;
    // The members are set to the opposite of what is wanted, because the handler called next flips
    // them. A working value of 1 makes DarkBackground true, BackColor turns it false and writes 1
    // again.
    DarkBackground = wBg != 0;
    BackColor();
    GridVisible = wGrid != 0;
    Gitter();
    // ZAxis counts up before it acts, so the working value is the step before the wanted one: 1
    // becomes step 2, cross and Z axis visible, and 1 is written back.
    AxisDisplayStep = wAxis;
    ZAxis();
}

// Puts the view back to its start and makes the toggled display settings permanent. GraphicsBusy
// stays set, so no tick draws a view that is gone.
void TGraphicsViewState::FreeState()
{
    GraphicsBusy = true;
    JobLoaded = false;
    SetJobViewMode(VIEW_JOB);
    PanX = PanY = OrbitAngleX = OrbitAngleY = 0;
    ZoomFactor = 1.0;
    TableRotation = 0;
    SideView = FrontView = ZoomActive = false;
    WheelStep = 0;
    buttons.zoomDown = false;
    OrbitMode = OrbitDragStarted = false;
    MoveToPointMode = PinMode = false;
    buttons.orbitDown = false;
    buttons.orbitEnabled = true;
    ZoomMode = false;
    buttons.zoomEnabled = true;
    buttons.drehenDown = false;
    ViewStep = 0;
    bool changed = false;
    // The toggles touch the working copies alone; here they are compared with the stored values,
    // so that Changed() is called once, and not at all when nothing differs.
    for (int idx : {P_BACKGRND, P_GRID, P_SHOWAXIS})
        changed = changed || ParamTable[idx].working != ParamTable[idx].value;
    if (changed) {
        for (int idx : {P_BACKGRND, P_GRID, P_SHOWAXIS})
            ChangeSettings().Value(idx, ParamTable[idx].working);
        ChangeSettings().Changed();
    }
}

// Both arrays hold six values as high and low pairs for X, Y and Z. The drawn extents size the job
// window, those of the first copy place the grid origin; CalcViewExtents must run afterwards for
// the window to follow.
void TGraphicsViewState::TakeJobExtents(const double drawn[6], const double firstCopy[6])
{
    std::copy(drawn, drawn + 6, DrawnJobExtents);
    std::copy(firstCopy, firstCopy + 6, FirstCopyExtents);
}

// Refreshes the window of the current view kind and leaves the other two as they were, so it has
// to run again after the view mode changes.
void TGraphicsViewState::CalcViewExtents()
{
    // Whole units after dividing by 1000, and the tenths added as margin are integer divisions
    // too: 1234567 becomes 1234, and its margin 123.
    auto m = [](int idx) { return int32_t(Param(idx) / 1000); };
    double step = 0;
    if (TheJobZeroPoints().viewMode == VIEW_WORKPIECE) {
        WorkpieceWindow[0] = m(P_MX) + m(P_MX) / 10;
        WorkpieceWindow[1] = m(P_NX) - m(P_NX) / 10;
        WorkpieceWindow[2] = m(P_MY) + m(P_MY) / 10;
        WorkpieceWindow[3] = m(P_NY) - m(P_NY) / 10;
        step = GridStep(WorkpieceWindow[0], WorkpieceWindow[1]);
    } else if (TheJobZeroPoints().viewMode == VIEW_MACHINE) {
        const double margin = 0.1 * std::abs(m(P_ABNX));
        MachineWindow[0] = m(P_ABMX) + m(P_ABMX) / 10;
        MachineWindow[1] = m(P_ABNX) - margin;
        MachineWindow[2] = m(P_ABMY) + m(P_ABMY) / 10;
        MachineWindow[3] = m(P_ABNY) - margin;
        step = GridStep(MachineWindow[0], MachineWindow[1]);
    } else {
        const double* d = DrawnJobExtents;
        // A thirtieth of the edge's own coordinate is the margin, so an edge at 0 gets none: X
        // from 0 to 300 gives a window from 0 to 310 and a HalfExtentX of 155.
        JobWindow[0] = d[0] + d[0] / 30;
        JobWindow[1] = d[1] - std::fabs(d[1]) / 30;
        JobWindow[2] = d[2] + d[2] / 30;
        JobWindow[3] = d[3] - std::fabs(d[3]) / 30;
        HalfExtentX = std::fabs(JobWindow[1] - JobWindow[0]) / 2;
        HalfExtentY = std::fabs(JobWindow[3] - JobWindow[2]) / 2;
        HalfExtentZ = (std::fabs(d[4]) + std::fabs(d[5])) / 2;
        // The axis reaching farthest from 0 decides the grid step for both directions, and a tie
        // goes to Y. With X up to 300 and Y up to 150 the X window of 310 is used, which gives a
        // step of 50.
        if (std::max(std::fabs(d[0]), std::fabs(d[1])) <= std::max(std::fabs(d[2]), std::fabs(d[3])))
            step = GridStep(JobWindow[2], JobWindow[3]);
        else
            step = GridStep(JobWindow[0], JobWindow[1]);
    }
    GridStepX = GridStepY = step;
}

// MarkerPoint reads the centre stored here, so this has to be called again after new extents have
// been taken.
void TGraphicsViewState::GetObjectCenter()
{
    const double* d = DrawnJobExtents;
    ObjectCentre = {(d[0] + d[1]) / 2, (d[2] + d[3]) / 2, (d[4] + d[5]) / 2};
}

void TGraphicsViewState::SetWindowCentre(double xHigh, double xLow, double yHigh, double yLow)
{
    WindowCentre = {(xHigh + xLow) / 2, (yHigh + yLow) / 2, 0};
}

// Collects what a frame needs without changing any state. The ranges are stored high before low
// for each axis, and lengths are in thousandths of the parameter units.
TGraphicsViewState::Frame TGraphicsViewState::FrameSetup() const
{
    Frame f{};
    // The depth range grows with the zoom factor in the job and machine views; the workpiece view
    // uses a fixed range of 1 to -1.
    const double hz = HalfExtentZ * ZoomFactor;
    if (TheJobZeroPoints().viewMode == VIEW_WORKPIECE) {
        const double* w = WorkpieceWindow;
        const double v[6] = {w[0], w[1], w[2], w[3], 1.0, -1.0};
        std::copy(v, v + 6, f.world);
    } else if (TheJobZeroPoints().viewMode == VIEW_MACHINE) {
        const double* w = MachineWindow;
        const double v[6] = {w[0], w[1], w[2], w[3], hz, -hz};
        std::copy(v, v + 6, f.world);
    } else {
        // The job view is centred on 0, so half extents are enough here, while the other two views
        // use real coordinates.
        const double v[6] = {HalfExtentX, -HalfExtentX, HalfExtentY, -HalfExtentY, hz, -hz};
        std::copy(v, v + 6, f.world);
    }
    f.windowCentre = WindowView;
    const double ux = Param(P_UX) * 0.001, uy = Param(P_UY) * 0.001, uz = Param(P_UZ) * 0.001;
    // The stored origin stands when P_NP has a value the switch does not know, and its z is kept
    // in all job view cases.
    Vec3 g = GridOrigin;
    if (TheJobZeroPoints().viewMode >= 1) {
        g = {ux, uy, uz};
    } else {
        const double* c = FirstCopyExtents;  // maxX, minX, maxY, minY
        // P_NP picks the origin on the first copy: 0 is low X and low Y, 3 high X and low Y, 4
        // high X and middle Y, 5 low X and high Y. 1 takes the job's reference point and 2 the
        // plain 0.
        switch (Param(P_NP)) {
        case 0: g.x = c[1], g.y = c[3]; break;
        case 1: g.x = JobReferencePoint[0], g.y = JobReferencePoint[1]; break;
        case 2: g.x = 0, g.y = 0; break;
        case 3: g.x = c[0], g.y = c[3]; break;
        case 4: g.x = c[0], g.y = (c[2] + c[3]) / 2; break;
        case 5: g.x = c[1], g.y = c[2]; break;
        default: break;
        }
    }
    f.gridOrigin = g;
    // When viewMode is 1 or more, g is the zero point itself, so x and y come out as 0 here.
    f.axisCentre = {g.x - ux, g.y - uy, -uz};
    auto mm = [](int idx) { return std::trunc(Param(idx) / 1000.0); };
    f.workpiece[0] = mm(P_MX), f.workpiece[1] = mm(P_NX);
    f.workpiece[2] = mm(P_MY), f.workpiece[3] = mm(P_NY);
    f.machine[0] = mm(P_ABMX), f.machine[1] = mm(P_ABNX);
    f.machine[2] = mm(P_ABMY), f.machine[3] = mm(P_ABNY);
    // The machine view shows the workpiece area as well, but just when P_AD is 1.
    f.drawWorkpiece = TheJobZeroPoints().viewMode == VIEW_WORKPIECE || (TheJobZeroPoints().viewMode == VIEW_MACHINE && Param(P_AD) == 1);
    f.drawMachine = TheJobZeroPoints().viewMode == VIEW_MACHINE;
    return f;
}

// Converts a machine position to view coordinates. p is filled in even when the result is false,
// so the caller must go by the result and not by p.
bool TGraphicsViewState::MarkerPoint(double mx, double my, double mz, Vec3& p) const
{
    if (TheJobZeroPoints().viewMode == VIEW_JOB) {
        if (Param(P_USEMULTIPLE0)) {
            const int np = Param(P_NP);
            // The sign tests amount to the absolute value of the object centre. With ViewCentre.x
            // 100 and ox 40 or -40, P_NP 0 takes 60 off mx and P_NP 3 takes 140 off; Y uses the
            // difference in both cases.
            const double ox = ObjectCentre.x, oy = ObjectCentre.y;
            if (np == 0)
                mx -= ox > 0 ? ViewCentre.x - ox : ViewCentre.x + ox;
            else if (np == 3)
                mx -= ox > 0 ? ViewCentre.x + ox : ViewCentre.x - ox;
            if (np == 0 || np == 3)
                my -= oy > 0 ? ViewCentre.y - oy : ViewCentre.y + oy;
        }
        p = {MachineToViewX(mx), MachineToViewY(my), -MachineToViewZ(mz)};
        if (FrontView || OrbitMode || OrbitInterrupted)
            return true;
    } else {
        p = {LengthToDisplay(mx), LengthToDisplay(my), -LengthToDisplay(mz)};
        if (FrontView)
            return true;
    }
    // The isometric and side views need both angles to differ from 0. DrehenOben sets such angles
    // for both of them, 45 and -32.6 or 90 and -90.
    if (IsoView || SideView)
        return OrbitAngleX != 0 && OrbitAngleY != 0;
    // Seen from above, the height is dropped so that the marker lies in the plane of the drawing.
    p.z = 0;
    return true;
}

// Decides whether a timer tick may draw. It changes the tick counter, so it should be asked once
// per tick.
bool TGraphicsViewState::TickDraws(bool machineBusy, bool startedMinimised, bool haveGl)
{
    const bool slow = Param(P_NOGRAFIKECHTZ) != 0;
    if ((slow && machineBusy) || GraphicsBusy || RenderStopped || Rendering || startedMinimised ||
        !haveGl)
        return false;
    if (slow) {
        // A negative divider means not set yet. With 5, four ticks are refused and the fifth
        // draws, its count going back to 0; ticks refused by the test above are not counted.
        if (RenderDivider < 0)
            RenderDivider = 5;
        ++RenderTickCount;
        if (RenderTickCount < RenderDivider)
            return false;
        RenderTickCount %= RenderDivider;
    }
    return true;
}

// --- mouse -------------------------------------------------------------------------

void TGraphicsViewState::ShowModeCursor(bool orbitFirst)
{
    // While the mouse moves, orbit goes first and the cursor stays as it was when no mode is on.
    // After a right-button release zoom goes first and the arrow is the fallback.
    if (orbitFirst) {
        if (OrbitMode && !JobPanelShown) cursor = "C_Move2";
        else if (PinMode) cursor = "PinNadel";
        else if (MoveToPointMode) cursor = "C_Precision";
        else if (ZoomMode) cursor = "C_Zoom1";
        else if (MoveMode) cursor = "C_Move1";
        return;
    }
    if (ZoomMode) cursor = "C_Zoom1";
    else if (MoveMode) cursor = "C_Move1";
    else if (OrbitMode) cursor = "C_Move2";
    else if (MoveToPointMode) cursor = "C_Precision";
    else if (PinMode) cursor = "PinNadel";
    else cursor = "C_Arrow";
}

// The right button starts a pan and ends zoom, move and orbit mode. Pin and move-to-point mode
// survive, so the user can shift the view and then still pick a point.
void TGraphicsViewState::MouseDown(bool right, bool left, int x, int y, const PickResult& pick)
{
    ProtocolLog(QStringLiteral("Mausklick Down in Grafik"));
    if (right) {
        RightButtonDown = true;
        cursor = "C_Move1";
        buttons.zoomDown = false;
        ZoomMode = false;
        buttons.moveDown = false;
        MoveMode = false;
        OrbitMode = false;
        buttons.orbitDown = false;
    } else if (left) {
        LeftButtonDown = true;
        if (OrbitMode) {
            // The last drag position is kept as y first, then x, here and in PanLast. Storing it
            // on the press keeps the first orbit move from jumping.
            DragLast[0] = y, DragLast[1] = x;
            OrbitDragStarted = true;
        }
        if (MeasureMode) {
            LastPick = pick;
            // Both ends start at the same point, so the measured line has no length until the
            // mouse moves. A press beside the job keeps the earlier points.
            if (pick.valid) {
                MeasurePoint1[0] = pick.point.x, MeasurePoint1[1] = pick.point.y;
                MeasureStart[0] = pick.raw.x, MeasureStart[1] = pick.raw.y;
                std::copy(MeasurePoint1, MeasurePoint1 + 2, MeasurePoint2);
                std::copy(MeasureStart, MeasureStart + 2, MeasureEnd);
            }
        }
    }
}

// Updates the read-out and then pans, zooms or orbits, depending on button and mode. False means
// that the move was ignored: the mouse is outside the view or there is no valid pick.
bool TGraphicsViewState::MouseMove(int x, int y, int panelW, int panelH, double worldW,
                                   double worldH, const PickResult& pick)
{
    if (MouseOutsideView)
        return false;
    HoverState = 3;
    if (!RightButtonDown)
        ShowModeCursor(true);
    // Keeps TickDraws from drawing a half-updated state; both ways out below must clear it again.
    GraphicsBusy = true;
    if (!pick.valid) {
        // Forgetting the pick makes a release at this place set no zero point and start no move.
        LastPick = PickResult{};
        GraphicsBusy = false;
        return false;
    }
    LastPick = pick;
    if (MeasureMode && LeftButtonDown) {
        MeasurePoint2[0] = pick.point.x, MeasurePoint2[1] = pick.point.y;
        MeasureEnd[0] = pick.raw.x, MeasureEnd[1] = pick.raw.y;
        MeasureDistance = std::hypot(MeasurePoint2[0] - MeasurePoint1[0],
                                     MeasurePoint2[1] - MeasurePoint1[1]);
    }
    char buf[256];
    const bool multi = Param(P_USEMULTIPLE0) != 0;
    // With multiple zero points in use, the second group of coordinates is relative to the current
    // one of them, otherwise to P_UX, P_UY and P_UZ.
    const double zx = (multi ? CurrentZero().x : Param(P_UX)) * 0.001;
    const double zy = (multi ? CurrentZero().y : Param(P_UY)) * 0.001;
    const double zz = (multi ? CurrentZero().z : Param(P_UZ)) * 0.001;
    const Vec3& p = pick.point;
    if (FrontView || SideView) {
        std::snprintf(buf, sizeof buf,
                      "X%5.3f : Y%5.3f  : Z%5.3f |  X%5.3f : Y%5.3f : Z%5.3f  |   GX%6.1f : GY%6.1f",
                      p.x, p.y, p.z, p.x - zx, p.y - zy, p.z - zz, GridStepX, GridStepY);
        readout = buf;
    } else if (OrbitMode || IsoView) {
        readout.clear();
    } else {
        const double ux = MeasureMode ? Param(P_UX) * 0.001 : zx;
        const double uy = MeasureMode ? Param(P_UY) * 0.001 : zy;
        std::snprintf(buf, sizeof buf, "X%5.3f : Y%5.3f  |  X%5.3f : Y%5.3f   |   GX%6.1f : GY%6.1f",
                      p.x, p.y, p.x - ux, p.y - uy, GridStepX, GridStepY);
        readout = buf;
        if (MeasureMode)
            measureHint = QString::asprintf("D: %6.3f", MeasureDistance);
    }
    // A left drag in move mode counts as a right drag from here on, so MouseUp takes its
    // right-button branch and restores the mode's cursor.
    if (RightButtonDown || (MoveMode && LeftButtonDown)) {
        RightButtonDown = true;
        cursor = "C_Move1";
        // The first move merely notes the position, which makes its dx and dy 0.
        if (!PanStarted) {
            PanLast[0] = y, PanLast[1] = x;
            PanStarted = true;
        }
        const double dy = std::trunc(y - PanLast[0]), dx = std::trunc(x - PanLast[1]);
        PanLast[0] = y, PanLast[1] = x;
        const double s = panelW > panelH ? panelH : panelW;
        // A collapsed world window would divide by zero: such a pan is dropped.
        if (worldW != 0 && worldH != 0 && s != 0) {
            // Pixels per world unit, from the shorter panel side; sy is negative because pixel
            // rows count downwards. An 800 by 600 panel with a world width of 300 gives 2, or 4 at
            // zoom factor 2, so dragging 40 pixels right adds 10 to PanX.
            double sx = s / worldW, sy = -s / worldH;
            if (ZoomFactor != 0)
                sx *= ZoomFactor, sy *= ZoomFactor;
            if (dx != 0)
                PanX += dx / sx;
            if (dy != 0)
                PanY += dy / sy;
        }
    }
    if (LeftButtonDown && ZoomMode) {
        ZoomActive = true;
        const double dx = std::trunc(x - DragLast[1]);
        // The direction alone counts, so each move event changes the factor by 0.1 however far it
        // went. The limit is tested before the step, which lets the factor end up to 0.1 beyond 15
        // or below 0.3.
        if (dx < 0) {
            if (ZoomFactor <= 15.0)
                WheelStep = 1.0, ZoomFactor += 0.1;
            else
                WheelStep = 0.0;
        } else if (dx > 0) {
            if (ZoomFactor >= 0.3)
                WheelStep = 1.0, ZoomFactor -= 0.1;
            else
                WheelStep = 0.0;
        }
        DragLast[0] = y, DragLast[1] = x;
    }
    if (OrbitMode && LeftButtonDown) {
        // Reached when orbit mode was switched on after the button went down: the drag then starts
        // here, with both angles at 0.
        if (!OrbitDragStarted) {
            DragLast[0] = y, DragLast[1] = x;
            OrbitDragStarted = true;
            OrbitAngleX = OrbitAngleY = 0;
        }
        const double dy = std::trunc(y - DragLast[0]), dx = std::trunc(x - DragLast[1]);
        if (dy > 0) OrbitAngleX -= 0.2;
        if (dy < 0) OrbitAngleX += 0.2;
        if (dx > 0) OrbitAngleY -= 0.2;
        if (dx < 0) OrbitAngleY += 0.2;
        // One degree of angle per pixel, with the 0.2 above as a slight turn about the other
        // angle. For dx 10 and dy 0, OrbitAngleX grows by 10 and OrbitAngleY falls by 0.2.
        OrbitAngleY += dy;
        OrbitAngleX += dx;
        DragLast[0] = y, DragLast[1] = x;
    }
    GraphicsBusy = false;
    return true;
}

// Ends a drag or completes a pick, and tells the caller through the result what is left to do with
// upX and upY. The right button is tested first, so the end of a pan never counts as a pick.
TGraphicsViewState::UpResult TGraphicsViewState::MouseUp()
{
    ProtocolLog(QStringLiteral("Mausklick Up in Grafik"));
    UpResult result = UP_NONE;
    if (RightButtonDown) {
        ShowModeCursor(false);
    } else if (PinMode) {
        // Without a valid pick nothing is set, yet pin mode still ends below.
        if (LastPick.valid) {
            const double x = 1000 * ConvertViewX(LastPick.raw.x);
            const double y = 1000 * ConvertViewY(LastPick.raw.y);
            upX = int32_t(std::trunc(x));
            upY = int32_t(std::trunc(y));
            // In these two steps the picked point goes to the angle measurement and the zero point
            // stays untouched.
            if (TheModes().angleScalingStep == 98 || TheModes().angleScalingStep == 99) {
                result = UP_ANGLE_POINT;
            } else {
                ApplyPickedZeroPoint(x, y);
                SetJobViewMode(VIEW_MACHINE);
                viewChangeRequested = true;
                result = UP_PIN;
            }
        }
        buttons.posDown = false;
        PinMode = false;
        cursor = "C_Arrow";
    } else if (MoveToPointMode) {
        if (LastPick.valid) {
            const double x = 1000 * ConvertViewX(LastPick.raw.x);
            const double y = 1000 * ConvertViewY(LastPick.raw.y);
            upX = int32_t(std::trunc(x));
            upY = int32_t(std::trunc(y));
            // An unreferenced machine gets no move, but the mode ends all the same. The target is
            // set before the mode is pushed, so it is there when that mode starts.
            if (TheMachineState().machineReferenced) {
                AimPositionMoveAt(upX, upY);
                Zustand(ZUSTAND_PUSH, MODE_MOVE_TO_POSITION);
                result = UP_MOVE_TO;
            }
        }
        SetPreviewMouseMode(0);
        MoveToPointMode = false;
        buttons.movetoDown = false;
        MarkPreviewStale();
        cursor = "C_Arrow";
    }
    // Both button flags are cleared whichever button was released.
    LeftButtonDown = RightButtonDown = PanStarted = OrbitDragStarted = false;
    return result;
}

// Shifts the zero point by the distance between the live position and the picked point. With a
// live X of 50000, a pick at 20000 and an old zero of 1000, the new P_UX is 31000.
void TGraphicsViewState::ApplyPickedZeroPoint(double x, double y)
{
    const int32_t oldX = Param(P_UX), oldY = Param(P_UY);
    ChangeSettings().Value(P_UX, int32_t(std::trunc(TheMachineStatus().livePosX - x + oldX)));
    ChangeSettings().Value(P_UY, int32_t(std::trunc(TheMachineStatus().livePosY - y + oldY)));
    // This comes after the new P_UX and P_UY are set; the job is reloaded because its copies may
    // use the zero point just stored.
    if (Param(P_USEMULTIPLE0)) {
        StoreNullpunkt(TheWorkOffsets().selectedZeroPoint);
        RequestJobReload();
    }
    LogParameterChange(P_UX, oldX, Param(P_UX));
    LogParameterChange(P_UY, oldY, Param(P_UY));
    ChangeSettings().Changed();
    SetPreviewMouseMode(0);
    MarkZeroPointChanged();
    buttons.posDown = false;
    PinMode = false;
    cursor = "C_Arrow";
}

// Each call steps the zoom by 0.1 whatever the size of delta, so 120 and 240 have the same effect.
// Pin and move-to-point mode stay on.
void TGraphicsViewState::Wheel(int delta)
{
    cursor = "C_Zoom1";
    GraphicsBusy = true;
    ZoomActive = true;
    buttons.zoomDown = false;
    ZoomMode = false;
    buttons.moveDown = false;
    MoveMode = false;
    OrbitMode = false;
    buttons.orbitDown = false;
    GetObjectCenter();
    if (delta > 0) {
        if (ZoomFactor <= 15.0)
            WheelStep = 1.0, ZoomFactor += 0.1;
        else
            WheelStep = 0.0;
    } else if (delta < 0) {
        if (ZoomFactor >= 0.3)
            WheelStep = 1.0, ZoomFactor -= 0.1;
        else
            WheelStep = 0.0;
    }
    GraphicsBusy = false;
}

// --- buttons ------------------------------------------------------------------------

void TGraphicsViewState::AdvanceViewKind(bool workpieceAllowed)
{
    // Stays set on return, so no tick draws before the caller has rebuilt the view.
    GraphicsBusy = true;
    ZoomFactor = 1.0;
    PanX = PanY = OrbitAngleX = OrbitAngleY = 0;
    TableRotation = 0;
    OrbitMode = ZoomMode = MoveMode = false;
    IsoView = FrontView = SideView = false;
    ViewStep = 0;
    buttons.drehenHint = 54;
    buttons.zoomDown = buttons.orbitDown = buttons.moveDown = false;
    // The order is job, workpiece, machine and back to job; without permission for the workpiece
    // view, job goes straight to machine.
    if (TheJobZeroPoints().viewMode == VIEW_JOB)
        SetJobViewMode(workpieceAllowed ? VIEW_WORKPIECE : VIEW_MACHINE);
    else if (TheJobZeroPoints().viewMode == VIEW_WORKPIECE)
        SetJobViewMode(VIEW_MACHINE);
    else
        SetJobViewMode(VIEW_JOB);
    // Derived from the mode just chosen, so it must follow SetJobViewMode.
    WindowView = TheJobZeroPoints().viewMode >= 1;
    buttons.ansichtDown = TheJobZeroPoints().viewMode == VIEW_WORKPIECE;
}

void TGraphicsViewState::VollBtn()
{
    GraphicsBusy = true;
    PanX = PanY = OrbitAngleX = OrbitAngleY = 0;
    if (!JobPanelShown)
        OrbitInterrupted = false;
    OrbitDragStarted = false;
    ZoomFactor = 1.0;
    TableRotation = 0;
    ZoomActive = false;
    WheelStep = 0;
    buttons.moveDown = buttons.posDown = buttons.movetoDown = buttons.zoomDown = false;
    buttons.drehenDown = false;
    IsoView = FrontView = SideView = false;
    OrbitMode = MoveToPointMode = PinMode = ZoomMode = MoveMode = false;
    LastPick = PickResult{};
    buttons.zoomEnabled = true;
    ViewStep = 0;
    cursor = "C_Arrow";
    // Outside the job view a rebuild is requested and GraphicsBusy stays set until then; the job
    // view needs none and may draw at once.
    if (TheJobZeroPoints().viewMode >= 1) {
        SetJobViewMode(VIEW_MACHINE);
        viewChangeRequested = true;
    } else {
        GraphicsBusy = false;
    }
    buttons.orbitEnabled = true;
    buttons.orbitDown = false;
}

// Steps through isometric, front and side view and back to the view from above. Measuring ends
// first, since Scale does not allow it in these views.
void TGraphicsViewState::DrehenOben()
{
    if (MeasureMode) {
        MeasureMode = false;
        buttons.scaleDown = false;
        measureHint.clear();
    }
    ++ViewStep;
    if (!JobPanelShown)
        OrbitInterrupted = false;
    switch (ViewStep) {
    case 1:
        if (TheJobZeroPoints().viewMode > 0) {
            SetJobViewMode(VIEW_MACHINE);
            viewChangeRequested = true;
        }
        ZoomFactor = 1.0;
        TableRotation = 0;
        SideView = FrontView = OrbitMode = false;
        OrbitDragStarted = false;
        MoveToPointMode = PinMode = false;
        // Orbit stays disabled through all three fixed views, until the fourth press or another
        // mode enables it again.
        buttons.orbitEnabled = false;
        buttons.orbitDown = false;
        buttons.zoomEnabled = true;
        buttons.drehenDown = true;
        PanX = PanY = 0;
        OrbitAngleY = -32.6;
        OrbitAngleX = 45.0;
        buttons.drehenHint = 55;
        IsoView = true;
        break;
    case 2:
        SetJobViewMode(VIEW_JOB);
        ZoomFactor = 1.0;
        PanX = PanY = 0;
        SideView = IsoView = false;
        FrontView = true;
        buttons.drehenDown = true;
        buttons.drehenHint = 56;
        break;
    case 3:
        SetJobViewMode(VIEW_JOB);
        IsoView = FrontView = false;
        buttons.drehenDown = true;
        SideView = true;
        ZoomFactor = 1.0;
        PanX = PanY = 0;
        OrbitAngleY = -90.0;
        OrbitAngleX = 90.0;
        buttons.drehenHint = 57;
        break;
    // The fourth press: ViewStep is 4 here and goes back to 0, so the next press starts with the
    // isometric view.
    default:
        PanX = PanY = 0;
        FrontView = SideView = IsoView = false;
        ViewStep = 0;
        buttons.drehenDown = false;
        ZoomFactor = 1.0;
        OrbitAngleX = OrbitAngleY = 0;
        buttons.orbitEnabled = true;
        buttons.drehenHint = 54;
        break;
    }
}

void TGraphicsViewState::Orbit()
{
    ZoomMode = false;
    if (MeasureMode) {
        MeasureMode = false;
        buttons.scaleDown = false;
        measureHint.clear();
    }
    if (!OrbitMode) {
        if (TheJobZeroPoints().viewMode > 0) {
            SetJobViewMode(VIEW_MACHINE);
            viewChangeRequested = true;
        }
        buttons.posDown = buttons.movetoDown = buttons.zoomDown = false;
        OrbitMode = true;
        buttons.orbitDown = true;
        ZoomMode = MoveMode = false;
        buttons.moveDown = false;
        MoveToPointMode = PinMode = false;
        OrbitDragStarted = false;
        cursor = "C_Move2";
    } else {
        OrbitMode = false;
        buttons.orbitDown = false;
        buttons.zoomEnabled = true;
        cursor = "C_Arrow";
    }
}

// Switches measuring on or off, and does nothing in a tilted view, as the distance is taken from X
// and Y alone.
void TGraphicsViewState::Scale()
{
    if (IsoView || SideView || FrontView || buttons.orbitDown)
        return;
    if (!MeasureMode) {
        MeasureDistance = 0;
        std::fill(MeasurePoint1, MeasurePoint1 + 2, 0.0);
        std::fill(MeasurePoint2, MeasurePoint2 + 2, 0.0);
        std::fill(MeasureStart, MeasureStart + 2, 0.0);
        std::fill(MeasureEnd, MeasureEnd + 2, 0.0);
        MeasureMode = true;
        buttons.scaleDown = true;
    } else {
        MeasureMode = false;
        buttons.scaleDown = false;
        measureHint.clear();
    }
}

// Shared by PosBtn and MoveBtn, with pin choosing between two modes that exclude each other. The
// view goes back to looking from above, because a pick supplies X and Y; ViewStep must be reset
// along with the view flags, or DrehenOben would go on in the middle of its cycle.
void TGraphicsViewState::EnterPointMode(bool pin)
{
    OrbitMode = false;
    buttons.orbitEnabled = true;
    buttons.orbitDown = false;
    OrbitAngleX = OrbitAngleY = 0;
    PinMode = pin;
    MoveToPointMode = !pin;
    buttons.posDown = pin;
    buttons.movetoDown = !pin;
    ZoomMode = MoveMode = false;
    OrbitDragStarted = false;
    FrontView = SideView = IsoView = false;
    ViewStep = 0;
    buttons.drehenDown = false;
    cursor = pin ? "PinNadel" : "C_Precision";
    LastPick = PickResult{};  // a release needs a pick made in this mode
}

void TGraphicsViewState::EndPointModes()
{
    PinMode = MoveToPointMode = false;
    buttons.posDown = buttons.movetoDown = false;
    cursor = "C_Arrow";
}

void TGraphicsViewState::PosBtn()
{
    OrbitInterrupted = false;
    if (!PinMode) {
        EnterPointMode(true);
    } else {
        PinMode = false;
        buttons.posDown = false;
        cursor = "C_Arrow";
    }
    SetPreviewMouseMode(4);
}

void TGraphicsViewState::MoveBtn()
{
    if (!JobPanelShown)
        OrbitInterrupted = false;
    if (!MoveToPointMode) {
        EnterPointMode(false);
        // EnterPointMode has put ViewStep back to 0, and 54 is the hint that belongs to that step.
        buttons.drehenHint = 54;
    } else {
        MoveToPointMode = false;
        buttons.movetoDown = false;
        cursor = "C_Arrow";
    }
    SetPreviewMouseMode(5);
}

// Lets the left button pan. Switching it on ends the other mouse modes, and switching it off does
// not bring them back.
void TGraphicsViewState::CbMove()
{
    if (!MoveMode) {
        MoveMode = true;
        buttons.moveDown = true;
        cursor = "C_Move1";
        buttons.posDown = buttons.movetoDown = false;
        MoveToPointMode = PinMode = OrbitMode = ZoomMode = false;
        buttons.zoomDown = false;
        buttons.orbitDown = false;
    } else {
        MoveMode = false;
        buttons.moveDown = false;
        cursor = "C_Arrow";
    }
}

void TGraphicsViewState::ZoomBtn()
{
    ZoomMode = !ZoomMode;
    buttons.zoomDown = ZoomMode;
    if (ZoomMode) {
        cursor = "C_Zoom1";
        buttons.posDown = buttons.movetoDown = buttons.orbitDown = false;
        MoveToPointMode = PinMode = OrbitMode = MoveMode = false;
        buttons.moveDown = false;
    } else {
        cursor = "C_Arrow";
    }
}

// The setting is stored inverted, 0 for dark and 1 for light. It goes to the working copy, which
// FreeState later makes permanent.
void TGraphicsViewState::BackColor()
{
    DarkBackground = !DarkBackground;
    ChangeSettings().Working(P_BACKGRND, DarkBackground ? 0 : 1);
}

// Inverted like the background: 0 stands for a visible grid.
void TGraphicsViewState::Gitter()
{
    GridVisible = !GridVisible;
    buttons.gridDown = GridVisible;
    ChangeSettings().Working(P_GRID, GridVisible ? 0 : 1);
}

// Cycles through cross, cross with Z axis, and nothing. The saved number is one less than the
// step, so these are stored as 0, 1 and -1, and InitState gets the same display back by calling
// this once.
void TGraphicsViewState::ZAxis()
{
    ++AxisDisplayStep;
    if (AxisDisplayStep == 1) {
        AxisCrossVisible = true;
        ZAxisVisible = false;
        buttons.zAxisDown = true;
    } else if (AxisDisplayStep == 2) {
        AxisCrossVisible = ZAxisVisible = true;
        buttons.zAxisDown = true;
    } else {
        AxisCrossVisible = ZAxisVisible = false;
        AxisDisplayStep = 0;
        buttons.zAxisDown = false;
    }
    ChangeSettings().Working(P_SHOWAXIS, AxisDisplayStep - 1);
}

// Ignored while no job is loaded. TickDraws refuses frames for as long as RenderStopped is set.
void TGraphicsViewState::StartStopRender()
{
    if (!JobLoaded)
        return;
    RenderStopped = !RenderStopped;
    buttons.renderRed = RenderStopped;
}
