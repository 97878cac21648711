#include "ParamTable.h"
#include "ProgramRoot.h"

#include <atomic>
#include <cstring>

namespace {
constexpr ParamEntry kCompiledIn[PARAM_COUNT + 1] = {
#include "ParamTableData.inc"
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

// The defaults are kept apart from their keys: a table holding a thousand
// pointers would have the dynamic loader relocate, and so copy, eight pages of
// it at the start of every process; the keys alone are two.
struct ParamDefaults {
    ParamEntry entries[PARAM_COUNT + 1];
};
constexpr ParamDefaults WithoutKeys()
{
    ParamDefaults d{};
    for (int i = 0; i <= PARAM_COUNT; ++i) {
        d.entries[i] = kCompiledIn[i];
        d.entries[i].key = nullptr;
    }
    return d;
}
constexpr ParamDefaults kDefaults = WithoutKeys();

struct ParamKeys {
    const char* keys[PARAM_COUNT + 1];
};
constexpr ParamKeys KeysOnly()
{
    ParamKeys k{};
    for (int i = 0; i <= PARAM_COUNT; ++i)
        k.keys[i] = kCompiledIn[i].key;
    return k;
}
constexpr ParamKeys kKeys = KeysOnly();
} // namespace

thread_local constinit const int32_t* t_ParamSnapshot = nullptr;

namespace {
std::atomic<int32_t>& DataFormatLimit()
{
    static std::atomic<int32_t> limit{-1};  // -1: no format table yet
    return limit;
}
}  // namespace

void SetDataFormatLimit(int32_t highest) { DataFormatLimit() = highest; }

ParamRecords::ParamRecords()
{
    for (int i = 0; i <= PARAM_COUNT; ++i) {
        entries[i] = kDefaults.entries[i];
        entries[i].key = kKeys.keys[i];
    }
    if (const int32_t limit = DataFormatLimit(); limit >= 0)
        entries[P_SP].maxValue = limit;
}

ParamEntry* CurrentParamRecords() { return ProgramRoot::Current().Part<ParamRecords>().entries; }

ScreenMetricValues& TheScreenMetrics()
{
    return ProgramRoot::Current().Part<ScreenMetricValues>();
}

const ParamEntry& ParamDefault(int index) { return kDefaults.entries[index]; }

void ResetParamTable()
{
    ParamEntry* const records = CurrentParamRecords();
    // SP's upper limit is the highest format that has a record, set by the
    // format table; the compiled-in limit knows only the formats of its day.
    const int32_t formatLimit = records[P_SP].maxValue;
    for (int i = 0; i <= PARAM_COUNT; ++i) {
        const char* const key = records[i].key;
        records[i] = kDefaults.entries[i];
        records[i].key = key;
    }
    records[P_SP].maxValue = formatLimit;
}

int FindParamIndex(const char* key)
{
    if (!key)
        return -1;
    const ParamEntry* const records = CurrentParamRecords();
    for (int i = 0; records[i].key; ++i)
        if (std::strcmp(records[i].key, key) == 0)
            return i;
    return -1;
}

bool ParamNeedsSend(int index)
{
    const ParamEntry& e = ParamTable[index];
    return e.value != e.lastSent;
}

void ParamMarkSent(int index)
{
    ParamEntry& e = ParamTable[index];
    e.lastSent = e.value;
}
