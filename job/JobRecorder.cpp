#include "JobRecorder.h"
#include "ImportContext.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "JobImport.h"
#include "LoadedAlone.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Units.h"

namespace {

template <typename T>
inline void Widen(T v, T& maxV, T& minV)
{
    if (v > maxV)
        maxV = v;
    if (v < minV)
        minV = v;
}

inline void WidenXY(JobExtentBox& box, double x, double y)
{
    Widen(x, box.maxX, box.minX);
    Widen(y, box.maxY, box.minY);
}

inline double NoNegativeZero(double v) { return v == 0.0 ? 0.0 : v; }

// The check of a point beyond the bound for every unit, against the data unit's
// own bound; kept out of line, the common check inlines where the moves are made.
[[gnu::noinline]] bool SanePointInUnit(double x, double y, double z)
{
    const double limit = IMPORT_COORDINATE_LIMIT_MM * DataUnitsPerMm();
    if (std::fabs(x) <= limit && std::fabs(y) <= limit && std::fabs(z) <= limit)
        return true;
    const double perMm = DataUnitsPerMm();
    return CheckImportCoordinate(x / perMm, "X") && CheckImportCoordinate(y / perMm, "Y") &&
           CheckImportCoordinate(z / perMm, "Z");
}

// Every importer's points pass here: one beyond any machine, or no number at
// all, ends the import instead of reaching the extents, the preview and the run.
inline bool SanePoint(double x, double y, double z)
{
    // No data unit has fewer than 10 units to the millimetre: points within
    // this bound pass whatever the unit, without asking for it.
    constexpr double kSaneInAnyUnit = IMPORT_COORDINATE_LIMIT_MM * 10.0;
    if (std::fabs(x) <= kSaneInAnyUnit && std::fabs(y) <= kSaneInAnyUnit && std::fabs(z) <= kSaneInAnyUnit)
        return true;
    return SanePointInUnit(x, y, z);
}

// The kind a pen change repeats: the last move kind when it was a plain
// move, else an axis move with mask 0.
uint32_t PenRepeatKind(RecorderState& rs)
{
    if (rs.lastKind != ELEM_MOVE_XY && rs.lastKind != ELEM_MOVE_AXES)
        rs.lastKind = ELEM_MOVE_AXES;
    return rs.lastKind;
}

bool ExtentsAfterParse(RecorderState& rs)
{
    const int32_t sp = Param(P_SP);
    if (sp != rs.extentsFormat) {
        rs.extentsAfterParse = DataFormatHas(sp, FORMAT_EXTENTS_AFTER_PARSE);
        rs.extentsFormat = sp;
    }
    return rs.extentsAfterParse;
}

constexpr int32_t kIncrBit[3] = {COORD_INCR_X, COORD_INCR_Y, COORD_INCR_Z};

// A walk position plus a whole number, truncated into 32 bits as TruncToInt32
// truncates their sum in doubles (which is exact).
inline int32_t SaturatedSum(int32_t a, int32_t b)
{
    const int64_t sum = int64_t(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : int32_t(sum);
}

// One incremental bit per axis, whichever way the mode is kept.
inline int32_t IncrementalBits(bool perAxis, uint8_t absolute, int32_t incrementalAxes)
{
    return perAxis ? incrementalAxes : absolute ? 0 : COORD_INCR_X | COORD_INCR_Y | COORD_INCR_Z;
}

// One step of the extents walk over a move whose kind word is `kind`: `v`
// holds its X, Y, Z (the recorder passes the values it just stored, which
// saves decoding them); `whole`, when not null, the same values as the whole
// numbers they are (then `v` is not read). `incrBits`: IncrementalBits of the
// walk's mode.
template <typename Box>
[[gnu::always_inline]] inline void WalkMove(uint32_t kind, const double* v, const int32_t* whole, int32_t walk[3],
                                            int32_t incrBits, Box& box)
{
    using Value = decltype(box.maxX);
    const uint32_t mask = (kind & ELEM_AXIS_MASK) >> ELEM_AXIS_SHIFT;
    // The walk was stored by the element before.
    int32_t pos[3] = {LoadedAlone(walk[0]), LoadedAlone(walk[1]), LoadedAlone(walk[2])};
    if (whole && incrBits == 0) {
        // Absolute on every axis, as nearly every move of a real program is.
        if (mask & 1) pos[0] = whole[0];
        if (mask & 2) pos[1] = whole[1];
        if (mask & 4) pos[2] = whole[2];
    } else if (whole) {
        for (int a = 0; a < 3; ++a) {
            if (mask & (1u << a))
                pos[a] = (incrBits & kIncrBit[a]) ? SaturatedSum(walk[a], whole[a]) : whole[a];
        }
    } else if (incrBits == 0) {
        // Absolute on every axis: the common case of a real program.
        if (mask & 1) pos[0] = TruncToInt32(v[0]);
        if (mask & 2) pos[1] = TruncToInt32(v[1]);
        if (mask & 4) pos[2] = TruncToInt32(v[2]);
    } else {
        for (int a = 0; a < 3; ++a) {
            if (!(mask & (1u << a)))
                continue;
            pos[a] = (incrBits & kIncrBit[a]) ? TruncToInt32(walk[a] + v[a]) : TruncToInt32(v[a]);
        }
    }
    if (kind & ELEM_FLAG_PEN_UP) {
        if (pos[2] < box.minRapidZ)
            box.minRapidZ = pos[2];
    } else {
        Widen(Value(pos[0]), box.maxX, box.minX);
        Widen(Value(pos[1]), box.maxY, box.minY);
        Widen(Value(pos[2]), box.maxZ, box.minZ);
    }
    walk[0] = pos[0];
    walk[1] = pos[1];
    walk[2] = pos[2];
}

void EmptyBox(RunningExtentBox& box)
{
    constexpr int32_t kEmpty = int32_t(JOB_EXTENT_EMPTY);
    static_assert(kEmpty == JOB_EXTENT_EMPTY, "the empty box is whole");
    box.maxX = box.maxY = box.maxZ = -kEmpty;
    box.minX = box.minY = box.minZ = kEmpty;
    box.minRapidZ = kEmpty;
}

// The list's first element: the walk starts here from its initial state.
// Only where the extents come from a walk once the file is read (and the
// keyword importer, which walks at its end): for the other formats nothing
// asks for the walk's result, and following every element would be work for
// nothing. A walk asked for all the same finds the walk invalid and walks.
[[gnu::noinline]] void StartRunningExtents(RunningExtents& r, RecorderState& rs, const JobModel& job,
                                           const JobElement* head)
{
    r.valid = ExtentsAfterParse(rs) || Param(P_SP) == DATA_FORMAT_KEYWORD_NC;
    r.perAxis = Param(P_PRELLO) != 0;
    r.edits = job.edits;
    r.head = head;
    r.pos[0] = r.pos[1] = r.pos[2] = 0;
    r.absolute = 1;
    r.incrementalAxes = 0;
    r.incrementalBits = IncrementalBits(r.perAxis, r.absolute, r.incrementalAxes);
    EmptyBox(r.box);
}

// Follows an element just appended to the main list, whose kind word is `kind`.
[[gnu::always_inline]] inline void FollowAppend(RecorderState& rs, const JobModel& job, const JobElement* e,
                                                uint32_t kind, const double* v, const int32_t* whole)
{
    RunningExtents& r = rs.running;
    if (e == job.list) [[unlikely]]
        StartRunningExtents(r, rs, job, e);
    if (!r.valid)
        return;
    switch (kind & ELEM_TYPE_MASK) {
    case ELEM_COORD_MODE:
        r.absolute = e->x == 1.0;
        r.incrementalAxes = TruncToInt32(e->x);
        r.incrementalBits = IncrementalBits(r.perAxis, r.absolute, r.incrementalAxes);
        break;
    case ELEM_CALL_SUB: r.valid = false; break;
    case ELEM_MOVE_XY:
    case ELEM_MOVE_AXES:
        WalkMove(kind, v, whole, r.pos, r.incrementalBits, r.box);
        break;
    default: break;
    }
}

// Takes the running walk's result as ComputeJobExtents' when it still holds.
bool TakeRunningExtents(const RunningExtents& r, JobModel& job, bool perAxis)
{
    if (!r.valid || r.edits != job.edits || r.head != job.list || !job.list || r.perAxis != perAxis ||
        job.subprogramDepth != 0)
        return false;
    JobExtentBox& extents = job.extents;
    // The box's axes were widened together by pen-down moves: all set or none.
    if (r.box.maxX >= r.box.minX) {
        Widen(double(r.box.maxX), extents.maxX, extents.minX);
        Widen(double(r.box.minX), extents.maxX, extents.minX);
        Widen(double(r.box.maxY), extents.maxY, extents.minY);
        Widen(double(r.box.minY), extents.maxY, extents.minY);
        Widen(double(r.box.maxZ), extents.maxZ, extents.minZ);
        Widen(double(r.box.minZ), extents.maxZ, extents.minZ);
    }
    if (r.box.minRapidZ < extents.minRapidZ)
        extents.minRapidZ = r.box.minRapidZ;
    job.walkPosition[0] = r.pos[0];
    job.walkPosition[1] = r.pos[1];
    job.walkPosition[2] = r.pos[2];
    job.coordinatesAbsolute = r.absolute;
    job.incrementalAxes = r.incrementalAxes;
    return true;
}

// The element's row in the dump, which is for reading by eye: a job of
// millions of elements must not fill the disk with it.
[[gnu::noinline]] void DumpElement(ImportContext& ctx, uint32_t kind, uint32_t full, double x, double y, double z,
                                   double u, uint8_t penUp, int32_t tool)
{
    RecorderState& rs = ctx.record;
    if (++ctx.elementDumpLines <= ELEMENT_DUMP_MAX_LINES)
        rs.elementDump.Add({x, y, z, u, kind, full, tool, ctx.importLineNumber, penUp, 0});
    else if (ctx.elementDumpLines == ELEMENT_DUMP_MAX_LINES + 1)
        rs.elementDump.Add({0, 0, 0, 0, 0, 0, 0, ELEMENT_DUMP_MAX_LINES, 0, 1});
}

// The values of an element to be appended, as the caller has them.
struct DoubleValues {
    static constexpr bool kValueless = false;
    double v[4];
    mutable int32_t whole[4];

    double At(int k) const { return v[k]; }
    const double* Doubles() const { return v; }
    // Sets them; returns them as whole numbers when they are such, else null.
    const int32_t* Set(JobElement* e) const
    {
        if (e->SetWholeValues(v, whole))
            return whole;
        e->SetValues(v[0], v[1], v[2], v[3]);
        return nullptr;
    }
};

struct WholeValues {
    static constexpr bool kValueless = false;
    int32_t n[4];

    double At(int k) const { return n[k]; }
    const double* Doubles() const { return nullptr; }  // the walk takes the whole numbers
    const int32_t* Set(JobElement* e) const
    {
        if (!e->SetWholeValues(n))
            e->SetValues(n[0], n[1], n[2], n[3]);
        return n;
    }
};

// An element without values (an arc's end), in the half-size storage of such
// elements: its values are zero and never read.
struct NoValues {
    static constexpr bool kValueless = true;

    double At(int) const { return 0; }
    const double* Doubles() const { return nullptr; }
    const int32_t* Set(JobElement*) const { return nullptr; }
};

// Links the elements first..last, new and already linked among themselves, at
// the end of the list being recorded; true when that is the main list.
[[gnu::always_inline]] inline bool LinkAtRecordingEnd(JobModel& job, JobElement* first, JobElement* last)
{
    const int32_t list = job.recordingSubprogram;
    const bool mainList = list <= 0 || list >= SUBPROGRAM_COUNT;
    JobElement*& head = mainList ? job.list : job.subprograms[list];
    if (!head)
        head = first;
    else
        first->LinkAfter(job.appendTail);
    job.appendTail = last;
    return mainList;
}

// The element `e`, cleared storage of the job's, given the kind word `full`
// (`kind` with its flags), the values and the tool, and appended.
template <typename Values>
[[gnu::always_inline]] inline void FillAppended(ImportContext& ctx, JobElement* e, uint32_t kind, uint32_t full,
                                                const Values& values, int32_t tool)
{
    RecorderState& rs = ctx.record;
    JobModel& job = *ctx.job;
    e->kind = full;
    const int32_t* const whole = values.Set(e);
    e->tool = tool;
    e->sourceLine = ctx.importLineNumber;
    if (LinkAtRecordingEnd(job, e, e))
        FollowAppend(rs, job, e, full & 0xFFFF, values.Doubles(), whole);
    rs.lastKind = kind & ~(ELEM_FLAG_PEN_UP | ELEM_FLAG_ABSOLUTE);
    ++job.elementCount;
}

// AppendJobRecord on the context the caller has already looked up; inline
// where the moves are recorded, one call for the other elements.
template <typename Values>
[[gnu::always_inline]] inline uint32_t AppendValues(ImportContext& ctx, uint32_t kind, const Values& values,
                                                    uint8_t penUp, int32_t tool)
{
    RecorderState& rs = ctx.record;
    JobModel& job = *ctx.job;
    uint32_t full = kind;
    if (penUp)
        full |= ELEM_FLAG_PEN_UP;
    if (job.coordinatesAbsolute)
        full |= ELEM_FLAG_ABSOLUTE;
    if (rs.elementDump.IsOpen()) [[unlikely]]
        DumpElement(ctx, kind, full, values.At(0), values.At(1), values.At(2), values.At(3), penUp, tool);
    JobElement* e = Values::kValueless ? AllocValuelessJobElement(job) : AllocNextJobElement(job);  // cleared
    if (!e) [[unlikely]] {
        ImportError(14);
        return 0;
    }
    FillAppended(ctx, e, kind, full, values, tool);
    return kind;
}

// The three elements of a hole, a lifted move to (x, y), the pen down and up
// again there, appended as AppendValues appends them one after another, in
// storage taken at once: false, with nothing appended, where that storage
// cannot be had (then they are appended one by one).
[[gnu::always_inline]] inline bool AppendHole(ImportContext& ctx, double x, double y, int32_t tool)
{
    JobModel& job = *ctx.job;
    JobElement* e[3];
    if (!AllocJobElementRun(job, e, 3)) [[unlikely]]
        return false;
    RecorderState& rs = ctx.record;
    const uint32_t absolute = job.coordinatesAbsolute ? ELEM_FLAG_ABSOLUTE : 0;
    const uint32_t up = ELEM_MOVE_XY | ELEM_FLAG_PEN_UP | absolute;
    const uint32_t down = ELEM_MOVE_XY | absolute;
    const DoubleValues values{{x, y, 0, 0}, {}};
    const int32_t* const whole = values.Set(e[0]);
    // The same values: the codes again, unless one is a spill slot.
    for (int k = 1; k < 3; ++k)
        if (!e[k]->CopyValueCodes(*e[0]))
            e[k]->SetValues(x, y, 0, 0);
    const int32_t line = ctx.importLineNumber;
    e[0]->kind = uint16_t(up);
    e[1]->kind = uint16_t(down);
    e[2]->kind = uint16_t(up);
    for (JobElement* el : e) {
        el->tool = tool;
        el->sourceLine = line;
    }
    e[1]->LinkAfter(e[0]);
    e[2]->LinkAfter(e[1]);
    if (LinkAtRecordingEnd(job, e[0], e[2])) {
        FollowAppend(rs, job, e[0], up, values.v, whole);
        FollowAppend(rs, job, e[1], down, values.v, whole);
        FollowAppend(rs, job, e[2], up, values.v, whole);
    }
    rs.lastKind = ELEM_MOVE_XY;
    job.elementCount += 3;
    return true;
}

[[gnu::always_inline]] inline uint32_t AppendInline(ImportContext& ctx, uint32_t kind, double x, double y, double z,
                                                    double u, uint8_t penUp, int32_t tool)
{
    return AppendValues(ctx, kind, DoubleValues{{x, y, z, u}, {}}, penUp, tool);
}

[[gnu::noinline]] uint32_t Append(ImportContext& ctx, uint32_t kind, double x, double y, double z, double u,
                                  uint8_t penUp, int32_t tool)
{
    return AppendInline(ctx, kind, x, y, z, u, penUp, tool);
}

[[gnu::noinline]] void AppendValueless(ImportContext& ctx, uint32_t kind, uint8_t penUp, int32_t tool)
{
    AppendValues(ctx, kind, NoValues{}, penUp, tool);
}

inline void AppendValue(ImportContext& ctx, uint32_t type, double v)
{
    Append(ctx, type, v, 0, 0, 0, 0, ctx.record.tool);
}
} // namespace

void ResetRecorder()
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    rs.penUp = 1;
    rs.tool = 0;
    rs.lastKind = 0;
    ctx.job->coordinatesAbsolute = 1;
    rs.extentsCursor = nullptr;
    rs.mainListTail = nullptr;
    rs.extentsFormat = RecorderState::kNoFormatAsked;
    rs.moved = false;
    rs.importPosX = rs.importPosY = rs.importPosZ = rs.importPosU = 0;
}

uint32_t AppendJobRecord(uint32_t kind, double x, double y, double z, double u,
                         uint8_t penUp, int32_t tool)
{
    return Append(CurrentImport(), kind, x, y, z, u, penUp, tool);
}

void ApplyImportTransform(double& x, double& y)
{
    if (Param(P_SPX))
        x = -x;
    if (Param(P_SPY))
        y = -y;
    const double ox = x, oy = y;
    switch (Param(P_NCDREHEN)) {
    case 90: x = -oy; y = ox; break;
    case 180: x = -ox; y = -oy; break;
    case 270: x = oy; y = -ox; break;
    default: break;
    }
    x = NoNegativeZero(x);
    y = NoNegativeZero(y);
}

void RecordMove2D(double x, double y)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    if (!SanePoint(x, y, 0))
        return;
    if (rs.importTransformActive)
        ApplyImportTransform(x, y);
    AppendInline(ctx, ELEM_MOVE_XY, x, y, 0, 0, rs.penUp, rs.tool);
    if (!rs.penUp)
        WidenXY(ctx.job->extents, x, y);
    rs.MovedTo(x, y, 0, 0);
}

namespace {
// Whether the point (xy[0], xy[1]) is a pair of whole numbers with
// fixed-point codes (jobstore::WholeCodes; -0.0 is not one): then its numbers
// go to n[0], n[1].
inline bool WholePoint(const double* xy, int32_t* n)
{
#if defined(__SSE2__)
    const __m128d v = _mm_loadu_pd(xy);
    const __m128i w = _mm_cvttpd_epi32(v);
    // Converted back, a whole number gives its own bits again (NaN,
    // infinities and values beyond 32 bits come back as -2^31, -0.0 as +0.0).
    const __m128i same = _mm_cmpeq_epi32(_mm_castpd_si128(_mm_cvtepi32_pd(w)), _mm_castpd_si128(v));
    const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi32(w, _mm_set1_epi32(jobstore::kWholeLow - 1)),
                                          _mm_cmplt_epi32(w, _mm_set1_epi32(jobstore::kWholeHigh + 1)));
    // All four halves of the two doubles the same, the two numbers in range.
    if (_mm_movemask_epi8(same) != 0xFFFF || (_mm_movemask_epi8(inRange) & 0xFF) != 0xFF)
        return false;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(n), w);
    return true;
#else
    int32_t w[2];
    for (int a = 0; a < 2; ++a) {
        const double v = xy[a];
        if (!(v >= jobstore::kWholeLow && v <= jobstore::kWholeHigh))
            return false;
        w[a] = static_cast<int32_t>(v);
        if (std::bit_cast<uint64_t>(static_cast<double>(w[a])) != std::bit_cast<uint64_t>(v))
            return false;
    }
    n[0] = w[0];
    n[1] = w[1];
    return true;
#endif
}

// RecordMove2D for each of `count` points in turn: points sane in any unit,
// with no transform and no element dump, go in runs into storage taken at
// once, with what every element of a run shares looked up once. Anything
// else takes RecordMove2D, one point.
[[gnu::always_inline]] inline void RecordMoveRuns(ImportContext& ctx, const double* xy, int count)
{
    RecorderState& rs = ctx.record;
    JobModel& job = *ctx.job;
    constexpr int kRun = 32;
    constexpr double kSaneInAnyUnit = IMPORT_COORDINATE_LIMIT_MM * 10.0;
    int k = 0;
    while (k < count && !ctx.abort) {
        int run = 0;
        if (!rs.importTransformActive && !rs.elementDump.IsOpen()) {
            const int most = count - k < kRun ? count - k : kRun;
            while (run < most && std::fabs(xy[2 * (k + run)]) <= kSaneInAnyUnit &&
                   std::fabs(xy[2 * (k + run) + 1]) <= kSaneInAnyUnit)
                ++run;
        }
        JobElement* e[kRun];
        if (run == 0 || !AllocJobElementRun(job, e, run)) {
            RecordMove2D(xy[2 * k], xy[2 * k + 1]);
            ++k;
            continue;
        }
        const uint8_t penUp = rs.penUp;
        const int32_t tool = rs.tool;
        uint32_t full = ELEM_MOVE_XY;
        if (penUp)
            full |= ELEM_FLAG_PEN_UP;
        if (job.coordinatesAbsolute)
            full |= ELEM_FLAG_ABSOLUTE;
        const double* p = xy + 2 * k;
        for (int i = 0; i < run; ++i, p += 2) {
            FillAppended(ctx, e[i], ELEM_MOVE_XY, full, DoubleValues{{p[0], p[1], 0, 0}, {}}, tool);
            if (!penUp)
                WidenXY(job.extents, p[0], p[1]);
        }
        rs.MovedTo(p[-2], p[-1], 0, 0);
        k += run;
    }
}

// RecordPenUp on the context the caller has looked up.
[[gnu::always_inline]] inline void LiftPen(ImportContext& ctx)
{
    RecorderState& rs = ctx.record;
    if (rs.penUp)
        return;
    const uint32_t kind = PenRepeatKind(rs);
    if (rs.moved)
        AppendInline(ctx, kind, rs.position[0], rs.position[1], rs.position[2], rs.position[3], 1, rs.tool);
    rs.penUp = 1;
}

// RecordPenDown on the context the caller has looked up, once a tool is
// chosen: `tangential`, whether a tangential knife is on (the pen's repeat
// is then left out), is asked only where the pen is up; `widen`, whether a
// pen-down point widens the extents now (not after the parse).
template <typename Tangential>
[[gnu::always_inline]] inline void LowerPen(ImportContext& ctx, const Tangential& tangential, bool widen)
{
    RecorderState& rs = ctx.record;
    if (rs.penUp) {
        const uint32_t kind = PenRepeatKind(rs);
        if (rs.moved && !tangential())
            AppendInline(ctx, kind, rs.position[0], rs.position[1], rs.position[2], rs.position[3], 0, rs.tool);
    }
    rs.penUp = 0;
    if (widen)
        WidenXY(ctx.job->extents, rs.position[0], rs.position[1]);
}

bool TangentialKnifeOn(const ImportContext& ctx) { return ctx.facts.tangentialKnife && Param(P_SCHNENA) != 0; }

// The leading steps of a pen path (RecordPenPath2D) in storage taken at once,
// where all they record is plain moves of whole numbers: the pen already
// moved, last to a point of whole X and Y with Z and U 0, a tool chosen, no
// transform, element dump, tangential knife or extents walk following the
// list (nor starting on it: the list has its head). Each step leaves what it
// would leave recorded by itself; the path stops before the first point that
// is no pair of whole numbers. Gives the number of steps taken (0: none).
int RecordWholePenSteps(ImportContext& ctx, const double* xy, const int8_t* steps, int count)
{
    constexpr int kMost = 64;
    RecorderState& rs = ctx.record;
    JobModel& job = *ctx.job;
    if (count > kMost)
        count = kMost;
    int32_t at[2];
    if (rs.importTransformActive || rs.elementDump.IsOpen() || rs.running.valid || !job.list || rs.tool == 0 ||
        !rs.moved || rs.lastKind != ELEM_MOVE_XY || std::bit_cast<uint64_t>(rs.position[2]) != 0 ||
        std::bit_cast<uint64_t>(rs.position[3]) != 0 || !WholePoint(rs.position, at) || TangentialKnifeOn(ctx))
        return 0;
    const bool widenAtPenDown = !ExtentsAfterParse(rs);
    const uint32_t absolute = job.coordinatesAbsolute ? ELEM_FLAG_ABSOLUTE : 0;
    // The elements the steps append: their X and Y, their kind words.
    int32_t points[2 * kMost];
    uint16_t kinds[kMost];
    int appended = 0;
    uint8_t penUp = rs.penUp;
    // The pen-down points, which widen the extents. Whole numbers, none of
    // them -0.0: the smallest and the largest widen them as each of them one
    // after another would.
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    bool widen = false;
    const auto widenBy = [&](int32_t x, int32_t y) {
        minX = x < minX ? x : minX;
        maxX = x > maxX ? x : maxX;
        minY = y < minY ? y : minY;
        maxY = y > maxY ? y : maxY;
        widen = true;
    };
    int k = 0;
    for (; k < count; ++k) {
        if (steps[k] == 0) {
            if (!WholePoint(xy + 2 * k, at))
                break;
            points[2 * appended] = at[0];
            points[2 * appended + 1] = at[1];
            kinds[appended++] = static_cast<uint16_t>(ELEM_MOVE_XY | absolute | (penUp ? ELEM_FLAG_PEN_UP : 0));
            if (!penUp)
                widenBy(at[0], at[1]);
        } else if (steps[k] > 0) {
            if (penUp) {
                points[2 * appended] = at[0];
                points[2 * appended + 1] = at[1];
                kinds[appended++] = static_cast<uint16_t>(ELEM_MOVE_XY | absolute);
                penUp = 0;
            }
            if (widenAtPenDown)
                widenBy(at[0], at[1]);
        } else if (!penUp) {
            points[2 * appended] = at[0];
            points[2 * appended + 1] = at[1];
            kinds[appended++] = static_cast<uint16_t>(ELEM_MOVE_XY | absolute | ELEM_FLAG_PEN_UP);
            penUp = 1;
        }
    }
    JobElement* e[kMost];
    if (k == 0 || (appended > 0 && !AllocJobElementRun(job, e, appended)))
        return 0;
    const int32_t tool = rs.tool;
    const int32_t line = ctx.importLineNumber;
    for (int i = 0; i < appended; ++i) {
        JobElement* const el = e[i];
        el->kind = kinds[i];
        const int32_t values[4] = {points[2 * i], points[2 * i + 1], 0, 0};
        el->SetWholeValues(values);  // in range: WholePoint took them
        el->tool = tool;
        el->sourceLine = line;
        if (i > 0)
            el->LinkAfter(e[i - 1]);
    }
    if (appended > 0) {
        LinkAtRecordingEnd(job, e[0], e[appended - 1]);
        job.elementCount += appended;
    }
    if (widen) {
        WidenXY(job.extents, maxX, maxY);
        WidenXY(job.extents, minX, minY);
    }
    rs.penUp = penUp;
    // A whole number's double is the one the step gave.
    rs.MovedTo(at[0], at[1], 0, 0);
    return k;
}
} // namespace

bool OpenWholePenPath(ImportContext& ctx, WholePenPathState& st)
{
    RecorderState& rs = ctx.record;
    JobModel& job = *ctx.job;
    const int32_t list = job.recordingSubprogram;
    const bool mainList = list <= 0 || list >= SUBPROGRAM_COUNT;
    int32_t at[2];
    // As the whole-number runs of RecordPenPath2D ask, with a tool of 16 bits
    // and the steps linked after the main list's tail.
    if (!mainList || !job.list || !job.appendTail || rs.importTransformActive || rs.elementDump.IsOpen() ||
        rs.running.valid || rs.tool == 0 || rs.tool <= INT16_MIN || rs.tool > INT16_MAX || !rs.moved ||
        rs.lastKind != ELEM_MOVE_XY || std::bit_cast<uint64_t>(rs.position[2]) != 0 ||
        std::bit_cast<uint64_t>(rs.position[3]) != 0 || !WholePoint(rs.position, at) || TangentialKnifeOn(ctx))
        return false;
    st = WholePenPathState{};
    st.tail = job.appendTail;
    st.x = at[0];
    st.y = at[1];
    const int16_t tool = static_cast<int16_t>(rs.tool);
    const uint16_t absolute = job.coordinatesAbsolute ? ELEM_FLAG_ABSOLUTE : 0;
    st.downHead = JobElement::HeadWord(static_cast<uint16_t>(ELEM_MOVE_XY | absolute), tool, ctx.importLineNumber);
    st.upHead = JobElement::HeadWord(static_cast<uint16_t>(ELEM_MOVE_XY | absolute | ELEM_FLAG_PEN_UP), tool,
                                     ctx.importLineNumber);
    st.penUp = rs.penUp;
    st.widenAtPenDown = !ExtentsAfterParse(rs);
    return true;
}

JobElement* WholePenPathElement(ImportContext& ctx)
{
    JobElement* const e = AllocJobElement(*ctx.job);
    if (!e)
        ImportError(14);
    return e;
}

void CloseWholePenPath(ImportContext& ctx, const WholePenPathState& st)
{
    RecorderState& rs = ctx.record;
    JobModel& job = *ctx.job;
    if (st.appended > 0) {
        job.appendTail = st.tail;
        job.elementCount += st.appended;
    }
    // Whole numbers, none of them -0.0: the smallest and the largest widen
    // the extents as each of them one after another would.
    if (st.minX <= st.maxX) {
        WidenXY(job.extents, st.maxX, st.maxY);
        WidenXY(job.extents, st.minX, st.minY);
    }
    rs.penUp = st.penUp;
    // A whole number's double is the one the step gave.
    rs.MovedTo(st.x, st.y, 0, 0);
}

void RecordMoves2D(const double* xy, int count)
{
    RecordMoveRuns(CurrentImport(), xy, count);
}

void RecordPenPath2D(const double* xy, const int8_t* steps, int count)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    // What every pen-down of the path would ask, asked once: nothing that
    // recording the path does changes it.
    int tangential = -1;
    const auto tangentialOn = [&] {
        if (tangential < 0)
            tangential = TangentialKnifeOn(ctx) ? 1 : 0;
        return tangential != 0;
    };
    int widen = -1;
    int k = 0;
    while (k < count && !ctx.abort) {
        if (const int taken = RecordWholePenSteps(ctx, xy + 2 * k, steps + k, count - k)) {
            k += taken;
            continue;
        }
        if (steps[k] == 0) {
            int run = 1;
            while (k + run < count && steps[k + run] == 0)
                ++run;
            RecordMoveRuns(ctx, xy + 2 * k, run);
            k += run;
            continue;
        }
        if (steps[k] < 0) {
            LiftPen(ctx);
        } else {
            if (rs.tool == 0)
                RecordToolSelect(1);
            if (widen < 0)
                widen = ExtentsAfterParse(rs) ? 0 : 1;
            LowerPen(ctx, tangentialOn, widen != 0);
        }
        ++k;
    }
}

void RecordMove3D(double x, double y, double z)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    if (!SanePoint(x, y, z))
        return;
    if (rs.importTransformActive)
        ApplyImportTransform(x, y);
    Append(ctx, ELEM_MOVE_AXES, x, y, z, 0, rs.penUp, rs.tool);
    if (!rs.penUp) {
        JobExtentBox& extents = ctx.job->extents;
        WidenXY(extents, x, y);
        Widen(z, extents.maxZ, extents.minZ);
    }
    rs.MovedTo(x, y, z, 0);
}

void RecordAxisMove(double x, double y, double z, double u, uint32_t axisMask)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    axisMask &= 0xF;
    if (!SanePoint(x, y, z) || (!std::isfinite(u) && !CheckImportCoordinate(u, "U")))
        return;
    if (rs.importTransformActive) {
        ApplyImportTransform(x, y);
        const int32_t rot = Param(P_NCDREHEN);
        const uint32_t xy = axisMask & (ELEM_AXIS_X | ELEM_AXIS_Y);
        if (rot != 0 && rot != 180 && (xy == ELEM_AXIS_X || xy == ELEM_AXIS_Y))
            axisMask ^= ELEM_AXIS_X | ELEM_AXIS_Y;
    }
    AppendInline(ctx, ELEM_MOVE_AXES | (axisMask << ELEM_AXIS_SHIFT), x, y, z, u, rs.penUp, rs.tool);
    rs.MovedTo(x, y, z, u);
}

void RecordAxisMoves(const double* xyzu, int count, uint32_t axisMask)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    JobModel& job = *ctx.job;
    // As RecordMoves2D takes its points: runs of points sane in any unit,
    // without a transform or the element dump, in storage taken at once;
    // anything else one point at a time.
    constexpr int kRun = 32;
    constexpr double kSaneInAnyUnit = IMPORT_COORDINATE_LIMIT_MM * 10.0;
    axisMask &= 0xF;
    const uint32_t kind = ELEM_MOVE_AXES | (axisMask << ELEM_AXIS_SHIFT);
    int k = 0;
    while (k < count && !ctx.abort) {
        int run = 0;
        if (!rs.importTransformActive && !rs.elementDump.IsOpen()) {
            const int most = count - k < kRun ? count - k : kRun;
            for (const double* p = xyzu + 4 * k; run < most; ++run, p += 4) {
                if (!(std::fabs(p[0]) <= kSaneInAnyUnit && std::fabs(p[1]) <= kSaneInAnyUnit &&
                      std::fabs(p[2]) <= kSaneInAnyUnit && std::isfinite(p[3])))
                    break;
            }
        }
        JobElement* e[kRun];
        if (run == 0 || !AllocJobElementRun(job, e, run)) {
            const double* p = xyzu + 4 * k;
            RecordAxisMove(p[0], p[1], p[2], p[3], axisMask);
            ++k;
            continue;
        }
        uint32_t full = kind;
        if (rs.penUp)
            full |= ELEM_FLAG_PEN_UP;
        if (job.coordinatesAbsolute)
            full |= ELEM_FLAG_ABSOLUTE;
        const int32_t tool = rs.tool;
        for (int i = 0; i < run; ++i) {
            const double* p = xyzu + 4 * (k + i);
            FillAppended(ctx, e[i], kind, full, DoubleValues{{p[0], p[1], p[2], p[3]}, {}}, tool);
        }
        const double* last = xyzu + 4 * (k + run - 1);
        rs.MovedTo(last[0], last[1], last[2], last[3]);
        k += run;
    }
}

void RecordWholeAxisMove(int32_t x, int32_t y, int32_t z, int32_t u, uint32_t axisMask)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    // Whole numbers are finite; within this bound they are sane in any unit.
    constexpr int32_t kSaneInAnyUnit = int32_t(IMPORT_COORDINATE_LIMIT_MM * 10.0);
    static_assert(kSaneInAnyUnit == IMPORT_COORDINATE_LIMIT_MM * 10.0, "the bound is whole");
    const auto sane = [](int32_t n) { return uint32_t(n) + uint32_t(kSaneInAnyUnit) <= 2 * uint32_t(kSaneInAnyUnit); };
    // The three answers are combined without a branch each: nearly every move is sane.
    if (rs.importTransformActive || !(int(sane(x)) & int(sane(y)) & int(sane(z)))) {
        RecordAxisMove(x, y, z, u, axisMask);
        return;
    }
    axisMask &= 0xF;
    AppendValues(ctx, ELEM_MOVE_AXES | (axisMask << ELEM_AXIS_SHIFT), WholeValues{{x, y, z, u}}, rs.penUp, rs.tool);
    rs.MovedTo(x, y, z, u);
}

void RecordArc(double cx, double cy, double cz, double sweep, int flag)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    if (flag == 0) {
        AppendValueless(ctx, ELEM_ARC_END, rs.penUp, rs.tool);
        return;
    }
    if (!SanePoint(cx, cy, cz) || !CheckImportCoordinate(std::isfinite(sweep) ? 0 : sweep, "arc"))
        return;
    if (rs.importTransformActive) {
        // The out-of-plane marker -1.0 is a slot value, not an offset.
        const bool keepX = cx == -1.0, keepY = cy == -1.0;
        double tx = cx, ty = cy;
        ApplyImportTransform(tx, ty);
        if (!keepX && !keepY) {
            cx = tx;
            cy = ty;
        }
        if ((Param(P_SPX) != 0) != (Param(P_SPY) != 0))
            sweep = -sweep;
    }
    Append(ctx, ELEM_ARC, cx, cy, cz, sweep, rs.penUp, rs.tool);
}

void RecordZeroPointSelect(double x, double y, double z, double u, int32_t n, int dataFlag)
{
    ImportContext& ctx = CurrentImport();
    if (!dataFlag) {
        Append(ctx, ELEM_ZERO_POINT, 0, 0, 0, 0, 1, n);
        return;
    }
    Append(ctx, ELEM_ZERO_POINT_DATA, x, y, z, u, 1, n);
    int32_t* const zeroPointExtents = ctx.job->zeroPointExtents;
    if (x != -1.0) {
        const int32_t t = TruncToInt32(x);
        if (t < zeroPointExtents[0]) zeroPointExtents[0] = t;
        if (t > zeroPointExtents[1]) zeroPointExtents[1] = t;
    }
    if (y != -1.0) {
        const int32_t t = TruncToInt32(y);
        if (t < zeroPointExtents[2]) zeroPointExtents[2] = t;
        if (t > zeroPointExtents[3]) zeroPointExtents[3] = t;
    }
}

void BeginSubprogram(int32_t n)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    JobModel& job = *ctx.job;
    if (n >= 0 && n < SUBPROGRAM_COUNT && (n == 0 || job.subprograms[n] == nullptr)) {
        if (job.recordingSubprogram == 0 && n != 0)
            rs.mainListTail = job.appendTail;
        else if (n == 0 && job.recordingSubprogram != 0)
            job.appendTail = rs.mainListTail;
        job.recordingSubprogram = n;
    }
    rs.tool = -1;
}

void RecordSubprogramCall(int32_t n)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    if (n >= 0 && n < SUBPROGRAM_COUNT)
        Append(ctx, ELEM_CALL_SUB, n, 0, 0, 0, 0, rs.tool);
}

void RecordWaitInput(int32_t n) { AppendValue(CurrentImport(), ELEM_WAIT_INPUT, n); }
void RecordDwell(double t) { AppendValue(CurrentImport(), ELEM_DWELL, t); }
void RecordHalt() { AppendValue(CurrentImport(), ELEM_HALT, 0); }
void RecordSync() { AppendValue(CurrentImport(), ELEM_SYNC, 0); }

void RecordCoordinateMode(int32_t v)
{
    ImportContext& ctx = CurrentImport();
    AppendValue(ctx, ELEM_COORD_MODE, v);
    ctx.job->coordinatesAbsolute = v != 0;
}

void RecordMacroCall(int32_t n)
{
    Append(CurrentImport(), ELEM_MACRO, n, 0, 0, 0, 0, 0);
}

void RecordSwitch(int32_t n)
{
    ImportContext& ctx = CurrentImport();
    if (n != 0)
        AppendValue(ctx, ELEM_SWITCH, n);
}

void RecordFeed(double a, double b, double c)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    Append(ctx, ELEM_FEED, a, b, c, 0, 0, rs.tool);
}

void RecordPower(int32_t v)
{
    ImportContext& ctx = CurrentImport();
    AppendValue(ctx, ELEM_POWER, v);
    if (v > ctx.job->maxPower)
        ctx.job->maxPower = v;
}

void RecordToolSelect(int32_t n)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    JobModel& job = *ctx.job;
    rs.tool = n;
    if (n >= 100) {
        job.toolUsed[0] = 1;
        job.viewToolUsed[0] = 1;
        job.viewToolCompile[0] = 1;
        rs.tool = 99;
    } else if (n > 0) {
        int32_t t = n;
        if (ctx.facts.controllerFamily == 4) {
            while (t > 2)
                t -= 2;
        } else {
            const int32_t count = ctx.facts.toolCount > 0 ? ctx.facts.toolCount : 10;
            while (t > count)
                t -= count;
        }
        rs.tool = t;
        if (t < JOB_TOOL_FLAGS) {
            job.toolUsed[t] = 1;
            job.viewToolUsed[t] = 1;
            job.viewToolCompile[t] = 1;
        }
    } else if (n == 0) {
        Append(ctx, ELEM_POWER, 0, 0, 0, 0, 1, 0);
    }
    rs.penUp = 1;
}

void RecordPenUp() { LiftPen(CurrentImport()); }

void RecordPenDown()
{
    ImportContext& ctx = CurrentImport();
    if (ctx.record.tool == 0)
        RecordToolSelect(1);
    LowerPen(ctx, [&] { return TangentialKnifeOn(ctx); }, !ExtentsAfterParse(ctx.record));
}

void RecordHole(double x, double y)
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    if (!SanePoint(x, y, 0)) {
        RecordPenDown();
        RecordPenUp();
        return;
    }
    // The usual hole: the pen up and a tool chosen before it, no element dump
    // and no tangential knife. Anything else, and a hole whose elements cannot
    // be taken at once, takes the three steps one by one.
    if (rs.penUp && rs.tool != 0 && !rs.elementDump.IsOpen() && !(ctx.facts.tangentialKnife && Param(P_SCHNENA) != 0))
        [[likely]] {
        double tx = x, ty = y;
        if (rs.importTransformActive)
            ApplyImportTransform(tx, ty);
        if (AppendHole(ctx, tx, ty, rs.tool)) [[likely]] {
            rs.MovedTo(tx, ty, 0, 0);
            if (!ExtentsAfterParse(rs))
                WidenXY(ctx.job->extents, tx, ty);
            rs.penUp = 1;
            return;
        }
    }
    RecordMove2D(x, y);
    RecordPenDown();
    RecordPenUp();
}

bool IsPenUp() { return CurrentImport().record.penUp != 0; }

bool ComputeJobExtents()
{
    ImportContext& ctx = CurrentImport();
    RecorderState& rs = ctx.record;
    JobModel& job = *ctx.job;
    const bool perAxis = Param(P_PRELLO) != 0;
    if (!rs.extentsCursor && TakeRunningExtents(rs.running, job, perAxis)) {
        if (Param(P_OEM) == 7) {
            job.extents.maxX = job.extents.maxY = 50000;
            job.extents.minX = job.extents.minY = -50000;
        }
        return true;
    }
    if (!rs.extentsCursor) {
        rs.extentsCursor = job.list;
        job.walkPosition[0] = job.walkPosition[1] = job.walkPosition[2] = 0;
        job.coordinatesAbsolute = 1;
        job.incrementalAxes = 0;
    }
    int32_t walked = 0;
    JobElement* e = rs.extentsCursor;
    while (e || job.subprogramDepth > 0) {
        if (!e) {
            e = LeaveSubprogram(job);
            continue;
        }
        if (++walked % 4000 == 0)
            RunJobMainTick();
        switch (e->type()) {
        case ELEM_COORD_MODE:
            job.coordinatesAbsolute = e->x == 1.0;
            job.incrementalAxes = TruncToInt32(e->x);
            break;
        case ELEM_CALL_SUB: {
            bool overflow = false;
            JobElement* head = EnterSubprogram(job, e, overflow);
            if (overflow) {
                ReportSubprogramNesting(e);
                ResetSubprogramWalk(job);
                rs.extentsCursor = nullptr;
                return false;
            }
            e = head;
            continue;
        }
        case ELEM_MOVE_XY:
        case ELEM_MOVE_AXES: {
            const double v[3] = {e->x, e->y, e->z};
            WalkMove(e->kind, v, nullptr, job.walkPosition,
                     IncrementalBits(perAxis, job.coordinatesAbsolute, job.incrementalAxes), job.extents);
            break;
        }
        default:
            break;
        }
        e = e->next;
    }
    rs.extentsCursor = nullptr;
    if (Param(P_OEM) == 7) {
        job.extents.maxX = job.extents.maxY = 50000;
        job.extents.minX = job.extents.minY = -50000;
    }
    return true;
}
