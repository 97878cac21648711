// HP-GL importer: one instruction per call, recorded in plotter units (after
// SC scaling when that is on). Arcs and circles are flattened into moves
// between their arc bracket elements.
#include "HpglImport.h"
#include "HpglNumber.h"
#include "ImportContext.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ImportBudget.h"
#include "JobImport.h"
#include "TextNumber.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "core/ParamTable.h"
#include "core/Units.h"

namespace {

enum HpglToken : int32_t {
    TOK_NONE_MNEMONIC = 0,
    TOK_PA = 1,
    TOK_PR = 2,
    TOK_SP = 3,
    TOK_PD = 4,
    TOK_PU = 5,
    TOK_DT = 6,
    TOK_LB = 7,
    TOK_IN = 8,
    TOK_CA = 9,
    TOK_LT = 10,
    TOK_VS = 11,
    TOK_SC = 12,
    TOK_IP = 13,
    TOK_CI = 14,
    TOK_AA = 15,
    TOK_AR = 16,
    TOK_FC = 17,
    TOK_PP = 18,
    TOK_AT = 19,
    TOK_UNKNOWN = 20,
    TOK_END = 100,
    TOK_NUMBER = 101,
    TOK_ESCAPE = 102,
    INSTRUCTION_NONE = 999,
};

// Position = instruction number; position 0 never matches.
constexpr char kMnemonics[20][3] = {"  ", "PA", "PR", "SP", "PD", "PU", "DT", "LB", "IN", "CA",
                                "LT", "VS", "SC", "IP", "CI", "AA", "AR", "FC", "PP", "AT"};

constexpr double kP1X = 603, kP1Y = 521, kP2X = 10603, kP2Y = 7721;
constexpr double kUnsignedWrap = 4000000000.0;
constexpr double kUnsignedSubtract = 4294967295.0;
// Bound on the moves one arc may produce, so that absurd sweeps or a chord
// length of 0 cannot run away.
constexpr double kMaxArcSegments = IMPORT_ARC_SEGMENT_CAP;

constexpr int kTokenMax = HPGL_TOKEN_MAX;
constexpr int kStatementMax = HPGL_STATEMENT_MAX;

enum CharClass : uint8_t { C_OTHER, C_SEP, C_NUM, C_BANG, C_PAREN, C_ESC, C_LOWER, C_UPPER };
struct ClassTable {
    uint8_t c[256];
    constexpr ClassTable() : c()
    {
        for (int i = 0; i < 256; ++i)
            c[i] = C_OTHER;
        // CR and tab separate too: a CR that text-mode reading left behind
        // must not start a mnemonic.
        c[int(' ')] = c[int(',')] = c[int(';')] = c[int('\n')] = c[int('\r')] = c[int('\t')] = C_SEP;
        for (const char* p = "0123456789-+."; *p; ++p)
            c[int(*p)] = C_NUM;
        c[int('!')] = C_BANG;
        c[int('(')] = C_PAREN;
        c[27] = C_ESC;
        for (int i = 'a'; i <= 'z'; ++i)
            c[i] = C_LOWER;
        for (int i = 'A'; i <= 'Z'; ++i)
            c[i] = C_UPPER;
    }
};
constexpr ClassTable kClass;

inline void StatementAppend(HpglState& s, char c)
{
    if (s.logging && s.statementLen < kStatementMax - 1)
        s.statement[s.statementLen++] = c;
}

inline void StatementDropLast(HpglState& s)
{
    if (s.logging && s.statementLen > 0)
        --s.statementLen;
}

inline void TokenAppend(HpglState& s, char c)
{
    if (s.tokenLen < kTokenMax - 1)
        s.token[s.tokenLen++] = c;
}

void UpdateSimpleScan(HpglState& s)
{
    const uint8_t terminatorClass = kClass.c[static_cast<uint8_t>(s.terminator)];
    s.simpleScan = !s.logging && terminatorClass != C_NUM && terminatorClass != C_UPPER &&
                   terminatorClass != C_LOWER;
}

// The current token's text.
const char* TokenText(HpglState& s)
{
    if (s.plainInteger)
        std::memcpy(s.token, s.plainText, static_cast<size_t>(s.tokenLen));
    s.token[s.tokenLen] = 0;
    return s.token;
}

int32_t EndToken(HpglState& s, bool number)
{
    s.token[s.tokenLen] = 0;
    return number ? TOK_NUMBER : LookupHpglMnemonic(s);
}


// A number token in any form but the plain integer: one with no digit at all
// (the sign of -nan, a lone point) or one that runs into '#' (1.#QNAN, 1.#INF)
// is no number; taken as 0 or 1 it would move the pen somewhere the file does
// not say. False when it ended the import.
[[gnu::noinline]] bool CheckNumberToken(HpglState& s)
{
    const char* text = TokenText(s);
    bool digit = false;
    for (const char* p = text; *p; ++p)
        digit = digit || (*p >= '0' && *p <= '9');
    if (digit && !(s.tokenLen > 0 && text[s.tokenLen - 1] == '.' && PeekJobChar(CurrentImport().reader) == '#'))
        return true;
    ReportUnreadableNumber(text);
    return false;
}

// A parameter that came as letters: nan and inf, in any case, are spelled
// numbers, not the next instruction (the reader takes them as NA and IN).
[[gnu::noinline]] void CheckSpelledNumber(HpglState& s)
{
    if (s.tokenLen != 2)
        return;
    const char* text = TokenText(s);
    const char next = static_cast<char>(PeekJobChar(CurrentImport().reader) & ~0x20);
    if ((text[0] == 'N' && text[1] == 'A' && next == 'N') || (text[0] == 'I' && text[1] == 'N' && next == 'F'))
        ReportUnreadableNumber(text[0] == 'N' ? "NAN" : "INF");
}

// Decimal and Integer for every token but a plain integer, kept apart so that
// the plain case stays where it is used.
[[gnu::noinline]] double DecimalToken(HpglState& s);
[[gnu::noinline]] int32_t IntegerToken(HpglState& s);

inline double Decimal(HpglState& s) { return s.plainInteger ? s.plainValue : DecimalToken(s); }

double DecimalToken(HpglState& s)
{
    if (!CheckNumberToken(s))
        return 0;
    // Plain integers, the usual case, without strtod.
    const char* p = s.token;
    bool neg = false;
    if (*p == '-' || *p == '+')
        neg = *p++ == '-';
    int64_t v = 0;
    int digits = 0;
    while (*p >= '0' && *p <= '9' && digits < 18) {
        v = v * 10 + (*p++ - '0');
        ++digits;
    }
    if (*p == 0)
        return neg ? -double(v) : double(v);
    return ReadTextNumberPrefix(s.token);
}

inline int32_t Integer(HpglState& s)
{
    if (s.plainInteger) {
        if (s.plainValue > INT32_MAX)
            return INT32_MAX;
        if (s.plainValue < INT32_MIN)
            return INT32_MIN;
        return static_cast<int32_t>(s.plainValue);
    }
    return IntegerToken(s);
}

int32_t IntegerToken(HpglState& s)
{
    if (!CheckNumberToken(s))
        return 0;
    const char* p = s.token;
    bool neg = false;
    if (*p == '-' || *p == '+')
        neg = *p++ == '-';
    int64_t v = 0;
    while (*p >= '0' && *p <= '9') {
        if (v < 10000000000LL)
            v = v * 10 + (*p - '0');
        ++p;
    }
    if (neg)
        v = -v;
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

// The next number of the instruction: the number that brought the call here
// when it is still unused, else the next token. A token that is no number is
// kept pending for the next call and false returned.
bool NextNumber(HpglState& s)
{
    if (s.currentNumber) {
        s.currentNumber = false;
        return true;
    }
    const int32_t t = ReadHpglToken(s);
    if (t == TOK_NUMBER)
        return true;
    if (t == TOK_UNKNOWN || t == TOK_IN)
        CheckSpelledNumber(s);
    s.pendingToken = t;
    return false;
}

// A required number: its absence is error 8 and ends the import.
bool RequireNumber(HpglState& s)
{
    if (NextNumber(s))
        return true;
    if (CurrentImport().abort)
        return false;  // a spelled number has been reported
    s.pendingToken = 0;
    ImportError(8, 0, TokenText(s));
    return false;
}

void SetInstructionToMoves(HpglState& s) { s.instruction = s.absolute ? TOK_PA : TOK_PR; }

void LaserSwitch(HpglState& s, int32_t n)
{
    if (s.laserSwitch)
        RecordSwitch(n);
}

void MoveRelative(HpglState& s, double dx, double dy)
{
    RecorderState& rec = CurrentImport().record;
    TransformHpglPoint(s, dx, dy);
    RecordMove2D(rec.importPosX + dx, rec.importPosY + dy);
    rec.importPosX += dx;
    rec.importPosY += dy;
}

// Number of chords for a sweep of `sweep` radians on radius `r` (> 0): none
// longer than the chord length; a chord length of 0 sets no limit.
double ChordCount(double sweep, double r)
{
    RecorderState& rec = CurrentImport().record;
    const double q = (rec.arcChordLength > 0 && rec.arcChordLength < r) ? rec.arcChordLength : r;
    const double n = std::ceil(sweep / std::asin(q / r));
    if (!(n == n))
        return 1;
    return std::fmin(n, kMaxArcSegments);
}

// A length or centre offset in user units as plotter units (scaling on).
void ScaleOffset(HpglState& s, double& x, double& y)
{
    if (s.scaling) {
        x = x * s.spanPX / s.spanUX;
        y = y * s.spanPY / s.spanUY;
    }
}

// Flattens an arc about the centre offset (x, y) from the pen, sweep a degrees.
void GenerateArc(HpglState& s, double x, double y, double a)
{
    double cx = x, cy = y;
    ScaleOffset(s, cx, cy);
    RecordArc(cx, cy, 0, a * M_PI / 180, 1);
    const double r = std::sqrt(x * x + y * y);
    double phi0;
    if (x == 0 && y > 0)
        phi0 = 3 * M_PI / 2;
    else if (x == 0 && y < 0)
        phi0 = M_PI / 2;
    else if (y == 0 && x > 0)
        phi0 = M_PI;
    else if (y == 0 && x < 0)
        phi0 = 0;
    else
        phi0 = std::atan2(y, x) + M_PI;
    if (phi0 > 2 * M_PI)
        phi0 -= 2 * M_PI;
    else if (phi0 < -2 * M_PI)
        phi0 += 2 * M_PI;
    const double sweep = a * M_PI / 180;
    const int64_t n = static_cast<int64_t>(std::fmax(1.0, ChordCount(std::fabs(sweep), r)));
    const double step = sweep / n;
    double prevX = -x, prevY = -y;
    for (int64_t i = 1; i <= n && !CurrentImport().abort; ++i) {
        double px = r * std::cos(phi0 + i * step), py = r * std::sin(phi0 + i * step);
        double tx = px, ty = py;
        if (i == n && (a == 180 || a == -180)) {
            tx = x;
            ty = y;
        } else if (i == n && a == 360) {
            tx = -x;
            ty = -y;
        }
        const double dx = tx - prevX, dy = ty - prevY;
        prevX = px;
        prevY = py;
        MoveRelative(s, dx, dy);
    }
}

// TransformHpglPoint, inline where the points of a plot go through it.
[[gnu::always_inline]] inline void TransformPoint(HpglState& s, double& x, double& y)
{
    if (x > kUnsignedWrap)
        x -= kUnsignedSubtract;
    if (y > kUnsignedWrap)
        y -= kUnsignedSubtract;
    if (s.absolute) {
        s.posX = x;
        s.posY = y;
    } else {
        s.posX += x;
        s.posY += y;
    }
    if (s.scaling) {
        const double sx = (s.posX - s.xmin) * s.spanPX / s.spanUX + s.scOriginX;
        const double sy = (s.posY - s.ymin) * s.spanPY / s.spanUY + s.scOriginY;
        if (s.absolute) {
            x = sx;
            y = sy;
        } else {
            x = sx - s.scaledX;
            y = sy - s.scaledY;
        }
        s.scaledX = sx;
        s.scaledY = sy;
    } else {
        s.scaledX = s.posX;
        s.scaledY = s.posY;
    }
}

// Where the point (x, y) of a PA or PR, as the file gives it, takes the pen:
// false when it stays (a point just beside an arc's end), else true with
// the target in (x, y), which the caller records.
[[gnu::always_inline]] inline bool PenTarget(HpglState& s, RecorderState& rec, double& x, double& y, bool absolute)
{
    TransformPoint(s, x, y);
    if (s.afterArc) {
        const double gx = absolute ? x - rec.importPosX : x;
        const double gy = absolute ? y - rec.importPosY : y;
        if (std::fabs(std::trunc(gx)) <= 2 && std::fabs(std::trunc(gy)) <= 2)
            return false;
    }
    if (!absolute) {
        x += rec.importPosX;
        y += rec.importPosY;
    }
    rec.importPosX = x;
    rec.importPosY = y;
    s.afterArc = false;
    return true;
}

// The pen to the point (x, y) of a PA or PR, as the file gives it.
[[gnu::always_inline]] inline void MovePen(HpglState& s, RecorderState& rec, double x, double y, bool absolute)
{
    if (PenTarget(s, rec, x, y, absolute))
        RecordMove2D(x, y);
}

void DoMove(HpglState& s, bool absolute)
{
    RecorderState& rec = CurrentImport().record;
    s.absolute = absolute;
    if (!NextNumber(s))
        return;
    const double x = Decimal(s);
    if (!RequireNumber(s))
        return;
    const double y = Decimal(s);
    FlushHpglStatementLog(s);
    MovePen(s, rec, x, y, absolute);
}

// PD itself; `afterPenSelect`: it follows SP (s.instruction), which lifted the pen.
void PenDown(HpglState& s, RecorderState& rec, bool afterPenSelect)
{
    if (afterPenSelect)
        RecordMove2D(rec.importPosX, rec.importPosY);
    RecordPenDown();
    LaserSwitch(s, 3);
    SetInstructionToMoves(s);
}

void PenUp(HpglState& s)
{
    LaserSwitch(s, -3);
    RecordPenUp();
    SetInstructionToMoves(s);
}

void DoSelectPen(HpglState& s)
{
    const int32_t n = NextNumber(s) ? Integer(s) : 0;
    FlushHpglStatementLog(s);
    if (!IsPenUp())
        RecordPenUp();
    RecordToolSelect(n);
    s.afterArc = false;
}

void DoLabel(HpglState& s)
{
    ReaderState& rd = CurrentImport().reader;
    for (;;) {
        if (rd.pushbackChar == 0) {
            // The label's text within the line buffer at once, as the
            // characters GetJobChar would give one by one up to the buffer's end.
            const char* const from = rd.jobLine + rd.jobLinePos;
            if (const char* at = std::strchr(from, s.terminator)) {
                rd.jobLinePos = static_cast<int32_t>(at + 1 - rd.jobLine);
                return;
            }
            rd.jobLinePos += static_cast<int32_t>(std::strlen(from));
        }
        const char c = GetJobChar(rd);
        if (c == 0 || c == s.terminator)
            break;
    }
}

void ResetScalingPoints(HpglState& s)
{
    s.p1x = kP1X;
    s.p1y = kP1Y;
    s.p2x = kP2X;
    s.p2y = kP2Y;
}

void DoInitialise(HpglState& s)
{
    ResetScalingPoints(s);
    s.scaling = false;
    s.posX = s.posY = s.scaledX = s.scaledY = 0;
    s.absolute = true;
    RecordPenUp();
    s.afterArc = false;
    FlushHpglStatementLog(s);
}

void SkipNumbers(HpglState& s)
{
    s.currentNumber = false;
    for (;;) {
        const int32_t t = ReadHpglToken(s);
        if (t != TOK_NUMBER) {
            s.pendingToken = t;
            return;
        }
    }
}

void DoScale(HpglState& s)
{
    if (!NextNumber(s)) {
        s.scaling = false;
        return;
    }
    const double xmin = Integer(s);
    if (!RequireNumber(s))
        return;
    const double xmax = Integer(s);
    if (!RequireNumber(s))
        return;
    const double ymin = Decimal(s);
    if (!RequireNumber(s))
        return;
    const double ymax = Decimal(s);
    if (xmax == xmin || ymax == ymin) {
        // A window without width or height would divide by zero.
        ImportError(8, 0, TokenText(s));
        return;
    }
    s.xmin = xmin;
    s.ymin = ymin;
    s.spanPX = s.p2x - s.p1x;
    s.spanPY = s.p2y - s.p1y;
    s.spanUX = xmax - xmin;
    s.spanUY = ymax - ymin;
    s.scOriginX = s.p1x;
    s.scOriginY = s.p1y;
    s.scaling = true;
    FlushHpglStatementLog(s);
}

void DoInputPoints(HpglState& s)
{
    if (!NextNumber(s)) {
        ResetScalingPoints(s);
        return;
    }
    const double x1 = Decimal(s);
    if (!RequireNumber(s))
        return;
    s.p1x = x1;
    s.p1y = Decimal(s);
    if (!NextNumber(s))
        return;
    const double x2 = Decimal(s);
    if (!RequireNumber(s))
        return;
    s.p2x = x2;
    s.p2y = Decimal(s);
    FlushHpglStatementLog(s);
}

void DoCircle(HpglState& s)
{
    RecorderState& rec = CurrentImport().record;
    if (!RequireNumber(s))
        return;
    const int32_t r = Integer(s);
    if (r == 0) {
        ImportError(8, 0, TokenText(s));
        return;
    }
    NextNumber(s);  // chord angle, not used
    if (s.pendingToken == 0)
        FlushHpglStatementLog(s);
    const bool savedAbsolute = s.absolute;
    s.absolute = false;

    double rPlot = r, unused = 0;
    ScaleOffset(s, rPlot, unused);
    const double phi0 = r >= 0 ? 0 : M_PI;
    const double absR = std::fabs(double(r));
    int64_t n = static_cast<int64_t>(std::fmax(8.0, ChordCount(2 * M_PI, std::fabs(rPlot))));
    const double step = (r >= 0 ? 2 * M_PI : -2 * M_PI) / n;

    RecordPenUp();
    RecordMove2D(rec.importPosX + rPlot, rec.importPosY);
    rec.importPosX += rPlot;
    RecordPenDown();
    RecordArc(-rPlot, 0, 0, 6.283185, 1);
    double prevX = r, prevY = 0;
    for (int64_t i = 1; i <= n && !CurrentImport().abort; ++i) {
        const double px = absR * std::cos(phi0 + i * step), py = absR * std::sin(phi0 + i * step);
        const double dx = px - prevX, dy = py - prevY;
        prevX = px;
        prevY = py;
        MoveRelative(s, dx, dy);
    }
    RecordArc(0, 0, 0, 0, 0);
    RecordPenUp();
    RecordMove2D(rec.importPosX - rPlot, rec.importPosY);
    rec.importPosX -= rPlot;

    s.absolute = savedAbsolute;
    s.afterArc = true;
}

void DoArc(HpglState& s, bool absoluteCentre)
{
    if (!RequireNumber(s))
        return;
    double x = Decimal(s);
    if (!RequireNumber(s))
        return;
    double y = Decimal(s);
    if (!RequireNumber(s))
        return;
    const double a = Decimal(s);
    NextNumber(s);  // chord angle, not used
    if (absoluteCentre) {
        if (x > kUnsignedWrap)
            x -= kUnsignedSubtract;
        if (y > kUnsignedWrap)
            y -= kUnsignedSubtract;
        x -= s.posX;
        y -= s.posY;
    }
    if (s.pendingToken == 0)
        FlushHpglStatementLog(s);
    const bool savedAbsolute = s.absolute;
    s.absolute = false;
    if ((x != 0 || y != 0) && a != 0) {
        GenerateArc(s, x, y, a);
        RecordArc(0, 0, 0, 0, 0);
    }
    s.absolute = savedAbsolute;
    s.afterArc = true;
}

void DoArcThreePoints(HpglState& s)
{
    RecorderState& rec = CurrentImport().record;
    double v[4];
    for (double& d : v) {
        if (!RequireNumber(s))
            return;
        d = Decimal(s);
    }
    const double p1x = v[0], p1y = v[1], p2x = v[2], p2y = v[3];
    if (IsPenUp())
        RecordPenDown();
    FlushHpglStatementLog(s);

    const double cpx = rec.importPosX, cpy = rec.importPosY;
    double cx = 0, cy = 0, sweep = 0;
    auto straightLine = [&] {
        double ex = p2x, ey = p2y;
        TransformHpglPoint(s, ex, ey);
        RecordMove2D(ex, ey);
        sweep = 0;
    };
    if ((cpx == p1x && cpy == p1y) || (p1x == p2x && p1y == p2y)) {
        straightLine();
    } else if (cpx == p2x && cpy == p2y) {
        cx = p2x - (p2x - p1x) * 0.5;
        cy = p2y - (p2y - p1y) * 0.5;
        sweep = 2 * M_PI;
    } else if (!CircleFrom3Points(cpx, cpy, p1x, p1y, p2x, p2y, cx, cy, sweep)) {
        straightLine();
    }
    const double x = cx - s.posX, y = cy - s.posY;
    const bool savedAbsolute = s.absolute;
    s.absolute = false;
    const double a = sweep / M_PI * 180;
    if (a != 0 && x == 0 && y == 0) {
        // The centre lies on the pen: an arc of radius 0.
        s.absolute = savedAbsolute;
        ImportError(8, 0, TokenText(s));
        return;
    }
    if (a != 0) {
        GenerateArc(s, x, y, a);
        s.absolute = savedAbsolute;
        double ex = p2x, ey = p2y;
        TransformHpglPoint(s, ex, ey);
        RecordMove2D(ex, ey);
        RecordArc(0, 0, 0, 0, 0);
    }
    s.absolute = savedAbsolute;
    s.afterArc = true;
    rec.importPosX = p2x;
    rec.importPosY = p2y;
}

void DoProgramFunction(HpglState& s)
{
    if (!NextNumber(s))
        return;
    const int32_t p1 = Integer(s);
    const int32_t p2 = NextNumber(s) ? Integer(s) : 0;
    FlushHpglStatementLog(s);
    s.afterArc = false;
    auto clip = [](int32_t v, int32_t hi) { return v < hi ? v : hi; };
    if (p2 == 0) {
        RecordDwell(clip(p1, 32000));
        return;
    }
    switch (p1) {
    case 100: RecordDwell(clip(p2, 32000)); break;
    case 101: RecordWaitInput(clip(p2, 127)); break;
    case 102: RecordWaitInput(-clip(p2, 127)); break;
    case 200: RecordSwitch(clip(p2, 127)); break;
    case 201: RecordSwitch(-clip(p2, 127)); break;
    case 300:
        if (p2 >= 1 && p2 <= 10)
            RecordMacroCall(p2);
        break;
    default: break;
    }
}

void DoEscape()
{
    GetJobChar();
    const char second = GetJobChar();
    if (second != 0 && std::strchr("@HIMNP", second)) {
        for (;;) {
            const char c = GetJobChar();
            if (c == 0 || c == ':')
                break;
        }
    }
}

} // namespace

namespace {
// Instruction number of every pair of upper-case letters (TOK_UNKNOWN for
// the pairs that name none).
struct MnemonicTable {
    uint8_t n[26][26];
    constexpr MnemonicTable() : n()
    {
        for (auto& row : n)
            for (uint8_t& v : row)
                v = TOK_UNKNOWN;
        for (int i = 1; i < 20; ++i)
            n[kMnemonics[i][0] - 'A'][kMnemonics[i][1] - 'A'] = static_cast<uint8_t>(i);
    }
};
constexpr MnemonicTable kMnemonicTable;
} // namespace

int32_t LookupHpglMnemonic(HpglState& s)
{
    for (int i = 0; i < s.tokenLen; ++i)
        if (s.token[i] >= 'a' && s.token[i] <= 'z')
            s.token[i] = static_cast<char>(s.token[i] - 'a' + 'A');
    if (s.tokenLen >= 2) {
        const unsigned a = static_cast<unsigned char>(s.token[0]) - 'A';
        const unsigned b = static_cast<unsigned char>(s.token[1]) - 'A';
        if (a < 26 && b < 26)
            return kMnemonicTable.n[a][b];
    }
    return TOK_UNKNOWN;
}

void FlushHpglStatementLog(HpglState& s)
{
    if (s.logging && s.statementLen > 0 && CurrentImport().importLog)
        LogImportStatement(s.statement, s.statementLen);
    s.statementLen = 0;
}

namespace {

// The token scan of ReadHpglToken for the common case, straight from the
// reader's line buffer: a number or a mnemonic that ends inside the current
// line, no statement log, no character pushed back and no comment, escape or
// terminator in the way. Gives the same token and leaves the reader where the
// character scan would (a character the scan would push back stays unread);
// -1 when the case is not that simple and nothing was taken.
int32_t ScanSimpleToken(HpglState& s, ReaderState& rd)
{
    const char* const start = rd.jobLine + rd.jobLinePos;
    const char* p = start;
    while (kClass.c[static_cast<uint8_t>(*p)] == C_SEP)
        ++p;
    const uint8_t first = kClass.c[static_cast<uint8_t>(*p)];
    const char terminator = s.terminator;
    if (first == C_NUM) {
        const char* const from = p;
        // The value of a plain integer (optional sign, 1 to 18 digits) is
        // taken on the way, as Decimal would read it.
        const HpglNumberScan n = ScanHpglNumber(p, rd.jobLine + JOB_LINE_SIZE);
        p = n.end;
        const char end = *p;
        const uint8_t endClass = kClass.c[static_cast<uint8_t>(end)];
        if (end == 0 || end == terminator ||
            !(endClass == C_SEP || endClass == C_UPPER || endClass == C_LOWER || endClass == C_OTHER))
            return -1;
        const int len = static_cast<int>(p - from);
        const int kept = len < kTokenMax - 1 ? len : kTokenMax - 1;
        s.tokenLen = kept;
        s.plainInteger = n.digits >= 1 && n.digits <= 18 && n.plain;
        if (s.plainInteger) {
            // At most 19 characters: within the token's room.
            const double magnitude = static_cast<double>(static_cast<int64_t>(n.value));  // below 2^63
            s.plainValue = n.negative ? -magnitude : magnitude;
            s.plainText = from;
        } else {
            std::memcpy(s.token, from, static_cast<size_t>(kept));
            s.token[kept] = 0;
        }
        rd.jobLinePos = static_cast<int32_t>(p - rd.jobLine) + (endClass == C_SEP ? 1 : 0);
        return TOK_NUMBER;
    }
    if (first != C_UPPER && first != C_LOWER)
        return -1;
    const char c1 = p[0], c2 = p[1];
    const uint8_t class2 = kClass.c[static_cast<uint8_t>(c2)];
    if (c2 == 0 || c2 == terminator)
        return -1;
    if (class2 == C_SEP || class2 == C_NUM) {
        // A mnemonic of one letter; the number after it stays unread.
        s.token[0] = c1;
        s.token[1] = 0;
        s.tokenLen = 1;
        s.plainInteger = false;
        rd.jobLinePos = static_cast<int32_t>(p - rd.jobLine) + (class2 == C_SEP ? 2 : 1);
        return LookupHpglMnemonic(s);
    }
    if (class2 != C_UPPER && class2 != C_LOWER && class2 != C_OTHER)
        return -1;
    const char c3 = p[2];
    const uint8_t class3 = kClass.c[static_cast<uint8_t>(c3)];
    if (c3 == 0 || !(class3 == C_SEP || class3 == C_NUM || class3 == C_UPPER || class3 == C_LOWER ||
                     class3 == C_OTHER))
        return -1;
    s.token[0] = c1;
    s.token[1] = c2;
    s.token[2] = 0;
    s.tokenLen = 2;
    s.plainInteger = false;
    rd.jobLinePos = static_cast<int32_t>(p - rd.jobLine) + (class3 == C_SEP ? 3 : 2);
    return LookupHpglMnemonic(s);
}

// A plain integer (optional sign, 1 to 18 digits) after separators, taken
// as ScanSimpleToken takes a number token: up to the character after it,
// and that character too when it separates. Null when the next token is
// anything else or its end is not in sight.
struct PlainInteger {
    const char* text;
    int length;
    const char* next;
    double value;
};
[[gnu::always_inline]] inline bool ScanPlainInteger(const char* p, const char* lineEnd, char terminator,
                                                   PlainInteger& out)
{
    while (kClass.c[static_cast<uint8_t>(*p)] == C_SEP)
        ++p;
    if (kClass.c[static_cast<uint8_t>(*p)] != C_NUM)
        return false;
    const HpglNumberScan n = ScanHpglNumber(p, lineEnd);
    if (!n.plain || n.digits < 1 || n.digits > 18)
        return false;
    const char end = *n.end;
    const uint8_t endClass = kClass.c[static_cast<uint8_t>(end)];
    if (end == 0 || end == terminator ||
        !(endClass == C_SEP || endClass == C_UPPER || endClass == C_LOWER || endClass == C_OTHER))
        return false;
    out.text = p;
    out.length = static_cast<int>(n.end - p);
    out.next = n.end + (endClass == C_SEP ? 1 : 0);
    // At most 18 digits: below 2^63, where the signed conversion (one
    // instruction) gives what the unsigned one gives.
    const double magnitude = static_cast<double>(static_cast<int64_t>(n.value));
    out.value = n.negative ? -magnitude : magnitude;
    return true;
}

// Characters that may end a plain integer token where the straight scan
// takes it: a separator, a letter or any other character but the zero byte
// (not a digit, sign or point, which would make it another kind of number,
// nor what opens a comment or an escape).
struct PlainEndTable {
    bool ok[256];
    constexpr PlainEndTable() : ok()
    {
        for (int i = 1; i < 256; ++i) {
            const uint8_t c = kClass.c[i];
            ok[i] = (c == C_SEP || c == C_UPPER || c == C_LOWER || c == C_OTHER) && !kHpglNumberChars.number[i];
        }
    }
};
constexpr PlainEndTable kPlainEnd;

// The last token a run took, left behind as the token reader would leave it.
struct LastToken {
    const char* text = nullptr;
    int length = 0;
    double value = 0;
    int32_t mnemonic = 0;
};

// ScanPlainInteger for a number of one to six digits, not -0, read as a
// whole: its value in `value`, `p` past it as ScanPlainInteger's `next`,
// `text` on its first character. False, with `p` unchanged, for anything
// else. The line buffer ends in a zero byte, which ends every scan.
[[gnu::always_inline]] inline bool ScanShortInteger(const char*& p, char terminator, int32_t& value,
                                                   const char*& text)
{
    const char* q = p;
    while (kClass.c[static_cast<uint8_t>(*q)] == C_SEP)
        ++q;
    const bool negative = *q == '-';
    const char* const digits = q + (negative || *q == '+');
    uint32_t v = static_cast<uint32_t>(static_cast<uint8_t>(digits[0])) - '0';
    if (v > 9)
        return false;
    const char* e = digits + 1;
    for (uint32_t c; (c = static_cast<uint32_t>(static_cast<uint8_t>(*e)) - '0') <= 9; ++e)
        v = v * 10 + c;  // wraps past nine digits, which are refused below
    if (e - digits > 6)
        return false;
    const char end = *e;
    if (!kPlainEnd.ok[static_cast<uint8_t>(end)] || end == terminator)
        return false;
    if (negative && v == 0)
        return false;  // -0 is a value of its own
    value = negative ? -static_cast<int32_t>(v) : static_cast<int32_t>(v);
    text = q;
    p = e + (kClass.c[static_cast<uint8_t>(end)] == C_SEP ? 1 : 0);
    return true;
}

// The plainest stretch of a plot, straight into the job: absolute points of
// short whole numbers without scaling, and PA, PU and PD between them
// (without a laser to switch, PD not after SP), each as RunPlainMoves would
// take it. Starts at `p`, which it leaves on the first token it does not
// take, and records nothing through the recorder's own steps: they come
// after it.
void RunWholePath(ImportContext& ctx, HpglState& s, const char*& p, LastToken& last)
{
    const char terminator = s.terminator;
    int32_t instruction = s.instruction;
    // Where the scan stands and where the last token it took begins, in
    // locals of their own while the elements are written; the rest of that
    // token is read again at the end.
    const char* at = p;
    const char* lastText = nullptr;
    bool moved = false;
    bool opened = false;
    RecordWholePenPath(ctx, [&](int32_t& x, int32_t& y) {
        opened = true;
        for (;;) {
            const char* q = at;
            while (kClass.c[static_cast<uint8_t>(*q)] == C_SEP)
                ++q;
            const uint8_t first = kClass.c[static_cast<uint8_t>(*q)];
            if (first == C_NUM) {
                if (instruction != TOK_PA)
                    return WholePenStep::Stop;
                const char* r = q;
                const char* xText;
                const char* yText;
                if (!ScanShortInteger(r, terminator, x, xText) || !ScanShortInteger(r, terminator, y, yText) ||
                    !WholePenPathTakes(x, y))
                    return WholePenStep::Stop;
                at = r;
                lastText = yText;
                moved = true;
                return WholePenStep::Move;
            }
            if (first != C_UPPER && first != C_LOWER)
                return WholePenStep::Stop;
            const char c2 = q[1];
            const uint8_t class2 = kClass.c[static_cast<uint8_t>(c2)];
            if (c2 == terminator || (class2 != C_UPPER && class2 != C_LOWER))
                return WholePenStep::Stop;
            const uint8_t class3 = kClass.c[static_cast<uint8_t>(q[2])];
            if (q[2] == 0 || !(class3 == C_SEP || class3 == C_NUM || class3 == C_UPPER || class3 == C_LOWER ||
                               class3 == C_OTHER))
                return WholePenStep::Stop;
            const int32_t t = kMnemonicTable.n[(q[0] & ~0x20) - 'A'][(c2 & ~0x20) - 'A'];
            const WholePenStep step = t == TOK_PU                               ? WholePenStep::Up
                                      : t == TOK_PD && instruction != TOK_SP    ? WholePenStep::Down
                                      : t == TOK_PA                             ? WholePenStep::Move
                                                                                : WholePenStep::Stop;
            if (step == WholePenStep::Stop)
                return step;
            // PU and PD leave the moves absolute, as PA makes them.
            instruction = TOK_PA;
            at = q + (class3 == C_SEP ? 3 : 2);
            lastText = q;
            if (step != WholePenStep::Move)
                return step;
            // PA itself records nothing: its points follow.
        }
    });
    if (!opened)
        return;
    p = at;
    s.instruction = instruction;
    if (moved) {
        // What the last point left, as PenTarget leaves it: the recorder's
        // position is that point's.
        const double x = ctx.record.position[0], y = ctx.record.position[1];
        s.posX = s.scaledX = x;
        s.posY = s.scaledY = y;
        ctx.record.importPosX = x;
        ctx.record.importPosY = y;
    }
    if (!lastText)
        return;
    last.text = lastText;
    const uint8_t first = kClass.c[static_cast<uint8_t>(*lastText)];
    if (first == C_UPPER || first == C_LOWER) {
        last.mnemonic = kMnemonicTable.n[(lastText[0] & ~0x20) - 'A'][(lastText[1] & ~0x20) - 'A'];
        return;
    }
    // A number: the last point's Y, a sign and digits.
    const char* e = lastText + (*lastText == '-' || *lastText == '+');
    while (*e >= '0' && *e <= '9')
        ++e;
    last.mnemonic = 0;
    last.length = static_cast<int>(e - lastText);
    last.value = ctx.record.position[1];
}

// The bulk of a plot, pen moves and their points in plain integers, taken
// straight from the reader's line buffer: each instruction and each point
// as InterpretHpgl would take it token by token, without a call and a
// dispatch per token. Stops, with the reader on the first token it does
// not take, at anything else (another instruction, a number of another
// form, a point whose second number is not in the buffer), at the end of
// the line buffer, which bounds the run between the driver's progress
// ticks, and when the import ends. Only for the straight scan, with no
// token pending or pushed back.
void RunPlainMoves(ImportContext& ctx, HpglState& s)
{
    ReaderState& rd = ctx.reader;
    RecorderState& rec = ctx.record;
    // The targets of the moves taken and the pen's changes between them,
    // recorded together where the run stops or the batch is full: nothing
    // else is recorded meanwhile. A pen change that records more than the
    // pen's own elements (after SP, or switching the laser) is recorded by
    // itself, after the batch before it.
    constexpr int kBatch = 64;
    double batch[2 * kBatch];
    int8_t steps[kBatch];
    int batched = 0;
    const auto flush = [&] {
        RecordPenPath2D(batch, steps, batched);
        batched = 0;
    };
    const char terminator = s.terminator;
    const char* p = rd.jobLine + rd.jobLinePos;
    const char* const lineEnd = rd.jobLine + JOB_LINE_SIZE;
    // The last token taken: the token state is left as the token reader
    // would leave it.
    LastToken last;
    for (;;) {
        if (batched == 0 && s.absolute && !s.scaling && !s.afterArc && !s.laserSwitch) {
            RunWholePath(ctx, s, p, last);
            rd.jobLinePos = static_cast<int32_t>(p - rd.jobLine);
            if (ctx.abort)
                break;
        }
        const char* q = p;
        while (kClass.c[static_cast<uint8_t>(*q)] == C_SEP)
            ++q;
        const uint8_t first = kClass.c[static_cast<uint8_t>(*q)];
        if (first == C_NUM) {
            if (s.instruction != TOK_PA && s.instruction != TOK_PR)
                break;
            PlainInteger x, y;
            if (!ScanPlainInteger(q, lineEnd, terminator, x) || !ScanPlainInteger(x.next, lineEnd, terminator, y))
                break;
            p = y.next;
            rd.jobLinePos = static_cast<int32_t>(p - rd.jobLine);
            last.text = y.text;
            last.length = y.length;
            last.value = y.value;
            last.mnemonic = 0;
            const bool absolute = s.instruction == TOK_PA;
            s.absolute = absolute;
            double tx = x.value, ty = y.value;
            if (PenTarget(s, rec, tx, ty, absolute)) {
                batch[2 * batched] = tx;
                batch[2 * batched + 1] = ty;
                steps[batched] = 0;
                if (++batched == kBatch)
                    flush();
            }
        } else {
            // A mnemonic of two letters, where ScanSimpleToken would take it.
            if (first != C_UPPER && first != C_LOWER)
                break;
            const char c2 = q[1];
            const uint8_t class2 = kClass.c[static_cast<uint8_t>(c2)];
            if (c2 == terminator || (class2 != C_UPPER && class2 != C_LOWER))
                break;
            const uint8_t class3 = kClass.c[static_cast<uint8_t>(q[2])];
            if (q[2] == 0 || !(class3 == C_SEP || class3 == C_NUM || class3 == C_UPPER || class3 == C_LOWER ||
                               class3 == C_OTHER))
                break;
            const int32_t t = kMnemonicTable.n[(q[0] & ~0x20) - 'A'][(c2 & ~0x20) - 'A'];
            if (t != TOK_PA && t != TOK_PR && t != TOK_PU && t != TOK_PD)
                break;
            p = q + (class3 == C_SEP ? 3 : 2);
            rd.jobLinePos = static_cast<int32_t>(p - rd.jobLine);
            last.text = q;
            last.mnemonic = t;
            const bool afterPenSelect = s.instruction == TOK_SP;
            s.instruction = t;
            if ((t == TOK_PD && afterPenSelect) || ((t == TOK_PD || t == TOK_PU) && s.laserSwitch)) {
                if (batched) {
                    flush();
                    if (ctx.abort)
                        break;
                }
                if (t == TOK_PD)
                    PenDown(s, rec, afterPenSelect);
                else
                    PenUp(s);
            } else if (t == TOK_PD || t == TOK_PU) {
                // PenDown and PenUp without their laser switch.
                steps[batched] = t == TOK_PD ? 1 : -1;
                SetInstructionToMoves(s);
                if (++batched == kBatch)
                    flush();
            } else {
                s.absolute = t == TOK_PA;  // as DoMove sets it before its point
            }
        }
        if (ctx.abort)
            break;
    }
    if (batched)
        flush();
    if (!last.text)
        return;
    if (last.mnemonic) {
        s.token[0] = static_cast<char>(last.text[0] & ~0x20);
        s.token[1] = static_cast<char>(last.text[1] & ~0x20);
        s.token[2] = 0;
        s.tokenLen = 2;
        s.plainInteger = false;
    } else {
        s.tokenLen = last.length;
        s.plainInteger = true;
        s.plainValue = last.value;
        s.plainText = last.text;
    }
}

} // namespace

int32_t ReadHpglToken(HpglState& s)
{
    ReaderState& rd = CurrentImport().reader;
    if (s.logging && s.statementLen > 0 && s.statement[s.statementLen - 1] == ';')
        FlushHpglStatementLog(s);
    if (s.pendingToken) {
        const int32_t t = s.pendingToken;
        s.pendingToken = 0;
        return t;
    }
    if (s.simpleScan && rd.pushbackChar == 0) {
        const int32_t t = ScanSimpleToken(s, rd);
        if (t >= 0)
            return t;
    }
    s.tokenLen = 0;
    s.plainInteger = false;
    enum { NONE, MNEMONIC, NUMBER } open = NONE;
    for (;;) {
        char c = GetJobChar(rd);
        if (c == 0)
            return TOK_END;
        uint8_t cls = kClass.c[static_cast<uint8_t>(c)];
        if (cls == C_BANG)
            continue;
        // A letter that starts a token after earlier text starts a new statement.
        if ((cls == C_LOWER || cls == C_UPPER) && open == NONE && s.statementLen > 0)
            FlushHpglStatementLog(s);
        StatementAppend(s, c);
        if (cls == C_PAREN) {
            // A comment in parentheses is passed over; the character after
            // it stands in for the parenthesis.
            for (;;) {
                c = GetJobChar(rd);
                if (c == 0)
                    break;
                StatementAppend(s, c);
                if (c == ')')
                    break;
            }
            if (c == 0)
                return TOK_END;
            c = GetJobChar(rd);
            if (c == 0)
                return TOK_END;
            cls = kClass.c[static_cast<uint8_t>(c)];
            if (cls == C_BANG || cls == C_PAREN)
                cls = C_OTHER;
            StatementAppend(s, c);
        }
        if (cls == C_SEP) {
            if (c == '\n' || c == '\r')
                StatementDropLast(s);
            if (open != NONE)
                return EndToken(s, open == NUMBER);
            continue;
        }
        if (c == s.terminator && s.tokenLen != 2) {
            continue;
        }
        if (cls == C_ESC) {
            StatementDropLast(s);
            return TOK_ESCAPE;
        }
        if (cls == C_NUM) {
            if (open == MNEMONIC) {
                UngetJobChar(rd, c);
                StatementDropLast(s);
                return EndToken(s, false);
            }
            open = NUMBER;
            TokenAppend(s, c);
            continue;
        }
        if (open == NONE) {
            open = MNEMONIC;
            TokenAppend(s, c);
        } else if (open == MNEMONIC && s.tokenLen == 1) {
            TokenAppend(s, c);
        } else {
            UngetJobChar(rd, c);
            StatementDropLast(s);
            return EndToken(s, open == NUMBER);
        }
    }
}

void TransformHpglPoint(HpglState& s, double& x, double& y) { TransformPoint(s, x, y); }

void ScaleHpglLength(const HpglState& s, double& r)
{
    if (s.scaling)
        r = r * s.spanPX / s.spanUX;
}

void InitHpglImport(ImportContext& ctx)
{
    RecorderState& rec = ctx.record;
    HpglState& s = ctx.hpgl;
    s = HpglState();
    s.laserSwitch = Param(P_UL) && Param(P_AUTOLASGX) == 0;
    rec.importPosX = rec.importPosY = 0;
    rec.arcChordLength = Param(P_KR) * DataUnitsPerMm() * 0.001;
    InitImportCommon();
    s.logging = ctx.importLog != nullptr;
    UpdateSimpleScan(s);
    // A plot is mostly points of a few digits: about one element for every
    // eight bytes of the file, a guess the storage warms ahead for.
    ExpectJobElementsOfFile(*ctx.job, ctx.reader.jobFile, 8);
}

int32_t InterpretHpgl(ImportContext& ctx)
{
    RecorderState& rec = ctx.record;
    HpglState& s = ctx.hpgl;
    if (s.simpleScan && s.pendingToken == 0 && ctx.reader.pushbackChar == 0) {
        RunPlainMoves(ctx, s);
        if (ctx.abort)
            return 1;
    }
    const int32_t t = ReadHpglToken(s);
    if (t == TOK_END) {
        if (!IsPenUp())
            RecordPenUp();
        FlushHpglStatementLog(s);
        return FinishImport();
    }
    const bool afterPenSelect = s.instruction == TOK_SP;
    s.currentNumber = t == TOK_NUMBER;
    if (t != TOK_NUMBER) {
        if ((t == TOK_UNKNOWN || t == TOK_IN) && (s.instruction == TOK_PA || s.instruction == TOK_PR)) [[unlikely]] {
            // Where the points of a move go on, letters may be a spelled number.
            CheckSpelledNumber(s);
            if (ctx.abort)
                return 0;
        }
        s.instruction = t;
    }

    switch (s.instruction) {
    case TOK_PA: DoMove(s, true); break;
    case TOK_PR: DoMove(s, false); break;
    case TOK_SP: DoSelectPen(s); break;
    case TOK_PD: PenDown(s, rec, afterPenSelect); break;
    case TOK_PU: PenUp(s); break;
    case TOK_PP:
        RecordPenDown();
        RecordPenUp();
        SetInstructionToMoves(s);
        FlushHpglStatementLog(s);
        break;
    case TOK_DT: {
        if (t == TOK_NUMBER) {
            SkipNumbers(s);
            break;
        }
        const char c = GetJobChar();
        if (c != 0) {
            s.terminator = c;
            UpdateSimpleScan(s);
        }
        break;
    }
    case TOK_LB:
        // Numbers after a label mean nothing; they must not open another label.
        if (t == TOK_NUMBER)
            SkipNumbers(s);
        else
            DoLabel(s);
        break;
    case TOK_IN: DoInitialise(s); break;
    case TOK_SC: DoScale(s); break;
    case TOK_IP: DoInputPoints(s); break;
    case TOK_CI: DoCircle(s); break;
    case TOK_AA: DoArc(s, true); break;
    case TOK_AR: DoArc(s, false); break;
    case TOK_AT: DoArcThreePoints(s); break;
    case TOK_FC: DoProgramFunction(s); break;
    case TOK_ESCAPE:
        if (t == TOK_ESCAPE)
            DoEscape();
        else
            SkipNumbers(s);
        break;
    default: SkipNumbers(s); break;  // CA, LT, VS, unknown mnemonics, none yet
    }
    s.currentNumber = false;
    return 1;
}
