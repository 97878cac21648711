#include "JobReader.h"
#include "ImportContext.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "JobImport.h"
#include "core/ParamTable.h"

FILE* g_JobFile = nullptr;
FILE* g_IncludeStack[JOB_INCLUDE_MAX] = {};
int32_t g_IncludeDepth = 0;
char g_JobLine[JOB_LINE_SIZE] = {};
int32_t g_JobLinePos = 0;
char g_PushbackChar = 0;
int32_t g_FinalLineFeedSupplied = 0;
int32_t g_IncludeEndSeen = 0;
int32_t g_JobReadIncomplete = 0;
int32_t g_JobReaderLine = 0;

namespace {
// Folder of the file being read and of each suspended including file.
std::string g_CurrentFolder;
std::string g_FolderStack[JOB_INCLUDE_MAX];
int32_t g_JobLineZeroAt = -1;  // index of the first zero byte of the line read, -1: none
int32_t g_JobLineHeld = 0;     // length of the text in g_JobLine (up to its first zero byte)

// The read-ahead of one open file: lines are cut from large blocks with memchr
// instead of one stdio call per character. Level n belongs to the file open at
// include depth n, so a suspended file keeps what it had read ahead.
struct ReadAhead {
    static constexpr size_t kBlock = size_t(1) << 18;
    std::unique_ptr<char[]> data;
    size_t pos = 0, len = 0;
    size_t zeroAt = 0;   // first zero byte of the block, len when there is none
    bool ended = false;  // a read gave nothing more (end of file or failure)
    bool failed = false; // that read failed

    void Reset()
    {
        pos = len = zeroAt = 0;
        ended = failed = false;
    }
    // Reads the next block; false (and `ended`) when there is none.
    bool Refill(FILE* f)
    {
        if (ended)
            return false;
        if (!data)
            data.reset(new char[kBlock + JOB_TEXT_SLACK]());
        pos = 0;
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
        return true;
    }
    bool Empty() const { return pos == len; }
};
ReadAhead g_ReadAhead[JOB_INCLUDE_MAX + 1];

ReadAhead& CurrentInput() { return g_ReadAhead[g_IncludeDepth]; }

std::string FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, slash - path + 1) : std::string();
}

// A read failure is not the end: the reader then reports an incomplete input.
bool AtEnd()
{
    if (!g_JobFile)
        return true;
    const ReadAhead& in = CurrentInput();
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

void ReadJobLine()
{
    // A new line begins unless the buffer held only the first part of a long one.
    const int held = g_JobLineHeld;
    if (held == 0 || g_JobLine[held - 1] == '\n')
        ++g_JobReaderLine;
    g_JobLinePos = 0;
    size_t n = 0;
    if (g_JobFile) {
        ReadAhead& in = CurrentInput();
        constexpr size_t room = JOB_LINE_SIZE - 1;
        while (n < room) {
            if (in.Empty() && !in.Refill(g_JobFile))
                break;
            const char* const src = in.data.get() + in.pos;
            const size_t take = std::min(in.len - in.pos, room - n);
            if (!CurrentImport().loneCrEndsLine) {
                const void* lf = std::memchr(src, '\n', take);
                const size_t k = lf ? size_t(static_cast<const char*>(lf) - src) + 1 : take;
                std::memcpy(g_JobLine + n, src, k);
                n += k;
                in.pos += k;
                if (lf)
                    break;
                continue;
            }
            const size_t k = FindLineEnd(src, take);
            std::memcpy(g_JobLine + n, src, k);
            n += k;
            in.pos += k;
            if (k == take)
                continue;
            // CR alone, LF alone and CR LF each end the line as one LF.
            const char end = src[k];
            ++in.pos;
            if (end == '\r' && (!in.Empty() || in.Refill(g_JobFile)) && in.data[in.pos] == '\n')
                ++in.pos;
            g_JobLine[n++] = '\n';
            break;
        }
        // Text-mode reading: a CR LF line end arrives as LF.
        if (n >= 2 && g_JobLine[n - 1] == '\n' && g_JobLine[n - 2] == '\r')
            g_JobLine[--n - 1] = '\n';
    }
    g_JobLine[n] = 0;
    const void* zero = std::memchr(g_JobLine, 0, n);
    g_JobLineZeroAt = zero ? int32_t(static_cast<const char*>(zero) - g_JobLine) : -1;
    g_JobLineHeld = g_JobLineZeroAt >= 0 ? g_JobLineZeroAt : int32_t(n);
}

size_t PeekJobText(const char*& text)
{
    if (!g_JobFile || g_PushbackChar != 0 || g_JobLinePos == 0 || g_JobLine[g_JobLinePos] != 0
        || g_JobLine[g_JobLinePos - 1] != '\n')
        return 0;
    const ReadAhead& in = CurrentInput();
    text = in.data.get() + in.pos;
    return in.len - in.pos;
}

void TakeJobText(size_t n)
{
    CurrentInput().pos += n;
    ++g_JobReaderLine;
    // As after a line read and used up to its line feed.
    g_JobLine[0] = '\n';
    g_JobLine[1] = 0;
    g_JobLinePos = 1;
    g_JobLineHeld = 1;
    g_JobLineZeroAt = -1;
}

bool TakeJobLine(std::string_view& line, size_t maxLength)
{
    // Only at the start of a line, where GetJobChar would read the next one.
    const int32_t at = g_JobLinePos;
    if (g_JobLine[at] != 0 || g_PushbackChar != 0 || at == g_JobLineZeroAt ||
        (at != 0 && g_JobLine[at - 1] != '\n') || !g_JobFile || CurrentImport().loneCrEndsLine)
        return false;
    ReadAhead& in = CurrentInput();
    if (in.Empty() && !in.Refill(g_JobFile))
        return false;
    const size_t clean = std::min(in.len, in.zeroAt);
    if (clean <= in.pos)
        return false;  // a zero byte next, or past one: the block is not known to be clean
    // The line with its line feed, as ReadJobLine would hold it whole: no
    // zero byte in it and room for it in g_JobLine. The block ends in a line
    // feed of its own, so the scan needs no bound.
    const char* const src = in.data.get() + in.pos;
    const char* end = src;
    while (*end != '\n')
        ++end;
    size_t n = size_t(end - src);
    if (n >= std::min(clean - in.pos, size_t(JOB_LINE_SIZE - 1)))
        return false;
    const size_t taken = n + 1;
    // Text-mode reading: a CR LF line end arrives as LF.
    if (n > 0 && src[n - 1] == '\r')
        --n;
    if (n > maxLength)
        return false;
    line = std::string_view(src, n);
    TakeJobText(taken);
    return true;
}

char GetJobCharSlow()
{
    if (g_PushbackChar) {
        const char c = g_PushbackChar;
        g_PushbackChar = 0;
        return c;
    }
    if (g_JobLine[g_JobLinePos])
        return g_JobLine[g_JobLinePos++];
    if (g_JobLinePos == g_JobLineZeroAt) {
        // A zero byte inside the line: the input ends here, unread.
        g_JobReadIncomplete = 1;
        return 0;
    }

    char c;
    if (g_JobLinePos == 0 || g_JobLine[g_JobLinePos - 1] == '\n') {
        ReadJobLine();
        c = g_JobLine[0];
    } else {
        ReadJobLine();
        if (AtEnd() && g_JobLine[0] == 0 && !g_FinalLineFeedSupplied) {
            // The last line lacked its line feed: supply one. The buffer stays
            // empty at position 0, so the next call reads on.
            g_FinalLineFeedSupplied = 1;
            return '\n';
        }
        g_FinalLineFeedSupplied = 0;
        c = g_JobLine[0];
    }
    while (c == 0) {
        if (!AtEnd()) {
            g_JobReadIncomplete = 1;
            return 0;  // a zero byte inside the file
        }
        if (g_IncludeDepth <= 0)
            return 0;  // end of input
        CloseIncludeFile();
        ReadJobLine();
        c = g_JobLine[0];
    }
    g_JobLinePos = 1;
    return c;
}

void UngetJobChar(char c) { g_PushbackChar = c; }

void ResetJobReader()
{
    g_PushbackChar = 0;
    g_JobLine[0] = 0;
    g_JobLineZeroAt = -1;
    g_JobLineHeld = 0;
    g_JobLinePos = 0;
    g_FinalLineFeedSupplied = 0;
    g_JobReadIncomplete = 0;
    g_JobReaderLine = 0;
}

bool OpenJobFile(const char* path)
{
    CloseJobFile();
    g_JobFile = std::fopen(path, "r");
    if (!g_JobFile)
        return false;
    g_ReadAhead[0].Reset();
    g_CurrentFolder = FolderOf(path);
    return true;
}

void CloseJobFile()
{
    ResetIncludeStack();
    if (g_JobFile) {
        std::fclose(g_JobFile);
        g_JobFile = nullptr;
    }
    g_ReadAhead[0].Reset();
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
    if (g_IncludeDepth >= JOB_INCLUDE_MAX) {
        ImportError(65);
        return false;
    }
    std::string path(name);
    if (path.empty() || path[0] != '/')
        path = g_CurrentFolder + path;
    FILE* f = IsRegularFile(path) ? std::fopen(path.c_str(), "r") : nullptr;
    if (!f) {
        char shown[64];
        ShortenIncludeName(name, shown, sizeof shown);
        ImportError(64, 0, shown);
        return false;
    }
    g_IncludeStack[g_IncludeDepth] = g_JobFile;
    g_FolderStack[g_IncludeDepth] = g_CurrentFolder;
    ++g_IncludeDepth;
    g_ReadAhead[g_IncludeDepth].Reset();
    g_JobFile = f;
    g_CurrentFolder = FolderOf(path.c_str());
    return true;
}

namespace {
// Closes the current include file and resumes the file that included it.
void PopIncludeFile()
{
    if (g_JobFile)
        std::fclose(g_JobFile);
    g_ReadAhead[g_IncludeDepth].Reset();
    --g_IncludeDepth;
    g_JobFile = g_IncludeStack[g_IncludeDepth];
    g_IncludeStack[g_IncludeDepth] = nullptr;
    g_CurrentFolder = g_FolderStack[g_IncludeDepth];
}
} // namespace

void CloseIncludeFile()
{
    if (Param(P_PRELLO) && g_IncludeEndSeen == 0)
        ImportError(66);
    g_IncludeEndSeen = 0;
    if (g_IncludeDepth > 0)
        PopIncludeFile();
}

void ResetIncludeStack()
{
    // Include files left open by an aborted import are closed, not leaked.
    while (g_IncludeDepth > 0)
        PopIncludeFile();
    g_IncludeEndSeen = 0;
}
