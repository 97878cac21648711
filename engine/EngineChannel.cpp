#include "EngineChannel.h"
#include "Engine.h"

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

} // namespace

void Engine::CountDroppedReply(size_t bytes)
{
    g_DroppedReplies.fetch_add(1);
    g_DroppedReplyBytes.fetch_add(bytes);
}

namespace {

struct SessionHold {
    explicit SessionHold(Engine& engine) : e(engine)
    {
        // A waiting thread lets the engine's shell do what the other one may be
        // waiting for (the library makes its windows on the GUI thread).
        while (!e.g_SessionLock.try_lock()) {
            e.EngineShellWait();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }
    ~SessionHold() { e.g_SessionLock.unlock(); }
    SessionHold(const SessionHold&) = delete;
    SessionHold& operator=(const SessionHold&) = delete;

    Engine& e;
};

} // namespace

bool Engine::RepliesQueued()
{
    return g_ChannelOpen.load() && g_EngineLinkStatus.load() != 0;
}

void Engine::SimulateRingAllocationFailure(bool fail) { g_FailAllocation = fail; }

void Engine::CommChannelOpen()
{
    SessionHold session(*this);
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

void Engine::ClearChannelRings()
{
    std::scoped_lock lock(g_CommandLock, g_ReplyLock);
    g_CommandRing.Reset();
    g_Immediate.Reset();
    g_ReplyRing.Reset();
    g_Throttled.store(false);
    g_DroppedReplies.store(0);
    g_DroppedReplyBytes.store(0);
}

void Engine::CommChannelClose()
{
    SessionHold session(*this);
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

bool Engine::CommOpen()
{
    CommChannelOpen();
    return true;
}

bool Engine::CommClose()
{
    CommChannelClose();
    return true;
}

bool Engine::CommPutc(char c)
{
    std::lock_guard writer(g_WriterLock);
    RouteHostByte(static_cast<uint8_t>(c));
    return true;
}

void Engine::RouteHostByte(uint8_t b)
{
    bool immediate;
    {
        std::lock_guard lock(g_CommandLock);
        // A closed channel takes nothing: bytes written meanwhile would start
        // the next session with a stale line.
        if (!g_ChannelOpen.load())
            return;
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
            AnswerBetweenCycles();
            g_SessionLock.unlock();
        }
    }
}

bool Engine::CommPuts(const char* s)
{
    if (!s)
        return true;
    std::lock_guard writer(g_WriterLock);
    while (*s)
        RouteHostByte(static_cast<uint8_t>(*s++));
    return true;
}

char Engine::CommGetc()
{
    uint8_t b = 0;
    std::lock_guard lock(g_ReplyLock);
    g_ReplyRing.Take(&b);
    return static_cast<char>(b);
}

int Engine::CommAvail() { return g_ReplyRing.count.load() > 0 ? 1 : 0; }

int Engine::CommLoop() { return 1; }

extern "C" {

bool dx_comm_open() { return ProcessEngine().CommOpen(); }
bool dx_comm_close() { return ProcessEngine().CommClose(); }
bool dx_comm_putc(char c) { return ProcessEngine().CommPutc(c); }
bool dx_comm_puts(const char* s) { return ProcessEngine().CommPuts(s); }
char dx_comm_getc() { return ProcessEngine().CommGetc(); }
int dx_comm_avail() { return ProcessEngine().CommAvail(); }
int dx_comm_loop() { return ProcessEngine().CommLoop(); }

} // extern "C"

int Engine::CommandAvailable() { return g_CommandRing.count.load() > 0 ? 1 : 0; }

uint8_t Engine::ReadCommandByte()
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

int Engine::ImmediateAvailable() { return g_Immediate.ring.count.load() > 0 ? 1 : 0; }

uint8_t Engine::ReadImmediateByte()
{
    uint8_t b = 0;
    std::lock_guard lock(g_CommandLock);
    g_Immediate.Take(&b);
    return b;
}

int Engine::TakeDroppedImmediateLines(int most)
{
    std::lock_guard lock(g_CommandLock);
    return g_Immediate.TakeDueDrops(most);
}

int Engine::ReplySpaceAvailable() { return g_ReplyRing.count.load() < REPLY_RING_SIZE - 1 ? 1 : 0; }

int32_t Engine::ReplyRoom()
{
    if (!RepliesQueued())
        return REPLY_RING_SIZE;
    std::lock_guard lock(g_ReplyLock);
    return g_ReplyRing.buffer ? g_ReplyRing.Space() : REPLY_RING_SIZE;
}

void Engine::PutReplyByte(uint8_t b)
{
    if (!RepliesQueued())
        return;
    std::lock_guard lock(g_ReplyLock);
    if (!g_ReplyRing.Store(b) && g_ReplyRing.buffer)
        CountDroppedReply(1);
}

void Engine::PutReplyString(const char* s)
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

int32_t Engine::CommandCount() { return g_CommandRing.count.load(); }
int32_t Engine::ImmediateCount() { return g_Immediate.ring.count.load(); }
int32_t Engine::ReplyCount() { return g_ReplyRing.count.load(); }
bool Engine::ChannelThrottled() { return g_Throttled.load(); }

ReplyStatistics Engine::ChannelReplyStatistics() { return {g_DroppedReplies.load(), g_DroppedReplyBytes.load()}; }
