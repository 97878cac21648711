// A machine setup or template file as the operator may load one: the reader
// replaces the machine's files in the temporary home folder and writes the
// parameter table and the signal records. The controller transfer is not
// installed, so controller sections fail as a silent controller's would.
#include <QDir>
#include <QFile>

#include "FuzzSupport.h"
#include "core/CommandRequest.h"
#include "core/ParamTable.h"
#include "core/SignalTables.h"
#include "files/FileLines.h"
#include "files/MachineSetupFiles.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    if (!size)
        return 0;
    const QString path = FuzzHome() + QStringLiteral("/fuzz.KMS");
    if (!WriteFuzzFile(path, data + 1, size - 1))
        return 0;
    ResetParamTable();
    ClearSignalTables();
    SetCommandSink([](int32_t, CommandDone) {});
    TheMachineSetup() = MachineSetupState();
    TheMachineSetup().jobFileOpened = data[0] & 1;
    ParamTable[FindParamIndex("MNPNOT2PROF")].value = (data[0] >> 1) & 1;
    LoadMachineSetup(path);
    for (const char* ext : {"KVI", "KVW", "MAC", "KEYS", "CCC", "KVI.1st", "KVW.1st", "MAC.1st", "KEYS.1st"})
        QFile::remove(ProgramFilePath(QString::fromLatin1(ext)));
    QFile::remove(QDir(FuzzHome()).filePath(QStringLiteral("DRALBEX.SYS")));
    QFile::remove(QDir(FuzzHome()).filePath(QStringLiteral("DRALBEX.SYS.1st")));
    QFile::remove(path);
    return 0;
}
