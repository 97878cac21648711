#include "ParamTable.h"

#include <cstring>

namespace {
const ParamEntry kDefaults[PARAM_COUNT + 1] = {
#include "ParamTableData.inc"
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};
} // namespace

thread_local constinit const int32_t* t_ParamSnapshot = nullptr;

ParamEntry ParamTable[PARAM_COUNT + 1] = {
#include "ParamTableData.inc"
    {nullptr, 0, 0, 0, 0, 0, 0, 0, 0},
};

int32_t g_ScreenMetrics[6] = {0, 0, 0, 0, 0, 0};

const ParamEntry& ParamDefault(int index) { return kDefaults[index]; }

void ResetParamTable() { std::memcpy(ParamTable, kDefaults, sizeof(ParamTable)); }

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

