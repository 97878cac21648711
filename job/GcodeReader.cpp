// Front end of the G-code importer: assembles a block from the job characters, strips
// comments, writes the trace line, handles include lines, assignments and the
// program-start line, and reads the words of the block into the importer state.
#include "GcodeImport.h"
#include "GcodeLineScan.h"
#include "GcodeLinesAhead.h"
#include "ExactPow10.h"
#include "ImportContext.h"
#include "ImportHost.h"
#include "GcodeState.h"
#include "JobImport.h"
#include "TextNumber.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Units.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using ncscan::kFlagG;
using ncscan::kNumberGoesOn;
using ncscan::LetterBits;
using ncscan::ReadShortNumber;

inline bool IsNumberChar(char c)
{
    return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == ',';
}

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr uint32_t LetterBitsOf(const char* letters)
{
    uint32_t bits = 0;
    for (; *letters; ++letters) bits |= uint32_t(1) << (*letters - 'A');
    return bits;
}
constexpr uint32_t kLetterE = uint32_t(1) << ('E' - 'A');

void ReportBadValue(const NcState& nc)
{
    ImportMessage(58, nc.lineNumber);
}

void ReportBadValueAndStop(const NcState& nc)
{
    ReportBadValue(nc);
    CurrentImport().abort = 1;
}

// "#k": the variable k for 1..100; any other reference is a bad value and reads as 0.
double ReadVariableReference(const NcState& nc, const char* text)
{
    const char* p = text + 1;
    int number = 0;
    bool any = false;
    while (IsDigit(*p)) {
        any = true;
        if (number <= NC_VARIABLE_COUNT) number = number * 10 + (*p - '0');
        ++p;
    }
    if (!any || number < 1 || number >= NC_VARIABLE_COUNT) {
        ReportBadValue(nc);
        return 0.0;
    }
    return nc.vars[number];
}

// Length of the optional sign that opens a number.
inline int LeadingSign(const char* text, bool& negative)
{
    negative = text[0] == '-';
    return negative || text[0] == '+' ? 1 : 0;
}

// The decimal real at the start of `text`: an optional sign, digits and one decimal
// point, which may be written as a comma; reading stops at the first character that
// does not fit, as a C library conversion would. `length` receives the length of the
// whole number text (every character a word value may hold). Short numbers are
// converted exactly by one correctly rounded division; longer ones as strtod in
// the C locale would.
double ParseDecimal(const char* text, int& length)
{
    bool negative;
    int i = LeadingSign(text, negative);
    uint64_t mantissa = 0;
    const int intStart = i;
    for (; IsDigit(text[i]); ++i) mantissa = mantissa * 10 + uint64_t(text[i] - '0');
    int digits = i - intStart;
    int fraction = 0;
    if (text[i] == '.' || text[i] == ',') {
        const int fracStart = ++i;
        for (; IsDigit(text[i]); ++i) mantissa = mantissa * 10 + uint64_t(text[i] - '0');
        fraction = i - fracStart;
        digits += fraction;
    }
    int end = i;
    while (IsNumberChar(text[end])) ++end;
    length = end;
    if (digits == 0 || length > NC_NUMBER_TEXT_MAX) return 0.0;
    if (mantissa < (uint64_t(1) << 53)) {
        const double v = double(mantissa) / kExactPow10[fraction];
        return negative ? -v : v;
    }
    char buffer[NC_NUMBER_TEXT_MAX + 1];
    std::memcpy(buffer, text, size_t(length));
    buffer[length] = 0;
    if (char* comma = std::strchr(buffer, ',')) *comma = '.';
    return ReadTextNumberPrefix(buffer);
}

// A real word within the block: the short numbers of nearly every word (a sign,
// up to 15 digits and a point) are read here to the value the general reading
// gives them; every other word is read by it.
template <typename Slow>
[[gnu::always_inline]] inline double ReadPlainRealWord(const char* text, Slow slow)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(text);
    double v;
    return ReadShortNumber(s, v) ? v : slow();
}

double ReadBlockRealWord(NcState& nc, const char* text)
{
    return ReadPlainRealWord(text, [&] { return ReadNcRealWord(nc, text); });
}

// The text the box shows for a word that holds no number: its letter and what
// follows up to the next word (a letter before a digit, sign or point).
std::string UnreadableWordText(char letter, const char* text)
{
    std::string shown(1, letter);
    for (const char* p = text; *p && shown.size() < 24; ++p) {
        const bool letterNow = (*p >= 'A' && *p <= 'Z');
        if (letterNow && (IsDigit(p[1]) || p[1] == '+' || p[1] == '-' || p[1] == '.')) break;
        shown += *p;
    }
    return shown;
}

// Whether a word's text is the one spelling of a number the blocks know: a
// variable "#k", or an optional sign and digits with at most one decimal point
// (or comma), ending where the next word's letter or the block ends. No digit
// at all (X-NAN, a bare X, X.), a number that runs into '#' (X1.#QNAN) or runs
// on (X1.2.3, X1-2) is none.
bool SpellsWordNumber(const char* text)
{
    if (text[0] == '#') return true;
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    bool digit = false;
    for (; IsDigit(*p); ++p) digit = true;
    if (*p == '.' || *p == ',')
        for (++p; IsDigit(*p); ++p) digit = true;
    return digit && !IsNumberChar(*p) && *p != '#';
}

// A word that must hold a number and does not: reported with its text, which
// ends the import. False then.
bool CheckWordNumber(const NcState& nc, char letter, const char* text)
{
    if (SpellsWordNumber(text)) return true;
    ReportUnreadableNumber(UnreadableWordText(letter, text), nc.lineNumber);
    return false;
}

// A coordinate word whose value the fast reading did not take: a variable, a
// long number, or no number at all, which is no coordinate: read as 0 it
// would send the tool to the zero point.
[[gnu::noinline]] double ReadCoordinateSlow(NcState& nc, char letter, const char* text)
{
    if (!CheckWordNumber(nc, letter, text)) return 0.0;
    if (text[0] == '#') return ReadVariableReference(nc, text);
    return ReadNcRealWord(nc, text);
}

// A coordinate word: the plain form as ReadBlockRealWord reads it, the rest
// checked for a number first.
inline double ReadCoordinateWord(NcState& nc, char letter, const char* text)
{
    return ReadPlainRealWord(text, [&] { return ReadCoordinateSlow(nc, letter, text); });
}

}  // namespace

int32_t ReadNcIntWord(NcState& nc, const char* text)
{
    if (text[0] == '#') {
        const double v = ReadVariableReference(nc, text);
        return static_cast<int32_t>(NcTrunc(v));
    }
    // Sign and digits up to the first other character.
    bool negative;
    int i = LeadingSign(text, negative);
    int64_t value = 0;
    for (; IsDigit(text[i]); ++i)
        if (value <= INT32_MAX) value = value * 10 + (text[i] - '0');
    int length = i;
    while (IsNumberChar(text[length])) ++length;
    if (length == 0) return -1;
    if (length > NC_NUMBER_TEXT_MAX) {
        ReportBadValueAndStop(nc);
        return 0;
    }
    if (value > INT32_MAX) value = INT32_MAX;
    const int32_t result = static_cast<int32_t>(negative ? -value : value);
    // The ".1" forms (G90.1, M70.1) read negated.
    for (int k = i; k + 1 < length; ++k)
        if (text[k] == '.' && text[k + 1] == '1') return -result;
    return result;
}

double ReadNcRealWord(NcState& nc, const char* text)
{
    if (text[0] == '#') return ReadVariableReference(nc, text);
    int length;
    const double v = ParseDecimal(text, length);
    if (length > NC_NUMBER_TEXT_MAX) {
        ReportBadValueAndStop(nc);
        return 0.0;
    }
    return v;
}

void ReadNcGWord(NcState& nc, const char* text)
{
    int32_t n = ReadNcIntWord(nc, text);
    if (nc.settings.prello) {
        nc.prevGWord = nc.lastGWord;
        nc.lastGWord = n;
    }
    if (n == -90 || n == -91) {
        // G90.1 / G91.1: centre words absolute or relative from here on.
        nc.gFlags[-n] = 1;
        ++nc.blockGFlagWords;
        SetImportParam(P_KAVEL, n == -90 ? 1 : 0, false);
        return;
    }
    if (n < 0 || n >= NC_G_FLAG_COUNT) {
        ReportBadValueAndStop(nc);
        return;
    }
    if (n == 53) {
        // Not a motion of its own and not modal: it qualifies this block's
        // move, whichever G word comes first.
        nc.machineCoordinates = true;
        nc.motionPending = true;
        return;
    }
    if (!kFlagG.flag[n]) {
        nc.motionCode = n;
        nc.motionPending = true;
        return;
    }
    nc.gFlags[n] = 1;
    ++nc.blockGFlagWords;
    if (n == 90) {
        RecordCoordinateMode(1);
        nc.absolute = true;
    } else if (n == 91) {
        RecordCoordinateMode(0);
        nc.absolute = false;
        nc.x = nc.y = nc.z = nc.u = 0.0;
    }
}

void ReadNcMWord(NcState& nc, const char* text)
{
    int32_t n = ReadNcIntWord(nc, text);
    if (n > 200) n = 0;  // out-of-range numbers halt the program, as M0 does
    if (n >= 0 && n < NC_M_FLAG_COUNT) {
        nc.mFlags[n] = NC_M_FLAG_SET;
        ++nc.blockMWords;
        return;
    }
    if ((n >= -77 && n <= -70) || (n >= -87 && n <= -80)) {
        nc.mFlags[-n] = NC_M_FLAG_OFF_FORM;
        ++nc.blockMWords;
        return;
    }
    ReportBadValueAndStop(nc);
}

namespace {

// An operand of an assignment at p, a variable or a decimal number; p is left
// behind it. False when it holds no digit.
bool SpellsOperand(const char*& p)
{
    bool digit = false;
    if (*p == '#') {
        for (++p; IsDigit(*p); ++p) digit = true;
        return digit;
    }
    if (*p == '+' || *p == '-') ++p;
    for (; IsDigit(*p); ++p) digit = true;
    if (*p == '.' || *p == ',')
        for (++p; IsDigit(*p); ++p) digit = true;
    return digit;
}

}  // namespace

void AssignNcVariable(NcState& nc, const char* block)
{
    const char* p = block;
    if (*p != '#') {
        ReportBadValue(nc);
        return;
    }
    ++p;
    int target = 0;
    while (IsDigit(*p)) {
        if (target <= NC_VARIABLE_COUNT) target = target * 10 + (*p - '0');
        ++p;
    }
    if (target >= NC_VARIABLE_COUNT || *p != '=') {
        ReportBadValue(nc);
        return;
    }
    ++p;
    const char* operandA = p;
    // Each operand a variable or a decimal number, and between them one of the
    // four operators: anything else (nan, 0x10, 2e3) has no value here.
    if (!SpellsOperand(p) || (*p && !std::strchr("+-*/", *p))) {
        ReportUnreadableNumber(block, nc.lineNumber);
        return;
    }
    double a = ReadNcRealWord(nc, operandA);
    double result = a;
    if (*p) {
        char op = *p++;
        if (op == '+' || op == '-' || op == '*' || op == '/') {
            double b = 0.0;
            const char* operandB = p;
            if (!*p) {
                ReportBadValue(nc);
            } else if (!SpellsOperand(p) || *p) {
                ReportUnreadableNumber(block, nc.lineNumber);
                return;
            } else {
                b = ReadNcRealWord(nc, operandB);
            }
            switch (op) {
            case '+': result = a + b; break;
            case '-': result = a - b; break;
            case '*': result = a * b; break;
            default:
                if (b == 0.0) {
                    // A quotient without a value: report it and leave a defined 0.
                    if (*operandB) ReportBadValue(nc);
                    result = 0.0;
                } else {
                    result = a / b;
                }
                break;
            }
        }
    }
    nc.vars[target] = result;
}

void ResetNcProgramStart(NcState& nc)
{
    nc.modalMotionCode = 0;
    nc.l = 0;
    nc.s = -1;
    nc.p = -1;
    nc.pReal = -1.0;
    std::memset(nc.gFlags, 0, sizeof nc.gFlags);
    std::memset(nc.mFlags, 0, sizeof nc.mFlags);
    nc.motionCode = -1;
    nc.x = nc.y = nc.z = nc.u = 0.0;
    nc.i = nc.j = nc.k = nc.r = 0.0;
    nc.inch = false;
    nc.plane = PLANE_XY;
    nc.absolute = true;
}

namespace {

// End codes of an include file in PRELLO mode, searched in the raw block text.
bool HasIncludeEndCode(const char* block)
{
    static const char* const kEndCodes[] = {"M99", "M099", "m99", "m099", "#end", "#END", "#End"};
    for (const char* code : kEndCodes)
        if (std::strstr(block, code)) return true;
    return false;
}

// Include line: the file name is the text between the first blank and the next.
// Returns false when the line has no blank (it then counts as an empty block).
bool OpenNcInclude(const char* originalCase)
{
    const char* start = std::strchr(originalCase, ' ');
    if (!start) return false;
    ++start;
    const char* end = std::strchr(start, ' ');
    size_t length = end ? size_t(end - start) : std::strlen(start);
    char name[NC_BLOCK_SIZE];
    std::memcpy(name, start, length);
    name[length] = 0;
    CurrentImport().reader.includeEndSeen = 0;
    ImportHostLog("Load #incl file");
    ImportHostLog(name);
    OpenIncludeFile(name);
    return true;
}

// Where each letter of a blank-free, upper-case block first occurs, and the first five
// G and M words; built while the blanks are taken out.
struct NcWordIndex {
    uint32_t present;  // bit n: letter 'A' + n occurs; first[n] holds only for these
    uint32_t repeated;  // bit n: letter 'A' + n occurs more than once
    int first[26];
    int gWords[5], mWords[5];
    int gCount, mCount;
};

// The letters whose words are coordinates under the block's settings.
uint32_t CoordinateLetters(const NcState& nc)
{
    uint32_t letters = LetterBitsOf("XYZIJKR");
    if (nc.settings.sinumerik) letters |= LetterBitsOf("U");
    if (nc.settings.prello) letters |= LetterBitsOf("UVW");
    if (nc.settings.fourthAxis && nc.settings.fourthAxisLetter >= 0
        && nc.settings.fourthAxisLetter < int32_t(sizeof NC_FOURTH_AXIS_LETTERS - 1))
        letters |= uint32_t(1) << (NC_FOURTH_AXIS_LETTERS[nc.settings.fourthAxisLetter] - 'A');
    return letters;
}

// The letters whose words are values other than coordinates: feed, dwell,
// spindle speed, and the counts.
constexpr uint32_t kValueLetters = LetterBitsOf("FPSQL");

// A number word written with an exponent (X1e308, Y2.5E-3, F1e400, X1e) in the
// raw line [p, end): the block's words know no exponent, so it would read as
// the number before the E and an E word of its own. Only where no blank parts
// the E from the digits before it, and only while E is no axis of the machine
// (a printer's E words may follow an axis word directly). Reports it and
// returns true.
bool ReportExponentWord(const NcState& nc, const char* p, const char* end, int line)
{
    const bool eIsAxis = nc.settings.fourthAxis && nc.settings.fourthAxisLetter >= 0
        && nc.settings.fourthAxisLetter < int32_t(sizeof NC_FOURTH_AXIS_LETTERS - 1)
        && NC_FOURTH_AXIS_LETTERS[nc.settings.fourthAxisLetter] == 'E';
    if (eIsAxis) return false;
    const uint32_t numberWords = CoordinateLetters(nc) | kValueLetters;
    const char* word = nullptr;  // the current number word's letter
    for (const char* q = p; q < end; ++q) {
        const char c = char(*q & ~0x20);
        if (c < 'A' || c > 'Z') continue;
        if (c == 'E' && word && q > p && (IsDigit(q[-1]) || q[-1] == '.' || q[-1] == ',')) {
            const char* e = q + 1;
            if (e < end && (*e == '+' || *e == '-')) ++e;
            while (e < end && (IsDigit(*e) || *e == '.')) ++e;
            std::string shown;
            for (const char* k = word; k < e; ++k)
                if (*k != ' ' && *k != '\t') shown += *k;
            ReportUnreadableNumber(shown, line);
            return true;
        }
        word = ((numberWords >> (c - 'A')) & 1) ? q : nullptr;
    }
    return false;
}

// A coordinate written twice in one block has no one value; the second was
// passed over. Where it follows a 0 straight away (X0x10, X0x1p9999) it is the
// hexadecimal form of a number. Reports the words from the first and returns
// true.
bool ReportRepeatedCoordinate(const NcState& nc, const char* block, const NcWordIndex& index)
{
    const uint32_t repeated = index.repeated & CoordinateLetters(nc);
    if (!repeated) return false;
    const int letter = std::countr_zero(repeated);
    const char* const from = block + index.first[letter];
    const char* to = std::strchr(from + 1, 'A' + letter);
    for (++to; *to && !(*to >= 'A' && *to <= 'Z'); ++to) {}
    ReportUnreadableNumber(std::string_view(from, size_t(to - from)), nc.lineNumber);
    return true;
}

// A coordinate word beyond any machine ends the import: the conversion to
// micrometres would otherwise hold it to the 32-bit range without a word.
void CheckNcCoordinate(const NcState& nc, char letter, double value)
{
    // A word this far within the limit passes in millimetres and in inches.
    if (std::fabs(value) <= IMPORT_COORDINATE_LIMIT_MM / 26.0) return;
    const char word[2] = {letter, 0};
    CheckImportCoordinate(value * (nc.inch ? 25.4 : 1.0), word, nc.lineNumber);
}

// The centre words lie crosswise: I offsets along X but marks Y, J the other way.
struct CentreWord {
    char letter;
    double NcState::*value;
    uint8_t centreBit;  // of blockCentreWords
    uint8_t axisBit;    // of axisMask
};
constexpr CentreWord kCentreWords[] = {
    {'I', &NcState::i, 1, 2},
    {'J', &NcState::j, 2, 1},
    {'K', &NcState::k, 4, 4},
};

// Reads the words of the block in the fixed letter order, each at its first
// occurrence, so that a later letter overrides an earlier one.
void ReadNcWords(NcState& nc, const char* block, const NcWordIndex& index)
{
    const int* first = index.first;
    const int gCount = index.gCount, mCount = index.mCount;
    const int* gWords = index.gWords;
    const int* mWords = index.mWords;
    const uint32_t present = index.present;
    auto at = [&](char letter) -> const char* {
        return (present >> (letter - 'A')) & 1 ? block + first[letter - 'A'] + 1 : nullptr;
    };
    const char* w;
    if (index.repeated && ReportRepeatedCoordinate(nc, block, index)) return;
    nc.wordsBefore[0] = nc.x;
    nc.wordsBefore[1] = nc.y;
    nc.wordsBefore[2] = nc.z;
    nc.wordsBefore[3] = nc.u;
    // The words before the axes; a block of axis words alone (nearly every block
    // of a real program) has none of them.
    constexpr uint32_t kLeadingLetters = LetterBits("NGFLPTMSEQIJKRU");
    if (present & kLeadingLetters) {
        // A value word without its number (Fnan, G4 Pnan, a bare S) would be
        // read as 0 or as none. A letter right behind '#' belongs to the number
        // before it (X1.#QNAN), which is reported as that word.
        if (present & (kValueLetters | kLetterE)) {
            for (const char letter : {'F', 'P', 'S', 'E', 'Q', 'L'})
                if ((w = at(letter)) && !(w - 1 > block && w[-2] == '#') && !CheckWordNumber(nc, letter, w)) return;
        }
        if ((w = at('N'))) (void)ReadNcIntWord(nc, w);
        for (int k = 0; k < gCount; ++k) ReadNcGWord(nc, block + gWords[k] + 1);
        if ((w = at('F'))) {
            nc.feedInt = ReadNcIntWord(nc, w);
            nc.feed = ReadBlockRealWord(nc, w);
        }
        if ((w = at('L'))) nc.l = ReadNcIntWord(nc, w);
        if ((w = at('P'))) {
            int32_t p = ReadNcIntWord(nc, w);
            nc.p = p < 0 ? (p == INT32_MIN ? INT32_MAX : -p) : p;
            nc.pReal = ReadBlockRealWord(nc, w);
        }
        if ((w = at('T'))) {
            int32_t t = ReadNcIntWord(nc, w);
            nc.t = t == -1 && !IsNumberChar(*w) && *w != '#' ? 1 : t;
        }
        for (int k = 0; k < mCount; ++k) ReadNcMWord(nc, block + mWords[k] + 1);
        if ((w = at('S'))) nc.s = ReadNcIntWord(nc, w);
        if ((w = at('E'))) nc.s = ReadNcIntWord(nc, w);
        if ((w = at('Q'))) nc.q = ReadNcIntWord(nc, w);
        for (const CentreWord& c : kCentreWords) {
            if ((w = at(c.letter))) {
                double& v = nc.*c.value;
                v = ReadCoordinateWord(nc, c.letter, w);
                CheckNcCoordinate(nc, c.letter, v);
                nc.blockCentreWords |= c.centreBit;
                nc.axisMask |= c.axisBit;
                nc.motionPending = true;
            }
        }
        if ((w = at('R'))) {
            nc.r = ReadCoordinateWord(nc, 'R', w);
            CheckNcCoordinate(nc, 'R', nc.r);
        }
        if (nc.settings.sinumerik && (w = at('U'))) nc.r = ReadCoordinateWord(nc, 'U', w);
    }
    if ((w = at('X'))) {
        nc.x = ReadCoordinateWord(nc, 'X', w);
        CheckNcCoordinate(nc, 'X', nc.x);
        nc.axisMask |= 1;
        nc.motionPending = true;
    }
    if ((w = at('Y'))) {
        nc.y = ReadCoordinateWord(nc, 'Y', w);
        CheckNcCoordinate(nc, 'Y', nc.y);
        nc.axisMask |= 2;
        nc.motionPending = true;
    }
    if ((w = at('Z'))) {
        nc.z = ReadCoordinateWord(nc, 'Z', w);
        CheckNcCoordinate(nc, 'Z', nc.z);
        if (nc.settings.zInverted) nc.z = -nc.z;
        nc.axisMask |= 4;
        nc.motionPending = true;
    }
    if (nc.settings.prello) {
        nc.incrementalBits = 0;
        static constexpr struct {
            char letter;
            double NcState::*word;
            uint32_t mask, incremental;
        } kIncremental[] = {{'U', &NcState::x, 1, 16}, {'V', &NcState::y, 2, 32}, {'W', &NcState::z, 4, 64}};
        for (const auto& axis : kIncremental) {
            if ((w = at(axis.letter))) {
                nc.*axis.word = ReadCoordinateWord(nc, axis.letter, w);
                CheckNcCoordinate(nc, axis.letter, nc.*axis.word);
                nc.axisMask |= axis.mask;
                nc.incrementalBits |= axis.incremental;
                nc.motionPending = true;
            }
        }
    }
    if (nc.settings.fourthAxis) {
        int32_t select = nc.settings.fourthAxisLetter;
        if (select >= 0 && select < int32_t(sizeof NC_FOURTH_AXIS_LETTERS - 1)
            && (w = at(NC_FOURTH_AXIS_LETTERS[select]))) {
            nc.u = ReadCoordinateWord(nc, NC_FOURTH_AXIS_LETTERS[select], w);
            CheckNcCoordinate(nc, NC_FOURTH_AXIS_LETTERS[select], nc.u);
            if (nc.settings.printing3D) nc.u += nc.extruderOffset;
            nc.axisMask |= 8;
            nc.motionPending = true;
        }
    }
}

}  // namespace

namespace {

// Characters the block assembly can copy without a second look.
struct PlainCharTable {
    bool plain[256];
    constexpr PlainCharTable() : plain()
    {
        for (int c = 0; c < 256; ++c) plain[c] = true;
        for (unsigned char c : {'\0', '\n', '\r', '\t', '#', '*', '/', '(', ';', '$'}) plain[c] = false;
    }
};
constexpr PlainCharTable kPlainChars;

// What the word pass does with each character of the block: blanks go, letters
// become upper case and are indexed, '=' and '%' mark the block's kind.
enum WordChar : uint8_t { WORD_CHAR_OTHER, WORD_CHAR_BLANK, WORD_CHAR_LETTER, WORD_CHAR_EQUALS, WORD_CHAR_PERCENT };
struct WordCharTable {
    uint8_t kind[256];
    char upper[256];
    constexpr WordCharTable() : kind(), upper()
    {
        for (int c = 0; c < 256; ++c) {
            kind[c] = WORD_CHAR_OTHER;
            upper[c] = char(c);
        }
        for (int c = 'a'; c <= 'z'; ++c) {
            kind[c] = kind[c - 'a' + 'A'] = WORD_CHAR_LETTER;
            upper[c] = char(c - 'a' + 'A');
        }
        kind[int(' ')] = WORD_CHAR_BLANK;
        kind[int('=')] = WORD_CHAR_EQUALS;
        kind[int('%')] = WORD_CHAR_PERCENT;
    }
};
constexpr WordCharTable kWordChars;

// The word pass over the characters of a block as they come: blanks out, upper
// case, each letter's first place and the first five G and M words noted.
struct NcWordPass {
    NcWordIndex index;
    char words[NC_BLOCK_SIZE];
    int out = 0;
    bool hasEquals = false, hasPercent = false;

    NcWordPass()
    {
        index.present = index.repeated = 0;
        index.gCount = index.mCount = 0;
    }
    void Feed(unsigned char u)
    {
        const uint8_t kind = kWordChars.kind[u];
        if (kind == WORD_CHAR_OTHER) {
            words[out++] = char(u);
            return;
        }
        if (kind == WORD_CHAR_LETTER) {
            const char c = kWordChars.upper[u];
            const int letter = c - 'A';
            index.repeated |= index.present & (uint32_t(1) << letter);
            if (!((index.present >> letter) & 1)) {
                index.present |= uint32_t(1) << letter;
                index.first[letter] = out;
            }
            if (c == 'G') {
                if (index.gCount < 5) index.gWords[index.gCount++] = out;
            } else if (c == 'M') {
                if (index.mCount < 5) index.mWords[index.mCount++] = out;
            }
            words[out++] = c;
            return;
        }
        if (kind == WORD_CHAR_BLANK) return;
        if (kind == WORD_CHAR_EQUALS) hasEquals = true;
        else hasPercent = true;
        words[out++] = char(u);
    }
};

// How the whole-line path takes each character: copied, left out (blank),
// indexed as a letter, or a stop: the line end, zero, and every character that
// needs the full block assembly (comment marks, tab, CR, '#', '=', '%').
enum LineChar : uint8_t { LINE_CHAR_COPY, LINE_CHAR_BLANK, LINE_CHAR_LETTER, LINE_CHAR_STOP };
struct LineCharTable {
    uint8_t kind[256];
    constexpr LineCharTable() : kind()
    {
        for (int c = 0; c < 256; ++c) {
            const uint8_t word = kWordChars.kind[c];
            kind[c] = !kPlainChars.plain[c] || word == WORD_CHAR_EQUALS || word == WORD_CHAR_PERCENT ? LINE_CHAR_STOP
                    : word == WORD_CHAR_BLANK                                                      ? LINE_CHAR_BLANK
                    : word == WORD_CHAR_LETTER                                                     ? LINE_CHAR_LETTER
                                                                                                   : LINE_CHAR_COPY;
        }
    }
};
constexpr LineCharTable kLineChars;

// How many of the eight bytes at `p` lead as number characters ('+', ',', '-',
// '.', digits).
inline int NumberRun8(const unsigned char* p)
{
    uint64_t x;
    std::memcpy(&x, p, sizeof x);
    constexpr uint64_t kOnes = 0x0101010101010101u, kHigh = 0x8080808080808080u;
    // On the low seven bits of each byte the sums below carry into no other byte.
    const uint64_t low7 = x & (kOnes * 0x7F);
    const uint64_t atLeast = (low7 + kOnes * (0x80 - '+')) & kHigh;
    const uint64_t below = ~(low7 + kOnes * (0x80 - ('9' + 1))) & kHigh;
    const uint64_t slash = ~((low7 ^ (kOnes * '/')) + kOnes * 0x7F) & kHigh;
    const uint64_t number = atLeast & below & ~x & ~slash;
    const uint64_t other = ~number & kHigh;
    return other ? std::countr_zero(other) >> 3 : 8;
}

// Nearly every block of a real program is one plain line: words, numbers and
// blanks up to its line feed, nothing the full assembly has to look at twice.
// Such a line, at `begin` with `avail` characters there and eight more readable
// behind them, goes into the block in the word form in one pass. Returns the
// characters it took with the line feed; 0 for any other line, which is then
// left to the full assembly.
size_t ReadPlainNcLine(const char* begin, size_t avail, char* block, NcWordIndex& index)
{
    static_assert(NC_BLOCK_READ_SLACK >= 8, "the numbers are copied eight bytes at a time");
    // Up to NC_BLOCK_SIZE - 1 characters the block takes the line whole; its line
    // feed stops the pass below at the latest.
    const void* lineFeed = std::memchr(begin, '\n', avail < size_t(NC_BLOCK_SIZE) ? avail : size_t(NC_BLOCK_SIZE));
    if (!lineFeed) return 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
    uint32_t present = 0, repeated = 0;
    int n = 0, g = 0, m = 0;
    for (;;) {
        const unsigned char u = *p++;
        const uint8_t kind = kLineChars.kind[u];
        if (kind == LINE_CHAR_COPY) {
            block[n++] = char(u);
            continue;
        }
        if (kind == LINE_CHAR_BLANK) continue;
        if (kind == LINE_CHAR_STOP) {
            --p;
            break;
        }
        const char c = kWordChars.upper[u];
        const int letter = c - 'A';
        repeated |= present & (uint32_t(1) << letter);
        if (!((present >> letter) & 1)) {
            present |= uint32_t(1) << letter;
            index.first[letter] = n;
        }
        if (c == 'G') {
            if (g < 5) index.gWords[g++] = n;
        } else if (c == 'M') {
            if (m < 5) index.mWords[m++] = n;
        }
        block[n++] = c;
        // The letter's number, eight characters at a time.
        int run;
        do {
            std::memcpy(block + n, p, 8);
            run = NumberRun8(p);
            p += run;
            n += run;
        } while (run == 8);
    }
    if (p != lineFeed) return 0;
    block[n] = 0;
    index.present = present;
    index.repeated = repeated;
    index.gCount = g;
    index.mCount = m;
    return size_t(reinterpret_cast<const char*>(p) - begin) + 1;
}

// The words of a coordinate line as ReadNcWords takes them, in its order. The
// words before the block matter only to a G53 block, which this reading leaves
// to the general way. `valueOf` gives the value of each present letter that
// carries one, asked for in the order of the letters.
template <typename ValueOf>
[[gnu::always_inline]] inline void TakeDirectNcLine(NcState& nc, uint32_t present, int32_t motion, int32_t feedInt,
                                                    ValueOf valueOf)
{
    if (motion >= 0) {
        nc.motionCode = motion;
        nc.motionPending = true;
    }
    if (present & LetterBits("F")) {
        nc.feedInt = feedInt;
        nc.feed = valueOf('F');
    }
    if (present & LetterBits("IJKR")) {
        for (const CentreWord& w : kCentreWords) {
            if (present & (uint32_t(1) << (w.letter - 'A'))) {
                nc.*w.value = valueOf(w.letter);
                nc.blockCentreWords |= w.centreBit;
                nc.axisMask |= w.axisBit;
                nc.motionPending = true;
            }
        }
        if (present & LetterBits("R")) nc.r = valueOf('R');
    }
    if (present & LetterBits("X")) {
        nc.x = valueOf('X');
        nc.axisMask |= 1;
        nc.motionPending = true;
    }
    if (present & LetterBits("Y")) {
        nc.y = valueOf('Y');
        nc.axisMask |= 2;
        nc.motionPending = true;
    }
    if (present & LetterBits("Z")) {
        const double z = valueOf('Z');
        nc.z = nc.settings.zInverted ? -z : z;
        nc.axisMask |= 4;
        nc.motionPending = true;
    }
}

// A coordinate line (ncscan::ScanDirectNcLine) at `begin`, with `avail`
// characters there, read to what the block assembly and ReadNcWords make of
// it. Returns the characters it took with the line feed; 0, with nothing
// read, for any other line, which then goes the general way.
size_t ReadDirectNcLine(NcState& nc, const char* begin, size_t avail)
{
    ncscan::NcDirectLine line;
    const int32_t length = ncscan::ScanDirectNcLine(begin, line);
    if (length < 0 || size_t(length) >= avail) return 0;
    TakeDirectNcLine(nc, line.present, line.motion, line.feedInt,
                     [&line](char letter) { return line.value[letter - 'A']; });
    return size_t(length) + 1;
}

// A line the thread ahead read (GcodeLinesAhead.h), taken as ReadDirectNcLine
// takes it: the same words from the same text.
[[gnu::always_inline]] inline void TakeNcLineAhead(NcState& nc, const NcLineAhead& line)
{
    const double* value = line.Values();
    TakeDirectNcLine(nc, line.present, line.motion, line.feedInt, [&value](char) { return *value++; });
}

}  // namespace

int32_t PassOverNcLineAfterEnd(NcState& nc)
{
    ReaderState& rd = CurrentImport().reader;
    char c = GetJobChar(rd);
    if (c == 0) return 0;
    ++nc.lineNumber;
    // A line read fresh into the reader's buffer can be handed back whole.
    const bool fromBuffer = rd.pushbackChar == 0 && rd.jobLinePos == 1 && rd.jobLine[0] == c;
    // The line's words in upper case without blanks, comments left out.
    char words[NC_BLOCK_SIZE];
    int length = 0;
    bool comment = false;
    while (c != '\n' && c != 0) {
        if (c == ';' || c == '(') comment = true;
        if (!comment && c != ' ' && c != '\t' && c != '\r' && length < NC_BLOCK_SIZE - 1)
            words[length++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
        c = GetJobChar(rd);
    }
    words[length] = 0;
    const char* g98 = std::strstr(words, "G98");
    const bool startsSubprogram = g98 && std::strchr(words, 'L');
    if (startsSubprogram && fromBuffer && c == '\n' && rd.jobLinePos > 0 &&
        rd.jobLine[rd.jobLinePos - 1] == '\n') {
        rd.jobLinePos = 0;
        --nc.lineNumber;  // counted again when it is read as a block
        return 2;
    }
    return c == 0 ? 0 : 1;
}

namespace {

// A block as the general way reads it: the line assembled character by
// character with its comments, include lines, assignments and program starts.
int32_t ReadAssembledNcBlock(NcState& nc, ImportContext& ctx)
{
    ReaderState& rd = ctx.reader;
    const bool tracing = nc.settings.trace && ctx.importLog;
    char trace[NC_BLOCK_SIZE];
    int traceLength = 0;
    int length = 0;
    bool overflow = false;
    bool sawHash = false;       // a '#' on this line makes '*' and '/' arithmetic
    bool lineComment = false;   // '*' or '/' comment up to the line end
    bool parenComment = false;  // '(' comment up to ')'
    bool afterParen = false;    // the character after ')' is taken as it is
    // Where the comment marks and the first word character beyond the buffer lie,
    // counted over the whole line as the block would hold it without a limit.
    int firstSemicolon = -1, firstDollar = -1, firstParen = -1;
    int firstLostWord = -1;
    int logical = 0;
    bool hasHashInBlock = false;
    bool endOfInput = false;
    char* const block = nc.block;
    // The word pass runs along as the block is assembled; it stands unless the
    // block is cut at a comment or rewritten for an include line.
    NcWordPass pass;

    int pending = -1;  // the line's first character, read before the full assembly took over
    if (!tracing && !nc.settings.prello) {
        // A plain line straight from the reader's read-ahead, else from its line buffer.
        const char* text = nullptr;
        size_t avail = PeekJobText(rd, text);
        const bool readAhead = avail > 0;
        if (!readAhead && rd.pushbackChar == 0) {
            if (rd.jobLine[rd.jobLinePos] == 0) {
                // The next line: its first character stays in the line buffer.
                const char c = GetJobChar(rd);
                if (c != 0 && rd.pushbackChar == 0 && rd.jobLinePos > 0 && rd.jobLine[rd.jobLinePos - 1] == c)
                    --rd.jobLinePos;
                else
                    pending = static_cast<unsigned char>(c);
            }
            if (pending < 0 && rd.jobLinePos + int(JOB_TEXT_SLACK) < JOB_LINE_SIZE) {
                text = rd.jobLine + rd.jobLinePos;
                avail = size_t(JOB_LINE_SIZE - int(JOB_TEXT_SLACK) - rd.jobLinePos);
            }
        }
        if (avail > 0) {
            if (const size_t taken = ReadPlainNcLine(text, avail, block, pass.index)) {
                // Looked at in the text before it is taken: the blanks tell an
                // exponent from a word.
                if (pass.index.present & kLetterE) [[unlikely]]
                    if (ReportExponentWord(nc, text, text + taken, nc.lineNumber + 1)) block[0] = 0;
                if (readAhead)
                    TakeJobText(rd, taken);
                else
                    rd.jobLinePos += int32_t(taken);
                ++nc.lineNumber;
                ctx.importLineNumber = nc.lineNumber;
                if (block[0] != 0) ReadNcWords(nc, block, pass.index);
                if (nc.motionCode == -1 && !nc.gFlags[10]) nc.motionCode = nc.modalMotionCode;
                return 1;
            }
        }
    }

    for (;;) {
        if (pending < 0 && !tracing && !lineComment && !parenComment && !afterParen && rd.pushbackChar == 0) {
            // Plain characters straight from the reader's line buffer.
            const char* const begin = rd.jobLine + rd.jobLinePos;
            const char* p = begin;
            for (unsigned char u; kPlainChars.plain[u = static_cast<unsigned char>(*p)] && length < NC_BLOCK_SIZE - 1; ++p) {
                block[length++] = char(u);
                pass.Feed(u);
            }
            rd.jobLinePos += int32_t(p - begin);
            logical += int(p - begin);
        }
        char c;
        if (pending >= 0) {
            c = char(pending);
            pending = -1;
        } else {
            c = GetJobChar(rd);
        }
        if (c == 0) {
            endOfInput = true;
            break;
        }
        if (c == '\n') break;
        if (c == '#') sawHash = true;
        if (tracing && traceLength < NC_BLOCK_SIZE - 1 && c != '\r') trace[traceLength++] = c;
        if (lineComment) continue;
        if (parenComment) {
            if (c == ')') {
                parenComment = false;
                afterParen = true;
            }
            continue;
        }
        if (afterParen) {
            afterParen = false;
        } else if ((c == '*' || c == '/') && !sawHash) {
            lineComment = true;
            continue;
        } else if (c == '(') {
            parenComment = true;
            continue;
        }
        if (c == '\t' || c == '\r') c = ' ';
        const int at = logical++;
        switch (c) {
        case ';': if (firstSemicolon < 0) firstSemicolon = at; break;
        case '$': if (firstDollar < 0) firstDollar = at; break;
        case '(': if (firstParen < 0) firstParen = at; break;
        default: break;
        }
        // The first semicolon ends the block whatever follows: the rest of the
        // line is comment, however long.
        if (c == ';') lineComment = true;
        if (length >= NC_BLOCK_SIZE - 1) {
            overflow = true;
            if (c != ' ' && c != ';' && c != '$' && firstLostWord < 0) firstLostWord = at;
            continue;
        }
        if (c == '#') hasHashInBlock = true;
        block[length++] = c;
        pass.Feed(static_cast<unsigned char>(c));
    }

    if (endOfInput && length == 0) {
        block[0] = 0;
        return 0;
    }
    ++nc.lineNumber;
    // Without the trace the elements are stamped with the file's own line.
    if (!tracing) ctx.importLineNumber = nc.lineNumber;
    if (tracing) LogImportStatement(trace, traceLength);
    if (!endOfInput && length < NC_BLOCK_SIZE - 1) block[length++] = ' ';  // a blank: nothing to the word pass
    block[length] = 0;

    if (nc.settings.prello && HasIncludeEndCode(block)) rd.includeEndSeen = 1;

    // Text beyond the buffer matters only when it comes before the cut of the
    // comment; then words would be lost, and the block is refused rather than
    // moving somewhere the program did not say.
    int cut = firstSemicolon >= 0 ? firstSemicolon : firstDollar >= 0 ? firstDollar : firstParen;
    if (overflow && firstLostWord >= 0 && (cut < 0 || firstLostWord < cut)) {
        ReportBadValueAndStop(nc);
        block[0] = 0;
        return 1;
    }
    if (cut > length) cut = length;
    if (cut >= 0) {
        length = cut;
        while (length > 0 && block[length - 1] == ' ') --length;
        block[length] = 0;
    }

    if (hasHashInBlock) {
        // Include line: upper case for the keyword, the original spelling for the name.
        char original[NC_BLOCK_SIZE];
        std::memcpy(original, block, size_t(length) + 1);
        for (int i = 0; i < length; ++i)
            if (block[i] >= 'a' && block[i] <= 'z') block[i] = char(block[i] - 'a' + 'A');
        if (std::strstr(block, "#INCL") || std::strstr(block, "#INKL")) {
            if (OpenNcInclude(original)) return 2;
            length = 0;
            block[0] = 0;
        }
    }

    // The block without blanks, in upper case, with where each letter first
    // occurs and the characters that make it an assignment or a program start;
    // a block that was cut or rewritten above is passed over again as it is now.
    const bool passStands = cut < 0 && !hasHashInBlock;
    if (!passStands) {
        pass = NcWordPass();
        for (int i = 0; i < length; ++i) pass.Feed(static_cast<unsigned char>(block[i]));
    }
    if ((pass.index.present & kLetterE) && ReportExponentWord(nc, block, block + length, nc.lineNumber)) {
        block[0] = 0;
        return 1;
    }
    std::memcpy(block, pass.words, size_t(pass.out));
    block[pass.out] = 0;
    const NcWordIndex& index = pass.index;
    const bool hasEquals = pass.hasEquals, hasPercent = pass.hasPercent;
    const int out = pass.out;

    if (hasEquals)
        AssignNcVariable(nc, block);
    else if (hasPercent)
        ResetNcProgramStart(nc);
    else if (out > 0)
        ReadNcWords(nc, block, index);

    if (nc.motionCode == -1 && !nc.gFlags[10]) nc.motionCode = nc.modalMotionCode;
    return 1;
}

}  // namespace

int32_t ReadNcBlock(NcState& nc) { return ReadNcBlock(nc, CurrentImport()); }

namespace {

// A line taken in one pass: the reader on behind it, and the block counted.
// (0: the reader was moved on already).
[[gnu::always_inline]] inline int32_t EndLineBlock(NcState& nc, ImportContext& ctx, size_t taken)
{
    if (taken) TakeJobText(ctx.reader, taken);
    ++nc.lineNumber;
    ctx.importLineNumber = nc.lineNumber;
    if (nc.motionCode == -1 && !nc.gFlags[10]) nc.motionCode = nc.modalMotionCode;
    nc.lineBlock = true;
    return 1;
}

}  // namespace

int32_t ReadNcBlock(NcState& nc, ImportContext& ctx)
{
    nc.blockMWords = 0;
    nc.blockGFlagWords = 0;
    nc.blockCentreWords = 0;
    nc.lineBlock = false;
    // The read-ahead keeps bytes behind its text for the number reading.
    static_assert(JOB_TEXT_SLACK >= 4, "numbers are read four digits at a time");
    ReaderState& rd = ctx.reader;
    const char* text = nullptr;
    if (NcLinesAhead* const ahead = nc.linesAhead) {
        // Lines are read ahead only where the one-pass reading is taken at all.
        if (rd.includeDepth == 0 && AtJobLineStart(rd) && rd.linesAhead.get() == ahead) {
            JobReadAhead& in = rd.readAhead[0];
            const size_t avail = in.len - in.pos;
            const NcLineAhead* line;
            switch (ahead->Find(in.start + in.pos, line)) {
            case NcLinesAhead::kLine: {
                TakeNcLineAhead(nc, *line);
                const size_t taken = size_t(line->length) + 1;
                if (taken <= avail) [[unlikely]]
                    return EndLineBlock(nc, ctx, taken);
                // Beyond what the reader has read: its bytes are not read
                // again, the reader goes on behind them.
                PassJobLine(rd, in.start + in.pos + taken);
                return EndLineBlock(nc, ctx, 0);
            }
            case NcLinesAhead::kOther: break;
            case NcLinesAhead::kNotYet:
                if (avail) {
                    text = in.data.get() + in.pos;
                    if (const size_t taken = ReadDirectNcLine(nc, text, avail)) return EndLineBlock(nc, ctx, taken);
                }
                break;
            }
        } else if (const size_t avail = PeekJobText(rd, text)) {
            if (const size_t taken = ReadDirectNcLine(nc, text, avail)) return EndLineBlock(nc, ctx, taken);
        }
    } else if (!nc.settings.prello && !(nc.settings.trace && ctx.importLog)) {
        if (const size_t avail = PeekJobText(rd, text))
            if (const size_t taken = ReadDirectNcLine(nc, text, avail)) return EndLineBlock(nc, ctx, taken);
    }
    return ReadAssembledNcBlock(nc, ctx);
}
