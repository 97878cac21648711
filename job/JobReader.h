// The shared character reader of all importers: reads the job file line by
// line, supplies the line feed a last line lacks, and follows include files.
#pragma once

#include <cstddef>
#include <string_view>

#include <cstdint>
#include <cstdio>

#include "ImportContext.h"
#include "JobReaderState.h"

// The reader's state is the current import's (ImportContext::reader). The
// functions that take a ReaderState are for the importers' loops, which look
// the state up once; the others look it up on each call.
//
// The job file ends its lines in CR alone (CurrentImport().loneCrEndsLine,
// set by the loader for the file it opens): every CR ends a line, a CR LF
// pair stays one line end. The loader may leave that open (-1): a file of
// plain line feeds would otherwise be read through once more before its
// import, and only a CR tells. The reader decides it at the first CR it
// meets, or first thing where a reader takes lines whole (PeekJobLines).

// The next character of the job; 0 at the end of the input (or at a zero
// byte or a read failure before it).
char GetJobCharSlow(ReaderState& rd);
inline char GetJobChar(ReaderState& rd)
{
    if (rd.pushbackChar == 0) {
        const char c = rd.jobLine[rd.jobLinePos];
        if (c != 0) {
            ++rd.jobLinePos;
            return c;
        }
    }
    return GetJobCharSlow(rd);
}
inline char GetJobChar() { return GetJobChar(CurrentImport().reader); }
// One level; 0 clears it.
inline void UngetJobChar(ReaderState& rd, char c) { rd.pushbackChar = c; }
inline void UngetJobChar(char c) { UngetJobChar(CurrentImport().reader, c); }
// The next character, left where it was (0 at the end of the input).
inline char PeekJobChar(ReaderState& rd)
{
    const char c = GetJobChar(rd);
    if (c != 0)
        UngetJobChar(rd, c);
    return c;
}
// For an importer that reads whole lines: the next line straight from the
// reader's block, without its line end (LF, or CR LF), when GetJobChar would
// give exactly these characters and then the line feed: at the start of a
// line, nothing pushed back, the line whole in the block, no zero byte in it,
// at most `maxLength` characters and room for it in the line buffer. The view
// holds until the next read. False, with nothing read, in every other case:
// the importer then reads through GetJobChar.
bool TakeJobLine(ReaderState& rd, std::string_view& line, size_t maxLength);
inline bool TakeJobLine(std::string_view& line, size_t maxLength)
{
    return TakeJobLine(CurrentImport().reader, line, maxLength);
}

// For an importer that takes many lines at once out of the read-ahead: where
// TakeJobLine could take a line (at a line start, nothing pushed back, lines
// ending in LF), the unread text of the current file up to the end of the
// block or its first zero byte, the block refilled when used up; 0 when there
// is none (then TakeJobLine or GetJobChar read on). text[n] is a line feed or
// a zero byte, so a scan that stops at both needs no bound; a line feed found
// at text[n] is not the end of a line. CR is left in the text, and so are
// lines of any length: both are the caller's to leave to the line readers.
size_t PeekJobLines(ReaderState& rd, const char*& text);
// Whether the first CR of the file open as `fd`, from its start, stands
// alone (not before a LF; also at the file's end); false without a CR.
bool FirstCrStandsAlone(int fd);
// Sets the undecided loneCrEndsLine from the job file the reader reads.
void DecideLoneCrEndsLine(ImportContext& ctx);
// Takes the first `n` characters of that text: `lines` whole lines, each with
// its line feed. The reader then stands as after reading them one by one.
inline void TakeJobLines(ReaderState& rd, size_t n, int32_t lines)
{
    rd.CurrentInput().pos += n;
    rd.jobReaderLine += lines;
    // As after reading them and using the last up to its line feed.
    rd.jobLine[0] = '\n';
    rd.jobLine[1] = 0;
    rd.jobLinePos = 1;
    rd.jobLineHeld = 1;
    rd.jobLineZeroAt = -1;
}

// Whether the reader stands at a line start as PeekJobText needs it, whatever
// text it has at hand.
inline bool AtJobLineStart(const ReaderState& rd)
{
    return rd.jobFile && rd.pushbackChar == 0 && rd.jobLinePos != 0 && rd.jobLine[rd.jobLinePos] == 0
        && rd.jobLine[rd.jobLinePos - 1] == '\n';
}

// For an importer that takes plain lines whole: at a line start (the last line
// used up to its line feed, nothing pushed back), the unread text of the current
// file as it lies in the reader's read-ahead, and its length; 0 when none is at
// hand (then GetJobChar reads on as ever). The text is raw: CR, zero bytes and
// over-long lines are the caller's to leave to GetJobChar. JOB_TEXT_SLACK bytes
// beyond the text may be read (they hold nothing of the text).
// Inline: the line importers ask for it at every line.
inline size_t PeekJobText(ReaderState& rd, const char*& text)
{
    if (!AtJobLineStart(rd))
        return 0;
    const JobReadAhead& in = rd.CurrentInput();
    text = in.data.get() + in.pos;
    return in.len - in.pos;
}
// Takes the first `n` characters of that text: one line, ending in its line feed.
inline void TakeJobText(ReaderState& rd, size_t n)
{
    TakeJobLines(rd, n, 1);
}
// At a line start (AtJobLineStart), passes over one line of the current file
// that ends with its line feed just before the file offset `to`, which lies
// beyond the text read: the reader stands as after reading it, and reads on
// from `to`. For a line whose words were read elsewhere, so that its bytes
// need not be read again.
inline void PassJobLine(ReaderState& rd, uint64_t to)
{
    JobReadAhead& in = rd.CurrentInput();
    in.start = to;
    in.pos = in.len = in.zeroAt = 0;
    in.seekFirst = true;
    TakeJobLines(rd, 0, 1);
}
// The line of the job file (or include file) the reader is in, from 1
// (ReaderState::jobReaderLine): where an importer's error lies when the
// importer counts no lines of its own.
void ReadJobLine(ReaderState& rd);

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
void CloseIncludeFile(ReaderState& rd);
void ResetIncludeStack();
void ResetIncludeStack(ReaderState& rd);
// Clears push-back, line buffer and position (PrepareImport calls it).
void ResetJobReader();

// The name shown for an include file that cannot be opened: names longer than
// 30 characters become their first 8 characters, "..." and their last 24.
void ShortenIncludeName(const char* name, char* out, int outSize);
