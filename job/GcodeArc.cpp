// Arcs and helices of the G-code importer: the centre from I, J, K or from R, the
// sweep with its full-circle rule, and the straight segments of bounded chord that
// approximate the arc. A plane arc is also recorded as one arc element, so that the
// job run may hand the arc to the controller as it is.
#include "GcodeImport.h"
#include "ImportContext.h"
#include "GcodeState.h"
#include "JobImport.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Units.h"

#include <cmath>
#include <numbers>

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Axis indices: 0 X, 1 Y, 2 Z, 3 fourth axis.
struct PlaneAxes {
    int first, second, perpendicular;
    double* centreFirst;
    double* centreSecond;
    uint32_t centreWordBits;  // the block's I 1, J 2, K 4 that belong to the plane
};

PlaneAxes AxesOf(NcState& nc)
{
    switch (nc.plane) {
    case PLANE_XZ: return {0, 2, 1, &nc.i, &nc.k, 1 | 4};
    case PLANE_YZ: return {1, 2, 0, &nc.j, &nc.k, 2 | 4};
    default: return {0, 1, 2, &nc.i, &nc.j, 1 | 2};
    }
}

double* Word(NcState& nc, int axis)
{
    static constexpr double NcState::*kWords[4] = {&NcState::x, &NcState::y, &NcState::z, &NcState::u};
    return &(nc.*kWords[axis]);
}

double* Position(RecorderState& rec, int axis)
{
    static constexpr double RecorderState::*kPositions[4] = {
        &RecorderState::importPosX, &RecorderState::importPosY, &RecorderState::importPosZ,
        &RecorderState::importPosU};
    return &(rec.*kPositions[axis]);
}

inline double Angle0To2Pi(double a)
{
    if (a < 0.0) a += kTwoPi;
    if (a >= kTwoPi) a -= kTwoPi;
    return a;
}

// NcRoundToInt32 for the point of a circle, which nearly always lies well
// within the 32-bit range: there the same rounding, half away from zero,
// without the checks for the range's ends.
inline int32_t RoundCirclePoint(double v)
{
    if (std::fabs(v) < 2147483646.0) [[likely]]
        return static_cast<int32_t>(v + std::copysign(0.5, v));
    return NcRoundToInt32(v);
}

// The segment points r·(cos, sin)(a0 + k·dA), rounded to whole micrometres. Turning
// the previous point by dA is far cheaper than a sine and a cosine per segment; every
// 16th point, and every point so near a rounding boundary that the turning's tiny
// error could decide the rounding, is computed directly, so that the points are
// exactly those of the direct computation.
class CirclePoints {
public:
    CirclePoints(double r, double a0, double dA)
        : m_r(r), m_a0(a0), m_dA(dA), m_cos(std::cos(dA)), m_sin(std::sin(dA)),
          m_guard(std::fabs(r) * 1e-12 + 1e-9)
    {
        Direct(0);
    }

    void At(int k, int32_t& q1, int32_t& q2)
    {
        if ((k & 15) == 0) {
            Direct(k);
        } else {
            const double c = m_c * m_cos - m_s * m_sin;
            m_s = m_s * m_cos + m_c * m_sin;
            m_c = c;
        }
        if (NearHalf(m_r * m_c) || NearHalf(m_r * m_s)) Direct(k);
        q1 = RoundCirclePoint(m_r * m_c);
        q2 = RoundCirclePoint(m_r * m_s);
    }

private:
    void Direct(int k)
    {
        const double angle = m_a0 + k * m_dA;
        m_c = std::cos(angle);
        m_s = std::sin(angle);
    }
    bool NearHalf(double v) const
    {
        const double a = std::fabs(v);
        if (!(a < 4.0e15)) return false;  // whole numbers only up there (and NaN)
        return std::fabs(a - double(int64_t(a)) - 0.5) < m_guard;
    }

    double m_r, m_a0, m_dA, m_cos, m_sin, m_guard;
    double m_c = 1.0, m_s = 0.0;
};

// Whether the reader turned the file's Z round in the arc's plane: Z words come
// in negated, so an arc in a plane that holds Z is the file's arc mirrored.
bool PlaneMirrored(const NcState& nc)
{
    return nc.settings.zInverted && nc.plane != PLANE_XY;
}

// Whether the block's arc turns counter-clockwise in its plane's axes as this
// importer orders them (first axis right, second up). The XZ plane is ordered
// X, Z, but G2 and G3 there are meant as seen with Z to the right and X up (the
// plane looked at from positive Y, as every post-processor writes them), so
// the sense is the other one there. A mirrored plane turns the other way too:
// the file's clockwise arc is counter-clockwise once its Z is negated.
bool CounterClockwiseInPlane(const NcState& nc)
{
    return ((nc.motionCode == 3) != (nc.plane == PLANE_XZ)) != PlaneMirrored(nc);
}

// Where a zero sweep is a full turn: the end lies on the start in the plane's
// own two axes. The XY plane compares the block's X and Y words with the last
// motion block's, as it always has; a side plane compares its own axes, so a
// full turn that climbs along Y or X (a helix) is not taken for no arc at all.
bool EndsWhereItStarts(const NcState& nc, int32_t e1, int32_t e2, double s1, double s2)
{
    if (nc.plane == PLANE_XY)
        return nc.endXY[0] == nc.prevEndXY[0] && nc.endXY[1] == nc.prevEndXY[1];
    if (nc.absolute)
        return double(e1) == s1 && double(e2) == s2;
    return e1 == 0 && e2 == 0;
}

void ClearIncrementalWords(NcState& nc)
{
    if (!nc.absolute) nc.x = nc.y = nc.z = nc.u = 0.0;
}

// A helix far steeper than its circle is wide is made as one straight move: the
// segments would be shorter than the controller's resolution along X and Y.
bool RecordSteepHelixAsLine(NcState& nc, int32_t e1, int32_t e2, int32_t o1, int32_t o2, double tp)
{
    RecorderState& rec = CurrentImport().record;
    const double tx = nc.absolute ? NcTrunc(e1 - rec.importPosX) : double(e1);
    const double ty = nc.absolute ? NcTrunc(e2 - rec.importPosY) : double(e2);
    const double ax = 100.0 * std::fabs(tx), ay = 100.0 * std::fabs(ty), az = std::fabs(tp);
    const double limit = ax > ay ? ax : ay;
    if (!(az > ax && az > ay && (std::fabs(double(o1)) > limit || std::fabs(double(o2)) > limit) && !(ax == 0 && ay == 0)))
        return false;
    const uint32_t mask = nc.axisMask;
    const int32_t z = NcToMicrons(nc, nc.z), u = NcToMicrons(nc, nc.u);
    const int axes = mask == 15 ? 4 : mask == 7 ? 3 : 2;
    const double values[4] = {double(e1), double(e2), axes >= 3 ? double(z) : rec.importPosZ,
                              axes == 4 ? double(u) : rec.importPosU};
    RecordAxisMove(values[0], values[1], values[2], values[3], mask);
    for (int a = 0; a < axes; ++a) {
        if (nc.absolute) {
            *Position(rec, a) = values[a];
        } else {
            *Position(rec, a) += values[a];
            *Word(nc, a) = 0.0;
        }
    }
    return true;
}

}  // namespace

void ComputeRadiusArcCentre(const NcState& nc, double end1, double end2, double start1, double start2,
                            double& centre1, double& centre2)
{
    double r = nc.settings.radiusInverted ? -nc.r : nc.r;
    const double s1 = MicronsToNc(nc, NcTrunc(start1)), s2 = MicronsToNc(nc, NcTrunc(start2));
    const double v1 = end1 - s1, v2 = end2 - s2;
    const double d = std::hypot(v1, v2);
    double absR = std::fabs(r);
    if (2.0 * absR < d && d < 2.04 * absR) {
        // Within 2 % the radius is taken as a rounding error of the program.
        absR = d / 2.0;
        r = std::copysign(absR, r);
    }
    if (2.0 * absR + 0.000001 < d) {
        ImportMessage(15);
        CurrentImport().abort = 1;
        centre1 = centre2 = 0.0;
        return;
    }
    if (!(d > 0.0)) {
        // No chord: the radius fixes no centre, and the arc records no move.
        centre1 = centre2 = 0.0;
        return;
    }
    const double radicand = r * r - (d / 2.0) * (d / 2.0);
    const double h = radicand > 0.0 ? std::sqrt(radicand) : 0.0;
    // The centre left of the chord gives the shorter arc counter-clockwise; a positive
    // radius asks for the longer arc, a negative one for the shorter.
    const bool counterClockwise = CounterClockwiseInPlane(nc);
    const bool shorter = r < 0.0;
    const double side = counterClockwise == shorter ? 1.0 : -1.0;
    const double n1 = -v2 / d, n2 = v1 / d;
    const double c1 = (s1 + end1) / 2.0 + side * h * n1;
    const double c2 = (s2 + end2) / 2.0 + side * h * n2;
    centre1 = c1 - s1;
    centre2 = c2 - s2;
}

void InterpretNcArc(NcState& nc)
{
    RecorderState& rec = CurrentImport().record;
    if (nc.settings.laser && nc.settings.laserByMotion) RecordSwitch(3);
    RecordPenDown();

    const PlaneAxes pl = AxesOf(nc);
    double& c1 = *pl.centreFirst;
    double& c2 = *pl.centreSecond;
    const bool centreGiven = (nc.blockCentreWords & pl.centreWordBits) != 0;
    if (nc.r == 0.0 && !centreGiven) {
        // Neither centre nor radius: there is no arc to cut, and passing over
        // the block would leave the tool where the file no longer has it.
        ImportError(58, nc.lineNumber, nc.motionCode == 3 ? "G3 without I, J, K or R" : "G2 without I, J, K or R");
        return;
    }
    if (nc.r != 0.0 && c1 == 0.0 && c2 == 0.0) {
        const double st1 = nc.absolute ? *Position(rec, pl.first) : 0.0;
        const double st2 = nc.absolute ? *Position(rec, pl.second) : 0.0;
        ComputeRadiusArcCentre(nc, *Word(nc, pl.first), *Word(nc, pl.second), st1, st2, c1, c2);
        if (CurrentImport().abort) return;
    } else {
        // K lies along the file's Z, which the reader negated in the Z words.
        if (PlaneMirrored(nc)) c2 = -c2;
        if (Param(P_KAVEL) && nc.absolute && centreGiven) {
            // G90.1: the block names the centre itself, not its offset from the start.
            c1 -= MicronsToNc(nc, NcTrunc(*Position(rec, pl.first)));
            c2 -= MicronsToNc(nc, NcTrunc(*Position(rec, pl.second)));
        }
    }

    const int32_t e1 = NcToMicrons(nc, *Word(nc, pl.first)), e2 = NcToMicrons(nc, *Word(nc, pl.second));
    const double s1 = NcTrunc(*Position(rec, pl.first)), s2 = NcTrunc(*Position(rec, pl.second));
    const int32_t o1 = NcToMicrons(nc, c1), o2 = NcToMicrons(nc, c2);
    const double o1x = NcToMicronsExact(nc, c1), o2x = NcToMicronsExact(nc, c2);
    const int perp = pl.perpendicular;
    const double tp = nc.absolute ? NcTrunc(NcToMicrons(nc, *Word(nc, perp)) - *Position(rec, perp))
                                   : double(NcToMicrons(nc, *Word(nc, perp)));
    const double tu = nc.absolute ? NcTrunc(NcToMicrons(nc, nc.u) - rec.importPosU) : double(NcToMicrons(nc, nc.u));

    if (nc.plane == PLANE_XY && RecordSteepHelixAsLine(nc, e1, e2, o1, o2, tp)) return;
    if (o1 == 0 && o2 == 0) {
        ClearIncrementalWords(nc);
        return;
    }

    const double a0 = Angle0To2Pi(std::atan2(-double(o2), -double(o1)));
    double a1;
    if (nc.absolute) {
        const double d1 = e1 - s1 - o1;
        double d2 = e2 - s2 - o2;
        if (d1 == 0.0 && d2 == 0.0) d2 = 1.0;
        a1 = Angle0To2Pi(std::atan2(d2, d1));
    } else {
        a1 = Angle0To2Pi(std::atan2(double(e2) - o2, double(e1) - o1));
    }
    double w = a1 - a0;
    const bool tiny = w == 0.0 || (nc.inch && std::fabs(w) < 0.0002);
    const bool sameEnd = EndsWhereItStarts(nc, e1, e2, s1, s2);
    if (!CounterClockwiseInPlane(nc)) {
        if (tiny)
            w = sameEnd ? -kTwoPi : -0.0001;
        else if (w > 0.0)
            w -= kTwoPi;
    } else {
        if (tiny)
            w = sameEnd ? kTwoPi : 0.0001;
        else if (w < 0.0)
            w += kTwoPi;
    }
    const double r = std::sqrt(o1x * o1x + o2x * o2x);

    const double largest = std::fmax(std::fabs(double(o1)), std::fabs(double(o2)));
    double step = 0.1 * largest < rec.arcChordLength ? 0.1 * largest : rec.arcChordLength;
    if (step < 0.1) step = 0.1;
    const double chord = step < r ? step : r;
    double count = std::ceil(std::fabs(w) / std::asin(chord / r));
    if (!(count >= 1.0)) count = 1.0;
    if (count > nc.segmentLimit) {
        // A radius this large for the chord length is no arc a machine can cut.
        ImportMessage(58, nc.lineNumber);
        CurrentImport().abort = 1;
        return;
    }
    const int n = int(count);
    const double dA = w / n;

    const bool planeArc = tp == 0.0 && tu == 0.0;
    if (planeArc) {
        double offsets[3];
        offsets[pl.first] = o1x;
        offsets[pl.second] = o2x;
        offsets[perp] = -1.0;
        RecordArc(offsets[0], offsets[1], offsets[2], w, 1);
    }
    const uint32_t planeMask = (1u << pl.first) | (1u << pl.second);
    const uint32_t mask = planeMask | (tp != 0.0 ? 1u << perp : 0u) | (tu != 0.0 ? 8u : 0u);
    const double startPerp = *Position(rec, perp);
    const double startU = rec.importPosU;

    double p1 = -double(o1), p2 = -double(o2);  // centre-relative; the start lies at -o
    CirclePoints points(r, a0, dA);
    // The segments go to the recorder a batch at a time.
    constexpr int kBatch = 32;
    double batch[kBatch][4];
    int batched = 0;
    const ImportContext& ctx = CurrentImport();
    for (int k = 1; k <= n && !ctx.abort; ++k) {
        int32_t q1, q2;
        points.At(k, q1, q2);
        double* const v = batch[batched];
        if (nc.absolute) {
            v[pl.first] = s1 + o1 + q1;
            v[pl.second] = s2 + o2 + q2;
            v[perp] = tp != 0.0 ? startPerp + k * tp / n : startPerp;
            v[3] = tu != 0.0 ? startU + k * tu / n : 0.0;
        } else {
            v[pl.first] = double(q1) - p1;
            v[pl.second] = double(q2) - p2;
            v[perp] = tp != 0.0 ? std::trunc(k * tp / n) - std::trunc((k - 1) * tp / n) : 0.0;
            v[3] = tu != 0.0 ? std::trunc(k * tu / n) - std::trunc((k - 1) * tu / n) : 0.0;
        }
        p1 = q1;
        p2 = q2;
        if (++batched == kBatch || k == n) {
            RecordAxisMoves(batch[0], batched, mask);
            batched = 0;
        }
    }

    *Position(rec, pl.first) += double(o1) + p1;
    *Position(rec, pl.second) += double(o2) + p2;
    *Position(rec, perp) += tp;
    rec.importPosU += tu;
    if (nc.plane == PLANE_XY && nc.absolute) {
        // The last point is rounded on the circle; a micrometre off the programmed end
        // is the rounding, not a move.
        if (std::fabs(rec.importPosX - e1) == 1.0) rec.importPosX = e1;
        if (std::fabs(rec.importPosY - e2) == 1.0) rec.importPosY = e2;
    }
    if (planeArc) RecordArc(0, 0, 0, 0, 0);
    ClearIncrementalWords(nc);
}
