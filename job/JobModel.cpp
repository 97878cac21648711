#include "JobModel.h"

#include "JobImport.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <vector>

JobElement* JobList = nullptr;
JobElement* SubprogramLists[SUBPROGRAM_COUNT] = {};
int32_t g_RecordingSubprogram = 0;
JobElement* g_JobAppendTail = nullptr;
uint32_t g_JobEdits = 0;
int32_t g_JobElementCount = 0;

SubprogramReturn g_SubprogramReturnStack[SUBPROGRAM_COUNT] = {};
int32_t g_SubprogramDepth = 0;
uint8_t g_CoordinatesAbsolute = 1;
int32_t g_IncrementalAxes = 0;
int32_t g_WalkPosition[4] = {};

JobExtentBox JobExtents = {-JOB_EXTENT_EMPTY, -JOB_EXTENT_EMPTY, JOB_EXTENT_EMPTY,
                           JOB_EXTENT_EMPTY,  -JOB_EXTENT_EMPTY, JOB_EXTENT_EMPTY,
                           JOB_EXTENT_EMPTY};
int32_t g_ZeroPointExtents[4] = {};
uint8_t ToolUsedInJob[JOB_TOOL_FLAGS] = {};
int32_t g_MaxPower = 0;
uint8_t g_ViewToolUsed[JOB_TOOL_FLAGS] = {};
uint8_t g_ViewToolCompile[JOB_TOOL_FLAGS] = {};

void (*g_JobMainTick)() = nullptr;

void RunJobMainTick()
{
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
std::vector<JobElement*> g_Slabs;
size_t g_SlabUsed = kSlabElements;  // elements handed out of the newest slab
JobElement* g_FreeElements = nullptr;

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
    for (size_t i = 1; i < g_Slabs.size(); ++i)
        munmap(g_Slabs[i], kSlabBytes);
    if (g_Slabs.size() > 1)
        g_Slabs.resize(1);
    g_SlabUsed = g_Slabs.empty() ? kSlabElements : 0;
    g_FreeElements = nullptr;
}
} // namespace

JobElement* AllocJobElement()
{
    if (g_FreeElements) {
        JobElement* e = g_FreeElements;
        g_FreeElements = e->next;
        return e;
    }
    if (g_SlabUsed == kSlabElements) {
        JobElement* slab = MapSlab();
        if (!slab)
            return nullptr;
        try {
            g_Slabs.push_back(slab);
        } catch (const std::bad_alloc&) {
            munmap(slab, kSlabBytes);
            return nullptr;
        }
        g_SlabUsed = 0;
    }
    return &g_Slabs.back()[g_SlabUsed++];
}

void FreeJobElement(JobElement* e)
{
    if (!e)
        return;
    e->prev = nullptr;
    e->next = g_FreeElements;
    g_FreeElements = e;
}

uint64_t JobPoolBytes()
{
    return static_cast<uint64_t>(g_Slabs.size()) * kSlabBytes +
           g_Slabs.capacity() * sizeof(JobElement*);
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
