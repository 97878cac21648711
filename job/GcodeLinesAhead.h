// The coordinate lines of a G-code program read on a second thread ahead of
// the interpreter: while one core records the elements of a block, another
// reads the words of the lines to come. The thread reads the job file through
// a handle of its own and hands on, in chunks, each line that
// ncscan::ScanDirectNcLine takes, with its place in the file; the importer
// takes a line from there where its reader stands at that place, and reads
// every other line itself, as it reads every line without the thread. The
// chunks cover the file in order, so that a place within a chunk that names
// no line is a line the scan does not take.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "GcodeLineScan.h"
#include "JobReaderState.h"

// One line as the thread read it; the values of its letters that carry one
// (ncscan::kDirectStoredLetters) follow it, in the order of the letters.
struct NcLineAhead {
    uint32_t at;       // where it starts, from the start of its chunk
    uint16_t length;   // characters before its line feed
    int8_t motion;     // -1: none
    uint8_t bytes;     // of it with its values
    uint32_t present;  // its letters, 'A' bit 0
    int32_t feedInt;

    const double* Values() const { return reinterpret_cast<const double*>(this + 1); }
};
static_assert(sizeof(NcLineAhead) == 16 && alignof(NcLineAhead) <= alignof(double),
              "the values follow the line aligned");
static_assert(NC_BLOCK_SIZE <= UINT16_MAX && NC_G_FLAG_COUNT <= INT8_MAX, "a line's numbers fit their fields");

class NcLinesAhead final : public JobLinesAhead {
public:
    // Reads the file open as `fd` (which the thread takes a handle of its own
    // to) from the offset `from`. Null when no thread could be started. With
    // `waitForLines` the importer waits for each line the thread is still to
    // read instead of reading it itself: every line it can take then comes
    // from the thread, which a comparison of the two readings needs.
    static std::unique_ptr<NcLinesAhead> Start(int fd, uint64_t from, bool waitForLines = false);
    ~NcLinesAhead() override;
    NcLinesAhead(const NcLinesAhead&) = delete;
    NcLinesAhead& operator=(const NcLinesAhead&) = delete;

    enum Found {
        kNotYet,  // not read yet (or never: the thread stopped before it)
        kOther,   // a line the scan does not take
        kLine,    // the line, in `line`
    };
    // The line that starts at the file offset `at`. The importer asks in the
    // order of the file: every chunk before the one `at` lies in is handed
    // back to the thread. Nearly always the line is the next one of the chunk.
    Found Find(uint64_t at, const NcLineAhead*& line)
    {
        if (next_ < end_) [[likely]] {
            const NcLineAhead* l = reinterpret_cast<const NcLineAhead*>(next_);
            if (chunkFrom_ + l->at == at) {
                next_ += l->bytes;
                line = l;
                return kLine;
            }
        }
        return FindFurther(at, line);
    }

private:
    static constexpr size_t kChunkBytes = size_t(1) << 14;
    static constexpr uint32_t kChunks = 32;
    static constexpr uint64_t kChunkTextMax = uint64_t(1) << 20;
    // How far the importer must have read on by itself for the thread to
    // leave the lines between and go on where the importer is.
    static constexpr uint64_t kJumpMin = uint64_t(1) << 16;
    // The ring full, the thread looks again after a pause, a small part of
    // the time the importer takes for the chunks it waits for; the pause
    // grows while none comes back (an importer held up).
    static constexpr std::chrono::microseconds kFullPauseMin{100};
    static constexpr std::chrono::microseconds kFullPauseMax{20000};
    static constexpr size_t kLineBytesMax = sizeof(NcLineAhead) + 8 * sizeof(double);
    struct Chunk {
        uint64_t from = 0, to = 0;  // the lines that start in [from, to) are in it or not taken
        uint32_t used = 0;          // bytes of bytes[] that hold lines
        alignas(64) unsigned char bytes[kChunkBytes];
    };

    NcLinesAhead(int fd, uint64_t from, bool waitForLines);
    void Run();
    // The thread's next chunk to fill, once the importer has handed one back;
    // null when it is to stop.
    Chunk* NextToFill();
    void HandBack();
    Found FindFurther(uint64_t at, const NcLineAhead*& line);

    int fd_;
    uint64_t from_;
    std::unique_ptr<Chunk[]> ring_;
    // Chunks filled by the thread and handed back by the importer, counted
    // from the start (one each way per chunk: the counts wrap alike).
    alignas(64) std::atomic<uint32_t> produced_{0};
    alignas(64) std::atomic<uint32_t> handedBack_{0};
    std::atomic<bool> stop_{false};
    // Only for the stop to end a pause at once: the importer never wakes the thread.
    std::mutex pauseLock_;
    std::condition_variable pauseEnd_;
    std::atomic<bool> done_{false};  // the thread has handed on its last chunk
    bool waitForLines_;
    // Where the importer last found no chunk for its line: a line's start.
    alignas(64) std::atomic<uint64_t> wanted_{0};
    // The importer's side.
    alignas(64) uint32_t taken_ = 0;
    const Chunk* chunk_ = nullptr;
    uint64_t chunkFrom_ = 0;  // chunk_->from
    const unsigned char* next_ = nullptr;
    const unsigned char* end_ = nullptr;
    std::thread thread_;
};
