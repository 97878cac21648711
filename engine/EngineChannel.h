// The byte channel into the engine: the host writes command bytes and reads reply
// bytes exactly as over a serial line. Behind it lie three rings: the command ring
// read by the interpreter of the current mode, the immediate ring for '@' lines
// (executed at once even while motion is queued) and the reply ring.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "EngineInterpreters.h"

#if defined(DRALBEX_LIBRARY)
#define DX_EXPORT __attribute__((visibility("default")))
#else
#define DX_EXPORT
#endif

extern "C" {
DX_EXPORT bool dx_comm_open();
DX_EXPORT bool dx_comm_close();
DX_EXPORT bool dx_comm_putc(char c);
DX_EXPORT bool dx_comm_puts(const char* s);
// The next reply byte; 0 (and nothing changes) when none is waiting.
DX_EXPORT char dx_comm_getc();
DX_EXPORT int dx_comm_avail();
DX_EXPORT int dx_comm_loop();
}

constexpr int32_t COMMAND_RING_SIZE = 65536;
constexpr int32_t IMMEDIATE_RING_SIZE = 256;
constexpr int32_t REPLY_RING_SIZE = 1024;
// Flow control: byte 3 above this many queued command bytes, byte 2 below the other.
constexpr int32_t THROTTLE_ABOVE = 64500;
constexpr int32_t RELEASE_BELOW = 50000;

// Engine side (timer thread).
int CommandAvailable();
uint8_t ReadCommandByte();
int ImmediateAvailable();
uint8_t ReadImmediateByte();
constexpr int IMMEDIATE_LINE_DROPPED = 22;
void PutReplyByte(uint8_t b);
void PutReplyString(const char* s);

// Queued byte counts, for diagnostics and tests.
int32_t CommandCount();
int32_t ImmediateCount();
int32_t ReplyCount();
bool ChannelThrottled();

// Replies the engine had to drop because the host left the reply ring full,
// counted since the channel was opened.
struct ReplyStatistics {
    uint64_t droppedReplies;
    uint64_t droppedBytes;
};
ReplyStatistics ChannelReplyStatistics();

// Makes the next open fail to allocate its rings (error 22), for tests.
void SimulateRingAllocationFailure(bool fail);

// A byte ring whose count is read without the lock by the availability tests.
// A full ring drops new bytes instead of overwriting queued ones, and a ring
// without a buffer (allocation failed) takes and gives nothing.
template <int32_t Size>
struct ByteRing {
    uint8_t* buffer = nullptr;
    uint32_t writeIndex = 0;
    uint32_t readIndex = 0;
    std::atomic<int32_t> count{0};

    static constexpr uint32_t MASK = Size - 1;

    void Reset()
    {
        writeIndex = readIndex = 0;
        count.store(0);
    }
    // Caller holds the ring's lock.
    int32_t Space() const { return buffer ? Size - count.load(std::memory_order_relaxed) : 0; }
    bool Store(uint8_t b)
    {
        if (!buffer || count.load(std::memory_order_relaxed) >= Size)
            return false;
        buffer[writeIndex] = b;
        writeIndex = (writeIndex + 1) & MASK;
        count.fetch_add(1);
        return true;
    }
    bool Take(uint8_t* b)
    {
        if (!buffer || count.load(std::memory_order_relaxed) <= 0)
            return false;
        *b = buffer[readIndex];
        readIndex = (readIndex + 1) & MASK;
        count.fetch_sub(1);
        return true;
    }
};

// Lines that begin with '@' bypass the command ring. The ring keeps its own
// storage (it never fails to allocate). A line is gathered here until its CR and
// then queued whole, or, when the ring has no room for it, dropped whole: a
// line cut by a full ring would join the next one ("@" and "@M" make "@@M",
// which sets the machine referenced). Each dropped line is answered with an
// error in its place among the queued ones, so that a host that counts its
// answers misses none.
struct ImmediateLines {
    uint8_t storage[IMMEDIATE_RING_SIZE];
    ByteRing<IMMEDIATE_RING_SIZE> ring;
    bool routing = false;  // the line being written began with '@'
    // The line being written, cut as the interpreter cuts it, so that a long
    // line takes no more room than it will be executed with.
    uint8_t line[LINE_KEEP + 1];
    int lineLength = 0;
    // Bytes queued into and taken from the ring since the last reset: a dropped
    // line is answered once everything queued before it has been taken.
    uint64_t queued = 0;
    uint64_t taken = 0;
    struct Drop {
        uint64_t at;      // `queued` when the line was dropped
        uint32_t lines;   // lines dropped there
    };
    // Between two queued lines there is at most one mark, so a ring of 256
    // bytes (lines of two bytes at least) needs no more than 129.
    static constexpr int MAX_DROPS = IMMEDIATE_RING_SIZE / 2 + 1;
    Drop drops[MAX_DROPS];
    int firstDrop = 0;
    int dropCount = 0;

    ImmediateLines() { ring.buffer = storage; }
    // Takes `b` when it belongs to an immediate line; false: it is the command
    // ring's.
    bool Route(uint8_t b)
    {
        if (!routing && b != '@')
            return false;
        routing = true;
        if (b != 13) {
            if (lineLength < LINE_KEEP)
                line[lineLength++] = b;
            return true;
        }
        line[lineLength++] = 13;
        if (ring.Space() >= lineLength) {
            for (int i = 0; i < lineLength; ++i)
                ring.Store(line[i]);
            queued += static_cast<uint64_t>(lineLength);
        } else {
            NoteDrop();
        }
        lineLength = 0;
        routing = false;
        return true;
    }
    void NoteDrop()
    {
        if (dropCount > 0) {
            Drop& last = drops[(firstDrop + dropCount - 1) % MAX_DROPS];
            // A full list (never reached by whole lines) answers late rather than never.
            if (last.at == queued || dropCount == MAX_DROPS) {
                ++last.lines;
                return;
            }
        }
        drops[(firstDrop + dropCount) % MAX_DROPS] = {queued, 1};
        ++dropCount;
    }
    bool Take(uint8_t* b)
    {
        if (!ring.Take(b))
            return false;
        ++taken;
        return true;
    }
    // Up to `most` of the lines dropped right behind the bytes taken so far; the
    // others stay due.
    int TakeDueDrops(int most)
    {
        int lines = 0;
        while (dropCount > 0 && drops[firstDrop].at <= taken && lines < most) {
            Drop& due = drops[firstDrop];
            const uint32_t now = std::min<uint32_t>(due.lines, static_cast<uint32_t>(most - lines));
            lines += static_cast<int>(now);
            due.lines -= now;
            if (due.lines == 0) {
                firstDrop = (firstDrop + 1) % MAX_DROPS;
                --dropCount;
            }
        }
        return lines;
    }
    void Reset()
    {
        ring.Reset();
        routing = false;
        lineLength = 0;
        queued = taken = 0;
        firstDrop = dropCount = 0;
    }
};
