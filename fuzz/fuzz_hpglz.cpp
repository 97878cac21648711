#include "FuzzImport.h"
#include "job/JobImport.h"

// Both formats of HP-GL with Z words: they differ in the starting lift height.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const int format = size > 0 && (data[0] & 1) ? DATA_FORMAT_HPGL_ZDU : DATA_FORMAT_HPGL_Z3;
    FuzzImport(format, data, size);
    return 0;
}
