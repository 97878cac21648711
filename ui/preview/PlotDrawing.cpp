// The flat plot of the job: drawn one element per call (at once after a load,
// or slowly as a simulation), its zero-point and machine markers, and zoom
// and pan of its world window.
#include "JobView.h"
#include "ProgramRoot.h"

#include <QPen>
#include <cmath>

#include "job/JobImport.h"
#include "job/JobLoader.h"
#include "job/JobPostPasses.h"
#include "job/RunCursor.h"
#include "job/ZeroPoints.h"
#include "components/Koordinaten.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/UnitConvert.h"


namespace {
struct StepState {
    double drillR = 0;
    double sx = 1, sy = 1;
    int penTool = 0;
    bool penWhite = false;
    double lastX = 0, lastY = 0;
};
// The plot's drawing between its steps.
StepState& Step()
{
    return ProgramRoot::Current().Part<StepState>();
}

void SetPenForTool(int tool)
{
    QColor c;
    if (tool <= 0 || tool > 30)
        c = Qt::black;
    else if (IsJobToolEnabled(tool))
        c = ToolColor(tool);
    else
        c = Qt::white;
    Step().penWhite = c == QColor(Qt::white);
    if (TheJobPreview().plot)
        TheJobPreview().plot->SetPenColor(c);
}
} // namespace

void ShowPlotAxes()
{
    if (!TheJobPreview().plot)
        return;
    const PlotAxes& a = TheJobLoader().plotAxes;
    TKoordinaten& p = *TheJobPreview().plot;
    const QString unit = Param(P_EINH) == 2 ? QStringLiteral(" [inch]") : QStringLiteral(" [mm]");
    // A PRELLO machine's X runs up the plot and its Y across.
    const bool swapped = Param(P_PRELLO) != 0;
    p.SetXName((swapped ? QStringLiteral("y") : QStringLiteral("x")) + unit);
    p.SetYName((swapped ? QStringLiteral("x") : QStringLiteral("y")) + unit);
    // A grid of 0 would never end the grid loops; the window setters refuse it.
    const double g = a.grid > 0 ? a.grid : 1.0;
    p.SetValues(float(a.minX), float(a.maxX), float(a.minY), float(a.maxY), float(g), float(g));
}

int DrawJobPreviewStep(int restart)
{
    if (!JobList)
        return 0;
    if (restart) {
        Step().drillR = 0.005 * TheJobLoader().plotWindow.width;
        double sz;
        PreviewScales(Step().sx, Step().sy, sz);
        RewindJobCursor();
        UpdateToolButtons();
        ApplyPlotWindow(0);
        // Tool-0 elements met before any other tool are drawn black.
        Step().penTool = 0;
        SetPenForTool(0);
        Step().lastX = Step().lastY = 0;
    }
    JobElement* e = TheRunCursor().cursor;
    if (!e)
        return 0;
    const uint32_t type = e->type();
    if (type == ELEM_MOVE_XY || type == ELEM_MOVE_AXES) {
        const double x = (LengthToDisplay(e->x) - TheJobZeroPoints().previewRefX) * Step().sx + TheJobLoader().plotOrigin[0];
        const double y = (LengthToDisplay(e->y) - TheJobZeroPoints().previewRefY) * Step().sy + TheJobLoader().plotOrigin[1];
        const int tool = e->tool == 99 ? 0 : e->tool;
        if (tool != Step().penTool) {
            Step().penTool = tool;
            SetPenForTool(tool);
        }
        const int sp = Param(P_SP);
        const bool drill = DataFormatDrawsHoles(sp);
        if (TheJobPreview().plot) {
            TKoordinaten& p = *TheJobPreview().plot;
            if (e->penUp()) {
                p.MoveTo(float(x), float(y));
                if (Param(P_DJ) && (x != Step().lastX || y != Step().lastY) && !Step().penWhite)
                    p.Circle(float(x), float(y), float(Step().drillR));
            } else if (drill) {
                p.Circle(float(x), float(y), float(Step().drillR));
                p.MoveTo(float(x), float(y));
            } else if (!Step().penWhite) {
                p.LineTo(float(x), float(y));
            } else {
                p.MoveTo(float(x), float(y));
            }
        }
        Step().lastX = x;
        Step().lastY = y;
    }
    if (TheJobPreview().plot)
        TheJobPreview().plot->update();
    PlaceJobCursor(e->next);
    return 1;
}

void DrawPlotMarkers()
{
    PlotMarkerState& m = TheJobPreview().plotMarkers;
    // The markers take the zero point and the machine position in the plot's
    // own units, so they sit on the job also when it is shown in inches.
    m.zeroX = LengthToDisplay(Param(P_UX) * 0.001);
    m.zeroY = LengthToDisplay(Param(P_UY) * 0.001);
    m.machineX = LengthToDisplay(TheMachineState().machinePosX * 0.001);
    m.machineY = LengthToDisplay(TheMachineState().machinePosY * 0.001);
    m.machineDrawn = TheMachineState().machineReferenced && TheJobLoader().streamed == 0;
    if (!TheJobPreview().plot)
        return;
    TKoordinaten& p = *TheJobPreview().plot;
    const float s = 0.005f * (p.MaxX() - p.MinX());
    const float zx = float(m.zeroX), zy = float(m.zeroY);
    p.SetPenMode(pmCopy);
    p.SetPen(QPen(Qt::black, 1));
    p.SetBrush(QBrush(Qt::black, Qt::SolidPattern));
    p.Circle(zx, zy, 1.5f * s);
    p.SetBrush(QBrush(Qt::white, Qt::SolidPattern));
    p.Circle(zx, zy, s);
    p.SetPen(QPen(Qt::black, 2));
    p.Line(zx - 2 * s, zy, zx + 2 * s, zy);
    p.Line(zx, zy - 2 * s, zx, zy + 2 * s);
    if (m.machineDrawn) {
        p.SetPen(QPen(Qt::black, 1));
        p.SetBrush(QBrush(Qt::red, Qt::SolidPattern));
        p.Circle(float(m.machineX), float(m.machineY), s);
    }
    p.update();
    p.SetPen(QPen(Qt::white, 1));
    p.SetBrush(QBrush(Qt::white, Qt::SolidPattern));
}

void ZoomPreview(int op)
{
    PlotWindow w = TheJobLoader().plotWindow;
    switch (op) {
    case 0:
        w.width /= 2;
        w.height /= 2;
        w.x0 += w.width / 2;
        w.y0 += w.height / 2;
        break;
    case 1:
        FitPlotWindow();
        SetPreviewMouseMode(PMM_NONE);
        return;
    case 2: w.y0 += w.height / 2; break;
    case 3: w.y0 -= w.height / 2; break;
    case 4: w.x0 += w.width / 2; break;
    case 5: w.x0 -= w.width / 2; break;
    case 6: break;
    case 7: FitPlotWindow(); return;
    default: return;
    }
    w.x1 = w.x0 + w.width;
    w.y1 = w.y0 + w.height;
    ShowPlotWindow(w, 0);
}
