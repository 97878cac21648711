/*
 * Converts axis positions between steps and user units, and reads comma lists and hex digits. The
 * conversions work on the factors ComputeAxisScale leaves in the AxisRecord, so it must have run
 * for the axis. The 32-bit forms wrap their result, while the two target builders check each stage
 * with Fits and MoveFits and refuse what goes beyond.
 */
#include "EngineNumbers.h"
#include "Engine.h"

#include <cstdint>
#include <cstring>

#include "EngineParams.h"

namespace {

// The split form: each base-256 digit of the ratio adds its rounded share.
// Taken in 64 bits: the same as the 32-bit form wherever that one does not
// overflow, the true value beyond.
int64_t UnsignedUnitsToSteps(uint64_t units, const AxisRecord& r)
{
    // Rounding adds a quarter of the divisor, 64 of 256 here. A second or third digit of 0 or 1 is
    // left out.
    uint64_t v = (units * static_cast<uint32_t>(r.Frac1) + 64u) >> 8;
    if (r.Frac2 > 1)
        v += (units * static_cast<uint32_t>(r.Frac2) + 16384u) >> 16;
    if (r.Frac3 > 1)
        v += (units * static_cast<uint32_t>(r.Frac3) + 4194304u) >> 24;
    return static_cast<int64_t>(v);
}

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

bool Fits(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

} // namespace

int64_t Engine::StepsToUnitsWide(int64_t steps, int axis)
{
    const AxisRecord& r = AxisRecords[axis];
    if (r.Exact)
        return r.izaehler ? steps * r.inenner / r.izaehler : steps;
    if (r.NumScaled == 0 || r.NumFull == 0)
        return steps;
    // With 1002/301, ComputeAxisScale leaves 501, 150 and remainder 1: 1002 steps give
    // 1002*150/501 = 300, plus (1002+501)/1002 = 1, so 301 units.
    int64_t v = steps * r.DenScaled / r.NumScaled;
    if (r.DenRemainder != 0)
        v += (steps * r.DenRemainder + r.HalfNum) / r.NumFull;
    return v;
}

int64_t Engine::UnitsToStepsWide(int64_t units, int axis)
{
    const AxisRecord& r = AxisRecords[axis];
    if (r.Exact) {
        if (r.inenner == 0)
            return units;
        const int64_t h = r.inenner >> 1;
        const int64_t product = units * r.izaehler;
        // Half the denominator is added away from zero, so both directions round alike: at 3/2, 1
        // unit gives 2 steps and -1 gives -2.
        return (units >= 0 ? product + h : product - h) / r.inenner;
    }
    // Here a negative sum is shifted, which rounds down; larger values convert the magnitude and
    // restore the sign.
    if (units > -8000000 && units < 8000000) {
        int64_t v = (units * r.Frac1 + 64) >> 8;
        if (r.Frac2 > 1)
            v += (units * r.Frac2 + 16384) >> 16;
        if (r.Frac3 > 1)
            v += (units * r.Frac3 + 4194304) >> 24;
        return v;
    }
    if (units >= 8000000)
        return UnsignedUnitsToSteps(static_cast<uint64_t>(units), r);
    return -UnsignedUnitsToSteps(static_cast<uint64_t>(-units), r);
}

int32_t Engine::StepsToUnits(int32_t steps, int axis) { return Wrap(StepsToUnitsWide(steps, axis)); }

int32_t Engine::UnitsToSteps(int32_t units, int axis) { return Wrap(UnitsToStepsWide(units, axis)); }

bool Engine::MoveFits(int64_t delta, int axis)
{
    // Backlash counts too: 2147483600 steps with a backlash of 100 are refused.
    const int64_t backlash = AxisRecords[axis].Backlash;
    const int64_t magnitude = (delta < 0 ? -delta : delta) + (backlash < 0 ? -backlash : backlash);
    return magnitude <= INT32_MAX;
}

bool Engine::TargetInUnits(int64_t units, int axis, int32_t currentSteps, AxisTarget* target)
{
    if (!Fits(units))
        return false;
    // Each value is checked before the next is computed from it, and *target is written only on
    // success.
    const int64_t steps = UnitsToStepsWide(units, axis);
    if (!Fits(steps) || !MoveFits(steps - currentSteps, axis))
        return false;
    *target = {static_cast<int32_t>(units), static_cast<int32_t>(steps), static_cast<int32_t>(steps - currentSteps)};
    return true;
}

bool Engine::TargetInSteps(int64_t steps, int axis, int32_t currentSteps, AxisTarget* target)
{
    if (!Fits(steps) || !MoveFits(steps - currentSteps, axis))
        return false;
    const int64_t units = StepsToUnitsWide(steps, axis);
    if (!Fits(units))
        return false;
    *target = {static_cast<int32_t>(units), static_cast<int32_t>(steps), static_cast<int32_t>(steps - currentSteps)};
    return true;
}

char HexDigitToChar(int n)
{
    if (n >= 0 && n <= 9)
        return static_cast<char>('0' + n);
    if (n >= 10 && n <= 15)
        return static_cast<char>('A' + n - 10);
    return '0';
}

int IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ? 1 : 0;
}

// Runs of commas count as one: "1,,3" yields "1", then "3". Tokens point into one buffer, so
// starting a new string overwrites them.
char* Engine::NextToken(const char* s)
{
    if (s) {
        std::memset(g_TokenBuffer, 0, sizeof g_TokenBuffer);
        std::strncpy(g_TokenBuffer, s, TOKEN_BUFFER - 1);
        g_TokenCursor = g_TokenBuffer;
    } else if (g_TokenCursor < g_TokenBuffer + TOKEN_BUFFER) {
        // Steps over the zero that replaced the last comma.
        ++g_TokenCursor;
    }
    while (*g_TokenCursor == ',')
        ++g_TokenCursor;
    if (*g_TokenCursor == 0)
        return nullptr;
    char* start = g_TokenCursor;
    while (*g_TokenCursor && *g_TokenCursor != ',')
        ++g_TokenCursor;
    *g_TokenCursor = 0;
    return start;
}

int32_t ParseHex(const char* s)
{
    uint32_t v = 0;
    for (; s && *s; ++s) {
        // Multiplied before the test, so another character counts as a 0 digit: "1G" is 16. Past
        // eight digits the upper ones drop out.
        v *= 16u;
        const char c = *s;
        if (c >= '0' && c <= '9')
            v += static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            v += static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            v += static_cast<uint32_t>(c - 'a' + 10);
    }
    return static_cast<int32_t>(v);
}

int32_t EngineHexToInt(const char* s) { return ParseHex(s); }
