#include "JobReader.h"
#include "ImportContext.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "JobImport.h"
#include "core/ParamTable.h"

bool JobReadAhead::Refill(FILE* f)
{
    if (ended)
        return false;
    // Left uninitialised: zeroing the whole block would have the kernel fault
    // in all of its pages even for a file of a few lines, which costs a short
    // import more than its reading. Only the bytes past the text that readers
    // may look at are given values below.
    if (!data)
        data.reset(new char[kBlock + JOB_TEXT_SLACK]);
    start += len;
    pos = 0;
    len = 0;
    if (seekFirst) {
        seekFirst = false;
        if (start > uint64_t(std::numeric_limits<off_t>::max()) || ::fseeko(f, off_t(start), SEEK_SET) != 0) {
            ended = failed = true;
            zeroAt = 0;
            return false;
        }
    }
    len = std::fread(data.get(), 1, kBlock, f);
    if (len == 0) {
        ended = true;
        failed = std::ferror(f) != 0;
        zeroAt = 0;
        return false;
    }
    const void* zero = std::memchr(data.get(), 0, len);
    zeroAt = zero ? size_t(static_cast<const char*>(zero) - data.get()) : len;
    data[len] = '\n';  // stops the scan of TakeJobLine
    std::memset(data.get() + len + 1, 0, JOB_TEXT_SLACK - 1);  // what PeekJobText's readers may look at
    return true;
}

ReaderState::~ReaderState()
{
    for (int i = 0; i < includeDepth && i < JOB_INCLUDE_MAX; ++i)
        if (includeStack[i])
            std::fclose(includeStack[i]);
    if (jobFile)
        std::fclose(jobFile);
}

namespace {
std::string FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, slash - path + 1) : std::string();
}

// A read failure is not the end: the reader then reports an incomplete input.
bool AtEnd(ReaderState& rd)
{
    if (!rd.jobFile)
        return true;
    const JobReadAhead& in = rd.CurrentInput();
    return in.Empty() && in.ended && !in.failed;
}

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Index of the first CR or LF in [p, p + n), n when there is none.
size_t FindLineEnd(const char* p, size_t n)
{
    const void* lf = std::memchr(p, '\n', n);
    const size_t lfAt = lf ? size_t(static_cast<const char*>(lf) - p) : n;
    const void* cr = std::memchr(p, '\r', lfAt);
    return cr ? size_t(static_cast<const char*>(cr) - p) : lfAt;
}
} // namespace

void ReadJobLine(ReaderState& rd)
{
    // A new line begins unless the buffer held only the first part of a long one.
    const int held = rd.jobLineHeld;
    if (held == 0 || rd.jobLine[held - 1] == '\n')
        ++rd.jobReaderLine;
    rd.jobLinePos = 0;
    size_t n = 0;
    if (rd.jobFile) {
        JobReadAhead& in = rd.CurrentInput();
        constexpr size_t room = JOB_LINE_SIZE - 1;
        ImportContext& ctx = CurrentImport();
        bool loneCr = ctx.loneCrEndsLine > 0;
        while (n < room) {
            if (in.Empty() && !in.Refill(rd.jobFile))
                break;
            const char* const src = in.data.get() + in.pos;
            const size_t take = std::min(in.len - in.pos, room - n);
            const void* lf = loneCr ? nullptr : std::memchr(src, '\n', take);
            const size_t upToLf = lf ? size_t(static_cast<const char*>(lf) - src) + 1 : take;
            // Text without a CR reads alike either way, so the file is
            // searched only once a CR comes.
            if (ctx.loneCrEndsLine < 0 && std::memchr(src, '\r', upToLf)) {
                DecideLoneCrEndsLine(ctx);
                loneCr = ctx.loneCrEndsLine > 0;
            }
            if (!loneCr) {
                const size_t k = upToLf;
                std::memcpy(rd.jobLine + n, src, k);
                n += k;
                in.pos += k;
                if (lf)
                    break;
                continue;
            }
            const size_t k = FindLineEnd(src, take);
            std::memcpy(rd.jobLine + n, src, k);
            n += k;
            in.pos += k;
            if (k == take)
                continue;
            // CR alone, LF alone and CR LF each end the line as one LF.
            const char end = src[k];
            ++in.pos;
            if (end == '\r' && (!in.Empty() || in.Refill(rd.jobFile)) && in.data[in.pos] == '\n')
                ++in.pos;
            rd.jobLine[n++] = '\n';
            break;
        }
        // Text-mode reading: a CR LF line end arrives as LF.
        if (n >= 2 && rd.jobLine[n - 1] == '\n' && rd.jobLine[n - 2] == '\r')
            rd.jobLine[--n - 1] = '\n';
    }
    rd.jobLine[n] = 0;
    const void* zero = std::memchr(rd.jobLine, 0, n);
    rd.jobLineZeroAt = zero ? int32_t(static_cast<const char*>(zero) - rd.jobLine) : -1;
    rd.jobLineHeld = rd.jobLineZeroAt >= 0 ? rd.jobLineZeroAt : int32_t(n);
}

bool FirstCrStandsAlone(int fd)
{
    constexpr size_t kBlock = size_t(1) << 16;
    const std::unique_ptr<char[]> block(new char[kBlock]);
    bool crEndedBlock = false;  // the last block's last byte was its first CR
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, block.get(), kBlock, at);
        if (n < 0 && errno == EINTR)
            continue;
        // At the end (or a failed read) a CR before it has nothing after it.
        if (n <= 0)
            return crEndedBlock;
        if (crEndedBlock)
            return block[0] != '\n';
        if (const void* cr = std::memchr(block.get(), '\r', size_t(n))) {
            const size_t next = size_t(static_cast<const char*>(cr) - block.get()) + 1;
            if (next < size_t(n))
                return block[next] != '\n';
            crEndedBlock = true;
        }
        at += n;
    }
}

void DecideLoneCrEndsLine(ImportContext& ctx)
{
    // Decided by the job file itself, also where the CR lies in an include file.
    const ReaderState& rd = ctx.reader;
    FILE* const jobFile = rd.includeDepth > 0 ? rd.includeStack[0] : rd.jobFile;
    const int fd = jobFile ? fileno(jobFile) : -1;
    ctx.loneCrEndsLine = fd >= 0 && FirstCrStandsAlone(fd) ? 1 : 0;
}

size_t PeekJobLines(ReaderState& rd, const char*& text)
{
    // Only at the start of a line, where GetJobChar would read the next one.
    const int32_t at = rd.jobLinePos;
    if (rd.jobLine[at] != 0 || rd.pushbackChar != 0 || at == rd.jobLineZeroAt ||
        (at != 0 && rd.jobLine[at - 1] != '\n') || !rd.jobFile)
        return 0;
    // Its readers take a CR within a line as part of it.
    ImportContext& ctx = CurrentImport();
    if (ctx.loneCrEndsLine < 0)
        DecideLoneCrEndsLine(ctx);
    if (ctx.loneCrEndsLine)
        return 0;
    JobReadAhead& in = rd.CurrentInput();
    if (in.Empty() && !in.Refill(rd.jobFile))
        return 0;
    // Up to a zero byte: the block is not known to be clean past it.
    const size_t clean = std::min(in.len, in.zeroAt);
    if (clean <= in.pos)
        return 0;
    text = in.data.get() + in.pos;
    return clean - in.pos;
}

bool TakeJobLine(ReaderState& rd, std::string_view& line, size_t maxLength)
{
    const char* src;
    const size_t avail = PeekJobLines(rd, src);
    if (avail == 0)
        return false;
    // The line with its line feed, as ReadJobLine would hold it whole: no
    // zero byte in it and room for it in rd.jobLine. The block ends in a line
    // feed of its own, so the scan needs no bound.
    const char* end = src;
    while (*end != '\n')
        ++end;
    size_t n = size_t(end - src);
    if (n >= std::min(avail, size_t(JOB_LINE_SIZE - 1)))
        return false;
    const size_t taken = n + 1;
    // Text-mode reading: a CR LF line end arrives as LF.
    if (n > 0 && src[n - 1] == '\r')
        --n;
    if (n > maxLength)
        return false;
    line = std::string_view(src, n);
    TakeJobText(rd, taken);
    return true;
}

char GetJobCharSlow(ReaderState& rd)
{
    if (rd.pushbackChar) {
        const char c = rd.pushbackChar;
        rd.pushbackChar = 0;
        return c;
    }
    if (rd.jobLine[rd.jobLinePos])
        return rd.jobLine[rd.jobLinePos++];
    if (rd.jobLinePos == rd.jobLineZeroAt) {
        // A zero byte inside the line: the input ends here, unread.
        rd.jobReadIncomplete = 1;
        return 0;
    }

    char c;
    if (rd.jobLinePos == 0 || rd.jobLine[rd.jobLinePos - 1] == '\n') {
        ReadJobLine(rd);
        c = rd.jobLine[0];
    } else {
        ReadJobLine(rd);
        if (AtEnd(rd) && rd.jobLine[0] == 0 && !rd.finalLineFeedSupplied) {
            // The last line lacked its line feed: supply one. The buffer stays
            // empty at position 0, so the next call reads on.
            rd.finalLineFeedSupplied = 1;
            return '\n';
        }
        rd.finalLineFeedSupplied = 0;
        c = rd.jobLine[0];
    }
    while (c == 0) {
        if (!AtEnd(rd)) {
            rd.jobReadIncomplete = 1;
            return 0;  // a zero byte inside the file
        }
        if (rd.includeDepth <= 0)
            return 0;  // end of input
        CloseIncludeFile(rd);
        ReadJobLine(rd);
        c = rd.jobLine[0];
    }
    rd.jobLinePos = 1;
    return c;
}

void ResetJobReader()
{
    ReaderState& rd = CurrentImport().reader;
    rd.linesAhead.reset();
    rd.pushbackChar = 0;
    rd.jobLine[0] = 0;
    rd.jobLineZeroAt = -1;
    rd.jobLineHeld = 0;
    rd.jobLinePos = 0;
    rd.finalLineFeedSupplied = 0;
    rd.jobReadIncomplete = 0;
    rd.jobReaderLine = 0;
}

bool OpenJobFile(const char* path)
{
    ReaderState& rd = CurrentImport().reader;
    CloseJobFile();
    rd.jobFile = std::fopen(path, "r");
    if (!rd.jobFile)
        return false;
    rd.readAhead[0].Reset();
    rd.currentFolder = FolderOf(path);
    return true;
}

void CloseJobFile()
{
    ReaderState& rd = CurrentImport().reader;
    rd.linesAhead.reset();
    ResetIncludeStack(rd);
    if (rd.jobFile) {
        std::fclose(rd.jobFile);
        rd.jobFile = nullptr;
    }
    rd.readAhead[0].Reset();
}

void ShortenIncludeName(const char* name, char* out, int outSize)
{
    std::string s(name);
    if (s.size() > 30)
        s = s.substr(0, 8) + "..." + s.substr(s.size() - 24);
    std::snprintf(out, outSize, "%s", s.c_str());
}

bool OpenIncludeFile(const char* name)
{
    ReaderState& rd = CurrentImport().reader;
    if (rd.includeDepth >= JOB_INCLUDE_MAX) {
        ImportError(65);
        return false;
    }
    std::string path(name);
    if (path.empty() || path[0] != '/')
        path = rd.currentFolder + path;
    FILE* f = IsRegularFile(path) ? std::fopen(path.c_str(), "r") : nullptr;
    if (!f) {
        char shown[64];
        ShortenIncludeName(name, shown, sizeof shown);
        ImportError(64, 0, shown);
        return false;
    }
    rd.includeStack[rd.includeDepth] = rd.jobFile;
    rd.folderStack[rd.includeDepth] = rd.currentFolder;
    ++rd.includeDepth;
    rd.readAhead[rd.includeDepth].Reset();
    rd.jobFile = f;
    rd.currentFolder = FolderOf(path.c_str());
    return true;
}

namespace {
// Closes the current include file and resumes the file that included it.
void PopIncludeFile(ReaderState& rd)
{
    if (rd.jobFile)
        std::fclose(rd.jobFile);
    rd.readAhead[rd.includeDepth].Reset();
    --rd.includeDepth;
    rd.jobFile = rd.includeStack[rd.includeDepth];
    rd.includeStack[rd.includeDepth] = nullptr;
    rd.currentFolder = rd.folderStack[rd.includeDepth];
}
} // namespace

void CloseIncludeFile() { CloseIncludeFile(CurrentImport().reader); }

void CloseIncludeFile(ReaderState& rd)
{
    if (Param(P_PRELLO) && rd.includeEndSeen == 0)
        ImportError(66);
    rd.includeEndSeen = 0;
    if (rd.includeDepth > 0)
        PopIncludeFile(rd);
}

void ResetIncludeStack() { ResetIncludeStack(CurrentImport().reader); }

void ResetIncludeStack(ReaderState& rd)
{
    // Include files left open by an aborted import are closed, not leaked.
    while (rd.includeDepth > 0)
        PopIncludeFile(rd);
    rd.includeEndSeen = 0;
}
