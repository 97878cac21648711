// Keyword NC commands: what each statement records into the job.
#include <algorithm>
#include "ImportContext.h"
#include <cmath>
#include <string>

#include "FormatDetect.h"
#include "JobImport.h"
#include "JobRecorder.h"
#include "KeywordNcImport.h"
#include "TextNumber.h"
#include "core/ParamTable.h"

namespace {
constexpr double kTwoPi = 6.28318530717958647692;
constexpr double kSpeedFactor = 0.001;     // written speeds to recorded speeds
constexpr double kHelixTurn = 1296000.0;   // W units per full turn (1/3600 degree)
constexpr int kBitError = 53;
const char kWordSeparators[] = " \t,";
const char kNumberSeparators[] = " ;\t";  // GETTOOL and the RPM, RPS and TIME numbers

// Switch numbers of the spindle and the coolant (job status bits).
constexpr int32_t kSwitchSpindle = 1;
constexpr int32_t kSwitchCoolant = 2;
constexpr int32_t kSwitchSpindleCcw = 8;

inline double Finite(double v) { return std::isfinite(v) ? v : 0.0; }

// A coordinate word's number. A word that holds none (X, Xnan, X1.#QNAN), one
// beyond what a number holds (X1e400, 400 digits) or one that runs on past its
// number (X0x10, X1.5.2) ends the import: taken as 0 it would send the tool to
// the zero point. `value` follows its letter in the statement, so the word is
// shown whole.
double WordNumber(std::string_view value)
{
    const char* p = value.data();
    const char* const end = p + value.size();
    double v = 0;
    if (ParseTextNumber(p, end, v) && std::isfinite(v) && p == end)
        return v;
    ReportUnreadableNumber(std::string_view(value.data() - 1, value.size() + 1));
    return 0;
}

double Linear(std::string_view value)
{
    const double v = WordNumber(value) * CurrentImport().keywordLinearFactor;
    if (!std::isfinite(v))
        ReportImportCoordinate(v, std::string(value.substr(0, 24)).c_str());
    return Finite(v);
}
double Rotary(std::string_view value)
{
    const double v = WordNumber(value) * CurrentImport().keywordRotaryFactor;
    if (!std::isfinite(v))
        ReportImportCoordinate(v, std::string(value.substr(0, 24)).c_str());
    return Finite(v);
}

// Z words, negated by ZINV.
double ZWord(std::string_view value)
{
    const double z = Linear(value);
    return (Param(P_ZINV) && z != 0) ? -z : z;
}

// The importer's position per axis (X, Y, Z, U) in the current import.
constexpr double RecorderState::*kPosition[4] = {&RecorderState::importPosX, &RecorderState::importPosY,
                                                 &RecorderState::importPosZ, &RecorderState::importPosU};

void CurrentPosition(double (&v)[4])
{
    RecorderState& rec = CurrentImport().record;
    for (int k = 0; k < 4; ++k)
        v[k] = rec.*kPosition[k];
}

void SetPosition(const double (&v)[4])
{
    RecorderState& rec = CurrentImport().record;
    for (int k = 0; k < 4; ++k)
        rec.*kPosition[k] = v[k];
}

// Records the speed unless it is the one recorded last.
void RecordSpeed(KeywordNcState& st, double v)
{
    if (st.lastSpeed != v) {
        RecordFeed(v, v, v);
        st.lastSpeed = v;
    }
}

void RecordSpeedAlways(KeywordNcState& ks, double v)
{
    RecordFeed(v, v, v);
    ks.lastSpeed = v;
}

// The axes of a plane as position indices (X 0, Y 1, Z 2): the arc's first
// and second axis and the axis normal to it.
struct PlaneAxes {
    int first, second, third;
};
PlaneAxes AxesOf(KeywordPlane plane)
{
    switch (plane) {
    case PLANE_XZ: return {0, 2, 1};
    case PLANE_YZ: return {1, 2, 0};
    default: return {0, 1, 2};
    }
}

// Moves into which an arc of radius r and the centre offset (i, j) is split.
int64_t ArcMoveCount(double sweep, double i, double j, double r)
{
    RecorderState& rec = CurrentImport().record;
    const double chord = rec.arcChordLength;
    double length = chord;
    const double ti = 0.1 * std::fabs(std::trunc(i));
    const double tj = 0.1 * std::fabs(std::trunc(j));
    if (i != 0 && ti < chord)
        length = ti;
    if (j != 0 && tj < chord && tj < length)
        length = tj;
    if (length < 0.1)
        length = 0.1;
    if (length > r)
        length = r;
    double n = std::ceil(std::fabs(sweep) / std::asin(length / r));
    if (!(n >= 1))
        n = 1;  // a sweep of 0, or no usable number
    if (n > KEYWORD_NC_ARC_MOVES_MAX)
        n = KEYWORD_NC_ARC_MOVES_MAX;
    return static_cast<int64_t>(n);
}

// The moves of an arc or helix around the centre start + (i, j) on the plane's
// first and second axes, from angle a0 over `sweep`; a helix (mask 7) also
// travels `dz` per move on the third axis. Afterwards the current position is
// the last point recorded.
void RecordArcMoves(const PlaneAxes& ax, double i, double j, double a0, double sweep, double r,
                    int64_t n, double dz, uint32_t mask)
{
    RecorderState& rec = CurrentImport().record;
    double start[4];
    CurrentPosition(start);
    start[3] = 0;
    double last[4] = {};
    bool recorded = false;
    for (int64_t k = 1; k <= n && !CurrentImport().abort; ++k) {
        const double theta = a0 + static_cast<double>(k) * sweep / static_cast<double>(n);
        double v[4] = {start[0], start[1], start[2], 0};
        v[ax.first] = start[ax.first] + i + std::round(r * std::cos(theta));
        v[ax.second] = start[ax.second] + j + std::round(r * std::sin(theta));
        v[ax.third] = start[ax.third] + static_cast<double>(k) * dz;
        RecordAxisMove(v[0], v[1], v[2], 0, mask);
        std::copy(v, v + 4, last);
        recorded = true;
    }
    if (recorded) {
        last[3] = rec.*kPosition[3];
        SetPosition(last);
    }
}

void Move(const KeywordStatement& s, bool absolute, bool rapid)
{
    RecorderState& rec = CurrentImport().record;
    KeywordNcState& ks = s.state;
    if (s.words.empty())
        return;
    KeywordNcState& st = ks;
    double v[4] = {0, 0, 0, 0};
    if (absolute)
        CurrentPosition(v);
    uint32_t mask = 0;
    for (const KeywordWord& w : s.words) {
        switch (w.letter) {
        case 'X': v[0] = Linear(w.value); mask |= ELEM_AXIS_X; break;
        case 'Y': v[1] = Linear(w.value); mask |= ELEM_AXIS_Y; break;
        case 'Z': v[2] = ZWord(w.value); mask |= ELEM_AXIS_Z; break;
        case 'A':
        case 'B':
        case 'C': v[3] = Rotary(w.value); mask |= ELEM_AXIS_U; break;
        default: break;
        }
    }
    st.axisMask = mask;
    if (rapid) {
        RecordPenUp();
        RecordSpeed(ks, st.rapidSpeed);
    } else {
        RecordPenDown();
        RecordSpeed(ks, st.feedSpeed);
    }
    if (!absolute)
        for (int k = 0; k < 4; ++k)
            v[k] += rec.*kPosition[k];
    RecordAxisMove(v[0], v[1], v[2], v[3], mask);
    SetPosition(v);
}

// Words of arcs and helices: X, Y, Z, I, J and W (A, B and C have no effect).
struct ArcWords {
    double x = 0, y = 0, z = 0, i = 0, j = 0, w = 0;
};
bool ReadArcWords(const KeywordStatement& s, bool absolute, ArcWords& a)
{
    RecorderState& rec = CurrentImport().record;
    if (s.words.empty())
        return false;
    if (absolute) {
        a.x = rec.importPosX;
        a.y = rec.importPosY;
        a.z = rec.importPosZ;
    }
    for (const KeywordWord& w : s.words) {
        switch (w.letter) {
        case 'X': a.x = Linear(w.value); break;
        case 'Y': a.y = Linear(w.value); break;
        case 'Z': a.z = ZWord(w.value); break;
        case 'I': a.i = Linear(w.value); break;
        case 'J': a.j = Linear(w.value); break;
        case 'W': a.w = WordNumber(w.value); break;
        default: break;
        }
    }
    return true;
}

void Arc(const KeywordStatement& s, bool absolute, bool clockwise)
{
    KeywordNcState& ks = s.state;
    ArcWords a;
    if (!ReadArcWords(s, absolute, a))
        return;
    RecordSpeed(ks, ks.feedSpeed);
    RecordKeywordArc(ks, a.x, a.y, a.z, a.i, a.j, absolute, clockwise);
}

void Helix(const KeywordStatement& s, bool absolute, bool clockwise)
{
    KeywordNcState& ks = s.state;
    ArcWords a;
    if (!ReadArcWords(s, absolute, a))
        return;
    RecordSpeed(ks, ks.feedSpeed);
    RecordKeywordHelix(ks, a.w * kTwoPi / kHelixTurn, a.x, a.y, a.z, a.i, a.j, absolute, clockwise);
}

// The first word as a bit number 1..126; error 53 (the import goes on) for
// any other number.
bool BitNumber(const KeywordStatement& s, int32_t& n)
{
    std::string_view word;
    if (!KeywordFirstWord(s.rest, kWordSeparators, word))
        return false;
    n = KeywordWordInteger(word);
    if (n >= 1 && n <= 126)
        return true;
    CurrentImport().lastImportError = kBitError;
    ImportMessage(kBitError);
    return false;
}

// The number after a sub-word of SPINDLE; false when the sub-word or the
// number is missing.
bool SubWordNumber(std::string_view line, const char* subWord, int32_t& n)
{
    const size_t at = line.find(subWord);
    if (at == std::string_view::npos)
        return false;
    std::string_view word;
    if (!KeywordFirstWord(line.substr(at + std::char_traits<char>::length(subWord)),
                          kNumberSeparators, word))
        return false;
    n = KeywordWordInteger(word);
    return true;
}

bool Has(std::string_view line, const char* what) { return line.find(what) != std::string_view::npos; }
} // namespace

void KeywordFastVel(const KeywordStatement& s)
{
    KeywordNcState& ks = s.state;
    std::string_view word;
    if (KeywordFirstWord(s.rest, kWordSeparators, word))
        ks.rapidSpeed = KeywordWordReal(word) * kSpeedFactor;
}

void KeywordVel(const KeywordStatement& s)
{
    KeywordNcState& ks = s.state;
    std::string_view word;
    if (KeywordFirstWord(s.rest, kWordSeparators, word))
        ks.feedSpeed = KeywordWordReal(word) * kSpeedFactor;
}

void KeywordMoveAbs(const KeywordStatement& s) { Move(s, true, false); }
void KeywordFastAbs(const KeywordStatement& s) { Move(s, true, true); }
void KeywordMoveRel(const KeywordStatement& s) { Move(s, false, false); }
void KeywordFastRel(const KeywordStatement& s) { Move(s, false, true); }

void KeywordPlaneSelect(const KeywordStatement& s)
{
    KeywordNcState& ks = s.state;
    const struct {
        const char* name;
        KeywordPlane plane;
    } planes[] = {{"XY", PLANE_XY}, {"XZ", PLANE_XZ}, {"YZ", PLANE_YZ}};
    for (const auto& p : planes)
        if (Has(s.line, p.name))
            ks.plane = p.plane;
}

void KeywordArcCcwAbs(const KeywordStatement& s) { Arc(s, true, false); }
void KeywordArcCwAbs(const KeywordStatement& s) { Arc(s, true, true); }
void KeywordArcCcwRel(const KeywordStatement& s) { Arc(s, false, false); }
void KeywordArcCwRel(const KeywordStatement& s) { Arc(s, false, true); }
void KeywordHelixCcwAbs(const KeywordStatement& s) { Helix(s, true, false); }
void KeywordHelixCwAbs(const KeywordStatement& s) { Helix(s, true, true); }
void KeywordHelixCcwRel(const KeywordStatement& s) { Helix(s, false, false); }
void KeywordHelixCwRel(const KeywordStatement& s) { Helix(s, false, true); }

void KeywordSetBit(const KeywordStatement& s)
{
    int32_t n;
    if (BitNumber(s, n))
        RecordSwitch(n);
}

void KeywordResBit(const KeywordStatement& s)
{
    int32_t n;
    if (BitNumber(s, n))
        RecordSwitch(-n);
}

void KeywordWaitBit(const KeywordStatement& s)
{
    int32_t n;
    if (BitNumber(s, n))
        RecordWaitInput(n);
}

void KeywordWait(const KeywordStatement& s)
{
    std::string_view word;
    if (KeywordFirstWord(s.rest, kWordSeparators, word))
        RecordDwell(KeywordWordInteger(word));
}

void KeywordGetTool(const KeywordStatement& s)
{
    KeywordNcState& ks = s.state;
    std::string_view word;
    if (!KeywordFirstWord(s.rest, kNumberSeparators, word))
        return;
    const int32_t n = KeywordWordInteger(word);
    if (n != ks.lastTool)
        RecordToolSelect(n);
    ks.lastTool = n;
}

void KeywordDrillDef(const KeywordStatement& s)
{
    KeywordNcState& st = s.state;
    const bool zinv = Param(P_ZINV) != 0;
    // D lies below P; under ZINV the heights D, L, S and P change sign.
    auto height = [zinv](int32_t v) { return zinv ? -v : v; };
    for (const KeywordWord& w : s.words) {
        // Words of other letters are ignored, their text unread.
        const auto v = [&w] { return KeywordWordInteger(w.value); };
        switch (w.letter) {
        case 'D': st.drillDepth = height(-v()); break;
        case 'T': st.drillDwell = v(); break;
        case 'L': st.drillRetract = height(v()); break;
        case 'S': st.drillSafety = height(v()); break;
        case 'V': st.drillSpeed = v(); break;
        case 'P': st.drillReference = height(v()); break;
        default: break;
        }
    }
    if (st.drillRetract == 0)
        st.drillRetract = -st.drillDepth;
}

void KeywordDrill(const KeywordStatement& s)
{
    RecorderState& rec = CurrentImport().record;
    KeywordNcState& st = s.state;
    if (s.words.empty() || st.drillDepth == 0 || st.drillSpeed == 0 || st.drillRetract == 0)
        return;
    double x = rec.importPosX, y = rec.importPosY, u = rec.importPosU;
    uint32_t mask = 0;
    for (const KeywordWord& w : s.words) {
        switch (w.letter) {
        case 'X': x = Linear(w.value); mask |= ELEM_AXIS_X; break;
        case 'Y': y = Linear(w.value); mask |= ELEM_AXIS_Y; break;
        case 'Z': mask |= ELEM_AXIS_Z; break;
        case 'A':
        case 'B':
        case 'C': u = Rotary(w.value); mask |= ELEM_AXIS_U; break;
        default: break;
        }
    }
    st.axisMask = mask;
    const double p = st.drillReference;
    const double safe = p + st.drillSafety;
    const double bottom = p + st.drillDepth;
    RecordPenUp();
    RecordSpeed(st, st.rapidSpeed);
    RecordAxisMove(rec.importPosX, rec.importPosY, safe, u, ELEM_AXIS_Z);
    RecordAxisMove(x, y, safe, u, mask);
    SetPosition({x, y, safe, u});
    RecordPenDown();
    RecordAxisMove(x, y, p, u, ELEM_AXIS_Z);
    RecordSpeedAlways(st, st.drillSpeed * kSpeedFactor);
    RecordAxisMove(x, y, bottom, u, ELEM_AXIS_Z);
    if (st.drillDwell != 0)
        RecordDwell(st.drillDwell);
    RecordAxisMove(x, y, bottom + st.drillRetract, u, ELEM_AXIS_Z);
    RecordPenUp();
    RecordSpeedAlways(st, st.rapidSpeed);
    RecordAxisMove(x, y, safe, u, ELEM_AXIS_Z);
    rec.importPosZ = safe;
}

void KeywordHalt(const KeywordStatement&) { RecordHalt(); }

void KeywordSpindle(const KeywordStatement& s)
{
    const std::string_view l = s.line;
    int32_t n;
    if (Has(l, "ON"))
        RecordSwitch(kSwitchSpindle);
    if (Has(l, " CW"))
        RecordSwitch(-kSwitchSpindleCcw);
    if (Has(l, "CCW"))
        RecordSwitch(kSwitchSpindleCcw);
    if (SubWordNumber(l, "RPM", n)) {
        RecordPower(n);
        RecordSwitch(kSwitchSpindle);
    }
    if (SubWordNumber(l, "RPS", n)) {
        const int64_t rpm = 60 * static_cast<int64_t>(n);
        RecordPower(static_cast<int32_t>(std::clamp<int64_t>(rpm, -INT32_MAX, INT32_MAX)));
        RecordSwitch(kSwitchSpindle);
    }
    if (SubWordNumber(l, "TIME", n))
        RecordDwell(n);
    if (Has(l, "OFF"))
        RecordSwitch(-kSwitchSpindle);
}

void KeywordCoolant(const KeywordStatement& s)
{
    if (Has(s.line, "ON"))
        RecordSwitch(kSwitchCoolant);
    if (Has(s.line, "OFF"))
        RecordSwitch(-kSwitchCoolant);
}

void RecordKeywordArc(const KeywordNcState& ks, double x, double y, double z, double i, double j, bool absolute,
                      bool clockwise)
{
    RecorderState& rec = CurrentImport().record;
    (void)z;  // the end point comes from X and Y in every plane
    RecordPenDown();
    const PlaneAxes ax = AxesOf(ks.plane);
    const double a = std::trunc(rec.*kPosition[ax.first]);
    const double b = std::trunc(rec.*kPosition[ax.second]);
    if (absolute) {
        i -= a;
        j -= b;
    }
    if (i == 0 && j == 0)
        return;
    double a0 = std::atan2(-j, -i);
    if (a0 < 0)
        a0 += kTwoPi;
    double a1;
    if (!absolute) {
        a1 = std::atan2(y - j, x - i);
    } else {
        // The end seen from the centre, in whole units (computed in double
        // precision, so that far end points keep their accuracy).
        const double p = std::trunc(x - a - i);
        double q = std::trunc(y - b - j);
        if (p == 0 && q == 0)
            q = 1;
        a1 = std::atan2(q, p);
    }
    if (a1 <= 0)
        a1 += kTwoPi;
    double sweep = a1 - a0;
    if (!clockwise) {
        if (sweep == 0)
            sweep = kTwoPi;
        else if (sweep < 0)
            sweep += kTwoPi;
    } else {
        if (sweep == 0)
            sweep = -kTwoPi;
        else if (sweep > 0)
            sweep -= kTwoPi;
    }
    const double r = std::hypot(i, j);
    double offsets[3] = {-1.0, -1.0, -1.0};
    offsets[ax.first] = i;
    offsets[ax.second] = j;
    RecordArc(offsets[0], offsets[1], offsets[2], sweep, 1);
    const int64_t n = ArcMoveCount(sweep, i, j, r);
    RecordArcMoves(ax, i, j, a0, sweep, r, n, 0, (1u << ax.first) | (1u << ax.second));
    RecordArc(0, 0, 0, 0, 0);
}

void RecordKeywordHelix(const KeywordNcState& ks, double sweep, double x, double y, double z, double i, double j,
                        bool absolute, bool clockwise)
{
    RecorderState& rec = CurrentImport().record;
    (void)x;
    (void)y;
    RecordPenDown();
    const PlaneAxes ax = AxesOf(ks.plane);
    if (absolute) {
        i -= std::trunc(rec.*kPosition[ax.first]);
        j -= std::trunc(rec.*kPosition[ax.second]);
        z -= std::trunc(rec.*kPosition[ax.third]);
    }
    if (i == 0 && j == 0)
        return;
    const double a0 = std::atan2(-j, -i);
    const double s = clockwise ? -sweep : sweep;
    const double r = std::hypot(i, j);
    const int64_t n = ArcMoveCount(s, i, j, r);
    RecordArcMoves(ax, i, j, a0, s, r, n, z / static_cast<double>(n),
                   ELEM_AXIS_X | ELEM_AXIS_Y | ELEM_AXIS_Z);
}
