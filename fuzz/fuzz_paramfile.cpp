// The parameter file family read from the home folder or beside a job: the
// first byte chooses which file the rest becomes. The files are loaded as at
// start-up (machine) or when a job is taken (job), saved and loaded again.
#include <QDir>
#include <QFile>
#include <iterator>

#include "FuzzSupport.h"
#include "core/ParamTable.h"
#include "files/FileLines.h"
#include "files/ParamFiles.h"

namespace {
struct Target {
    const char* extension;
    bool beside;  // beside the job rather than the machine's own
};
constexpr Target kTargets[] = {
    {"KVI", false}, {"KVW", false}, {"KVJ", false}, {"KTI", false},
    {"KTW", false}, {"KEY", false}, {"KVI", true},  {"KVW", true},
};

void RemoveAll(const QString& job)
{
    for (const Target& t : kTargets)
        QFile::remove(t.beside ? job + "." + t.extension : ProgramFilePath(t.extension));
    QFile::remove(ProgramFilePath("LOG"));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzEnvironment();
    if (!size)
        return 0;
    const Target& t = kTargets[data[0] % std::size(kTargets)];
    const QString job = FuzzHome() + "/jobs/part";
    QDir().mkpath(FuzzHome() + "/jobs");
    RemoveAll(job);
    const QString path = t.beside ? job + "." + t.extension : ProgramFilePath(t.extension);
    if (!WriteFuzzFile(path, data + 1, size - 1))
        return 0;
    const QString jobFile = t.beside ? job + ".nc" : QString();
    ResetParamTable();
    LoadParameterFiles();
    if (t.beside)
        LoadParameterFiles(jobFile);
    SaveParameterFiles(jobFile);
    LoadParameterFiles(jobFile);
    RemoveAll(job);
    return 0;
}
