// The G-code importer reads arbitrary bytes as a job file: it must report bad input
// and stop, never crash, hang or exhaust memory.
#include "FuzzImport.h"
#include "job/JobImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzImport(DATA_FORMAT_NC, data, size);
    return 0;
}
