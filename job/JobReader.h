// The shared character reader of all importers: reads the job file line by
// line, supplies the line feed a last line lacks, and follows include files.
#pragma once

#include <cstddef>
#include <string_view>

#include <cstdint>
#include <cstdio>

constexpr int JOB_LINE_SIZE = 1000;  // at most 999 characters and the terminating zero
constexpr int JOB_INCLUDE_MAX = 10;

extern FILE* g_JobFile;                          // the job file or the innermost include
extern FILE* g_IncludeStack[JOB_INCLUDE_MAX];    // suspended including files
extern int32_t g_IncludeDepth;
extern char g_JobLine[JOB_LINE_SIZE];
extern int32_t g_JobLinePos;
extern char g_PushbackChar;
extern int32_t g_FinalLineFeedSupplied;
extern int32_t g_IncludeEndSeen;  // the G-code reader saw the include's end statement
// The reader returned 0 before the end of the file (a zero byte or a read
// failure): the input was not read to its end.
extern int32_t g_JobReadIncomplete;
// The job file ends its lines in CR alone (CurrentImport().loneCrEndsLine,
// set by the loader for the file it opens): every CR ends a line, a CR LF
// pair stays one line end.

// The next character of the job; 0 at the end of the input (or at a zero
// byte or a read failure before it).
char GetJobCharSlow();
inline char GetJobChar()
{
    if (g_PushbackChar == 0) {
        const char c = g_JobLine[g_JobLinePos];
        if (c != 0) {
            ++g_JobLinePos;
            return c;
        }
    }
    return GetJobCharSlow();
}
void UngetJobChar(char c);  // one level; 0 clears it
// For an importer that reads whole lines: the next line straight from the
// reader's block, without its line end (LF, or CR LF), when GetJobChar would
// give exactly these characters and then the line feed: at the start of a
// line, nothing pushed back, the line whole in the block, no zero byte in it,
// at most `maxLength` characters and room for it in g_JobLine. The view holds
// until the next read. False, with nothing read, in every other case: the
// importer then reads through GetJobChar.
bool TakeJobLine(std::string_view& line, size_t maxLength);

// For an importer that takes plain lines whole: at a line start (the last line
// used up to its line feed, nothing pushed back), the unread text of the current
// file as it lies in the reader's read-ahead, and its length; 0 when none is at
// hand (then GetJobChar reads on as ever). The text is raw: CR, zero bytes and
// over-long lines are the caller's to leave to GetJobChar. JOB_TEXT_SLACK bytes
// beyond the text may be read (they hold nothing of the text).
constexpr size_t JOB_TEXT_SLACK = 8;
size_t PeekJobText(const char*& text);
// Takes the first `n` characters of that text: one line, ending in its line feed.
void TakeJobText(size_t n);
// The line of the job file (or include file) the reader is in, from 1: where
// an importer's error lies when the importer counts no lines of its own.
extern int32_t g_JobReaderLine;
void ReadJobLine();

// Opens the job file for the reader ("rt") and remembers its folder, against
// which include names resolve. False when it cannot be opened (nothing shown).
bool OpenJobFile(const char* path);
// Closes the job file and every include file still open.
void CloseJobFile();

// Opens an include file (name relative to the including file's folder) and
// makes it current. Errors: 65 nesting deeper than 10, 64 not found or not a
// regular file; both abort the import.
bool OpenIncludeFile(const char* name);
void CloseIncludeFile();
void ResetIncludeStack();
// Clears push-back, line buffer and position (PrepareImport calls it).
void ResetJobReader();

// The name shown for an include file that cannot be opened: names longer than
// 30 characters become their first 8 characters, "..." and their last 24.
void ShortenIncludeName(const char* name, char* out, int outSize);
