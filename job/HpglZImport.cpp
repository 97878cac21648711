// HP-GL with Z words: the token reader, the instruction loop and the
// instructions. The working depth and the lift height give every move its Z;
// in 3-D mode the file's Z is added to them.
#include "HpglZImport.h"
#include "ImportContext.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "JobImport.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "core/ParamTable.h"
#include "core/Units.h"

uint8_t g_HpglZAbsolute = 1;
char g_HpglZLabelTerminator = 3;
int32_t g_HpglZPushedToken = 0;
uint8_t g_HpglZScaling = 0;
int32_t g_HpglZ3DMode = 0;
int32_t g_HpglZPenUp = 0;
double g_HpglZDownZ = 0;
double g_HpglZLiftZ = 0;
int32_t g_HpglZLastCommand = HPGLZ_NO_COMMAND;
double g_HpglZP1[2] = {603, 521};
double g_HpglZP2[2] = {10603, 7721};
double g_HpglZUserWindow[8] = {};
double g_HpglZUserPos[2] = {};
double g_HpglZPlotterPos[2] = {};
int32_t g_HpglZAfterArc = 0;
int32_t g_HpglZSkipPreLift = 0;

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
constexpr double kMaxArcSegments = 1 << 20;

enum Window { XMIN, XMAX, YMIN, YMAX, SPAN_PX, SPAN_PY, SPAN_UX, SPAN_UY };

struct ReaderState {
    char token[HPGLZ_TOKEN_MAX] = {};
    int tokenLen = 0;
    char trace[HPGLZ_TRACE_MAX] = {};
    int traceLen = 0;
    bool lastTraced = false;  // the last character offered to the trace was kept
    // The number that brought PA or PR here as its first parameter, not yet used.
    bool currentNumber = false;
    // The token is a sign and 1 to 15 digits whose value the scan already took.
    bool plainInteger = false;
    double plainValue = 0;
};
ReaderState s;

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

inline void TraceAppend(char c)
{
    s.lastTraced = s.traceLen < HPGLZ_TRACE_MAX - 1;
    if (s.lastTraced)
        s.trace[s.traceLen++] = c;
}

inline void TraceDropLast()
{
    if (s.lastTraced && s.traceLen > 0)
        --s.traceLen;
    s.lastTraced = false;
}

inline void TokenAppend(char c)
{
    if (s.tokenLen < HPGLZ_TOKEN_MAX - 1)
        s.token[s.tokenLen++] = c;
}

int32_t EndToken(bool number)
{
    s.token[s.tokenLen] = 0;
    return number ? HPGLZ_NUMBER : LookupHpglZMnemonic();
}

// The end of the input drops a token in progress.
int32_t EndOfInput()
{
    s.tokenLen = 0;
    s.token[0] = 0;
    return HPGLZ_END;
}

// Sign, digits and point of the token text, up to the first character that
// does not fit; read the same whatever the locale.
double Decimal()
{
    if (s.plainInteger)
        return s.plainValue;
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
int32_t Integer()
{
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
bool NextNumber()
{
    if (s.currentNumber) {
        s.currentNumber = false;
        return true;
    }
    const int32_t t = ReadHpglZToken();
    if (t == HPGLZ_NUMBER)
        return true;
    g_HpglZPushedToken = t;
    return false;
}

// A parameter the instruction cannot do without: its absence ends the import.
bool RequireNumber()
{
    if (NextNumber())
        return true;
    g_HpglZPushedToken = 0;
    ImportError(8, 0, s.token);
    return false;
}

double PenZ() { return g_HpglZPenUp ? g_HpglZLiftZ : g_HpglZDownZ; }

void CommandToPoints() { g_HpglZLastCommand = g_HpglZAbsolute ? HPGLZ_PA : HPGLZ_PR; }

void ClearArcFlags()
{
    g_HpglZAfterArc = 0;
    g_HpglZSkipPreLift = 0;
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
    const double chord = std::fmin(r, g_ArcChordLength);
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
    g_ImportPosX += dx;
    g_ImportPosY += dy;
    RecordMove3D(g_ImportPosX, g_ImportPosY, z);
}

// A user-unit offset as plotter units while scaling is on.
void ScaleOffset(double& x, double& y)
{
    if (g_HpglZScaling) {
        x = x * g_HpglZUserWindow[SPAN_PX] / g_HpglZUserWindow[SPAN_UX];
        y = y * g_HpglZUserWindow[SPAN_PY] / g_HpglZUserWindow[SPAN_UY];
    }
}

void ResetScalingPoints()
{
    g_HpglZP1[0] = kP1[0];
    g_HpglZP1[1] = kP1[1];
    g_HpglZP2[0] = kP2[0];
    g_HpglZP2[1] = kP2[1];
}

void SkipCharsThrough(char stop)
{
    for (;;) {
        const char c = GetJobChar();
        if (c == 0 || c == stop)
            return;
    }
}

void SkipNumbers()
{
    for (;;) {
        const int32_t t = ReadHpglZToken();
        if (t != HPGLZ_NUMBER) {
            g_HpglZPushedToken = t;
            return;
        }
    }
}

void DoPoints(bool absolute)
{
    g_HpglZAbsolute = absolute;
    if (!NextNumber())
        return;  // a mode change only
    double x = Decimal();
    if (!RequireNumber())
        return;
    double y = Decimal();
    ConvertHpglZPoint(x, y);
    const double tx = absolute ? x : g_ImportPosX + x;
    const double ty = absolute ? y : g_ImportPosY + y;

    if (g_HpglZ3DMode) {
        if (!RequireNumber())
            return;
        const double z = Decimal();
        TraceHpglZLine();
        const double tz = absolute ? z : g_ImportPosZ + z;
        if (g_HpglZAfterArc && ShortMove(tx - g_ImportPosX, ty - g_ImportPosY) &&
            std::trunc(tz - g_ImportPosZ) == 0) {
            g_HpglZSkipPreLift = 0;
            return;
        }
        g_HpglZAfterArc = 0;
        if (g_HpglZPenUp) {
            if (!g_HpglZSkipPreLift)
                RecordMove3D(g_ImportPosX, g_ImportPosY, tz + g_HpglZLiftZ);
            RecordMove3D(tx, ty, tz + g_HpglZLiftZ);
        } else {
            RecordMove3D(tx, ty, tz + g_HpglZDownZ);
        }
        g_ImportPosX = tx;
        g_ImportPosY = ty;
        g_ImportPosZ = tz;
        g_HpglZSkipPreLift = 0;
        return;
    }

    TraceHpglZLine();
    if (g_HpglZAfterArc && ShortMove(tx - g_ImportPosX, ty - g_ImportPosY)) {
        g_HpglZSkipPreLift = 0;
        return;
    }
    g_HpglZAfterArc = 0;
    RecordMove3D(tx, ty, PenZ());
    g_ImportPosX = tx;
    g_ImportPosY = ty;
}

void DoPenUp()
{
    RecordPenUp();
    if (!g_HpglZ3DMode && !g_HpglZPenUp)
        RecordMove3D(g_ImportPosX, g_ImportPosY, g_HpglZLiftZ);
    g_HpglZPenUp = 1;
    CommandToPoints();
}

void DoPenDown()
{
    RecordPenDown();
    if (!g_HpglZ3DMode && g_HpglZPenUp)
        RecordMove3D(g_ImportPosX, g_ImportPosY, g_HpglZDownZ);
    g_HpglZPenUp = 0;
    CommandToPoints();
}

void DoSelectPen()
{
    int32_t tool = 0;
    if (NextNumber()) {
        tool = Integer();
        TraceHpglZLine();
    }
    if (!IsPenUp())
        RecordPenUp();
    RecordToolSelect(tool);
    g_HpglZAfterArc = 0;
    g_HpglZSkipPreLift = 1;
}

void DoInitialise()
{
    ResetScalingPoints();
    g_HpglZScaling = 0;
    g_HpglZUserPos[0] = g_HpglZUserPos[1] = 0;
    g_HpglZPlotterPos[0] = g_HpglZPlotterPos[1] = 0;
    g_HpglZAbsolute = 1;
    RecordPenUp();
    ClearArcFlags();
    TraceHpglZLine();
}

void DoInputPoints()
{
    if (!NextNumber()) {
        ResetScalingPoints();
        ClearArcFlags();
        return;
    }
    double* const target[4] = {&g_HpglZP1[0], &g_HpglZP1[1], &g_HpglZP2[0], &g_HpglZP2[1]};
    *target[0] = Decimal();
    for (int i = 1; i < 4; ++i) {
        if (!RequireNumber()) {
            ClearArcFlags();
            return;
        }
        *target[i] = Decimal();
    }
    TraceHpglZLine();
}

void DoScale()
{
    if (!NextNumber()) {
        g_HpglZScaling = 0;
        ClearArcFlags();
        return;
    }
    double w[4];
    w[XMIN] = Integer();
    for (int i = XMAX; i <= YMAX; ++i) {
        if (!RequireNumber()) {
            // What was read stays; the scaling itself does not change.
            for (int k = XMIN; k < i; ++k)
                g_HpglZUserWindow[k] = w[k];
            ClearArcFlags();
            return;
        }
        w[i] = i == XMAX ? Integer() : Decimal();
    }
    if (w[XMAX] == w[XMIN] || w[YMAX] == w[YMIN]) {
        // A window without width or height would divide by zero: refused,
        // the scaling in force stays.
        ClearArcFlags();
        ImportError(8, 0, s.token);
        return;
    }
    for (int k = XMIN; k <= YMAX; ++k)
        g_HpglZUserWindow[k] = w[k];
    g_HpglZUserWindow[SPAN_PX] = g_HpglZP2[0] - g_HpglZP1[0];
    g_HpglZUserWindow[SPAN_PY] = g_HpglZP2[1] - g_HpglZP1[1];
    g_HpglZUserWindow[SPAN_UX] = w[XMAX] - w[XMIN];
    g_HpglZUserWindow[SPAN_UY] = w[YMAX] - w[YMIN];
    g_HpglZScaling = 1;
    TraceHpglZLine();
}

void DoCircle()
{
    if (!RequireNumber())
        return;
    const int32_t r0 = Integer();
    TraceHpglZLine();
    NextNumber();  // chord angle, not used
    const uint8_t savedAbsolute = g_HpglZAbsolute;
    g_HpglZAbsolute = 0;

    double r = r0;
    ScaleHpglZLength(r);
    const int64_t n = r != 0 ? SegmentCount(kTwoPi, std::fabs(r), 8) : 0;

    RecordPenUp();
    RecordMove3D(g_ImportPosX + r, g_ImportPosY, g_HpglZLiftZ);
    RecordMove3D(g_ImportPosX + r, g_ImportPosY, g_HpglZDownZ);
    g_ImportPosX += r;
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
        ConvertHpglZPoint(dx, dy);
        MoveBy(dx, dy, g_HpglZDownZ);
    }
    RecordArc(0, 0, 0, 0, 0);
    RecordPenUp();
    RecordMove3D(g_ImportPosX, g_ImportPosY, g_HpglZLiftZ);
    RecordMove3D(g_ImportPosX - r, g_ImportPosY, g_HpglZLiftZ);
    g_ImportPosX -= r;

    g_HpglZAbsolute = savedAbsolute;
    g_HpglZAfterArc = 1;
    g_HpglZSkipPreLift = 0;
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

void DoArc(bool absoluteCentre)
{
    double v[3];
    for (double& value : v) {
        if (!RequireNumber()) {
            g_HpglZAfterArc = 1;
            g_HpglZSkipPreLift = 0;
            return;
        }
        value = Decimal();
    }
    NextNumber();  // chord angle, not used
    double cx = v[0], cy = v[1];
    const double angle = v[2];
    if (absoluteCentre) {
        cx -= g_HpglZUserPos[0];
        cy -= g_HpglZUserPos[1];
    }
    if (g_HpglZPushedToken == 0)
        TraceHpglZLine();
    const uint8_t savedAbsolute = g_HpglZAbsolute;
    g_HpglZAbsolute = 0;

    if (cx != 0 || cy != 0) {
        const double sweep = angle * M_PI / 180;
        // The arc element in plotter units, like the moves that follow it.
        double ox = cx, oy = cy;
        ScaleOffset(ox, oy);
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
            ConvertHpglZPoint(dx, dy);
            MoveBy(dx, dy, PenZ() + (g_HpglZ3DMode ? g_ImportPosZ : 0));
        }
        RecordArc(0, 0, 0, 0, 0);
    }
    g_HpglZAbsolute = savedAbsolute;
    g_HpglZAfterArc = 1;
    g_HpglZSkipPreLift = 0;
}

void DoDepth()
{
    if (!RequireNumber())
        return;
    g_HpglZDownZ = Decimal();
    if (!g_HpglZPenUp)
        RecordMove3D(g_ImportPosX, g_ImportPosY, g_HpglZDownZ);
    g_HpglZSkipPreLift = 0;
}

void DoLiftHeight()
{
    if (!RequireNumber())
        return;
    g_HpglZLiftZ = -Decimal();
    TraceHpglZLine();
    if (g_HpglZPenUp)
        RecordMove3D(g_ImportPosX, g_ImportPosY, g_HpglZLiftZ);
    g_HpglZSkipPreLift = 0;
}

void DoFeed()
{
    if (NextNumber()) {
        const double a = Decimal();
        const double b = NextNumber() ? Decimal() : a;
        RecordFeed(a, a, b);
    }
    g_HpglZSkipPreLift = 0;
}

void DoPower()
{
    if (!NextNumber())
        return;
    if (!RequireNumber())
        return;
    RecordPower(Integer());
    TraceHpglZLine();
    g_HpglZSkipPreLift = 0;
}

void DoMachineFunction()
{
    if (!RequireNumber())
        return;
    const int32_t a = Integer();
    const int32_t b = NextNumber() ? Integer() : 0;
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
    TraceHpglZLine();
    g_HpglZAfterArc = 0;
}

void DoEscape()
{
    GetJobChar();
    const char second = GetJobChar();
    if (second != 0 && std::strchr("@HIMNP", second))
        SkipCharsThrough(':');
}

} // namespace

const char* HpglZTokenText() { return s.token; }

int32_t LookupHpglZMnemonic()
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

void TraceHpglZLine()
{
    if (g_ImportLog && s.traceLen > 0)
        LogImportStatement(s.trace, s.traceLen);
    s.traceLen = 0;
    s.lastTraced = false;
}

namespace {

// A character the plain token scan leaves to the character scan.
inline bool NeedsCharacterScan(char c)
{
    return c == 0 || c == '!' || c == '(' || c == 27 || c == g_HpglZLabelTerminator;
}

// The token scan of ReadHpglZToken for the common case, straight from the
// reader's line buffer: a number or a mnemonic that ends inside the current
// line, with no comment, escape, label terminator or '!' in the way and no
// trace written (the trace buffer only feeds the import log). Same token, the
// reader left where the character scan would leave it; -1 when the case is not
// that simple and nothing was taken.
int32_t ScanSimpleZToken()
{
    const char* p = g_JobLine + g_JobLinePos;
    while (kClass.c[static_cast<uint8_t>(*p)] == C_SEP)
        ++p;
    const char* const from = p;
    if (NeedsCharacterScan(*p))
        return -1;
    if (kClass.c[static_cast<uint8_t>(*p)] == C_NUM) {
        const bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        const char* const digitsFrom = p;
        uint64_t v = 0;  // wraps past 19 digits, and is not used then
        while (*p >= '0' && *p <= '9')
            v = v * 10 + uint64_t(*p++ - '0');
        const int digits = static_cast<int>(p - digitsFrom);
        while (kClass.c[static_cast<uint8_t>(*p)] == C_NUM)
            ++p;
        if (NeedsCharacterScan(*p))
            return -1;
        const int len = static_cast<int>(p - from);
        const int kept = len < HPGLZ_TOKEN_MAX - 1 ? len : HPGLZ_TOKEN_MAX - 1;
        std::memcpy(s.token, from, static_cast<size_t>(kept));
        s.token[kept] = 0;
        s.tokenLen = kept;
        s.plainInteger = digits >= 1 && digits <= 15 && digitsFrom + digits == p;
        if (s.plainInteger)
            s.plainValue = negative ? -double(v) : double(v);
        const bool sep = kClass.c[static_cast<uint8_t>(*p)] == C_SEP;
        g_JobLinePos = static_cast<int32_t>(p - g_JobLine) + (sep ? 1 : 0);
        return HPGLZ_NUMBER;
    }
    // A mnemonic: at most two characters that are no number.
    int n = 1;
    if (NeedsCharacterScan(p[1]))
        return -1;
    const uint8_t second = kClass.c[static_cast<uint8_t>(p[1])];
    if (second != C_SEP && second != C_NUM) {
        n = 2;
        if (NeedsCharacterScan(p[2]))
            return -1;
    }
    s.token[0] = p[0];
    if (n == 2)
        s.token[1] = p[1];
    s.token[n] = 0;
    s.tokenLen = n;
    s.plainInteger = false;
    const bool sep = kClass.c[static_cast<uint8_t>(p[n])] == C_SEP;
    g_JobLinePos = static_cast<int32_t>(p + n - g_JobLine) + (sep ? 1 : 0);
    return LookupHpglZMnemonic();
}

} // namespace

int32_t ReadHpglZToken()
{
    if (s.traceLen > 0 && s.trace[s.traceLen - 1] == ';')
        TraceHpglZLine();
    if (g_HpglZPushedToken) {
        const int32_t t = g_HpglZPushedToken;
        g_HpglZPushedToken = 0;
        return t;
    }
    // A terminator that is a digit or a letter is passed over inside tokens:
    // only the character scan knows that.
    const uint8_t terminatorClass = kClass.c[static_cast<uint8_t>(g_HpglZLabelTerminator)];
    if (!g_ImportLog && g_PushbackChar == 0 && terminatorClass != C_NUM && terminatorClass != C_LETTER) {
        const int32_t t = ScanSimpleZToken();
        if (t >= 0)
            return t;
    }
    s.tokenLen = 0;
    s.plainInteger = false;
    s.token[0] = 0;
    enum { NONE, MNEMONIC, NUMBER } open = NONE;
    for (;;) {
        char c = GetJobChar();
        if (c == 0)
            return EndOfInput();
        if (c == '!')
            continue;
        if (open == NONE && kClass.c[static_cast<uint8_t>(c)] == C_LETTER && s.traceLen > 0)
            TraceHpglZLine();
        TraceAppend(c);
        if (c == '(') {
            // A comment; the character after it stands where the "(" stood.
            do {
                c = GetJobChar();
                if (c == 0)
                    return EndOfInput();
                TraceAppend(c);
            } while (c != ')');
            c = GetJobChar();
            if (c == 0)
                return EndOfInput();
            TraceAppend(c);
        }
        const uint8_t cls = kClass.c[static_cast<uint8_t>(c)];
        if (cls == C_SEP) {
            if (c == '\n')
                TraceDropLast();
            if (open != NONE)
                return EndToken(open == NUMBER);
            continue;
        }
        if (c == g_HpglZLabelTerminator) {
            if (open != NONE && s.tokenLen == 2) {
                UngetJobChar(c);
                TraceDropLast();
                return EndToken(open == NUMBER);
            }
            continue;
        }
        if (c == 27) {
            TraceDropLast();
            return HPGLZ_ESCAPE;
        }
        const bool number = cls == C_NUM;
        if (open == NONE) {
            open = number ? NUMBER : MNEMONIC;
            TokenAppend(c);
        } else if (number == (open == NUMBER) && (number || s.tokenLen < 2)) {
            TokenAppend(c);
        } else {
            UngetJobChar(c);
            TraceDropLast();
            return EndToken(open == NUMBER);
        }
    }
}

void ConvertHpglZPoint(double& x, double& y)
{
    if (g_HpglZAbsolute) {
        g_HpglZUserPos[0] = x;
        g_HpglZUserPos[1] = y;
    } else {
        g_HpglZUserPos[0] += x;
        g_HpglZUserPos[1] += y;
    }
    if (!g_HpglZScaling) {
        g_HpglZPlotterPos[0] = g_HpglZUserPos[0];
        g_HpglZPlotterPos[1] = g_HpglZUserPos[1];
        return;
    }
    const double* w = g_HpglZUserWindow;
    const double px = (g_HpglZUserPos[0] - w[XMIN]) * w[SPAN_PX] / w[SPAN_UX] + g_HpglZP1[0];
    const double py = (g_HpglZUserPos[1] - w[YMIN]) * w[SPAN_PY] / w[SPAN_UY] + g_HpglZP1[1];
    if (g_HpglZAbsolute) {
        x = px;
        y = py;
    } else {
        x = px - g_HpglZPlotterPos[0];
        y = py - g_HpglZPlotterPos[1];
    }
    g_HpglZPlotterPos[0] = px;
    g_HpglZPlotterPos[1] = py;
}

void ScaleHpglZLength(double& length)
{
    if (g_HpglZScaling)
        length = length * g_HpglZUserWindow[SPAN_PX] / g_HpglZUserWindow[SPAN_UX];
}

void InitHpglZImport()
{
    const double perMicrometre = DataUnitsPerMm() * 0.001;
    s = ReaderState();
    g_HpglZAbsolute = 1;
    g_HpglZLabelTerminator = 3;
    g_HpglZPushedToken = 0;
    g_HpglZScaling = 0;
    g_HpglZ3DMode = 0;
    g_HpglZPenUp = 0;
    g_HpglZDownZ = 0;
    g_HpglZLiftZ = Param(P_SP) == DATA_FORMAT_HPGL_Z3 ? -Param(P_TLIFT) * perMicrometre : 0;
    ResetScalingPoints();
    g_HpglZUserPos[0] = g_HpglZUserPos[1] = 0;
    g_HpglZPlotterPos[0] = g_HpglZPlotterPos[1] = 0;
    g_ImportPosX = g_ImportPosY = g_ImportPosZ = 0;
    g_ArcChordLength = Param(P_KR) * perMicrometre;
    g_HpglZAfterArc = 0;
    g_HpglZSkipPreLift = 0;
    InitImportCommon();
}

int32_t InterpretHpglZ()
{
    const int32_t t = ReadHpglZToken();
    if (t == HPGLZ_END) {
        if (!IsPenUp())
            RecordPenUp();
        TraceHpglZLine();
        return FinishImport();
    }
    int32_t command = t;
    if (t == HPGLZ_NUMBER)
        command = g_HpglZLastCommand;
    else
        g_HpglZLastCommand = t;
    s.currentNumber = t == HPGLZ_NUMBER && (command == HPGLZ_PA || command == HPGLZ_PR);

    switch (command) {
    case HPGLZ_PA: DoPoints(true); break;
    case HPGLZ_PR: DoPoints(false); break;
    case HPGLZ_PU: DoPenUp(); break;
    case HPGLZ_PD: DoPenDown(); break;
    case HPGLZ_PP:
        RecordPenDown();
        RecordPenUp();
        TraceHpglZLine();
        CommandToPoints();
        break;
    case HPGLZ_SP: DoSelectPen(); break;
    case HPGLZ_IN: DoInitialise(); break;
    case HPGLZ_IP: DoInputPoints(); break;
    case HPGLZ_SC: DoScale(); break;
    case HPGLZ_CI: DoCircle(); break;
    case HPGLZ_AA: DoArc(true); break;
    case HPGLZ_AR: DoArc(false); break;
    case HPGLZ_ZZ:
        if (NextNumber())
            g_HpglZ3DMode = Integer();
        g_HpglZSkipPreLift = 0;
        break;
    case HPGLZ_ZD: DoDepth(); break;
    case HPGLZ_ZU: DoLiftHeight(); break;
    case HPGLZ_SF: DoFeed(); break;
    case HPGLZ_ZO: DoPower(); break;
    case HPGLZ_FC: DoMachineFunction(); break;
    case HPGLZ_TC: SkipCharsThrough(';'); break;
    case HPGLZ_DT: {
        const char c = GetJobChar();
        if (c != 0)
            g_HpglZLabelTerminator = c;
        break;
    }
    case HPGLZ_LB: SkipCharsThrough(g_HpglZLabelTerminator); break;
    case HPGLZ_ESCAPE: DoEscape(); break;
    default: SkipNumbers(); break;  // CA, LT, VS, unrecognised, none yet
    }
    s.currentNumber = false;
    return 1;
}
