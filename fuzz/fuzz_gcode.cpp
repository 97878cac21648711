// The G-code importer reads arbitrary bytes as a job file: it must report bad input
// and stop, never crash, hang or exhaust memory. The first byte switches the
// importer's modes, the rest is the program.
#include "FuzzImport.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "job/JobImport.h"

namespace {
uint8_t g_Modes;

void SetModes()
{
    ParamTable[P_PRELLO].value = g_Modes & 1;
    ParamTable[P_SINUMERIK].value = (g_Modes >> 1) & 1;
    ParamTable[P_ZINV].value = (g_Modes >> 2) & 1;
    ParamTable[P_UL].value = (g_Modes >> 3) & 1;
    ParamTable[P_AUTOLASGX].value = (g_Modes >> 3) & 1;
    ParamTable[P_KAVEL].value = (g_Modes >> 6) & 1;
    ParamTable[P_INVDINR].value = 1;
    ParamTable[P_DREH].value = 24000;
    TheMachineState().has4thAxis = (g_Modes & 0x30) != 0;
    TheMachineState().printMode3D = (g_Modes & 0x10) != 0;
    ParamTable[P_X4PROG].value = TheMachineState().printMode3D ? 6 : 3;
    ParamTable[P_NCFENSTER].value = (g_Modes >> 7) & 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_Modes = size ? data[0] : 0;
    FuzzImport(DATA_FORMAT_NC, size ? data + 1 : data, size ? size - 1 : 0, SetModes);
    return 0;
}
