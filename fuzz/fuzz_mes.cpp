// A measurement file of a digitized surface as the operator may load one; what
// reads as a grid must also write, export and transform.
#include "FuzzSupport.h"
#include "sequences/digitizing/MesGrid.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    MessGrid grid;
    if (ParseMesFile(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)), grid) != MES_READ_OK)
        return 0;
    if (!MessGridConsistent(grid) || FormatMesFile(grid).isEmpty())
        __builtin_trap();
    (void)FormatMesProgram(grid, size & 1, size & 2);
    for (int kind = 0; kind <= 4; ++kind)
        if (TransformMesData(grid, kind) && !MessGridConsistent(grid))
            __builtin_trap();
    return 0;
}
