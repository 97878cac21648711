// Drill-data importer: every hole becomes a lifted move to it, a pen down and
// a pen up at the same point, so the job run drills it and travels lifted.
#include "DrillImport.h"
#include "ImportContext.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "JobImport.h"
#include "JobModel.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "TextNumber.h"
#include "core/ParamTable.h"
#include "ImportHost.h"
#include "core/Units.h"

namespace {

constexpr int32_t kAbsentTool = -999;
constexpr int32_t kAbsentCoordinate = -999999;
// Raw characters of one line kept for the import trace; a longer line is
// traced cut.
constexpr int kTraceMax = DRILL_TRACE_MAX;
// Digits beyond this no longer change a value that is held to 32 bits anyway.
constexpr int64_t kValueCap = 100000000000LL;

bool StartsWith(const char* p, const char* end, const char* word)
{
    const size_t n = std::strlen(word);
    if (static_cast<size_t>(end - p) < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(p[i])) != word[i])
            return false;
    return true;
}

// ";FILE_FORMAT=a:b" with one digit each side; anything else is left alone.
bool TakeFileFormatComment(DrillState& d, const char* p, const char* end)
{
    if (!StartsWith(p, end, ";FILE_FORMAT="))
        return false;
    p += 13;
    if (end - p == 3 && std::isdigit(static_cast<unsigned char>(p[0])) && p[1] == ':' &&
        std::isdigit(static_cast<unsigned char>(p[2])) && p[0] != '0') {
        d.format.integerDigits = p[0] - '0';
        d.format.decimalDigits = p[2] - '0';
    }
    return true;
}

// "METRIC" or "INCH", optionally ",LZ" or ",TZ" and a digit pattern "000.000".
bool TakeUnitsLine(DrillState& d, const char* p, const char* end)
{
    if (StartsWith(p, end, "METRIC"))
        d.format.units = UNITS_MM;
    else if (StartsWith(p, end, "INCH"))
        d.format.units = UNITS_INCH;
    else
        return false;
    while (p < end && *p != ',')
        ++p;
    while (p < end) {
        ++p;  // the comma
        const char* field = p;
        while (p < end && *p != ',')
            ++p;
        if (StartsWith(field, p, "LZ"))
            d.format.zeros = ZEROS_LEADING_KEPT;
        else if (StartsWith(field, p, "TZ"))
            d.format.zeros = ZEROS_TRAILING_KEPT;
        else if (const char* point = static_cast<const char*>(std::memchr(field, '.', p - field))) {
            const int before = static_cast<int>(point - field);
            const int after = static_cast<int>(p - point - 1);
            if (before > 0 && before < 10 && after > 0 && after < 10) {
                d.format.integerDigits = before;
                d.format.decimalDigits = after;
            }
        }
    }
    return true;
}

// What was worked out for the format before goes with it.
void FormatChanged(DrillState& d)
{
    d.scalesGiven = 0;
    d.digitReading.dataUnit = DrillState::DigitReading::kNone;
}

// Header statements that also count in the body; true when the line was one.
bool TakeFormatStatement(DrillState& d, const char* p, const char* end)
{
    // Each statement begins with ';', 'M' or 'I': hole lines are passed at once.
    if (p == end || !(*p == ';' || *p == 'M' || *p == 'm' || *p == 'I' || *p == 'i'))
        return false;
    if (TakeFileFormatComment(d, p, end) || TakeUnitsLine(d, p, end)) {
        FormatChanged(d);
        return true;
    }
    if (end - p == 3 && (p[0] == 'M' || p[0] == 'm') && p[1] == '7' && (p[2] == '1' || p[2] == '2')) {
        d.format.units = p[2] == '1' ? UNITS_MM : UNITS_INCH;
        FormatChanged(d);
        return true;
    }
    return false;
}

// Tells the job's storage how a stated format makes values from a word's
// digits, so that it keeps them as codes: digits times 10^k (or `step`), in
// inches times 25.4, then the data unit, rounded step by step as below.
void GiveScale(DrillState& d, uint64_t bit, double step)
{
    if (d.scalesGiven & bit)
        return;
    d.scalesGiven |= bit;
    const bool inch = d.format.units != UNITS_MM;
    jobstore::UseScale(*CurrentImport().job, {step, false, inch ? 25.4 : DataUnitsPerMm(), inch ? DataUnitsPerMm() : 1.0});
}

// std::pow(10, k), the same values, looked up for the exponents files use.
double Pow10(int k)
{
    static const auto table = [] {
        std::array<double, 129> t{};
        for (int i = 0; i < 129; ++i)
            t[size_t(i)] = std::pow(10.0, i - 64);
        return t;
    }();
    return k >= -64 && k <= 64 ? table[size_t(k + 64)] : std::pow(10.0, k);
}

// A coordinate of a file that states its format, in data units. A number with
// a point is read as written; without one, the digits are placed by the zeros
// the file keeps: trailing kept, the last digits are the decimals; leading
// kept, the first digits are the integer part (inch 2.4 and metric 3.3 digits
// unless the file gives its own). Where the file states its digits but not
// which zeros it keeps, format 1 (leading zeros seen) reads them as kept.
// A word of a sign and digits only, scanned once for both of its readings.
struct PlainWord {
    int64_t digits;  // their value, exact up to 15 digits
    int count;       // how many
    bool negative;
    bool plain;      // nothing but the sign and at most 15 digits
};

PlainWord ScanPlainWord(const char* text, int length)
{
    PlainWord w{};
    int i = 0;
    if (length > 0 && (text[0] == '-' || text[0] == '+')) {
        w.negative = text[0] == '-';
        i = 1;
    }
    const int from = i;
    if (length - from > 15)
        return w;
    while (i < length && static_cast<unsigned>(text[i] - '0') < 10u)
        w.digits = w.digits * 10 + (text[i++] - '0');
    w.count = i - from;
    w.plain = i == length;
    return w;
}

// Whether a plain word of `count` digits is placed by StatedDigits.
bool StatedTakesPlain(DrillState& d, int count)
{
    const DrillNumberFormat& f = d.format;
    return count >= 1 && (f.zeros != ZEROS_UNSTATED || f.integerDigits >= 0);
}

// Works out the digit reading of the current format for data unit `dataUnit`.
[[gnu::noinline]] void PrepareDigitReading(DrillState& d, int32_t dataUnit)
{
    const DrillNumberFormat& f = d.format;
    DrillState::DigitReading& r = d.digitReading;
    r.inch = f.units != UNITS_MM;  // the format's own default is inch
    r.leadingKept = f.zeros == ZEROS_LEADING_KEPT || (f.zeros == ZEROS_UNSTATED && d.fixedWidth);
    r.exponent = r.leadingKept ? (f.integerDigits >= 0 ? f.integerDigits : r.inch ? 2 : 3)
                               : -(f.decimalDigits >= 0 ? f.decimalDigits : r.inch ? 4 : 3);
    r.perMm = DataUnitsPerMm();
    r.dataUnit = dataUnit;
}

// The coordinate of a plain word of 1 to 15 digits under a stated format: the
// digits' value as a double is exact, which is what reading the text gives.
double StatedDigits(DrillState& d, const PlainWord& w)
{
    const DrillState::DigitReading& r = d.digitReading;
    const int32_t dataUnit = Param(P_MA);
    if (int64_t(dataUnit) != r.dataUnit) [[unlikely]]
        PrepareDigitReading(d, dataUnit);
    double value = w.negative ? -double(w.digits) : double(w.digits);
    const int k = r.leadingKept ? r.exponent - w.count : r.exponent;
    const double step = Pow10(k);
    value *= step;
    if (k > -32 && k < 31 && !(d.scalesGiven & (uint64_t(1) << (32 + k))))
        GiveScale(d, uint64_t(1) << (32 + k), step);
    const double mm = r.inch ? value * 25.4 : value;
    return mm * r.perMm;
}

double StatedCoordinate(DrillState& d, const char* text, int length)
{
    const DrillNumberFormat& f = d.format;
    const bool inch = f.units != UNITS_MM;  // the format's own default is inch
    const int integerDigits = f.integerDigits >= 0 ? f.integerDigits : inch ? 2 : 3;
    const int decimalDigits = f.decimalDigits >= 0 ? f.decimalDigits : inch ? 4 : 3;
    {
        const PlainWord w = ScanPlainWord(text, length);
        if (w.plain && StatedTakesPlain(d, w.count))
            return StatedDigits(d, w);
    }
    char buffer[64];
    const int n = length < 63 ? length : 63;
    std::memcpy(buffer, text, static_cast<size_t>(n));
    buffer[n] = 0;
    double value;
    if (std::memchr(buffer, '.', static_cast<size_t>(n))) {
        value = ReadTextNumberPrefix(buffer);
    } else if (f.zeros == ZEROS_UNSTATED && f.integerDigits < 0) {
        // Units alone: the digits are read as ever, in thousandths of a
        // millimetre or ten-thousandths of an inch (what M71 and M72 always
        // made the data unit).
        value = static_cast<double>(DrillWordNumber(text, length, d.fixedWidth)) *
                (inch ? 1e-4 : 1e-3);
        GiveScale(d, uint64_t(1) << 63, inch ? 1e-4 : 1e-3);
    } else {
        const char* digits = buffer + ((buffer[0] == '-' || buffer[0] == '+') ? 1 : 0);
        int count = 0;
        while (std::isdigit(static_cast<unsigned char>(digits[count])))
            ++count;
        value = ReadTextNumberPrefix(buffer);
        const bool leadingKept = f.zeros == ZEROS_LEADING_KEPT ||
                                 (f.zeros == ZEROS_UNSTATED && d.fixedWidth);
        value = leadingKept ? value * Pow10(integerDigits - count)
                            : value * Pow10(-decimalDigits);
    }
    const double mm = inch ? value * 25.4 : value;
    return mm * DataUnitsPerMm();
}

struct NumberChars {
    bool c[256];
    constexpr NumberChars() : c()
    {
        for (const char* p = "0123456789-+."; *p; ++p)
            c[static_cast<uint8_t>(*p)] = true;
    }
};
constexpr NumberChars kNumberChar;

void TraceDrillLine(DrillState& d)
{
    if (d.tracing) {
        ImportContext& ctx = CurrentImport();
        if (ctx.importLog) {
            ++ctx.importLineNumber;
            const bool cut = d.traceLen > 0 && d.trace[d.traceLen - 1] != '\n';
            std::fprintf(ctx.importLog, "%-6d %.*s%s", ctx.importLineNumber, d.traceLen, d.trace,
                         cut ? "\n" : "");
        }
    }
    d.traceLen = 0;
}

void RemoveTabs(DrillState& d)
{
    int out = 0;
    for (int i = 0; i < d.len; ++i)
        if (d.line[i] != '\t')
            d.line[out++] = d.line[i];
    d.len = out;
}

} // namespace

int32_t DrillWordValue(const char* text, int length, bool padFixedWidth)
{
    return TruncToInt32(static_cast<double>(DrillWordNumber(text, length, padFixedWidth)));
}

int64_t DrillWordNumber(const char* text, int length, bool padFixedWidth)
{
    // The usual word, a sign and at most 11 digits, stays below the cap.
    {
        const bool negative = length > 0 && text[0] == '-';
        int i = length > 0 && (text[0] == '-' || text[0] == '+') ? 1 : 0;
        if (length - i <= 11) {
            int64_t v = 0;
            while (i < length && static_cast<unsigned>(text[i] - '0') < 10u)
                v = v * 10 + (text[i++] - '0');
            if (i == length) {
                if (padFixedWidth)
                    for (int k = length; k < (negative ? 6 : 5); ++k)
                        v *= 10;
                return negative ? -v : v;
            }
        }
    }
    int textLen = 0;  // characters once the point is dropped
    bool negative = false, stopped = false;
    int64_t v = 0;
    for (int i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '.')
            continue;
        const int pos = textLen++;
        if (stopped)
            continue;
        if (pos == 0 && (c == '-' || c == '+')) {
            negative = c == '-';
        } else if (c >= '0' && c <= '9') {
            if (v < kValueCap)
                v = v * 10 + (c - '0');
        } else {
            stopped = true;  // the zeros of the padding would come after this
        }
    }
    if (padFixedWidth && !stopped) {
        for (int k = textLen; k < (negative ? 6 : 5); ++k)
            if (v < kValueCap)
                v *= 10;
    }
    return negative ? -v : v;
}

namespace {
enum LineCharKind : uint8_t { LINE_PLAIN, LINE_ZERO, LINE_BLANK, LINE_FEED, LINE_TAB };
struct LineChars {
    uint8_t c[256];
    constexpr LineChars() : c()
    {
        c[0] = LINE_ZERO;
        c[static_cast<uint8_t>(' ')] = LINE_BLANK;
        c[static_cast<uint8_t>('\n')] = LINE_FEED;
        c[static_cast<uint8_t>('\t')] = LINE_TAB;
    }
};
constexpr LineChars kLineChar;

// A line as the importer keeps it in d.line: blanks left out, tabs noted, the
// characters past DRILL_LINE_MAX dropped and the line marked as too long.
struct LineKeeper {
    DrillState& d;
    int len = 0;
    bool tooLong = false, hasTab = false;

    void KeepPlain(char c)
    {
        if (len < DRILL_LINE_MAX)
            d.line[len++] = c;
        else
            tooLong = true;
    }
    void Keep(char c)
    {
        if (c == ' ')
            return;
        if (c == '\t')
            hasTab = true;
        KeepPlain(c);
    }
    void Done()
    {
        d.len = len;
        d.tooLong = tooLong;
        d.hasTab = hasTab;
    }
};
} // namespace

int32_t ReadDrillLine(DrillState& d)
{
    ReaderState& rd = CurrentImport().reader;
    LineKeeper line{d};
    const auto finish = [&](int32_t result) {
        line.Done();
        if (result)
            ++d.physicalLine;
        return result;
    };
    for (;;) {
        if (!d.tracing && rd.pushbackChar == 0) {
            // What the reader's line buffer holds is taken straight from it.
            const char* p = rd.jobLine + rd.jobLinePos;
            for (;;) {
                const char c = *p;
                const uint8_t kind = kLineChar.c[static_cast<uint8_t>(c)];
                if (kind == LINE_PLAIN) {
                    ++p;
                    line.KeepPlain(c);
                    continue;
                }
                if (kind == LINE_ZERO)
                    break;
                ++p;
                if (kind == LINE_BLANK)
                    continue;
                if (kind == LINE_FEED) {
                    rd.jobLinePos = static_cast<int32_t>(p - rd.jobLine);
                    return finish(1);
                }
                line.Keep(c);  // a tab
            }
            rd.jobLinePos = static_cast<int32_t>(p - rd.jobLine);
        }
        const char c = GetJobChar(rd);
        if (c == 0)
            return finish(0);  // an unfinished line is dropped
        if (d.tracing && d.traceLen < kTraceMax)
            d.trace[d.traceLen++] = c;
        if (c == '\n')
            return finish(1);
        line.Keep(c);
    }
}

void InitDrillImport(ImportContext& ctx)
{
    DrillState& d = ctx.drill;
    d.len = d.traceLen = 0;
    d.tooLong = d.hasTab = false;
    d.physicalLine = 0;
    d.fixedWidth = Param(P_SP) == DATA_FORMAT_DRILL_LZ;
    d.bodyActive = 0;
    d.lastHoleX = d.lastHoleY = 0;
    d.format = DrillNumberFormat();
    FormatChanged(d);
    d.lastX = d.lastY = 0;
    InitImportCommon();
    d.tracing = ctx.importLog != nullptr;
    SetImportParam(P_DJ, 1, false);
}

namespace {
// The words of a body line: T, X and Y, each a letter and a number.
bool IsWordLetter(char c)
{
    switch (c) {
    case 'T': case 't': case 'X': case 'x': case 'Y': case 'y': return true;
    default: return false;
    }
}

// One word as the scan finds it: its letter (0 T, 1 X, 2 Y) and its number's
// text, a plain word's digits taken in the same pass.
struct HoleWord {
    const char* start;
    int length;
    int which;
    PlainWord w;
};
constexpr int kWordsAtOnce = 8;

// Eight characters as one number, the first in the lowest byte.
inline uint64_t LoadEight(const char* p)
{
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// How many of the eight characters, from the first, are digits. A character
// that is not one may carry into the bytes after it, never into those before.
inline int LeadingDigits(uint64_t v)
{
    constexpr uint64_t kZeros = 0x3030303030303030ULL;
    const uint64_t t = v ^ kZeros;  // a digit's byte becomes its value
    const uint64_t other = (t | (t + 0x7676767676767676ULL)) & 0x8080808080808080ULL;
    return other ? std::countr_zero(other) >> 3 : 8;
}

// The value of the first `count` (1 to 8) of the eight characters, all digits.
inline uint64_t EightDigitsValue(uint64_t v, int count)
{
    constexpr uint64_t kZeros = 0x3030303030303030ULL;
    if (count < 8)
        v = (v << (8 * (8 - count))) | (kZeros >> (8 * count));  // leading zeros in front
    v -= kZeros;
    v = v * 10 + (v >> 8);  // pairs
    constexpr uint64_t kMask = 0x000000FF000000FFULL;
    return (((v & kMask) * (100 + (1000000ULL << 32))) + (((v >> 16) & kMask) * (1 + (10000ULL << 32)))) >> 32;
}

constexpr uint64_t kPow10U64[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// Scans up to kWordsAtOnce words from p on, no further than end; p is left
// where the scan stopped: at end, at the character after the last word that
// is not a word letter, or at the next word when that many were scanned.
int ScanWords(const char*& p, const char* end, HoleWord* words)
{
    int count = 0;
    while (p < end && count < kWordsAtOnce) {
        int which;
        switch (*p) {
        case 'T': case 't': which = 0; break;
        case 'X': case 'x': which = 1; break;
        case 'Y': case 'y': which = 2; break;
        default: return count;
        }
        ++p;
        // The word's end is found and a plain word's digits taken in one pass.
        HoleWord& word = words[count++];
        word.which = which;
        word.start = p;
        PlainWord& w = word.w;
        w.negative = false;
        if (p < end && (*p == '-' || *p == '+')) {
            w.negative = *p == '-';
            ++p;
        }
        const char* const digitsFrom = p;
        uint64_t digits = 0;  // wraps past 19 digits, and is not used then
        for (;;) {
            if (std::endian::native == std::endian::little && end - p >= 8) {
                const uint64_t eight = LoadEight(p);
                const int n = LeadingDigits(eight);
                if (n > 0)
                    digits = digits * kPow10U64[n] + EightDigitsValue(eight, n);
                p += n;
                if (n == 8)
                    continue;
                break;
            }
            while (p < end && static_cast<unsigned>(*p - '0') < 10u)
                digits = digits * 10 + uint64_t(*p++ - '0');
            break;
        }
        w.count = static_cast<int>(p - digitsFrom);
        while (p < end && kNumberChar.c[static_cast<uint8_t>(*p)])
            ++p;
        w.plain = w.count <= 15 && digitsFrom + w.count == p;
        w.digits = static_cast<int64_t>(digits);
        word.length = static_cast<int>(p - word.start);
    }
    return count;
}

// What the words of one line give: the tool and the coordinates they state.
struct HoleLine {
    bool has[3] = {false, false, false};
    const char* letter[3] = {nullptr, nullptr, nullptr};  // where each word's letter stands
    int32_t value[3] = {0, 0, 0};
    double stated[3] = {0, 0, 0};
};

// Whether [text, text + length) is the one spelling of a number drill data
// know: an optional sign, digits and at most one point, at least one digit.
bool SpellsDrillNumber(const char* text, int length)
{
    const char* p = text;
    const char* const end = text + length;
    if (p < end && (*p == '-' || *p == '+'))
        ++p;
    bool digit = false;
    for (; p < end && *p >= '0' && *p <= '9'; ++p)
        digit = true;
    if (p < end && *p == '.')
        for (++p; p < end && *p >= '0' && *p <= '9'; ++p)
            digit = true;
    return digit && p == end;
}

// Takes the values of words scanned from a line, in their order; false when
// a word that is no number (XY10000, X1-2) or a coordinate beyond any machine
// ended the line.
bool TakeWords(DrillState& d, const HoleWord* words, int count, HoleLine& h)
{
    const bool formatStated = d.format.Stated();
    for (int i = 0; i < count; ++i) {
        const HoleWord& word = words[i];
        const PlainWord& w = word.w;
        const int which = word.which;
        // Read as 0, a word without its number would drill at the zero point;
        // a word written twice (X0x10, the hexadecimal form) has no one value.
        if ((!(w.plain && w.count > 0) && !SpellsDrillNumber(word.start, word.length)) || h.has[which]) [[unlikely]] {
            const char* const from = h.has[which] ? h.letter[which] : word.start - 1;
            ReportUnreadableNumber(std::string_view(from, size_t(word.start + word.length - from)), d.physicalLine);
            return false;
        }
        h.letter[which] = word.start - 1;
        const bool pad = which != 0 && d.fixedWidth;
        int64_t number;
        if (w.plain && w.count <= 11) {
            number = w.digits;
            if (pad)
                for (int k = word.length; k < (w.negative ? 6 : 5); ++k)
                    number *= 10;
            if (w.negative)
                number = -number;
        } else {
            number = DrillWordNumber(word.start, word.length, pad);
        }
        h.value[which] = TruncToInt32(static_cast<double>(number));
        h.has[which] = true;
        if (which == 0)
            continue;
        if (formatStated) {
            h.stated[which] = w.plain && StatedTakesPlain(d, w.count) ? StatedDigits(d, w)
                                                                     : StatedCoordinate(d, word.start, word.length);
            continue;
        }
        // Held to 32 bits a coordinate beyond any machine would pass unnoticed.
        if (!CheckImportCoordinate(static_cast<double>(number) / DataUnitsPerMm(), which == 1 ? "X" : "Y",
                                   d.physicalLine))
            return false;
    }
    return true;
}

// The tool and the hole of a line whose words were all taken.
void RecordLineHole(DrillState& d, const HoleLine& h)
{
    if (h.has[0] && h.value[0] != kAbsentTool)
        RecordToolSelect(h.value[0]);
    const bool hasX = h.has[1] && h.value[1] != kAbsentCoordinate;
    const bool hasY = h.has[2] && h.value[2] != kAbsentCoordinate;
    if (!hasX && !hasY)
        return;
    if (d.format.Stated()) {
        if (hasX)
            d.lastX = h.stated[1];
        if (hasY)
            d.lastY = h.stated[2];
        d.lastHoleX = TruncToInt32(d.lastX);
        d.lastHoleY = TruncToInt32(d.lastY);
        RecordHole(d.lastX, d.lastY);
        return;
    }
    if (hasX)
        d.lastHoleX = h.value[1];
    if (hasY)
        d.lastHoleY = h.value[2];
    d.lastX = d.lastHoleX;
    d.lastY = d.lastHoleY;
    RecordHole(d.lastHoleX, d.lastHoleY);
}

// The numbers of a tool definition (T1C0.8F200S65), in the header or in the
// body, where the line's words stop at its C: each letter's number spelled as
// drill data spell them. Reports the first that is none (T1Cnan) and returns
// true; a line that is no tool definition is left alone.
bool ReportToolDefinitionNumber(const DrillState& d, const char* p, const char* end)
{
    if (end - p < 2 || (*p != 'T' && *p != 't') || !(p[1] >= '0' && p[1] <= '9'))
        return false;
    auto isLetter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    while (p < end && isLetter(*p)) {
        const char* const letter = p++;
        const char* const number = p;
        while (p < end && kNumberChar.c[static_cast<uint8_t>(*p)])
            ++p;
        if (!SpellsDrillNumber(number, static_cast<int>(p - number))) {
            const char* shownEnd = p;
            while (shownEnd < end && shownEnd - letter < 24 && !(kNumberChar.c[static_cast<uint8_t>(*shownEnd)]))
                ++shownEnd;
            ReportUnreadableNumber(std::string_view(letter, size_t(shownEnd - letter)), d.physicalLine);
            return true;
        }
    }
    return false;
}

// A line voided at `p` right after a coordinate word whose text is no
// number of any drill file: an exponent (X1e308), nan or inf, 1.#QNAN. The
// line would vanish with its hole; it ends the import instead. A G or M word,
// a tool's C and the like still void their line quietly.
bool ReportVoidingCoordinate(const DrillState& d, const HoleWord& word, const char* p, const char* end)
{
    if (word.which == 0 || p != word.start + word.length)
        return false;
    const std::string_view text(word.start, size_t(end - word.start));
    bool unreadable = SpellsNoNumber(text);
    if (!unreadable && word.w.count > 0 && (*p == 'e' || *p == 'E')) {
        const char* e = p + 1;
        if (e < end && (*e == '+' || *e == '-'))
            ++e;
        unreadable = e < end && *e >= '0' && *e <= '9';
    }
    if (!unreadable)
        return false;
    const char* shownEnd = p;
    while (shownEnd < end && shownEnd - word.start < 24 && !IsWordLetter(*shownEnd))
        ++shownEnd;
    ReportUnreadableNumber(std::string_view(word.start - 1, size_t(shownEnd - word.start) + 1), d.physicalLine);
    return true;
}

// The words T, X and Y of a body line (blanks and tabs removed) and the hole
// they make; any other character voids the whole line, though the words
// before it have been checked.
void TakeHoleLine(DrillState& d, const char* p, const char* end)
{
    HoleLine h;
    HoleWord words[kWordsAtOnce];
    for (;;) {
        const int count = ScanWords(p, end, words);
        if (!TakeWords(d, words, count, h))
            return;
        if (p >= end)
            break;
        if (count < kWordsAtOnce) {
            if (count > 0 && !ReportVoidingCoordinate(d, words[count - 1], p, end))
                ReportToolDefinitionNumber(d, words[0].start - 1, end);
            return;  // voided
        }
    }
    RecordLineHole(d, h);
}

// A body line of words alone, taken where it lies in the reader's block: the
// words are scanned up to the line end, and only a line read whole that way
// (no blank, tab, lone CR or zero byte, at most kWordsAtOnce words, the line
// end in the block) is taken; false, with nothing read, for any other line.
bool TakeLineInBlock(ImportContext& ctx, DrillState& d)
{
    ReaderState& rd = ctx.reader;
    const char* text;
    const size_t avail = PeekJobText(rd, text);
    if (avail == 0 || !IsWordLetter(text[0]))
        return false;
    // Where ReadJobLine would hold the line and its line feed whole.
    const char* const end = text + std::min(avail, size_t(JOB_LINE_SIZE - 2));
    const char* p = text;
    HoleWord words[kWordsAtOnce];
    const int count = ScanWords(p, end, words);
    if (p >= end)
        return false;
    size_t taken;
    if (*p == '\n')
        taken = size_t(p - text) + 1;
    else if (*p == '\r' && p + 1 < end && p[1] == '\n')
        taken = size_t(p - text) + 2;  // CR LF ends the line whether a lone CR does or not
    else
        return false;
    TakeJobText(rd, taken);
    ++d.physicalLine;
    HoleLine h;
    if (TakeWords(d, words, count, h))
        RecordLineHole(d, h);
    return true;
}

// Keeps a line as ReadDrillLine keeps it.
void KeepLine(DrillState& d, const char* p, const char* end)
{
    LineKeeper line{d};
    for (; p < end; ++p)
        line.Keep(*p);
    line.Done();
}

// The statement of the line in the line buffer.
void InterpretLine(DrillState& d)
{
    const char* p = d.line;
    const char* end = d.line + d.len;
    if (!d.bodyActive) {
        if (p == end || *p != '%') {
            if (!ReportToolDefinitionNumber(d, p, end))
                TakeFormatStatement(d, p, end);
            return;  // header
        }
        while (p < end && *p == '%')
            ++p;
        d.bodyActive = 1;
    }
    if (d.hasTab) {
        const int skipped = static_cast<int>(p - d.line);
        RemoveTabs(d);
        p = d.line + (skipped < d.len ? skipped : d.len);
        end = d.line + d.len;
    }
    if (end - p >= 3 && (p[0] == 'M' || p[0] == 'm') && p[1] == '3' && p[2] == '0') {
        d.bodyActive = 0;
        return;
    }
    if (TakeFormatStatement(d, p, end))
        return;
    if (d.tooLong) {
        ImportLogF("Drill data: line %d longer than %d characters, skipped", d.physicalLine,
                     DRILL_LINE_MAX);
        return;
    }
    TakeHoleLine(d, p, end);
}
} // namespace

int32_t InterpretDrillFile(ImportContext& ctx)
{
    DrillState& d = ctx.drill;
    if (!d.tracing) {
        if (d.bodyActive && TakeLineInBlock(ctx, d))
            return 1;
        // A whole line in the reader's block is read where it lies.
        std::string_view text;
        if (TakeJobLine(ctx.reader, text, DRILL_LINE_MAX)) {
            ++d.physicalLine;
            KeepLine(d, text.data(), text.data() + text.size());
            InterpretLine(d);
            return 1;
        }
    }
    if (!ReadDrillLine(d))
        return FinishImport();
    TraceDrillLine(d);
    InterpretLine(d);
    return 1;
}
