/*
 * Projects the recorded job extents into machine coordinates, in thousandths of a millimetre, and
 * compares them with the workpiece and travel limits; a second part rewrites parameters so that
 * the job fits. The check reads the job reference point and the run cursor's scales, so both must
 * be up to date before it is called, and it stores nothing itself. Fitting writes either the zero
 * point or the scales, never both in one call. Z grows with depth: lifting subtracts, and the
 * deepest point is the maximum.
 */
#include "WorkArea.h"

#include <algorithm>

#include "JobModel.h"
#include "RunCursor.h"
#include "ZeroPoints.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ZeroPoint.h"
#include "core/Units.h"
#include "JobImport.h"
#include "core/SpindleTool.h"

namespace {
// The deepest point a tool reaches: its depth plus all its passes.
int64_t ToolDepth(int t)
{
    if (t < 1 || t > 30)
        return Param(P_UZ);
    // The cast makes the product 64-bit before it can overflow. With 2000 per pass, 3 passes, a
    // depth of 500 and P_UZ at 10000 the result is 16500.
    return int64_t(Param(P_WPW1 + t - 1)) * Param(P_WZK1 + t - 1) + Param(P_WT1 + t - 1) +
           Param(P_UZ);
}

int64_t DeepestToolDepth()
{
    // With P_WW below 1 the job's tool flags are ignored and the current tool alone counts.
    if (Param(P_WW) < 1)
        return ToolDepth(TheSpindleTool().currentTool);
    int64_t deepest = INT64_MIN;
    for (int t = 1; t <= TheMachineState().toolCount && t < JOB_TOOL_FLAGS; ++t)
        if (ToolUsedInJob[t])
            deepest = std::max(deepest, ToolDepth(t));
    // INT64_MIN survives only when no flagged tool was found; the surface height then stands in
    // for a depth.
    return deepest == INT64_MIN ? Param(P_UZ) : deepest;
}
} // namespace

int32_t CheckJobInWorkArea()
{
    const double f = DataUnitsPerMm();
    const JobExtentBox& e = JobExtents;
    const double ux = Param(P_UX), uy = Param(P_UY), uz = Param(P_UZ);
    // Distance from the reference point, scaled, turned into millimetres by f and then into
    // thousandths. With f = 40 and scale 1, a point 400 units past the reference lies 10000 past
    // the zero point.
    auto mx = [&](double v, double ref, double scale, double zero) {
        return int64_t(TruncToInt32(zero + (v - ref) * scale / f * 1000));
    };
    const int64_t xmin = mx(e.minX, TheJobZeroPoints().jobRefX, TheRunCursor().scaleX, ux);
    const int64_t xmax = mx(e.maxX, TheJobZeroPoints().jobRefX, TheRunCursor().scaleX, ux);
    const int64_t ymin = mx(e.minY, TheJobZeroPoints().jobRefY, TheRunCursor().scaleY, uy);
    const int64_t ymax = mx(e.maxY, TheJobZeroPoints().jobRefY, TheRunCursor().scaleY, uy);

    // Untouched start values mean that the job recorded no Z, so the range comes from the lift
    // height and the tool depths instead.
    const bool noZ = e.minZ == JOB_EXTENT_EMPTY && e.maxZ == -JOB_EXTENT_EMPTY;
    const bool rapidRecorded = e.minRapidZ != JOB_EXTENT_EMPTY;
    int64_t zmin, zmax, zrapid = 0;
    if (noZ) {
        zmin = int64_t(uz) - Param(P_TLIFT);
        zmax = DeepestToolDepth();
    } else {
        zmin = mx(e.minZ, 0, TheRunCursor().scaleZ, uz);
        zmax = mx(e.maxZ, 0, TheRunCursor().scaleZ, uz);
    }
    if (rapidRecorded)
        zrapid = mx(e.minRapidZ, 0, TheRunCursor().scaleZ, uz);

    const int64_t lifted = int64_t(uz) - Param(P_TLIFT);
    // Formats that carry their own Z are exempt from the lift test, and so is a negative P_UZ.
    if (!DataFormatHas(Param(P_SP), FORMAT_OWN_Z) && uz >= 0 &&
        (lifted < Param(P_NZ) || lifted < Param(P_ABNZ)))
        return 3;
    if (rapidRecorded && (zrapid < Param(P_ABNZ) || zrapid < Param(P_NZ)))
        return 6;
    // The order of the tests decides which code is reported: a job outside both travel and
    // workpiece returns 2, not 1.
    if (xmin < Param(P_ABNX) || xmax > Param(P_ABMX) || ymin < Param(P_ABNY) ||
        ymax > Param(P_ABMY))
        return 2;
    if (xmin < Param(P_NX) || xmax > Param(P_MX) || ymin < Param(P_NY) || ymax > Param(P_MY))
        return 1;
    if (zmin < Param(P_ABNZ) || zmax > Param(P_ABMZ))
        return 5;
    if (zmin < Param(P_NZ) || zmax > Param(P_MZ))
        return 4;
    return 0;
}

int32_t FitJobToTable(int32_t mode)
{
    const int64_t nx = Param(P_NX), mxp = Param(P_MX), ny = Param(P_NY), myp = Param(P_MY);
    // A minimum and maximum that are both 0 count as a workpiece that has not been set.
    if ((mxp == 0 && nx == 0) || (myp == 0 && ny == 0) || myp < ny || mxp < nx)
        return 1;
    const double f = DataUnitsPerMm();
    const JobExtentBox& e = JobExtents;
    if (mode == 1) {
        const int64_t cx = nx + (mxp - nx) / 2, cy = ny + (myp - ny) / 2;
        const int64_t sx = Param(P_SX), sy = Param(P_SY);
        // P_SX and P_SY are in thousandths, so 1000 leaves the size unchanged.
        const int64_t jcx = int64_t(TruncToInt32(((e.maxX - e.minX) * 0.5 + e.minX) / f * 1000)) * sx / 1000;
        const int64_t jmx = int64_t(TruncToInt32(e.minX / f * 1000)) * sx / 1000;
        const int64_t jcy = int64_t(TruncToInt32(((e.maxY - e.minY) * 0.5 + e.minY) / f * 1000)) * sy / 1000;
        const int64_t jmy = int64_t(TruncToInt32(e.minY / f * 1000)) * sy / 1000;
        int64_t ux, uy;
        // Each case moves the zero point away from the workpiece centre by the distance between
        // the job's centre and its NP point. With cx = 50000 and a scaled job from 10000 to 30000,
        // case 0 gives 40000 and case 1 gives 30000; both place the job at 40000 to 60000.
        switch (Param(P_NP)) {
        case 0: ux = cx - jcx + jmx; uy = cy - jcy + jmy; break;
        case 1: ux = cx - jcx; uy = cy - jcy; break;
        case 3: ux = cx + jcx - jmx; uy = cy - jcy + jmy; break;
        case 4: ux = cx + jcx - jmx; uy = cy; break;
        case 5: ux = cx - jcx + jmx; uy = cy + jcy - jmy; break;
        default: ux = cx; uy = cy; break;
        }
        ChangeSettings().Value(P_UX, int32_t(ux));
        ChangeSettings().Value(P_UY, int32_t(uy));
        MarkZeroPointChanged();
        return 0;
    }
    if (mode != 2 && mode != 3)
        return 1;
    const int64_t w = mxp - nx, h = myp - ny;
    // The size is taken unscaled, so the result replaces the present scale instead of multiplying
    // it.
    const int64_t jw = TruncToInt32((e.maxX - e.minX) / f * 1000);
    const int64_t jh = TruncToInt32((e.maxY - e.minY) / f * 1000);
    // A job without width or height cannot be scaled to the workpiece.
    if (jw <= 0 || jh <= 0)
        return 1;
    const int64_t k = mode == 2 ? 900 : 1000;
    // The axis with the smaller whole-percent ratio sets both scales, which keeps the proportions.
    // For 200000 x 100000 and a job of 100000 x 80000 the ratios are 200 and 125, so mode 2 gives
    // 900 * 100000 / 80000 = 1125.
    const int64_t s = (w * 100 / jw <= h * 100 / jh) ? k * w / jw : k * h / jh;
    const int32_t scale = int32_t(std::min<int64_t>(s, 99999));
    ChangeSettings().Value(P_SX, scale);
    ChangeSettings().Value(P_SY, scale);
    return 0;
}
