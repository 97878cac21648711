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
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Units.h"

KeywordNcState g_KeywordNcState;

namespace {
constexpr int kDataUnitMicrometre = 3;  // MA
const char kWordSeparators[] = " \t,";
const char kDrillDefSeparators[] = " ;\t";

std::string g_Line;   // the statement as read, block number removed, upper case
std::string g_Trace;  // the raw characters of the line, for the import trace
bool g_InputEnded = false;  // GetJobChar gave 0: every later read ends at once
int32_t g_LinesRead = 0;    // for the protocol entry of a refused line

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
inline void Store(char c, bool& tooLong)
{
    if (static_cast<int>(g_Line.size()) < KEYWORD_NC_LINE_MAX)
        g_Line.push_back(Upper(c));
    else
        tooLong = true;
}

inline void Trace(char c)
{
    if (static_cast<int>(g_Trace.size()) <= KEYWORD_NC_LINE_MAX)
        g_Trace.push_back(c);
}

// The next character; 0 at the end of the input, which stays ended.
inline char Next()
{
    const char c = GetJobChar();
    if (c == 0)
        g_InputEnded = true;
    else
        Trace(c);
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

void RunStatement(std::string& line)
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
        KeywordStatement s;
        s.line = line;
        s.rest = s.line.substr(line.find(k.keyword) + std::strlen(k.keyword));
        if (k.wordSeparators)
            s.words = SplitWords(s.rest, k.wordSeparators);
        k.run(s);
        return;
    }
}
} // namespace

const std::string& KeywordNcLineBuffer() { return g_Line; }

int32_t ReadKeywordNcLine()
{
    g_Line.clear();
    g_Trace.clear();
    if (g_InputEnded)
        return 0;
    char c = Next();
    if (c == 0)
        return 0;
    if (c == 'N' || c == 'n') {
        // A block number: up to a blank or TAB, and never past its own line.
        do {
            c = Next();
            if (c == 0 || c == '\n')
                return 1;  // a line of a block number alone records nothing
        } while (c != ' ' && c != '\t');
    }
    bool tooLong = false;
    Store(c, tooLong);
    while ((c = Next()) != 0 && c != '\n')
        Store(c, tooLong);
    ++g_LinesRead;
    if (tooLong) {
        ProtocolLogF("Keyword NC: line %d longer than %d characters ignored", g_LinesRead,
                     KEYWORD_NC_LINE_MAX);
        g_Line.clear();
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
    double v = 0;
    if (!ParseTextNumber(p, p + value.size(), v) || !std::isfinite(v))
        return 0;
    return v;
}

int32_t KeywordWordInteger(std::string_view value)
{
    const char* p = value.data();
    int32_t v = 0;
    return ParseTextInteger(p, p + value.size(), v) ? v : 0;
}

bool KeywordFirstWord(std::string_view text, const char* separators, std::string_view& word)
{
    size_t i = 0;
    return NextToken(text, i, separators, word);
}

void InitKeywordNcImport()
{
    g_KeywordNcState = KeywordNcState();
    g_ImportPosX = g_ImportPosY = g_ImportPosZ = g_ImportPosU = 0;
    SetImportParam(P_MA, kDataUnitMicrometre, true);
    g_ArcChordLength = Param(P_KR) * DataUnitsPerMm() * 0.001;
    g_InputEnded = false;
    g_LinesRead = 0;
    g_Line.clear();
    g_Trace.clear();
    InitImportCommon();
}

int32_t InterpretKeywordNc()
{
    if (!ReadKeywordNcLine()) {
        FinishImport();
        ComputeJobExtents();
        return 0;
    }
    size_t traced = g_Trace.size();
    if (traced > 0 && g_Trace[traced - 1] == '\n')
        --traced;
    LogImportStatement(g_Trace.data(), static_cast<int>(traced));
    RunStatement(g_Line);
    return 1;
}
