// The plot's mouse modes (zoom rectangle, pan, set zero point, move to point)
// and the conversions between the OpenGL view and machine coordinates.
//
// Both views work in display units (inches when EINH is 2) while the machine
// works in micrometres: every clicked or viewed length passes the unit helpers
// on its way, so an inch view sends the machine to the clicked point and not
// 25.4 times nearer the origin.
#include "JobView.h"

#include <QPen>
#include <cmath>

#include "job/JobLoader.h"
#include "job/ZeroPoints.h"
#include "components/Koordinaten.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/PositionMove.h"
#include "core/Settings.h"
#include "core/PreviewState.h"
#include "core/ProgramMode.h"
#include "core/ZeroPoint.h"
#include "core/UnitConvert.h"


namespace {
void Notify(JobViewChange what)
{
    if (TheJobPreview().notify)
        TheJobPreview().notify(what);
}

// Pixel to plot coordinate; without a plot the pixel number is passed through unchanged.
double WorldX(int px) { return TheJobPreview().plot ? TheJobPreview().plot->LogX(px) : px; }
double WorldY(int py) { return TheJobPreview().plot ? TheJobPreview().plot->LogY(py) : py; }

// Draws the zoom rectangle or, in any other mode, a line from the drag's start to the given pixel.
// It keeps no record of what it drew; PreviewMouseMove calls it again with the old end point to
// erase.
void DrawBand(int x, int y)
{
    if (!TheJobPreview().plot)
        return;
    TKoordinaten& p = *TheJobPreview().plot;
    const PreviewMouseState& m = TheJobPreview().mouse;
    if (m.mode == PMM_ZOOM)
        p.Rectangle(p.LogX(m.startX), p.LogY(m.startY), p.LogX(x), p.LogY(y));
    else
        p.Line(p.LogX(m.startX), p.LogY(m.startY), p.LogX(x), p.LogY(y));
}

// A clicked plot point (display units) as machine micrometres.
int32_t ClickMicrons(double display) { return int32_t(std::trunc(LengthFromDisplay(display) * 1000)); }

// Shifts the zero point by the distance from the clicked point to the machine, so that the clicked
// spot of the job comes to lie at the machine's position. With zero at 10000, the machine at 50000
// and a click at 30000, the new zero is 30000: the spot was 20000 from the old zero and is now
// 20000 from the new one, at 50000.
void SetZeroAtClick(double wx, double wy)
{
    const int32_t cx = ClickMicrons(wx), cy = ClickMicrons(wy);
    const int32_t oldX = Param(P_UX), oldY = Param(P_UY);
    ChangeSettings().Value(P_UX, oldX + (TheMachineState().machinePosX - cx));
    ChangeSettings().Value(P_UY, oldY + (TheMachineState().machinePosY - cy));
    // The new value is read back from the table, so the log shows what was stored.
    LogParameterChange(P_UX, oldX, Param(P_UX));
    LogParameterChange(P_UY, oldY, Param(P_UY));
    ChangeSettings().Changed();
    FitPlotWindow();
    SetPreviewMouseMode(PMM_NONE);
    MarkZeroPointChanged();
}

void MoveToClick(double wx, double wy)
{
    // Without a referenced machine the click moves nothing and only ends the mode.
    if (TheMachineState().machineReferenced) {
        // The target is set before the move mode is pushed.
        AimPositionMoveAt(int32_t(std::trunc(LengthFromDisplay(wx) * 1000 + 0.5)),
                          int32_t(std::trunc(LengthFromDisplay(wy) * 1000 + 0.5)));
        Zustand(ZUSTAND_PUSH, MODE_MOVE_TO_POSITION);
    }
    SetPreviewMouseMode(PMM_NONE);
    MarkPreviewStale();
}

// The view's numbers of one axis, in millimetres.
struct AxisView {
    double u, s, h, mn;
};

// Reads the parameters and the first copy's box afresh on each call, so a moved zero point takes
// effect at once. Parameters are micrometres and box values display units; both leave here as
// millimetres.
AxisView AxisOf(int axis)
{
    const ViewBox& b = TheJobPreview().view.firstCopy;
    AxisView a{};
    a.u = Param(axis == 0 ? P_UX : P_UY) * 0.001;
    a.s = LengthFromDisplay(TheJobPreview().view.originShift[axis]);
    // With an empty box h and mn stay 0, and the conversions then rest on the zero point and shift
    // alone.
    if (!b.Empty()) {
        const double lo = axis == 0 ? b.minX : b.minY, hi = axis == 0 ? b.maxX : b.maxY;
        // Mean of the absolute edges: a box from 10 to 30 gives 20, its centre, while one from -10
        // to 30 also gives 20, half its width.
        a.h = LengthFromDisplay((std::fabs(lo) + std::fabs(hi)) / 2);
        a.mn = LengthFromDisplay(lo);
    }
    return a;
}
} // namespace

// PMM_FIT is an action rather than a lasting mode: it fits the window and leaves the mouse in
// PMM_NONE. Unknown values also end in PMM_NONE, and listeners are notified in every case.
void SetPreviewMouseMode(int m)
{
    PreviewMouseState& s = TheJobPreview().mouse;
    switch (m) {
    case PMM_ZOOM: s.mode = PMM_ZOOM; s.cursor = 1; break;
    case PMM_PAN: s.mode = PMM_PAN; s.cursor = 2; break;
    case PMM_SET_ZERO: s.mode = PMM_SET_ZERO; s.cursor = 3; break;
    case PMM_MOVE_TO: s.mode = PMM_MOVE_TO; s.cursor = 4; break;
    case PMM_FIT:
        s.mode = PMM_NONE;
        s.cursor = 0;
        s.dragging = false;
        FitPlotWindow();
        break;
    default:
        s.mode = PMM_NONE;
        s.cursor = 0;
        s.dragging = false;
        break;
    }
    Notify(JVC_MOUSE_MODE);
}

// Only zoom and pan start a drag; the two click modes do their work on release.
void PreviewMouseDown(int x, int y)
{
    PreviewMouseState& s = TheJobPreview().mouse;
    if (s.mode != PMM_ZOOM && s.mode != PMM_PAN)
        return;
    s.dragging = true;
    s.startX = x;
    s.startY = y;
    // An end of 0,0 means that no band has been drawn yet, so the first move has nothing to erase.
    s.endX = s.endY = 0;
    if (TheJobPreview().plot)
        TheJobPreview().plot->SetPenMode(pmXor);
}

void PreviewMouseMove(int x, int y)
{
    PreviewMouseState& s = TheJobPreview().mouse;
    if (!s.dragging)
        return;
    if (TheJobPreview().plot) {
        TKoordinaten& p = *TheJobPreview().plot;
        p.SetPen(QPen(Qt::black, 3, Qt::SolidLine));
        // In this pen mode drawing the same band twice restores the pixels beneath it, so the old
        // band is drawn again before the new one.
        p.SetPenMode(pmNotXor);
        p.SetBrush(QBrush(Qt::black, Qt::SolidPattern));
        if (s.endX != 0 || s.endY != 0)
            DrawBand(s.endX, s.endY);
        DrawBand(x, y);
        p.update();
    }
    s.endX = x;
    s.endY = y;
}

// Acts on the current mode. Zoom and pan stay switched on for another drag, while setting zero and
// moving end their mode after one click.
void PreviewMouseUp(int x, int y)
{
    PreviewMouseState& s = TheJobPreview().mouse;
    s.dragging = false;
    if (TheJobPreview().plot) {
        // Back to plain drawing, or later output would be combined with the pixels already there.
        TheJobPreview().plot->SetPenMode(pmCopy);
        TheJobPreview().plot->SetPen(QPen(Qt::black, 1));
    }
    PlotWindow w = TheJobLoader().plotWindow;
    switch (s.mode) {
    case PMM_ZOOM: {
        const double ax = WorldX(s.startX), bx = WorldX(x);
        const double ay = WorldY(s.startY), by = WorldY(y);
        const double minX = std::min(ax, bx), maxX = std::max(ax, bx);
        const double minY = std::min(ay, by), maxY = std::max(ay, by);
        const double rw = maxX - minX, rh = maxY - minY;
        // A click or a straight drag spans no area; it would give an empty window and a division
        // by zero below.
        if (rw == 0 || rh == 0)
            break;
        const double a = TheJobLoader().plotPixelSize[1] > 0 ? double(TheJobLoader().plotPixelSize[0]) / TheJobLoader().plotPixelSize[1]
                                                : 1.0;
        // The selection grows along one axis to the plot's pixel ratio, keeping its lower x and y
        // edges. In an 800 by 400 plot the ratio is 2: a 30 by 30 selection becomes 60 by 30, and
        // a 100 by 20 one becomes 100 by 50.
        if (rw / rh < a) {
            w.y0 = minY;
            w.height = rh;
            w.y1 = maxY;
            w.x0 = minX;
            w.x1 = w.x0 + rh * a;
        } else {
            w.x0 = minX;
            w.x1 = maxX;
            w.y0 = minY;
            w.y1 = w.y0 + rw / a;
        }
        w.width = w.x1 - w.x0;
        w.height = w.y1 - w.y0;
        ShowPlotWindow(w, 1);
        break;
    }
    case PMM_PAN:
        if (x != s.startX || y != s.startY) {
            // Start minus end, so the drawing follows the mouse: dragging from 10 to 40 gives -30
            // and turns a window of 0 to 100 into -30 to 70. Its size stays the same.
            const double dx = WorldX(s.startX) - WorldX(x);
            const double dy = WorldY(s.startY) - WorldY(y);
            w.x0 += dx, w.x1 += dx;
            w.y0 += dy, w.y1 += dy;
            ShowPlotWindow(w, 1);
        }
        break;
    case PMM_SET_ZERO: SetZeroAtClick(WorldX(x), WorldY(y)); break;
    case PMM_MOVE_TO: MoveToClick(WorldX(x), WorldY(y)); break;
    default: break;
    }
}

double ConvertViewX(double v)
{
    const double mm = LengthFromDisplay(v);
    // In these two view modes only the unit changes; no zero point is added.
    if (TheJobZeroPoints().viewMode == 1 || TheJobZeroPoints().viewMode == 2)
        return mm;
    const AxisView a = AxisOf(0);
    // P_NP selects which point of the job lies on the zero point. With P_NP 0, a zero at 50 mm and
    // a lower box edge of 10, a view value of 25 mm gives 65.
    switch (Param(P_NP)) {
    case 1: return mm + a.u - a.s;
    case 2: return mm + a.u;
    case 3:
    case 4: return mm + a.u - a.h;
    default: return mm + a.u - a.mn;  // 0 and 5
    }
}

double ConvertViewY(double v)
{
    const double mm = LengthFromDisplay(v);
    if (TheJobZeroPoints().viewMode == 1 || TheJobZeroPoints().viewMode == 2)
        return mm;
    const AxisView a = AxisOf(1);
    // The cases group differently from X: 3 takes the middle in X but the lower edge in Y, 4 the
    // middle in X and no box offset in Y, 5 the lower edge in X and the middle in Y.
    switch (Param(P_NP)) {
    case 1: return mm + a.u - a.s;
    case 2:
    case 4: return mm + a.u;
    case 5: return mm + a.u - a.h;
    default: return mm + a.u - a.mn;  // 0 and 3
    }
}

double ConvertViewZ(double v) { return LengthFromDisplay(v) - Param(P_UZ) * 0.001; }

// All terms are millimetres until the final conversion: with P_NP 2, a zero at 50 and a machine
// position of 75.4, the result is 25.4 mm, or 1 in an inch view.
double MachineToViewX(double m)
{
    const AxisView a = AxisOf(0);
    double r;
    switch (Param(P_NP)) {
    case 1: r = m - a.u + a.s; break;
    case 2: r = m - a.u; break;
    case 3:
    case 4: r = m - a.u + a.h; break;
    default: r = m - a.u - a.h; break;  // 0 and 5
    }
    return LengthToDisplay(r);
}

double MachineToViewY(double m)
{
    const AxisView a = AxisOf(1);
    double r;
    switch (Param(P_NP)) {
    // The origin shift is added here because ConvertViewY subtracts it.
    case 1: r = m - a.u + a.s; break;
    case 2:
    case 4: r = m - a.u; break;
    case 5: r = m - a.u + a.h; break;
    default: r = m - a.u - a.h; break;  // 0 and 3
    }
    return LengthToDisplay(r);
}

double MachineToViewZ(double m) { return LengthToDisplay(m - Param(P_UZ) * 0.001); }
