#include "ParamChangeLog.h"

#include "ParamTable.h"
#include "ProtocolLog.h"

void LogParameterChange(int index, int32_t oldValue, int32_t newValue)
{
    if (g_ProtocolFileName.isEmpty() || index < 0 || index >= PARAM_COUNT)
        return;
    ProtocolLogF("Param %s: %d -> %d", ParamTable[index].key, oldValue, newValue);
}
