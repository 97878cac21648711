#include "JobModel.h"
#include "JobPreviewHooks.h"

#include "ImportContext.h"
#include "ImportHost.h"
#include "JobImport.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
thread_local JobModel t_ThreadJob;
} // namespace

JobModel& ThreadJob() { return t_ThreadJob; }

thread_local JobElement*& JobList = t_ThreadJob.list;
thread_local JobElement* (&SubprogramLists)[SUBPROGRAM_COUNT] = t_ThreadJob.subprograms;
thread_local JobExtentBox& JobExtents = t_ThreadJob.extents;
thread_local uint8_t (&ToolUsedInJob)[JOB_TOOL_FLAGS] = t_ThreadJob.toolUsed;


void RunJobMainTick()
{
    // Off the GUI thread the main tick keeps running by itself; the import
    // only tells how far it is and looks for a cancel.
    ImportContext& ctx = CurrentImport();
    if (ctx.background) {
        ctx.progress.store(ctx.job->elementCount, std::memory_order_relaxed);
        if (ctx.cancel.load(std::memory_order_relaxed))
            ctx.abort = 1;
        return;
    }
    ImportHostMainTick();
}

JobElement* EnterSubprogram(JobModel& job, JobElement* call, bool& overflow)
{
    overflow = false;
    if (job.subprogramDepth >= SUBPROGRAM_COUNT) {
        overflow = true;
        return nullptr;
    }
    job.returnStack[job.subprogramDepth].callElement = call;
    job.returnStack[job.subprogramDepth].subprogram = job.recordingSubprogram;
    ++job.subprogramDepth;
    const int32_t n = static_cast<int32_t>(call->x);
    job.recordingSubprogram = n;
    if (n <= 0 || n >= SUBPROGRAM_COUNT)
        return nullptr;  // subprogram 0 (or a number never recorded) runs nothing
    return job.subprograms[n];
}

JobElement* LeaveSubprogram(JobModel& job)
{
    if (job.subprogramDepth <= 0)
        return nullptr;
    --job.subprogramDepth;
    SubprogramReturn& r = job.returnStack[job.subprogramDepth];
    job.recordingSubprogram = r.subprogram;
    JobElement* after = r.callElement ? static_cast<JobElement*>(r.callElement->next) : nullptr;
    r.callElement = nullptr;
    return after;
}

void ResetSubprogramWalk(JobModel& job)
{
    for (auto& r : job.returnStack)
        r.callElement = nullptr;
    job.subprogramDepth = 0;
}

void ReportSubprogramNesting(const JobElement* call)
{
    ImportError(ERR_SUBPROGRAM_NESTING, call ? call->sourceLine : 0);
}

bool JobExtentsEmpty(const JobModel& job)
{
    const JobExtentBox& e = job.extents;
    return e.maxX == -JOB_EXTENT_EMPTY && e.maxY == -JOB_EXTENT_EMPTY && e.maxZ == -JOB_EXTENT_EMPTY &&
           e.minX == JOB_EXTENT_EMPTY && e.minY == JOB_EXTENT_EMPTY && e.minZ == JOB_EXTENT_EMPTY;
}

bool IsToolUsedInJob(int n)
{
    return n >= 0 && n < JOB_TOOL_FLAGS && ToolUsedInJob[n] != 0;
}

// Elements live in 2 MB slabs, aligned so that the kernel can back each with
// one huge page: a large job costs a few hundred page faults, not hundreds of
// thousands. All slabs come from one address range reserved for the process,
// which keeps every link within 32 bits. A released slab goes to a
// process-wide free list with its pages still in memory, so the next load
// writes over them instead of having the kernel zero new ones. While a job
// grows past what is kept, a warming thread commits and touches the next
// slabs ahead of the importer, so that the kernel's zeroing of new pages (a
// third of a large first load) overlaps the reading instead of adding to it.
namespace {
using jobstore::kElementBytes;
using jobstore::kSlabBytes;
using jobstore::kValuelessBytes;
constexpr size_t kSlabHeaderBytes = 32;
// Reserved once; links reach +-32 GB, so the range stays within that.
constexpr size_t kReserveBytes = size_t(32) << 30;
constexpr size_t kReserveMinimum = size_t(64) << 20;
// The reserved range is made writable this much at a time (a whole number of
// slabs); pages are only used once touched.
constexpr size_t kCommitBytes = 16 * kSlabBytes;
// Released slabs kept in memory for the next load; beyond this their pages
// go back to the system (the addresses stay reserved and are reused).
constexpr size_t kKeepBytes = size_t(512) << 20;
// Slabs the warming threads keep ready while a job grows: the importer fills
// one in a few milliseconds, about as long as the kernel takes to zero one.
constexpr size_t kWarmAhead = 4;
// Threads that warm them, at most, and one fewer than the cores: touching a
// slab takes about as long as filling it, so one thread alone falls behind
// the importer, which then waits.
constexpr int kWarmers = 3;

struct SlabHeader {
    JobSpillStore* spill;
    uintptr_t slotBytes;  // kElementBytes, or kValuelessBytes for elements without values
};
static_assert(sizeof(SlabHeader) <= kSlabHeaderBytes);

const SlabHeader& SlabOf(const void* p)
{
    return *reinterpret_cast<const SlabHeader*>(reinterpret_cast<uintptr_t>(p) & ~(kSlabBytes - 1));
}

struct Arena {
    std::mutex lock;
    uintptr_t base = 0, end = 0, next = 0;  // reserved range, first never-used address
    uintptr_t committed = 0;                // end of the part made writable so far
    bool reserved = false;
    std::vector<uintptr_t> warm;  // released or warmed ahead, pages in memory
    std::vector<uintptr_t> cold;  // released, pages returned
    // The warming threads: started by the first job that grows past one slab.
    std::condition_variable warmWanted;
    std::condition_variable warmDone;  // a slab in flight is warm
    int warmers = 0;               // threads running
    size_t inFlight = 0;           // slabs being touched by them now
    // Slabs of 32-byte elements the growing job is expected to hold in the end
    // (0: not known), and how many it holds: no more are warmed than it needs.
    size_t expectSlabs = 0;
    size_t heldSlabs = 0;
    bool warmAhead = false;        // a job is growing into storage not yet in memory
    JobStorageWarming warmMode = JobStorageWarming::On;  // SetJobStorageWarmAhead
    bool (*coreIdle)() = nullptr;  // its question, or the machine's own
    uint64_t returnGeneration = 0; // ReturnKeptJobStorage calls so far
};
Arena& TheArena()
{
    static Arena* a = new Arena;  // never destroyed: pools of exiting threads still return slabs
    return *a;
}

void Reserve(Arena& a)
{
    a.reserved = true;
    size_t bytes = kReserveBytes;
    // Under an address-space limit the range takes a quarter of it at most,
    // leaving the rest to the program.
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        bytes = std::min<size_t>(bytes, std::max<size_t>(limit.rlim_cur / 4, kReserveMinimum));
    for (; bytes >= kReserveMinimum; bytes /= 2) {
        void* raw = mmap(nullptr, bytes + kSlabBytes, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (raw == MAP_FAILED)
            continue;
        const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
        a.base = a.next = a.committed = (start + kSlabBytes - 1) & ~(kSlabBytes - 1);
        a.end = a.base + bytes;
        return;
    }
}

// Carves the next never-used slab out of the reserved range; 0 when the
// range is used up or cannot be committed. Called with the arena locked.
uintptr_t CarveSlab(Arena& a)
{
    if (!a.reserved)
        Reserve(a);
    if (a.next + kSlabBytes > a.end || a.base == 0)
        return 0;
    if (a.next + kSlabBytes > a.committed) {
        // Made writable many slabs at a time: changing the mapping waits for
        // every warming thread's touch under way and holds up the importer's
        // own page faults and allocations meanwhile, so it is done seldom.
        const size_t bytes = std::min<size_t>(kCommitBytes, a.end - a.committed);
        if (mprotect(reinterpret_cast<void*>(a.committed), bytes, PROT_READ | PROT_WRITE) != 0) {
            if (mprotect(reinterpret_cast<void*>(a.committed), kSlabBytes, PROT_READ | PROT_WRITE) != 0)
                return 0;
            madvise(reinterpret_cast<void*>(a.committed), kSlabBytes, MADV_HUGEPAGE);
            a.committed += kSlabBytes;
        } else {
            madvise(reinterpret_cast<void*>(a.committed), bytes, MADV_HUGEPAGE);
            a.committed += bytes;
        }
    }
    const uintptr_t slab = a.next;
    a.next += kSlabBytes;
    return slab;
}

// Has the kernel back the whole slab with (zeroed) pages now: one write per
// page (one fault per huge page). Plain writes rather than asking the kernel
// to populate the range: the kernel holds the process's mapping lock while it
// populates, and every allocation the importer makes meanwhile (a new heap
// block, a read into a fresh buffer) would wait for it; a page fault takes
// only its own area's lock. The pages are new or were returned, so they read
// as zero and writing zero changes nothing.
void TouchSlab(uintptr_t slab)
{
    for (uintptr_t p = slab; p < slab + kSlabBytes; p += 4096)
        *reinterpret_cast<volatile char*>(p) = 0;
}

// Whether one more slab is worth warming now. Called with the arena locked.
bool WarmWanted(const Arena& a)
{
    const size_t ahead = a.warm.size() + a.inFlight;
    return ahead < kWarmAhead && (a.expectSlabs == 0 || a.heldSlabs + ahead < a.expectSlabs);
}

void WarmSlabs(Arena& a)
{
    std::unique_lock<std::mutex> g(a.lock);
    for (;;) {
        a.warmWanted.wait(g, [&] { return a.warmAhead && WarmWanted(a); });
        uintptr_t slab = 0;
        if (!a.cold.empty()) {
            slab = a.cold.back();
            a.cold.pop_back();
        } else {
            slab = CarveSlab(a);
        }
        if (!slab) {
            a.warmAhead = false;  // the range is used up: the importer finds out itself
            continue;
        }
        const uint64_t generation = a.returnGeneration;
        ++a.inFlight;
        g.unlock();
        TouchSlab(slab);
        g.lock();
        --a.inFlight;
        a.warmDone.notify_all();
        if (generation != a.returnGeneration) {
            // The kept storage was given back meanwhile: so is this slab.
            madvise(reinterpret_cast<void*>(slab), kSlabBytes, MADV_DONTNEED);
            a.cold.push_back(slab);
        } else {
            a.warm.push_back(slab);
        }
    }
}

// Whether a core stands idle: fewer runnable threads than online cores (the
// fourth field of /proc/loadavg counts this one too). Unreadable: assumed so.
bool MachineHasIdleCore()
{
    static const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    FILE* f = std::fopen("/proc/loadavg", "re");
    if (!f)
        return true;
    double l1 = 0, l5 = 0, l15 = 0;
    long runnable = 0, threads = 0;
    const int got = std::fscanf(f, "%lf %lf %lf %ld/%ld", &l1, &l5, &l15, &runnable, &threads);
    std::fclose(f);
    return got != 5 || cores <= 0 || runnable < cores;
}

// Called with the arena locked.
bool WarmingPays(const Arena& a)
{
    switch (a.warmMode) {
    case JobStorageWarming::Off:
        return false;
    case JobStorageWarming::WhenCoreIdle:
        return a.coreIdle ? a.coreIdle() : MachineHasIdleCore();
    case JobStorageWarming::On:
        break;
    }
    return true;
}

// A slab for a pool, its header pointing at the pool's spill table; 0 when
// the range is used up or cannot be committed. `held`: the slabs the pool
// holds already; with one or more, or more expected, the job is large enough
// to be worth warming ahead for.
uintptr_t TakeSlab(JobSpillStore* spill, uintptr_t slotBytes, size_t held)
{
    Arena& a = TheArena();
    uintptr_t slab = 0;
    {
        std::unique_lock<std::mutex> g(a.lock);
        const bool growing = held > 0 || (slotBytes == kElementBytes && a.expectSlabs > 1);
        // With several threads warming, the slab one of them is touching is
        // ready sooner than a new one touched here; beside a single thread
        // the importer touches its own, and the two go at once.
        if (a.warm.empty() && a.inFlight > 0 && a.warmers > 1)
            a.warmDone.wait(g, [&] { return !a.warm.empty() || a.inFlight == 0; });
        if (!a.warm.empty()) {
            slab = a.warm.back();
            a.warm.pop_back();
        } else if (!a.cold.empty()) {
            slab = a.cold.back();
            a.cold.pop_back();
        } else {
            slab = CarveSlab(a);
            if (!slab)
                return 0;
        }
        if (slotBytes == kElementBytes) {
            a.heldSlabs = held + 1;
            if (a.heldSlabs > a.expectSlabs)
                a.expectSlabs = 0;  // past what was expected: no longer known
        }
        if (growing && WarmWanted(a) && WarmingPays(a)) {
            a.warmAhead = true;
            // Beside the importer, on the cores there are.
            static const long cores = sysconf(_SC_NPROCESSORS_ONLN);
            const int warmers = static_cast<int>(std::clamp<long>(cores - 1, 1, kWarmers));
            while (a.warmers < warmers) {
                try {
                    std::thread([&a] { WarmSlabs(a); }).detach();
                    ++a.warmers;
                } catch (const std::system_error&) {
                    break;  // fewer threads: the importer touches more of its own pages
                }
            }
            if (a.warmers == 0)
                a.warmAhead = false;
            a.warmWanted.notify_all();
        }
    }
    reinterpret_cast<SlabHeader*>(slab)->spill = spill;
    reinterpret_cast<SlabHeader*>(slab)->slotBytes = slotBytes;
    return slab;
}

void ReturnSlabs(const std::vector<JobElement*>& slabs)
{
    if (slabs.empty())
        return;
    Arena& a = TheArena();
    std::lock_guard<std::mutex> g(a.lock);
    for (JobElement* s : slabs) {
        const uintptr_t slab = reinterpret_cast<uintptr_t>(s);
        if (a.warm.size() * kSlabBytes < kKeepBytes) {
            a.warm.push_back(slab);
        } else {
            madvise(s, kSlabBytes, MADV_DONTNEED);
            a.cold.push_back(slab);
        }
    }
}

} // namespace

namespace {
// Scales every job has: the G-code reader turns a decimal inch of four places
// into micrometres by multiplying with 25400 (arc offsets of inch programs).
constexpr jobstore::Scale kCommonScales[] = {
    {10000.0, true, 25400.0, 1.0},
};
} // namespace

// Values that are not fixed-point: the job's scales, and the spill table in
// chunks that never move once made (a preview worker may read them while the
// GUI thread's job is loaded): chunk k holds 64 << k values, so that a job
// with a few odd values pays little for them.
struct JobSpillStore {
    static constexpr int kFirstBits = 6;
    static constexpr int kChunks = 31 - kFirstBits;
    double* chunks[kChunks] = {};
    uint32_t count = 0;
    std::unordered_map<uintptr_t, int32_t> tools;  // element address -> tool beyond 16 bits
    jobstore::Scale scales[jobstore::kScaleCount];
    double inverse[jobstore::kScaleCount];  // 1 / scales[s].Decode(1): n from a value
    int scaleCount = 0;
    int lastScale = 0;  // the scale that took the last value, tried first
    // The last values given scaled codes: an importer records a point again
    // with every pen change (a drill hole three times).
    static constexpr int kRecent = 4;
    uint64_t recentBits[kRecent] = {};
    int32_t recentCode[kRecent] = {};
    int recentNext = 0;

    JobSpillStore() { ResetScales(); }
    ~JobSpillStore()
    {
        for (double* c : chunks)
            delete[] c;
    }
    static void Locate(uint32_t index, int& chunk, uint32_t& offset)
    {
        const uint32_t i = index + (uint32_t(1) << kFirstBits);
        chunk = std::bit_width(i) - 1 - kFirstBits;
        offset = i - (uint32_t(1) << (chunk + kFirstBits));
    }
    double& At(uint32_t index)
    {
        int c;
        uint32_t o;
        Locate(index, c, o);
        return chunks[c][o];
    }
    // A new slot, or false when the table cannot grow.
    bool Add(double v, uint32_t& index)
    {
        if (count >= jobstore::kSpillSlots)
            return false;
        int c;
        uint32_t o;
        Locate(count, c, o);
        if (!chunks[c]) {
            chunks[c] = new (std::nothrow) double[size_t(1) << (c + kFirstBits)];
            if (!chunks[c])
                return false;
        }
        chunks[c][o] = v;
        index = count++;
        return true;
    }
    uint64_t Bytes() const
    {
        uint64_t b = sizeof(*this) + tools.size() * 32;
        for (int c = 0; c < kChunks; ++c)
            if (chunks[c])
                b += sizeof(double) << (c + kFirstBits);
        return b;
    }
    void Clear()
    {
        // The first chunks stay for the next job.
        for (int c = 4; c < kChunks; ++c) {
            delete[] chunks[c];
            chunks[c] = nullptr;
        }
        count = 0;
        tools.clear();
        ResetScales();
    }

    void ResetScales()
    {
        scaleCount = 0;
        lastScale = 0;
        // No code is recent: zero bits, the value 0.0, always has a fixed code.
        for (int i = 0; i < kRecent; ++i)
            recentBits[i] = 0;
        for (const jobstore::Scale& s : kCommonScales)
            Use(s);
    }
    bool Use(const jobstore::Scale& s)
    {
        for (int i = 0; i < scaleCount; ++i)
            if (scales[i] == s)
                return true;
        const double unit = s.Decode(1);
        if (scaleCount >= jobstore::kScaleCount || !(unit > 0.0) || !std::isfinite(1.0 / unit))
            return false;
        scales[scaleCount] = s;
        inverse[scaleCount] = 1.0 / unit;
        ++scaleCount;
        return true;
    }
    // The scaled code of `v` when one of the scales gives it back bit for bit.
    bool Scaled(double v, int32_t& code)
    {
        const uint64_t bits = std::bit_cast<uint64_t>(v);
        for (int i = 0; i < kRecent; ++i) {
            if (recentBits[i] == bits && bits != 0) {
                code = recentCode[i];
                return true;
            }
        }
        for (int k = 0; k < scaleCount; ++k) {
            const int i = k == 0 ? lastScale : k == lastScale ? 0 : k;
            const double t = v * inverse[i];
            if (!(t > -jobstore::kScaledLimit - 0.5 && t < jobstore::kScaledLimit - 0.5))
                continue;  // NaN too
            const int32_t n = static_cast<int32_t>(t < 0 ? t - 0.5 : t + 0.5);
            if (std::bit_cast<uint64_t>(scales[i].Decode(n)) != std::bit_cast<uint64_t>(v))
                continue;
            lastScale = i;
            code = static_cast<int32_t>(static_cast<uint32_t>(jobstore::kScaledBegin) +
                                        (uint32_t(i) << jobstore::kScaledBits) +
                                        static_cast<uint32_t>(n + jobstore::kScaledLimit));
            recentBits[recentNext] = bits;
            recentCode[recentNext] = code;
            recentNext = (recentNext + 1) % kRecent;
            return true;
        }
        return false;
    }
    double Unscaled(int32_t code) const
    {
        const uint32_t offset = static_cast<uint32_t>(code) - static_cast<uint32_t>(jobstore::kScaledBegin);
        const uint32_t i = offset >> jobstore::kScaledBits;
        const int32_t n = static_cast<int32_t>(offset & ((uint32_t(1) << jobstore::kScaledBits) - 1)) -
                          jobstore::kScaledLimit;
        return int(i) < scaleCount ? scales[i].Decode(n) : 0.0;
    }
};

namespace jobstore {
namespace {
JobSpillStore& StoreOf(const void* field)
{
    return *SlabOf(field).spill;
}
} // namespace

double SpilledCoord(const void* field, int32_t code)
{
    JobSpillStore& store = StoreOf(field);
    if (code >= kScaledBegin)
        return code < kSpillEnd ? store.Unscaled(code) : 0.0;
    const uint32_t index = static_cast<uint32_t>(code) - static_cast<uint32_t>(INT32_MIN);
    if (index >= store.count)
        return 0.0;  // never written so: elements come cleared
    return store.At(index);
}

void SpillCoord(void* field, int32_t& code, double v)
{
    JobSpillStore& store = StoreOf(field);
    if (store.Scaled(v, code))
        return;  // a spill slot the coordinate had stays unused
    if (code < kScaledBegin) {
        store.At(static_cast<uint32_t>(code) - static_cast<uint32_t>(INT32_MIN)) = v;  // the slot is this coordinate's own
        return;
    }
    uint32_t index;
    if (!store.Add(v, index))
        throw std::bad_alloc();
    code = static_cast<int32_t>(static_cast<uint32_t>(INT32_MIN) + index);
}

bool UseScale(JobModel& job, const Scale& s)
{
    ElementPool& p = job.pool;
    if (!p.spill) {
        p.spill = new (std::nothrow) JobSpillStore;
        if (!p.spill)
            return false;
    }
    return p.spill->Use(s);
}

int32_t SpilledTool(const void* field)
{
    const JobSpillStore& store = StoreOf(field);
    const auto it = store.tools.find(ElementBase(field));
    return it != store.tools.end() ? it->second : INT16_MIN;
}

void SpillTool(void* field, int32_t t)
{
    StoreOf(field).tools[ElementBase(field)] = t;
}
} // namespace jobstore

namespace {
// Slots of a slab for elements of `slotBytes`; the first ones hold the header.
constexpr size_t SlotsPerSlab(uintptr_t slotBytes) { return kSlabBytes / slotBytes; }
constexpr size_t HeaderSlots(uintptr_t slotBytes) { return kSlabHeaderBytes / slotBytes; }

void Release(ElementSlabs& s)
{
    ReturnSlabs(s.slabs);
    s.slabs.clear();
    s.used = 0;
    s.freeList = nullptr;
    s.tailReturned = false;
}

void ReleaseAllElements(ElementPool& p)
{
    Release(p.full);
    Release(p.valueless);
    if (p.spill)
        p.spill->Clear();
}

void MoveSlabs(ElementSlabs& to, ElementSlabs& from)
{
    to.slabs = std::move(from.slabs);
    to.used = from.used;
    to.freeList = from.freeList;
    to.tailReturned = from.tailReturned;
    from.slabs.clear();
    from.used = 0;
    from.freeList = nullptr;
    from.tailReturned = false;
}

void SwapSlabs(ElementSlabs& a, ElementSlabs& b)
{
    std::swap(a.slabs, b.slabs);
    std::swap(a.used, b.used);
    std::swap(a.freeList, b.freeList);
    std::swap(a.tailReturned, b.tailReturned);
}
} // namespace

ElementPool::ElementPool(ElementPool&& o) noexcept : spill(o.spill)
{
    MoveSlabs(full, o.full);
    MoveSlabs(valueless, o.valueless);
    o.spill = nullptr;
}

ElementPool& ElementPool::operator=(ElementPool&& o) noexcept
{
    if (this != &o) {
        SwapSlabs(full, o.full);
        SwapSlabs(valueless, o.valueless);
        std::swap(spill, o.spill);
    }
    return *this;
}

ElementPool::~ElementPool()
{
    ReturnSlabs(full.slabs);
    ReturnSlabs(valueless.slabs);
    delete spill;
}

namespace {
template <uintptr_t kSlotBytes>
JobElement* AllocFrom(ElementPool& p, ElementSlabs& s)
{
    JobElement* e;
    if (s.freeList) {
        e = s.freeList;
        s.freeList = e->next;
    } else {
        if (s.slabs.empty() || s.used >= SlotsPerSlab(kSlotBytes)) {
            if (!p.spill) {
                p.spill = new (std::nothrow) JobSpillStore;
                if (!p.spill)
                    return nullptr;
            }
            try {
                s.slabs.reserve(s.slabs.size() + 1);
            } catch (const std::bad_alloc&) {
                return nullptr;
            }
            const uintptr_t slab = TakeSlab(p.spill, kSlotBytes, s.slabs.size());
            if (!slab)
                return nullptr;
            s.slabs.push_back(reinterpret_cast<JobElement*>(slab));
            s.used = HeaderSlots(kSlotBytes);
            s.tailReturned = false;
        }
        e = reinterpret_cast<JobElement*>(reinterpret_cast<uintptr_t>(s.slabs.back()) + s.used++ * kSlotBytes);
        // A reused slab is no longer in the cache: ask for the lines a few
        // elements ahead while this one is filled.
        __builtin_prefetch(reinterpret_cast<const char*>(e) + 512, 1);
    }
    // Reused storage holds an old element: all zero bits are a null-linked
    // element of fixed-point zeros.
    std::memset(static_cast<void*>(e), 0, kSlotBytes);
    return e;
}
} // namespace

JobElement* AllocJobElement(JobModel& job)
{
    return AllocFrom<kElementBytes>(job.pool, job.pool.full);
}

JobElement* AllocValuelessJobElement(JobModel& job)
{
    return AllocFrom<kValuelessBytes>(job.pool, job.pool.valueless);
}

bool HasJobValues(const JobElement* e)
{
    return SlabOf(e).slotBytes == kElementBytes;
}

#ifdef KORVANT_CHECK_ELEMENT_VALUES
void jobstore::CheckValueField(const void* field)
{
    if (SlabOf(field).slotBytes != kElementBytes) {
        std::fprintf(stderr, "a value of a job element without values was used\n");
        std::abort();
    }
}
#endif

bool AllocJobElementRun(JobModel& job, JobElement** out, int n)
{
    ElementSlabs& s = job.pool.full;
    if (s.freeList || s.slabs.empty() || n < 0 || s.used + size_t(n) > SlotsPerSlab(kElementBytes))
        return false;
    char* const first = reinterpret_cast<char*>(s.slabs.back()) + s.used * kElementBytes;
    s.used += size_t(n);
    __builtin_prefetch(first + 512, 1);
    for (int i = 0; i < n; ++i) {
        char* const e = first + size_t(i) * kElementBytes;
        std::memset(e, 0, kElementBytes);  // as AllocFrom clears each
        out[i] = reinterpret_cast<JobElement*>(e);
    }
    return true;
}

JobElementBlock::JobElementBlock(size_t count)
{
    m_elements.reserve(count);
    for (size_t i = 0; i < count; ++i)
        Add();
}

JobElement& JobElementBlock::Add()
{
    JobElement* e = AllocFrom<kElementBytes>(m_pool, m_pool.full);
    if (!e)
        throw std::bad_alloc();
    m_elements.push_back(e);
    return *e;
}

void FreeJobElement(JobModel& job, JobElement* e)
{
    if (!e)
        return;
    ElementSlabs& s = HasJobValues(e) ? job.pool.full : job.pool.valueless;
    e->prev = nullptr;
    e->next = s.freeList;
    s.freeList = e;
}

namespace {
constexpr uintptr_t kPageBytes = 4096;

// Bytes of the last slab up to the end of the page its last element is in.
uintptr_t UsedTailBytes(const ElementSlabs& s, uintptr_t slotBytes)
{
    return std::min<uintptr_t>((s.used * slotBytes + kPageBytes - 1) & ~(kPageBytes - 1), kSlabBytes);
}

// A complete job keeps the last slab's untouched pages out of memory; they
// come back (zeroed) if elements are added later.
void ReturnUnusedTail(ElementSlabs& s, uintptr_t slotBytes)
{
    if (s.slabs.empty() || s.tailReturned)
        return;
    const uintptr_t tail = UsedTailBytes(s, slotBytes);
    if (tail < kSlabBytes)
        madvise(reinterpret_cast<char*>(s.slabs.back()) + tail, kSlabBytes - tail, MADV_DONTNEED);
    s.tailReturned = true;
}

void ReturnUnusedTail(ElementPool& p)
{
    ReturnUnusedTail(p.full, kElementBytes);
    ReturnUnusedTail(p.valueless, kValuelessBytes);
}

uint64_t SlabBytes(const ElementSlabs& s, uintptr_t slotBytes)
{
    uint64_t bytes = static_cast<uint64_t>(s.slabs.size()) * kSlabBytes;
    if (s.tailReturned && !s.slabs.empty())
        bytes -= kSlabBytes - UsedTailBytes(s, slotBytes);
    return bytes + s.slabs.capacity() * sizeof(JobElement*);
}
} // namespace

uint64_t JobPoolBytes(const JobModel& job)
{
    const ElementPool& p = job.pool;
    return SlabBytes(p.full, kElementBytes) + SlabBytes(p.valueless, kValuelessBytes) +
           (p.spill ? p.spill->Bytes() : 0);
}

uint64_t JobPoolKeptBytes()
{
    Arena& a = TheArena();
    std::lock_guard<std::mutex> g(a.lock);
    return static_cast<uint64_t>(a.warm.size()) * kSlabBytes;
}

void ExpectJobElements(const JobModel& job, uint64_t elements)
{
    Arena& a = TheArena();
    std::lock_guard<std::mutex> g(a.lock);
    const size_t perSlab = SlotsPerSlab(kElementBytes) - HeaderSlots(kElementBytes);
    const uint64_t slabs = (elements + perSlab - 1) / perSlab;
    a.heldSlabs = job.pool.full.slabs.size();
    a.expectSlabs = slabs > a.heldSlabs ? static_cast<size_t>(slabs) : 0;
}

void ExpectJobElementsOfFile(const JobModel& job, std::FILE* file, uint64_t bytesPerElement)
{
    struct stat st {};
    if (file && bytesPerElement > 0 && fstat(fileno(file), &st) == 0 && st.st_size > 0)
        ExpectJobElements(job, static_cast<uint64_t>(st.st_size) / bytesPerElement);
}

void SetJobStorageWarmAhead(JobStorageWarming mode, bool (*coreIdle)())
{
    Arena& a = TheArena();
    std::unique_lock<std::mutex> g(a.lock);
    a.warmMode = mode;
    a.coreIdle = coreIdle;
    if (mode == JobStorageWarming::Off) {
        a.warmAhead = false;
        // A slab still being touched would join the kept ones after this
        // returns, ahead of the slabs a job has just released.
        a.warmDone.wait(g, [&] { return a.inFlight == 0; });
    }
}

void ReturnKeptJobStorage()
{
    Arena& a = TheArena();
    std::lock_guard<std::mutex> g(a.lock);
    a.warmAhead = false;
    ++a.returnGeneration;
    for (const uintptr_t slab : a.warm) {
        madvise(reinterpret_cast<void*>(slab), kSlabBytes, MADV_DONTNEED);
        a.cold.push_back(slab);
    }
    a.warm.clear();
}

void BeforeJobChange(const JobModel& job)
{
    if (&job == &t_ThreadJob)
        BeforeJobChange();
}

void FinishJobModel(JobModel& m)
{
    ReturnUnusedTail(m.pool);
}

JobModel TakeJobModel()
{
    BeforeJobChange();
    JobModel m = std::move(t_ThreadJob);
    t_ThreadJob = JobModel();
    FinishJobModel(m);
    return m;
}

void InstallJobModel(JobModel& m)
{
    BeforeJobChange();
    std::swap(t_ThreadJob, m);
}

JobElement*& JobListHead(JobModel& job, int n)
{
    if (n <= 0 || n >= SUBPROGRAM_COUNT)
        return job.list;
    return job.subprograms[n];
}

void InsertJobElementAfter(JobModel& job, JobElement*& head, JobElement* pos, JobElement* e)
{
    NoteJobEdited(job);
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
    if (job.appendTail == pos && pos && !e->next)
        job.appendTail = e;
}

void UnlinkJobElement(JobModel& job, JobElement*& head, JobElement* e)
{
    NoteJobEdited(job);
    if (e->prev)
        e->prev->next = e->next;
    else if (head == e)
        head = e->next;
    if (e->next)
        e->next->prev = e->prev;
    if (job.appendTail == e)
        job.appendTail = e->prev;
    e->next = e->prev = nullptr;
}

void ClearJobLists(JobModel& job)
{
    BeforeJobChange(job);
    NoteJobEdited(job);
    job.list = nullptr;
    for (auto& h : job.subprograms)
        h = nullptr;
    job.appendTail = nullptr;
    job.elementCount = 0;
    ResetSubprogramWalk(job);
    job.recordingSubprogram = 0;
    ReleaseAllElements(job.pool);
    ExpectJobElements(job, 0);  // a new job's size is not known yet
}
