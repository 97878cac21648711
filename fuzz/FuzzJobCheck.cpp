#include "FuzzJobCheck.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/Units.h"
#include "job/DataFormats.h"
#include "job/JobImport.h"
#include "job/JobModel.h"

namespace {

// The input's lines up to `count`, each without its line feed; a line must
// end in one to be taken. Stops at a zero byte.
std::vector<std::string_view> FirstLines(const uint8_t* data, size_t size, size_t count)
{
    std::vector<std::string_view> lines;
    const char* p = reinterpret_cast<const char*>(data);
    const char* const end = p + size;
    while (lines.size() < count) {
        const char* q = p;
        while (q < end && *q != '\n' && *q != 0)
            ++q;
        if (q >= end || *q != '\n')
            break;
        lines.emplace_back(p, size_t(q - p));
        p = q + 1;
    }
    return lines;
}

bool OnlyChars(std::string_view line, const char* allowed)
{
    for (const char c : line)
        if (c == 0 || !std::strchr(allowed, c))
            return false;
    return true;
}

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool StartsWithNoCase(std::string_view text, std::string_view word)
{
    if (text.size() < word.size())
        return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (Lower(text[i]) != word[i])
            return false;
    return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A whole token that names no number: nan, inf, infinity (signed or not, any
// case), nan(...), or digits running into ".#" (1.#QNAN).
bool TokenNamesNoNumber(std::string_view t)
{
    if (!t.empty() && (t[0] == '-' || t[0] == '+'))
        t.remove_prefix(1);
    std::string lower;
    for (const char c : t)
        lower += Lower(c);
    if (lower == "nan" || lower == "inf" || lower == "infinity")
        return true;
    if (lower.size() > 4 && lower.compare(0, 4, "nan(") == 0 && lower.back() == ')')
        return true;
    size_t i = 0;
    while (i < lower.size() && IsDigit(lower[i]))
        ++i;
    return i > 0 && i + 2 < lower.size() && lower[i] == '.' && lower[i + 1] == '#';
}

// G-code: the block's first X is the one read; after the blanks go, a word
// whose value opens with no digit is no coordinate.
bool GcodeShows(const uint8_t* data, size_t size)
{
    const auto lines = FirstLines(data, size, 1);
    if (lines.empty() || lines[0].size() > 200 ||
        !OnlyChars(lines[0], "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .+-"))
        return false;
    std::string block;
    for (const char c : lines[0])
        if (c != ' ')
            block += c;
    const size_t x = block.find_first_of("Xx");
    if (x == std::string::npos)
        return false;
    size_t i = x + 1;
    if (i < block.size() && (block[i] == '+' || block[i] == '-'))
        ++i;
    if (i < block.size() && IsDigit(block[i]))
        return false;
    if (i + 1 < block.size() && block[i] == '.' && IsDigit(block[i + 1]))
        return false;
    return true;
}

std::string_view Trimmed(std::string_view l)
{
    while (!l.empty() && l.front() == ' ')
        l.remove_prefix(1);
    while (!l.empty() && (l.back() == ' ' || l.back() == '\r' || l.back() == '\t'))
        l.remove_suffix(1);
    return l;
}

// DXF: a drawing that opens with a LINE whose first value, its X, names no
// number.
bool DxfShows(const uint8_t* data, size_t size)
{
    const auto lines = FirstLines(data, size, 8);
    if (lines.size() < 8)
        return false;
    static const char* const kOpening[] = {"0", "SECTION", "2", "ENTITIES", "0", "LINE", "10"};
    for (size_t i = 0; i < 7; ++i)
        if (lines[i].size() > 250 || Trimmed(lines[i]) != kOpening[i])
            return false;
    return lines[7].size() < 250 && TokenNamesNoNumber(Trimmed(lines[7]));
}

// The program's data format: a first line M, L or D whose X names no number.
bool DataFileShows(const uint8_t* data, size_t size)
{
    const auto lines = FirstLines(data, size, 1);
    if (lines.empty() || lines[0].size() > 90 || lines[0].size() < 3)
        return false;
    const std::string_view l = lines[0];
    if ((l[0] != 'M' && l[0] != 'L' && l[0] != 'D') || l[1] != ' ')
        return false;
    std::string_view rest = l.substr(2);
    while (!rest.empty() && rest.front() == ' ')
        rest.remove_prefix(1);
    const size_t end = rest.find_first_of(" \t");
    return TokenNamesNoNumber(rest.substr(0, end));
}

// Drill data: a body that opens at once with an X spelled as no number or
// with an exponent.
bool DrillShows(const uint8_t* data, size_t size)
{
    const auto lines = FirstLines(data, size, 2);
    if (lines.size() < 2 || lines[0] != "%" || lines[1].size() > 30 || lines[1].size() < 2 ||
        !OnlyChars(lines[1], "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789.+-#"))
        return false;
    const std::string_view l = lines[1];
    if (l[0] != 'X')
        return false;
    size_t i = 1;
    if (l[i] == '+' || l[i] == '-')
        ++i;
    const std::string_view value = l.substr(i);
    if (StartsWithNoCase(value, "nan") || StartsWithNoCase(value, "inf"))
        return true;
    size_t d = 0;
    while (d < value.size() && IsDigit(value[d]))
        ++d;
    if (d == 0 || d + 1 >= value.size())
        return false;
    if (value[d] == '.' && value[d + 1] == '#')
        return true;
    return (value[d] == 'e' || value[d] == 'E') && IsDigit(value[d + 1]);
}

// HP-GL: a move instruction first, whose first parameter is spelled nan or inf.
bool HpglShows(const uint8_t* data, size_t size)
{
    const std::string_view t(reinterpret_cast<const char*>(data), size);
    if (t.size() < 6)
        return false;
    const std::string_view m = t.substr(0, 2);
    if (m != "PA" && m != "PD" && m != "PU" && m != "PR")
        return false;
    std::string_view rest = t.substr(2);
    if (!rest.empty() && (rest[0] == ' ' || rest[0] == ','))
        rest.remove_prefix(1);
    return StartsWithNoCase(rest, "nan") || StartsWithNoCase(rest, "inf");
}

// The vector format: after its opening comment line, a line to a point whose
// X names no number.
bool VectorShows(const uint8_t* data, size_t size)
{
    const auto lines = FirstLines(data, size, 2);
    if (lines.size() < 2 || lines[0].empty() || lines[0][0] != '%' || lines[0].size() > 200 ||
        lines[0].find("%Begin") != std::string_view::npos || lines[1].size() > 60)
        return false;
    const std::string_view l = lines[1];
    const size_t blank = l.find(' ');
    if (blank == std::string_view::npos || !TokenNamesNoNumber(l.substr(0, blank)))
        return false;
    const std::string_view rest = l.substr(blank + 1);
    // "<y> l" with y digits.
    if (rest.size() < 3 || rest.substr(rest.size() - 2) != " l")
        return false;
    for (size_t i = 0; i + 2 < rest.size(); ++i)
        if (!IsDigit(rest[i]))
            return false;
    return true;
}

[[noreturn]] void Fail(const char* what, double value)
{
    std::fprintf(stderr, "fuzz: the loaded job holds %s %g\n", what, value);
    std::abort();
}

void CheckList(const JobElement* e, double limit)
{
    for (; e; e = e->next) {
        const uint32_t type = e->type();
        if (type != ELEM_MOVE_XY && type != ELEM_MOVE_AXES)
            continue;
        const uint32_t axes = type == ELEM_MOVE_XY ? (ELEM_AXIS_X | ELEM_AXIS_Y) : e->axes();
        const double v[3] = {static_cast<double>(e->x), static_cast<double>(e->y), static_cast<double>(e->z)};
        for (int k = 0; k < 3; ++k)
            if ((axes >> k) & 1)
                if (!std::isfinite(v[k]) || std::fabs(v[k]) > limit)
                    Fail("a point beyond any machine", v[k]);
        if ((axes & ELEM_AXIS_U) && !std::isfinite(static_cast<double>(e->u)))
            Fail("a fourth-axis value that is no number", static_cast<double>(e->u));
    }
}

} // namespace

bool InputShowsUnreadableCoordinate(int format, const uint8_t* data, size_t size)
{
    switch (format) {
    case DATA_FORMAT_NC: return GcodeShows(data, size);
    case DATA_FORMAT_DXF: return DxfShows(data, size);
    case DATA_FORMAT_DATAFILE: return DataFileShows(data, size);
    case DATA_FORMAT_DRILL:
    case DATA_FORMAT_DRILL_LZ: return DrillShows(data, size);
    case DATA_FORMAT_HPGL: return HpglShows(data, size);
    case DATA_FORMAT_VECTOR: return VectorShows(data, size);
    default: return false;
    }
}

void CheckLoadedJobPoints()
{
    // Relative moves may add up to twice the bound; a point beyond that is no
    // machine's, whatever the data unit.
    const double limit = 2 * IMPORT_COORDINATE_LIMIT_MM * DataUnitsPerMm();
    const JobModel& job = ThreadJob();
    CheckList(job.list, limit);
    for (const JobElement* sub : job.subprograms)
        CheckList(sub, limit);
    const JobExtentBox& b = job.extents;
    for (const double v : {b.minX, b.maxX, b.minY, b.maxY, b.minZ, b.maxZ})
        if (!std::isfinite(v))
            Fail("extents that are no number", v);
}
