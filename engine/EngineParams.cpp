/*
 * Holds the controller's parameters and derives from them the values the engine computes with.
 * LoadControllerParameters sets defaults, lets CheckParameterFile find a usable DRALBEX.SYS,
 * parses it, has ApplyEngineParameters work out axis scales, ramp percentages and signal flags,
 * and reads the ramp file last. SaveControllerParameters writes the same line format back, so
 * ParseLine and WriteParameterLines must change together. SetEngineParam alters the table alone;
 * values derived from it stay old until computed again.
 */
#include "EngineParams.h"
#include "Engine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "EngineCore.h"
#include "EngineLog.h"
#include "EngineNumbers.h"
#include "SignalMap.h"
#include "StepRing.h"

// Each row is name, default, minimum, maximum, reached by position through the EP_ constants. MG1
// to MG4, SG1 to SG4 and RZ1 to RZ4 must stay consecutive, because the axis number is added to the
// first. The null name ends the loops over the table.
const EngineParam ENGINE_PARAM_DEFAULTS[] = {
    {"AA", 3, 0, 999999},
    {"SS", 0, 0, 1023},
    {"PR", 0, 0, 3},
    {"RMP", 0, 0, 15},
    {"M2TZ", 200, 0, 10000},
    {"PS", 1, 0, 1},
    {"RQ", 1, 0, 1},
    {"LWHS", 1, 0, 1},
    {"NGS", 0, 0, 10000},
    {"NGM", 0, 0, 10000},
    {"RP", 0, 0, 4},
    {"VZ", 5, 1, 15},
    {"PW", 1, 0, 1},
    {"RZ", 250, 10, 700},
    {"RR", 1, 0, 1},
    {"MG", 10000, 10, 10000000},
    {"SG", 1000, 10, 10000000},
    {"DA", 0, 0, 1},
    {"DY", 0, 0, 63},
    {"BSZ", 0, 0, 15},
    {"RMIN", 1000, 10, 10000000},
    {"RMAX", 100000, 10, 10000000},
    {"RD", 0, 0, 10000},
    {"TZ", 0, 0, 10000},
    {"RPMIN", 30, 10, 200},
    {"RPMAX", 50, 10, 200},
    {"RPANZ", 3, 1, 100},
    {"RNANZ", 3, 1, 100},
    {"RST", 5, 1, 100},
    {"DP", 0, 0, 1023},
    {"SQ", 7, 0, 7},
    {"MKBD", 0, 0, 2},
    {"SPS", 0, 0, 2},
    {"SIGEA", 0, 0, 2},
    {"KF", 0, -10, 10},
    {"INCCM", 1, 0, 1},
    {"RES4", 0, 0, 1},
    {"RES5", 0, 0, 1},
    {"RES6", 0, 0, 1},
    {"ASTART", 0, 0, 2},
    {"RES7", 0, 0, 1},
    {"RES8", 0, 0, 1},
    {"RES9", 0, 0, 1000},
    {"RES10", 0, 0, 1000},
    {"INLAD", 0, 0, 2},
    {"RES12", 0, 0, 1},
    {"RES13", 0, 0, 1},
    {"RES14", 0, 0, 1},
    {"TINV", 0, 0, 1},
    {"PZEIT", 2, 0, 50},
    {"KBSIG", 0, 0, 1},
    {"RZ1", 250, 10, 700},
    {"RZ2", 250, 10, 700},
    {"RZ3", 250, 10, 700},
    {"RZ4", 250, 10, 700},
    {"MG1", 10000, 10, 10000000},
    {"MG2", 10000, 10, 10000000},
    {"MG3", 10000, 10, 10000000},
    {"MG4", 10000, 10, 10000000},
    {"SG1", 1000, 10, 10000000},
    {"SG2", 1000, 10, 10000000},
    {"SG3", 1000, 10, 10000000},
    {"SG4", 1000, 10, 10000000},
    {"ESRAMP", 0, 0, 1},
    {"SPORT", 0, 0, 65535},
    {"RES16", 0, 0, 1},
    {"RES17", 0, 0, 1},
    {"RES18", 0, 0, 10},
    {"PWMGF", 200, 40, 500},
    {"KIT", 0, 0, 3},
    {"RES21", 0, 0, 65535},
    {"RES22", 0, 0, 1},
    {"TOGGF", 0, 0, 3},
    {"BREMSZEIT", 10, 5, 200},
    {"DEBUG", 0, 0, 1},
    {"USBBLOCK", 100, 10, 495},
    {"USBSTEPS", 50, 0, 125},
    {"USBSPEED", 2, 0, 2},
    {"USBNOWD", 0, 0, 1},
    {"RDYTO", 20, 0, 1000},
    {"POSSEND", 0, 0, 1000},
    {"VIS", 0, 0, 1},
    {"GES2PWM", 0, 0, 1},
    {"GES2PWMMIN", 0, 0, 255},
    {"USETAN", 0, 0, 1},
    {nullptr, 0, 0, 0},
};
// Checks the count alone, closing row included; two swapped rows would still pass.
static_assert(sizeof(ENGINE_PARAM_DEFAULTS) / sizeof(ENGINE_PARAM_DEFAULTS[0]) == EP_COUNT + 1);

void Engine::RestoreEngineParamDefaults()
{
    for (int i = 0; i < EP_COUNT; ++i) {
        EngineParamTable[i].value = ENGINE_PARAM_DEFAULTS[i].value;
        // Restored too, since ReadRampFile may have lowered the limit of RP from 4 to 3.
        EngineParamTable[i].max = ENGINE_PARAM_DEFAULTS[i].max;
    }
    std::fill(std::begin(RampTable), std::end(RampTable), 0);
    for (SpeedTableEntry& e : SpeedTable)
        e = SpeedTableEntry{};
    // Comes last: it refills the speeds cleared above and copies the restored MG, SG and RZ to the
    // axes.
    SetParameterDefaults();
}

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr long MIN_VALID_FILE_BYTES = 1799;

// A tab counts as well, so a file with tabs fails the check although the parser accepts them.
bool IsControlByte(int c) { return c < 32 && c != 10 && c != 13; }

bool FileExists(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f)
        std::fclose(f);
    return f != nullptr;
}

// A parameter file is usable when it holds at least 1,799 bytes and no control
// byte other than LF and CR.
bool ParameterFileIsValid(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    long count = 0;
    bool clean = true;
    for (int c; (c = std::fgetc(f)) != EOF; ++count)
        if (IsControlByte(c))
            clean = false;
    std::fclose(f);
    return clean && count >= MIN_VALID_FILE_BYTES;
}

// Copies byte by byte; control bytes other than LF and CR are left out when asked.
// A target that cannot be created skips the copy.
bool CopyParameterFile(const std::string& from, const std::string& to, bool dropControlBytes)
{
    // Opened before the target, so a missing source does not empty it.
    FILE* in = std::fopen(from.c_str(), "rb");
    if (!in)
        return false;
    FILE* out = std::fopen(to.c_str(), "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    for (int c; (c = std::fgetc(in)) != EOF;)
        if (!(dropControlBytes && IsControlByte(c)))
            std::fputc(c, out);
    std::fclose(in);
    return std::fclose(out) == 0;
}

// A trailing h marks hex and is cut from the token: "378h" gives 888, "378" gives 378. Hex beyond
// 32 bits gives -1, which ParseSignalLine rejects.
int32_t PortValue(char* token)
{
    const size_t len = std::strlen(token);
    if (len > 0 && (token[len - 1] == 'H' || token[len - 1] == 'h')) {
        token[len - 1] = 0;
        return HexFits(token) ? EngineHexToInt(token) : -1;   // out of range
    }
    return AsciiToLong(token);
}

} // namespace

// Goes on where ParseLine's strtok stopped, so no other strtok may start in between. "Q5=378h,3,1"
// maps output 5 to port 888, bit 3, inverted. The map changes only after all fields pass, so a
// faulty line keeps the old mapping.
void Engine::ParseSignalLine(char kind, int index)
{
    char* port = std::strtok(nullptr, " ,\t");
    if (!port || index < 0 || index >= SIGNAL_COUNT)
        return;
    const int32_t code = PortValue(port);
    if (code < 0 || code >= 65535)
        return;
    char* bitToken = std::strtok(nullptr, ",\r");
    if (!bitToken)
        return;
    const int32_t bit = AsciiToLong(bitToken);
    if (bit < 0 || bit > 7)
        return;
    char* invertToken = std::strtok(nullptr, ",\r");
    if (!invertToken)
        return;
    const int32_t invert = AsciiToLong(invertToken);
    if (invert != 0 && invert != 1)
        return;
    if (kind == 'I')
        MapInput(index, code, bit, invert);
    else
        MapOutput(index, code, bit, invert);
}

namespace {

// Fills up to `count` fields from the following comma-separated tokens; a missing
// token leaves its field.
void ReadFields(int32_t* const* fields, int count)
{
    // Separators in a row count as one: "200,,5" puts 5 into the second field.
    for (int i = 0; i < count; ++i) {
        char* t = std::strtok(nullptr, " ,\t");
        if (!t)
            return;
        *fields[i] = AsciiToLong(t);
    }
}

} // namespace

void Engine::ParseLine(char* line)
{
    char* token = std::strtok(line, " =\t");
    if (!token || token[0] == '\n' || token[0] == '*')
        return;
    for (char* c = token; *c; ++c)
        *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
    // Tried before the table lines: SS, RMIN or ASTART would otherwise be taken for an S, R or A
    // entry.
    const int param = FindEngineParam(token);
    if (param >= 0) {
        char* value = std::strtok(nullptr, " =\t");
        if (!value)
            return;
        value[std::strcspn(value, "\r\n")] = 0;
        if (value[0] == 0)
            return;
        EngineParamTable[param].value = AsciiToLong(value);
        return;
    }
    const int index = AsciiToLong(token + 1);
    switch (token[0]) {
    case 'S': {
        if (index < 0 || index >= SPEED_COUNT)
            return;
        SpeedTableEntry& e = SpeedTable[index];
        char* speed = std::strtok(nullptr, " ,\t");
        if (!speed)
            return;
        e.speed = AsciiToLong(speed);
        e.cached = 0;
        // Optional: without it angle and radians keep their values. 90 degrees gives 1.5708.
        if (char* angle = std::strtok(nullptr, " ,\t")) {
            e.angle = AsciiToLong(angle);
            e.radians = e.angle * PI / 180.0;
        }
        return;
    }
    case 'A': {
        if (index < 0 || index > 3)
            return;
        AxisRecord& a = AxisRecords[index];
        int32_t* const fields[] = {&a.Numerator, &a.Denominator, &a.Backlash, &a.Invert};
        ReadFields(fields, 4);
        // The reduction and the conversions need both terms of at least 2.
        a.Numerator = std::clamp(a.Numerator, NUMERATOR_MIN, NUMERATOR_MAX);
        a.Denominator = std::clamp(a.Denominator, DENOMINATOR_MIN, DENOMINATOR_MAX);
        return;
    }
    case 'R': {
        if (index < 0 || index > 3)
            return;
        HomingRecord& h = HomingRecords[index];
        // D0 comes fourth, after D3, just as WriteParameterLines prints it.
        int32_t* const fields[] = {&h.D1, &h.D2, &h.D3, &h.D0, &h.O};
        ReadFields(fields, 5);
        return;
    }
    case 'I':
    case 'Q':
        ParseSignalLine(token[0], index);
        return;
    default:
        return;
    }
}

void Engine::ParseParameterFile(FILE* f)
{
    char line[90];
    // fgets takes 89 characters at most; the rest of a longer line is parsed as a line of its own.
    while (std::fgets(line, sizeof line, f))
        ParseLine(line);
    for (int i = 0; EngineParamTable[i].name; ++i) {
        EngineParam& p = EngineParamTable[i];
        // Pulled to the nearest limit, where SetEngineParam would refuse: VZ=20 becomes 15.
        p.value = std::clamp(p.value, p.min, p.max);
    }
}

// Reads up to 128 lines of eight numbers into the ramp table; false when the file
// is missing.
bool Engine::ReadRampTable()
{
    FILE* f = std::fopen(EnginePath("RAMPE.DAT").c_str(), "r");
    if (!f)
        return false;
    char line[90];
    bool complete = true;
    for (int row = 0; complete && row < 128 && std::fgets(line, sizeof line, f); ++row) {
        const char* s = line;
        for (int k = 0; k < 8; ++k) {
            while (*s == ' ' || *s == '\t')
                ++s;
            char* end = nullptr;
            const long v = std::strtol(s, &end, 10);
            // A short line, a blank one or text ends the reading; the numbers before it stay and
            // the result is still true.
            if (end == s) {
                complete = false;
                break;
            }
            RampTable[8 * row + k] = static_cast<uint16_t>(v);
            s = end;
        }
    }
    std::fclose(f);
    // No entry stays 0, not even one that no line reached or that 16 bits cut down from 65536.
    for (uint16_t& v : RampTable)
        if (v == 0)
            v = 1;
    return true;
}

void Engine::WriteParameterLines(FILE* f)
{
    for (int i = 0; EngineParamTable[i].name; ++i)
        if (EngineParamInBuild(i))
            std::fprintf(f, "%s=%ld\n", EngineParamTable[i].name, static_cast<long>(EngineParamTable[i].value));
    for (int i = 0; i < SPEED_COUNT; ++i)
        std::fprintf(f, "S%d=%ld,%d\n", i, static_cast<long>(SpeedTable[i].speed), SpeedTable[i].angle);
    for (int a = 0; a < 4; ++a) {
        const AxisRecord& r = AxisRecords[a];
        std::fprintf(f, "A%d=%ld,%ld,%d,%d\n", a, static_cast<long>(r.Numerator), static_cast<long>(r.Denominator),
                     r.Backlash, r.Invert);
    }
    for (int a = 0; a < 4; ++a) {
        const HomingRecord& h = HomingRecords[a];
        std::fprintf(f, "R%d=%d,%d,%d,%d,%ld\n", a, h.D1, h.D2, h.D3, h.D0, static_cast<long>(h.O));
    }
    for (int kind = 0; kind < 2; ++kind) {
        for (int n = 0; n < SIGNAL_COUNT; ++n) {
            int port = 0, bit = 0, invert = 0;
            if (kind == 0)
                GetInputMap(n, &port, &bit, &invert);
            else
                GetOutputMap(n, &port, &bit, &invert);
            // A signal with port 0 gets no line. The h makes PortValue read it back as hex: 888 is
            // written 378h.
            if (port != 0)
                std::fprintf(f, "%c%d=%03Xh,%d,%d\n", kind == 0 ? 'I' : 'Q', n, port, bit, invert);
        }
    }
}

// The library build keeps the three rows, so positions do not shift, but neither finds them by
// name nor writes them.
bool EngineParamInBuild(int index)
{
#ifdef DRALBEX_LIBRARY
    return index != EP_GES2PWM && index != EP_GES2PWMMIN && index != EP_USETAN;
#else
    (void)index;
    return true;
#endif
}

int Engine::FindEngineParam(const char* name)
{
    for (int i = 0; EngineParamTable[i].name; ++i)
        if (EngineParamInBuild(i) && std::strcmp(EngineParamTable[i].name, name) == 0)
            return i;
    return -1;
}

// The 64-bit argument lets an oversized or negative result in: -5 becomes 12, 100000 becomes
// 65500.
uint32_t ClampStepPeriod(int64_t p) { return static_cast<uint32_t>(std::clamp<int64_t>(p, 12, 65500)); }

// Of the named parameters it sets only the per-axis MG, SG and RZ; RestoreEngineParamDefaults
// resets the others.
void Engine::SetParameterDefaults()
{
    RampTable[0] = 0;
    RampTable[RAMP_TABLE_SIZE - 1] = 0;
    for (SpeedTableEntry& e : SpeedTable) {
        e.speed = 1000;
        e.cached = 0;
    }
    for (AxisRecord& a : AxisRecords)
        a = DEFAULT_AXIS;
    for (HomingRecord& h : HomingRecords)
        h = HomingRecord{399, 399, 399, 0, 0};
    for (RampSet& r : RampSets) {
        delete[] r.periods;
        r.periods = nullptr;
    }
    // Copied before the file is read, so an MG line there does not reach MG1 to MG4.
    for (int a = 0; a < 4; ++a) {
        EngineParamTable[EP_MG1 + a].value = EngineParamValue(EP_MG);
        EngineParamTable[EP_SG1 + a].value = EngineParamValue(EP_SG);
        EngineParamTable[EP_RZ1 + a].value = EngineParamValue(EP_RZ);
    }
}

void Engine::CheckParameterFile()
{
    const std::string main = EnginePath("DRALBEX.SYS");
    const std::string temporary = EnginePath("DRALBEX.SY");
    const std::string backup = EnginePath("DRALBEX2.SYS");
    // A save interrupted before its rename leaves the new file under the temporary name.
    if (FileExists(main))
        std::remove(temporary.c_str());
    else if (FileExists(temporary))
        std::rename(temporary.c_str(), main.c_str());
    // Both are judged before either is copied, so a damaged main file cannot overwrite a good
    // backup. A valid main file, a restored one included, then refreshes the backup.
    g_ParamFileValid = ParameterFileIsValid(main);
    g_BackupFileValid = ParameterFileIsValid(backup);
    if (!g_ParamFileValid && g_BackupFileValid && CopyParameterFile(backup, main, true))
        g_ParamFileValid = true;
    if (g_ParamFileValid && CopyParameterFile(main, backup, false))
        g_BackupFileValid = true;
}

// Takes out the factors 2, 5 and 3 only: 400/600 goes through 50/75 and 10/15 to 2/3, while 14/21
// stays. A zero on either side leaves both numbers unchanged.
void ReduceFraction(int32_t a, int32_t b, int32_t* ra, int32_t* rb)
{
    while (a != 0 && b != 0) {
        if (a % 2 == 0 && b % 2 == 0) {
            a /= 2;
            b /= 2;
        } else if (a % 5 == 0 && b % 5 == 0) {
            a /= 5;
            b /= 5;
        } else if (a % 3 == 0 && b % 3 == 0) {
            a /= 3;
            b /= 3;
        } else {
            break;
        }
    }
    *ra = a;
    *rb = b;
}

void Engine::ComputeAxisScale(int axis)
{
    AxisRecord& r = AxisRecords[axis];
    const int32_t n = r.izaehler, d = r.inenner;
    // Small terms are used directly; the factors below then get neutral values, with 1 for the
    // divisors.
    if ((n < 200 && d < 200) || n <= 2) {
        r.Exact = 1;
        r.NumScaled = r.NumFull = r.DenScaled = 1;
        r.DenRemainder = r.HalfNum = 0;
        r.Frac1 = r.Frac2 = r.Frac3 = 1;
        return;
    }
    r.Exact = 0;
    int32_t c = n, e = d, h = 0;
    // Halving only an even numerator keeps it exact, while the denominator may lose bits: 1002/301
    // becomes 501/150 and stops there, 501 being odd.
    while ((c > 500 || e > 500) && c % 2 == 0) {
        c /= 2;
        e /= 2;
        ++h;
    }
    r.NumScaled = c;
    r.DenScaled = e;
    r.NumFull = n;
    // What halving cut from the denominator, here 301 - 150*2 = 1; StepsToUnitsWide adds its share
    // back.
    r.DenRemainder = d - e * (1 << h);
    r.HalfNum = n >> 1;
    const double x = static_cast<double>(n) / d;
    // The ratio as base-256 digits, the whole part kept in the first: 1002/301 gives 852, 51 and
    // 7, or about 852/256 + 51/65536 + 7/16777216.
    r.Frac1 = static_cast<int32_t>(256 * x);
    const double y = 256 * (256 * x - r.Frac1);
    r.Frac2 = static_cast<int32_t>(y);
    r.Frac3 = static_cast<int32_t>(256 * (y - r.Frac2));
}

// Freezes SS: a later SetEngineParam does not show here until the next latch.
void Engine::LatchSS() { g_LatchedSS = EngineParamValue(EP_SS); }

void Engine::UpdateRampPercents()
{
    // 100 percent plus the parameter, in 128ths: 30 gives 130*128/100 = 166, 50 gives 192.
    g_RampPercentMin = (EngineParamValue(EP_RPMIN) + 100) * 128 / 100;
    g_RampPercentMax = (EngineParamValue(EP_RPMAX) + 100) * 128 / 100;
    g_RampCountUp = EngineParamValue(EP_RPANZ);
    g_RampCountDown = EngineParamValue(EP_RNANZ);
}

// Sums up the maps, DP and the backlashes, so it must run again when one of them changes.
// EngineError queues a speed of 0 only when the first flag is set.
void Engine::RecomputeSignalFlags()
{
    g_SpindleOutputPresent = EngineParamValue(EP_DP) != 0 || IsOutputMapped(241) || IsOutputMapped(218);
    for (int n = 234; n <= 240; ++n)
        g_SpindleOutputPresent = g_SpindleOutputPresent || IsOutputMapped(n);
    g_BacklashActive = false;
    for (const AxisRecord& a : AxisRecords)
        g_BacklashActive = g_BacklashActive || a.Backlash != 0;
    g_DriveReadySupervised = false;
    for (int n : {223, 224, 225, 226, 247})
        g_DriveReadySupervised = g_DriveReadySupervised || IsInputMapped(n);
}

void Engine::SetStepPatterns()
{
    // Two bits per axis in one byte: axis 1 gets 12 for plus and 8 for minus.
    for (int k = 0; k < 4; ++k) {
        g_StepPatternPlus[k] = static_cast<uint8_t>(3 << (2 * k));
        g_StepPatternMinus[k] = static_cast<uint8_t>(2 << (2 * k));
    }
}

void Engine::ApplyEngineParameters()
{
    LatchSS();
    UpdateRampPercents();
    SetCommandCounter(0);
    // The commanded positions go to 0 with the axes: moves measure from them,
    // and a restart that kept them would send the next move off by the old ones.
    for (int a = 0; a < 4; ++a)
        ZeroAxis(a);
    // Must precede ComputeAxisScale, which reads the reduced terms.
    for (AxisRecord& a : AxisRecords)
        ReduceFraction(a.Numerator, a.Denominator, &a.izaehler, &a.inenner);
    for (int a = 0; a < 4; ++a)
        ComputeAxisScale(a);
    SetStepPatterns();
    RecomputeSignalFlags();
    // Uses the unreduced numerator: 400 gives PI/200. The max avoids dividing by 0.
    g_ZStepAngle = PI / std::max(1, AxisRecords[2].Numerator >> 1);
    // Value 2 rules out value 4: DY 6 becomes 2, while 4 alone stays.
    if (EngineParamValue(EP_DY) & 2)
        EngineParamTable[EP_DY].value &= ~4;
    for (int k = 0; k < 4; ++k) {
        // The start and top speeds below may be new, so a ramp worked out earlier no longer
        // counts.
        RampSets[k].valid = 0;
        RampSets[k].rampstart = EngineParamValue(EP_SG1 + k);
        RampSets[k].speed = EngineParamValue(EP_MG1 + k);
    }
    EngineMode = 0;
    AllOutputsOff();
    for (int n = 0; n < SIGNAL_COUNT; ++n) {
        InputRose(n);
        InputFell(n);
    }
    ResetEngineClock();
}

void Engine::ReadControllerParameterFile()
{
    // First, because entries the file does not name keep these values.
    SetParameterDefaults();
    CheckParameterFile();
    if (FILE* f = std::fopen(EnginePath("DRALBEX.SYS").c_str(), "r")) {
        if (g_ParamFileValid)
            ParseParameterFile(f);
        std::fclose(f);
    }
    // Looked at after parsing, so the file itself can turn the log on.
    if (EngineParamValue(EP_DEBUG) != 0)
        EngineDebugOpen();
    ApplyEngineParameters();
}

void Engine::ReadRampFile()
{
    // SetEngineParam then refuses RP=4 with error 61.
    if (!ReadRampTable())
        EngineParamTable[EP_RP].max = 3;
}

// The two files are read one after the other without a pause: nothing between
// them waits for the clock (the inputs are first sampled after the load, with
// their own settle time), and a pause here held up every start and every
// restart of the engine by 0.4 s.
void Engine::LoadControllerParameters()
{
    ReadControllerParameterFile();
    ReadRampFile();
    // SPS starts at 0 whatever the file says.
    EngineParamTable[EP_SPS].value = 0;
}

// Writes under the temporary name and renames at the end, so a failed write leaves the old
// DRALBEX.SYS in place. CheckParameterFile deals with a leftover. Returns 0 after error 26.
int Engine::SaveControllerParameters()
{
    const std::string temporary = EnginePath("DRALBEX.SY");
    FILE* f = std::fopen(temporary.c_str(), "w");
    if (!f)
        return EngineError(26), 0;
    WriteParameterLines(f);
    const bool written = std::fclose(f) == 0;
    if (!written || std::rename(temporary.c_str(), EnginePath("DRALBEX.SYS").c_str()) != 0) {
        std::remove(temporary.c_str());
        EngineError(26);
        return 0;
    }
    return 1;
}

int Engine::SetEngineParam(int32_t value, int index)
{
    // The index must be a valid position. VZ=0 raises error 60, VZ=16 error 61, and the old value
    // stays.
    EngineParam& p = EngineParamTable[index];
    if (value < p.min)
        return EngineError(60), 0;
    if (value > p.max)
        return EngineError(61), 0;
    p.value = value;
    return 1;
}

void HourCounterStore(int, int, int32_t) {}
