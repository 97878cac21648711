#include "ParameterStore.h"

#include "SequencerSteps.h"
#include "core/ParamTable.h"
#include "core/Settings.h"

bool SendNextFlaggedParameter(int32_t next)
{
    for (; g_QueueIndex < PARAM_COUNT && ParamTable[g_QueueIndex].key; ++g_QueueIndex) {
        const ParamEntry& p = ParamTable[g_QueueIndex];
        if (p.sendFlag) {
            SendAndGoF(next, "#V%d,%ld\r", static_cast<int>(g_QueueIndex + 1), static_cast<long>(p.value));
            ChangeSettings().Send(g_QueueIndex, false);
            return true;
        }
    }
    return false;
}
