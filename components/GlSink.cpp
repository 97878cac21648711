#include "GlSink.h"

#include <sys/mman.h>

#include <new>
#include <stdexcept>

namespace {
constexpr size_t kHugePage = size_t(2) << 20;

size_t RoundUp(size_t bytes) { return (bytes + kHugePage - 1) / kHugePage * kHugePage; }
} // namespace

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
    if (n < 0 || n >= JOB_LIST_COUNT)
        return;
    BeforeListsChange();
    m_lists[n].clear();
    m_open = n;
    ++m_changes;
}

void TGlRecorder::EndList(int)
{
    const int n = m_open;
    m_open = -1;
    ++m_changes;
    if (n >= 0)
        ListCompleted(n);
}

void TGlRecorder::BeginLineStrip()
{
    if (m_open >= 0)
        m_lists[m_open].push_back({GLC_LINE_STRIP, float(m_lineWidth), 0, 0, 0});
}

void TGlRecorder::BeginPolygon()
{
    if (m_open >= 0)
        m_lists[m_open].push_back({GLC_POLYGON, 0, 0, 0, 0});
}

void TGlRecorder::EndPrimitive()
{
    if (m_open >= 0)
        m_lists[m_open].push_back({GLC_END, 0, 0, 0, 0});
}

void TGlRecorder::Vertex(float x, float y, float z)
{
    if (m_open >= 0)
        m_lists[m_open].push_back({GLC_VERTEX, x, y, z, 0});
}

void TGlRecorder::Color(float r, float g, float b, float a)
{
    if (m_open >= 0)
        m_lists[m_open].push_back({GLC_COLOR, r, g, b, a});
}

void TGlRecorder::ReserveList(size_t commands)
{
    if (m_open < 0)
        return;
    // Only a hint: where the span cannot be had the list grows as it fills.
    try {
        m_lists[m_open].reserve(commands);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
}

void TGlRecorder::AdoptLists(TGlRecorder& from)
{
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
