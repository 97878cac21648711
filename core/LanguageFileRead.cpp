/*
 * Parses the two language files and hands each language name and text to the virtual functions of
 * a subclass. Read8 cuts its data into pieces for ReadLine8, Read16 builds lines of 16-bit units
 * for ReadLine16, and both share one language counter. Read8 therefore has to run first if its
 * languages are to get the lower indexes. A header line moves the counter on, and the text lines
 * after it belong to that language; lines that do not parse are skipped. Two free functions turn
 * the texts' encodings into UTF-8.
 */
#include "LanguageFileRead.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "TextIds.h"

namespace {

// Reading positions of the 8-bit file: lines come in pieces of at most 189
// characters, the line end counted, as a fixed line buffer reads them.
constexpr size_t kLine8Max = 189;
constexpr size_t kLine16Max = 499;

// Guards the subclass's array indexes. The language is -1 until the first header, so text lines
// ahead of it are refused here.
bool InTable(int section, int id, int language)
{
    return section >= 0 && section < TEXT_SECTION_COUNT && id >= 0 && id < TEXT_ID_COUNT &&
           language >= 0 && language < TEXT_LANGUAGE_COUNT;
}

bool IsBlankOrControl(char c) { return static_cast<unsigned char>(c) <= ' '; }

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// A decimal number, blanks around it allowed, that fits an int.
bool ParseDecimal(std::string_view field, int* value)
{
    size_t i = 0;
    while (i < field.size() && IsSpace(field[i]))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '+' || field[i] == '-'))
        negative = field[i++] == '-';
    const size_t digits = i;
    long long v = 0;
    while (i < field.size() && field[i] >= '0' && field[i] <= '9') {
        v = v * 10 + (field[i++] - '0');
        // Stopping here keeps v from overflowing on long digit runs. The one extra value lets
        // -2147483648 through; a positive 2147483648 is refused by the last range check.
        if (v > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    // A lone sign or an empty field is no number.
    if (i == digits)
        return false;
    while (i < field.size() && IsSpace(field[i]))
        ++i;
    if (i != field.size())
        return false;
    v = negative ? -v : v;
    if (v > INT_MAX || v < INT_MIN)
        return false;
    *value = static_cast<int>(v);
    return true;
}

// Gives -1 where rfind gives npos, so the larger of two results is the later position and -1 means
// that neither character was found.
long LastOf(std::string_view s, char c)
{
    const size_t at = s.rfind(c);
    return at == std::string_view::npos ? -1 : static_cast<long>(at);
}

void ChopBlanksAndTabs(std::string& s)
{
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.pop_back();
}

// Splits the file into the pieces a line buffer of 190 bytes would read; a CR
// LF pair counts as one line end, as in text mode.
std::vector<std::string> SplitLines8(std::string_view raw)
{
    std::string data;
    data.reserve(raw.size());
    // The CR goes before the cutting, so it does not count towards the 189 characters. A CR
    // without LF stays.
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n'))
            data += raw[i];
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < data.size()) {
        size_t end = pos;
        while (end < data.size() && end - pos < kLine8Max && data[end] != '\n')
            ++end;
        // 188 characters and their LF make one piece. After exactly 189 characters the LF becomes
        // a piece of its own, which ReadLine8 skips as blank. A line of 200 gives 189 and 11
        // characters, each parsed by itself.
        if (end < data.size() && data[end] == '\n' && end - pos < kLine8Max)
            ++end;  // the line end belongs to the piece
        lines.push_back(data.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

bool IsBlankOrTab(char16_t c) { return c == u' ' || c == u'\t'; }

// Decimal digits among the characters; other characters are passed over.
int DigitsValue(const std::u16string& s, size_t from, size_t to)
{
    // "a1b2" gives 12, and a field without digits gives 0. Passing over other characters also lets
    // a byte order mark stand before the first number.
    int value = 0;
    for (size_t i = from; i < to; ++i) {
        const char16_t c = s[i];
        if (c >= u'0' && c <= u'9') {
            value = value * 10 + (c - u'0');
            if (value >= TEXT_ID_COUNT * 10)
                value = TEXT_ID_COUNT * 10;  // out of any range; stops the growth
        }
    }
    return value;
}

// Expects a code point that is no surrogate; the callers sort those out. U+20AC takes the
// three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// 0x80..0x9F of Windows-1252; the five bytes it leaves open read as the C1
// controls of the same number.
constexpr char16_t kCodePage80[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::string CodePageToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative and spoil the table index.
        // Outside 0x80..0x9F the byte is its own Unicode number.
        const auto b = static_cast<unsigned char>(ch);
        AppendUtf8(out, b >= 0x80 && b < 0xA0 ? kCodePage80[b - 0x80] : char32_t(b));
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] < 0xE000) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
            // second half is used up here, hence the extra step of i.
            AppendUtf8(out, 0x10000 + ((char32_t(c) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            out += '?';  // as the program's strings write a lone half
        } else {
            AppendUtf8(out, c);
        }
    }
    return out;
}

// Returns false when a 26th language begins: reading stops there.
bool LanguageFileReader::ReadLine8(std::string line, int& previousSection, int& previousId)
{
    size_t start = 0;
    while (start < line.size() && IsBlankOrControl(line[start]))
        ++start;
    line.erase(0, start);
    if (line.empty())
        return true;

    // Looked for before the quotes, so "/[" inside a text also starts a language;
    // CheckLanguageText refuses such texts for this reason.
    const size_t header = line.find("/[");
    if (header != std::string::npos) {
        if (m_lastLanguage + 1 >= TEXT_LANGUAGE_COUNT)
            return false;
        // 1-based: the name starts two after "/[" and is (last "]" or "/") - 4 long.
        const long last = std::max(LastOf(line, ']'), LastOf(line, '/')) + 1;
        // In "/[German]/" the last "/" is at index 9, so last is 10 and the length 6, which is
        // "German" from index 2.
        const size_t length = static_cast<size_t>(std::max(0L, last - 4));
        ++m_lastLanguage;
        Language8(m_lastLanguage, line.substr(header + 2, length));
        return true;
    }

    size_t end = line.size();
    while (end > 0 && IsBlankOrControl(line[end - 1]))
        --end;
    line.resize(end);
    const long first = static_cast<long>(line.find('"') == std::string::npos ? -1 : line.find('"'));
    const long lastQuote = LastOf(line, '"');
    // An empty text "" also ends here, so its table cell stays as it was and its id does not count
    // as a last id.
    if (first < 0 || lastQuote - first < 2)
        return true;  // a remark
    // Runs from the first quote to the last, so quotes within an 8-bit text are kept.
    const std::string text = line.substr(first + 1, lastQuote - first - 1);
    std::string number = line.substr(0, first);
    ChopBlanksAndTabs(number);
    // The last blank parts section and id: in "1      12" the split is at index 6, leaving "1"
    // once its blanks are chopped, and "12". A single number has no split and the line is skipped.
    const long split = std::max(LastOf(number, ' '), LastOf(number, '\t'));
    std::string sectionField = number.substr(0, static_cast<size_t>(std::max(0L, split)));
    ChopBlanksAndTabs(sectionField);
    int section = 0, id = 0;
    if (split < 0 || !ParseDecimal(sectionField, &section) ||
        !ParseDecimal(std::string_view(number).substr(split + 1), &id))
        return true;
    if (!InTable(section, id, m_lastLanguage))
        return true;

    // Reports a section when the next one begins: after text 40 of section 1, the first text of
    // section 2 causes LastTextId(1, 40). The section in which the file ends gets no such call.
    if (section != previousSection)
        LastTextId(previousSection, previousId);
    previousSection = section;
    previousId = id;
    Text8(section, id, m_lastLanguage, text);
    return true;
}

void LanguageFileReader::Read8(std::string_view data)
{
    int previousSection = 1, previousId = 0;
    for (const std::string& line : SplitLines8(data))
        if (!ReadLine8(line, previousSection, previousId))
            break;
}

// Returns false when a 26th language begins: reading stops there.
bool LanguageFileReader::ReadLine16(std::u16string line)
{
    while (!line.empty() && (line.back() == 10 || line.back() == 13))
        line.pop_back();
    // A byte order mark at the start would otherwise hide the "[" of the first header.
    const size_t examined = !line.empty() && line[0] == 0xFEFF ? 1 : 0;

    if (examined < line.size() && line[examined] == u'[') {
        if (m_lastLanguage + 1 >= TEXT_LANGUAGE_COUNT)
            return false;
        const std::u16string rest = line.substr(examined + 1);
        size_t end = rest.find(u']');
        if (end == std::u16string::npos)
            end = rest.find(u' ');
        const std::u16string name = end == std::u16string::npos ? rest : rest.substr(0, end);
        ++m_lastLanguage;
        // Both counters move together here and this one starts no higher, so the limit tested on
        // m_lastLanguage holds for it too.
        ++m_lastUtf16Language;
        Language16(m_lastLanguage, m_lastUtf16Language, name);
        return true;
    }

    const size_t n = line.size();
    size_t pos = 0;
    while (pos < n && !IsBlankOrTab(line[pos]))
        ++pos;
    const int section = DigitsValue(line, 0, pos);
    while (pos < n && IsBlankOrTab(line[pos]))
        ++pos;
    const size_t idStart = pos;
    // The id also ends at a quote, so 3 12"Text" works without a blank between them. With no id at
    // all the field is empty and counts as 0.
    while (pos < n && !IsBlankOrTab(line[pos]) && line[pos] != u'"')
        ++pos;
    const int id = DigitsValue(line, idStart, pos);
    if (section < 1 || section > 9)
        return true;
    const size_t open = line.find(u'"', pos);
    // The first quote after the opening one closes the text, unlike in the 8-bit file. An empty
    // text is passed on as such.
    const size_t close = open == std::u16string::npos ? open : line.find(u'"', open + 1);
    if (close == std::u16string::npos || !InTable(section, id, m_lastLanguage))
        return true;
    Text16(section, id, m_lastLanguage, line.substr(open + 1, close - open - 1));
    return true;
}

void LanguageFileReader::Read16(std::string_view data)
{
    // An odd last byte is left out, as it makes no full unit.
    const size_t units = data.size() / 2;
    std::u16string line;
    for (size_t i = 0; i < units; ++i) {
        const auto lo = static_cast<unsigned char>(data[2 * i]);
        const auto hi = static_cast<unsigned char>(data[2 * i + 1]);
        const auto c = static_cast<char16_t>(lo | (hi << 8));
        line += c;
        // The LF counts towards the 499 units. A longer line is handed on in parts, and each part
        // is parsed as a line of its own.
        if (c == 10 || line.size() >= kLine16Max) {
            if (!ReadLine16(line))
                return;
            line.clear();
        }
    }
    // The last line may lack its LF.
    if (!line.empty())
        ReadLine16(line);
}
