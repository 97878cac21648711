/*
 * Chooses the step period for path segments that bend or change axis speed sharply. The two radius
 * planners estimate a radius from half the X/Y length and a turning angle, map it to a period, and
 * damp the result against the period of the previous segment. The acceleration planner compares
 * the axis velocities with those of the previous segment and stretches the period where one jumps
 * too far. All three work on g_PlannerInputs and aktmdauer, so a planner called later starts from
 * the period an earlier one left.
 */
#include "PathPlanner.h"
#include "Engine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "EngineReset.h"
#include "StepRing.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// Diagonal length in thousandths of the longer side: 300 and 400 give 1000 * sqrt(1 + 0.75 * 0.75)
// = 1250, so 400 steps stand for a length of 500. At least one count must be nonzero, which the
// caller sees to.
int32_t ExactLengthFactor(int32_t a, int32_t b)
{
    const double hi = std::max(a, b), lo = std::min(a, b);
    return static_cast<int32_t>(1000.0 * std::sqrt(1.0 + (lo / hi) * (lo / hi)));
}

} // namespace

// Computes the path-length factor once per segment and stores the larger X/Y
// count the radius planners measure the segment by.
void Engine::EnsureLengthFactor(int32_t a, int32_t b)
{
    PlannerInputs& in = g_PlannerInputs;
    // The first planner to need the length computes it and later ones reuse it, so factor must be
    // set back to 0 for each new segment or the old length stays in use.
    if (in.factor != 0)
        return;
    a = std::abs(a);
    b = std::abs(b);
    if (a == 0 || b == 0) {
        in.xyCount = a == 0 ? b : a;
        in.factor = 1000;
        return;
    }
    in.xyCount = std::max(a, b);
    in.factor = in.lengthFactor ? in.lengthFactor(a, b) : ExactLengthFactor(a, b);
}

int64_t Engine::HalfLength()
{
    // With xyCount 400 and factor 1250 this gives 250, half of the 500 steps of path.
    return static_cast<int64_t>(g_PlannerInputs.xyCount) * g_PlannerInputs.factor / 2000;
}

// (R - RMIN) * span / (RMAX - RMIN); with RMIN equal to RMAX the radius band is
// empty and the term contributes nothing.
int64_t Engine::RadiusTerm(int64_t r, int64_t span)
{
    const PlannerInputs& in = g_PlannerInputs;
    if (in.radiusSpan == 0)
        return 0;
    return (r - in.rmin) * span / in.radiusSpan;
}

namespace {

// Radius of an arc with chord 2h and turning angle theta.
int64_t ChordRadius(int64_t h, double theta)
{
    // The cosine equals sin(theta / 2), so h = 100 and a quarter turn give 141. At theta 0 it all
    // but vanishes, which is why the callers handle that angle themselves.
    return std::llabs(static_cast<int64_t>(static_cast<double>(h) / std::cos((kPi - theta) / 2)));
}

void ClearCounters(RadiusPlannerMemory& m)
{
    m.belowMin = m.aboveMax = m.bigFaster = m.countFaster = m.bigSlower = m.countSlower = 0;
}

// Counters at 1 let the very next outlier act at once, whereas cleared ones hold the previous
// period for one segment first.
void ArmCounters(RadiusPlannerMemory& m)
{
    m.countFaster = m.countSlower = 0;
    m.bigSlower = m.bigFaster = m.aboveMax = m.belowMin = 1;
}

} // namespace

// Small changes keep the previous period, middle ones take effect when their
// counter reaches RPANZ, large ones on the second segment in a row.
int64_t Engine::ChangeFilter(RadiusPlannerMemory& m, int64_t p, int64_t t)
{
    const PlannerInputs& in = g_PlannerInputs;
    const int64_t pp = m.previous;
    const bool faster = t < pp;
    // The ratio of the longer to the shorter period, scaled by 128. With RPMIN 20 and RPMAX 50 the
    // thresholds are 153 and 192, so going from 1000 to 1250 gives 160, a middle change.
    const int64_t q = faster ? pp * 128 / std::max<int64_t>(t, 1) : t * 128 / std::max<int64_t>(pp, 1);
    int32_t& big = faster ? m.bigFaster : m.bigSlower;
    int32_t& count = faster ? m.countFaster : m.countSlower;
    if (q > in.percentMax) {
        if (big == 1) {
            // Taking the larger value keeps an accepted change from running faster than the
            // segment's own period.
            p = std::max(p, t);
            big = 0;
        } else {
            ++big;
            p = pp;
        }
        ++count;
    } else if (q > in.percentMin) {
        // With RPANZ 2 and a count of 0, two middle changes in a row keep the previous period and
        // the third is taken.
        if (count == in.percentCount) {
            p = std::max(p, t);
            count = 0;
        } else {
            p = pp;
            ++count;
        }
        big = 0;
    } else {
        // The kept period is also what the next segment is compared with, so a slow drift adds up
        // until it passes the lower threshold.
        p = pp;
        count = 0;
        big = 0;
    }
    // A change one way wipes the counters of the other, so alternating changes do not add up. An
    // equal period counts as slower.
    if (faster)
        m.bigSlower = m.countSlower = 0;
    else
        m.bigFaster = m.countFaster = 0;
    return p;
}

namespace {

uint32_t ToPeriod(int64_t p)
{
    return static_cast<uint32_t>(std::clamp<int64_t>(p, 1, UINT32_MAX));
}

// Radius below RMIN: the second segment in a row takes the slow period.
int64_t BelowMinimum(RadiusPlannerMemory& m, int64_t p, int64_t slow)
{
    // Once the slow period is taken the counter is 0 again, so a third segment in the row holds
    // m.previous, which by then is that slow period.
    if (m.belowMin == 1) {
        p = slow;
        m.countSlower = 0;
        m.belowMin = 0;
    } else {
        ++m.belowMin;
        p = m.previous;
        ++m.countSlower;
    }
    m.aboveMax = m.bigSlower = m.bigFaster = m.countFaster = 0;
    return p;
}

// Radius above RMAX: the second segment in a row keeps its own period.
int64_t AboveMaximum(RadiusPlannerMemory& m, int64_t p)
{
    if (m.aboveMax == 1) {
        m.countFaster = 0;
        m.aboveMax = 0;
    } else {
        ++m.aboveMax;
        p = m.previous;
        ++m.countFaster;
    }
    m.bigSlower = m.countSlower = m.bigFaster = 0;
    m.belowMin = 0;
    return p;
}

} // namespace

const RadiusPlannerMemory& Engine::ZRotationMemory() { return g_ZMem; }
const RadiusPlannerMemory& Engine::CornerRadiusMemory() { return g_CornerMem; }

// Treats the Z rotation during the segment as the turning angle of an arc whose chord is the X/Y
// move. Without rotation, with M2TZ below 1 or in continuous mode the segment keeps its own
// period.
void Engine::PlanZRotationRadius(int32_t a, int32_t b, int32_t c, int reset)
{
    PlannerInputs& in = g_PlannerInputs;
    RadiusPlannerMemory& m = g_ZMem;
    in.restorePeriod = aktmdauer;
    if (reset) {
        ClearCounters(m);
        m.previous = 1;
        return;
    }
    int64_t p = aktmdauer;
    const int64_t s = in.startPeriod;
    if (in.braked)
        m.belowMin = m.aboveMax = m.bigFaster = m.bigSlower = 1;
    if (c == 0 || in.m2tz < 1 || in.continuous) {
        ArmCounters(m);
    } else {
        EnsureLengthFactor(a, b);
        const int64_t h = HalfLength();
        // Long segments skip the radius test: with RMAX 4000, a half length of 1000 or more keeps
        // its own period.
        if (h >= (in.rmax >> 2)) {
            ClearCounters(m);
        } else {
            const double theta = c * in.zStepAngle;
            const int64_t r = theta == 0 ? int64_t(in.rmax) + 1 : ChordRadius(h, theta);
            if (r < in.rmin) {
                // Below RMIN the term is negative and lengthens the period further. With s 1000,
                // rampSpan 800, RMIN 100, radiusSpan 400 and r 50 it is -100, so RST 2 gives 2 *
                // 1100 = 2200.
                const int64_t slow = std::min<int64_t>(int64_t(in.rst) * (s - RadiusTerm(r, in.rampSpan)), 13000);
                p = BelowMinimum(m, p, std::max(p, slow));
            } else if (r > in.rmax) {
                p = AboveMaximum(m, p);
            } else {
                p = ChangeFilter(m, p, s - RadiusTerm(r, in.rampSpan));
                m.aboveMax = m.belowMin = 0;
            }
        }
    }
    aktmdauer = ToPeriod(p);
    m.previous = static_cast<int32_t>(aktmdauer);
}

// Uses the radius of a running arc when there is one; otherwise it estimates one from the last
// direction change and averages it over three segments, so a single odd corner in a chain of short
// segments weighs less.
void Engine::PlanCornerRadius(int32_t a, int32_t b, int reset)
{
    PlannerInputs& in = g_PlannerInputs;
    RadiusPlannerMemory& m = g_CornerMem;
    in.restorePeriod = aktmdauer;
    if (reset) {
        ClearCounters(m);
        m.previous = 1;
        g_CornerFirst = 1;
        g_CornerR[0] = 0;
        return;
    }
    int64_t p = aktmdauer;
    const int64_t s = std::max<uint32_t>(in.startPeriod, 1);
    if (in.braked) {
        ArmCounters(m);
        g_CornerFirst = 1;
        g_CornerR[0] = 0;
    }
    if (a == 0 && b == 0) {
        ArmCounters(m);
        g_CornerR[0] = 0;
    } else {
        EnsureLengthFactor(a, b);
        const int64_t h = HalfLength();
        if (h >= (in.rmax >> 4)) {
            g_CornerR[0] = 0;
            ClearCounters(m);
        } else {
            int64_t r;
            if (in.arcRadius > 0) {
                r = in.arcRadius;
            } else {
                r = in.xyCornerAngle == 0 ? 2 * int64_t(in.rmax) : 2 * ChordRadius(h, in.xyCornerAngle);
                // A 0 in the first slot marks an empty history. The first radius then fills all
                // three slots, so the next average does not mix in stale values.
                if (g_CornerR[0] == 0) {
                    g_CornerR[0] = g_CornerR[1] = g_CornerR[2] = static_cast<int32_t>(r);
                } else {
                    g_CornerR[2] = g_CornerR[1];
                    g_CornerR[1] = g_CornerR[0];
                    g_CornerR[0] = static_cast<int32_t>(r);
                    r = (int64_t(g_CornerR[0]) + g_CornerR[1] + g_CornerR[2]) / 3;
                }
            }
            if (r < in.rmin) {
                p = BelowMinimum(m, p, s);
                g_CornerFirst = 0;
            } else if (r > in.rmax) {
                p = AboveMaximum(m, p);
                g_CornerFirst = 0;
                g_CornerR[0] = 0;
            } else {
                // Frequency rises linearly from the start speed at RMIN to the
                // segment's own at RMAX; a band that would reach zero frequency
                // is held at one step per second.
                const int64_t freq = std::max<int64_t>(1000000 / s - RadiusTerm(r, in.rampFreqSpan), 1);
                // With s 1000 the start frequency is 1000; a rampFreqSpan of -4000, RMIN 100,
                // radiusSpan 400 and r 300 add 2000, so the period is 1000000 / 3000 = 333.
                const int64_t t = 1000000 / freq;
                // After a reset or a stop there is no meaningful previous period, so the first
                // radius inside the band is taken unfiltered.
                if (g_CornerFirst) {
                    p = t;
                    g_CornerFirst = 0;
                } else {
                    p = ChangeFilter(m, p, t);
                }
                m.aboveMax = m.belowMin = 0;
            }
        }
    }
    aktmdauer = ToPeriod(p);
    m.previous = static_cast<int32_t>(aktmdauer);
}

void Engine::PlanAxisAcceleration(int32_t dx, int32_t dy, int32_t dz, int reset)
{
    PlannerInputs& in = g_PlannerInputs;
    in.restorePeriod = aktmdauer;
    // This runs on a reset too, so ResetPlanners can leave a factor of 1000 with xyCount 0 behind;
    // the next segment needs factor 0 again.
    EnsureLengthFactor(dx, dy);
    const auto clearMemory = [this] {
        for (int k = 0; k < 3; ++k) {
            g_PrevVelocity[k] = 0;
            for (int i = 0; i < 3; ++i)
                g_AxisHistory[k][i] = -1;
        }
    };
    if (reset) {
        clearMemory();
        return;
    }
    if (in.braked)
        clearMemory();
    const int64_t p = std::max<uint32_t>(aktmdauer, 1);
    // A period above 1.192 s would give frequency 0; one step per segment
    // second is the slowest the limit below can express.
    const int64_t f = std::max<int64_t>(1192000 / p, 1);
    const int32_t d[3] = {dx, dy, dz};
    const int lead = in.leadingAxis == 1 ? 1 : in.leadingAxis == 2 ? 2 : 0;
    const int64_t h = std::llabs(int64_t(d[lead]));
    const int64_t limit = static_cast<int64_t>(in.rampTime[lead] * f * 0.0005);
    const int64_t dur = std::max<int64_t>(h * 1000 / f, 1);
    double v[3];
    // The leading axis runs at f and the others in proportion to their steps. If the leading axis
    // does not move, all velocities count as 0.
    for (int k = 0; k < 3; ++k)
        v[k] = h == 0 ? 0.0 : static_cast<double>(d[k]) * static_cast<double>(f) / static_cast<double>(h);
    if (in.xyCount > limit)
        clearMemory();
    int64_t result = p;
    for (int k = 0; k < 3; ++k) {
        int64_t pa = p;
        // For p 1192, 50 leading steps and a previous velocity of 0, f is 1000, dur 50 and j 200;
        // a limit of 100 then doubles the period to 2384.
        const int64_t j = std::llabs(static_cast<int64_t>((v[k] - g_PrevVelocity[k]) * 10 / dur));
        // A limit of 0 (max speed below the ramp time) allows the least change.
        const int64_t accel = std::max<int32_t>(in.accelLimit[k], 1);
        if (j > accel)
            pa = p * j / accel;
        pa = std::min<int64_t>(pa, 60000);
        int64_t* hist = g_AxisHistory[k];
        // -1 marks an empty slot. Filling it with the current value makes the first average equal
        // to that value.
        if (hist[0] == -1)
            hist[0] = pa;
        const int64_t t0 = hist[0];
        if (hist[1] == -1)
            hist[1] = pa;
        const int64_t t1 = hist[1];
        hist[2] = hist[1];
        hist[1] = hist[0];
        hist[0] = pa;
        // Only stretched periods are smoothed: 3000 after two of 1500 becomes 2000. The history
        // keeps the unsmoothed values.
        if (pa > p)
            pa = (pa + t0 + t1) / 3;
        // The slowest axis decides, and since result starts at p, this planner cannot shorten the
        // period.
        result = std::max(result, pa);
    }
    if (!in.braked)
        aktmdauer = ToPeriod(result);
    // These velocities belong to the period on entry, not to the lengthened one.
    for (int k = 0; k < 3; ++k)
        g_PrevVelocity[k] = v[k];
}

void Engine::ResetPlanners()
{
    PlanZRotationRadius(0, 0, 0, 1);
    PlanCornerRadius(0, 0, 1);
    PlanAxisAcceleration(0, 0, 0, 1);
}

// Unlike ResetPlanners this also wipes the inputs, including the lengthFactor callback, so the
// exact diagonal is used until a callback is set again.
void Engine::ResetPlannerState()
{
    g_PlannerInputs = PlannerInputs{};
    g_ZMem = RadiusPlannerMemory{};
    g_CornerMem = RadiusPlannerMemory{};
    g_CornerFirst = 1;
    for (int32_t& r : g_CornerR)
        r = 0;
    for (double& v : g_PrevVelocity)
        v = 0;
    for (auto& row : g_AxisHistory)
        for (int64_t& h : row)
            h = 0;
}
