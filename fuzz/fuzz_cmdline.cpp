// The command line: the bytes, cut at zero bytes into arguments as the system
// hands them over (decoded as the application decodes them), go through the
// program's start (switches, the job named, the lock, the protocol log), the
// link choice that takes the device and rate named there, and the check of
// the job file. The job's name then travels through the settings file twice:
// as the current file the main window records, and as the hand-over a second
// start leaves in NewFile; both must come back as they went in.
#include <QFileInfo>
#include <QStringList>
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "core/JobFile.h"
#include "core/ParamTable.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "job/JobFileCheck.h"
#include "link/LinkChoice.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    QStringList arguments;
    const char* p = reinterpret_cast<const char*>(data);
    const char* end = p + size;
    while (p < end) {
        const char* zero = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
        const char* stop = zero ? zero : end;
        arguments << QString::fromLocal8Bit(p, qsizetype(stop - p));
        p = zero ? zero + 1 : end;
    }

    ResetParamTable();
    if (ProgramStartup(arguments) != StartupResult::Run)
        return 0;
    const CommandLine& cl = StartupCommandLine();
    const LinkChoice choice = ChooseLink(Param(P_CC), Param(P_CB), cl.serialDevice, cl.baudRate.toInt());
    (void)LinkChoiceLogLine(choice, false, QStringLiteral("not opened"));
    (void)CheckJobFileName(JobFilePath());

    // What the main window records of the job it was started with.
    QString stored;
    if (RegistryWrite(REG_CURRENT_NC_FILE, 0, 0, JobFilePath()) &&
        (!RegistryStoredText(REG_CURRENT_NC_FILE, &stored) || stored != JobFilePath()))
        std::abort();  // the name changed on its way through the file
    // A second start hands the job to the first through NewFile.
    if (!JobFilePath().isEmpty() && JobFilePath() != QLatin1String("nul") &&
        RegistryWrite(REG_NEW_FILE, 0, 0, JobFilePath())) {
        QString name;
        JobFileVerdict verdict;
        if (!TakeNewFileRequest(&name, &verdict) || name != JobFilePath())
            std::abort();  // the running program would open another file, or none
    }
    SetJobFilePath(QString());
    return 0;
}
