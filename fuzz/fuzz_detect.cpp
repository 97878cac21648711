// Format detection reads the first lines of any file the operator opens.
#include "FuzzImport.h"
#include "job/FormatDetect.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (const char* path = WriteFuzzInput(data, size))
        SuggestDataFormat(path);
    return 0;
}
