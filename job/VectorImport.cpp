#include "VectorImport.h"
#include "ImportContext.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "JobImport.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "TextNumber.h"
#include "core/ParamTable.h"
#include "ImportHost.h"
#include "core/Units.h"

namespace {
constexpr double kRecordedPerUnit = 1000.0;
constexpr double kCurveEndsClose = 500.0;  // recorded units
constexpr int kDataUnitPoints = 6;         // MA: 1/1000 of a point

using Ctm = VectorState::Ctm;
constexpr Ctm kIdentity = {1, 0, 0, 1, 0, 0};
constexpr size_t kCtmStackMax = 256;  // deeper saves are not kept

const char kBlanks[] = " \t,";
const char kMatrixSeparators[] = " \t,[";

bool Contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

bool EndsWith(const std::string& s, const char* what)
{
    const size_t n = std::strlen(what);
    return s.size() >= n && s.compare(s.size() - n, n, what) == 0;
}

inline bool IsIn(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

// The numbers at the start of [p, end), separated by the characters of `seps`:
// reading stops at the first place where no number starts. Returns how many
// were read (at most `max`); starts[i] is where number i begins.
int ReadOperands(const char* p, const char* end, const char* seps, double* out, int max,
                 const char** starts = nullptr)
{
    int n = 0;
    while (n < max) {
        while (p < end && IsIn(*p, seps))
            ++p;
        const char* begin = p;
        if (!ParseTextNumber(p, end, out[n]))
            break;
        if (starts)
            starts[n] = begin;
        ++n;
    }
    return n;
}

// Operand text made only of digits, signs and points (up to a separator).
bool PlainOperand(const char* p, const char* end)
{
    for (; p < end && !IsIn(*p, kBlanks); ++p)
        if (!IsIn(*p, "0123456789+-."))
            return false;
    return true;
}

// m applied before the current transformation: the new current transformation.
void PrependToCtm(VectorState& vs, const Ctm& m)
{
    const Ctm& c = vs.ctm;
    const Ctm r = {m[0] * c[0] + m[1] * c[2],        m[0] * c[1] + m[1] * c[3],
                   m[2] * c[0] + m[3] * c[2],        m[2] * c[1] + m[3] * c[3],
                   m[4] * c[0] + m[5] * c[2] + c[4], m[4] * c[1] + m[5] * c[3] + c[5]};
    for (double v : r)
        if (!std::isfinite(v))
            return;
    vs.ctm = r;
}

bool IsSpelledNoNumber(std::string_view t);
bool RunsOnPastNumber(std::string_view t);

// A line that changes the current transformation, read as the page
// description would run it: numbers go on a stack, dup and neg work on it,
// and translate, scale, rotate, concat, gsave/save and grestore/restore take
// what they need. False when the line names none of these operators.
bool TransformLine(VectorState& vs, const std::string& l)
{
    static const char* const kWords[] = {"translate", "scale", "rotate", "concat",
                                         "gsave",     "grestore", "save", "restore"};
    std::vector<std::string> tokens;
    size_t i = 0;
    bool any = false;
    while (i < l.size()) {
        while (i < l.size() && (IsIn(l[i], " \t[]{}")))
            ++i;
        const size_t start = i;
        while (i < l.size() && !IsIn(l[i], " \t[]{}"))
            ++i;
        if (i > start) {
            tokens.emplace_back(l, start, i - start);
            for (const char* w : kWords)
                any = any || tokens.back() == w;
        }
    }
    if (!any)
        return false;
    std::vector<double> stack;
    auto take = [&](size_t n, double* out) {
        if (stack.size() < n)
            return false;
        for (size_t k = 0; k < n; ++k)
            out[k] = stack[stack.size() - n + k];
        stack.resize(stack.size() - n);
        return true;
    };
    for (const std::string& t : tokens) {
        const char* p = t.data();
        double v = 0;
        double a[6];
        // Numbers as the page description writes them: nan, inf and the
        // hexadecimal forms the C library would also take are none.
        if (IsSpelledNoNumber(t) || RunsOnPastNumber(t)) {
            ReportUnreadableNumber(t);
            return true;
        }
        if (ParseTextNumber(p, t.data() + t.size(), v) && p == t.data() + t.size()) {
            stack.push_back(v);
        } else if (t == "dup") {
            if (!stack.empty())
                stack.push_back(stack.back());
        } else if (t == "neg") {
            if (!stack.empty())
                stack.back() = -stack.back();
        } else if (t == "translate") {
            if (take(2, a))
                PrependToCtm(vs, {1, 0, 0, 1, a[0], a[1]});
        } else if (t == "scale") {
            if (take(2, a))
                PrependToCtm(vs, {a[0], 0, 0, a[1], 0, 0});
        } else if (t == "rotate") {
            if (take(1, a)) {
                const double r = a[0] * 3.14159265358979323846 / 180.0;
                PrependToCtm(vs, {std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0});
            }
        } else if (t == "concat") {
            if (take(6, a))
                PrependToCtm(vs, {a[0], a[1], a[2], a[3], a[4], a[5]});
        } else if (t == "gsave" || t == "save") {
            if (vs.ctmStack.size() < kCtmStackMax)
                vs.ctmStack.push_back(vs.ctm);
        } else if (t == "grestore" || t == "restore") {
            if (!vs.ctmStack.empty()) {
                vs.ctm = vs.ctmStack.back();
                vs.ctmStack.pop_back();
            }
        } else {
            stack.clear();
        }
    }
    return true;
}

// A file point through the matrix into recorded units; false when the result
// is no finite number (it is then not recorded).
bool ToRecorded(VectorState& vs, double x, double y, VectorPoint& out)
{
    TransformVectorPoint(vs, x, y);
    const Ctm& c = vs.ctm;
    const double cx = c[0] * x + c[2] * y + c[4];
    y = c[1] * x + c[3] * y + c[5];
    x = cx;
    out = {x * kRecordedPerUnit, y * kRecordedPerUnit};
    if (std::isfinite(out.x) && std::isfinite(out.y))
        return true;
    // No number is no point: the file is not what it claims, and a drawing
    // with holes in it must not pass for the whole one.
    const double perMm = DataUnitsPerMm();
    ReportImportCoordinate((std::isfinite(out.x) ? out.y : out.x) / perMm,
                           std::isfinite(out.x) ? "Y" : "X");
    return false;
}

VectorPoint CurrentPoint(VectorState& vs) { return {vs.currentPoint[0], vs.currentPoint[1]}; }

void SetCurrentPoint(VectorState& vs, VectorPoint p)
{
    vs.currentPoint[0] = p.x;
    vs.currentPoint[1] = p.y;
}

// m and l: x and y, recorded only when the second operand is a plain number.
void StraightMove(VectorState& vs, const char* p, const char* end)
{
    double v[2];
    const char* starts[2];
    if (ReadOperands(p, end, kBlanks, v, 2, starts) < 2 || !PlainOperand(starts[1], end))
        return;
    VectorPoint q;
    if (!ToRecorded(vs, v[0], v[1], q))
        return;
    RecordMove2D(q.x, q.y);
    SetCurrentPoint(vs, q);
}

// c (six operands: P1, P2, P3), v (four: P2, P3, the first control point
// being the current point) and y (four: P1, P3, the second control point
// being the end point).
void Curve(VectorState& vs, const char* p, const char* end, char op)
{
    double v[6];
    const int count = op == 'c' ? 6 : 4;
    if (ReadOperands(p, end, kBlanks, v, count) < count)
        return;
    VectorPoint a, b, c;
    if (!ToRecorded(vs, v[0], v[1], a) || !ToRecorded(vs, v[2], v[3], b))
        return;
    if (count == 6 && !ToRecorded(vs, v[4], v[5], c))
        return;
    const VectorPoint p0 = CurrentPoint(vs);
    const int32_t maxLevel = VectorCurveDepthLimit();
    switch (op) {
    case 'c': SplitBezier(p0, a, b, c, 0, maxLevel); SetCurrentPoint(vs, c); break;
    case 'v': SplitBezier(p0, p0, a, b, 0, maxLevel); SetCurrentPoint(vs, b); break;
    default: SplitBezier(p0, a, b, b, 0, maxLevel); SetCurrentPoint(vs, b); break;
    }
}

// Colour from the first four numbers after `p`; missing ones are 0.
void ColourLine(const char* p, const char* end)
{
    double c[4] = {0, 0, 0, 0};
    ReadOperands(p, end, kBlanks, c, 4);
    for (double v : c)
        if (!std::isfinite(v))
            return;
    SelectVectorColour(c);
}

void BracketLine(VectorState& vs, const std::string& l)
{
    const char* p = l.data() + 1;
    const char* end = l.data() + l.size();
    if (EndsWith(l, "tm")) {
        double m[6];
        if (ReadOperands(p, end, kMatrixSeparators, m, 6) < 6)
            return;
        for (double v : m)
            if (!std::isfinite(v))
                return;
        std::memcpy(vs.matrix, m, sizeof m);
    } else if (EndsWith(l, "set_outline_color")) {
        ColourLine(p, end);
    }
}

// An operand that is, as a whole, a name printed for no number: nan, inf,
// infinity (any case, signed or not, nan with a parenthesised tail), or a
// number running into ".#" (1.#QNAN, -1.#IND).
bool IsSpelledNoNumber(std::string_view t)
{
    if (!SpellsNoNumber(t))
        return false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+'))
        t.remove_prefix(1);
    if (!t.empty() && t[0] >= '0' && t[0] <= '9')
        return true;  // the ".#" form
    std::string lower;
    for (char c : t)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower == "nan" || lower == "inf" || lower == "infinity" ||
           (lower.size() > 4 && lower.compare(0, 4, "nan(") == 0 && lower.back() == ')');
}

// An operand that opens as a number and goes on as none: a hexadecimal form
// (0x10, 0x1p9999), an exponent without digits (1e), two points (1.2.3). The
// C library would read some of them whole; the page description reads none.
bool RunsOnPastNumber(std::string_view t)
{
    const char* p = t.data();
    const char* const end = p + t.size();
    const char* q = p + (p < end && (*p == '-' || *p == '+') ? 1 : 0);
    if (!(q < end && ((*q >= '0' && *q <= '9') || (*q == '.' && q + 1 < end && q[1] >= '0' && q[1] <= '9'))))
        return false;  // no number at all: a name, left to the line's reader
    double v;
    return !ParseTextNumber(p, end, v) || p != end;
}

bool IsPathOperator(char op)
{
    switch (op) {
    case 'm': case 'M': case 'l': case 'L': case 'c': case 'C': case 'v': case 'V': case 'y': case 'Y':
        return true;
    default:
        return false;
    }
}

// A path line whose operands spell no number (nan, -nan, inf, 1.#QNAN, 0x10):
// the reading of numbers stops there, and the point would be left out without
// a word. Reports the first such operand; true when it did.
bool ReportSpelledOperand(const std::string& l)
{
    if (l.size() < 2 || l[l.size() - 2] != ' ' || !IsPathOperator(l.back()))
        return false;
    const char* p = l.data();
    const char* const end = p + l.size() - 1;
    while (p < end) {
        while (p < end && IsIn(*p, kBlanks))
            ++p;
        const char* const start = p;
        while (p < end && !IsIn(*p, kBlanks))
            ++p;
        const std::string_view operand(start, size_t(p - start));
        if (p > start && (IsSpelledNoNumber(operand) || RunsOnPastNumber(operand))) {
            ReportUnreadableNumber(operand);
            return true;
        }
    }
    return false;
}

// Lines that begin with a digit or "-".
void PathLine(VectorState& vs, const std::string& l)
{
    if (ReportSpelledOperand(l))
        return;
    const char* begin = l.data();
    const char* end = begin + l.size();
    if (EndsWith(l, "set_outline") || Contains(l, "create_cmyk_color")) {
        ColourLine(begin, end);
        return;
    }
    if (l.size() < 2 || l[l.size() - 2] != ' ')
        return;
    const char op = l.back();
    const char* operands = end - 1;  // numbers end before the operator
    switch (op) {
    case 'm':
    case 'M': {
        // Keep only the trailing run of digits, blanks, points and minus signs.
        const char* p = operands;
        while (p > begin && IsIn(p[-1], "0123456789 .-"))
            --p;
        RecordPenUp();
        StraightMove(vs, p, operands);
        break;
    }
    case 'l':
    case 'L':
        RecordPenDown();
        StraightMove(vs, begin, operands);
        break;
    case 'c':
    case 'C':
    case 'v':
    case 'V':
    case 'y':
    case 'Y':
        RecordPenDown();
        Curve(vs, begin, operands, static_cast<char>(op | 0x20));
        break;
    case 'k':
    case 'K':
        ColourLine(begin, operands);
        break;
    default:
        break;
    }
}

// Appends c to the line; past the limit the line is marked as refused.
inline void Store(VectorState& vs, char c, bool& tooLong)
{
    if (static_cast<int>(vs.line.size()) < VECTOR_LINE_MAX)
        vs.line.push_back(c);
    else
        tooLong = true;
}
} // namespace

const std::string& VectorLineBuffer(const VectorState& vs) { return vs.line; }

int32_t ReadVectorLine(VectorState& vs)
{
    vs.line.clear();
    if (vs.inputEnded)
        return 0;
    bool tooLong = false;
    if (!vs.started) {
        char c;
        do {
            c = GetJobChar();
        } while (c != 0 && c != '%');
        if (c == 0) {
            vs.inputEnded = true;
            return 0;
        }
        vs.started = 1;
        Store(vs, c, tooLong);
    }
    bool lineFeed = false;
    for (;;) {
        const char c = GetJobChar();
        if (c == 0) {
            vs.inputEnded = true;
            break;
        }
        if (c == '\n') {
            lineFeed = true;
            break;
        }
        Store(vs, c, tooLong);
    }
    ++vs.linesRead;
    if (tooLong) {
        ImportLogF("Vector file: line %d longer than %d characters ignored", vs.linesRead,
                     VECTOR_LINE_MAX);
        vs.line.clear();
        return 1;
    }
    return (lineFeed || !vs.line.empty()) ? 1 : 0;
}

void TransformVectorPoint(const VectorState& vs, double& x, double& y)
{
    const double* m = vs.matrix;
    const double tx = m[0] * x + m[2] * y + m[4];
    const double ty = m[1] * x + m[3] * y + m[5];
    x = tx;
    y = ty;
}

int32_t VectorCurveDepthLimit()
{
    const int32_t kr = Param(P_KR);
    return kr >= 100 ? kr / 20 : 5;
}

void SplitBezier(VectorPoint p0, VectorPoint p1, VectorPoint p2, VectorPoint p3, int32_t level,
                 int32_t maxLevel)
{
    if (CurrentImport().abort)
        return;
    if (level > maxLevel || level > VECTOR_CURVE_LEVEL_CAP ||
        (std::fabs(p0.x - p3.x) < kCurveEndsClose && std::fabs(p0.y - p3.y) < kCurveEndsClose)) {
        RecordMove2D(p3.x, p3.y);
        return;
    }
    auto mid = [](VectorPoint a, VectorPoint b) { return VectorPoint{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
    const VectorPoint p01 = mid(p0, p1), p12 = mid(p1, p2), p23 = mid(p2, p3);
    const VectorPoint p012 = mid(p01, p12), p123 = mid(p12, p23);
    const VectorPoint m = mid(p012, p123);
    SplitBezier(p0, p01, p012, m, level + 1, maxLevel);
    SplitBezier(m, p123, p23, p3, level + 1, maxLevel);
}

void SelectVectorColour(const double cmyk[4])
{
    double (&table)[VECTOR_COLOUR_COUNT][4] = CurrentImport().vectorColourTable;
    for (int i = 0; i < VECTOR_COLOUR_COUNT; ++i) {
        double* e = table[i];
        const bool same = e[0] == cmyk[0] && e[1] == cmyk[1] && e[2] == cmyk[2] && e[3] == cmyk[3];
        const bool free = e[0] == 0 && e[1] == 0 && e[2] == 0 && e[3] == 0;
        if (same || free) {
            if (!same)
                std::memcpy(e, cmyk, 4 * sizeof(double));
            RecordToolSelect(i + 1);
            return;
        }
    }
}

void InitVectorImport(ImportContext& ctx)
{
    RecorderState& rec = ctx.record;
    VectorState& vs = ctx.vector;
    vs.currentPoint[0] = vs.currentPoint[1] = 0;
    vs.started = 0;
    vs.skipDepth = 0;
    vs.inputEnded = false;
    vs.linesRead = 0;
    vs.line.clear();
    if (!Param(P_NOAMAI)) {
        SetImportParam(P_MA, kDataUnitPoints, true);
    }
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    std::memcpy(vs.matrix, identity, sizeof identity);
    vs.ctm = kIdentity;
    vs.ctmStack.clear();
    rec.arcChordLength = Param(P_KR) * DataUnitsPerMm() * 0.001;
    InitImportCommon();
}

int32_t InterpretVectorFile(ImportContext& ctx)
{
    VectorState& vs = ctx.vector;
    if (!ReadVectorLine(vs)) {
        RecordPenUp();
        return FinishImport();
    }
    const std::string& l = vs.line;
    LogImportStatement(l.data(), static_cast<int>(l.size()));

    if (Contains(l, "%Begin"))
        ++vs.skipDepth;
    else if (Contains(l, "%End") && vs.skipDepth > 0)
        --vs.skipDepth;
    if (vs.skipDepth > 0 || l.empty())
        return 1;

    if (TransformLine(vs, l))
        return 1;
    if (l[0] == '[')
        BracketLine(vs, l);
    else if ((l[0] >= '0' && l[0] <= '9') || l[0] == '-')
        PathLine(vs, l);
    else
        ReportSpelledOperand(l);
    return 1;
}
