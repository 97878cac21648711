// The job selection file <program>.EPR ("number,path" lines): read as the
// program reads it at start and after a restart, then the entry the first byte
// names as the program number on the controller's inputs is handed over as
// the program-ready request does (NewFile), and taken by the main tick's poll:
// it must arrive as the file wrote it.
#include <QFile>
#include <cstdlib>

#include "FuzzSupport.h"
#include "core/ParamTable.h"
#include "core/Registry.h"
#include "files/FileLines.h"
#include "job/JobFileCheck.h"
#include "link/ControllerIdentity.h"
#include "link/JobSelectionFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    if (!size)
        return 0;
    const QString path = ProgramFilePath(QStringLiteral("EPR"));
    if (!WriteFuzzFile(path, data + 1, size - 1))
        return 0;
    ResetParamTable();
    ParamTable[P_EXTPROG].value = 1;
    ReadJobSelectionFile();

    const QString& entry = LinkSession().jobFileList[data[0] % JOB_FILE_LIST_SIZE];
    if (!entry.isEmpty() && entry != QLatin1String("nul") && RegistryWrite(REG_NEW_FILE, 0, 0, entry)) {
        QString name;
        JobFileVerdict verdict;
        if (!TakeNewFileRequest(&name, &verdict) || name != entry)
            std::abort();  // the main window would open another file, or none
    }
    QFile::remove(path);
    return 0;
}
