/*
 * Keeps the job's reference point and the zero point it is placed on, and converts the live
 * machine position back into job coordinates when the zero point changes. A run first copies the
 * selected offset, then makes it active, then loads its values into base and active. Later
 * switches replace active alone, so the difference between active and base is the shift since the
 * start. The state is shared through TheJobZeroPoints, and the extents must be complete before the
 * reference point is computed.
 */
#include "ZeroPoints.h"
#include "ProgramRoot.h"

#include <QString>
#include <cstdio>

#include "JobModel.h"
#include "RunCursor.h"
#include "core/MachineStatusView.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/UnitConvert.h"
#include "core/Units.h"
#include "core/Views.h"

JobZeroPoints& TheJobZeroPoints()
{
    return ProgramRoot::Current().Part<JobZeroPoints>();
}

// Copies the number, so a later change of the selection does not reach the run. It has to come
// before BeginRunZeroPoint and ApplyRunZeroPoint, which both read the copy.
void TakeJobZeroPointFromSelection() { TheJobZeroPoints().jobZeroPoint = TheWorkOffsets().selectedZeroPoint; }

// Only stores the choice; the preview reference follows at the next ComputeJobReferencePoint.
void SetJobViewMode(int32_t mode) { TheJobZeroPoints().viewMode = mode; }

namespace {
double Centre(double mn, double mx) { return (mx - mn) * 0.5 + mn; }

// The job point that NP puts on the zero point.
void ReferenceByOriginMode(int np, double& x, double& y)
{
    const JobExtentBox& e = JobExtents;
    // FitJobToTable centres the job by these same points, so a changed case here needs its
    // counterpart there. NP 1 falls to the default and keeps the job's own origin.
    switch (np) {
    case 0: x = e.minX; y = e.minY; break;
    case 2: x = Centre(e.minX, e.maxX); y = Centre(e.minY, e.maxY); break;
    case 3: x = e.maxX; y = e.minY; break;
    case 4: x = e.maxX; y = Centre(e.minY, e.maxY); break;
    case 5: x = e.minX; y = e.maxY; break;
    default: x = 0; y = 0; break;
    }
}

void SetDisplayZeroFromActive()
{
    SetCurrentZero(TruncToInt32(TheJobZeroPoints().active.x), TruncToInt32(TheJobZeroPoints().active.y), TruncToInt32(TheJobZeroPoints().active.z));
}

// Logs the configured zero point plus the shift from base to active. With P_UX = 10000, active
// 50000 and base 20000 the line ends in 40000.
void LogZeroLines()
{
    const long ux = Param(P_UX), uy = Param(P_UY), uz = Param(P_UZ);
    const long ax = TruncToInt32(TheJobZeroPoints().active.x), bx = TruncToInt32(TheJobZeroPoints().base.x);
    const long ay = TruncToInt32(TheJobZeroPoints().active.y), by = TruncToInt32(TheJobZeroPoints().base.y);
    const long az = TruncToInt32(TheJobZeroPoints().active.z), bz = TruncToInt32(TheJobZeroPoints().base.z);
    ProtocolLogF("NullX = %ld + %ld - %ld = %ld", ux, ax, bx,
                 long(TruncToInt32(ux + TheJobZeroPoints().active.x - TheJobZeroPoints().base.x)));
    ProtocolLogF("NullY = %ld + %ld - %ld = %ld", uy, ay, by,
                 long(TruncToInt32(uy + TheJobZeroPoints().active.y - TheJobZeroPoints().base.y)));
    ProtocolLogF("NullZ = %ld + %ld - %ld = %ld", uz, az, bz,
                 long(TruncToInt32(uz + TheJobZeroPoints().active.z - TheJobZeroPoints().base.z)));
}

// The job position follows the live machine position under the new zero point.
void WalkPositionFromLive()
{
    // Inverts the placement: subtract the zero point, undo the scale, add the reference point.
    // Live 70000, active 50000, scale 2 and reference 1000 give 11000. The scales must not be 0.
    ThreadJob().walkPosition[0] = TruncToInt32((TheMachineStatus().livePosX - TheJobZeroPoints().active.x) / TheRunCursor().scaleX + TheJobZeroPoints().jobRefX);
    ThreadJob().walkPosition[1] = TruncToInt32((TheMachineStatus().livePosY - TheJobZeroPoints().active.y) / TheRunCursor().scaleY + TheJobZeroPoints().jobRefY);
    // Z has no reference point, but its zero point passes through the tool length first. The
    // fourth axis is left as it was.
    ThreadJob().walkPosition[2] = TruncToInt32(
        (TheMachineStatus().livePosZ - ApplyJobToolLength(TruncToInt32(TheJobZeroPoints().active.z))) / TheRunCursor().scaleZ);
}
} // namespace

ZeroPointValues WorkOffsetSet(int k)
{
    // The sets lie one after another, four parameters each, so set 3 starts at P_N1X + 8. Stored
    // zero point numbers count from 0 and need 1 added before they are passed here.
    const int first = P_N1X + 4 * (k - 1);
    return {double(Param(first)), double(Param(first + 1)), double(Param(first + 2)),
            double(Param(first + 3))};
}

void ShowActiveZeroPoint()
{
    // The operator sees on the main window which work offset the run is on now.
    TheViews().ShowZeroPointButton(QStringLiteral("G%1").arg(54 + TheJobZeroPoints().activeZeroPoint));
    ProtocolLogF("Nullpunkt-Button G%d", 54 + TheJobZeroPoints().activeZeroPoint);
}

void ComputeJobReferencePoint()
{
    const JobExtentBox& e = JobExtents;
    const int np = Param(P_NP);
    // View 0 centres the preview on the job whatever NP says; the other views show the NP point.
    if (TheJobZeroPoints().viewMode == 0) {
        TheJobZeroPoints().previewRefX = LengthToDisplay(Centre(e.minX, e.maxX));
        TheJobZeroPoints().previewRefY = LengthToDisplay(Centre(e.minY, e.maxY));
        TheJobZeroPoints().previewRefZ = LengthToDisplay(Centre(e.minZ, e.maxZ));
    } else {
        switch (np) {
        case 1:
            TheJobZeroPoints().previewRefX = TheJobZeroPoints().previewRefY = TheJobZeroPoints().previewRefZ = 0;
            break;
        case 0:
            TheJobZeroPoints().previewRefX = LengthToDisplay(e.minX);
            TheJobZeroPoints().previewRefY = LengthToDisplay(e.minY);
            TheJobZeroPoints().previewRefZ = LengthToDisplay(e.minZ);
            break;
        case 2:
            TheJobZeroPoints().previewRefX = LengthToDisplay(Centre(e.minX, e.maxX));
            TheJobZeroPoints().previewRefY = LengthToDisplay(Centre(e.minY, e.maxY));
            TheJobZeroPoints().previewRefZ = LengthToDisplay(Centre(e.minZ, e.maxZ));
            break;
        default: {
            double x, y;
            ReferenceByOriginMode(np, x, y);
            TheJobZeroPoints().previewRefX = LengthToDisplay(x);
            TheJobZeroPoints().previewRefY = LengthToDisplay(y);
            break;
        }
        }
    }
    // The view has no influence here: jobRefX and jobRefY stay in job units and decide where the
    // job lands, while the preview values are for display.
    ReferenceByOriginMode(np, TheJobZeroPoints().jobRefX, TheJobZeroPoints().jobRefY);
    // The walk restarts at zero in absolute mode, so no position or incremental axis from an
    // earlier pass carries over.
    for (int a = 0; a < 4; ++a)
        ThreadJob().walkPosition[a] = 0;
    ThreadJob().coordinatesAbsolute = 1;
    ThreadJob().incrementalAxes = 0;
}

// Sets the number and the button only; the coordinates in active stay as they were until
// ApplyRunZeroPoint.
void BeginRunZeroPoint()
{
    TheJobZeroPoints().activeZeroPoint = TheJobZeroPoints().jobZeroPoint;
    ShowActiveZeroPoint();
}

void ApplyRunZeroPoint()
{
    // Equal base and active mean a shift of 0, so the lines logged below end in plain P_UX, P_UY
    // and P_UZ.
    TheJobZeroPoints().base = TheJobZeroPoints().active = WorkOffsetSet(TheJobZeroPoints().jobZeroPoint + 1);
    SetDisplayZeroFromActive();
    LogZeroLines();
}

void SwitchZeroPointByElement(int32_t n, bool dispatched)
{
    // The element is ignored without a log entry when its number is out of range or multiple zero
    // points are switched off.
    if (n < 1 || n > 6 || Param(P_USEMULTIPLE0) == 0)
        return;
    TheJobZeroPoints().activeZeroPoint = n - 1;
    // base keeps the set the run started with, so shifts do not add up over several switches.
    // active must be loaded before the display zero and the walk position, which are both computed
    // from it.
    TheJobZeroPoints().active = WorkOffsetSet(n);
    SetDisplayZeroFromActive();
    WalkPositionFromLive();
    ShowActiveZeroPoint();
    if (dispatched)
        LogZeroLines();
}

void SelectZeroPoint(int n)
{
    // Here the shift is measured from the configured zero point instead of from a stored set.
    TheJobZeroPoints().base = {double(Param(P_UX)), double(Param(P_UY)), double(Param(P_UZ)),
                  double(Param(P_X4U))};
    TheJobZeroPoints().active = WorkOffsetSet(n + 1);
    SetDisplayZeroFromActive();
    // The machine may stand elsewhere after manual moves, so the job position is taken again from
    // the live one.
    WalkPositionFromLive();
}
