#include "ParamTable.h"
#include "ProgramRoot.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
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

// The record indices in the order of their keys, for finding a key by halving
// instead of comparing it with every key: a settings file names most of the
// thousand keys, and reading one is part of every start. The keys of a root's
// records are these keys (ResetParamTable keeps them), so the order holds for
// every root.
struct ParamKeyOrder {
    uint16_t index[PARAM_COUNT];
};
constexpr bool KeyBefore(const char* a, const char* b)
{
    for (; *a && *a == *b; ++a, ++b) {}
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}
constexpr ParamKeyOrder SortedKeys()
{
    ParamKeyOrder o{};
    for (int i = 0; i < PARAM_COUNT; ++i)
        o.index[i] = static_cast<uint16_t>(i);
    // Two equal keys keep the lower index first, which is the one found.
    std::sort(o.index, o.index + PARAM_COUNT, [](uint16_t a, uint16_t b) {
        const char* ka = kKeys.keys[a];
        const char* kb = kKeys.keys[b];
        return KeyBefore(ka, kb) || (!KeyBefore(kb, ka) && a < b);
    });
    return o;
}
constexpr ParamKeyOrder kKeyOrder = SortedKeys();
static_assert(PARAM_COUNT <= UINT16_MAX, "indices are kept in 16 bits");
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
    const uint16_t* const first = kKeyOrder.index;
    const uint16_t* const last = first + PARAM_COUNT;
    const uint16_t* at = std::lower_bound(first, last, key, [](uint16_t i, const char* k) {
        return std::strcmp(kKeys.keys[i], k) < 0;
    });
    if (at == last || std::strcmp(kKeys.keys[*at], key) != 0)
        return -1;
    return *at;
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
