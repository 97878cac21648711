// Any file the operator opens, with format detection on: detection picks the
// importer, the loader reads the job and the preview is built from it. No cut
// of the fuzzer's own: whatever the file, the program's bounds must end the
// load in time and within memory.
#include <limits>

#include "FuzzImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_FuzzElementLimit = std::numeric_limits<int32_t>::max();
    FuzzImport(-1, data, size);
    return 0;
}
