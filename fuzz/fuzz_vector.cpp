/*
 * Imports the whole input as a vector job, with no mode byte split off.
 */
#include "FuzzImport.h"
#include "job/JobImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzImport(DATA_FORMAT_VECTOR, data, size);
    return 0;
}
