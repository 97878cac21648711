// The program's trace log <program>.PRO: buffered lines with a running number
// and the millisecond clock, appended to the file in blocks of 50, with a bound
// on its size.
#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>

struct ProtocolLogState {
    QString fileName;         // empty: logging is off
    int32_t seq = 0;          // number of the next line
    int32_t flushLimit = 50;  // write the buffer when this many lines wait
    // Milliseconds since start, refreshed by the main tick. Atomic: the settings
    // writer and the import workers log from their own threads, and every log
    // line carries the clock.
    std::atomic<int64_t> msClock{0};

    // The lines not yet written, and the header's version text.
    static constexpr int kSlots = 50;
    static constexpr int kSlotSize = 100;
    char buffer[kSlots][kSlotSize] = {};
    int bufferedLines = 0;
    // A job import off the GUI thread logs too (include files, refused lines).
    std::mutex appendLock;
    QString versionText;
};
// The program's protocol log: one file, written from every thread.
ProtocolLogState& TheProtocolLog();
// The main tick (and the key timer while a modal loop blocks it) moves the
// program's millisecond clock to `ms`.
void SetProgramClock(int64_t ms);

// When a block leaves the live file larger than this, it becomes the first
// older generation (the nine older ones shift as at start) and a new file with
// its header line takes the next lines.
constexpr qint64 kProtocolRotateBytes = 4 * 1024 * 1024;

// Switches logging on: creates (truncates) `path`, writes the header line with
// `versionText` and restarts the numbering. An empty path switches it off.
bool ProtocolStart(const QString& path, const QString& versionText);

void ProtocolLog(const QString& text);       // "%5ld : % 8ld :   (%s)"
// The same for a text that may be longer than a line holds (a path and a
// reason): it goes on over as many lines as it needs, each later one indented.
void ProtocolLogWrapped(const QString& text);
void ProtocolLogPlain(const QString& text);  // "%5ld : % 8ld :   %s"
void ProtocolLogCode(int code);              // plain line "#%02d"
void ProtocolFlush();

// printf-style convenience for the many formatted trace lines.
void ProtocolLogF(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Character class of controller reply lines.
bool IsLineChar(char c);

// Lines waiting in the buffer (for tests and the flush on exit).
int ProtocolBufferedLines();
