#include "FuzzImport.h"
#include "job/JobImport.h"

// Both drill formats: they differ only in how coordinate digits are read.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int format = size > 0 && (data[0] & 1) ? DATA_FORMAT_DRILL : DATA_FORMAT_DRILL_LZ;
    FuzzImport(format, data, size);
    return 0;
}
