/*
 * Computes tool-length correction, motor steps, the Z limit and the spindle output from the
 * current parameters, and arc geometry from plain coordinates. Parameters are read anew at each
 * call; only the reference tool's length is stored, so UpdateReferenceToolLength must run before
 * ApplyToolLength can see a changed reference. CircleFrom3Points finds the centre with
 * perpendicular bisectors, then builds the sweep from two AngleBetweenPoints calls around it.
 */
#include "Units.h"
#include "ProgramRoot.h"

#include <algorithm>
#include <cmath>

#include "MachineState.h"
#include "ParamTable.h"

const double g_DataUnitsPerMm[7] = {10.0, 40.0, 100.0, 1000.0, 39.37, 393.7, 2834.645669};

double DataUnitsPerMm()
{
    const int32_t ma = Param(P_MA);
    return (ma >= 0 && ma <= 6) ? g_DataUnitsPerMm[ma] : g_DataUnitsPerMm[3];
}

int64_t RoundHalfAway(double v)
{
    // The cast truncates toward zero, so the half needs the sign of v: 2.5 gives 3 and -2.5 gives
    // -3. Zero takes the second branch and still ends at 0.
    return v > 0 ? static_cast<int64_t>(v + 0.5) : static_cast<int64_t>(v - 0.5);
}

ReferenceToolState& TheReferenceTool()
{
    return ProgramRoot::Current().Part<ReferenceToolState>();
}

int32_t ToolLength(int32_t tool)
{
    // Length records exist for tools 1 to 30 only.
    return (tool >= 1 && tool <= 30) ? Param(P_WLEN1 + tool - 1) : 0;
}

void UpdateReferenceToolLength()
{
    // The stored length stays as it was while WLNULL is set; ApplyToolLength ignores it during
    // that time.
    if (Param(P_WLNULL) != 0)
        return;
    TheReferenceTool().length = Param(P_WLENR) != 0 ? ToolLength(Param(P_WLENR)) : 0;
}

int32_t ApplyToolLength(int32_t z, int32_t tool)
{
    if (Param(P_WLNULL) != 0 || !TheMachineState().hasLengthSensor || Param(P_WLENA) == 0)
        return z;
    if (tool < 1 || Param(P_WLENR) == 0)
        return z;
    // With z -1000, a tool of 52000 and a reference of 50000, the result is 1000.
    return z + ToolLength(tool) - TheReferenceTool().length;
}

int64_t ScaleByAxisResolution(double value, int axis)
{
    int32_t az, an;
    if (axis >= 0 && axis <= 2) {
        az = Param(P_AZX + axis);
        an = Param(P_ANX + axis);
    } else if (axis == 3) {
        az = Param(P_X4AZ);
        an = Param(P_X4AN);
    } else {
        return 0;
    }
    if (an == 0)
        return 0;
    // The product is formed in long double before the division, so it cannot overflow as a 32-bit
    // one could: 1000 with AZ 400 and AN 5000 gives 80.
    return RoundHalfAway(static_cast<double>(static_cast<long double>(value) * az / an));
}

int32_t ClampZToWorkArea(int32_t z)
{
    return (Param(P_ZCL) != 0 && z > Param(P_MZ)) ? Param(P_MZ) : z;
}

int SpindleSpeedToPwm(int32_t v)
{
    if (Param(P_UL) != 0 && Param(P_MCL) != 0) {
        int64_t p = std::min<int64_t>(v, 100);
        const int64_t upper =
            (Param(P_LASERUGRAY) != 0 && Param(P_NORMGREY) != 0) ? Param(P_LASERMAXPWM) : 100;
        // The minimum is tested first, so it wins if it is set above the upper limit.
        if (p < Param(P_LASERMINPWM))
            p = Param(P_LASERMINPWM);
        else if (p > upper)
            p = upper;
        // Integer division drops the fraction: 50 percent gives 127.
        return static_cast<int>(std::clamp<int64_t>(p * 255 / 100, 0, 255));
    }
    if (Param(P_MCD) != 0) {
        const int32_t dreh = Param(P_DREH);
        if (dreh <= 0)
            return 0;
        return static_cast<int>(std::clamp<int64_t>(int64_t(255 / dreh) * v, 0, 255));
    }
    const int64_t n = v;
    const int64_t minDreh = Param(P_MINDREH);
    const int64_t dreh = Param(P_DREH);
    if (n < 1)
        return 0;
    if (n <= minDreh)
        return 1;
    // Without a positive span the scaling below would divide by zero or a negative number; here a
    // speed above the minimum gives 255 at once.
    if (minDreh >= dreh)
        return static_cast<int>(std::min<int64_t>((n - minDreh) * 254 + 1, 255));
    // Maps the span above MINDREH to 1..255; adding half the span rounds to nearest. With MINDREH
    // 4000 and DREH 24000, 14000 gives 127.5, cut to 127, plus 1 is 128.
    const double scaled = ((n - minDreh) * 254.0 + (dreh - minDreh) * 0.5) / double(dreh - minDreh);
    return static_cast<int>(std::min<int64_t>(static_cast<int64_t>(scaled) + 1, 255));
}

namespace {
double Direction(double px, double py, double cx, double cy)
{
    // Equal y wins when both coordinates are equal.
    if (py == cy)
        return px >= cx ? 0.0 : M_PI;
    if (px == cx)
        return py >= cy ? M_PI_2 : -M_PI_2;
    return std::atan2(py - cy, px - cx);
}
} // namespace

double AngleBetweenPoints(double x1, double y1, double xc, double yc, double x2, double y2)
{
    double a = Direction(x1, y1, xc, yc) - Direction(x2, y2, xc, yc);
    // Both directions lie within -pi..pi, so their difference stays within two pi and one turn is
    // enough: 170° minus -170° is 340°, which becomes -20°.
    if (a > M_PI)
        a -= 2 * M_PI;
    else if (a < -M_PI)
        a += 2 * M_PI;
    return a;
}

void PerpendicularBisector(double x1, double y1, double x2, double y2, double& m, double& b)
{
    const double s = (y2 - y1) / (x2 - x1);
    m = -1.0 / s;
    b = (y1 + (y2 - y1) * 0.5) - m * (x1 + (x2 - x1) * 0.5);
}

bool CircleFrom3Points(double x1, double y1, double x2, double y2, double x3, double y3,
                       double& cxOut, double& cyOut, double& sweepOut)
{
    if ((x1 == x2 && x2 == x3) || (y1 == y2 && y2 == y3))
        return false;
    double cx, cy, m, b;
    // The chords meet at a right angle in P2, so P1P3 is a diameter and the centre is its
    // midpoint. These corner cases must come first, as the later branches would pass a horizontal
    // or vertical chord to PerpendicularBisector.
    if (x1 == x2 && y2 == y3) {
        cx = x2 + (x3 - x2) * 0.5;
        cy = y1 + (y2 - y1) * 0.5;
    } else if (y1 == y2 && x2 == x3) {
        cx = x1 + (x2 - x1) * 0.5;
        cy = y2 + (y3 - y2) * 0.5;
    } else if (x1 == x2) {
        // A vertical chord has a horizontal bisector, which fixes cy directly; the other chord's
        // line is then solved for x.
        cy = y1 + (y2 - y1) * 0.5;
        PerpendicularBisector(x2, y2, x3, y3, m, b);
        cx = (cy - b) / m;
    } else if (x2 == x3) {
        cy = y2 + (y3 - y2) * 0.5;
        PerpendicularBisector(x1, y1, x2, y2, m, b);
        cx = (cy - b) / m;
    } else if (y1 == y2) {
        cx = x1 + (x2 - x1) * 0.5;
        PerpendicularBisector(x2, y2, x3, y3, m, b);
        cy = m * cx + b;
    } else if (y2 == y3) {
        cx = x2 + (x3 - x2) * 0.5;
        PerpendicularBisector(x1, y1, x2, y2, m, b);
        cy = m * cx + b;
    } else {
        double m1, b1, m2, b2;
        PerpendicularBisector(x1, y1, x2, y2, m1, b1);
        PerpendicularBisector(x2, y2, x3, y3, m2, b2);
        // Parallel bisectors never cross: the points lie on one line.
        if (m1 == m2)
            return false;
        cx = (b2 - b1) / (m1 - m2);
        cy = m1 * cx + b1;
    }
    if (!std::isfinite(cx) || !std::isfinite(cy))
        return false;
    const long double a1 = AngleBetweenPoints(x1, y1, cx, cy, x2, y2);
    const long double a2 = AngleBetweenPoints(x2, y2, cx, cy, x3, y3);
    long double s;
    if ((a1 <= 0 && a2 <= 0) || (a1 >= 0 && a2 >= 0)) {
        s = a1 + a2;
    } else {
        s = std::fabs(a1) + std::fabs(a2);
        if (std::fabs(a1) < std::fabs(a2) && a1 < 0)
            s = -s;
        if (std::fabs(a2) < std::fabs(a1) && a2 < 0)
            s = -s;
    }
    cxOut = cx;
    cyOut = cy;
    // The angles are start minus end, negative when counter-clockwise, hence the sign change:
    // (1,0), (0,1), (-1,0) give twice -pi/2 and a sweep of +pi.
    sweepOut = static_cast<double>(-s);
    return true;
}
