// The macro files in the home folder: the first byte chooses the second macro
// file of the customer variant too; the rest is the file. Read as at start-up
// with the protocol tracing them, saved, and read again.
#include <QFile>

#include "FuzzSupport.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "files/FileLines.h"
#include "files/MacroFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    if (!size)
        return 0;
    const bool second = data[0] & 1;
    ResetParamTable();
    ParamTable[P_MURDAN].value = second ? 1 : 0;
    if (!WriteFuzzFile(ProgramFilePath("MAC"), data + 1, size - 1))
        return 0;
    QFile::remove(ProgramFilePath("MAC2"));
    if (second && !WriteFuzzFile(ProgramFilePath("MAC2"), data + 1, size - 1))
        return 0;
    // The trace runs only while the protocol log is on.
    const bool traced = data[0] & 2;
    if (traced)
        ProtocolStart(FuzzHome() + "/KORVANT.PRO", "fuzz");
    LoadMacroFiles();
    SaveMacroFile();
    LoadMacroFiles();
    if (traced) {
        ProtocolStart(QString(), QString());
        QFile::remove(FuzzHome() + "/KORVANT.PRO");
    }
    ClearAllMacros();
    return 0;
}
