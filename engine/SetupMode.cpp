// Mode 0: '#' lines set and '&' lines query the engine's configuration. Every line
// completes within the cycle that reads it.
#include "Engine.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineInterpreters.h"
#include "EngineLog.h"
#include "EngineNumbers.h"
#include "EngineParams.h"
#include "EngineReset.h"
#include "PointMode.h"
#include "SignalMap.h"
#include "StepRing.h"

namespace {

// Interprets the configuration dialogue with the host. Each line goes to ExecuteSetupLine, which
// sends '#' lines to SetLine and '&' lines to QueryLine; both branch on the second character. A
// set line is answered with a lone CR, a query with its own prefix and the value, and a refused
// line normally ends in EngineError with a number. Helpers that return -1 or false have already
// reported the error, so their callers just stop and must not acknowledge. Changes that affect
// ramps, scales or step patterns also refresh the derived data before the acknowledgement.
constexpr double PI = 3.14159265358979323846;
// These limits apply to speed table entries and also to the ramp values of '#S' and '#M'.
constexpr int32_t SPEED_MIN = 10, SPEED_MAX = 10000000;
constexpr int VALUE_ERROR = 67;   // "Wert ungültig"

} // namespace

// A lone CR (13) is the whole positive answer. Send it once and last, after the change has been
// stored.
void Engine::SetupAck() { PutReplyByte(13); }

// Formats a reply and queues it as a string. Variadic arguments are not converted to match the
// format, so 32-bit values are cast to long wherever "%ld" is used.
void Engine::Answer(const char* format, ...)
{
    // vsnprintf cuts a longer text to 119 characters plus the terminator. The longest reply here,
    // "&C477," with four numbers of up to 11 characters, three commas and CR, takes 54.
    char text[120];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    PutReplyString(text);
}

// Marks ramp data as stale and computes nothing itself. Call it whenever a value that ramps depend
// on changes.
void Engine::InvalidateRamps(int axis)   // -1: all four
{
    for (int k = 0; k < 4; ++k)
        if (axis < 0 || axis == k)
            RampSets[k].valid = 0;
    // Speed entries are not kept per axis, so all of them lose their cached mark even when a
    // single axis changed.
    for (SpeedTableEntry& e : SpeedTable)
        e.cached = 0;
}

// A speed number field: error 3 when missing, 2 when outside 1..400; the index or -1.
int Engine::SpeedIndex(const SetupFields& fields, int i)
{
    // The comma operator runs EngineError for its effect and then yields -1, so reporting and
    // leaving fit in one statement.
    if (!fields.Has(i))
        return EngineError(3), -1;
    const int32_t s = fields.Number(i);
    if (s < 1 || s > SPEED_COUNT)
        return EngineError(2), -1;
    // Hosts count speeds from 1 and the table from 0: speed 1 is index 0 and speed 400 is index
    // 399. The homing queries add the 1 back.
    return s - 1;
}

// Reads an angle in whole degrees from 0 to 90 and stores it with its radian value, so the two
// must change together: 45 gives about 0.7854. A false result means the error has been reported.
bool Engine::SetAngle(int entry, const SetupFields& fields, int i)
{
    if (!fields.Has(i))
        return EngineError(3), false;
    const int32_t a = fields.Number(i);
    if (a < 0 || a > 90)
        return EngineError(10), false;
    SpeedTable[entry].angle = a;
    SpeedTable[entry].radians = a * PI / 180.0;
    return true;
}

bool Engine::SetSpeed(int entry, const SetupFields& fields, int i)
{
    if (!fields.Has(i))
        return EngineError(3), false;
    const int32_t v = fields.Number(i);
    if (v < SPEED_MIN || v > SPEED_MAX)
        return EngineError(4), false;
    SpeedTable[entry].speed = v;
    // The entry's cached data belongs to the old speed and must not be used again.
    SpeedTable[entry].cached = 0;
    return true;
}

// "#R", "#S", "#M": one value for all axes, or "axis,value" for one. `common` is
// the shared parameter, `first` the one of axis X; `field` the ramp-set member
// that follows it, if any.
void Engine::SetRampValue(const char* line, int common, int first, int32_t lo, int32_t hi, int wholeError,
                  int32_t RampSet::*field)
{
    // A comma as the fourth character marks the one-axis form. "#R200" has a digit there and sets
    // all axes; "#RX,200" sets axis X alone.
    if (line[3] != ',') {
        const SetupFields fields(line);
        if (!fields.Has(0))
            return void(EngineError(3));
        const int32_t v = fields.Number(0);
        if (v < lo || v > hi)
            return void(EngineError(wholeError));
        InvalidateRamps(-1);
        EngineParamTable[common].value = v;
        // The common value overwrites the four axis values too, so earlier one-axis settings are
        // lost.
        for (int k = 0; k < 4; ++k) {
            EngineParamTable[first + k].value = v;
            if (field)
                RampSets[k].*field = v;
        }
        return SetupAck();
    }
    const int axis = AxisIndex(line[2]);
    if (axis > 3)
        return void(EngineError(2));
    const int32_t v = AsciiToLong(line + 4);
    // An empty value would otherwise be judged by whatever number the conversion gives, so CR or
    // the end of the string is reported as a missing field.
    if (line[4] == 13 || line[4] == 0)
        return void(EngineError(3));
    if (v < lo || v > hi)
        return void(EngineError(6));
    // Ramps are dropped only on a real change, so repeating the same value costs no recalculation.
    // The common parameter is left alone here, and the query without an axis keeps answering the
    // former common value.
    if (EngineParamTable[first + axis].value != v)
        InvalidateRamps(axis);
    EngineParamTable[first + axis].value = v;
    if (field)
        RampSets[axis].*field = v;
    SetupAck();
}

// The axis letter at the third character (error 12) and ',' at the fourth (error 3).
int Engine::AxisWithComma(const char* line)
{
    const int axis = AxisIndex(line[2]);
    if (axis > 3)
        return EngineError(12), -1;
    if (line[3] != ',')
        return EngineError(3), -1;
    return axis;
}

// Brings everything derived from an axis's resolution up to date. The position in micrometres is
// kept and the step count follows from it, so the scale must be recomputed before UnitsToSteps is
// called.
void Engine::FollowResolution(int axis)
{
    AxisRecord& a = AxisRecords[axis];
    ReduceFraction(a.Numerator, a.Denominator, &a.izaehler, &a.inenner);
    ComputeAxisScale(axis);
    g_AxisSteps[axis] = UnitsToSteps(g_AxisUnits[axis], axis);
    SetEngineAxisPosition(axis, g_AxisSteps[axis]);
    // The angle of one step in radians when a full turn has Numerator steps: 3200 gives PI / 1600.
    // max() prevents a division by zero, since a Numerator of 1 shifts down to 0.
    g_ZStepAngle = PI / std::max(1, AxisRecords[2].Numerator >> 1);
    InvalidateRamps(axis);
}

// Serves '#Z' and '#N', which differ only in the field written, its limits and the error number,
// 13 or 15. The value is checked before it is stored, so a refused line leaves the resolution as
// it was.
void Engine::SetResolution(const char* line, bool numerator)
{
    const int axis = AxisWithComma(line);
    if (axis < 0)
        return;
    const int32_t v = AsciiToLong(line + 4);
    if (numerator ? (v < NUMERATOR_MIN || v > NUMERATOR_MAX) : (v < DENOMINATOR_MIN || v > DENOMINATOR_MAX))
        return void(EngineError(numerator ? 13 : 15));
    (numerator ? AxisRecords[axis].Numerator : AxisRecords[axis].Denominator) = v;
    FollowResolution(axis);
    SetupAck();
}

namespace {

bool IsDigit01(char c) { return c == '0' || c == '1'; }

} // namespace

// Accepts two forms: "#D" with a digit 0 to 3 sets one homing value of an axis, and "#D" with an
// axis letter sets all four. Speeds arrive as numbers from 1 and are stored as indices from 0, so
// "#D1X,20" stores 19 in D1.
void Engine::SetHoming(const char* line)
{
    const char sub = line[2];
    if (sub >= '0' && sub <= '3') {
        // "#Dn" axis,value: the axis is the fourth character, the value behind ','.
        const int axis = AxisIndex(line[3]);
        if (axis > 3)
            return void(EngineError(12));
        HomingRecord& h = HomingRecords[axis];
        const SetupFields fields(line + 1);   // fields behind "#Dn"
        if (sub == '0') {
            if (!fields.Has(1) || !IsDigit01(fields.f[1][0]))
                return void(EngineError(3));
            h.D0 = fields.f[1][0] - '0';
            return SetupAck();
        }
        const int s = SpeedIndex(fields, 1);
        if (s < 0)
            return;
        (sub == '1' ? h.D1 : sub == '2' ? h.D2 : h.D3) = s;
        return SetupAck();
    }
    // Digits 4 to 9 are caught here so that they give error 3; further down they would be taken
    // for a wrong axis letter and give error 12.
    if (sub >= '4' && sub <= '9')
        return void(EngineError(3));
    const SetupFields fields(line);
    if (!fields.Has(0))
        return void(EngineError(3));
    const int axis = AxisIndex(fields.f[0][0]);
    if (axis > 3)
        return void(EngineError(12));
    if (!fields.Has(1) || !IsDigit01(fields.f[1][0]))
        return void(EngineError(3));
    // The three speeds are collected first and the record is written only when all are valid, so a
    // bad field leaves the axis's homing settings untouched.
    int s[3];
    for (int i = 0; i < 3; ++i)
        if ((s[i] = SpeedIndex(fields, 2 + i)) < 0)
            return;
    HomingRecord& h = HomingRecords[axis];
    h.D0 = fields.f[1][0] - '0';
    h.D1 = s[0];
    h.D2 = s[1];
    h.D3 = s[2];
    SetupAck();
}

// Declares where an axis stands, in micrometres or in steps, without queueing a move. Both counts
// and the engine's own position are set together so that they keep describing the same place.
void Engine::SetPosition(const char* line, bool inUnits)
{
    const int axis = AxisWithComma(line);
    if (axis < 0)
        return;
    const int32_t v = AsciiToLong(line + 4);
    // A position the engine cannot hold in both its counts is refused.
    AxisTarget target;
    // DecimalFits comes first because v cannot stand for a text beyond 32 bits; the conversion
    // check behind it then runs only on a number that was read in full.
    const bool held = DecimalFits(line + 4) && (inUnits ? TargetInUnits(v, axis, 0, &target)
                                                         : TargetInSteps(v, axis, 0, &target));
    if (!held)
        return void(EngineError(VALUE_ERROR));
    if (inUnits) {
        g_AxisUnits[axis] = v;
        g_AxisSteps[axis] = target.steps;
        SetEngineAxisPosition(axis, g_AxisSteps[axis]);
    } else {
        g_AxisSteps[axis] = v;
        SetEngineAxisPosition(axis, v);
        // The micrometre count is derived from the position read back from the engine, not from v
        // directly.
        g_AxisUnits[axis] = StepsToUnits(GetEngineAxisPosition(axis), axis);
    }
    // While this count is 2, "&C17" answers four times -1; from here on it answers the stored
    // reference deviations.
    g_HomingCount = 0;
    SetupAck();
}

namespace {

// Reads a port as decimal or, with a trailing 'h' or 'H', as hexadecimal: "378h" gives 888. A
// hexadecimal number that does not fit becomes -1, which SetupMapSignal's range check refuses with
// error 54.
int32_t PortField(const std::string& f)
{
    const size_t n = f.size();
    if (n > 0 && (f[n - 1] == 'h' || f[n - 1] == 'H')) {
        const std::string digits = f.substr(0, n - 1);
        return HexFits(digits.c_str()) ? EngineHexToInt(digits.c_str()) : -1;   // out of range
    }
    return AsciiToLong(f.c_str());
}

} // namespace

void Engine::SetupMapSignal(const char* line, bool input)
{
    const SetupFields fields(line);
    // All four fields must be present and in range before the map is touched, so a refused line
    // changes no assignment.
    for (int i = 0; i < 4; ++i)
        if (!fields.Has(i))
            return void(EngineError(3));
    const int32_t n = fields.Number(0), port = PortField(fields.f[1]), bit = fields.Number(2),
                  inv = fields.Number(3);
    if (n < 0 || n > 255)
        return void(EngineError(55));
    if (port < 0 || port > 65535)
        return void(EngineError(54));
    if (bit < 0 || bit > 7 || inv < 0 || inv > 1)
        return void(EngineError(55));
    if (input)
        MapInput(n, port, bit, inv);
    else
        MapOutput(n, port, bit, inv);
    // Has to follow the map call so that it works on the new assignment.
    RecordPortSlots();
    SetupAck();
}

namespace {

// ---- the '#C' / '&C' number map -------------------------------------------

struct NumberMapEntry {
    // The number the host uses in the line; param is the matching index into EngineParamTable, and
    // extra names the follow-up work RunExtra does after a set.
    int k;
    int param;
    SetupExtra extra;
};

// Setting and querying share this table, so a new row serves both directions. A number found
// neither here nor in INERT_NUMBERS gets error 21, apart from 477, which has its own branches, and
// 98, which can only be queried.
constexpr NumberMapEntry NUMBER_MAP[] = {
    {1, EP_M2TZ, SetupExtra::None},        {2, EP_RMP, SetupExtra::None},
    {3, EP_SS, SetupExtra::LatchSS},       {4, EP_PR, SetupExtra::None},
    {5, EP_PS, SetupExtra::None},          {6, EP_RQ, SetupExtra::None},
    {7, EP_LWHS, SetupExtra::None},        {8, EP_NGS, SetupExtra::RaiseTo100},
    {9, EP_RP, SetupExtra::ClearValid},    {11, EP_PW, SetupExtra::Invalidate},
    {12, EP_RR, SetupExtra::None},         {13, EP_DA, SetupExtra::None},
    {14, EP_DY, SetupExtra::DyBits},       {16, EP_BSZ, SetupExtra::None},
    {19, EP_NGM, SetupExtra::RaiseTo100},  {20, EP_RMIN, SetupExtra::None},
    {21, EP_RMAX, SetupExtra::None},       {22, EP_RD, SetupExtra::None},
    {23, EP_TZ, SetupExtra::None},         {24, EP_RPMIN, SetupExtra::RampPercents},
    {25, EP_RPMAX, SetupExtra::RampPercents}, {26, EP_RPANZ, SetupExtra::RampPercents},
    {27, EP_RNANZ, SetupExtra::RampPercents}, {28, EP_RST, SetupExtra::None},
    {30, EP_DP, SetupExtra::SpindleFlag},  {35, EP_SQ, SetupExtra::None},
    {36, EP_MKBD, SetupExtra::None},       {39, EP_SPS, SetupExtra::None},
    {40, EP_SIGEA, SetupExtra::None},      {41, EP_KF, SetupExtra::None},
    {43, EP_INCCM, SetupExtra::None},      {44, EP_ASTART, SetupExtra::None},
    {45, EP_TINV, SetupExtra::None},       {46, EP_PZEIT, SetupExtra::None},
    {47, EP_KBSIG, SetupExtra::None},      {49, EP_ESRAMP, SetupExtra::None},
    {50, EP_SPORT, SetupExtra::None},      {52, EP_POSSEND, SetupExtra::None},
    {478, EP_RES22, SetupExtra::None},     {479, EP_RES21, SetupExtra::None},
    {480, EP_KIT, SetupExtra::None},       {481, EP_PWMGF, SetupExtra::None},
    {482, EP_RES18, SetupExtra::None},     {483, EP_RES17, SetupExtra::None},
    {484, EP_RES16, SetupExtra::None},     {486, EP_RES9, SetupExtra::None},
    {487, EP_RES10, SetupExtra::None},     {488, EP_INLAD, SetupExtra::None},
    {489, EP_RES12, SetupExtra::None},     {490, EP_RES13, SetupExtra::None},
    {491, EP_RES14, SetupExtra::None},     {492, EP_RES8, SetupExtra::None},
    {493, EP_RES7, SetupExtra::None},      {495, EP_RES4, SetupExtra::None},
    {496, EP_RES5, SetupExtra::None},      {497, EP_RES6, SetupExtra::None},
};

// Numbers the host may set without effect; their queries answer fixed values.
constexpr int INERT_NUMBERS[] = {10, 15, 17, 18, 29, 31, 32, 33, 34, 37, 38, 42, 48, 99, 494};

// Returns a pointer into the constant table, valid for the whole run, or null for a number that is
// not listed.
const NumberMapEntry* FindNumber(int k)
{
    for (const NumberMapEntry& e : NUMBER_MAP)
        if (e.k == k)
            return &e;
    return nullptr;
}

// SetNumber acknowledges these numbers without storing anything. QueryNumber asks only in its
// default branch, after the numbers with answers of their own have been handled.
bool IsInert(int k)
{
    for (int n : INERT_NUMBERS)
        if (n == k)
            return true;
    return false;
}

int32_t NumberValue(const std::string& f)
{
    const size_t n = f.size();
    if (n > 0 && (f[n - 1] == 'h' || f[n - 1] == 'H')) {
        // Beyond 32 bits the value is too large for every parameter.
        const std::string digits = f.substr(0, n - 1);
        // INT32_MAX stands in for a hexadecimal number that does not fit, leaving the refusal to
        // the parameter's own range check. "1Fh" gives 31.
        return HexFits(digits.c_str()) ? ParseHex(digits.c_str()) : INT32_MAX;
    }
    return AsciiToLong(f.c_str());
}

// The field holds a number of 32 bits, decimal or hexadecimal.
bool NumberFits(const std::string& f)
{
    const size_t n = f.size();
    if (n > 0 && (f[n - 1] == 'h' || f[n - 1] == 'H'))
        return HexFits(f.substr(0, n - 1).c_str());
    return DecimalFits(f.c_str());
}

} // namespace

// Does the follow-up work of a '#C' line. It runs even when the parameter was refused;
// RampPercents alone looks at succeeded.
void Engine::RunExtra(SetupExtra extra, int param, bool succeeded)
{
    EngineParam& p = EngineParamTable[param];
    switch (extra) {
    case SetupExtra::None:
        break;
    case SetupExtra::LatchSS:
        LatchSS();
        break;
    case SetupExtra::RaiseTo100:
        // Values 1 to 99 become 100, so 50 is stored as 100, while 0 and anything from 100 up stay
        // as they are.
        if (p.value >= 1 && p.value <= 99)
            p.value = 100;
        break;
    case SetupExtra::ClearValid:
        for (RampSet& r : RampSets)
            r.valid = 0;
        break;
    case SetupExtra::Invalidate:
        InvalidateRamps(-1);
        break;
    case SetupExtra::DyBits:
        // Bit value 2 excludes bit value 4 and wins when both are given: 6 is stored as 2.
        if (p.value & 2)
            p.value &= ~4;
        break;
    case SetupExtra::RampPercents:
        if (succeeded)
            UpdateRampPercents();
        break;
    case SetupExtra::SpindleFlag:
        g_SpindleOutputPresent = p.value != 0;
        break;
    }
}

void Engine::SetNumber(const char* line)
{
    const SetupFields fields(line);
    if (!fields.Has(0) || !fields.Has(1))
        return void(EngineError(3));
    const int k = fields.Number(0);
    const int32_t v = NumberValue(fields.f[1]);
    if (k == 477) {
        // Stored as given, so a number beyond 32 bits is refused as too large
        // or too small rather than kept cut.
        for (int i = 1; i < 5; ++i)
            if (fields.Has(i) && !NumberFits(fields.f[i]))
                return void(EngineError(fields.f[i][0] == '-' ? 60 : 61));
        // Offsets missing from the line are reset to 0: "#C477,10,20" leaves 10, 20, 0, 0.
        for (int i = 0; i < 4; ++i)
            g_HostOffsets[i] = fields.Has(1 + i) ? fields.Number(1 + i) : 0;
        g_HostOffsets[0] = v;
        return SetupAck();
    }
    if (IsInert(k))
        return SetupAck();
    const NumberMapEntry* e = FindNumber(k);
    if (!e)
        return void(EngineError(21));
    const bool ok = SetEngineParam(v, e->param) != 0;
    RunExtra(e->extra, e->param, ok);
    // On failure nothing is sent from here, neither acknowledgement nor error.
    if (ok)
        SetupAck();
}

void Engine::QueryNumber(const char* line)
{
    const SetupFields fields(line);
    if (!fields.Has(0))
        return void(EngineError(3));
    const int k = fields.Number(0);
    if (const NumberMapEntry* e = FindNumber(k))
        return Answer("&C%d,%ld\r", k, static_cast<long>(EngineParamValue(e->param)));
    switch (k) {
    case 10:
        return Answer("&C%d,%d,%d\r", 10, 0, 0);
    case 17:
        if (g_HomingCount == 2)
            return Answer("&C17,-1,-1,-1,-1\r");
        return Answer("&C%d,%ld,%ld,%ld,%ld\r", 17, static_cast<long>(g_ReferenceDeviation[0]),
                      static_cast<long>(g_ReferenceDeviation[1]), static_cast<long>(g_ReferenceDeviation[2]),
                      static_cast<long>(g_ReferenceDeviation[3]));
    case 18:
        return Answer("&C%d,%ld\r", 18, 5L);
    case 98:
        return Answer("&C%d,%ld\r", 98, static_cast<long>(g_LatchedSS));
    case 477:
        return Answer("&C%d,%ld,%ld,%ld,%ld\r", 477, static_cast<long>(g_HostOffsets[0]),
                      static_cast<long>(g_HostOffsets[1]), static_cast<long>(g_HostOffsets[2]),
                      static_cast<long>(g_HostOffsets[3]));
    default:
        if (IsInert(k))
            return Answer("&C%d,%ld\r", k, 0L);
        EngineError(21);
    }
}

namespace {

// ---- set lines -------------------------------------------------------------

} // namespace

// Picks the action by the second character. Some cases use the fields split here, while others
// pass the raw line on because their layout depends on fixed character positions.
void Engine::SetLine(const char* line)
{
    const SetupFields fields(line);
    switch (line[1]) {
    case 'G': {
        const int s = SpeedIndex(fields, 0);
        if (s >= 0 && SetSpeed(s, fields, 1))
            SetupAck();
        return;
    }
    case 'E': {
        const int s = SpeedIndex(fields, 0);
        // The chain stops at the first step that fails, and that step has already reported its
        // error, so a line gets one error at most and no acknowledgement after it.
        if (s >= 0 && SetSpeed(s, fields, 1) && SetAngle(s, fields, 2))
            SetupAck();
        return;
    }
    case 'B': {
        const int s = SpeedIndex(fields, 0);
        if (s >= 0 && SetAngle(s, fields, 1))
            SetupAck();
        return;
    }
    case 'R':
        return SetRampValue(line, EP_RZ, EP_RZ1, 10, 800, 6, nullptr);
    case 'S':
        return SetRampValue(line, EP_SG, EP_SG1, SPEED_MIN, SPEED_MAX, 4, &RampSet::rampstart);
    case 'M':
        return SetRampValue(line, EP_MG, EP_MG1, SPEED_MIN, SPEED_MAX, 4, &RampSet::speed);
    case 'Z':
    case 'N':
        return SetResolution(line, line[1] == 'Z');
    case 'O':
    case 'U': {
        const int axis = AxisWithComma(line);
        if (axis < 0)
            return;
        const int32_t v = AsciiToLong(line + 4);
        if (line[1] == 'O') {
            if (v < -10000000 || v > 10000000)
                return void(EngineError(19));
            HomingRecords[axis].O = v;
        } else {
            if (v < 0 || v > 1000)
                return void(EngineError(17));
            AxisRecords[axis].Backlash = v;
            // The flag is rebuilt from all axes, because setting one axis to 0 must not switch it
            // off while another still has backlash.
            g_BacklashActive = false;
            for (const AxisRecord& a : AxisRecords)
                g_BacklashActive = g_BacklashActive || a.Backlash != 0;
        }
        return SetupAck();
    }
    case 'Y': {
        if (AxisIndex(line[2]) > 3)
            return void(EngineError(12));
        if (line[3] != ',' || !IsDigit01(line[4]))
            return void(EngineError(3));
        AxisRecords[AxisIndex(line[2])].Invert = line[4] - '0';
        // The step patterns depend on the axis directions and must be rebuilt after Invert
        // changes.
        SetStepPatterns();
        return SetupAck();
    }
    case 'D':
        return SetHoming(line);
    case 'P':
    case 'L':
        return SetPosition(line, line[1] == 'P');
    case 'I':
    case 'Q':
        return SetupMapSignal(line, line[1] == 'I');
    case 'C':
        return SetNumber(line);
    case 'H': {
        if (!fields.Has(0))
            return void(EngineError(3));
        const int32_t k = fields.Number(0);
        if (k < 1 || k > 4 || !fields.Has(1))
            return void(EngineError(3));
        HourCounterStore(1, k - 1, fields.Number(1));
        return SetupAck();
    }
    case 'W':
        // The signal flags are brought up to date before the parameters are saved. The
        // acknowledgement is sent only when saving returns non-zero.
        RecomputeSignalFlags();
        if (SaveControllerParameters())
            SetupAck();
        return;
    case 'X':
        // Only requests the restart by raising a flag; the acknowledgement is still queued in this
        // call.
        g_EngineRestart = true;
        return SetupAck();
    default:
        EngineError(21);
    }
}

namespace {

// ---- query lines -----------------------------------------------------------

} // namespace

// "&M", "&S", "&R": CR alone gives the common value, an axis and CR that axis's;
// anything longer is not answered.
void Engine::QueryRampValue(const char* line, int common, int first)
{
    // With a common ramp value of 200, "&R" answers "&R200" and "&RX" answers "&RX," followed by
    // the value of axis X.
    if (line[2] == 13 || line[2] == 0)
        return Answer("&%c%ld\r", line[1], static_cast<long>(EngineParamValue(common)));
    if (line[3] != 13 && line[3] != 0)
        return;
    const int axis = AxisIndex(line[2]);
    if (axis > 3)
        return void(EngineError(2));
    Answer("&%c%c,%ld\r", line[1], line[2], static_cast<long>(EngineParamValue(first + axis)));
}

// "&Z", "&N", "&O", "&U", "&Y": the axis letter and CR right behind it.
int Engine::QueriedAxis(const char* line)
{
    const int axis = AxisIndex(line[2]);
    if (axis > 3)
        return EngineError(12), -1;
    if (line[3] != 13 && line[3] != 0)
        return EngineError(3), -1;
    return axis;
}

// Gives an axis position in steps for display. For axis 2, with EP_DA set, it is folded into one
// turn; the engine's own position is not changed.
int32_t Engine::WrappedSteps(int axis)
{
    int32_t count = GetEngineAxisPosition(axis);
    const int32_t full = AxisRecords[2].Numerator;
    // A full turn of 0 or less must leave here, or the loops below would never end.
    if (axis != 2 || EngineParamValue(EP_DA) == 0 || full <= 0)
        return count;
    while (count < 0)
        count += full;
    // With 3200 steps per turn, -100 becomes 3100 and 7000 becomes 600. The comparison is strict,
    // so exactly 3200 stays 3200.
    while (count > full)
        count -= full;
    return count;
}

void Engine::QueryHoming(const char* line)
{
    const char sub = line[2];
    if (sub >= '0' && sub <= '3') {
        const int axis = AxisIndex(line[3]);
        if (axis > 3)
            return void(EngineError(12));
        const HomingRecord& h = HomingRecords[axis];
        // D0 is a 0 or 1 flag and is answered as stored; D1 to D3 are speed indices and get 1
        // added to become speed numbers again.
        const int value = sub == '0' ? h.D0 : (sub == '1' ? h.D1 : sub == '2' ? h.D2 : h.D3) + 1;
        return Answer("&D%c%c,%d\r", sub, AxisLetter(axis), value);
    }
    if (sub == 13 || sub == 0)
        return void(EngineError(3));
    const int axis = AxisIndex(sub);
    if (axis > 3)
        return void(EngineError(12));
    const HomingRecord& h = HomingRecords[axis];
    Answer("&D%c,%d,%d,%d,%d\r", AxisLetter(axis), h.D0, h.D1 + 1, h.D2 + 1, h.D3 + 1);
}

// Answers from the engine's current state, echoing the query letter so the host can match reply
// and request.
void Engine::QueryLine(const char* line)
{
    const SetupFields fields(line);
    const char c = line[1];
    switch (c) {
    case 'E':
    case 'G':
    case 'B': {
        const int s = SpeedIndex(fields, 0);
        if (s < 0)
            return;
        const SpeedTableEntry& e = SpeedTable[s];
        if (c == 'E')
            return Answer("&E%d,%ld,%ld\r", s + 1, static_cast<long>(e.speed), static_cast<long>(e.angle));
        return Answer("&%c%d,%ld\r", c, s + 1, static_cast<long>(c == 'G' ? e.speed : e.angle));
    }
    case 'M':
        return QueryRampValue(line, EP_MG, EP_MG1);
    case 'S':
        return QueryRampValue(line, EP_SG, EP_SG1);
    case 'R':
        return QueryRampValue(line, EP_RZ, EP_RZ1);
    case 'Z':
    case 'N':
    case 'O':
    case 'U':
    case 'Y': {
        const int axis = QueriedAxis(line);
        if (axis < 0)
            return;
        const AxisRecord& a = AxisRecords[axis];
        const long value = c == 'Z' ? a.Numerator
                         : c == 'N' ? a.Denominator
                         : c == 'O' ? HomingRecords[axis].O
                         : c == 'U' ? a.Backlash
                                    : a.Invert;
        Answer("&%c%c,%ld\r", c, AxisLetter(axis), value);
        // These queries have a side effect: clearing the count makes a following "&C17" answer the
        // stored deviations instead of -1.
        if (c != 'Y')
            g_HomingCount = 0;
        return;
    }
    case 'D':
        return QueryHoming(line);
    case 'C':
        return QueryNumber(line);
    case 'H': {
        if (!fields.Has(0))
            return void(EngineError(3));
        const int32_t k = fields.Number(0);
        if (k < 1 || k > 5)
            return void(EngineError(3));
        // No hour counters are kept in this engine.
        HourCounterStore(0, k - 1, 0);
        return Answer("&H%d,%ld\r", static_cast<int>(k), 0L);
    }
    case 'I':
    case 'Q': {
        if (!fields.Has(0))
            return void(EngineError(3));
        const int32_t n = fields.Number(0);
        if (n < 0 || n > 255)
            return void(EngineError(55));
        int port = 0, bit = 0, invert = 0;
        if (c == 'I')
            GetInputMap(n, &port, &bit, &invert);
        else
            GetOutputMap(n, &port, &bit, &invert);
        // The port is printed as at least three hexadecimal digits with an 'h', a form PortField
        // reads back: 888 becomes "378h".
        return Answer("&%c%d,%03Xh,%d,%d\r", c, static_cast<int>(n), static_cast<unsigned>(port), bit, invert);
    }
    case 'P':
    case 'L': {
        const int axis = AxisIndex(line[2]);
        if (axis > 3)
            return void(EngineError(12));
        long value;
        const AxisRecord& z = AxisRecords[2];
        // 'L' asks for steps and 'P' for micrometres. For a wrapped axis 2, 'P' is derived from
        // the folded steps: with inenner 9 and izaehler 80, 3100 steps give 348, the fraction cut
        // off. The product is formed in 64 bits because it can exceed 32, and a zero izaehler
        // falls through to the stored count.
        if (c == 'L')
            value = WrappedSteps(axis);
        else if (axis == 2 && EngineParamValue(EP_DA) != 0 && z.izaehler != 0)
            value = static_cast<long>(static_cast<int64_t>(WrappedSteps(2)) * z.inenner / z.izaehler);
        else
            value = g_AxisUnits[axis];
        return Answer("&%c%c,%ld\r", c, AxisLetter(axis), value);
    }
    default:
        EngineError(21);
    }
}

void Engine::ExecuteSetupLine(const char* line)
{
    if (line[0] == '#')
        SetLine(line);
    else if (line[0] == '&')
        QueryLine(line);
    else
        EngineError(1);
}

void Engine::SetupModeInterpreter() { RunCommandLines(&Engine::ExecuteSetupLine); }

// Clears both position counts, the reference deviations and the host offsets of all four axes. It
// does not call SetEngineAxisPosition, so the position the engine keeps there is not changed by
// this method.
void Engine::ResetPositionState()
{
    for (int a = 0; a < 4; ++a) {
        g_AxisSteps[a] = 0;
        g_AxisUnits[a] = 0;
        g_ReferenceDeviation[a] = 0;
        g_HostOffsets[a] = 0;
    }
}
