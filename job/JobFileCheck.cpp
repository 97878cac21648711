/*
 * Decides from a file's type, size and opening bytes whether it can be opened as a job, and words
 * the refusal for the operator. The name goes through stat, then a trial open whose descriptor is
 * examined again, and last a memory comparison; the first test that fails gives the verdict. The
 * memory needed is extrapolated from the line density of the file's head, or from its size alone,
 * and set against what the system reports and the process limit allows. A name taken from the
 * settings store has its length tested before that.
 */
#include "JobFileCheck.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <vector>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FormatDetect.h"
#include "JobFileRead.h"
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

// Takes the error as a value because errno holds only until a later call changes it. ENOTDIR
// counts as missing too: a part of the path before the last is no folder, so nothing can exist
// under it.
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

// Gives 0 when the file cannot be opened or has no MemAvailable line, which sends AvailableMemory
// to its sysconf fallback.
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
    // The kernel's kB here are units of 1024 bytes.
    return kb * 1024;
}

// What a load takes at its peak, by format, per line of the file, for the
// formats whose lines make its elements: measured on a large real G-code job
// shown in the window (its elements, the preview's recording and the vertex
// buffers the recording goes into, which overlap at the peak). Formats not
// listed are estimated per byte of their file (kJobMemoryPerFileByte), and so
// are jobs short enough for the listing, whose lines it keeps besides.
struct JobMemoryPerLine {
    int format;
    int64_t bytes;
};
constexpr JobMemoryPerLine kJobMemoryPerLine[] = {
    {DATA_FORMAT_NC, 96},
};

constexpr int64_t kSampleBytes = int64_t(1) << 20;

// Converting a double beyond the int64_t range is undefined, so the estimate stops at 9.0e18, just
// under the largest int64_t (about 9.22e18). A capped estimate still compares as larger than real
// memory.
int64_t SaturatedEstimate(double bytes)
{
    constexpr double kMax = 9.0e18;
    return bytes >= kMax ? int64_t(kMax) : int64_t(bytes);
}

} // namespace

JobFileSample SampleJobFile(const QString& path)
{
    JobFileSample sample;
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK lets the open of a pipe without a writer return at once, and O_NOCTTY keeps a
    // terminal from becoming the process's controlling one.
    const int fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return sample;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return sample;
    }
    // The buffer is no larger than the file, so a short file is read whole and an empty one skips
    // the loop.
    std::vector<char> head(size_t(std::min<int64_t>(std::max<int64_t>(st.st_size, 0), kSampleBytes)));
    size_t got = 0;
    // pread may return fewer bytes than asked, so the loop goes on from what it has. An
    // interrupted call is repeated; an end of file or another error keeps the part read so far,
    // and only that part is counted.
    while (got < head.size()) {
        const ssize_t n = ::pread(fd, head.data() + got, head.size() - got, off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    sample.headBytes = int64_t(got);
    for (size_t i = 0; i < got; ++i)
        sample.headLines += head[i] == '\n';
    sample.format = SuggestDataFormat(native.constData());
    return sample;
}

// A worked case: a G-code file of 160,000,000 bytes whose head of 1,048,576 bytes holds 65,536
// line ends has 16 bytes per line, so 10,000,000 lines and 960,000,000 bytes at 96 per line. That
// holds if the line count reaches kListingLinesMax; below it, the rate of 16 per file byte gives
// 2,560,000,000.
int64_t JobMemoryEstimate(int64_t fileBytes, const JobFileSample& sample)
{
    if (fileBytes <= 0)
        return 0;
    // Both counts must be positive: the bytes are the divisor below, and a head without a line end
    // tells nothing of the line length.
    if (sample.headBytes > 0 && sample.headLines > 0) {
        for (const JobMemoryPerLine& rate : kJobMemoryPerLine)
            if (rate.format == sample.format) {
                // Worked in double, as the product of file size and line count could overflow
                // int64_t.
                const double lines = double(fileBytes) * double(sample.headLines) / double(sample.headBytes);
                if (lines >= double(kListingLinesMax))
                    return SaturatedEstimate(lines * double(rate.bytes));
            }
    }
    return SaturatedEstimate(double(fileBytes) * double(kJobMemoryPerFileByte));
}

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
        // The limit replaces the system's figure when it is lower, or when no figure was found.
        if (bytes <= 0 || limit < bytes)
            bytes = limit;
    }
    return bytes > 0 ? bytes : 0;
}

JobFileVerdict CheckJobFile(const QString& path) { return CheckJobFile(path, AvailableMemory()); }

JobFileVerdict CheckJobFile(const QString& path, int64_t availableMemory)
{
    if (path.isEmpty())
        return Refused(JobFileProblem::Missing, QStringLiteral("No file was named."));
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file passes.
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
    // The fstat above overwrote st, so the type tested here and the size used below belong to the
    // file that was opened, not to what the name meant earlier.
    if (!S_ISREG(st.st_mode))
        return NotRegular(st.st_mode);
    JobFileVerdict v;
    v.size = st.st_size;
    // The order of the conditions matters: with a limit of 0 the sample is never taken. An
    // estimate equal to the available memory still passes.
    if (availableMemory > 0 && JobMemoryEstimate(st.st_size, SampleJobFile(path)) > availableMemory) {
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
    // Written before the file is checked, so a refused name is not reported again at the next
    // poll.
    RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("nul"));
    *verdict = CheckJobFileName(value);
    *name = value;
    // True means a name was taken, not that the file is fine; the caller has to look at the
    // verdict.
    return true;
}
