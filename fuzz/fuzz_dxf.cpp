#include "FuzzImport.h"
#include "job/DxfImport.h"
#include "job/JobImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Inserts that multiply each other are cut short early, so that a run
    // spends its time on the reader rather than on one huge expansion.
    g_DxfInsertBudget = 200000;
    FuzzImport(DATA_FORMAT_DXF, data, size);
    return 0;
}
