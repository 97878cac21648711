#include "JobModel.h"
#include "JobPreviewHooks.h"

#include "ImportContext.h"
#include "JobImport.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <vector>

thread_local constinit JobElement* JobList = nullptr;
thread_local constinit JobElement* SubprogramLists[SUBPROGRAM_COUNT] = {};
thread_local constinit int32_t g_RecordingSubprogram = 0;
thread_local constinit JobElement* g_JobAppendTail = nullptr;
thread_local constinit uint32_t g_JobEdits = 0;
thread_local constinit int32_t g_JobElementCount = 0;

thread_local constinit SubprogramReturn g_SubprogramReturnStack[SUBPROGRAM_COUNT] = {};
thread_local constinit int32_t g_SubprogramDepth = 0;
thread_local constinit uint8_t g_CoordinatesAbsolute = 1;
thread_local constinit int32_t g_IncrementalAxes = 0;
thread_local constinit int32_t g_WalkPosition[4] = {};

thread_local constinit JobExtentBox JobExtents = {-JOB_EXTENT_EMPTY, -JOB_EXTENT_EMPTY, JOB_EXTENT_EMPTY,
                           JOB_EXTENT_EMPTY,  -JOB_EXTENT_EMPTY, JOB_EXTENT_EMPTY,
                           JOB_EXTENT_EMPTY};
thread_local constinit int32_t g_ZeroPointExtents[4] = {};
thread_local constinit uint8_t ToolUsedInJob[JOB_TOOL_FLAGS] = {};
thread_local constinit int32_t g_MaxPower = 0;
thread_local constinit uint8_t g_ViewToolUsed[JOB_TOOL_FLAGS] = {};
thread_local constinit uint8_t g_ViewToolCompile[JOB_TOOL_FLAGS] = {};

void (*g_JobMainTick)() = nullptr;

void RunJobMainTick()
{
    // Off the GUI thread the main tick keeps running by itself; the import
    // only tells how far it is and looks for a cancel.
    ImportContext& ctx = CurrentImport();
    if (ctx.background) {
        ctx.progress.store(g_JobElementCount, std::memory_order_relaxed);
        if (ctx.cancel.load(std::memory_order_relaxed))
            ctx.abort = 1;
        return;
    }
    if (g_JobMainTick)
        g_JobMainTick();
}

JobElement* EnterSubprogram(JobElement* call, bool& overflow)
{
    overflow = false;
    if (g_SubprogramDepth >= SUBPROGRAM_COUNT) {
        overflow = true;
        return nullptr;
    }
    g_SubprogramReturnStack[g_SubprogramDepth].callElement = call;
    g_SubprogramReturnStack[g_SubprogramDepth].subprogram = g_RecordingSubprogram;
    ++g_SubprogramDepth;
    const int32_t n = static_cast<int32_t>(call->x);
    g_RecordingSubprogram = n;
    if (n <= 0 || n >= SUBPROGRAM_COUNT)
        return nullptr;  // subprogram 0 (or a number never recorded) runs nothing
    return SubprogramLists[n];
}

JobElement* LeaveSubprogram()
{
    if (g_SubprogramDepth <= 0)
        return nullptr;
    --g_SubprogramDepth;
    SubprogramReturn& r = g_SubprogramReturnStack[g_SubprogramDepth];
    g_RecordingSubprogram = r.subprogram;
    JobElement* after = r.callElement ? r.callElement->next : nullptr;
    r.callElement = nullptr;
    return after;
}

void ResetSubprogramWalk()
{
    for (auto& r : g_SubprogramReturnStack)
        r.callElement = nullptr;
    g_SubprogramDepth = 0;
}

void ReportSubprogramNesting(const JobElement* call)
{
    ImportError(ERR_SUBPROGRAM_NESTING, call ? call->sourceLine : 0);
}

void ResetJobExtents()
{
    JobExtents.maxX = JobExtents.maxY = JobExtents.maxZ = -JOB_EXTENT_EMPTY;
    JobExtents.minX = JobExtents.minY = JobExtents.minZ = JOB_EXTENT_EMPTY;
    JobExtents.minRapidZ = JOB_EXTENT_EMPTY;
}

bool JobExtentsEmpty()
{
    return JobExtents.maxX == -JOB_EXTENT_EMPTY && JobExtents.maxY == -JOB_EXTENT_EMPTY &&
           JobExtents.maxZ == -JOB_EXTENT_EMPTY && JobExtents.minX == JOB_EXTENT_EMPTY &&
           JobExtents.minY == JOB_EXTENT_EMPTY && JobExtents.minZ == JOB_EXTENT_EMPTY;
}

bool IsToolUsedInJob(int n)
{
    return n >= 0 && n < JOB_TOOL_FLAGS && ToolUsedInJob[n] != 0;
}

// Elements live in slabs of 2 MB, aligned so that the kernel can back each
// with one huge page: a large job then costs a few hundred page faults, not
// hundreds of thousands. Released elements go onto a free list; a whole job
// is released at once by dropping the slabs.
namespace {
constexpr size_t kSlabBytes = size_t(2) << 20;
constexpr size_t kSlabElements = kSlabBytes / sizeof(JobElement);
// This thread's element storage (the loaded job's on the GUI thread).
thread_local ElementPool t_Pool;

JobElement* MapSlab()
{
    // Map twice the size and trim to an aligned 2 MB window.
    const size_t span = 2 * kSlabBytes;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        return nullptr;
    const uintptr_t base = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (base + kSlabBytes - 1) & ~(uintptr_t(kSlabBytes) - 1);
    if (aligned > base)
        munmap(raw, aligned - base);
    const uintptr_t end = base + span, slabEnd = aligned + kSlabBytes;
    if (end > slabEnd)
        munmap(reinterpret_cast<void*>(slabEnd), end - slabEnd);
    madvise(reinterpret_cast<void*>(aligned), kSlabBytes, MADV_HUGEPAGE);
    return reinterpret_cast<JobElement*>(aligned);
}

// The first slab stays for the next job: small jobs, loaded again and again,
// then cost no mapping at all.
void ReleaseAllElements()
{
    ElementPool& p = t_Pool;
    for (size_t i = 1; i < p.slabs.size(); ++i)
        munmap(p.slabs[i], kSlabBytes);
    if (p.slabs.size() > 1)
        p.slabs.resize(1);
    p.used = p.slabs.empty() ? kSlabElements : 0;
    p.freeList = nullptr;
}
} // namespace

ElementPool::ElementPool(ElementPool&& o) noexcept
    : slabs(std::move(o.slabs)), used(o.used), freeList(o.freeList)
{
    o.slabs.clear();
    o.used = kSlabElements;
    o.freeList = nullptr;
}

ElementPool& ElementPool::operator=(ElementPool&& o) noexcept
{
    if (this != &o) {
        std::swap(slabs, o.slabs);
        std::swap(used, o.used);
        std::swap(freeList, o.freeList);
    }
    return *this;
}

ElementPool::~ElementPool()
{
    for (JobElement* s : slabs)
        munmap(s, kSlabBytes);
}

JobElement* AllocJobElement()
{
    ElementPool& p = t_Pool;
    if (p.freeList) {
        JobElement* e = p.freeList;
        p.freeList = e->next;
        return e;
    }
    if (p.slabs.empty() || p.used == kSlabElements) {
        JobElement* slab = MapSlab();
        if (!slab)
            return nullptr;
        try {
            p.slabs.push_back(slab);
        } catch (const std::bad_alloc&) {
            munmap(slab, kSlabBytes);
            return nullptr;
        }
        p.used = 0;
    }
    return &p.slabs.back()[p.used++];
}

void FreeJobElement(JobElement* e)
{
    if (!e)
        return;
    e->prev = nullptr;
    e->next = t_Pool.freeList;
    t_Pool.freeList = e;
}

uint64_t JobPoolBytes()
{
    return static_cast<uint64_t>(t_Pool.slabs.size()) * kSlabBytes +
           t_Pool.slabs.capacity() * sizeof(JobElement*);
}

namespace {
// Swaps this thread's job state with `m`, field by field.
void SwapJobState(JobModel& m)
{
    BeforeJobChange();
    std::swap(JobList, m.list);
    for (int i = 0; i < SUBPROGRAM_COUNT; ++i) {
        std::swap(SubprogramLists[i], m.subprograms[i]);
        std::swap(g_SubprogramReturnStack[i], m.returnStack[i]);
    }
    std::swap(g_RecordingSubprogram, m.recordingSubprogram);
    std::swap(g_JobAppendTail, m.appendTail);
    std::swap(g_JobEdits, m.edits);
    std::swap(g_JobElementCount, m.elementCount);
    std::swap(g_SubprogramDepth, m.subprogramDepth);
    std::swap(g_CoordinatesAbsolute, m.coordinatesAbsolute);
    std::swap(g_IncrementalAxes, m.incrementalAxes);
    std::swap(JobExtents, m.extents);
    for (int i = 0; i < 4; ++i) {
        std::swap(g_WalkPosition[i], m.walkPosition[i]);
        std::swap(g_ZeroPointExtents[i], m.zeroPointExtents[i]);
    }
    for (int i = 0; i < JOB_TOOL_FLAGS; ++i) {
        std::swap(ToolUsedInJob[i], m.toolUsed[i]);
        std::swap(g_ViewToolUsed[i], m.viewToolUsed[i]);
        std::swap(g_ViewToolCompile[i], m.viewToolCompile[i]);
    }
    std::swap(g_MaxPower, m.maxPower);
    std::swap(t_Pool, m.pool);
}
} // namespace

JobModel TakeJobModel()
{
    JobModel m;
    m.extents = {-JOB_EXTENT_EMPTY, -JOB_EXTENT_EMPTY, JOB_EXTENT_EMPTY, JOB_EXTENT_EMPTY,
                 -JOB_EXTENT_EMPTY, JOB_EXTENT_EMPTY, JOB_EXTENT_EMPTY};
    m.pool.used = kSlabElements;
    SwapJobState(m);
    return m;
}

void InstallJobModel(JobModel& m)
{
    SwapJobState(m);
}

JobElement*& JobListHead(int n)
{
    if (n <= 0 || n >= SUBPROGRAM_COUNT)
        return JobList;
    return SubprogramLists[n];
}

void InsertJobElementAfter(JobElement*& head, JobElement* pos, JobElement* e)
{
    NoteJobEdited();
    if (!pos) {
        e->prev = nullptr;
        e->next = head;
        if (head)
            head->prev = e;
        head = e;
    } else {
        e->prev = pos;
        e->next = pos->next;
        if (pos->next)
            pos->next->prev = e;
        pos->next = e;
    }
    if (g_JobAppendTail == pos && pos && !e->next)
        g_JobAppendTail = e;
}

void UnlinkJobElement(JobElement*& head, JobElement* e)
{
    NoteJobEdited();
    if (e->prev)
        e->prev->next = e->next;
    else if (head == e)
        head = e->next;
    if (e->next)
        e->next->prev = e->prev;
    if (g_JobAppendTail == e)
        g_JobAppendTail = e->prev;
    e->next = e->prev = nullptr;
}

void ClearJobLists()
{
    BeforeJobChange();
    NoteJobEdited();
    JobList = nullptr;
    for (auto& h : SubprogramLists)
        h = nullptr;
    g_JobAppendTail = nullptr;
    g_JobElementCount = 0;
    ResetSubprogramWalk();
    g_RecordingSubprogram = 0;
    ReleaseAllElements();
}
