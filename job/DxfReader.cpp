// DXF reader: a batch of groups per call. Values of the entity being read go
// into the group table; an entity of the drawing itself is drawn as soon as it
// ends while no INSERT came before it, every other entity of interest is kept
// in memory until the end of the drawing, when the output pass (DxfEmit.cpp)
// records the rest of the job.
#include <algorithm>
#include "ImportContext.h"
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

#include "DxfImport.h"
#include "ExactPow10.h"
#include "ImportHost.h"
#include "JobImport.h"
#include "TextNumber.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "core/ParamTable.h"
#include "core/Units.h"

namespace {

constexpr int kLineSize = 300;

double& G(DxfState& r, int code) { return r.groupValues[code]; }

inline void MarkSeen(DxfState& r, int code) { r.seen[code >> 6] |= uint64_t(1) << (code & 63); }
inline bool Seen(DxfState& r, int code) { return (r.seen[code >> 6] >> (code & 63)) & 1; }

// The trace is written a page at a time: a call of stdio per entity cost
// more than reading the entity, and a larger buffer costs more in new pages
// of memory than it saves in writes.
constexpr size_t kTracePiece = 4096;

void FlushTrace(DxfState& r)
{
    if (r.trace && !r.traceText.empty())
        std::fwrite(r.traceText.data(), 1, r.traceText.size(), r.trace);
    r.traceText.clear();
}

void Trace(DxfState& r, std::string_view text)
{
    if (r.trace) {
        if (r.traceText.size() + text.size() > kTracePiece)
            FlushTrace(r);
        r.traceText.append(text);
    }
}

void Trace2(DxfState& r, const char* prefix, const std::string& name)
{
    if (r.trace) {
        Trace(r, prefix);
        // As written before: up to a zero byte of the name.
        Trace(r, name.c_str());
        Trace(r, "\n");
    }
}

// Group code: optional sign and decimal digits; anything else reads as 0.
int32_t ParseCode(std::string_view t)
{
    const char* s = t.data();
    const char* end = s + t.size();
    bool neg = false;
    if (s < end && (*s == '-' || *s == '+'))
        neg = *s++ == '-';
    int64_t v = 0;
    while (s < end && *s >= '0' && *s <= '9') {
        v = v * 10 + (*s++ - '0');
        if (v > 1000000000)
            break;
    }
    return static_cast<int32_t>(neg ? -v : v);
}

// A value that must be one number as a whole: false for text that is none,
// has more after its number, or is beyond a double. The usual short forms are
// converted exactly without strtod: an integer mantissa of at most 15 digits
// divided or multiplied by an exact power of ten is one correctly rounded
// operation, so equal texts and equal values always agree.
bool ParseWholeNumber(std::string_view t, double& out)
{
    const char* p = t.data();
    const char* end = p + t.size();
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+'))
        neg = *p++ == '-';
    uint64_t mant = 0;
    int digits = 0, fraction = 0;
    bool anyDigit = false;
    while (p < end && *p >= '0' && *p <= '9') {
        mant = mant * 10 + uint64_t(*p++ - '0');
        digits += mant != 0;
        anyDigit = true;
    }
    if (p < end && *p == '.') {
        ++p;
        while (p < end && *p >= '0' && *p <= '9') {
            mant = mant * 10 + uint64_t(*p++ - '0');
            digits += mant != 0;
            ++fraction;
            anyDigit = true;
        }
    }
    if (anyDigit && p == end && digits <= 18) {
        while (fraction > 0 && mant % 10 == 0) {
            mant /= 10;
            --fraction;
            --digits;
        }
        if (digits <= 15 && fraction <= 22) {
            const double v = fraction ? double(mant) / kExactPow10[fraction] : double(mant);
            out = neg ? -v : v;
            return true;
        }
    }
    char buf[320];
    if (t.empty() || t.size() >= sizeof buf)
        return false;
    std::memcpy(buf, t.data(), t.size());
    buf[t.size()] = 0;
    const char* q = buf;
    while (*q == ' ' || (*q >= '\t' && *q <= '\r'))
        ++q;
    double v = 0;
    if (!ParseTextNumber(q, buf + t.size(), v) || q != buf + t.size() || !std::isfinite(v))
        return false;
    out = v;
    return true;
}

// Decimal number as strtod reads it (text that is no number reads as 0).
double ParseLongNumber(std::string_view t)
{
    double v;
    if (ParseWholeNumber(t, v))
        return v;
    char buf[320];
    const size_t n = std::min(t.size(), sizeof buf - 1);
    if (n)  // an empty value may have no storage at all
        std::memcpy(buf, t.data(), n);
    buf[n] = 0;
    v = ReadTextNumberPrefix(buf);
    return std::isfinite(v) ? v : 0.0;
}

} // namespace

// The form nearly every value of a drawing has, at most 15 digits with an
// optional sign and point, straight; the rest as above. With so few digits
// the mantissa and the power of ten are exact, and the quotient is the one
// correctly rounded value of the text, whatever trailing zeros it has.
double DxfNumber(std::string_view t)
{
    const char* p = t.data();
    const char* const end = p + t.size();
    bool neg = false;
    if (p < end && (*p == '-' || *p == '+'))
        neg = *p++ == '-';
    const char* const first = p;
    uint64_t mant = 0;
    while (p < end && static_cast<unsigned>(*p - '0') < 10)
        mant = mant * 10 + static_cast<unsigned>(*p++ - '0');
    const int whole = static_cast<int>(p - first);
    int fraction = 0;
    if (p < end && *p == '.') {
        const char* const f = ++p;
        while (p < end && static_cast<unsigned>(*p - '0') < 10)
            mant = mant * 10 + static_cast<unsigned>(*p++ - '0');
        fraction = static_cast<int>(p - f);
    }
    if (p != end || whole + fraction == 0 || whole + fraction > 15)
        return ParseLongNumber(t);
    const double v = fraction ? double(mant) / kExactPow10[fraction] : double(mant);
    return neg ? -v : v;
}

namespace {
// Computed as DxfNumber computes the same digits.
inline double GroupNumber(const DxfGroupText& g)
{
    if (!g.hasDigits)
        return DxfNumber(g.value);
    const double v = g.fraction ? double(g.digits) / kExactPow10[g.fraction] : double(g.digits);
    return g.negative ? -v : v;
}
} // namespace

double DxfGroupNumber(const DxfGroupText& g) { return GroupNumber(g); }

namespace {

constexpr bool IsDigit(char c) { return static_cast<unsigned>(c - '0') < 10; }

// Characters a line loses at its end: the CR of a CR LF line end, blanks, tabs.
constexpr bool IsTrailingBlank(char c) { return c == ' ' || c == '\r' || c == '\t'; }

// A line the line readers would not hand over whole (from `line` to its line
// feed at `lf`): longer than they take without its CR LF.
bool LineTooLong(const char* line, const char* lf)
{
    size_t n = size_t(lf - line);
    if (n > 0 && lf[-1] == '\r')
        --n;
    return n > size_t(kLineSize - 1);
}

// ScanDxfGroup, kept in the reading loop: a group costs little more than the
// call would.
[[gnu::always_inline]] inline const char* ScanGroup(const char* p, const char* const end, DxfGroupText& g)
{
    // The code line. Every loop here stops at a line feed or a zero byte, so
    // at *end at the latest.
    const char* s = p;
    while (*s == ' ')
        ++s;
    const char* const codeDigits = s;
    uint32_t code = 0;
    while (IsDigit(*s))
        code = code * 10 + static_cast<unsigned>(*s++ - '0');
    if (s == codeDigits || s - codeDigits > 9)
        return nullptr;  // signed, empty, no number or too long: as ParseCode reads it
    if (*s != '\n') {
        while (IsTrailingBlank(*s))
            ++s;
        if (*s != '\n')
            return nullptr;
    }
    if (s >= end || (s - p > kLineSize - 1 && LineTooLong(p, s)))
        return nullptr;

    // The value line: its digits are read on the way to its end, in the form
    // DxfNumber takes straight.
    const char* const line = s + 1;
    const char* t = line;
    while (*t == ' ')
        ++t;
    const char* const value = t;
    bool negative = false;
    if (*t == '-' || *t == '+')
        negative = *t++ == '-';
    const char* const whole = t;
    uint64_t digits = 0;
    while (IsDigit(*t))
        digits = digits * 10 + static_cast<unsigned>(*t++ - '0');
    int32_t digitCount = static_cast<int32_t>(t - whole);
    int32_t fraction = 0;
    if (*t == '.') {
        const char* const f = ++t;
        while (IsDigit(*t))
            digits = digits * 10 + static_cast<unsigned>(*t++ - '0');
        fraction = static_cast<int32_t>(t - f);
        digitCount += fraction;
    }
    const char* const numberEnd = t;
    // Values are short: a scan costs less than a call of memchr.
    const char* lf = t;
    while (*lf != '\n' && *lf != 0)
        ++lf;
    if (lf >= end || (lf - line > kLineSize - 1 && LineTooLong(line, lf)))
        return nullptr;
    const char* valueEnd = lf;
    if (lf != numberEnd)
        while (valueEnd > value && IsTrailingBlank(valueEnd[-1]))
            --valueEnd;
    g.code = static_cast<int32_t>(code);
    g.value = std::string_view(value, size_t(valueEnd - value));
    g.hasDigits = numberEnd == valueEnd && digitCount > 0 && digitCount <= 15;
    g.negative = negative;
    g.fraction = fraction;
    g.digits = digits;
    return lf + 1;
}

} // namespace

const char* ScanDxfGroup(const char* p, const char* const end, DxfGroupText& g) { return ScanGroup(p, end, g); }

namespace {

struct KeywordEntry {
    std::string_view word;
    DxfKeyword number;
};
constexpr KeywordEntry kKeywords[] = {
    {"SECTION", DXF_SECTION}, {"ENDSEC", DXF_ENDSEC},     {"EOF", DXF_EOF},
    {"LINE", DXF_LINE},       {"ARC", DXF_ARC},           {"CIRCLE", DXF_CIRCLE},
    {"BLOCK", DXF_BLOCK},     {"ENDBLK", DXF_ENDBLK},     {"TABLE", DXF_TABLE},
    {"ENDTAB", DXF_ENDTAB},   {"INSERT", DXF_INSERT},     {"LAYER", DXF_LAYER},
    {"TEXT", DXF_TEXT},       {"POINT", DXF_POINT},       {"ATTDEF", DXF_ATTDEF},
    {"POLYLINE", DXF_POLYLINE}, {"VERTEX", DXF_VERTEX},   {"SEQEND", DXF_SEQEND},
    {"SPLINE", DXF_SPLINE},   {"LWPOLYLINE", DXF_LWPOLYLINE}, {"ELLIPSE", DXF_ELLIPSE},
    {"HATCH", DXF_HATCH},
};
constexpr int kKeywordCount = static_cast<int>(sizeof kKeywords / sizeof kKeywords[0]);

// The keywords by their first letter, so that a value is compared with the
// few that could match.
struct KeywordsByLetter {
    static constexpr int kSlots = 6;
    int8_t entry[26][kSlots];
    constexpr KeywordsByLetter() : entry()
    {
        for (auto& row : entry)
            for (int8_t& e : row)
                e = -1;
        for (int i = 0; i < kKeywordCount; ++i) {
            int8_t* row = entry[kKeywords[i].word[0] - 'A'];
            int k = 0;
            while (row[k] >= 0)
                ++k;
            row[k] = static_cast<int8_t>(i);
        }
    }
};
constexpr KeywordsByLetter kKeywordsByLetter;

DxfKeyword KeywordNumber(std::string_view v)
{
    if (v.empty())
        return DXF_OTHER;
    const unsigned letter = static_cast<unsigned char>(v[0]) - 'A';
    if (letter >= 26)
        return DXF_OTHER;
    for (const int8_t i : kKeywordsByLetter.entry[letter]) {
        if (i < 0)
            break;
        if (kKeywords[i].word == v)
            return kKeywords[i].number;
    }
    return DXF_OTHER;
}

DxfSection SectionNumber(std::string_view v)
{
    static constexpr std::string_view kNames[] = {"HEADER", "TABLES", "BLOCKS", "ENTITIES", "CLASSES"};
    for (int i = 0; i < 5; ++i)
        if (v == kNames[i])
            return static_cast<DxfSection>(i);
    return DXF_SEC_OTHER;
}

// The trace line of a drawn entity.
std::string_view KeywordLine(int32_t k)
{
    switch (k) {
    case DXF_LINE: return "LINE\n";
    case DXF_ARC: return "ARC\n";
    case DXF_CIRCLE: return "CIRCLE\n";
    case DXF_POINT: return "POINT\n";
    case DXF_POLYLINE: return "POLYLINE\n";
    case DXF_VERTEX: return "VERTEX\n";
    case DXF_SEQEND: return "SEQEND\n";
    case DXF_SPLINE: return "SPLINE\n";
    case DXF_LWPOLYLINE: return "LWPOLYLINE\n";
    case DXF_ELLIPSE: return "ELLIPSE\n";
    default: return "\n";
    }
}

bool IsStoredGeometry(int32_t k)
{
    switch (k) {
    case DXF_LINE: case DXF_ARC: case DXF_CIRCLE: case DXF_POINT: case DXF_POLYLINE:
    case DXF_VERTEX: case DXF_SEQEND: case DXF_SPLINE: case DXF_LWPOLYLINE: case DXF_ELLIPSE:
        return true;
    default:
        return false;
    }
}

void DiscardPendingVertices(DxfState& r)
{
    r.drawing.vertices.truncate(r.pendingVertexStart);
    r.pendingKnots.clear();
    r.pendingWeights.clear();
}

// The values of one point share a vertex record; a code the current record
// already holds starts the next point.
void AddDxfVertexValue(DxfState& r, int code, double value)
{
    uint32_t flag;
    switch (code) {
    case 10: flag = DXF_VX_X; break;
    case 20: flag = DXF_VX_Y; break;
    case 30: flag = DXF_VX_Z; break;
    case 42: flag = DXF_VX_BULGE; break;
    case 11: flag = DXF_VX_X2; break;
    case 21: flag = DXF_VX_Y2; break;
    default: flag = DXF_VX_Z2; break;
    }
    auto& vs = r.drawing.vertices;
    if (vs.size() == r.pendingVertexStart || (vs.back().flags & flag))
        vs.push_back(DxfVertex{});
    DxfVertex& v = vs.back();
    switch (code) {
    case 10: v.x = value; break;
    case 20: v.y = value; break;
    case 30: v.z = value; break;
    case 42: v.bulge = value; break;
    case 11: v.x2 = value; break;
    case 21: v.y2 = value; break;
    default: v.z2 = value; break;
    }
    v.flags |= flag;
}

// The pending name is consumed. Block 0 (the drawing) is not found by name, so
// a block that happens to be called "ENTITIES" stays a block of its own.
void SelectDxfBlock(DxfState& r, double baseX, double baseY)
{
    const std::string name = r.hasPendingName ? r.pendingName : std::string();
    r.hasPendingName = false;
    auto it = r.drawing.blockIndex.find(name);
    if (it != r.drawing.blockIndex.end()) {
        r.drawing.currentBlock = it->second;
    } else {
        r.drawing.currentBlock = static_cast<int32_t>(r.drawing.blocks.size());
        r.drawing.blocks.push_back(DxfBlock{name, 0, 0, {}});
        r.drawing.blockIndex.emplace(name, r.drawing.currentBlock);
    }
    r.drawing.blocks[r.drawing.currentBlock].baseX = baseX;
    r.drawing.blocks[r.drawing.currentBlock].baseY = baseY;
    // The block record's own point is its base point, not a vertex.
    DiscardPendingVertices(r);
}

double SeenOr(DxfState& r, int code, double absent) { return Seen(r, code) ? G(r, code) : absent; }

void CloseTrace(DxfState& r)
{
    if (r.trace) {
        FlushTrace(r);
        std::fclose(r.trace);
        r.trace = nullptr;
    }
    r.traceText.clear();
}

void CreateTrace(DxfState& r)
{
    CloseTrace(r);
    r.trace = CreateTraceFile(ProgramFilePath("DXFLOG"));
    if (r.trace) {
        // Written in whole pieces: stdio's own buffer would only copy them.
        std::setvbuf(r.trace, nullptr, _IONBF, 0);
        r.traceText.reserve(kTracePiece);
        Trace(r, "Korvant DXF import\n");
        Trace(r, CurrentImport().facts.jobFileName.c_str());
        Trace(r, "\n\n");
    }
}

// The frame of the current entity's extrusion at `elevation`: -1 for the
// world's own, else its index among the drawing's frames (the last one again
// where the entity shares it, as the entities of one tilted face do).
int32_t EntityFrame(DxfState& r, double elevation)
{
    DxfOcs frame;
    if (!DxfFrameOf(r.extrusion, elevation, frame))
        return -1;
    std::vector<DxfOcs>& frames = r.drawing.frames;
    if (!frames.empty()) {
        const DxfOcs& last = frames.back();
        if (std::memcmp(last.normal, frame.normal, sizeof frame.normal) == 0 && last.elevation == frame.elevation)
            return static_cast<int32_t>(frames.size() - 1);
    }
    frames.push_back(frame);
    return static_cast<int32_t>(frames.size() - 1);
}

// Columns or rows of an INSERT: whole, at least one.
int32_t CopyCount(double v)
{
    if (!(v >= 1))
        return 1;
    return v >= 2147483647.0 ? INT32_MAX : static_cast<int32_t>(v);
}

void StoreDxfEntity(DxfState& r)
{
    // Every member is given its value here: clearing the entity as a block
    // of bytes cost more than the few stores.
    DxfEntity e;
    e.type = static_cast<int32_t>(G(r, 0));
    e.layer = TruncToInt32(G(r, 8));
    e.colour = TruncToInt32(G(r, 62));
    e.sourceLine = r.entityLine;
    e.blockName = -1;
    e.ocs = -1;
    e.radius = e.startParameter = e.endParameter = 0;
    e.startAngle = e.endAngle = 0;
    e.flags = e.degree = e.controlCount = e.fitCount = 0;
    e.vertexCount = -1;
    e.scaleX = e.scaleY = 1;
    e.rotation = 0;
    e.columns = e.rows = 1;
    e.columnSpacing = e.rowSpacing = 0;
    e.firstKnot = e.knotTotal = e.firstWeight = e.weightTotal = 0;
    const auto nv = static_cast<uint32_t>(r.drawing.vertices.size());
    e.firstVertex = r.pendingVertexStart;
    e.vertexTotal = nv - r.pendingVertexStart;
    r.pendingVertexStart = nv;
    const size_t framesBefore = r.drawing.frames.size();
    switch (e.type) {
    case DXF_ARC:
        e.startAngle = G(r, 50);
        e.endAngle = G(r, 51);
        [[fallthrough]];
    case DXF_CIRCLE:
        e.radius = G(r, 40);
        e.ocs = EntityFrame(r, SeenOr(r, 30, 0));
        break;
    case DXF_ELLIPSE:
        e.radius = G(r, 40);
        e.startParameter = SeenOr(r, 41, 0);
        e.endParameter = SeenOr(r, 42, 2 * M_PI);
        e.ocs = EntityFrame(r, SeenOr(r, 30, 0));
        break;
    case DXF_SPLINE:
        e.flags = G(r, 70);
        e.degree = G(r, 71);
        e.controlCount = G(r, 73);
        e.fitCount = G(r, 74);
        e.firstKnot = static_cast<uint32_t>(r.drawing.knots.size());
        e.knotTotal = static_cast<uint32_t>(r.pendingKnots.size());
        r.drawing.knots.insert(r.drawing.knots.end(), r.pendingKnots.begin(), r.pendingKnots.end());
        e.firstWeight = static_cast<uint32_t>(r.drawing.knots.size());
        e.weightTotal = static_cast<uint32_t>(r.pendingWeights.size());
        r.drawing.knots.insert(r.drawing.knots.end(), r.pendingWeights.begin(), r.pendingWeights.end());
        break;
    case DXF_LWPOLYLINE:
        e.flags = SeenOr(r, 70, 0);
        e.vertexCount = SeenOr(r, 90, -1);
        e.ocs = EntityFrame(r, SeenOr(r, 38, 0));
        G(r, 70) = 0;
        break;
    case DXF_POLYLINE:
        e.flags = SeenOr(r, 70, 0);
        e.ocs = EntityFrame(r, SeenOr(r, 30, 0));
        G(r, 70) = 0;
        break;
    case DXF_VERTEX:
        e.flags = SeenOr(r, 70, 0);  // vertex flags: spline frame points and mesh faces
        break;
    case DXF_INSERT:
        // Code 42 of an INSERT is its Y scale, not a bulge.
        e.scaleX = SeenOr(r, 41, 1);
        e.scaleY = SeenOr(r, 42, 1);
        e.rotation = SeenOr(r, 50, 0);
        e.columns = CopyCount(SeenOr(r, 70, 1));
        e.rows = CopyCount(SeenOr(r, 71, 1));
        e.columnSpacing = SeenOr(r, 44, 0);
        e.rowSpacing = SeenOr(r, 45, 0);
        e.ocs = EntityFrame(r, SeenOr(r, 30, 0));
        e.blockName = static_cast<int32_t>(r.drawing.names.size());
        r.drawing.names.push_back(r.hasPendingName ? r.pendingName : std::string());
        r.hasPendingName = false;
        break;
    default:
        break;
    }
    r.pendingKnots.clear();
    r.pendingWeights.clear();
    if (r.drawing.currentBlock == 0 && r.outputAsRead) {
        if (e.type != DXF_INSERT) {
            // Drawn at once: nothing of it is needed later.
            if (!CurrentImport().abort)
                EmitDxfEntity(r, e);
            r.drawing.vertices.truncate(e.firstVertex);
            r.pendingVertexStart = e.firstVertex;
            r.drawing.frames.resize(framesBefore);
            if (e.type == DXF_SPLINE)
                r.drawing.knots.resize(e.firstKnot);
            if (CurrentImport().abort)
                CloseTrace(r);
            return;
        }
        r.outputAsRead = false;
    }
    r.drawing.blocks[r.drawing.currentBlock].entities.push_back(static_cast<uint32_t>(r.drawing.entities.size()));
    r.drawing.entities.push_back(e);
}

// End of the drawing (EOF, or the end of the input without it): the collected
// drawing is recorded, the pen lifted after the last path, and all is freed.
int32_t FinishDxfDrawing(DxfState& r)
{
    r.finished = true;
    CloseTrace(r);
    EmitDxfDrawing(r);
    RecordPenUp();
    FreeDxfLists(r);
    return FinishImport();
}

// A numeric value in any form but the plain one: the whole text must be one
// finite number. Text that is none (nan, inf, -nan(ind), 1.#QNAN, 1e400, an
// empty line, 12abc) ends the import on its line: read as 0 it would move the
// drawing's point to the origin.
[[gnu::noinline]] double CheckedNumber(DxfState& r, const DxfGroupText& g)
{
    double v = 0;
    if (!ParseWholeNumber(g.value, v)) {
        ReportUnreadableNumber(g.value, r.lineNumber);
        return 0;
    }
    return v;
}

inline double EntityNumber(DxfState& r, const DxfGroupText& g)
{
    if (!g.hasDigits)
        return CheckedNumber(r, g);
    const double v = g.fraction ? double(g.digits) / kExactPow10[g.fraction] : double(g.digits);
    return g.negative ? -v : v;
}

// A point's coordinate beyond any machine ends the import on its own line
// (1e308 would overflow once scaled, and the entity would vanish).
[[gnu::noinline]] void ReportFarCoordinate(DxfState& r, int code, double x)
{
    static const char* const kAxis[] = {"X", "Y", "Z"};
    ReportImportCoordinate(x, kAxis[(code / 10 - 1) % 3], r.lineNumber);
}

// Values of the BLOCKS and ENTITIES sections.
void HandleEntityValue(DxfState& r, const DxfGroupText& g)
{
    const int code = g.code;
    switch (code) {
    case 10: case 20: case 30: case 11: case 21: case 31: case 42: {
        const double x = EntityNumber(r, g);
        if (std::fabs(x) > IMPORT_COORDINATE_LIMIT_MM && code != 42)
            ReportFarCoordinate(r, code, x);
        G(r, code) = x;
        MarkSeen(r, code);
        AddDxfVertexValue(r, code, x);
        return;
    }
    case 40: case 41: {
        const double x = EntityNumber(r, g);
        G(r, code) = x;
        MarkSeen(r, code);
        if (static_cast<int32_t>(G(r, 0)) == DXF_SPLINE)
            (code == 40 ? r.pendingKnots : r.pendingWeights).push_back(x);
        return;
    }
    case 38: case 44: case 45: case 50: case 51: case 62: case 70: case 71: case 73: case 74: case 90:
        G(r, code) = EntityNumber(r, g);
        MarkSeen(r, code);
        return;
    case 210: case 220: case 230:
        r.extrusion[code / 10 - 21] = EntityNumber(r, g);
        return;
    case 2:
        r.pendingName.assign(g.value);
        r.hasPendingName = true;
        return;
    case 0:
        break;
    default:
        return;
    }

    // Code 0: the entity that group 0 describes ends, the next begins.
    const auto current = static_cast<int32_t>(G(r, 0));
    const auto section = static_cast<int32_t>(G(r, 2));
    if (IsStoredGeometry(current)) {
        Trace(r, KeywordLine(current));
        StoreDxfEntity(r);
    } else if (current == DXF_INSERT) {
        Trace2(r, "INSERT - ", r.hasPendingName ? r.pendingName : std::string());
        StoreDxfEntity(r);
    } else if (section == DXF_SEC_BLOCKS && current == DXF_BLOCK) {
        Trace2(r, "BLOCK - ", r.hasPendingName ? r.pendingName : std::string());
        SelectDxfBlock(r, SeenOr(r, 10, 0), SeenOr(r, 20, 0));
    } else if (section == DXF_SEC_BLOCKS && current == DXF_ENDBLK) {
        Trace(r, "ENDBLOCK\n");
        DiscardPendingVertices(r);
    }
    const DxfKeyword k = KeywordNumber(g.value);
    G(r, 0) = k;
    r.seen[0] = r.seen[1] = 0;
    r.extrusion[0] = r.extrusion[1] = 0;
    r.extrusion[2] = 1;
    r.entityLine = r.lineNumber;
    if (k == DXF_TEXT || k == DXF_ATTDEF || k == DXF_HATCH || k == DXF_OTHER)
        r.entitySkip = true;
    else if (k == DXF_ENDSEC) {
        Trace(r, "ENDSEC\n");
        G(r, 2) = -1;
    }
}

struct LineStops {
    bool c[256];
    constexpr LineStops() : c()
    {
        c[static_cast<uint8_t>('\n')] = c[0] = true;
    }
};
constexpr LineStops kLineStop;

// Reads one line as the reader of the job delivers it: up to a line feed, the
// end of the input or 300 stored characters (the last one is dropped). The
// line is left in the reader's buffer when it lies there whole, else copied
// into `buf`. False at the end of the input.
bool ReadDxfLine(DxfState& r, ReaderState& rd, char* buf, std::string_view& line)
{
    ++r.lineNumber;
    if (TakeJobLine(rd, line, kLineSize - 1))
        return true;
    int n = 0;
    if (rd.pushbackChar == 0) {
        int32_t from = rd.jobLinePos;
        if (rd.jobLine[from] == 0) {
            // The line before is used up: the reader fetches the next one,
            // whose first character it hands over.
            const char c = GetJobChar(rd);
            if (c == 0)
                return false;
            if (c == '\n') {
                line = std::string_view();
                return true;
            }
            buf[n++] = c;
            from = rd.jobLinePos - 1;
            if (rd.pushbackChar != 0 || from < 0 || rd.jobLine[from] != c)
                from = -1;  // the character did not come from the buffer
        }
        if (from >= 0) {
            // The common case: the reader's buffer holds the whole line.
            const char* p = rd.jobLine + from;
            // The reader's buffer always ends in a zero: the scan stops there
            // at the latest.
            int i = 0;
            while (!kLineStop.c[static_cast<uint8_t>(p[i])])
                ++i;
            if (p[i] == '\n' && i <= kLineSize - 1) {
                line = std::string_view(p, static_cast<size_t>(i));
                rd.jobLinePos = from + i + 1;
                return true;
            }
        }
    }
    char c = 0;
    while (n < kLineSize) {
        c = GetJobChar(rd);
        buf[n++] = c;
        if (c == '\n' || c == 0)
            break;
    }
    // The reader gives 0 at the end of the input, and also at a zero byte or
    // a read failure, after which it has nothing more to give.
    if (c == 0 && n == 1)
        return false;
    line = std::string_view(buf, static_cast<size_t>(n - 1));
    return true;
}

} // namespace

int32_t DxfLayerNumber(DxfState& r, std::string_view name)
{
    // Compared as views: the text of an empty group may have no storage at all.
    // Number 0 is no name yet, so that an empty name is numbered like any other.
    if (r.lastLayerNumber != 0 && name == r.lastLayerName)
        return r.lastLayerNumber;
    r.lastLayerName = name;
    auto [it, added] =
        r.layers.emplace(r.lastLayerName, static_cast<int32_t>(r.layers.size() + 1));
    r.lastLayerNumber = it->second;
    return r.lastLayerNumber;
}

void FreeDxfLists(DxfState& r)
{
    r.drawing = DxfDrawing{};
    r.drawing.blocks.push_back(DxfBlock{"ENTITIES", 0, 0, {}});
    r.layers.clear();
    r.lastLayerName.clear();
    r.lastLayerNumber = 0;
    r.pendingVertexStart = 0;
    r.pendingKnots.clear();
    r.pendingWeights.clear();
    r.hasPendingName = false;
    r.pendingName.clear();
}

void InitDxfImport(ImportContext& ctx)
{
    RecorderState& rec = ctx.record;
    DxfState& r = ctx.dxf;
    FreeDxfLists(r);
    CreateTrace(r);
    for (double& v : r.groupValues)
        v = 0;
    G(r, 0) = -1;
    r.expectedCode = -1;
    rec.importPosX = rec.importPosY = rec.importPosZ = rec.importPosU = 0;
    rec.arcChordLength = Param(P_KR);
    r.braceSkip = r.sectionSkip = r.entitySkip = r.finished = false;
    r.outputAsRead = true;
    r.seen[0] = r.seen[1] = 0;
    r.extrusion[0] = r.extrusion[1] = 0;
    r.extrusion[2] = 1;
    r.inHeader = r.unitsVariable = false;
    r.unitMm = 1;
    r.lineNumber = r.entityLine = 0;
    r.lastTool = -1;
    r.forcePenUp = true;
    StartDxfOutput(r);
    if (Param(P_NOAMDXF) != 1) {
        SetImportParam(P_MA, 3, true);
        // The start position was taken in the old data unit; nothing has been
        // recorded yet, so it is taken again in micrometres.
        rec.startPosition[0] = Param(P_UX);
        rec.startPosition[1] = Param(P_UY);
        rec.startPosition[2] = CurrentImport().facts.startZ;
        for (int i = 0; i < 3; ++i)
            rec.position[i] = rec.startPosition[i];
    }
    InitImportCommon();
}

namespace {

// The length units a drawing may state in $INSUNITS, by their number: what
// one drawing unit is in millimetres. 0 states none.
struct DrawingUnit {
    const char* name;
    double mm;
};
constexpr DrawingUnit kDrawingUnits[] = {
    {nullptr, 0},
    {"inches", 25.4},
    {"feet", 304.8},
    {"miles", 1609344.0},
    {"millimetres", 1.0},
    {"centimetres", 10.0},
    {"metres", 1000.0},
    {"kilometres", 1e6},
    {"microinches", 25.4e-6},
    {"mils", 0.0254},
    {"yards", 914.4},
    {"angstroms", 1e-7},
    {"nanometres", 1e-6},
    {"micrometres", 1e-3},
    {"decimetres", 100.0},
    {"decametres", 1e4},
    {"hectometres", 1e5},
    {"gigametres", 1e12},
    {"astronomical units", 1.495978707e14},
    {"light years", 9.4607304725808e18},
    {"parsecs", 3.0856775814913673e19},
    {"US survey feet", 1200000.0 / 3937.0},
    {"US survey inches", 100000.0 / 3937.0},
    {"US survey yards", 3600000.0 / 3937.0},
    {"US survey miles", 6336000000.0 / 3937.0},
};

// A value of the HEADER section: only the drawing's length unit is taken. A
// unit it states converts every length to millimetres, as the job's data
// unit expects; a drawing that states none (0), or a number no unit has, is
// read as millimetres.
void ReadHeaderValue(DxfState& r, const DxfGroupText& g)
{
    if (g.code == 9) {
        r.unitsVariable = g.value == "$INSUNITS";
        return;
    }
    if (g.code != 70 || !r.unitsVariable)
        return;
    r.unitsVariable = false;
    double number = 0;
    if (!ParseWholeNumber(g.value, number) || number != std::trunc(number) || number < 1 ||
        number >= static_cast<double>(std::size(kDrawingUnits)))
        return;
    const int units = static_cast<int>(number);
    const DrawingUnit& unit = kDrawingUnits[units];
    r.unitMm = unit.mm;
    ImportLogF("DXF: drawing units %s ($INSUNITS %d), read as %.10g mm each", unit.name, units, unit.mm);
}

// One group, its code read and its value line trimmed. 1 while the drawing
// goes on.
int32_t HandleDxfGroup(DxfState& r, const DxfGroupText& g)
{
    const int code = g.code;
    const std::string_view line = g.value;
    // Application groups "{NAME ... }" of code 102 are passed over whole.
    if (code == 102 && !line.empty() && line.front() == '{') {
        r.braceSkip = !(line.size() > 1 && line.back() == '}');
        return 1;
    }
    if (r.sectionSkip) {
        if (code == 0 && line == "ENDSEC") {
            r.sectionSkip = false;
            r.inHeader = false;
            Trace(r, "ENDSEC\n");
        } else if (r.inHeader) {
            ReadHeaderValue(r, g);
        }
        return 1;
    }
    if (r.entitySkip) {
        if (code != 0)
            return 1;
        r.entitySkip = false;
    }

    const auto section = static_cast<int32_t>(G(r, 2));
    if (section == DXF_SEC_BLOCKS || section == DXF_SEC_ENTITIES) {
        HandleEntityValue(r, g);
    } else if (code == 0) {
        G(r, 0) = KeywordNumber(line);
        if (static_cast<int32_t>(G(r, 0)) == DXF_EOF)
            return FinishDxfDrawing(r);
    } else if (code == 2) {
        const DxfSection s = SectionNumber(line);
        G(r, 2) = s;
        if (s == DXF_SEC_ENTITIES) {
            Trace(r, "SECTION ENTITIES\n");
            r.hasPendingName = false;
            r.drawing.currentBlock = 0;
        } else if (s == DXF_SEC_BLOCKS) {
            Trace(r, "SECTION BLOCKS\n");
        } else {
            Trace2(r, "SECTION ", std::string(line));
            r.sectionSkip = true;
            r.inHeader = s == DXF_SEC_HEADER;
        }
    }
    if (code == 8 && (line.empty() || line.front() != '0'))
        G(r, 8) = DxfLayerNumber(r, line);
    return 1;
}

// One group read line by line, for every form ScanDxfGroup leaves: its code
// line and its value line, or a line of an application group being passed
// over. 1 while the drawing goes on.
int32_t ReadDxfGroup(DxfState& r, ReaderState& rd, char* buf)
{
    std::string_view line;
    // A group code line and its value line are taken in one call.
    for (;;) {
        if (!ReadDxfLine(r, rd, buf, line))
            return FinishDxfDrawing(r);
        while (!line.empty() && line.front() == ' ')
            line.remove_prefix(1);
        while (!line.empty() && IsTrailingBlank(line.back()))
            line.remove_suffix(1);
        if (r.braceSkip) {
            if (!line.empty() && (line.front() == '}' || line.back() == '}')) {
                r.braceSkip = false;
                r.expectedCode = -1;
            }
            return 1;
        }
        if (r.expectedCode != -1)
            break;
        r.expectedCode = ParseCode(line);
    }
    DxfGroupText g;
    g.code = r.expectedCode;
    g.value = line;
    r.expectedCode = -1;
    return HandleDxfGroup(r, g);
}

// Groups a call of ReadDxf takes at most: the import's driver looks for a
// cancel between calls, and a call per group cost more than reading it.
constexpr int kGroupsPerCall = 256;

} // namespace

int32_t ReadDxf(ImportContext& ctx)
{
    DxfState& r = ctx.dxf;
    if (r.finished)
        return 0;
    ReaderState& rd = ctx.reader;
    char buf[kLineSize + 1];
    int groups = 0;
    while (groups < kGroupsPerCall) {
        // The groups in their plain form straight from the reader's block,
        // as many as lie whole in it.
        const char* text;
        size_t avail;
        if (!r.braceSkip && r.expectedCode == -1 && (avail = PeekJobLines(rd, text)) != 0) {
            const char* p = text;
            const char* const end = text + avail;
            DxfGroupText g;
            while (const char* const next = ScanGroup(p, end, g)) {
                // Taken before it is handled: an error in it lies on its lines.
                TakeJobLines(rd, size_t(next - p), 2);
                r.lineNumber += 2;
                p = next;
                const int32_t more = HandleDxfGroup(r, g);
                if (more != 1 || ctx.abort)
                    return more;
                if (++groups == kGroupsPerCall)
                    return 1;
                if (r.braceSkip)
                    break;
            }
        }
        // Any other form, and a group across the end of the block.
        const int32_t more = ReadDxfGroup(r, rd, buf);
        // An error of the output pass ends the import after this group.
        if (more != 1 || ctx.abort)
            return more;
        ++groups;
    }
    return 1;
}

DxfState::~DxfState() { CloseTrace(*this); }
