// A job: doubly linked lists of 32-byte elements (16 for an arc's end, which
// has no values), the main list and 101 subprogram lists, with the walk state
// shared by every walker that follows subprogram calls (JobModel). An import
// fills the model its context names; the GUI thread's own model is the loaded
// job, and a job read on a worker thread is swapped in whole
// (InstallJobModel), so the loaded job stays as it is until the new one is
// complete.
//
// An element keeps its links as 32-bit offsets from itself and its values as
// 32-bit decimal fixed-point numbers (q / 10000 by IEEE division reproduces
// every coordinate a decimal file gives, bit for bit); a value that is not
// such a number (-0.0, NaN, 0.1 + 0.2, a sweep in radians ...) goes to a
// table of doubles beside the elements and the element keeps its index. The
// field types below convert to and from pointers, doubles and ints, so
// `e = e->next`, `e->x += d` and `double v = e->x` read as they always did;
// they cannot be copied out of an element, because both codes only mean
// something at the element's own address. Elements therefore exist only in
// the model's storage (AllocJobElement).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
constexpr uint32_t ELEM_FLAG_PEN_UP = 0x8000u;  // the kind word is 16 bits

// Bits of an ELEM_COORD_MODE value that make single axes incremental (PRELLO).
constexpr int32_t COORD_INCR_X = 16;
constexpr int32_t COORD_INCR_Y = 32;
constexpr int32_t COORD_INCR_Z = 64;

struct JobElement;

namespace jobstore {
// Element storage: 2 MB slabs inside one reserved address range, so that any
// two elements are within reach of a 32-bit link in 16-byte units. The first
// 32 bytes of every slab are its header. An element is 32 bytes; one without
// values (an arc's end) is its first 16 bytes only, in slabs of such
// elements: its x, y, z and u are not there (HasJobValues).
constexpr uintptr_t kElementBytes = 32;
constexpr uintptr_t kValuelessBytes = 16;
constexpr uintptr_t kLinkUnit = 16;
constexpr uintptr_t kSlabBytes = uintptr_t(2) << 20;
// Codes from here up are fixed-point values (-187904.8192 to 214748.3647);
// the 2^28 codes below are the values that are not: the lower half indexes
// the spill table, the upper half holds scaled codes. Real jobs reach far
// beyond +-107374 file units (micrometre files do), so the fixed-point side
// takes most of the range.
constexpr int32_t kSpillEnd = INT32_MIN + (int32_t(1) << 28);
constexpr int32_t kScaledBegin = INT32_MIN + (int32_t(1) << 27);
constexpr uint32_t kSpillSlots = uint32_t(1) << 27;
constexpr double kFixedScale = 10000.0;

// How an importer makes a value from an integer n that it read: n divided by
// or multiplied with a step, then multiplied by two factors, each step
// rounded as the importer rounds it (a decimal inch times 25400, a drill word's
// digits times a power of ten, then the data unit). A value that one of its
// job's scales gives back bit for bit keeps a scaled code: 3 bits for the
// scale, 24 for n.
struct Scale {
    double step = 1.0;
    bool divide = false;
    double factor1 = 1.0, factor2 = 1.0;  // 1.0 multiplies exactly

    double Decode(int32_t n) const
    {
        double t = divide ? static_cast<double>(n) / step : static_cast<double>(n) * step;
        t *= factor1;
        t *= factor2;
        return t;
    }
    bool operator==(const Scale&) const = default;
};
constexpr int kScaleCount = 8;
constexpr int kScaledBits = 24;
constexpr int32_t kScaledLimit = int32_t(1) << (kScaledBits - 1);  // n in [-limit, limit)

// The fixed-point code of `v` when decoding it gives `v` back bit for bit
// (NaN and values out of range never do).
constexpr double kFixedLow = -1879048191.0, kFixedHigh = 2147483646.0;  // v * 10^4 strictly between
inline bool FixedCode(double v, int32_t& q)
{
    const double s = v * kFixedScale;
    const bool inRange = s > kFixedLow && s < kFixedHigh;
    const double c = inRange ? s : 0.0;
    q = static_cast<int32_t>(c < 0 ? c - 0.5 : c + 0.5);
    return inRange & (std::bit_cast<uint64_t>(static_cast<double>(q) / kFixedScale) ==
                      std::bit_cast<uint64_t>(v));
}

#if defined(__SSE2__)
// FixedCode of two values, one to each half of the registers: bit k of the
// result is set when value k has a code, which is then in q[k].
inline unsigned FixedCodePair(__m128d value, int32_t* q)
{
    const __m128d scale = _mm_set1_pd(kFixedScale);
    const __m128d s = _mm_mul_pd(value, scale);
    const __m128d inRange =
        _mm_and_pd(_mm_cmpgt_pd(s, _mm_set1_pd(kFixedLow)), _mm_cmplt_pd(s, _mm_set1_pd(kFixedHigh)));
    const __m128d c = _mm_and_pd(s, inRange);
    // Half away from zero, then truncated: c - 0.5 below zero, c + 0.5 from it up.
    const __m128d half = _mm_or_pd(_mm_and_pd(c, _mm_set1_pd(-0.0)), _mm_set1_pd(0.5));
    const __m128i code = _mm_cvttpd_epi32(_mm_add_pd(c, half));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(q), code);
    const __m128d back = _mm_div_pd(_mm_cvtepi32_pd(code), scale);
    const __m128i halves = _mm_cmpeq_epi32(_mm_castpd_si128(back), _mm_castpd_si128(value));
    const __m128i same = _mm_and_si128(halves, _mm_shuffle_epi32(halves, _MM_SHUFFLE(2, 3, 0, 1)));
    return unsigned(_mm_movemask_pd(_mm_and_pd(_mm_castsi128_pd(same), inRange)));
}
#endif

// FixedCode of four values at once, two to an instruction where the machine
// has SSE2 (the same operations, so the same codes): bit k of the result is
// set when v[k] has a code, which is then in q[k].
inline unsigned FixedCodes(const double v[4], int32_t q[4])
{
#if defined(__SSE2__)
    return FixedCodePair(_mm_loadu_pd(v), q) | FixedCodePair(_mm_loadu_pd(v + 2), q + 2) << 2;
#else
    unsigned fixed = 0;
    for (int k = 0; k < 4; ++k)
        fixed |= unsigned(FixedCode(v[k], q[k])) << k;
    return fixed;
#endif
}

// Whole numbers in this range have the fixed-point code n * 10^4 (the codes of
// kFixedLow and kFixedHigh bound them).
constexpr int32_t kWholeLow = -187904, kWholeHigh = 214748;

// What nearly every importer records: four whole numbers with fixed-point
// codes. When all four are such numbers (-0.0 is not), n[k] receives v[k] and
// q[k] its code, the code FixedCode gives; else false, and nothing is written.
inline bool WholeCodes(const double v[4], int32_t n[4], int32_t q[4])
{
#if defined(__SSE2__)
    const __m128d a = _mm_loadu_pd(v), b = _mm_loadu_pd(v + 2);
    const __m128i na = _mm_cvttpd_epi32(a), nb = _mm_cvttpd_epi32(b);
    // Converted back, a whole number gives its own bits again (NaN, infinities
    // and values beyond 32 bits come back as -2^31, -0.0 as +0.0).
    const __m128i sameA = _mm_cmpeq_epi32(_mm_castpd_si128(_mm_cvtepi32_pd(na)), _mm_castpd_si128(a));
    const __m128i sameB = _mm_cmpeq_epi32(_mm_castpd_si128(_mm_cvtepi32_pd(nb)), _mm_castpd_si128(b));
    const __m128i whole = _mm_unpacklo_epi64(na, nb);
    const __m128i inRange = _mm_and_si128(_mm_cmpgt_epi32(whole, _mm_set1_epi32(kWholeLow - 1)),
                                          _mm_cmplt_epi32(whole, _mm_set1_epi32(kWholeHigh + 1)));
    if (_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(sameA, sameB), inRange)) != 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(n), whole);
    // n * 10^4 is exact in a double, and so is its conversion.
    const __m128d scale = _mm_set1_pd(kFixedScale);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_mul_pd(a, scale)),
                                                                       _mm_cvttpd_epi32(_mm_mul_pd(b, scale))));
    return true;
#else
    int32_t w[4];
    for (int k = 0; k < 4; ++k) {
        if (!(v[k] >= kWholeLow && v[k] <= kWholeHigh))
            return false;
        w[k] = static_cast<int32_t>(v[k]);
        if (std::bit_cast<uint64_t>(static_cast<double>(w[k])) != std::bit_cast<uint64_t>(v[k]))
            return false;
    }
    for (int k = 0; k < 4; ++k) {
        n[k] = w[k];
        q[k] = w[k] * 10000;
    }
    return true;
#endif
}

// The element a link or the tool belongs to (they lie in its first 16 bytes).
inline uintptr_t ElementBase(const void* field)
{
    return reinterpret_cast<uintptr_t>(field) & ~(kLinkUnit - 1);
}
#ifdef KORVANT_CHECK_ELEMENT_VALUES
// Stops the program when `field` lies in a slab of elements without values:
// a value of such an element was read or written (builds for checking only).
void CheckValueField(const void* field);
#endif
double SpilledCoord(const void* field, int32_t code);
void SpillCoord(void* field, int32_t& code, double v);
int32_t SpilledTool(const void* field);
void SpillTool(void* field, int32_t t);
} // namespace jobstore

// A link to another element of the same model: null, or the distance in
// elements from this one.
class JobLink {
public:
    JobLink(const JobLink&) = delete;
    operator JobElement*() const
    {
        if (!m_offset)
            return nullptr;
        return reinterpret_cast<JobElement*>(jobstore::ElementBase(this) +
                                             static_cast<uintptr_t>(static_cast<intptr_t>(m_offset) *
                                                                    intptr_t(jobstore::kLinkUnit)));
    }
    JobElement* operator->() const { return *this; }
    JobLink& operator=(JobElement* e)
    {
        m_offset = e ? static_cast<int32_t>(
                           (static_cast<intptr_t>(reinterpret_cast<uintptr_t>(e)) -
                            static_cast<intptr_t>(jobstore::ElementBase(this))) /
                           intptr_t(jobstore::kLinkUnit))
                     : 0;
        return *this;
    }
    JobLink& operator=(const JobLink& o) { return *this = static_cast<JobElement*>(o); }

private:
    friend struct JobElement;
    JobLink() = default;
    int32_t m_offset;
};

// A coordinate or value: fixed-point where that is exact, else spilled.
class JobCoord {
public:
    JobCoord(const JobCoord&) = delete;
    operator double() const
    {
#ifdef KORVANT_CHECK_ELEMENT_VALUES
        jobstore::CheckValueField(this);
#endif
        if (m_code >= jobstore::kSpillEnd)
            return static_cast<double>(m_code) / jobstore::kFixedScale;
        return jobstore::SpilledCoord(this, m_code);
    }
    JobCoord& operator=(double v)
    {
#ifdef KORVANT_CHECK_ELEMENT_VALUES
        jobstore::CheckValueField(this);
#endif
        int32_t q;
        if (jobstore::FixedCode(v, q))
            m_code = q;
        else
            jobstore::SpillCoord(this, m_code, v);
        return *this;
    }
    JobCoord& operator=(const JobCoord& o) { return *this = static_cast<double>(o); }
    JobCoord& operator+=(double d) { return *this = static_cast<double>(*this) + d; }
    JobCoord& operator-=(double d) { return *this = static_cast<double>(*this) - d; }
    JobCoord& operator*=(double d) { return *this = static_cast<double>(*this) * d; }
    JobCoord& operator/=(double d) { return *this = static_cast<double>(*this) / d; }
    // The stored code, for tests of the storage.
    int32_t code() const
    {
#ifdef KORVANT_CHECK_ELEMENT_VALUES
        jobstore::CheckValueField(this);
#endif
        return m_code;
    }

private:
    friend struct JobElement;
    JobCoord() = default;
    int32_t m_code;
};

// The tool number: 16 bits, a value beyond them kept in the spill table.
class JobTool {
public:
    JobTool(const JobTool&) = delete;
    operator int32_t() const { return m_value != INT16_MIN ? m_value : jobstore::SpilledTool(this); }
    JobTool& operator=(int32_t t)
    {
        if (t > INT16_MIN && t <= INT16_MAX) {
            m_value = static_cast<int16_t>(t);
        } else {
            m_value = INT16_MIN;
            jobstore::SpillTool(this, t);
        }
        return *this;
    }
    JobTool& operator=(const JobTool& o) { return *this = static_cast<int32_t>(o); }

private:
    friend struct JobElement;
    JobTool() = default;
    int16_t m_value;
};

struct JobElement {
    uint16_t kind;       // type, axis mask, absolute and pen-up flags
    JobTool tool;        // pen/tool in force; the zero-point number for ELEM_ZERO_POINT
    int32_t sourceLine;  // import line counter when recorded
    JobLink next;
    JobLink prev;
    JobCoord x, y, z, u;  // coordinates in file units, or the element's values

    uint32_t type() const { return kind & ELEM_TYPE_MASK; }
    uint32_t axes() const { return (kind & ELEM_AXIS_MASK) >> ELEM_AXIS_SHIFT; }
    bool penUp() const { return (kind & ELEM_FLAG_PEN_UP) != 0; }
    bool absolute() const { return (kind & ELEM_FLAG_ABSOLUTE) != 0; }

    // Sets the four values at once: the recorder's path, where the four
    // exactness checks run side by side instead of one after the other, and
    // a value without a fixed-point code is checked once, not again.
    void SetValues(double vx, double vy, double vz, double vu)
    {
#ifdef KORVANT_CHECK_ELEMENT_VALUES
        jobstore::CheckValueField(&x);
#endif
        const double v[4] = {vx, vy, vz, vu};
        int32_t q[4];
        const unsigned fixed = jobstore::FixedCodes(v, q);
        if (fixed == 0xF) {
            x.m_code = q[0];
            y.m_code = q[1];
            z.m_code = q[2];
            u.m_code = q[3];
            return;
        }
        JobCoord* const c[4] = {&x, &y, &z, &u};
        for (int k = 0; k < 4; ++k) {
            if (fixed & (1u << k))
                c[k]->m_code = q[k];
            else
                jobstore::SpillCoord(c[k], c[k]->m_code, v[k]);
        }
    }
    // SetValues for four whole numbers with fixed-point codes (WholeCodes):
    // true, with the numbers in n[k]; false, with nothing set, for any other
    // values.
    bool SetWholeValues(const double v[4], int32_t n[4])
    {
#ifdef KORVANT_CHECK_ELEMENT_VALUES
        jobstore::CheckValueField(&x);
#endif
        int32_t q[4];
        if (!jobstore::WholeCodes(v, n, q))
            return false;
        x.m_code = q[0];
        y.m_code = q[1];
        z.m_code = q[2];
        u.m_code = q[3];
        return true;
    }
    // SetValues for four whole numbers: true when each has a fixed-point
    // code (then the values are set); false, with nothing set, otherwise.
    bool SetWholeValues(const int32_t n[4])
    {
#ifdef KORVANT_CHECK_ELEMENT_VALUES
        jobstore::CheckValueField(&x);
#endif
        constexpr uint32_t kLow = uint32_t(jobstore::kWholeLow);
        constexpr uint32_t kSpan = uint32_t(jobstore::kWholeHigh - jobstore::kWholeLow);
        if ((uint32_t(n[0]) - kLow > kSpan) | (uint32_t(n[1]) - kLow > kSpan) | (uint32_t(n[2]) - kLow > kSpan) |
            (uint32_t(n[3]) - kLow > kSpan))
            return false;
        x.m_code = n[0] * 10000;
        y.m_code = n[1] * 10000;
        z.m_code = n[2] * 10000;
        u.m_code = n[3] * 10000;
        return true;
    }
    // Gives this element the values of `o` by copying its codes, which mean
    // the same in any element of the job's storage unless one is a spill
    // slot (that element's own): then false, with nothing set.
    bool CopyValueCodes(const JobElement& o)
    {
#ifdef KORVANT_CHECK_ELEMENT_VALUES
        jobstore::CheckValueField(&x);
        jobstore::CheckValueField(&o.x);
#endif
        const int32_t cx = o.x.m_code, cy = o.y.m_code, cz = o.z.m_code, cu = o.u.m_code;
        if ((cx < jobstore::kScaledBegin) | (cy < jobstore::kScaledBegin) | (cz < jobstore::kScaledBegin) |
            (cu < jobstore::kScaledBegin))
            return false;
        x.m_code = cx;
        y.m_code = cy;
        z.m_code = cz;
        u.m_code = cu;
        return true;
    }
    // Links this element, new at the end of a list, after that list's last
    // element `tail`: both links span the same distance, and it is exact in
    // link units.
    void LinkAfter(JobElement* tail)
    {
        const intptr_t d = (reinterpret_cast<intptr_t>(this) - reinterpret_cast<intptr_t>(tail)) >> 4;
        static_assert(jobstore::kLinkUnit == 16, "the distance is counted in 16-byte units");
        prev.m_offset = static_cast<int32_t>(-d);
        tail->next.m_offset = static_cast<int32_t>(d);
    }
    // The kind word, tool and source line of an element as its first eight
    // bytes hold them (SetWholeMove), for a caller that gives many elements
    // the same three.
    static uint64_t HeadWord(uint16_t kindWord, int16_t toolNumber, int32_t line)
    {
        static_assert(std::endian::native == std::endian::little, "the fields lie lowest first");
        return uint64_t(kindWord) | uint64_t(uint16_t(toolNumber)) << 16 | uint64_t(uint32_t(line)) << 32;
    }
    // Gives this element, storage of the job's that need not be cleared,
    // every field at once: the kind word, tool (within 16 bits) and source
    // line of `head` (HeadWord), a move of the whole numbers x and y (each
    // with a fixed-point code, jobstore::kWholeLow to kWholeHigh), Z and U 0,
    // appended after `tail` (LinkAfter).
    void SetWholeMove(uint64_t head, int32_t vx, int32_t vy, JobElement* tail)
    {
#ifdef KORVANT_CHECK_ELEMENT_VALUES
        jobstore::CheckValueField(&x);
#endif
        std::memcpy(reinterpret_cast<char*>(this), &head, sizeof head);
        next.m_offset = 0;
        x.m_code = vx * 10000;
        y.m_code = vy * 10000;
        z.m_code = 0;
        u.m_code = 0;
        LinkAfter(tail);
    }
    // Copies the values (links, coordinates, tool), never the stored codes.
    JobElement& operator=(const JobElement& o)
    {
        kind = o.kind;
        tool = o.tool;
        sourceLine = o.sourceLine;
        next = o.next;
        prev = o.prev;
        x = o.x;
        y = o.y;
        z = o.z;
        u = o.u;
        return *this;
    }
    JobElement(const JobElement&) = delete;

private:
    friend JobElement* AllocJobElement();
    JobElement() = default;
};
static_assert(sizeof(JobElement) == jobstore::kElementBytes, "a job element is 32 bytes");
static_assert(offsetof(JobElement, tool) == 2 && offsetof(JobElement, sourceLine) == 4,
              "HeadWord gives the first eight bytes");

constexpr int SUBPROGRAM_COUNT = 101;  // subprogram numbers 0..100
constexpr int JOB_TOOL_FLAGS = 32;

// Walk state of every walker that follows subprogram calls.
struct SubprogramReturn {
    JobElement* callElement;
    int32_t subprogram;  // subprogram to resume
};

// The job's extents in file units. A maximum below its minimum: no extent.
constexpr double JOB_EXTENT_EMPTY = 999999999.0;
struct JobExtentBox {
    double maxX = -JOB_EXTENT_EMPTY, maxY = -JOB_EXTENT_EMPTY, minX = JOB_EXTENT_EMPTY, minY = JOB_EXTENT_EMPTY,
           maxZ = -JOB_EXTENT_EMPTY, minZ = JOB_EXTENT_EMPTY;
    double minRapidZ = JOB_EXTENT_EMPTY;  // lowest Z of pen-up travel
};

// Slabs of elements of one size.
struct ElementSlabs {
    std::vector<JobElement*> slabs;  // each slab's header
    size_t used = 0;                  // slots taken from the last slab, header included
    JobElement* freeList = nullptr;
    bool tailReturned = false;        // the last slab's pages beyond `used` went back to the system
};
// Element storage of one job: slabs of elements and of elements without
// values, their free lists and the table of values that are not
// fixed-point. Moving it moves the storage; destroying it releases the
// elements.
struct JobSpillStore;
struct ElementPool {
    ElementSlabs full;       // 32-byte elements
    ElementSlabs valueless;  // 16-byte elements without values
    JobSpillStore* spill = nullptr;   // values that are not fixed-point; stays where it is while the pool lives
    ElementPool() = default;
    ElementPool(ElementPool&& o) noexcept;
    ElementPool& operator=(ElementPool&& o) noexcept;
    ElementPool(const ElementPool&) = delete;
    ElementPool& operator=(const ElementPool&) = delete;
    ~ElementPool();
};

// A whole job: the main list and the subprogram lists, the state of the walk
// over them, extents, tool flags and the element storage they live in. An
// import fills the model its context names (ImportContext::job); each thread
// has one of its own (ThreadJob), and the GUI thread's is the loaded job,
// which walkers, the run and the passes on the loaded job work on.
struct JobModel {
    JobElement* list = nullptr;                         // head of the main list, null = no job
    JobElement* subprograms[SUBPROGRAM_COUNT] = {};     // list 0 never receives elements
    int32_t recordingSubprogram = 0;  // list receiving appends (0 = main); the walk's current list
    JobElement* appendTail = nullptr;  // last element of the list being recorded
    // Changes other than appends at a list's end: inserts, unlinks, clears and
    // passes that rewrite stored elements (NoteJobEdited). Extents kept while
    // recording hold only while it stands still.
    uint32_t edits = 0;
    int32_t elementCount = 0;  // appended since PrepareImport, less removed ones
    SubprogramReturn returnStack[SUBPROGRAM_COUNT] = {};
    int32_t subprogramDepth = 0;
    uint8_t coordinatesAbsolute = 1;
    int32_t incrementalAxes = 0;
    int32_t walkPosition[4] = {};  // X, Y, Z, U reached by the walk, file units
    JobExtentBox extents;
    int32_t zeroPointExtents[4] = {};  // min X, max X, min Y, max Y of zero-point data
    uint8_t toolUsed[JOB_TOOL_FLAGS] = {};  // 1..30 tools, 0 = tool 100 or more
    int32_t maxPower = 0;                   // largest ELEM_POWER value recorded
    // The view's copies that the recorder keeps in step: tool-used flags and
    // the per-tool "compile this display list" flags (read by the preview and
    // the tool buttons).
    uint8_t viewToolUsed[JOB_TOOL_FLAGS] = {};
    uint8_t viewToolCompile[JOB_TOOL_FLAGS] = {};
    ElementPool pool;

    JobModel() = default;
    JobModel(JobModel&&) noexcept = default;
    JobModel& operator=(JobModel&&) noexcept = default;
    JobModel(const JobModel&) = delete;
    JobModel& operator=(const JobModel&) = delete;
};

// This thread's own job (the GUI thread's: the loaded job).
JobModel& ThreadJob();

// The parts of this thread's job that the walkers, the run and the windows
// use most, under their own names (the others: ThreadJob().member).
extern thread_local JobElement*& JobList;
extern thread_local JobElement* (&SubprogramLists)[SUBPROGRAM_COUNT];
extern thread_local JobExtentBox& JobExtents;
extern thread_local uint8_t (&ToolUsedInJob)[JOB_TOOL_FLAGS];

// Enters the subprogram that `call` (an ELEM_CALL_SUB) names: pushes the
// return entry, sets the job's recording subprogram and returns the head of
// the called list (null for an empty list or subprogram 0). When the stack is
// full nothing is pushed, `overflow` is set and null is returned: the caller
// ends the walk as a job error.
JobElement* EnterSubprogram(JobModel& job, JobElement* call, bool& overflow);
inline JobElement* EnterSubprogram(JobElement* call, bool& overflow)
{
    return EnterSubprogram(ThreadJob(), call, overflow);
}
// Leaves the innermost subprogram: pops the return entry, restores the
// recording subprogram and returns the element after the call (may be null,
// the caller then leaves the next level). Null with depth 0 does nothing.
JobElement* LeaveSubprogram(JobModel& job);
inline JobElement* LeaveSubprogram() { return LeaveSubprogram(ThreadJob()); }
// Clears the return stack and the depth (not the recording subprogram).
void ResetSubprogramWalk(JobModel& job);
inline void ResetSubprogramWalk() { ResetSubprogramWalk(ThreadJob()); }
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

inline void ResetJobExtents(JobModel& job) { job.extents = JobExtentBox{}; }  // maxima -999999999, minima +999999999
inline void ResetJobExtents() { ResetJobExtents(ThreadJob()); }
bool JobExtentsEmpty(const JobModel& job);  // all six still at their initial values
inline bool JobExtentsEmpty() { return JobExtentsEmpty(ThreadJob()); }

bool IsToolUsedInJob(int n);  // of this thread's job

// Element storage. Elements come from the job's pool; passes that insert
// elements take them here and give removed ones back.
// A new element is cleared: no links, kind 0, every value 0.
JobElement* AllocJobElement(JobModel& job);  // null when memory is exhausted (no message)
inline JobElement* AllocJobElement() { return AllocJobElement(ThreadJob()); }
// AllocJobElement for a caller that takes one element after another (the
// recorder): while the last slab has room and no element was given back, the
// next slot is taken here without a call; otherwise AllocJobElement.
inline JobElement* AllocNextJobElement(JobModel& job)
{
    ElementSlabs& s = job.pool.full;
    constexpr size_t kSlots = jobstore::kSlabBytes / jobstore::kElementBytes;
    // No slab yet (used 0) and a full slab both fail the one comparison.
    if (!s.freeList && s.used - 1 < kSlots - 1) [[likely]] {
        char* const e = reinterpret_cast<char*>(s.slabs.back()) + s.used++ * jobstore::kElementBytes;
        __builtin_prefetch(e + 512, 1);
        std::memset(e, 0, jobstore::kElementBytes);  // cleared, as AllocJobElement gives it
        return reinterpret_cast<JobElement*>(e);
    }
    return AllocJobElement(job);
}
// The slots of the last slab that AllocNextJobElement would give one after
// another without a call, for a caller that fills them itself (every field:
// they are not cleared): [next, end), empty where that caller must call
// AllocJobElement. Nothing else takes elements of the job until CloseJobSlots
// records how far `next` went.
struct JobSlotRun {
    char* next;
    char* end;
};
inline JobSlotRun OpenJobSlots(JobModel& job)
{
    ElementSlabs& s = job.pool.full;
    constexpr size_t kSlots = jobstore::kSlabBytes / jobstore::kElementBytes;
    if (s.freeList || s.slabs.empty() || s.used >= kSlots)
        return {nullptr, nullptr};
    char* const slab = reinterpret_cast<char*>(s.slabs.back());
    return {slab + s.used * jobstore::kElementBytes, slab + jobstore::kSlabBytes};
}
inline void CloseJobSlots(JobModel& job, const JobSlotRun& run)
{
    ElementSlabs& s = job.pool.full;
    if (run.end)
        s.used = static_cast<size_t>(run.next - (run.end - jobstore::kSlabBytes)) / jobstore::kElementBytes;
}
// An element without values (the recorder's arc ends, whose values are all
// zero): half the storage, cleared, and its x, y, z and u are not there, so
// they must never be read or written; an element's kind never changes to or
// from such a kind in place. Null when memory is exhausted (no message).
JobElement* AllocValuelessJobElement(JobModel& job);
// False for an element taken by AllocValuelessJobElement: it has no values.
bool HasJobValues(const JobElement* e);
// `n` cleared elements at once, where AllocJobElement would give these same
// ones one call after another without getting new storage (they then lie in
// a row): true with them in out[0..n-1]; false, with none taken, otherwise.
bool AllocJobElementRun(JobModel& job, JobElement** out, int n);
inline bool AllocJobElementRun(JobElement** out, int n) { return AllocJobElementRun(ThreadJob(), out, n); }
void FreeJobElement(JobModel& job, JobElement* e);  // e must already be unlinked
inline void FreeJobElement(JobElement* e) { FreeJobElement(ThreadJob(), e); }
// Links `e` after `pos` in the job's list whose head is `head` (pos null: as new head).
void InsertJobElementAfter(JobModel& job, JobElement*& head, JobElement* pos, JobElement* e);
inline void InsertJobElementAfter(JobElement*& head, JobElement* pos, JobElement* e)
{
    InsertJobElementAfter(ThreadJob(), head, pos, e);
}
// Unlinks `e` from the job's list whose head is `head`, keeping the append tail valid.
void UnlinkJobElement(JobModel& job, JobElement*& head, JobElement* e);
inline void UnlinkJobElement(JobElement*& head, JobElement* e) { UnlinkJobElement(ThreadJob(), head, e); }
// Counts a change of the job other than an append at a list's end.
inline void NoteJobEdited(JobModel& job) { ++job.edits; }
inline void NoteJobEdited() { NoteJobEdited(ThreadJob()); }
// Head pointer of list n: 0 the main list, 1..100 a subprogram list.
JobElement*& JobListHead(JobModel& job, int n);
inline JobElement*& JobListHead(int n) { return JobListHead(ThreadJob(), n); }

// Releases every element of the main and all subprogram lists and resets the
// list heads, the tail, the count and the walk stack.
void ClearJobLists(JobModel& job);
inline void ClearJobLists() { ClearJobLists(ThreadJob()); }

namespace jobstore {
// Makes `s` one of the scales of the job (an importer calls it for the ways
// it makes values, before recording them); false when the job has all its
// scales already. Scales go with the job's storage when it is cleared.
bool UseScale(JobModel& job, const Scale& s);
inline bool UseScale(const Scale& s) { return UseScale(ThreadJob(), s); }
} // namespace jobstore

// Bytes a job holds: its slabs (the last one up to the page its last element
// is in, once the rest went back) and its spill table (for the memory
// benchmark).
uint64_t JobPoolBytes(const JobModel& job);
inline uint64_t JobPoolBytes() { return JobPoolBytes(ThreadJob()); }
// Storage released by earlier jobs and kept for the next one (slabs whose
// pages are still in memory).
uint64_t JobPoolKeptBytes();
// Gives the pages of that storage back to the system (its addresses stay
// reserved for later jobs). The window does so once a job read in the
// background is in place: the job it replaced would otherwise stay resident
// beside it until the next load.
void ReturnKeptJobStorage();
// Whether a growing job has a thread commit its next storage ahead of the
// importer. The thread only gains while a core stands idle beside the import;
// on a busy machine it takes turns with the import instead. The program warms
// always (`On`, the default); a short process that reads one file and ends
// (the import tools) warms only while the machine has a core to spare
// (`WhenCoreIdle`: fewer runnable threads than cores, asked at every slab the
// job grows into); `Off` never, and returns once no slab is being warmed.
// `coreIdle` replaces that question (tests).
enum class JobStorageWarming { Off, WhenCoreIdle, On };
// How many elements the job now growing is expected to hold in the end (an
// importer's guess from the file's size; 0: not known, as after
// ClearJobLists): storage is warmed ahead up to that and no further, unless
// the job grows past it.
void ExpectJobElements(const JobModel& job, uint64_t elements);
// The same guess from the size of the job file open as `file`: one element
// for every `bytesPerElement` bytes of it; nothing where its size is unknown.
void ExpectJobElementsOfFile(const JobModel& job, std::FILE* file, uint64_t bytesPerElement);
void SetJobStorageWarmAhead(JobStorageWarming mode, bool (*coreIdle)() = nullptr);

// Elements for a list built by hand (tests, benchmarks, the fuzz targets) in
// storage of their own: they stay whatever happens to the thread's job and
// go when the block goes. Linking them is the caller's part.
class JobElementBlock {
public:
    explicit JobElementBlock(size_t count = 0);
    JobElement& Add();  // a cleared element; throws std::bad_alloc when memory is exhausted
    JobElement& operator[](size_t i) const { return *m_elements[i]; }
    JobElement* data() const { return m_elements.empty() ? nullptr : m_elements.front(); }
    size_t size() const { return m_elements.size(); }
    bool empty() const { return m_elements.empty(); }

private:
    ElementPool m_pool;
    std::vector<JobElement*> m_elements;
};

// A job an import has completed: the pages of its last slab that no element
// uses go back to the system.
void FinishJobModel(JobModel& m);
// Moves this thread's job into the returned model (finished) and leaves the
// thread with an empty job.
JobModel TakeJobModel();
// Makes `m` this thread's job; the job it replaces goes into `m` (and is
// released with it).
void InstallJobModel(JobModel& m);

// The main tick that long loops run every few thousand elements so that the
// link and the program modes keep running (the views' JobMainTick).
void RunJobMainTick();
