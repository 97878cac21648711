/*
 * Turns typed numbers into whole internal parameter values and back into what a field shows. A
 * typed value goes through unit conversion, for axis maxima and the fourth axis also a step rate
 * ceiling, then the record's own range and last the limits tied to other records. The result is
 * stored as the working value, and the field's new content is read back from there. The ceiling is
 * looked up from the current controller state at each use, so nothing here has to be refreshed
 * when the controller changes.
 */
#include "EditFieldTransfer.h"

#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/UnitConvert.h"
#include "core/Units.h"
#include "core/MachineStatusView.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Both ceilings are step rates, compared with speed * az / an and not with the speed itself.
struct StepCeiling {
    int family;
    int usb;    // -1: either
    int timer;  // -1: any timer class
    int32_t maxSpeed;
    int32_t axis4;
};

// First matching row wins.
constexpr StepCeiling kCeilings[] = {
    {1, -1, -1, 20000, 40000},
    {2, 1, -1, 20000, 20000},
    {2, 0, 1, 18000, 40000},
    {2, 0, 2, 9000, 40000},
    {2, 0, -1, 12000, 40000},
    {3, 1, -1, 80000, 80000},
    {3, 0, -1, 24000, 24000},
    {4, 1, -1, 80000, 80000},
    {4, 0, -1, 40000, 80000},
};

// Within a family the specific rows must stay above the general one. Family 2 without USB gets
// 18000 for timer 1, but timer 3 falls through to 12000; with that row first, timers 1 and 2 would
// never match.
const StepCeiling& CurrentCeiling()
{
    static constexpr StepCeiling kOther{0, -1, -1, 40000, 40000};
    const int usb = TheMachineStatus().controllerUsb ? 1 : 0;
    for (const StepCeiling& c : kCeilings)
        if (c.family == TheMachineState().controllerFamily && (c.usb < 0 || c.usb == usb) &&
            (c.timer < 0 || c.timer == TheMachineStatus().controllerLptTimer))
            return c;
    return kOther;
}

// Values beyond the 32-bit range end at its limits (and are clamped to the
// record's limits afterwards); not-a-number counts as 0.
double Bound(double v)
{
    // Not-a-number compares false with both limits, so the clamp would not stop it, and converting
    // it to an integer is undefined.
    if (std::isnan(v))
        return 0.0;
    return std::clamp(v, double(std::numeric_limits<int32_t>::min()),
                      double(std::numeric_limits<int32_t>::max()));
}

// Cuts toward zero: 2.9 becomes 2 and -2.9 becomes -2.
int64_t Truncated(double v) { return int64_t(Bound(v)); }

// Thousandths to whole internal units, halves away from zero.
int64_t Thousandths(double v) { return RoundHalfAway(Bound(v * 1000.0)); }

// Takes 64 bits so that narrowing happens only after the value is inside the record's range.
int32_t Clamp(int index, int64_t n)
{
    const ParamEntry& e = ParamTable[index];
    return int32_t(std::clamp<int64_t>(n, e.minValue, e.maxValue));
}

int32_t Committed(int index) { return ParamTable[index].value; }
int32_t Working(int index) { return ParamTable[index].working; }

struct AxisResolution {
    int maxSpeed, az, an;
};
constexpr AxisResolution kResolutions[] = {
    {P_GMX, P_AZX, P_ANX},
    {P_GMY, P_AZY, P_ANY},
    {P_GMZ, P_AZZ, P_ANZ},
    {P_X4GM, P_X4AZ, P_X4AN},
};

// A null result means the record has no step resolution, so callers apply neither the ceiling nor
// the speed unit.
const AxisResolution* ResolutionOf(int index)
{
    for (const AxisResolution& r : kResolutions)
        if (r.maxSpeed == index)
            return &r;
    return nullptr;
}

// The limit that ties record `index` to other records.
int32_t ApplyExtraLimit(EditKind kind, int index, int32_t n)
{
    switch (kind) {
    case EditKind::WorkArea:
        // The index offset pairs the records, which relies on both groups listing their axes in
        // the same order.
        if (index >= P_MX && index <= P_MZ)
            return std::min(n, Committed(P_ABMX + index - P_MX));
        if (index >= P_NX && index <= P_NZ)
            return std::max(n, Committed(P_ABNX + index - P_NX));
        return n;
    case EditKind::TableLimit:
        // Compares with the partner's working value, so an uncommitted edit counts. With a lower
        // limit of 5000, an entry of 3000 becomes 6000; an equal value stays.
        if (index >= P_ABMX && index <= P_ABMZ && n < Working(P_ABNX + index - P_ABMX))
            return Working(P_ABNX + index - P_ABMX) + 1000;
        if (index >= P_ABNX && index <= P_ABNZ && n > Working(P_ABMX + index - P_ABNX))
            return Working(P_ABMX + index - P_ABNX) - 1000;
        return n;
    case EditKind::SpeedX:
        return std::min(n, Committed(P_GMX));
    case EditKind::SpeedY:
        return std::min(n, Committed(P_GMY));
    case EditKind::SpeedZ:
        return std::min(n, Committed(P_GMZ));
    case EditKind::SpeedXY:
        return std::min({n, Committed(P_GMX), Committed(P_GMY)});
    case EditKind::SpindleLimit:
        if (index == P_DREH)
            return std::max(n, Committed(P_MINDREH));
        if (index == P_MINDREH)
            return std::min(n, Committed(P_DREH));
        return n;
    case EditKind::SpindleSpeed:
        // The minimum is applied last, so it wins if the two limits ever cross.
        return std::max(std::min(n, Committed(P_DREH)), Committed(P_MINDREH));
    default:
        return n;
    }
}

// Speed in micrometres per second lowered so that its step rate through
// az / an stays within `ceiling`.
int64_t LimitStepRate(int64_t speed, int64_t az, int64_t an, int64_t ceiling, bool rounded)
{
    // Without a positive resolution there is no step rate to compute, and the division below must
    // not be reached.
    if (az <= 0 || an <= 0)
        return speed;
    // For example, speed 50000 with az 800 and an 1000 gives 40000 steps; a ceiling of 20000
    // lowers the speed to 20000 * 1000 / 800 = 25000.
    const int64_t steps = rounded ? RoundHalfAway(double(speed) * double(az) / double(an))
                                  : speed * az / an;
    if (steps <= ceiling)
        return speed;
    return rounded ? RoundHalfAway(double(ceiling) * double(an) / double(az)) : ceiling * an / az;
}

// Internal value for `typed`, before the record's limits.
int64_t ToInternal(EditKind kind, int index, double typed)
{
    switch (kind) {
    case EditKind::Length:
    case EditKind::WorkArea:
    case EditKind::TableLimit:
        return Thousandths(LengthFromDisplay(typed));
    case EditKind::SpeedX:
    case EditKind::SpeedY:
    case EditKind::SpeedZ:
    case EditKind::SpeedXY:
        return Thousandths(SpeedFromDisplay(typed));
    case EditKind::Axis4Speed:
        return LimitStepRate(Thousandths(SpeedFromDialogUnit(typed)), Committed(P_X4AZ),
                             Committed(P_X4AN), Axis4StepCeiling(), true);
    case EditKind::MaxSpeed:
        // Uses the working resolution, unlike the fourth axis speed above, so a resolution edited
        // but not yet committed already affects the limit.
        if (const AxisResolution* r = ResolutionOf(index))
            return LimitStepRate(Truncated(SpeedFromDialogUnit(typed + 0.001) * 1000.0),
                                 Working(r->az), Working(r->an), MaxSpeedStepCeiling(), false);
        return Thousandths(typed);
    case EditKind::Hundredths:
        // Further decimals are dropped, not rounded: 1.239 gives 123.
        return Truncated(typed * 100.0);
    case EditKind::Integer:
    case EditKind::SpindleLimit:
    case EditKind::SpindleSpeed:
        return RoundHalfAway(Bound(typed));
    }
    return 0;
}

} // namespace

int32_t MaxSpeedStepCeiling() { return CurrentCeiling().maxSpeed; }
int32_t Axis4StepCeiling() { return CurrentCeiling().axis4; }

// Each case has to undo the conversion ToInternal makes for the same kind, or a field would change
// its value when merely shown and taken again.
QVariant ShownEditValue(EditKind kind, int index)
{
    const int32_t n = Working(index);
    switch (kind) {
    case EditKind::Length:
    case EditKind::WorkArea:
    case EditKind::TableLimit:
        return LengthToDisplay(n * 0.001);
    case EditKind::SpeedX:
    case EditKind::SpeedY:
    case EditKind::SpeedZ:
    case EditKind::SpeedXY:
        return SpeedToDisplay(n * 0.001);
    case EditKind::Axis4Speed:
        return SpeedToDialogUnit(n * 0.001);
    case EditKind::MaxSpeed:
        // Makes the same ResolutionOf test as ToInternal, so both directions agree on the unit.
        return ResolutionOf(index) ? SpeedToDialogUnit(n * 0.001) : n * 0.001;
    case EditKind::Hundredths:
        return n * 0.01;
    case EditKind::Integer:
    case EditKind::SpindleLimit:
    case EditKind::SpindleSpeed:
        return n;
    }
    return n;
}

// The returned value can differ from the typed one and belongs back in the field: for SpeedXY, an
// internal 25000 with committed maxima of 30000 and 20000 is stored and shown as 20000.
QVariant TakeEditValue(EditKind kind, int index, double typed)
{
    const int32_t n = ApplyExtraLimit(kind, index, Clamp(index, ToInternal(kind, index, typed)));
    ChangeSettings().Working(index, n);
    return ShownEditValue(kind, index);
}
