#include "GlSink.h"

#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;

size_t RoundUp(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }

// A list whose storage is at least this large has its pages brought in ahead.
constexpr size_t kPrefaultBytes = size_t(16) << 20;
// How far ahead of the recording the pages are brought in, and how often
// (in commands) the recording says how far it has come.
constexpr size_t kPrefaultLead = size_t(64) << 20;
constexpr size_t kPrefaultStep = 32768;
// Threads that bring pages in, each taking every kPrefaultThreads-th huge page.
constexpr int kPrefaultThreads = 2;
} // namespace

// New pages cost the kernel (and under a hypervisor, the host) far more than
// writing the recording into them does: a build of tens of millions of
// vertices spent most of its time waiting for them. These threads bring the
// pages of the open list's storage in ahead of the recording, at most
// kPrefaultLead ahead, so that storage reserved beyond what it needs is not
// brought in.
// They write to each page rather than ask the kernel to populate the range:
// the kernel holds the process's mapping lock while it populates (under a
// hypervisor a 2 MB page can take 3-4 ms to zero, longer where the thread is
// preempted meanwhile), and every mapping change in the process waits behind
// it, the window's thread's own heap growing among them: the window went
// unanswered for up to 70 ms. A page fault takes only its own mapping's lock.
// A page is only written where the recording cannot be writing: beyond how far
// it may get before it reports again. A thread says which chunk it is writing
// before it looks how far the recording came, and the recording, having said
// how far it came, waits for a chunk it may now reach to be done.
class GlListPrefault {
public:
    GlListPrefault(char* base, size_t bytes) : m_base(base), m_bytes(bytes)
    {
        for (std::atomic<size_t>& chunk : m_writing)
            chunk.store(kNone);
        for (int k = 0; k < kPrefaultThreads; ++k) {
            try {
                m_threads.emplace_back([this, k] { Run(k); });
            } catch (const std::system_error&) {
                break;  // fewer threads: the builder brings in the rest itself
            }
        }
    }
    ~GlListPrefault()
    {
        m_reached.store(kStopped);
        m_reached.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    // The recording has filled `bytes` of the storage and writes no further
    // than `bytes + kRecordingReach` before it reports again.
    void Reached(size_t bytes)
    {
        m_reached.store(bytes);
        m_reached.notify_all();
        const size_t reach = bytes + kRecordingReach;
        for (std::atomic<size_t>& chunk : m_writing) {
            for (size_t at = chunk.load(); at < reach; at = chunk.load())
                chunk.wait(at);
        }
    }

private:
    static constexpr size_t kStopped = ~size_t(0);
    static constexpr size_t kNone = ~size_t(0);
    static constexpr size_t kRecordingReach = kPrefaultStep * sizeof(GlCmd);

    void Run(int k)
    {
        std::atomic<size_t>& writing = m_writing[k];
        for (size_t at = size_t(k) * kHugePage; at < m_bytes; at += size_t(kPrefaultThreads) * kHugePage) {
            for (;;) {
                const size_t reached = m_reached.load();
                if (reached == kStopped)
                    return;
                if (at < reached + kPrefaultLead)
                    break;
                m_reached.wait(reached);
            }
            writing.store(at);
            // A chunk within the recording's reach is left to its own faults.
            const size_t reached = m_reached.load();
            if (reached != kStopped && at >= reached + kRecordingReach) {
                const size_t end = std::min(at + kHugePage, m_bytes);
                for (size_t p = at; p < end; p += 4096)
                    *reinterpret_cast<volatile char*>(m_base + p) = 0;
            }
            writing.store(kNone);
            writing.notify_all();
        }
    }
    char* const m_base;
    const size_t m_bytes;
    std::atomic<size_t> m_reached{0};  // bytes the recording has filled; kStopped: stop
    // The chunk each thread is writing to now; kNone: none.
    std::atomic<size_t> m_writing[kPrefaultThreads];
    std::vector<std::thread> m_threads;
};

TGlRecorder::TGlRecorder() = default;

TGlRecorder::~TGlRecorder() { StopPrefault(); }

void TGlRecorder::StopPrefault()
{
    m_prefault.reset();
    m_prefaultNext = 0;
}

void TGlRecorder::PrefaultReached(const GlCmdList& l)
{
    // The list outgrows its storage: the storage is about to be replaced.
    if (l.size() >= l.capacity()) {
        StopPrefault();
        return;
    }
    m_prefault->Reached(l.size() * sizeof(GlCmd));
    m_prefaultNext = std::min(l.capacity(), l.size() + kPrefaultStep);
}

void TGlRecorder::Push(const GlCmd& c)
{
    GlCmdList& l = m_lists[m_open];
    if (m_prefault && l.size() >= m_prefaultNext)
        PrefaultReached(l);
    l.push_back(c);
}

void* AllocateGlListStorage(size_t bytes)
{
    if (bytes < kHugePage)
        return ::operator new(bytes);
    // Mapped with a page's slack, then trimmed to a page-aligned span, so the
    // kernel can back it with huge pages; untouched pages cost nothing.
    const size_t span = RoundUp(bytes);
    void* raw = mmap(nullptr, span + kHugePage, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start)
        munmap(raw, aligned - start);
    const uintptr_t end = start + span + kHugePage;
    if (end > aligned + span)
        munmap(reinterpret_cast<void*>(aligned + span), end - (aligned + span));
    madvise(reinterpret_cast<void*>(aligned), span, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

void FreeGlListStorage(void* p, size_t bytes)
{
    if (!p)
        return;
    if (bytes < kHugePage)
        ::operator delete(p);
    else
        munmap(p, RoundUp(bytes));
}

void TGlRecorder::DeleteLists()
{
    StopPrefault();
    if (!m_allocated)
        return;
    BeforeListsChange();
    for (auto& l : m_lists)
        GlCmdList().swap(l);
    m_open = -1;
    m_allocated = false;
    ++m_changes;
}

void TGlRecorder::GenLists()
{
    StopPrefault();
    BeforeListsChange();
    for (auto& l : m_lists)
        l.clear();
    m_open = -1;
    m_allocated = true;
    ++m_generation;
    ++m_changes;
}

void TGlRecorder::NewList(int n)
{
    if (m_open >= 0)
        EndList(m_open);
    StopPrefault();
    if (n < 0 || n >= JOB_LIST_COUNT)
        return;
    BeforeListsChange();
    m_lists[n].clear();
    m_open = n;
    ++m_changes;
}

void TGlRecorder::EndList(int)
{
    StopPrefault();
    const int n = m_open;
    m_open = -1;
    ++m_changes;
    if (n >= 0)
        ListCompleted(n);
}

void TGlRecorder::BeginLineStrip()
{
    if (m_open >= 0)
        Push({GLC_LINE_STRIP, float(m_lineWidth), 0, 0, 0});
}

void TGlRecorder::BeginPolygon()
{
    if (m_open >= 0)
        Push({GLC_POLYGON, 0, 0, 0, 0});
}

void TGlRecorder::EndPrimitive()
{
    if (m_open >= 0)
        Push({GLC_END, 0, 0, 0, 0});
}

void TGlRecorder::Vertex(float x, float y, float z)
{
    if (m_open >= 0)
        Push({GLC_VERTEX, x, y, z, 0});
}

void TGlRecorder::Color(float r, float g, float b, float a)
{
    if (m_open >= 0)
        Push({GLC_COLOR, r, g, b, a});
}

void TGlRecorder::ReserveList(size_t commands)
{
    if (m_open < 0)
        return;
    StopPrefault();
    // Only a hint: where the span cannot be had the list grows as it fills.
    try {
        GlCmdList& l = m_lists[m_open];
        l.reserve(commands);
        const size_t bytes = l.capacity() * sizeof(GlCmd);
        if (bytes >= kPrefaultBytes) {
            m_prefault = std::make_unique<GlListPrefault>(reinterpret_cast<char*>(l.data()), bytes);
            m_prefaultNext = l.size();
        }
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
}

void TGlRecorder::AdoptLists(TGlRecorder& from)
{
    from.StopPrefault();
    if (m_open >= 0)
        EndList(m_open);
    BeforeListsChange();
    for (int n = 0; n < JOB_LIST_COUNT; ++n)
        m_lists[n].swap(from.m_lists[n]);
    m_allocated = true;
    ++m_generation;
    ++m_changes;
    for (int n = 0; n < JOB_LIST_COUNT; ++n)
        ListCompleted(n);
}

const GlCmdList& TGlRecorder::List(int n) const
{
    static const GlCmdList empty;
    return n >= 0 && n < JOB_LIST_COUNT ? m_lists[n] : empty;
}

size_t TGlRecorder::VertexCount(int n) const
{
    size_t c = 0;
    for (const GlCmd& cmd : List(n))
        c += cmd.op == GLC_VERTEX;
    return c;
}

uint64_t TGlRecorder::TotalCommands() const
{
    uint64_t c = 0;
    for (const auto& l : m_lists)
        c += l.size();
    return c;
}
