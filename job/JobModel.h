// The loaded job: doubly linked lists of 64-byte elements, the main list and
// 101 subprogram lists, with the walk state shared by every walker that
// follows subprogram calls. The job state below is per thread: the GUI
// thread's copy is the loaded job; an import on a worker thread fills its own
// and hands it over whole as a JobModel (TakeJobModel / InstallJobModel), so
// the loaded job stays as it is until the new one is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

enum JobElementType : uint32_t {
    ELEM_MOVE_XY = 0,
    ELEM_MOVE_AXES = 1,
    ELEM_FEED = 2,
    ELEM_POWER = 3,
    ELEM_WAIT_INPUT = 4,
    ELEM_DWELL = 5,
    ELEM_SWITCH = 6,
    ELEM_COORD_MODE = 7,
    ELEM_HALT = 8,
    ELEM_CALL_SUB = 9,
    ELEM_DOSING_OFF = 10,
    ELEM_ARC = 11,
    ELEM_ARC_END = 12,
    ELEM_NO_MOVE = 13,  // only reported by the run cursor, never stored
    ELEM_ZERO_POINT_DATA = 14,
    ELEM_ZERO_POINT = 15,
    ELEM_MACRO = 16,
    ELEM_SYNC = 17,
};

// Layout of the kind word.
constexpr uint32_t ELEM_TYPE_MASK = 0x000000FFu;
constexpr uint32_t ELEM_AXIS_SHIFT = 8;
constexpr uint32_t ELEM_AXIS_MASK = 0x00000F00u;
constexpr uint32_t ELEM_AXIS_X = 1;
constexpr uint32_t ELEM_AXIS_Y = 2;
constexpr uint32_t ELEM_AXIS_Z = 4;
constexpr uint32_t ELEM_AXIS_U = 8;
constexpr uint32_t ELEM_FLAG_ABSOLUTE = 0x4000u;
constexpr uint32_t ELEM_FLAG_PEN_UP = 0x8000u;

// Bits of an ELEM_COORD_MODE value that make single axes incremental (PRELLO).
constexpr int32_t COORD_INCR_X = 16;
constexpr int32_t COORD_INCR_Y = 32;
constexpr int32_t COORD_INCR_Z = 64;

struct JobElement {
    uint32_t kind;       // type, axis mask, absolute and pen-up flags
    double x, y, z, u;   // coordinates in file units, or the element's values
    int32_t tool;        // pen/tool in force; the zero-point number for ELEM_ZERO_POINT
    int32_t sourceLine;  // import line counter when recorded
    JobElement* next;
    JobElement* prev;

    uint32_t type() const { return kind & ELEM_TYPE_MASK; }
    uint32_t axes() const { return (kind & ELEM_AXIS_MASK) >> ELEM_AXIS_SHIFT; }
    bool penUp() const { return (kind & ELEM_FLAG_PEN_UP) != 0; }
    bool absolute() const { return (kind & ELEM_FLAG_ABSOLUTE) != 0; }
};
static_assert(sizeof(JobElement) == 64, "a job element is 64 bytes");

constexpr int SUBPROGRAM_COUNT = 101;  // subprogram numbers 0..100
constexpr int JOB_TOOL_FLAGS = 32;

extern thread_local constinit JobElement* JobList;                           // head of the main list, null = no job
extern thread_local constinit JobElement* SubprogramLists[SUBPROGRAM_COUNT]; // list 0 never receives elements
extern thread_local constinit int32_t g_RecordingSubprogram;  // list receiving appends (0 = main); the walk's current list
extern thread_local constinit JobElement* g_JobAppendTail;    // last element of the list being recorded
extern thread_local constinit int32_t g_JobElementCount;      // appended since PrepareImport, less removed ones

// Walk state of every walker that follows subprogram calls.
struct SubprogramReturn {
    JobElement* callElement;
    int32_t subprogram;  // subprogram to resume
};
extern thread_local constinit SubprogramReturn g_SubprogramReturnStack[SUBPROGRAM_COUNT];
extern thread_local constinit int32_t g_SubprogramDepth;
extern thread_local constinit uint8_t g_CoordinatesAbsolute;
extern thread_local constinit int32_t g_IncrementalAxes;
extern thread_local constinit int32_t g_WalkPosition[4];  // X, Y, Z, U reached by the walk, file units

// Enters the subprogram that `call` (an ELEM_CALL_SUB) names: pushes the
// return entry, sets g_RecordingSubprogram and returns the head of the called
// list (null for an empty list or subprogram 0). When the stack is full
// nothing is pushed, `overflow` is set and null is returned: the caller ends
// the walk as a job error.
JobElement* EnterSubprogram(JobElement* call, bool& overflow);
// Leaves the innermost subprogram: pops the return entry, restores
// g_RecordingSubprogram and returns the element after the call (may be null,
// the caller then leaves the next level). Null with depth 0 does nothing.
JobElement* LeaveSubprogram();
// Clears the return stack and the depth (not g_RecordingSubprogram).
void ResetSubprogramWalk();
// A walk found calls nested deeper than the return stack (a subprogram that
// calls itself): reports the job error (code ERR_SUBPROGRAM_NESTING, a = the
// call's source line) and aborts a running import.
constexpr int ERR_SUBPROGRAM_NESTING = 58;
void ReportSubprogramNesting(const JobElement* call);

// Truncation toward zero into 32 bits, saturating; NaN gives 0. Walkers use
// it wherever they need integer positions (inline: the walks call it per axis
// of every move).
inline int32_t TruncToInt32(double v)
{
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The job's extents in file units. A maximum below its minimum: no extent.
struct JobExtentBox {
    double maxX, maxY, minX, minY, maxZ, minZ;
    double minRapidZ;  // lowest Z of pen-up travel
};
extern thread_local constinit JobExtentBox JobExtents;
constexpr double JOB_EXTENT_EMPTY = 999999999.0;
void ResetJobExtents();            // maxima -999999999, minima +999999999
bool JobExtentsEmpty();            // all six still at their initial values

extern thread_local constinit int32_t g_ZeroPointExtents[4];  // min X, max X, min Y, max Y of zero-point data
extern thread_local constinit uint8_t ToolUsedInJob[JOB_TOOL_FLAGS];  // 1..30 tools, 0 = tool 100 or more
extern thread_local constinit int32_t g_MaxPower;                     // largest ELEM_POWER value recorded
bool IsToolUsedInJob(int n);

// The view's copies that the recorder keeps in step: tool-used flags and the
// per-tool "compile this display list" flags (read by the preview and the
// tool buttons).
extern thread_local constinit uint8_t g_ViewToolUsed[JOB_TOOL_FLAGS];
extern thread_local constinit uint8_t g_ViewToolCompile[JOB_TOOL_FLAGS];

// Element storage. Elements come from a pool owned by the model; passes that
// insert elements take them here and give removed ones back.
JobElement* AllocJobElement();          // null when memory is exhausted (no message)
void FreeJobElement(JobElement* e);     // e must already be unlinked
// Links `e` after `pos` in the list whose head is `head` (pos null: as new head).
void InsertJobElementAfter(JobElement*& head, JobElement* pos, JobElement* e);
// Unlinks `e` from the list whose head is `head`, keeping g_JobAppendTail valid.
void UnlinkJobElement(JobElement*& head, JobElement* e);
// Counts the changes of the job other than appends at a list's end: inserts,
// unlinks, clears and passes that rewrite stored elements (they call
// NoteJobEdited). Extents kept while recording hold only while it stands still.
extern thread_local constinit uint32_t g_JobEdits;
inline void NoteJobEdited() { ++g_JobEdits; }
// Head pointer of list n: 0 the main list, 1..100 a subprogram list.
JobElement*& JobListHead(int n);

// Releases every element of the main and all subprogram lists and resets the
// list heads, the tail, the count and the walk stack.
void ClearJobLists();

// Bytes the element pool holds (for the memory benchmark).
uint64_t JobPoolBytes();

// A whole job taken out of the thread that built it: the lists, the walk
// state, extents, tool flags and the element storage they live in. Moving it
// moves the storage; destroying it releases the elements.
struct ElementPool {
    std::vector<JobElement*> slabs;
    size_t used = 0;
    JobElement* freeList = nullptr;
    ElementPool() = default;
    ElementPool(ElementPool&& o) noexcept;
    ElementPool& operator=(ElementPool&& o) noexcept;
    ElementPool(const ElementPool&) = delete;
    ElementPool& operator=(const ElementPool&) = delete;
    ~ElementPool();
};
struct JobModel {
    JobElement* list = nullptr;
    JobElement* subprograms[SUBPROGRAM_COUNT] = {};
    int32_t recordingSubprogram = 0;
    JobElement* appendTail = nullptr;
    uint32_t edits = 0;
    int32_t elementCount = 0;
    SubprogramReturn returnStack[SUBPROGRAM_COUNT] = {};
    int32_t subprogramDepth = 0;
    uint8_t coordinatesAbsolute = 1;
    int32_t incrementalAxes = 0;
    int32_t walkPosition[4] = {};
    JobExtentBox extents = {};
    int32_t zeroPointExtents[4] = {};
    uint8_t toolUsed[JOB_TOOL_FLAGS] = {};
    int32_t maxPower = 0;
    uint8_t viewToolUsed[JOB_TOOL_FLAGS] = {};
    uint8_t viewToolCompile[JOB_TOOL_FLAGS] = {};
    ElementPool pool;
};
// Moves this thread's job into the returned model and leaves the thread with
// an empty job.
JobModel TakeJobModel();
// Makes `m` this thread's job; the job it replaces goes into `m` (and is
// released with it).
void InstallJobModel(JobModel& m);

// The main tick that long loops run every few thousand elements so that the
// link and the program modes keep running. The main window installs it.
extern void (*g_JobMainTick)();
void RunJobMainTick();
