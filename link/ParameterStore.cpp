#include "ParameterStore.h"

#include "SequencerSteps.h"
#include "core/ParamTable.h"

bool SendNextFlaggedParameter(int32_t next)
{
    for (; g_QueueIndex < PARAM_COUNT && ParamTable[g_QueueIndex].key; ++g_QueueIndex) {
        ParamEntry& p = ParamTable[g_QueueIndex];
        if (p.sendFlag) {
            SendAndGoF(next, "#V%d,%ld\r", static_cast<int>(g_QueueIndex + 1), static_cast<long>(p.value));
            p.sendFlag = 0;
            return true;
        }
    }
    return false;
}
