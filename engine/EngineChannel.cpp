#include "EngineChannel.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <mutex>
#include <new>

#include "EngineCore.h"
#include "EngineInterpreters.h"
#include "EngineLog.h"
#include "EngineTimer.h"

namespace {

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

ByteRing<COMMAND_RING_SIZE> g_CommandRing;
ByteRing<REPLY_RING_SIZE> g_ReplyRing;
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
    // The lines dropped right behind the bytes taken so far.
    int TakeDueDrops()
    {
        int lines = 0;
        while (dropCount > 0 && drops[firstDrop].at <= taken) {
            lines += static_cast<int>(drops[firstDrop].lines);
            firstDrop = (firstDrop + 1) % MAX_DROPS;
            --dropCount;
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


std::mutex g_CommandLock;   // command ring and g_Immediate: several host threads may write at once
ImmediateLines g_Immediate;
std::mutex g_ReplyLock;

std::atomic<bool> g_ChannelOpen{false};
std::atomic<bool> g_Throttled{false};
bool g_FailAllocation = false;
std::atomic<uint64_t> g_DroppedReplies{0};
std::atomic<uint64_t> g_DroppedReplyBytes{0};

void CountDroppedReply(size_t bytes)
{
    g_DroppedReplies.fetch_add(1);
    g_DroppedReplyBytes.fetch_add(bytes);
}

// Open and close run one at a time, whatever threads the host calls them from,
// and the writers' timer watchdog never beside either: the engine's start and
// stop (the panel, the log window, the step ring) are not made for two threads.
std::mutex g_SessionLock;

struct SessionHold {
    SessionHold()
    {
        // A waiting thread lets the engine's shell do what the other one may be
        // waiting for (the library makes its windows on the GUI thread).
        while (!g_SessionLock.try_lock()) {
            EngineShellWait();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ~SessionHold() { g_SessionLock.unlock(); }
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;
};

bool RepliesQueued()
{
    return g_ChannelOpen.load() && g_EngineLinkStatus.load() != 0;
}

} // namespace

void SimulateRingAllocationFailure(bool fail) { g_FailAllocation = fail; }

void CommChannelOpen()
{
    SessionHold session;
    if (!g_CommandRing.buffer && !g_FailAllocation)
        g_CommandRing.buffer = new (std::nothrow) uint8_t[COMMAND_RING_SIZE];
    if (!g_ReplyRing.buffer && !g_FailAllocation)
        g_ReplyRing.buffer = new (std::nothrow) uint8_t[REPLY_RING_SIZE];
    if (!g_CommandRing.buffer || !g_ReplyRing.buffer) {
        EngineError(22);
    } else {
        // The tick reads the host's commands and writes its answers here.
        LockEngineMemory(g_CommandRing.buffer, COMMAND_RING_SIZE);
        LockEngineMemory(g_ReplyRing.buffer, REPLY_RING_SIZE);
    }
    {
        std::scoped_lock lock(g_CommandLock, g_ReplyLock);
        g_ChannelOpen.store(true);
    }
    // The rings are emptied inside the engine's start-up, together with its line
    // buffers, so that no byte of an earlier session reaches the new one.
    EngineOpen();
}

void ClearChannelRings()
{
    std::scoped_lock lock(g_CommandLock, g_ReplyLock);
    g_CommandRing.Reset();
    g_Immediate.Reset();
    g_ReplyRing.Reset();
    g_Throttled.store(false);
    g_DroppedReplies.store(0);
    g_DroppedReplyBytes.store(0);
}

void CommChannelClose()
{
    SessionHold session;
    EngineClose();
    // Both directions are emptied: what the host wrote or the engine answered in
    // this session, a half line included, never reaches the next one.
    std::scoped_lock lock(g_CommandLock, g_ReplyLock);
    g_Throttled.store(false);
    UnlockEngineMemory(g_CommandRing.buffer, COMMAND_RING_SIZE);
    UnlockEngineMemory(g_ReplyRing.buffer, REPLY_RING_SIZE);
    delete[] g_CommandRing.buffer;
    g_CommandRing.buffer = nullptr;
    g_CommandRing.Reset();
    delete[] g_ReplyRing.buffer;
    g_ReplyRing.buffer = nullptr;
    g_ReplyRing.Reset();
    g_Immediate.Reset();
    g_ChannelOpen.store(false);
}

extern "C" {

bool dx_comm_open()
{
    CommChannelOpen();
    return true;
}

bool dx_comm_close()
{
    CommChannelClose();
    return true;
}

bool dx_comm_putc(char c)
{
    const uint8_t b = static_cast<uint8_t>(c);
    bool immediate;
    {
        std::lock_guard lock(g_CommandLock);
        // A closed channel takes nothing: bytes written meanwhile would start
        // the next session with a stale line.
        if (!g_ChannelOpen.load())
            return true;
        immediate = g_Immediate.Route(b);
        if (!immediate)
            g_CommandRing.Store(b);
    }
    if (!immediate) {
        if (g_CommandRing.count.load() > THROTTLE_ABOVE && !g_Throttled.load()) {
            EngineLogDetail("03");
            PutReplyByte(3);
            g_Throttled.store(true);
        }
    }
    if (b == 13) {
        // An open or close under way sets the timer up or down itself; a
        // watchdog restart beside it would leave a tick running on a freed ring.
        if (g_SessionLock.try_lock()) {
            EngineTimerWatchdog();
            g_SessionLock.unlock();
        }
    }
    return true;
}

bool dx_comm_puts(const char* s)
{
    if (s)
        while (*s)
            dx_comm_putc(*s++);
    return true;
}

char dx_comm_getc()
{
    uint8_t b = 0;
    std::lock_guard lock(g_ReplyLock);
    g_ReplyRing.Take(&b);
    return static_cast<char>(b);
}

int dx_comm_avail() { return g_ReplyRing.count.load() > 0 ? 1 : 0; }

int dx_comm_loop() { return 1; }

} // extern "C"

int CommandAvailable() { return g_CommandRing.count.load() > 0 ? 1 : 0; }

uint8_t ReadCommandByte()
{
    uint8_t b = 0;
    {
        std::lock_guard lock(g_CommandLock);
        g_CommandRing.Take(&b);
    }
    if (g_CommandRing.count.load() < RELEASE_BELOW && g_Throttled.load()) {
        EngineLogDetail("02");
        PutReplyByte(2);
        g_Throttled.store(false);
    }
    return b;
}

int ImmediateAvailable() { return g_Immediate.ring.count.load() > 0 ? 1 : 0; }

uint8_t ReadImmediateByte()
{
    uint8_t b = 0;
    std::lock_guard lock(g_CommandLock);
    g_Immediate.Take(&b);
    return b;
}

int TakeDroppedImmediateLines()
{
    std::lock_guard lock(g_CommandLock);
    return g_Immediate.TakeDueDrops();
}

int ReplySpaceAvailable() { return g_ReplyRing.count.load() < REPLY_RING_SIZE - 1 ? 1 : 0; }

void PutReplyByte(uint8_t b)
{
    if (!RepliesQueued())
        return;
    std::lock_guard lock(g_ReplyLock);
    if (!g_ReplyRing.Store(b) && g_ReplyRing.buffer)
        CountDroppedReply(1);
}

void PutReplyString(const char* s)
{
    if (!RepliesQueued() || !s)
        return;
    EngineLogDetail(s);
    const size_t length = std::strlen(s);
    std::lock_guard lock(g_ReplyLock);
    if (!g_ReplyRing.buffer)
        return;
    // A reply that does not fit is dropped whole: the host must never read half
    // a line glued to the next answer. Queued replies stay intact.
    if (length > static_cast<size_t>(g_ReplyRing.Space())) {
        CountDroppedReply(length);
        return;
    }
    for (; *s; ++s)
        g_ReplyRing.Store(static_cast<uint8_t>(*s));
}

int32_t CommandCount() { return g_CommandRing.count.load(); }
int32_t ImmediateCount() { return g_Immediate.ring.count.load(); }
int32_t ReplyCount() { return g_ReplyRing.count.load(); }
bool ChannelThrottled() { return g_Throttled.load(); }

ReplyStatistics ChannelReplyStatistics() { return {g_DroppedReplies.load(), g_DroppedReplyBytes.load()}; }
