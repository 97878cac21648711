#include "PathModeLines.h"

#include <cctype>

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
        if (axis > 3 || n == PATH_MAX_FIELDS) {
            *count = 0;
            return 12;
        }
        fields[n++] = {axis, std::isupper(static_cast<unsigned char>(*p)) != 0, AsciiToLong(p + 1)};
        while (*p && *p != ',')
            ++p;
    }
    *count = n;
    return 0;
}

void ApplyPathAxisFields(const PathAxisField* fields, int count, bool units, int32_t axisSteps[4],
                         int32_t axisUnits[4], int32_t delta[4])
{
    for (int a = 0; a < 4; ++a)
        delta[a] = 0;
    for (int k = 0; k < count; ++k) {
        const PathAxisField& f = fields[k];
        const int a = f.axis;
        if (units) {
            const int32_t target = f.absolute ? f.value : axisUnits[a] + f.value;
            delta[a] = UnitsToSteps(target, a) - axisSteps[a];
            axisSteps[a] += delta[a];
            axisUnits[a] = target;
        } else {
            const int32_t target = f.absolute ? f.value : axisSteps[a] + f.value;
            delta[a] = target - axisSteps[a];
            axisSteps[a] = target;
            axisUnits[a] = StepsToUnits(target, a);
        }
    }
}
