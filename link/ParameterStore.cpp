/*
 * Scans ParamTable from the sequencer's shared queueIndex and sends at most one record per call.
 */
#include "ParameterStore.h"

#include "SequencerSteps.h"
#include "core/ParamTable.h"
#include "core/Settings.h"

bool SendNextFlaggedParameter(int32_t next)
{
    for (; Sequencer().queueIndex < PARAM_COUNT && ParamTable[Sequencer().queueIndex].key; ++Sequencer().queueIndex) {
        const ParamEntry& p = ParamTable[Sequencer().queueIndex];
        if (p.sendFlag) {
            SendAndGoF(next, "#V%d,%ld\r", static_cast<int>(Sequencer().queueIndex + 1), static_cast<long>(p.value));
            // queueIndex stays on this record; its cleared flag makes the next call move past it.
            ChangeSettings().Send(Sequencer().queueIndex, false);
            return true;
        }
    }
    return false;
}
