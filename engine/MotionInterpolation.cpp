/*
 * Turns a relative move of up to four axes into step patterns for the step ring. FahreRelativ is
 * the entry: with newMove set it corrects backlash and has StartMove load g_Move, and every call
 * then lets EmitSteps queue a further part. The generator keeps the caller's delta pointers and
 * counts the values towards zero, so they must stay in place until the move is out. aktmdauer
 * carries the step period from the speed table through the axis limits and, in mode 2, the path
 * planners. Speed periods and ramp lists are built when first needed and kept until their cached
 * or valid mark is cleared.
 */
#include "MotionInterpolation.h"
#include "Engine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <new>

#include "EngineCore.h"
#include "EngineLog.h"
#include "EngineNumbers.h"
#include "EngineParams.h"
#include "EngineReset.h"
#include "PathPlanner.h"
#include "SignalMap.h"
#include "StepRing.h"

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr uint32_t RING_FULL = 65535;
// Steps one call queues at most: a long segment fills the ring over a few cycles
// instead of holding one cycle for milliseconds, while the ring still runs far
// ahead of the fastest step rate (about 520 steps a cycle).
constexpr int32_t STEPS_PER_CALL = 4096;

} // namespace

// Periods are counted against E: 1,000,000, or per user unit of the axis.
int64_t Engine::PeriodBase(int axis)
{
    if (EngineParamValue(EP_PW) == 0)
        return 1000000;
    const AxisRecord& r = AxisRecords[axis];
    // Dividing before multiplying drops the fraction: izaehler 300 and inenner 1 give 3333. With
    // 400 and 1 the base is 2500, so a speed of 10 units means a period of 250.
    return r.izaehler > 0 ? int64_t{1000000 / r.izaehler} * r.inenner : 1000000;
}

// A speed of zero or less cannot divide the base and gets the long period 65500 instead.
uint32_t Engine::PeriodFor(int axis, int64_t speed) { return ClampStepPeriod(speed > 0 ? PeriodBase(axis) / speed : 65500); }

void Engine::RecomputeAccelerationLimits()
{
    for (int a = 0; a < 3; ++a) {
        // Covers axes 0 to 2 only. The speed is brought to steps first, multiplying in 64 bits
        // before the division. 20000 steps with a ramp time of 200 give 20000 * 10 / 200 = 1000.
        // The ramp time is a divisor and must not be zero.
        int64_t speed = EngineParamValue(EP_MG1 + a);
        if (EngineParamValue(EP_PW) != 0 && AxisRecords[a].inenner > 0)
            speed = speed * AxisRecords[a].izaehler / AxisRecords[a].inenner;
        g_AxisAccelerationLimit[a] = static_cast<int32_t>(speed * 10 / EngineParamValue(EP_RZ1 + a));
    }
}

namespace {

// Runs from 0 at i = 0 to 1024 at i = 1023. RampShapeEntry lifts the zeros at the beginning to 1.
int CosineShape(int i)
{
    // The nudge keeps exact values such as 512 at the quarter from truncating to 511.
    return static_cast<int>(1024 * (1 - std::cos(PI * (i + 1) / 1024)) / 2 + 1e-9);
}

// The steeper S-curve, held as its telling points and straight between them.
int SteepShape(int i)
{
    struct Knot {
        int index, value;
    };
    static constexpr Knot KNOTS[] = {
        {0, 0},     {43, 0},    {44, 1},    {50, 1},    {100, 9},   {150, 28},   {200, 59},
        {255, 106}, {300, 156}, {400, 302}, {511, 512}, {600, 683}, {700, 839},  {767, 917},
        {900, 1007}, {1000, 1023}, {1023, 1024},
    };
    // Takes the first knot at or beyond i, so the indexes must rise strictly; two equal ones would
    // divide by zero. For i = 125, between 100 and 150, the result is 9 + 19 * 25 / 50 = 18.
    for (size_t k = 1; k < std::size(KNOTS); ++k) {
        const Knot& lo = KNOTS[k - 1];
        const Knot& hi = KNOTS[k];
        if (i <= hi.index)
            return lo.value + (hi.value - lo.value) * (i - lo.index) / (hi.index - lo.index);
    }
    return 1024;
}

bool RampListFull(int n) { return n >= RAMP_LIST_SIZE; }

// Fills the list from slow to fast along a straight rise to K steps per second within T
// milliseconds, and returns the number of entries.
int BuildLinearRamp(uint32_t* list, double K, double T)
{
    const double d = K / T;
    double t = 0;
    double v = (t + 1) * d;
    // Starts no slower than 30 steps per second by moving the time forward. K = 1000 and T = 100
    // give d = 10, so t becomes 2 and the first period is 33333. With K below 30 the list stays
    // empty.
    if (v < 30) {
        t = 30 / d - 1;
        v = (t + 1) * d;
    }
    int count = 0;
    while (v <= K && !RampListFull(count)) {
        const double dt = 1000 / v;
        // The number of steps in a millisecond at this speed. The time increment is worked out
        // once per such group, at least one step long: at 5000 steps per second it serves five
        // entries.
        const int n = static_cast<int>(0.001 * v);
        int appended = 0;
        do {
            list[count++] = static_cast<uint32_t>(1000000 / ((t + 1) * d));
            t += dt;
            ++appended;
        } while (appended < n && !RampListFull(count));
        v = (t + 1) * d;
    }
    return count;
}

} // namespace

int Engine::BuildShapedRamp(uint32_t* list, int table, int32_t K, int32_t T)
{
    // Starts at the shape's value for the first millisecond: T = 200 gives index 1024 / 200 - 1 =
    // 4. For T above 1024 this would be -1 and is held at 0.
    int c = RampShapeEntry(table, std::clamp(1024 / T - 1, 0, 1023));
    int32_t w = static_cast<int32_t>((int64_t{K} * c) >> 10);
    // The speed is used as a divisor below, so it must be at least 1 here and after every update.
    if (w == 0)
        w = 1;
    double sum = 0;
    int count = 0;
    while (w < K && !RampListFull(count)) {
        const int n = static_cast<int>(0.001 * w);
        int appended = 0;
        do {
            // A group shares one period: at w = 5000, five entries of 200 microseconds fill one
            // millisecond.
            list[count++] = static_cast<uint32_t>(std::min(1000000 / w, 65500));
            sum += 1000.0 / w;
            ++appended;
        } while (appended < n && !RampListFull(count));
        // The elapsed milliseconds are scaled to the 1024 places of the shape: 50 of 200 gives
        // index 256. Past the end the last place is kept.
        const int i = std::min(static_cast<int>(sum * 1024 / T), 1023);
        c = RampShapeEntry(table, i);
        w = static_cast<int32_t>((int64_t{K} * c) >> 10);
        if (w <= 0)
            w = 1;
    }
    return count;
}

void Engine::RebuildRampSet(int a)
{
    RampSet& r = RampSets[a];
    r.valid = 1;
    RecomputeAccelerationLimits();
    r.mdauer = PeriodFor(a, r.speed);
    SetMinDuration(a, static_cast<int32_t>(r.mdauer));
    r.sdauer = PeriodFor(a, r.rampstart);
    // PrepareSpeedAndRamps goes through the axes in rising order, so the other three start periods
    // are known by now. They all take the longest: 1000, 1200 and 900 become 1200 each.
    if (a == 3) {
        const uint32_t slowest = std::max({RampSets[0].sdauer, RampSets[1].sdauer, RampSets[2].sdauer});
        for (int k = 0; k < 3; ++k)
            RampSets[k].sdauer = slowest;
    }
    if (!r.periods) {
        r.periods = new (std::nothrow) uint32_t[RAMP_LIST_SIZE];
        // The set remains marked valid without a list, so code that reads periods must allow for
        // null, as DumpRamps does.
        if (!r.periods) {
            EngineError(22);
            return;
        }
    }
    // Removes an older, longer ramp; the first zero behind the new entries marks the end of the
    // list.
    std::fill(r.periods, r.periods + RAMP_LIST_SIZE, 0u);
    // A ramp is only needed when the top speed is faster than the start speed. The builders go
    // from slow to fast, and reversing puts the fastest period at index 0.
    if (r.mdauer < r.sdauer) {
        r.ramp = BuildRampList(r.periods, a);
        std::reverse(r.periods, r.periods + r.ramp);
    }
}

void Engine::DebugLine(const char* format, int a, int b, int c, int d)
{
    if (!EngineDebugIsOpen())
        return;
    char text[120];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    EngineDebugWrite(text);
}

// Slows the move so that no other axis steps faster than its own period.
void Engine::LimitAxisSpeeds(const int32_t* counts, int lead, const int* order, int n)
{
    for (int k = 0; k < n; ++k) {
        const int o = order[k];
        if (o == lead || counts[o] == 0)
            continue;
        // The time between two steps of the other axis at the current lead period. With lead 1000,
        // other 500 and period 100 it is 200; if that axis needs 300, the lead period rises to 300
        // * 500 / 1000 = 150. Later axes are checked against the raised value, so the period never
        // falls. Axes with no steps are skipped, as they would divide by zero.
        const int64_t t = int64_t{aktmdauer} * counts[lead] / counts[o];
        if (t < aktmdauer0123[o])
            aktmdauer = static_cast<uint32_t>(int64_t{aktmdauer0123[o]} * counts[o] / counts[lead]);
    }
}

void Engine::PlanPathSegment(const int32_t* counts, int32_t* const* deltas, GeneratorKind kind, bool belowStart)
{
    // The period before planning is the lower bound for the result at the end: the planners may
    // slow the segment but not speed it up.
    const uint32_t p0 = aktmdauer;
    const uint32_t start = RampSets[g_LeadingAxis].sdauer;
    PlannerInputs& in = g_PlannerInputs;
    in.startPeriod = start;
    in.leadingAxis = g_LeadingAxis;
    in.rampSpan = g_RampSpan;
    in.rampFreqSpan = g_RampFreqSpan;
    in.radiusSpan = g_RadiusSpan;
    in.rmin = EngineParamValue(EP_RMIN);
    in.rmax = EngineParamValue(EP_RMAX);
    in.rst = EngineParamValue(EP_RST);
    in.m2tz = EngineParamValue(EP_M2TZ);
    for (int a = 0; a < 3; ++a) {
        in.rampTime[a] = EngineParamValue(EP_RZ1 + a);
        in.accelLimit[a] = g_AxisAccelerationLimit[a];
    }
    in.percentMin = g_RampPercentMin;
    in.percentMax = g_RampPercentMax;
    in.percentCount = g_RampCountUp;
    in.zStepAngle = g_ZStepAngle;
    in.braked = GetBrakedFlag() != 0;
    in.lengthFactor = [this](int32_t a, int32_t b) { return PathLengthFactor(a, b); };
    // Zero means not worked out yet; ApplyPathLengthFactor then works it out itself.
    in.factor = 0;
    const int32_t dy = EngineParamValue(EP_DY);
    if (dy & 32) {
        // Clears bits 2 and 4, so neither the corner nor the Z rotation planner runs below. That
        // is why the parameter is read again afterwards instead of using dy.
        EngineParamTable[EP_DY].value &= 0xF9;
        PlanAxisAcceleration(*deltas[0], *deltas[1], kind == GeneratorKind::Two ? 0 : *deltas[2], 0);
    }
    const int32_t bits = EngineParamValue(EP_DY);
    if (kind != GeneratorKind::Two && (bits & 4) && aktmdauer < start)
        PlanZRotationRadius(counts[0], counts[1], counts[2], 0);
    if ((bits & 2) && aktmdauer < start) {
        // In the braked state the corner planner gets zeros in place of the segment's counts.
        if (GetBrakedFlag())
            PlanCornerRadius(0, 0, 0);
        else
            PlanCornerRadius(counts[0], counts[1], 0);
    }
    // A segment that was faster than the start speed is not slowed below it by the planners. The
    // length factor comes after this and may still lengthen the period.
    if (belowStart && aktmdauer > start)
        aktmdauer = start;
    if (bits & 1)
        ApplyPathLengthFactor(counts[0], counts[1]);
    aktmdauer = std::max(std::min<uint32_t>(aktmdauer, 65500), p0);
}

namespace {

// The magnitude of a delta as the generator counts it. The lines refuse every move
// beyond 31 bits; a delta of INT32_MIN from elsewhere counts one step short
// rather than overflowing.
int32_t StepCount(int32_t delta)
{
    const int64_t magnitude = delta < 0 ? -int64_t{delta} : int64_t{delta};
    return static_cast<int32_t>(std::min<int64_t>(magnitude, INT32_MAX));
}

// d + by, held within 31 bits either way.
int32_t AddWithin(int32_t d, int32_t by)
{
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{d} + by, -INT32_MAX, INT32_MAX));
}

} // namespace

void Engine::StartMove(GeneratorKind kind, int32_t* const* deltas)
{
    const int axes = kind == GeneratorKind::Four ? 4 : kind == GeneratorKind::Three ? 3 : 2;
    int32_t counts[4] = {0, 0, 0, 0};
    for (int a = 0; a < axes; ++a)
        counts[a] = StepCount(*deltas[a]);
    int lead = 0;
    // Only a larger count takes the lead, so on a tie the axis with the lower index keeps it.
    for (int a = 1; a < axes; ++a)
        if (counts[lead] < counts[a])
            lead = a;
    g_LeadingAxis = lead;
    // Fills aktmdauer and aktmdauer0123, which the axis limits below rely on, and must therefore
    // come first.
    PrepareSpeedAndRamps(g_SpeedIndex, lead);
    if (kind == GeneratorKind::Four) {
        DebugLine("aktmdauer0123=%d %d %d %d\n", aktmdauer0123[0], aktmdauer0123[1], aktmdauer0123[2],
                  aktmdauer0123[3]);
        DebugLine("l0123=%d %d %d %d\n", counts[0], counts[1], counts[2], counts[3]);
        DebugLine("aktmdauer=%d ", aktmdauer);
    }
    static constexpr int ORDER[] = {0, 1, 2, 3};
    static constexpr int ORDER_U_LEADS[] = {1, 2, 0};
    if (kind == GeneratorKind::Four && lead == 3)
        LimitAxisSpeeds(counts, lead, ORDER_U_LEADS, 3);
    else if (kind != GeneratorKind::Two || (counts[0] != 0 && counts[1] != 0))
        LimitAxisSpeeds(counts, lead, ORDER, axes);
    if (kind == GeneratorKind::Four)
        DebugLine(" %d ", aktmdauer);
    const bool belowStart = aktmdauer < RampSets[lead].sdauer;
    // Only this move's planners may leave a period to return to: one left by a
    // path segment that never emitted a step would set the speed of this move.
    g_PlannerInputs.restorePeriod = 0;
    if (EngineMode == 2)
        PlanPathSegment(counts, deltas, kind, belowStart);
    DebugLine(" %d\n", aktmdauer);

    Generator& g = g_Move;
    g = Generator{};
    g.kind = kind;
    g.ranks = axes;
    int order[4] = {0, 1, 2, 3};
    // Rank 0 must be the axis found as lead above. The stable sort ensures this on equal counts,
    // because it keeps the axes in index order.
    std::stable_sort(order, order + axes, [&](int x, int y) { return counts[x] > counts[y]; });
    for (int r = 0; r < axes; ++r) {
        const int a = order[r];
        const bool negative = *deltas[a] <= 0;
        g.count[r] = counts[a];
        g.pattern[r] = negative ? g_StepPatternMinus[a] : g_StepPatternPlus[a];
        g.delta[r] = deltas[a];
        // Moves the caller's value towards zero, so what is left in it is the distance not yet
        // queued.
        g.increment[r] = negative ? 1 : -1;
    }
    g.length = g.count[0];
    for (int r = 1; r < axes; ++r)
        g.error[r] = g.count[r] == 0 ? -1 : (g.count[r] - g.length) / 2;
}

void Engine::EmitSteps()
{
    Generator& g = g_Move;
    int32_t budget = STEPS_PER_CALL;
    // Leaving early keeps everything in g_Move, so the next call goes on at the same step. Brake
    // and abort are checked before each step, not once per call.
    while (g.emitted < g.length && budget-- > 0 && QueuedEntries() != RING_FULL && !g_BrakeRequest &&
           !g_MotionAborted) {
        uint8_t pattern = g.pattern[0];
        *g.delta[0] += g.increment[0];
        for (int r = 1; r < g.ranks; ++r) {
            // Fires when the error has reached zero and takes the full length off; the count is
            // added on every step. An axis with the same count as the lead starts at 0 and so
            // steps every time.
            if (g.error[r] >= 0) {
                pattern |= g.pattern[r];
                g.error[r] -= g.length;
                *g.delta[r] += g.increment[r];
            }
            g.error[r] += g.count[r];
        }
        PushRampStep(pattern, 1);
        // A planner may leave a period to return to: the first step goes out with the planned one,
        // then the move continues with this. Clearing it makes it work once only.
        uint32_t& restore = g_PlannerInputs.restorePeriod;
        if (restore != 0 && restore != aktmdauer)
            aktmdauer = restore;
        restore = 0;
        ++g.emitted;
    }
}

void Engine::CompensateBacklash(int32_t* const* deltas)
{
    for (int a = 0; a < 4; ++a) {
        // An axis that does not move keeps its remembered direction, so a reversal is still
        // noticed several moves later.
        if (!deltas[a] || *deltas[a] == 0)
            continue;
        int32_t& d = *deltas[a];
        const int32_t b = AxisRecords[a].Backlash;
        if (b == 0)
            continue;
        // A reversal lengthens the move by the backlash, and the offset records the extra steps.
        // With 20, a move of 100 after a negative one becomes 120 and the offset grows by 20; a
        // following -50 becomes -70 and takes it off again.
        if (d > 0 && g_LastMoveNegative[a]) {
            d = AddWithin(d, b);
            g_BacklashOffset[a].store(AddWithin(g_BacklashOffset[a].load(), b));
        } else if (d < 0 && !g_LastMoveNegative[a]) {
            d = AddWithin(d, -b);
            g_BacklashOffset[a].store(AddWithin(g_BacklashOffset[a].load(), -b));
        }
        // If the correction cancels the move to 0, the old direction is kept.
        if (d != 0)
            g_LastMoveNegative[a] = d < 0;
    }
}

int Engine::RampShapeEntry(int table, int i)
{
    int v = 0;
    switch (table) {
    case 1: v = i + 1; break;
    case 2: v = CosineShape(i); break;
    case 3: v = SteepShape(i); break;
    default: v = static_cast<int16_t>(RampTable[i]); break;
    }
    // A zero would mean a speed of zero in BuildShapedRamp, so the smallest entry is 1. Callers
    // keep i within 0..1023.
    return v == 0 ? 1 : v;
}

int Engine::BuildRampList(uint32_t* list, int axis)
{
    int32_t K = EngineParamValue(EP_MG1 + axis);
    if (EngineParamValue(EP_PW) != 0)
        K = UnitsToSteps(K, axis);
    // Keeps the ramp speed at 1 or more, so the linear slope cannot be zero.
    K = std::clamp(K, 1, 80000);
    const int32_t T = EngineParamValue(EP_RZ1 + axis);
    const int rp = EngineParamValue(EP_RP);
    // Shapes 1 to 4 use the table builder, although 1 is itself a straight line; every other value
    // takes the linear one.
    if (rp >= 1 && rp <= 4)
        return BuildShapedRamp(list, rp, K, T);
    return BuildLinearRamp(list, K, T);
}

void Engine::PrepareSpeedAndRamps(int s, int lead)
{
    SpeedTableEntry& e = SpeedTable[std::clamp(s, 0, SPEED_COUNT - 1)];
    // Whoever changes the speed must set cached to 0, as the follow mode does for each vector, or
    // the old periods remain. Each axis is held to its own top speed. All four periods are stored,
    // so they serve whichever axis leads later.
    if (e.cached == 0 && e.speed > 0) {
        e.cached = lead + 1;
        e.radians = e.angle * PI * (1.0 / 180);
        for (int a = 0; a < 4; ++a)
            e.periods[a] = PeriodFor(a, std::min(e.speed, RampSets[a].speed));
    }
    aktmdauer = e.periods[lead];
    std::copy(e.periods, e.periods + 4, aktmdauer0123);
    for (int a = 0; a < 4; ++a)
        if (RampSets[a].valid == 0)
            RebuildRampSet(a);
    const RampSet& r = RampSets[lead];
    g_RampSpan = static_cast<int>(r.sdauer - r.mdauer);
    // Negative when the move is faster than the start speed: sdauer 1000 and aktmdauer 100 give
    // 1000 - 10000 = -9000. A zero period counts as 0 rather than being divided by.
    g_RampFreqSpan = static_cast<int>((r.sdauer ? 1000000u / r.sdauer : 0) - (aktmdauer ? 1000000u / aktmdauer : 0));
    g_RadiusSpan = EngineParamValue(EP_RMAX) - EngineParamValue(EP_RMIN);
}

// Gives, in thousandths, how much longer the path of two axes is than the larger count. As a side
// effect each call stores that count for the planners.
int Engine::PathLengthFactor(int32_t a, int32_t b)
{
    if (a == 0 || b == 0) {
        g_StoredXYCount = g_PlannerInputs.xyCount = a == 0 ? b : a;
        return 1000;
    }
    g_StoredXYCount = std::max(a, b);
    g_PlannerInputs.xyCount = g_StoredXYCount;
    const int q = static_cast<int>(static_cast<double>(std::max(a, b)) * 1000 / std::min(a, b));
    struct Band {
        int above;
        int factor;
    };
    static constexpr Band BANDS[] = {
        {5000, 1000}, {3571, 1019}, {2857, 1038}, {2439, 1059}, {2174, 1080}, {1961, 1100}, {1818, 1122},
        {1695, 1141}, {1587, 1161}, {1515, 1181}, {1429, 1198}, {1370, 1220}, {1299, 1238}, {1250, 1262},
        {1205, 1280}, {1163, 1299}, {1124, 1318}, {1087, 1338}, {1053, 1358}, {1020, 1379}, {1000, 1400},
    };
    // The bands must fall, since the first one exceeded is taken. Counts 3000 and 1000 give q =
    // 3000, which passes 2857 and yields 1038. Equal counts give 1000, pass none and yield 1414.
    for (const Band& band : BANDS)
        if (q > band.above)
            return band.factor;
    return 1414;
}

void Engine::ApplyPathLengthFactor(int32_t a, int32_t b)
{
    PlannerInputs& in = g_PlannerInputs;
    if (in.factor == 0)
        in.factor = PathLengthFactor(a, b);
    // Stretches the period to hold the speed along the path: 200 with factor 1414 becomes 282. The
    // product needs 64 bits for long periods.
    aktmdauer = static_cast<uint32_t>(uint64_t{aktmdauer} * static_cast<uint32_t>(in.factor) / 1000);
}

void Engine::FahreRelativ(int32_t* dx, int32_t* dy, int32_t* dz, int32_t* du, uint8_t newMove)
{
    if (!dx && !dy && !dz && !du)
        return;
    // Stands in for axes passed as null. It is static because the generator keeps the pointers
    // over later calls.
    static int32_t none[4];
    int32_t* const deltas[4] = {dx ? dx : &none[0], dy ? dy : &none[1], dz ? dz : &none[2], du ? du : &none[3]};
    if (newMove) {
        std::fill(std::begin(none), std::end(none), 0);
        // Has to come before the kind is chosen and the counts are taken, as it changes the
        // deltas.
        if (g_BacklashActive)
            CompensateBacklash(deltas);
        SetMoveFlag(1);
        UpdateMotionOutputs();
        WriteOutputPorts(1);
        // The highest axis that moves decides: a nonzero fourth delta gives Four even when the
        // third is zero.
        const GeneratorKind kind = *deltas[3] != 0   ? GeneratorKind::Four
                                   : *deltas[2] != 0 ? GeneratorKind::Three
                                                     : GeneratorKind::Two;
        StartMove(kind, deltas);
    }
    // Without newMove the pointers passed in are not used; the generator goes on with those of the
    // move it started.
    EmitSteps();
}

void Engine::ResetMotionState()
{
    g_SpeedIndex = 0;
    std::fill(std::begin(aktmdauer0123), std::end(aktmdauer0123), 0u);
    g_RampSpan = g_RampFreqSpan = g_RadiusSpan = 0;
    std::fill(std::begin(g_AxisAccelerationLimit), std::end(g_AxisAccelerationLimit), 0);
    // False stands for a last move in the positive direction, so after a reset the first negative
    // move takes up the backlash.
    std::fill(std::begin(g_LastMoveNegative), std::end(g_LastMoveNegative), false);
    g_StoredXYCount = 0;
    g_Move = Generator{};
}
