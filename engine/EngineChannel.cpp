#include "EngineChannel.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "EngineCore.h"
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
// storage (it never fails to allocate) and knows whether the line being
// written is one of them.
struct ImmediateLines {
    uint8_t storage[IMMEDIATE_RING_SIZE];
    ByteRing<IMMEDIATE_RING_SIZE> ring;
    bool routing = false;  // the line being written began with '@'

    ImmediateLines() { ring.buffer = storage; }
    // Takes `b` when it belongs to an immediate line; false: it is the command
    // ring's.
    bool Route(uint8_t b)
    {
        if (!routing && b != '@')
            return false;
        ring.Store(b);
        routing = b != 13;
        return true;
    }
    void Reset()
    {
        ring.Reset();
        routing = false;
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

bool RepliesQueued()
{
    return g_ChannelOpen.load() && g_EngineLinkStatus.load() != 0;
}

} // namespace

void SimulateRingAllocationFailure(bool fail) { g_FailAllocation = fail; }

void CommChannelOpen()
{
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
    if (b == 13)
        EngineTimerWatchdog();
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
    g_Immediate.ring.Take(&b);
    return b;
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
