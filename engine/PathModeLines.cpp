/*
 * Turns a move line into new axis positions in two passes: the first only parses the text into
 * fields, the second computes targets from them and commits them together at the end. A number too
 * big for 32 bits is merely marked while parsing and refuses the line in the second pass.
 */
#include "PathModeLines.h"
#include "Engine.h"

#include <cctype>
#include <cstring>

#include "EngineCore.h"
#include "EngineNumbers.h"

int ReadPathAxisFields(const char* text, PathAxisField fields[PATH_MAX_FIELDS], int* count)
{
    int n = 0;
    for (const char* p = text; *p;) {
        if (*p == ',') {
            ++p;
            continue;
        }
        const int axis = AxisIndex(*p);
        // A line with more than 48 fields gets the same error 12 as an unknown letter, which keeps
        // the write below inside the array.
        if (axis > 3 || n == PATH_MAX_FIELDS) {
            *count = 0;
            return 12;
        }
        fields[n++] = {axis, std::isupper(static_cast<unsigned char>(*p)) != 0, AsciiToLong(p + 1),
                       DecimalFits(p + 1)};
        while (*p && *p != ',')
            ++p;
    }
    *count = n;
    return 0;
}

bool Engine::ApplyPathAxisFields(const PathAxisField* fields, int count, bool units, int32_t axisSteps[4],
                         int32_t axisUnits[4], int32_t delta[4])
{
    // Worked out on copies: a field the engine cannot hold refuses the whole line.
    int32_t steps[4], unitsNow[4], moves[4] = {0, 0, 0, 0};
    std::memcpy(steps, axisSteps, sizeof steps);
    std::memcpy(unitsNow, axisUnits, sizeof unitsNow);
    for (int k = 0; k < count; ++k) {
        const PathAxisField& f = fields[k];
        const int a = f.axis;
        if (!f.fits)
            return false;
        AxisTarget target;
        // The sum is widened to 64 bits, so a relative field near the 32-bit limit cannot wrap
        // round before the target check.
        const bool held = units ? TargetInUnits(f.absolute ? f.value : int64_t{unitsNow[a]} + f.value, a, steps[a], &target)
                                : TargetInSteps(f.absolute ? f.value : int64_t{steps[a]} + f.value, a, steps[a], &target);
        if (!held)
            return false;
        moves[a] = target.delta;
        steps[a] = target.steps;
        unitsNow[a] = target.units;
    }
    // An axis given twice moves by its last field's delta only; its commanded
    // position took all of them.
    std::memcpy(axisSteps, steps, sizeof steps);
    std::memcpy(axisUnits, unitsNow, sizeof unitsNow);
    std::memcpy(delta, moves, sizeof moves);
    return true;
}
