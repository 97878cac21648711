#include "JobReader.h"

#include <sys/stat.h>

#include <cstring>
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
int32_t g_JobLoneCrEndsLine = 0;
int32_t g_JobReaderLine = 0;

namespace {
// Folder of the file being read and of each suspended including file.
std::string g_CurrentFolder;
std::string g_FolderStack[JOB_INCLUDE_MAX];
int32_t g_JobLineZeroAt = -1;  // index of the first zero byte of the line read, -1: none

std::string FolderOf(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash ? std::string(path, slash - path + 1) : std::string();
}

// A read failure is not the end: the reader then reports an incomplete input.
bool AtEnd(FILE* f) { return !f || (std::feof(f) && !std::ferror(f)); }

bool IsRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
} // namespace

void ReadJobLine()
{
    // A new line begins unless the buffer held only the first part of a long one.
    const int held = static_cast<int>(std::strlen(g_JobLine));
    if (held == 0 || g_JobLine[held - 1] == '\n')
        ++g_JobReaderLine;
    g_JobLinePos = 0;
    int n = 0;
    if (g_JobFile) {
        int c;
        while (n < JOB_LINE_SIZE - 1 && (c = getc_unlocked(g_JobFile)) != EOF) {
            if (c == '\r' && g_JobLoneCrEndsLine) {
                const int d = getc_unlocked(g_JobFile);
                if (d != '\n' && d != EOF)
                    ungetc(d, g_JobFile);
                c = '\n';
            }
            g_JobLine[n++] = static_cast<char>(c);
            if (c == '\n')
                break;
        }
        // Text-mode reading: a CR LF line end arrives as LF.
        if (n >= 2 && g_JobLine[n - 1] == '\n' && g_JobLine[n - 2] == '\r')
            g_JobLine[--n - 1] = '\n';
    }
    g_JobLine[n] = 0;
    const void* zero = std::memchr(g_JobLine, 0, n);
    g_JobLineZeroAt = zero ? int32_t(static_cast<const char*>(zero) - g_JobLine) : -1;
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
        if (AtEnd(g_JobFile) && g_JobLine[0] == 0 && !g_FinalLineFeedSupplied) {
            // The last line lacked its line feed: supply one. The buffer stays
            // empty at position 0, so the next call reads on.
            g_FinalLineFeedSupplied = 1;
            return '\n';
        }
        g_FinalLineFeedSupplied = 0;
        c = g_JobLine[0];
    }
    while (c == 0) {
        if (!AtEnd(g_JobFile)) {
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
