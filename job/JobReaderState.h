// What the shared character reader (JobReader.h) carries through one import:
// the open file and its include files, the line buffer and the read-ahead of
// every open file. One per ImportContext, so that imports on two threads
// read their own files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

constexpr int JOB_LINE_SIZE = 1000;  // at most 999 characters and the terminating zero
constexpr int JOB_INCLUDE_MAX = 10;
// Bytes beyond the text of the read-ahead that may be read (PeekJobText).
constexpr size_t JOB_TEXT_SLACK = 8;

// The read-ahead of one open file: lines are cut from large blocks with memchr
// instead of one stdio call per character. A block is no larger than that:
// the first import of a process faults in every page of it, and a new page
// costs as much as several more reads.
struct JobReadAhead {
    static constexpr size_t kBlock = size_t(1) << 16;
    std::unique_ptr<char[]> data;
    size_t pos = 0, len = 0;
    uint64_t start = 0;  // the file offset of data[0]: the blocks before it, one after another
    size_t zeroAt = 0;   // first zero byte of the block, len when there is none
    bool ended = false;  // a read gave nothing more (end of file or failure)
    bool failed = false; // that read failed
    // The file was not read up to `start`: the next block is read from there.
    bool seekFirst = false;

    void Reset()
    {
        pos = len = zeroAt = 0;
        start = 0;
        ended = failed = seekFirst = false;
    }
    // Reads the next block; false (and `ended`) when there is none.
    bool Refill(FILE* f);
    bool Empty() const { return pos == len; }
};

// What an importer has read of the job file ahead of its reading, on a
// thread of its own: it reads the file through its own handle and ends
// before the reader closes the file or starts on another.
struct JobLinesAhead {
    virtual ~JobLinesAhead() = default;
};

struct ReaderState {
    ReaderState() = default;
    ReaderState(const ReaderState&) = delete;
    ReaderState& operator=(const ReaderState&) = delete;
    // A context given up in the middle of an import closes what it had open.
    ~ReaderState();

    FILE* jobFile = nullptr;                        // the job file or the innermost include
    FILE* includeStack[JOB_INCLUDE_MAX] = {};       // suspended including files
    int32_t includeDepth = 0;
    char jobLine[JOB_LINE_SIZE] = {};
    int32_t jobLinePos = 0;
    char pushbackChar = 0;
    int32_t finalLineFeedSupplied = 0;
    int32_t includeEndSeen = 0;  // the G-code reader saw the include's end statement
    // The reader returned 0 before the end of the file (a zero byte or a read
    // failure): the input was not read to its end.
    int32_t jobReadIncomplete = 0;
    // The line of the job file (or include file) the reader is in, from 1.
    int32_t jobReaderLine = 0;
    int32_t jobLineZeroAt = -1;  // index of the first zero byte of the line read, -1: none
    int32_t jobLineHeld = 0;     // length of the text in jobLine (up to its first zero byte)
    // Folder of the file being read and of each suspended including file.
    std::string currentFolder;
    std::string folderStack[JOB_INCLUDE_MAX];
    // Level n belongs to the file open at include depth n, so a suspended
    // file keeps what it had read ahead.
    JobReadAhead readAhead[JOB_INCLUDE_MAX + 1];
    std::unique_ptr<JobLinesAhead> linesAhead;  // of the job file, not its include files

    JobReadAhead& CurrentInput() { return readAhead[includeDepth]; }
};
