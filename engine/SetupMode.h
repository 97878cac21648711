// Setup mode's line fields and the follow-up work a stored number asks for.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "EngineCore.h"

// The fields of a line behind its command letter, split on ',' and CR; an empty
// field counts as missing.
struct SetupFields {
    std::string f[8];
    int count = 0;

    explicit SetupFields(const char* line)
    {
        const char* p = line[0] && line[1] ? line + 2 : line + std::strlen(line);
        while (*p && *p != 13 && count < 8) {
            const size_t n = std::strcspn(p, ",\r");
            f[count++] = std::string(p, n);
            p += n;
            if (*p == ',')
                ++p;
        }
    }
    bool Has(int i) const { return i < count && !f[i].empty(); }
    int32_t Number(int i) const { return AsciiToLong(f[i].c_str()); }
};

enum class SetupExtra { None, LatchSS, RaiseTo100, ClearValid, Invalidate, DyBits, RampPercents, SpindleFlag };
