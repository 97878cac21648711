#include "JobFileCheck.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ProtocolLog.h"
#include "core/Registry.h"

namespace {

QString ErrnoText(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

JobFileVerdict Refused(JobFileProblem problem, const QString& reason)
{
    JobFileVerdict v;
    v.problem = problem;
    v.reason = reason;
    return v;
}

JobFileVerdict FromErrno(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return Refused(JobFileProblem::Missing, QStringLiteral("The file does not exist."));
    case ELOOP:
        return Refused(JobFileProblem::LinkLoop,
                       QStringLiteral("The name leads into a loop of symbolic links."));
    default:
        return Refused(JobFileProblem::Unreadable,
                       QStringLiteral("The file cannot be read: %1.").arg(ErrnoText(err)));
    }
}

JobFileVerdict NotRegular(mode_t mode)
{
    const QString what = S_ISDIR(mode)    ? QStringLiteral("a folder")
                         : S_ISFIFO(mode) ? QStringLiteral("a pipe")
                         : S_ISSOCK(mode) ? QStringLiteral("a socket")
                         : S_ISCHR(mode) || S_ISBLK(mode) ? QStringLiteral("a device")
                                                          : QStringLiteral("no regular file");
    return Refused(JobFileProblem::NotRegular, QStringLiteral("This is %1, not a job file.").arg(what));
}

int64_t MemAvailableFromProc()
{
    FILE* f = std::fopen("/proc/meminfo", "re");
    if (!f)
        return 0;
    char line[256];
    int64_t kb = 0;
    while (std::fgets(line, sizeof line, f)) {
        long long v = 0;
        if (std::sscanf(line, "MemAvailable: %lld kB", &v) == 1) {
            kb = v;
            break;
        }
    }
    std::fclose(f);
    return kb * 1024;
}

} // namespace

int64_t AvailableMemory()
{
    int64_t bytes = MemAvailableFromProc();
    if (bytes <= 0) {
        const long pages = ::sysconf(_SC_AVPHYS_PAGES);
        const long pageSize = ::sysconf(_SC_PAGESIZE);
        if (pages > 0 && pageSize > 0)
            bytes = int64_t(pages) * pageSize;
    }
    // An address-space limit set for this process counts as well.
    rlimit as{};
    if (::getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY) {
        const int64_t limit = int64_t(as.rlim_cur);
        if (bytes <= 0 || limit < bytes)
            bytes = limit;
    }
    return bytes > 0 ? bytes : 0;
}

int64_t JobMemoryEstimate(int64_t fileBytes) { return fileBytes * kJobMemoryPerFileByte; }

JobFileVerdict CheckJobFile(const QString& path) { return CheckJobFile(path, AvailableMemory()); }

JobFileVerdict CheckJobFile(const QString& path, int64_t availableMemory)
{
    if (path.isEmpty())
        return Refused(JobFileProblem::Missing, QStringLiteral("No file was named."));
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::stat(native.constData(), &st) != 0)
        return FromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return NotRegular(st.st_mode);
    // Opened without waiting, in case the name was swapped for a pipe since.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return FromErrno(errno);
    const bool same = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!same)
        return FromErrno(errno);
    if (!S_ISREG(st.st_mode))
        return NotRegular(st.st_mode);
    JobFileVerdict v;
    v.size = st.st_size;
    if (availableMemory > 0 && JobMemoryEstimate(st.st_size) > availableMemory) {
        v.problem = JobFileProblem::TooLarge;
        v.reason = QStringLiteral("The file is too large: %1 MB would need more memory than the %2 MB "
                                  "available.")
                       .arg(st.st_size / (1024 * 1024))
                       .arg(availableMemory / (1024 * 1024));
    }
    return v;
}

JobFileVerdict CheckJobFileName(const QString& name)
{
    if (name.size() > JOB_FILE_NAME_MAX)
        return Refused(JobFileProblem::Unreadable,
                       QStringLiteral("The name is longer than %1 characters.").arg(JOB_FILE_NAME_MAX));
    return CheckJobFile(name);
}

bool TakeNewFileRequest(QString* name, JobFileVerdict* verdict)
{
    QString value;
    if (!RegistryRead(REG_NEW_FILE, nullptr, nullptr, &value) || value == QLatin1String("nul"))
        return false;
    ProtocolLog(QStringLiteral("Registry NewFile"));
    ProtocolLog(value);
    RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("nul"));
    *verdict = CheckJobFileName(value);
    *name = value;
    return true;
}
