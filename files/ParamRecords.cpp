/*
 * Turns the text of a parameter file into changes of the parameter table. Read splits the data
 * into lines, parses each one, looks up its key and asks SourceMaySetParameter whether a file of
 * this origin may set it. Numbers are stored through ChangeSettings, while values kept elsewhere
 * and notable events go to virtual hooks of the derived reader. ParamKindOf makes that choice from
 * the kGroups table, and a last pass can hold the whole table to its limits.
 */
#include "ParamRecords.h"

#include <limits>

#include "core/MachineBoundParams.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/TextHelpers.h"

namespace {

struct GroupRule {
    int first;
    int count;
    ParamValueKind kind;
};

// Each row is a run of consecutive table indices. The first matching row wins, so the runs must
// not overlap; a record in no row is a plain number.
constexpr GroupRule kGroups[] = {
    {P_WB1, 30, ParamValueKind::ToolName},
    {P_MMELD1, 10, ParamValueKind::MessageText},
    {P_MBILD1, 10, ParamValueKind::MessagePicture},
    {P_MSTOP1, 10, ParamValueKind::MessageStop},
    {P_MQUIT1, 10, ParamValueKind::MessageQuit},
    {P_EXTEDIT, 1, ParamValueKind::ExternalEditor},
    {P_WLEN1, 30, ParamValueKind::ToolLength},
};

bool IsSeparator(char c) { return c == ' ' || c == '=' || c == '\t'; }

} // namespace

ParamValueKind ParamKindOf(int index, int* member)
{
    // Example: index P_WB1 + 4 gives ToolName with member 4, the fifth tool name.
    for (const GroupRule& g : kGroups) {
        if (index >= g.first && index < g.first + g.count) {
            *member = index - g.first;
            return g.kind;
        }
    }
    *member = 0;
    return ParamValueKind::Number;
}

bool JobMaySetParameter(int index)
{
    int member;
    switch (ParamKindOf(index, &member)) {
    case ParamValueKind::Number:
    case ParamValueKind::ToolLength:
    case ParamValueKind::ToolName:
        break;
    default:
        return false; // programs, paths and the machine's messages
    }
    if (IsMachineBoundParam(index))
        return false;
    // The category is read from the table at the time of the call, so a record moved to another
    // category changes what a job may set.
    const uint8_t c = ParamTable[index].category;
    return c == PARAM_CAT_WORK || c == PARAM_CAT_TOOL;
}

bool SourceMaySetParameter(ParamSource source, int index)
{
    switch (source) {
    case ParamSource::Machine: return true;
    case ParamSource::Job: return JobMaySetParameter(index);
    // A supplier's file may also set message texts and records of any category, as long as they
    // are not bound to the machine.
    case ParamSource::Supplier: return !IsMachineBoundParam(index);
    }
    return false;
}

std::vector<std::string_view> SplitRawLines(std::string_view data)
{
    // The pieces point into `data` and keep their line ends, so they hold only as long as the data
    // does.
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        // A last line without a line end runs to the end of the data: in "A=1\nB=2" it starts at
        // 4, ends at 6 and gives "B=2".
        if (end == std::string_view::npos)
            end = data.size() - 1;
        lines.push_back(data.substr(start, end - start + 1));
        start = end + 1;
    }
    return lines;
}

int32_t ParseLongText(const char* text)
{
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' ||
           *text == '\f')
        ++text;
    bool negative = false;
    if (*text == '-' || *text == '+')
        negative = *text++ == '-';
    int64_t n = 0;
    while (*text >= '0' && *text <= '9') {
        n = n * 10 + (*text++ - '0');
        // Held at 2147483648, one above the largest int32_t, so that a minus sign can still reach
        // -2147483648; a positive number is brought down to 2147483647 below. Text without digits
        // gives 0.
        if (n > int64_t(std::numeric_limits<int32_t>::max()) + 1)
            n = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    }
    if (negative)
        n = -n;
    if (n > std::numeric_limits<int32_t>::max())
        n = std::numeric_limits<int32_t>::max();
    return int32_t(n);
}

ParamLineText ParseParamLineText(std::string_view raw)
{
    ParamLineText out;
    size_t n = raw.size();
    while (n > 0 && (raw[n - 1] == '\n' || raw[n - 1] == '\r'))
        --n;
    const std::string_view line = raw.substr(0, n);
    size_t i = 0;
    while (i < n && IsSeparator(line[i]))
        ++i;
    // Blank lines and lines starting with an asterisk leave before the comment mark is taken off.
    if (i == n || line[i] == '*')
        return out;
    const size_t keyStart = i;
    while (i < n && !IsSeparator(line[i]))
        ++i;
    out.comment = false;
    out.key = std::string(line.substr(keyStart, i - keyStart));
    for (char& c : out.key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    if (i == n)
        return out;
    out.hasValue = true;
    // The text starts after exactly one separator and keeps its blanks, while the value is the
    // first word alone: "WB1=Saw 3 mm" gives the text "Saw 3 mm" and the value "Saw".
    out.text = std::string(line.substr(i + 1));
    while (i < n && IsSeparator(line[i]))
        ++i;
    const size_t valueStart = i;
    while (i < n && !IsSeparator(line[i]))
        ++i;
    out.value = std::string(line.substr(valueStart, i - valueStart));
    return out;
}

void ParamRecordReader::Read(std::string_view data, ParamSource source, bool clampAfter)
{
    auto readNumber = [this](const ParamLineText& line, int32_t* out) {
        if (!line.hasValue || !IsIntegerText(line.value.c_str())) {
            BadValue(line.key);
            return false;
        }
        *out = ParseLongText(line.value.c_str());
        return true;
    };
    for (const std::string_view raw : SplitRawLines(data)) {
        const ParamLineText line = ParseParamLineText(raw);
        if (line.comment)
            continue;
        const int index = FindParamIndex(line.key.c_str());
        if (index < 0)
            continue;
        // Checked before JobRecord, so a refused record never enters the job's list.
        if (!SourceMaySetParameter(source, index)) {
            Ignored(line.key, source);
            continue;
        }
        if (source == ParamSource::Job)
            JobRecord(index);
        int member;
        const ParamValueKind kind = ParamKindOf(index, &member);
        int32_t n = 0;
        switch (kind) {
        case ParamValueKind::ToolName:
        case ParamValueKind::MessageText:
        case ParamValueKind::MessagePicture:
        case ParamValueKind::ExternalEditor:
            OwnText(kind, member, line.text);
            continue;
        case ParamValueKind::MessageStop:
        case ParamValueKind::MessageQuit:
            if (readNumber(line, &n))
                OwnNumber(kind, member, n);
            continue;
        case ParamValueKind::Number:
        case ParamValueKind::ToolLength:
            break;
        }
        if (index == P_WTAST)
            WtastSeen();
        if (!readNumber(line, &n))
            continue;
        // The switch is read for each line, so a P_WLSICHERN line earlier in the same file already
        // counts for the lengths after it.
        if (kind == ParamValueKind::ToolLength && Param(P_WLSICHERN) == 0) {
            ToolLengthKept(index);
            continue;
        }
        // Must come before the store, so the hook can compare the new number with the old one.
        Taking(index, n);
        ChangeSettings().Value(index, n);
    }
    if (!clampAfter)
        return;
    // Covers the whole table, not just the records this file named: 120 with limits 0 to 100
    // becomes 100. Clamped follows the store and so sees the new value.
    for (int i = 0; ParamTable[i].key; ++i) {
        const ParamEntry& e = ParamTable[i];
        if (e.value < e.minValue) {
            ChangeSettings().Value(i, e.minValue);
            Clamped(i);
        } else if (e.value > e.maxValue) {
            ChangeSettings().Value(i, e.maxValue);
            Clamped(i);
        }
    }
}
