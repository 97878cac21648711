// HP-GL with Z words: the token reader, the instruction loop and the
// instructions. The working depth and the lift height give every move its Z;
// in 3-D mode the file's Z is added to them.
#include "HpglZImport.h"
#include "HpglNumber.h"
#include "ImportContext.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "ImportBudget.h"
#include "JobImport.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "core/ParamTable.h"
#include "core/Units.h"

namespace {

// Index = token; index 0 is never produced.
const char kMnemonics[HPGLZ_UNKNOWN][3] = {
    "  ", "PA", "PR", "SP", "PD", "PU", "DT", "LB", "IN", "CA", "LT", "VS", "SC",
    "IP", "CI", "AA", "AR", "ZZ", "ZD", "ZU", "SF", "ZO", "TC", "FC", "PP"};

constexpr double kP1[2] = {603, 521};
constexpr double kP2[2] = {10603, 7721};
constexpr double kTwoPi = 2 * M_PI;
// An arc is never split into more chords than this, however long its sweep
// or short its chord length: beyond it the job could not be held anyway.
constexpr double kMaxArcSegments = IMPORT_ARC_SEGMENT_CAP;

enum Window { XMIN, XMAX, YMIN, YMAX, SPAN_PX, SPAN_PY, SPAN_UX, SPAN_UY };

enum CharClass : uint8_t { C_OTHER, C_SEP, C_NUM, C_LETTER };
struct ClassTable {
    uint8_t c[256];
    constexpr ClassTable() : c()
    {
        // Tab and carriage return are no separators: they form tokens of their own.
        for (const char* p = " ,;\n"; *p; ++p)
            c[static_cast<uint8_t>(*p)] = C_SEP;
        for (const char* p = "0123456789-+."; *p; ++p)
            c[static_cast<uint8_t>(*p)] = C_NUM;
        for (int i = 'a'; i <= 'z'; ++i)
            c[i] = C_LETTER;
        for (int i = 'A'; i <= 'Z'; ++i)
            c[i] = C_LETTER;
    }
};
constexpr ClassTable kClass;

inline void TraceAppend(HpglZState& s, char c)
{
    s.lastTraced = s.traceLen < HPGLZ_TRACE_MAX - 1;
    if (s.lastTraced)
        s.trace[s.traceLen++] = c;
}

inline void TraceDropLast(HpglZState& s)
{
    if (s.lastTraced && s.traceLen > 0)
        --s.traceLen;
    s.lastTraced = false;
}

inline void TokenAppend(HpglZState& s, char c)
{
    if (s.tokenLen < HPGLZ_TOKEN_MAX - 1)
        s.token[s.tokenLen++] = c;
}

int32_t EndToken(HpglZState& s, bool number)
{
    s.token[s.tokenLen] = 0;
    return number ? HPGLZ_NUMBER : LookupHpglZMnemonic(s);
}

// The end of the input drops a token in progress.
int32_t EndOfInput(HpglZState& s)
{
    s.tokenLen = 0;
    s.token[0] = 0;
    return HPGLZ_END;
}


// A number token with no digit (the sign of -nan, a lone point) or one that
// runs into '#' (1.#QNAN) is no number; taken as 0 or 1 it would move the
// tool where the file does not say. False when it ended the import.
[[gnu::noinline]] bool CheckZNumberToken(HpglZState& s)
{
    s.token[s.tokenLen] = 0;
    bool digit = false;
    for (int i = 0; i < s.tokenLen; ++i)
        digit = digit || (s.token[i] >= '0' && s.token[i] <= '9');
    if (digit && !(s.tokenLen > 0 && s.token[s.tokenLen - 1] == '.' && PeekJobChar(CurrentImport().reader) == '#'))
        return true;
    ReportUnreadableNumber(s.token);
    return false;
}

// Letters where a number goes may be one spelled out: nan and inf, which the
// reader takes as NA and IN.
void CheckSpelledZNumber(HpglZState& s, int32_t t)
{
    if ((t != HPGLZ_UNKNOWN && t != HPGLZ_IN) || s.tokenLen != 2)
        return;
    const char next = static_cast<char>(PeekJobChar(CurrentImport().reader) & ~0x20);
    if ((s.token[0] == 'N' && s.token[1] == 'A' && next == 'N') || (s.token[0] == 'I' && s.token[1] == 'N' && next == 'F'))
        ReportUnreadableNumber(s.token[0] == 'N' ? "NAN" : "INF");
}

// Sign, digits and point of the token text, up to the first character that
// does not fit; read the same whatever the locale.
double Decimal(HpglZState& s)
{
    if (s.plainInteger)
        return s.plainValue;
    if (!CheckZNumberToken(s))
        return 0;
    const char* p = s.token;
    const char* end = s.token + s.tokenLen;
    bool negative = false;
    if (p < end && (*p == '-' || *p == '+'))
        negative = *p++ == '-';
    double v = 0;
    if (p < end && *p != '-' && *p != '+')
        std::from_chars(p, end, v, std::chars_format::fixed);
    return negative ? -v : v;
}

// Optional sign and digits; a fraction is cut. Held to +-(2^31 - 1) so that
// negating a value can never overflow.
int32_t Integer(HpglZState& s)
{
    if (!s.plainInteger && !CheckZNumberToken(s))
        return 0;
    const char* p = s.token;
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v <= INT32_MAX)
            v = v * 10 + (*p - '0');
    if (v > INT32_MAX)
        v = INT32_MAX;
    return static_cast<int32_t>(negative ? -v : v);
}

// The next parameter: the number that brought PA or PR here when unused,
// else the next token. Another token is handed back and false returned.
bool NextNumber(HpglZState& s)
{
    if (s.currentNumber) {
        s.currentNumber = false;
        return true;
    }
    const int32_t t = ReadHpglZToken(s);
    if (t == HPGLZ_NUMBER)
        return true;
    CheckSpelledZNumber(s, t);
    s.pushedToken = t;
    return false;
}

// A parameter the instruction cannot do without: its absence ends the import.
bool RequireNumber(HpglZState& s)
{
    if (NextNumber(s))
        return true;
    if (CurrentImport().abort)
        return false;  // a spelled number has been reported
    s.pushedToken = 0;
    ImportError(8, 0, s.token);
    return false;
}

double PenZ(HpglZState& s) { return s.penUp ? s.liftZ : s.downZ; }

void CommandToPoints(HpglZState& s) { s.lastCommand = s.absolute ? HPGLZ_PA : HPGLZ_PR; }

void ClearArcFlags(HpglZState& s)
{
    s.afterArc = 0;
    s.skipPreLift = 0;
}

// A point move right after an arc that lands within two units of where the
// arc ended is the plotter driver's redundant close; it is dropped.
bool ShortMove(double dx, double dy)
{
    return std::fabs(std::trunc(dx)) <= 2 && std::fabs(std::trunc(dy)) <= 2;
}

// Chords for a sweep (radians, >= 0) on radius r (> 0): none longer than the
// arc segment length.
int64_t SegmentCount(double sweep, double r, double minimum)
{
    RecorderState& rec = CurrentImport().record;
    const double chord = std::fmin(r, rec.arcChordLength);
    double n = std::ceil(sweep / std::asin(chord / r));
    if (!(n >= minimum))
        n = minimum;  // also for NaN
    if (n > kMaxArcSegments)
        n = kMaxArcSegments;
    return static_cast<int64_t>(n);
}

// The recorded position moves by a plotter offset and a move is recorded there.
void MoveBy(double dx, double dy, double z)
{
    RecorderState& rec = CurrentImport().record;
    rec.importPosX += dx;
    rec.importPosY += dy;
    RecordMove3D(rec.importPosX, rec.importPosY, z);
}

// A user-unit offset as plotter units while scaling is on.
void ScaleOffset(HpglZState& s, double& x, double& y)
{
    if (s.scaling) {
        x = x * s.userWindow[SPAN_PX] / s.userWindow[SPAN_UX];
        y = y * s.userWindow[SPAN_PY] / s.userWindow[SPAN_UY];
    }
}

void ResetScalingPoints(HpglZState& s)
{
    s.p1[0] = kP1[0];
    s.p1[1] = kP1[1];
    s.p2[0] = kP2[0];
    s.p2[1] = kP2[1];
}

void SkipCharsThrough(char stop)
{
    for (;;) {
        const char c = GetJobChar();
        if (c == 0 || c == stop)
            return;
    }
}

void SkipNumbers(HpglZState& s)
{
    for (;;) {
        const int32_t t = ReadHpglZToken(s);
        if (t != HPGLZ_NUMBER) {
            s.pushedToken = t;
            return;
        }
    }
}

void DoPoints(HpglZState& s, bool absolute)
{
    RecorderState& rec = CurrentImport().record;
    s.absolute = absolute;
    if (!NextNumber(s))
        return;  // a mode change only
    double x = Decimal(s);
    if (!RequireNumber(s))
        return;
    double y = Decimal(s);
    ConvertHpglZPoint(s, x, y);
    const double tx = absolute ? x : rec.importPosX + x;
    const double ty = absolute ? y : rec.importPosY + y;

    if (s.mode3D) {
        if (!RequireNumber(s))
            return;
        const double z = Decimal(s);
        TraceHpglZLine(s);
        const double tz = absolute ? z : rec.importPosZ + z;
        if (s.afterArc && ShortMove(tx - rec.importPosX, ty - rec.importPosY) &&
            std::trunc(tz - rec.importPosZ) == 0) {
            s.skipPreLift = 0;
            return;
        }
        s.afterArc = 0;
        if (s.penUp) {
            if (!s.skipPreLift)
                RecordMove3D(rec.importPosX, rec.importPosY, tz + s.liftZ);
            RecordMove3D(tx, ty, tz + s.liftZ);
        } else {
            RecordMove3D(tx, ty, tz + s.downZ);
        }
        rec.importPosX = tx;
        rec.importPosY = ty;
        rec.importPosZ = tz;
        s.skipPreLift = 0;
        return;
    }

    TraceHpglZLine(s);
    if (s.afterArc && ShortMove(tx - rec.importPosX, ty - rec.importPosY)) {
        s.skipPreLift = 0;
        return;
    }
    s.afterArc = 0;
    RecordMove3D(tx, ty, PenZ(s));
    rec.importPosX = tx;
    rec.importPosY = ty;
}

void DoPenUp(HpglZState& s)
{
    RecorderState& rec = CurrentImport().record;
    RecordPenUp();
    if (!s.mode3D && !s.penUp)
        RecordMove3D(rec.importPosX, rec.importPosY, s.liftZ);
    s.penUp = 1;
    CommandToPoints(s);
}

void DoPenDown(HpglZState& s)
{
    RecorderState& rec = CurrentImport().record;
    RecordPenDown();
    if (!s.mode3D && s.penUp)
        RecordMove3D(rec.importPosX, rec.importPosY, s.downZ);
    s.penUp = 0;
    CommandToPoints(s);
}

void DoSelectPen(HpglZState& s)
{
    int32_t tool = 0;
    if (NextNumber(s)) {
        tool = Integer(s);
        TraceHpglZLine(s);
    }
    if (!IsPenUp())
        RecordPenUp();
    RecordToolSelect(tool);
    s.afterArc = 0;
    s.skipPreLift = 1;
}

void DoInitialise(HpglZState& s)
{
    ResetScalingPoints(s);
    s.scaling = 0;
    s.userPos[0] = s.userPos[1] = 0;
    s.plotterPos[0] = s.plotterPos[1] = 0;
    s.absolute = 1;
    RecordPenUp();
    ClearArcFlags(s);
    TraceHpglZLine(s);
}

void DoInputPoints(HpglZState& s)
{
    if (!NextNumber(s)) {
        ResetScalingPoints(s);
        ClearArcFlags(s);
        return;
    }
    double* const target[4] = {&s.p1[0], &s.p1[1], &s.p2[0], &s.p2[1]};
    *target[0] = Decimal(s);
    for (int i = 1; i < 4; ++i) {
        if (!RequireNumber(s)) {
            ClearArcFlags(s);
            return;
        }
        *target[i] = Decimal(s);
    }
    TraceHpglZLine(s);
}

void DoScale(HpglZState& s)
{
    if (!NextNumber(s)) {
        s.scaling = 0;
        ClearArcFlags(s);
        return;
    }
    double w[4];
    w[XMIN] = Integer(s);
    for (int i = XMAX; i <= YMAX; ++i) {
        if (!RequireNumber(s)) {
            // What was read stays; the scaling itself does not change.
            for (int k = XMIN; k < i; ++k)
                s.userWindow[k] = w[k];
            ClearArcFlags(s);
            return;
        }
        w[i] = i == XMAX ? Integer(s) : Decimal(s);
    }
    if (w[XMAX] == w[XMIN] || w[YMAX] == w[YMIN]) {
        // A window without width or height would divide by zero: refused,
        // the scaling in force stays.
        ClearArcFlags(s);
        ImportError(8, 0, s.token);
        return;
    }
    for (int k = XMIN; k <= YMAX; ++k)
        s.userWindow[k] = w[k];
    s.userWindow[SPAN_PX] = s.p2[0] - s.p1[0];
    s.userWindow[SPAN_PY] = s.p2[1] - s.p1[1];
    s.userWindow[SPAN_UX] = w[XMAX] - w[XMIN];
    s.userWindow[SPAN_UY] = w[YMAX] - w[YMIN];
    s.scaling = 1;
    TraceHpglZLine(s);
}

void DoCircle(HpglZState& s)
{
    RecorderState& rec = CurrentImport().record;
    if (!RequireNumber(s))
        return;
    const int32_t r0 = Integer(s);
    TraceHpglZLine(s);
    NextNumber(s);  // chord angle, not used
    const uint8_t savedAbsolute = s.absolute;
    s.absolute = 0;

    double r = r0;
    ScaleHpglZLength(s, r);
    const int64_t n = r != 0 ? SegmentCount(kTwoPi, std::fabs(r), 8) : 0;

    RecordPenUp();
    RecordMove3D(rec.importPosX + r, rec.importPosY, s.liftZ);
    RecordMove3D(rec.importPosX + r, rec.importPosY, s.downZ);
    rec.importPosX += r;
    RecordPenDown();
    RecordArc(0.0 - r, 0, 0, 6.283185, 1);
    // A negative radius runs the same circle from the opposite side.
    double prevX = r0, prevY = 0;
    for (int64_t i = 1; i <= n && !CurrentImport().abort; ++i) {
        const double a = kTwoPi * static_cast<double>(i) / static_cast<double>(n);
        const double px = r0 * std::cos(a), py = r0 * std::sin(a);
        double dx = px - prevX, dy = py - prevY;
        prevX = px;
        prevY = py;
        ConvertHpglZPoint(s, dx, dy);
        MoveBy(dx, dy, s.downZ);
    }
    RecordArc(0, 0, 0, 0, 0);
    RecordPenUp();
    RecordMove3D(rec.importPosX, rec.importPosY, s.liftZ);
    RecordMove3D(rec.importPosX - r, rec.importPosY, s.liftZ);
    rec.importPosX -= r;

    s.absolute = savedAbsolute;
    s.afterArc = 1;
    s.skipPreLift = 0;
}

// Direction from the centre back to the current point, the centre lying at
// the offset (cx, cy) from it.
double StartDirection(double cx, double cy)
{
    double a0;
    if (cx == 0 && cy > 0)
        a0 = 3 * M_PI / 2;
    else if (cx == 0 && cy < 0)
        a0 = M_PI / 2;
    else if (cy == 0 && cx > 0)
        a0 = M_PI;
    else if (cy == 0 && cx < 0)
        a0 = 0;
    else
        a0 = std::atan2(cy, cx) + M_PI;
    if (a0 > kTwoPi)
        a0 -= kTwoPi;
    return a0;
}

void DoArc(HpglZState& s, bool absoluteCentre)
{
    RecorderState& rec = CurrentImport().record;
    double v[3];
    for (double& value : v) {
        if (!RequireNumber(s)) {
            s.afterArc = 1;
            s.skipPreLift = 0;
            return;
        }
        value = Decimal(s);
    }
    NextNumber(s);  // chord angle, not used
    double cx = v[0], cy = v[1];
    const double angle = v[2];
    if (absoluteCentre) {
        cx -= s.userPos[0];
        cy -= s.userPos[1];
    }
    if (s.pushedToken == 0)
        TraceHpglZLine(s);
    const uint8_t savedAbsolute = s.absolute;
    s.absolute = 0;

    if (cx != 0 || cy != 0) {
        const double sweep = angle * M_PI / 180;
        // The arc element in plotter units, like the moves that follow it.
        double ox = cx, oy = cy;
        ScaleOffset(s, ox, oy);
        RecordArc(ox, oy, 0, sweep, 1);
        const double r = std::sqrt(cx * cx + cy * cy);
        const double a0 = StartDirection(cx, cy);
        const int64_t n = SegmentCount(std::fabs(sweep), r, 1);
        const double step = sweep / static_cast<double>(n);
        double prevX = -cx, prevY = -cy;
        for (int64_t i = 1; i <= n && !CurrentImport().abort; ++i) {
            double px = r * std::cos(a0 + static_cast<double>(i) * step);
            double py = r * std::sin(a0 + static_cast<double>(i) * step);
            if (i == n && (angle == 180 || angle == -180)) {
                px = cx;
                py = cy;
            } else if (i == n && angle == 360) {
                px = -cx;
                py = -cy;
            }
            double dx = px - prevX, dy = py - prevY;
            prevX = px;
            prevY = py;
            ConvertHpglZPoint(s, dx, dy);
            MoveBy(dx, dy, PenZ(s) + (s.mode3D ? rec.importPosZ : 0));
        }
        RecordArc(0, 0, 0, 0, 0);
    }
    s.absolute = savedAbsolute;
    s.afterArc = 1;
    s.skipPreLift = 0;
}

void DoDepth(HpglZState& s)
{
    RecorderState& rec = CurrentImport().record;
    if (!RequireNumber(s))
        return;
    s.downZ = Decimal(s);
    if (!s.penUp)
        RecordMove3D(rec.importPosX, rec.importPosY, s.downZ);
    s.skipPreLift = 0;
}

void DoLiftHeight(HpglZState& s)
{
    RecorderState& rec = CurrentImport().record;
    if (!RequireNumber(s))
        return;
    s.liftZ = -Decimal(s);
    TraceHpglZLine(s);
    if (s.penUp)
        RecordMove3D(rec.importPosX, rec.importPosY, s.liftZ);
    s.skipPreLift = 0;
}

void DoFeed(HpglZState& s)
{
    if (NextNumber(s)) {
        const double a = Decimal(s);
        const double b = NextNumber(s) ? Decimal(s) : a;
        RecordFeed(a, a, b);
    }
    s.skipPreLift = 0;
}

void DoPower(HpglZState& s)
{
    if (!NextNumber(s))
        return;
    if (!RequireNumber(s))
        return;
    RecordPower(Integer(s));
    TraceHpglZLine(s);
    s.skipPreLift = 0;
}

void DoMachineFunction(HpglZState& s)
{
    if (!RequireNumber(s))
        return;
    const int32_t a = Integer(s);
    const int32_t b = NextNumber(s) ? Integer(s) : 0;
    auto cap = [](int32_t v, int32_t hi) { return v < hi ? v : hi; };
    if (b == 0)
        RecordDwell(cap(a, 32000));
    else if (a == 100)
        RecordDwell(cap(b, 32000));
    else if (a == 101)
        RecordWaitInput(cap(b, 127));
    else if (a == 102)
        RecordWaitInput(-cap(b, 127));
    else if (a == 200)
        RecordSwitch(cap(b, 127));
    else if (a == 201)
        RecordSwitch(-cap(b, 127));
    TraceHpglZLine(s);
    s.afterArc = 0;
}

void DoEscape()
{
    GetJobChar();
    const char second = GetJobChar();
    if (second != 0 && std::strchr("@HIMNP", second))
        SkipCharsThrough(':');
}

} // namespace

const char* HpglZTokenText(const HpglZState& s) { return s.token; }

int32_t LookupHpglZMnemonic(HpglZState& s)
{
    for (int i = 0; i < s.tokenLen; ++i)
        if (s.token[i] >= 'a' && s.token[i] <= 'z')
            s.token[i] = static_cast<char>(s.token[i] - 'a' + 'A');
    if (s.tokenLen >= 2) {
        for (int i = 1; i < HPGLZ_UNKNOWN; ++i)
            if (kMnemonics[i][0] == s.token[0] && kMnemonics[i][1] == s.token[1])
                return i;
    }
    return HPGLZ_UNKNOWN;
}

void TraceHpglZLine(HpglZState& s)
{
    if (CurrentImport().importLog && s.traceLen > 0)
        LogImportStatement(s.trace, s.traceLen);
    s.traceLen = 0;
    s.lastTraced = false;
}

namespace {

// A character the plain token scan leaves to the character scan.
inline bool NeedsCharacterScan(HpglZState& s, char c)
{
    return c == 0 || c == '!' || c == '(' || c == 27 || c == s.labelTerminator;
}

// The token scan of ReadHpglZToken for the common case, straight from the
// reader's line buffer: a number or a mnemonic that ends inside the current
// line, with no comment, escape, label terminator or '!' in the way and no
// trace written (the trace buffer only feeds the import log). Same token, the
// reader left where the character scan would leave it; -1 when the case is not
// that simple and nothing was taken.
int32_t ScanSimpleZToken(HpglZState& s, ReaderState& rd)
{
    const char* p = rd.jobLine + rd.jobLinePos;
    while (kClass.c[static_cast<uint8_t>(*p)] == C_SEP)
        ++p;
    const char* const from = p;
    if (NeedsCharacterScan(s, *p))
        return -1;
    if (kClass.c[static_cast<uint8_t>(*p)] == C_NUM) {
        const HpglNumberScan n = ScanHpglNumber(p, rd.jobLine + JOB_LINE_SIZE);
        p = n.end;
        if (NeedsCharacterScan(s, *p))
            return -1;
        const int len = static_cast<int>(p - from);
        const int kept = len < HPGLZ_TOKEN_MAX - 1 ? len : HPGLZ_TOKEN_MAX - 1;
        std::memcpy(s.token, from, static_cast<size_t>(kept));
        s.token[kept] = 0;
        s.tokenLen = kept;
        s.plainInteger = n.digits >= 1 && n.digits <= 15 && n.plain;
        if (s.plainInteger)
            s.plainValue = n.negative ? -double(n.value) : double(n.value);
        const bool sep = kClass.c[static_cast<uint8_t>(*p)] == C_SEP;
        rd.jobLinePos = static_cast<int32_t>(p - rd.jobLine) + (sep ? 1 : 0);
        return HPGLZ_NUMBER;
    }
    // A mnemonic: at most two characters that are no number.
    int n = 1;
    if (NeedsCharacterScan(s, p[1]))
        return -1;
    const uint8_t second = kClass.c[static_cast<uint8_t>(p[1])];
    if (second != C_SEP && second != C_NUM) {
        n = 2;
        if (NeedsCharacterScan(s, p[2]))
            return -1;
    }
    s.token[0] = p[0];
    if (n == 2)
        s.token[1] = p[1];
    s.token[n] = 0;
    s.tokenLen = n;
    s.plainInteger = false;
    const bool sep = kClass.c[static_cast<uint8_t>(p[n])] == C_SEP;
    rd.jobLinePos = static_cast<int32_t>(p + n - rd.jobLine) + (sep ? 1 : 0);
    return LookupHpglZMnemonic(s);
}

} // namespace

int32_t ReadHpglZToken(HpglZState& s)
{
    ImportContext& ctx = CurrentImport();
    ReaderState& rd = ctx.reader;
    if (s.traceLen > 0 && s.trace[s.traceLen - 1] == ';')
        TraceHpglZLine(s);
    if (s.pushedToken) {
        const int32_t t = s.pushedToken;
        s.pushedToken = 0;
        return t;
    }
    // A terminator that is a digit or a letter is passed over inside tokens:
    // only the character scan knows that.
    const uint8_t terminatorClass = kClass.c[static_cast<uint8_t>(s.labelTerminator)];
    if (!ctx.importLog && rd.pushbackChar == 0 && terminatorClass != C_NUM && terminatorClass != C_LETTER) {
        const int32_t t = ScanSimpleZToken(s, rd);
        if (t >= 0)
            return t;
    }
    s.tokenLen = 0;
    s.plainInteger = false;
    s.token[0] = 0;
    enum { NONE, MNEMONIC, NUMBER } open = NONE;
    for (;;) {
        char c = GetJobChar(rd);
        if (c == 0)
            return EndOfInput(s);
        if (c == '!')
            continue;
        if (open == NONE && kClass.c[static_cast<uint8_t>(c)] == C_LETTER && s.traceLen > 0)
            TraceHpglZLine(s);
        TraceAppend(s, c);
        if (c == '(') {
            // A comment; the character after it stands where the "(" stood.
            do {
                c = GetJobChar(rd);
                if (c == 0)
                    return EndOfInput(s);
                TraceAppend(s, c);
            } while (c != ')');
            c = GetJobChar(rd);
            if (c == 0)
                return EndOfInput(s);
            TraceAppend(s, c);
        }
        const uint8_t cls = kClass.c[static_cast<uint8_t>(c)];
        if (cls == C_SEP) {
            if (c == '\n')
                TraceDropLast(s);
            if (open != NONE)
                return EndToken(s, open == NUMBER);
            continue;
        }
        if (c == s.labelTerminator) {
            if (open != NONE && s.tokenLen == 2) {
                UngetJobChar(rd, c);
                TraceDropLast(s);
                return EndToken(s, open == NUMBER);
            }
            continue;
        }
        if (c == 27) {
            TraceDropLast(s);
            return HPGLZ_ESCAPE;
        }
        const bool number = cls == C_NUM;
        if (open == NONE) {
            open = number ? NUMBER : MNEMONIC;
            TokenAppend(s, c);
        } else if (number == (open == NUMBER) && (number || s.tokenLen < 2)) {
            TokenAppend(s, c);
        } else {
            UngetJobChar(rd, c);
            TraceDropLast(s);
            return EndToken(s, open == NUMBER);
        }
    }
}

void ConvertHpglZPoint(HpglZState& s, double& x, double& y)
{
    if (s.absolute) {
        s.userPos[0] = x;
        s.userPos[1] = y;
    } else {
        s.userPos[0] += x;
        s.userPos[1] += y;
    }
    if (!s.scaling) {
        s.plotterPos[0] = s.userPos[0];
        s.plotterPos[1] = s.userPos[1];
        return;
    }
    const double* w = s.userWindow;
    const double px = (s.userPos[0] - w[XMIN]) * w[SPAN_PX] / w[SPAN_UX] + s.p1[0];
    const double py = (s.userPos[1] - w[YMIN]) * w[SPAN_PY] / w[SPAN_UY] + s.p1[1];
    if (s.absolute) {
        x = px;
        y = py;
    } else {
        x = px - s.plotterPos[0];
        y = py - s.plotterPos[1];
    }
    s.plotterPos[0] = px;
    s.plotterPos[1] = py;
}

void ScaleHpglZLength(const HpglZState& s, double& length)
{
    if (s.scaling)
        length = length * s.userWindow[SPAN_PX] / s.userWindow[SPAN_UX];
}

void InitHpglZImport(ImportContext& ctx)
{
    RecorderState& rec = ctx.record;
    HpglZState& s = ctx.hpglZ;
    const double perMicrometre = DataUnitsPerMm() * 0.001;
    static_cast<HpglZReader&>(s) = HpglZReader();
    s.absolute = 1;
    s.labelTerminator = 3;
    s.pushedToken = 0;
    s.scaling = 0;
    s.mode3D = 0;
    s.penUp = 0;
    s.downZ = 0;
    s.liftZ = Param(P_SP) == DATA_FORMAT_HPGL_Z3 ? -Param(P_TLIFT) * perMicrometre : 0;
    ResetScalingPoints(s);
    s.userPos[0] = s.userPos[1] = 0;
    s.plotterPos[0] = s.plotterPos[1] = 0;
    rec.importPosX = rec.importPosY = rec.importPosZ = 0;
    rec.arcChordLength = Param(P_KR) * perMicrometre;
    s.afterArc = 0;
    s.skipPreLift = 0;
    InitImportCommon();
}

int32_t InterpretHpglZ(ImportContext& ctx)
{
    HpglZState& s = ctx.hpglZ;
    const int32_t t = ReadHpglZToken(s);
    if (t == HPGLZ_END) {
        if (!IsPenUp())
            RecordPenUp();
        TraceHpglZLine(s);
        return FinishImport();
    }
    int32_t command = t;
    if (t == HPGLZ_NUMBER) {
        command = s.lastCommand;
    } else {
        if ((t == HPGLZ_UNKNOWN || t == HPGLZ_IN) && (s.lastCommand == HPGLZ_PA || s.lastCommand == HPGLZ_PR))
            [[unlikely]] {
            // Where the points of a move go on, letters may be a spelled number.
            CheckSpelledZNumber(s, t);
            if (ctx.abort)
                return 0;
        }
        s.lastCommand = t;
    }
    s.currentNumber = t == HPGLZ_NUMBER && (command == HPGLZ_PA || command == HPGLZ_PR);

    switch (command) {
    case HPGLZ_PA: DoPoints(s, true); break;
    case HPGLZ_PR: DoPoints(s, false); break;
    case HPGLZ_PU: DoPenUp(s); break;
    case HPGLZ_PD: DoPenDown(s); break;
    case HPGLZ_PP:
        RecordPenDown();
        RecordPenUp();
        TraceHpglZLine(s);
        CommandToPoints(s);
        break;
    case HPGLZ_SP: DoSelectPen(s); break;
    case HPGLZ_IN: DoInitialise(s); break;
    case HPGLZ_IP: DoInputPoints(s); break;
    case HPGLZ_SC: DoScale(s); break;
    case HPGLZ_CI: DoCircle(s); break;
    case HPGLZ_AA: DoArc(s, true); break;
    case HPGLZ_AR: DoArc(s, false); break;
    case HPGLZ_ZZ:
        if (NextNumber(s))
            s.mode3D = Integer(s);
        s.skipPreLift = 0;
        break;
    case HPGLZ_ZD: DoDepth(s); break;
    case HPGLZ_ZU: DoLiftHeight(s); break;
    case HPGLZ_SF: DoFeed(s); break;
    case HPGLZ_ZO: DoPower(s); break;
    case HPGLZ_FC: DoMachineFunction(s); break;
    case HPGLZ_TC: SkipCharsThrough(';'); break;
    case HPGLZ_DT: {
        const char c = GetJobChar();
        if (c != 0)
            s.labelTerminator = c;
        break;
    }
    case HPGLZ_LB: SkipCharsThrough(s.labelTerminator); break;
    case HPGLZ_ESCAPE: DoEscape(); break;
    default: SkipNumbers(s); break;  // CA, LT, VS, unrecognised, none yet
    }
    s.currentNumber = false;
    return 1;
}
