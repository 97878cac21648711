#include "ParamTable.h"
#include "ProgramRoot.h"

#include <cstring>

namespace {
// The defaults are kept without their keys (the table's own keys never
// change): a copy holding a thousand pointers would have the dynamic loader
// relocate, and so copy, eight pages of it at the start of every process.
struct ParamDefaults {
    ParamEntry entries[PARAM_COUNT + 1];
};
constexpr ParamDefaults WithoutKeys()
{
    constexpr ParamEntry withKeys[PARAM_COUNT + 1] = {
#include "ParamTableData.inc"
        {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    ParamDefaults d{};
    for (int i = 0; i <= PARAM_COUNT; ++i) {
        d.entries[i] = withKeys[i];
        d.entries[i].key = nullptr;
    }
    return d;
}
constexpr ParamDefaults kDefaults = WithoutKeys();
} // namespace

thread_local constinit const int32_t* t_ParamSnapshot = nullptr;

ParamEntry ParamTable[PARAM_COUNT + 1] = {
#include "ParamTableData.inc"
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

ScreenMetricValues& TheScreenMetrics()
{
    return ProgramRoot::Current().Part<ScreenMetricValues>();
}

const ParamEntry& ParamDefault(int index) { return kDefaults.entries[index]; }

void ResetParamTable()
{
    // SP's upper limit is the highest format that has a record, set by the
    // format table; the compiled-in limit knows only the formats of its day.
    const int32_t formatLimit = ParamTable[P_SP].maxValue;
    for (int i = 0; i <= PARAM_COUNT; ++i) {
        const char* const key = ParamTable[i].key;
        ParamTable[i] = kDefaults.entries[i];
        ParamTable[i].key = key;
    }
    ParamTable[P_SP].maxValue = formatLimit;
}

int FindParamIndex(const char* key)
{
    if (!key)
        return -1;
    for (int i = 0; ParamTable[i].key; ++i)
        if (std::strcmp(ParamTable[i].key, key) == 0)
            return i;
    return -1;
}

bool ParamNeedsSend(int index)
{
    const ParamEntry& e = ParamTable[index];
    return e.value != e.lastSent;
}

void ParamMarkSent(int index) { ParamTable[index].lastSent = ParamTable[index].value; }

