/*
 * Cuts arcs into straight chords and judges, from the change of direction, how one path move may
 * join the next. PlanPathArc fixes the geometry and chord count once, after which FillArcChords
 * can be called batch by batch, carrying the commanded positions forward. JunctionRule compares
 * each move with the directions and signs kept in g_Junction and updates them as it goes, so moves
 * have to be presented once each and in path order.
 */
#include "PathArc.h"
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr double kPi = 3.14159265358979323846;

int Sign(int64_t v) { return v > 0 ? 1 : v < 0 ? -1 : 0; }

// Exact directions for the axis-parallel and diagonal cases, so that a straight
// continuation measures exactly 0.
double Direction(int64_t dx, int64_t dy)
{
    if (dx == 0)
        return dy > 0 ? kPi / 2 : -kPi / 2;
    if (dy == 0)
        return dx > 0 ? 0 : kPi;
    if (dy == dx)
        return dy > 0 ? kPi / 4 : -3 * kPi / 4;
    if (dy == -dx)
        return dy > 0 ? 3 * kPi / 4 : -kPi / 4;
    return std::atan2(static_cast<double>(dy), static_cast<double>(dx));
}

double Turn(double from, double to)
{
    // Both angles lie within -pi..pi, so the raw difference can reach almost 2 pi; folding it
    // gives the shorter way round. From 3/4 pi to -3/4 pi the difference is 3/2 pi, which becomes
    // pi/2.
    double d = std::fabs(to - from);
    return d > kPi ? 2 * kPi - d : d;
}

} // namespace

// With the memory zeroed, the next XY move is measured against direction 0, so a first move along
// +Y counts as a turn of pi/2.
void Engine::ClearJunctionMemory() { g_Junction = JunctionMemory{}; }

int ArcChordCount(double r, double sweep, int32_t kf)
{
    int64_t c = static_cast<int64_t>(std::fabs(sweep) * 180 / kPi) + 1;
    // Whole degrees plus one, scaled by the whole part of the root of the radius: r = 10000 and
    // 1.570796 radians give 100 * 90 / 100 = 90 chords. A kf of -3 makes that 30, a kf of 3 makes
    // it 270, and -1, 0 and 1 leave it alone.
    c = static_cast<int64_t>(std::sqrt(r)) * c / 100;
    if (kf < -1)
        c /= -int64_t(kf);
    else if (kf > 1)
        c *= kf;
    if (c < 3)
        c = 3;
    return c > INT32_MAX ? INT32_MAX : static_cast<int>(c);
}

bool PlanPathArc(PathArc& arc, int plane, double i, double j, const int32_t axisUnits[4],
                 int32_t sweepMicroRadians, int32_t kf)
{
    static const int kAxes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    if (i == 0 && j == 0)
        return false;
    arc.plane = plane;
    arc.axes[0] = kAxes[plane][0];
    arc.axes[1] = kAxes[plane][1];
    arc.centre[0] = axisUnits[arc.axes[0]] + i;
    arc.centre[1] = axisUnits[arc.axes[1]] + j;
    arc.radius = std::sqrt(i * i + j * j);
    double w;
    // The start angle points from the centre to the current point, opposite to (i, j), hence the
    // added pi. A centre straight above (i = 0, j > 0) puts the point at 3/2 pi.
    if (i == 0)
        w = j > 0 ? 3 * kPi / 2 : kPi / 2;
    else if (j == 0)
        w = i > 0 ? kPi : 0;
    else
        w = std::atan2(j, i) + kPi;
    if (w > 2 * kPi)
        w -= 2 * kPi;
    if (w < -2 * kPi)
        w += 2 * kPi;
    arc.startAngle = w;
    const double sweep = sweepMicroRadians * 1e-6;
    arc.chords = ArcChordCount(arc.radius, sweep, kf);
    arc.step = sweep / arc.chords;
    return true;
}

int FillArcChords(const PathArc& arc, int first, int32_t (*table)[4], int max, int32_t axisUnits[4],
                  int32_t axisSteps[4], const std::function<int32_t(int32_t, int)>& unitsToSteps)
{
    int n = 0;
    for (int k = first; k < arc.chords && n < max; ++k, ++n) {
        // Computed from the start angle each time rather than summed, so rounding does not build
        // up and a later batch continues exactly.
        const double angle = arc.startAngle + (k + 1) * arc.step;
        const double end[2] = {arc.centre[0] + std::round(arc.radius * std::cos(angle)),
                               arc.centre[1] + std::round(arc.radius * std::sin(angle))};
        int32_t* row = table[n];
        row[0] = row[1] = row[2] = row[3] = 0;
        for (int e = 0; e < 2; ++e) {
            const int a = arc.axes[e];
            axisUnits[a] = static_cast<int32_t>(end[e]);
            // Taken against the steps already commanded, so the rounding of one chord is made good
            // by the next.
            const int32_t delta = unitsToSteps(axisUnits[a], a) - axisSteps[a];
            axisSteps[a] += delta;
            row[a] = delta;
        }
    }
    return n;
}

bool Engine::XYCornerExceeds(int32_t dx, int32_t dy, double limit)
{
    // A move without X or Y keeps the old direction, so the next XY move is compared with the last
    // one that had a direction.
    if (dx == 0 && dy == 0)
        return false;
    const double theta = Direction(dx, dy);
    g_Junction.xyAngle = Turn(g_Junction.xyDirection, theta);
    g_Junction.xyDirection = theta;
    return g_Junction.xyAngle > limit;
}

bool Engine::ZCornerExceeds(int32_t dx, int32_t dy, int32_t dz, double limit)
{
    // Slope is measured against the larger of X and Y, not the XY path length: 300, 400 with dz =
    // 400 counts as pi/4.
    const int64_t h = std::max(std::llabs(int64_t(dx)), std::llabs(int64_t(dy)));
    if (h == 0 && dz == 0)
        return false;
    double phi;
    if (h == 0)
        phi = dz > 0 ? kPi / 2 : -kPi / 2;
    else if (dz == 0)
        phi = 0;
    else if (dz == h)
        phi = kPi / 4;
    else if (dz == -h)
        phi = -kPi / 4;
    else
        phi = std::atan2(static_cast<double>(dz), static_cast<double>(h));
    g_Junction.zAngle = Turn(g_Junction.zSlope, phi);
    g_Junction.zSlope = phi;
    return g_Junction.zAngle > limit;
}

JunctionAction Engine::JunctionRule(const int32_t d[4], double limit, bool speedChanged, int32_t rmp, bool chord)
{
    JunctionMemory& m = g_Junction;
    const int sZ = Sign(d[2]), sU = Sign(d[3]);
    JunctionAction action = JUNCTION_PASS;
    bool early = true;   // decided by the corner or speed rules
    if (XYCornerExceeds(d[0], d[1], limit)) {
        action = JUNCTION_CORNER_XY;
        // Called only to bring the remembered slope and angle up to date; the XY corner has
        // already decided.
        if (rmp & 1)
            ZCornerExceeds(d[0], d[1], d[2], limit);
    } else if ((rmp & 1) && ZCornerExceeds(d[0], d[1], d[2], limit)) {
        action = JUNCTION_CORNER_Z;
    } else if ((rmp & 2) && speedChanged) {
        action = JUNCTION_STOP;
    } else {
        early = false;
    }
    if (chord) {
        if (!early) {
            if ((rmp & 4) && sZ != m.zSign)
                action = JUNCTION_STOP;
            m.zSign = sZ;
        }
        return action;
    }
    if (!early) {
        if (rmp & 8) {
            // Bit 8 replaces the Z sign test of bit 4. U stops the path when it reverses, or when
            // it starts just as X, Y or Z comes to rest.
            const bool reverses = m.uSign != 0 && sU != 0 && m.uSign != sU;
            const bool axisStopped = (d[0] == 0 && m.dx != 0) || (d[1] == 0 && m.dy != 0) || (sZ == 0 && m.zSign != 0);
            if (reverses || (sU != 0 && m.uSign == 0 && axisStopped))
                action = JUNCTION_STOP;
        } else if ((rmp & 4) && sZ != m.zSign) {
            action = JUNCTION_STOP;
        }
    }
    m.zSign = sZ;
    m.uSign = sU;
    m.dx = d[0];
    m.dy = d[1];
    return action;
}
