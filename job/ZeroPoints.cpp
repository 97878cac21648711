#include "ZeroPoints.h"

#include <cstdio>

#include "JobModel.h"
#include "RunCursor.h"
#include "core/ControllerFacts.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/UnitConvert.h"
#include "core/Units.h"

int32_t g_JobZeroPoint = 0;
int32_t g_ActiveZeroPoint = 0;
ZeroPointValues g_ZeroBase = {};
ZeroPointValues g_ZeroActive = {};
double g_JobRefX = 0, g_JobRefY = 0;
double g_PreviewRefX = 0, g_PreviewRefY = 0, g_PreviewRefZ = 0;
int32_t g_ViewMode = 0;

namespace {
double Centre(double mn, double mx) { return (mx - mn) * 0.5 + mn; }

// The job point that NP puts on the zero point.
void ReferenceByOriginMode(int np, double& x, double& y)
{
    const JobExtentBox& e = JobExtents;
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
    SetCurrentZero(TruncToInt32(g_ZeroActive.x), TruncToInt32(g_ZeroActive.y), TruncToInt32(g_ZeroActive.z));
}

void LogZeroLines()
{
    const long ux = Param(P_UX), uy = Param(P_UY), uz = Param(P_UZ);
    const long ax = TruncToInt32(g_ZeroActive.x), bx = TruncToInt32(g_ZeroBase.x);
    const long ay = TruncToInt32(g_ZeroActive.y), by = TruncToInt32(g_ZeroBase.y);
    const long az = TruncToInt32(g_ZeroActive.z), bz = TruncToInt32(g_ZeroBase.z);
    ProtocolLogF("NullX = %ld + %ld - %ld = %ld", ux, ax, bx,
                 long(TruncToInt32(ux + g_ZeroActive.x - g_ZeroBase.x)));
    ProtocolLogF("NullY = %ld + %ld - %ld = %ld", uy, ay, by,
                 long(TruncToInt32(uy + g_ZeroActive.y - g_ZeroBase.y)));
    ProtocolLogF("NullZ = %ld + %ld - %ld = %ld", uz, az, bz,
                 long(TruncToInt32(uz + g_ZeroActive.z - g_ZeroBase.z)));
}

// The job position follows the live machine position under the new zero point.
void WalkPositionFromLive()
{
    ThreadJob().walkPosition[0] = TruncToInt32((g_LivePosX - g_ZeroActive.x) / g_JobScaleX + g_JobRefX);
    ThreadJob().walkPosition[1] = TruncToInt32((g_LivePosY - g_ZeroActive.y) / g_JobScaleY + g_JobRefY);
    ThreadJob().walkPosition[2] = TruncToInt32(
        (g_LivePosZ - ApplyJobToolLength(TruncToInt32(g_ZeroActive.z))) / g_JobScaleZ);
}
} // namespace

ZeroPointValues WorkOffsetSet(int k)
{
    const int first = P_N1X + 4 * (k - 1);
    return {double(Param(first)), double(Param(first + 1)), double(Param(first + 2)),
            double(Param(first + 3))};
}

void ShowActiveZeroPoint()
{
    ProtocolLogF("Nullpunkt-Button G%d", 54 + g_ActiveZeroPoint);
}

void ComputeJobReferencePoint()
{
    const JobExtentBox& e = JobExtents;
    const int np = Param(P_NP);
    if (g_ViewMode == 0) {
        g_PreviewRefX = LengthToDisplay(Centre(e.minX, e.maxX));
        g_PreviewRefY = LengthToDisplay(Centre(e.minY, e.maxY));
        g_PreviewRefZ = LengthToDisplay(Centre(e.minZ, e.maxZ));
    } else {
        switch (np) {
        case 1:
            g_PreviewRefX = g_PreviewRefY = g_PreviewRefZ = 0;
            break;
        case 0:
            g_PreviewRefX = LengthToDisplay(e.minX);
            g_PreviewRefY = LengthToDisplay(e.minY);
            g_PreviewRefZ = LengthToDisplay(e.minZ);
            break;
        case 2:
            g_PreviewRefX = LengthToDisplay(Centre(e.minX, e.maxX));
            g_PreviewRefY = LengthToDisplay(Centre(e.minY, e.maxY));
            g_PreviewRefZ = LengthToDisplay(Centre(e.minZ, e.maxZ));
            break;
        default: {
            double x, y;
            ReferenceByOriginMode(np, x, y);
            g_PreviewRefX = LengthToDisplay(x);
            g_PreviewRefY = LengthToDisplay(y);
            break;
        }
        }
    }
    ReferenceByOriginMode(np, g_JobRefX, g_JobRefY);
    for (int a = 0; a < 4; ++a)
        ThreadJob().walkPosition[a] = 0;
    ThreadJob().coordinatesAbsolute = 1;
    ThreadJob().incrementalAxes = 0;
}

void BeginRunZeroPoint()
{
    g_ActiveZeroPoint = g_JobZeroPoint;
    ShowActiveZeroPoint();
}

void ApplyRunZeroPoint()
{
    g_ZeroBase = g_ZeroActive = WorkOffsetSet(g_JobZeroPoint + 1);
    SetDisplayZeroFromActive();
    LogZeroLines();
}

void SwitchZeroPointByElement(int32_t n, bool dispatched)
{
    if (n < 1 || n > 6 || Param(P_USEMULTIPLE0) == 0)
        return;
    g_ActiveZeroPoint = n - 1;
    g_ZeroActive = WorkOffsetSet(n);
    SetDisplayZeroFromActive();
    WalkPositionFromLive();
    ShowActiveZeroPoint();
    if (dispatched)
        LogZeroLines();
}

void SelectZeroPoint(int n)
{
    g_ZeroBase = {double(Param(P_UX)), double(Param(P_UY)), double(Param(P_UZ)),
                  double(Param(P_X4U))};
    g_ZeroActive = WorkOffsetSet(n + 1);
    SetDisplayZeroFromActive();
    WalkPositionFromLive();
}
