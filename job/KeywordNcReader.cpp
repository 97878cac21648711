// Keyword NC reader: line reading, keyword recognition, parameter words,
// the importer's init and its parse function.
#include <cmath>
#include "ImportContext.h"
#include <cstring>

#include "JobImport.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "KeywordNcImport.h"
#include "TextNumber.h"
#include "core/ParamTable.h"
#include "ImportHost.h"
#include "core/Units.h"

namespace {
constexpr int kDataUnitMicrometre = 3;  // MA
const char kWordSeparators[] = " \t,";
const char kDrillDefSeparators[] = " ;\t";

struct KeywordEntry {
    const char* keyword;
    bool joinAxes;                 // JoinAxisWords before reading the words
    const char* wordSeparators;    // addressed words split at these; null: none
    void (*run)(const KeywordStatement&);  // null: records nothing
};

// Tested in this order, each as a substring anywhere in the line; the order
// matters where one keyword contains another ("VEL" in "FASTVEL", "CWABS" in
// "CCWABS", "WAIT" in "WAITBIT", "DRILL" in "DRILLDEF").
const KeywordEntry kKeywords[] = {
    {"IMF", false, nullptr, nullptr},
    {"FASTVEL", false, nullptr, KeywordFastVel},
    {"VEL", false, nullptr, KeywordVel},
    {"MOVEABS", true, kWordSeparators, KeywordMoveAbs},
    {"FASTABS", true, kWordSeparators, KeywordFastAbs},
    {"MOVEREL", true, kWordSeparators, KeywordMoveRel},
    {"FASTREL", true, kWordSeparators, KeywordFastRel},
    {"PLANE", false, nullptr, KeywordPlaneSelect},
    {"CCWABS", true, kWordSeparators, KeywordArcCcwAbs},
    {"CWABS", true, kWordSeparators, KeywordArcCwAbs},
    {"CCWREL", true, kWordSeparators, KeywordArcCcwRel},
    {"CWREL", true, kWordSeparators, KeywordArcCwRel},
    {"CCWHLXABS", true, kWordSeparators, KeywordHelixCcwAbs},
    {"CWHLXABS", true, kWordSeparators, KeywordHelixCwAbs},
    {"CCWHLXREL", true, kWordSeparators, KeywordHelixCcwRel},
    {"CWHLXREL", true, kWordSeparators, KeywordHelixCwRel},
    {"WPZEROABS", false, nullptr, nullptr},
    {"WPZERO", false, nullptr, nullptr},
    {"SETPORT", false, nullptr, nullptr},
    {"SETBIT", false, nullptr, KeywordSetBit},
    {"RESBIT", false, nullptr, KeywordResBit},
    {"WAITBIT", false, nullptr, KeywordWaitBit},
    {"WAITPORT", false, nullptr, nullptr},
    {"WAIT", false, nullptr, KeywordWait},
    {"PATHEND", false, nullptr, nullptr},
    {"PATH", false, nullptr, nullptr},
    {"GETTOOL", false, nullptr, KeywordGetTool},
    {"DRILLDEF", false, kDrillDefSeparators, KeywordDrillDef},
    {"DRILL", true, kWordSeparators, KeywordDrill},
    {"HALT", false, nullptr, KeywordHalt},
    {"SPINDLE", false, nullptr, KeywordSpindle},
    {"COOLANT", false, nullptr, KeywordCoolant},
    {"PROGEND", false, nullptr, nullptr},
};

inline bool IsIn(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

inline char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// The line and its trace grow up to the limit; past it the line is refused.
inline void Store(KeywordNcState& ks, char c, bool& tooLong)
{
    if (static_cast<int>(ks.line.size()) < KEYWORD_NC_LINE_MAX)
        ks.line.push_back(Upper(c));
    else
        tooLong = true;
}

inline void Trace(KeywordNcState& ks, char c)
{
    if (static_cast<int>(ks.trace.size()) <= KEYWORD_NC_LINE_MAX)
        ks.trace.push_back(c);
}

// The next character; 0 at the end of the input, which stays ended.
inline char Next(KeywordNcState& ks)
{
    const char c = GetJobChar();
    if (c == 0)
        ks.inputEnded = true;
    else
        Trace(ks, c);
    return c;
}

// The next word of `text` from index i, split at the characters of `separators`.
bool NextToken(std::string_view text, size_t& i, const char* separators, std::string_view& token)
{
    while (i < text.size() && IsIn(text[i], separators))
        ++i;
    const size_t begin = i;
    while (i < text.size() && !IsIn(text[i], separators))
        ++i;
    token = text.substr(begin, i - begin);
    return i > begin;
}

// Words of the statement: the first character is the address letter, the
// rest the value.
std::vector<KeywordWord> SplitWords(std::string_view text, const char* separators)
{
    std::vector<KeywordWord> words;
    size_t i = 0;
    std::string_view token;
    while (NextToken(text, i, separators, token))
        words.push_back({token[0], token.substr(1)});
    return words;
}

void RunStatement(KeywordNcState& ks, std::string& line)
{
    const size_t semicolon = line.find(';');
    if (semicolon != std::string::npos)
        line.resize(semicolon);
    for (const KeywordEntry& k : kKeywords) {
        if (line.find(k.keyword) == std::string::npos)
            continue;
        if (!k.run)
            return;
        if (k.joinAxes)
            JoinAxisWords(line);
        KeywordStatement s{ks, line, {}, {}};
        s.rest = s.line.substr(line.find(k.keyword) + std::strlen(k.keyword));
        if (k.wordSeparators)
            s.words = SplitWords(s.rest, k.wordSeparators);
        k.run(s);
        return;
    }
}
} // namespace

const std::string& KeywordNcLineBuffer(const KeywordNcState& ks) { return ks.line; }

int32_t ReadKeywordNcLine(KeywordNcState& ks)
{
    ks.line.clear();
    ks.trace.clear();
    if (ks.inputEnded)
        return 0;
    char c = Next(ks);
    if (c == 0)
        return 0;
    if (c == 'N' || c == 'n') {
        // A block number: up to a blank or TAB, and never past its own line.
        do {
            c = Next(ks);
            if (c == 0 || c == '\n')
                return 1;  // a line of a block number alone records nothing
        } while (c != ' ' && c != '\t');
    }
    bool tooLong = false;
    Store(ks, c, tooLong);
    while ((c = Next(ks)) != 0 && c != '\n')
        Store(ks, c, tooLong);
    ++ks.linesRead;
    if (tooLong) {
        ImportLogF("Keyword NC: line %d longer than %d characters ignored", ks.linesRead,
                     KEYWORD_NC_LINE_MAX);
        ks.line.clear();
    }
    return 1;
}

void JoinAxisWords(std::string& line)
{
    for (const char letter : {'X', 'Y', 'Z', 'A', 'B', 'C', 'I', 'J'}) {
        const size_t at = line.find(letter);
        if (at != std::string::npos && at + 1 < line.size() && line[at + 1] == ' ')
            line.erase(at + 1, 1);
    }
}

double KeywordWordReal(std::string_view value)
{
    const char* p = value.data();
    const char* const end = p + value.size();
    double v = 0;
    if (ParseTextNumber(p, end, v) && p == end && std::isfinite(v))
        return v;
    ReportUnreadableNumber(value);
    return 0;
}

int32_t KeywordWordInteger(std::string_view value)
{
    const char* p = value.data();
    const char* const end = p + value.size();
    int32_t v = 0;
    if (ParseTextInteger(p, end, v)) {
        if (p < end && *p == '.')
            for (++p; p < end && *p >= '0' && *p <= '9';)
                ++p;
        if (p == end)
            return v;
    }
    ReportUnreadableNumber(value);
    return 0;
}

bool KeywordFirstWord(std::string_view text, const char* separators, std::string_view& word)
{
    size_t i = 0;
    return NextToken(text, i, separators, word);
}

void InitKeywordNcImport(ImportContext& ctx)
{
    RecorderState& rec = ctx.record;
    KeywordNcState& ks = ctx.keywordNc;
    ks = KeywordNcState();
    rec.importPosX = rec.importPosY = rec.importPosZ = rec.importPosU = 0;
    SetImportParam(P_MA, kDataUnitMicrometre, true);
    rec.arcChordLength = Param(P_KR) * DataUnitsPerMm() * 0.001;
    InitImportCommon();
}

int32_t InterpretKeywordNc(ImportContext& ctx)
{
    KeywordNcState& ks = ctx.keywordNc;
    if (!ReadKeywordNcLine(ks)) {
        FinishImport();
        ComputeJobExtents();
        return 0;
    }
    size_t traced = ks.trace.size();
    if (traced > 0 && ks.trace[traced - 1] == '\n')
        --traced;
    LogImportStatement(ks.trace.data(), static_cast<int>(traced));
    RunStatement(ks, ks.line);
    return 1;
}
