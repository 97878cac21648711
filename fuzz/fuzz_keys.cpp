// The keys file in the home folder: one section per keypad type, the section
// chosen by the first byte as the keypad parameter would.
#include <QFile>

#include "FuzzSupport.h"
#include "core/ParamTable.h"
#include "files/FileLines.h"
#include "files/KeyFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    if (!size)
        return 0;
    if (!WriteFuzzFile(ProgramFilePath("KEYS"), data + 1, size - 1))
        return 0;
    ResetParamTable();
    ParamTable[P_SS].value = data[0] % 8;
    ReadKeysFile();
    QFile::remove(ProgramFilePath("KEYS"));
    return 0;
}
