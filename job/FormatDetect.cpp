#include "FormatDetect.h"
#include "ImportContext.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <algorithm>
#include <vector>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ImportHost.h"
#include "JobImport.h"
#include "core/ParamTable.h"


namespace {
constexpr int kLineMax = FORMAT_DETECT_LINE_MAX;  // 99 characters and the terminating zero
constexpr int kScoredLines = 50;
} // namespace

// Zero bytes become blanks and a CR before the line feed is dropped
// (text-mode reading).
bool ReadDetectionLine(FILE* f, char* line)
{
    int n = 0;
    int c = 0;
    while (n < kLineMax - 1 && (c = std::getc(f)) != EOF) {
        line[n++] = c == 0 ? ' ' : static_cast<char>(c);
        if (c == '\n')
            break;
    }
    if (n >= 2 && line[n - 1] == '\n' && line[n - 2] == '\r') {
        line[n - 2] = '\n';
        --n;
    }
    line[n] = 0;
    return n > 0;
}

namespace {
bool ReadLine(FILE* f, char* line) { return ReadDetectionLine(f, line); }

// Cuts the line at its first '(' or, when there is none, its first '['.
void CutComment(char* line, bool keepEscaped)
{
    char* p = std::strchr(line, '(');
    if (!p)
        p = std::strchr(line, '[');
    if (!p)
        return;
    if (keepEscaped && p - line >= 2 && p[-2] == 27)
        return;
    *p = 0;
}

bool EndsWith(const char* path, const char* ext)
{
    const size_t n = std::strlen(path), e = std::strlen(ext);
    if (n < e)
        return false;
    for (size_t i = 0; i < e; ++i)
        if (std::toupper(static_cast<unsigned char>(path[n - e + i])) != ext[i])
            return false;
    return true;
}

// Detection looks at the head of the file only: a drill file decides on its
// leading zeros within its first megabyte, and a file without end (a device,
// a pipe) or of gigabytes must not keep the loader waiting.
constexpr size_t kDetectHeadBytes = 1 << 20;

// The head of a regular file as a stream, read as the detection asks for it
// (a few lines mostly, one block of the stream's buffer) and never past
// kDetectHeadBytes, without ever blocking.
class HeadStream {
public:
    // False when the file is no regular file or cannot be opened.
    bool Open(const char* path)
    {
        const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return false;
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            return false;
        }
        // The head as long as the file was when it was opened (the whole
        // head where the system reports no size: such a file may still have some).
        const size_t size = size_t(std::max<off_t>(st.st_size, 0));
        m_fd = fd;
        m_limit = off_t(size > 0 ? std::min(size, kDetectHeadBytes) : kDetectHeadBytes);
        const cookie_io_functions_t io{&HeadStream::Read, nullptr, &HeadStream::Seek, nullptr};
        m_file = ::fopencookie(this, "r", io);
        return m_file != nullptr;
    }
    ~HeadStream()
    {
        if (m_file)
            std::fclose(m_file);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FILE* get() const { return m_file; }

private:
    static ssize_t Read(void* cookie, char* buf, size_t size)
    {
        auto* h = static_cast<HeadStream*>(cookie);
        size_t want = size_t(std::max<off_t>(h->m_limit - h->m_pos, 0));
        want = std::min(want, size);
        size_t got = 0;
        while (got < want) {
            const ssize_t n = ::pread(h->m_fd, buf + got, want - got, h->m_pos + off_t(got));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        h->m_pos += off_t(got);
        return ssize_t(got);
    }
    static int Seek(void* cookie, off64_t* offset, int whence)
    {
        auto* h = static_cast<HeadStream*>(cookie);
        off_t base = 0;
        if (whence == SEEK_CUR)
            base = h->m_pos;
        else if (whence == SEEK_END)
            base = h->m_limit;
        else if (whence != SEEK_SET)
            return -1;
        const off_t to = base + off_t(*offset);
        if (to < 0)
            return -1;
        h->m_pos = std::min(to, h->m_limit);
        *offset = h->m_pos;
        return 0;
    }

    int m_fd = -1;
    off_t m_pos = 0;
    off_t m_limit = 0;
    FILE* m_file = nullptr;
};

// Opens the head of `path`; a PostScript file with a binary header is read
// from behind that header.
bool OpenForDetection(const char* path, bool& postscript, HeadStream& stream)
{
    postscript = EndsWith(path, "AI") || EndsWith(path, "PS");
    if (!stream.Open(path))
        return false;
    if (!postscript)
        return true;
    FILE* f = stream.get();
    const int first = std::getc(f);
    if (first == '!' || first == '%' || first == 'P') {
        std::rewind(f);
        return true;
    }
    // A binary header: read over it and go on from there.
    for (int i = 0; i < 31 && std::getc(f) != EOF; ++i) {}
    return true;
}

using Counters = FormatCounters;

bool Has(const char* line, const char* s) { return std::strstr(line, s) != nullptr; }

bool HasAny(const char* line, std::initializer_list<const char*> list)
{
    for (const char* s : list)
        if (Has(line, s))
            return true;
    return false;
}

void ScoreLine(const char* l, Counters& c)
{
    const size_t len = std::strlen(l);
    auto at = [&](size_t i) { return i < len ? l[i] : '\0'; };
    if (Has(l, "KORVANT DATA"))
        c.own += 10;
    for (const char* p : {"T ", "M ", "L ", "D "})
        if (std::strncmp(l, p, 2) == 0)
            ++c.own;
    c.m71 += Has(l, "M71");
    c.m72 += Has(l, "M72");
    c.p1000 += Has(l, "%1000");
    c.p3000 += Has(l, "%3000");
    for (const char* p : {"PA", "PU", "PD", "SP", "PR", "SC", "IN", "PW", "IP"})
        c.hpgl += Has(l, p);
    if (Has(l, "ZZ1")) {
        ++c.hpgl;
        ++c.zWords;
        ++c.zz1;
    }
    for (const char* p : {"ZD", "ZU"})
        if (Has(l, p)) {
            ++c.hpgl;
            ++c.zWords;
        }
    for (const char* p : {"G00", "G01", "G02", "G03", "G04", "G17", "G18", "G19", "G91", "G0 ",
                          "G1 ", "G2 ", "G3 ", "G4 ", "G0X", "G0Y", "G0Z", "G1X", "G1Y", "G1Z"})
        if (Has(l, p)) {
            ++c.gWords;
            ++c.ncLetters;
        }
    if (Has(l, "G90")) {
        ++c.gWords;
        ++c.ncLetters;
        ++c.drillLetters;
    }
    for (const char* p : {"N", "Z"})
        c.ncLetters += Has(l, p);
    for (const char* p : {"M", "%", "X", "Y", "T"})
        if (Has(l, p)) {
            ++c.ncLetters;
            ++c.drillLetters;
        }
    c.vector += Has(l, "ADOBE");
    for (const char* p : {"MOVEABS", "MOVEREL", "FASTVEL", "FASTABS", "FASTREL"})
        c.keyword += Has(l, p);
    for (const char* p : {"SECTION", "HEADER"})
        c.dxfSections += Has(l, p);
    c.dxfGroups += HasAny(l, {"  0", "  2", "  9"}) && at(3) == '\n';
    c.dxfGroups += HasAny(l, {"   0", "   2", "   9"}) && at(4) == '\n';
    c.dxfGroups += HasAny(l, {" 0 ", " 2 ", " 9 "}) && at(3) == '\n';
    c.dxfGroups += HasAny(l, {" 0", " 2", " 9"}) && at(2) == '\n';
    for (const char* p : {"0\n", "2\n", "9\n"})
        c.dxfGroups += std::strcmp(l, p) == 0;
}

bool PassedOver(const char* l)
{
    if (l[0] == 0 || l[0] == 27 || l[0] == '@')
        return true;
    return l[0] == ';' && l[1] != 'I' && (l[1] == 0 || l[2] != 'N');
}

// Coordinates of a keyword-NC file written with a decimal point are millimetres.
void ScanKeywordUnits(FILE* f, double& linear, double& rotary)
{
    std::rewind(f);
    char line[kLineMax];
    while (ReadLine(f, line)) {
        if (char* semi = std::strchr(line, ';'))
            *semi = 0;
        char* p = std::strchr(line, 'X');
        if (!p)
            p = std::strchr(line, 'Y');
        if (!p)
            p = std::strchr(line, 'Z');
        if (!p)
            continue;
        const size_t word = std::strcspn(p, " \n");
        if (std::memchr(p, '.', word)) {
            linear = 1000.0;
            rotary = 3600.0;
            return;
        }
    }
}

// Drill data with leading zeros (X012500) against data with decimals.
bool HasLeadingZeros(FILE* f)
{
    std::rewind(f);
    char line[kLineMax];
    auto leadingZero = [](const char* p) {
        if (!p)
            return false;
        ++p;
        if (*p == '-')
            ++p;
        return p[0] == '0' && std::isdigit(static_cast<unsigned char>(p[1]));
    };
    while (ReadLine(f, line)) {
        if (leadingZero(std::strchr(line, 'X')) || leadingZero(std::strchr(line, 'Y')))
            return true;
    }
    return false;
}

// The line as a header statement: blanks and the line end dropped, upper case.
std::string HeaderStatement(const char* line)
{
    std::string s;
    for (const char* p = line; *p; ++p)
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            s += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return s;
}

// An X or Y followed by a number: the line moves somewhere.
bool HoldsCoordinate(const std::string& s)
{
    for (size_t i = 0; i + 1 < s.size(); ++i) {
        const char c = s[i + 1];
        if ((s[i] == 'X' || s[i] == 'Y') &&
            (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.'))
            return true;
    }
    return false;
}

// A tool definition of a drill header: T, the tool's number, then its values
// as letters with numbers, the diameter C among them (T1C0.800, T01F00S00C0.2).
bool DefinesDrillTool(const std::string& s)
{
    if (s.size() < 4 || s[0] != 'T' || !std::isdigit(static_cast<unsigned char>(s[1])))
        return false;
    bool diameter = false;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+')
            continue;
        if (c < 'A' || c > 'Z')
            return false;
        const char next = i + 1 < s.size() ? s[i + 1] : '\0';
        if (c == 'C' && (std::isdigit(static_cast<unsigned char>(next)) || next == '.'))
            diameter = true;
    }
    return diameter;
}

// Whether the file opens with the header that PCB programs write before their
// holes: M48 before any coordinate (only a few set-up codes such as G90 or M72
// may stand before it), then tool definitions up to the header's end, % or
// M95. Such a file is drill data whatever its letters score: its header words
// (the N and Z of INCH,TZ, a G90 in the body) would otherwise count for G-code.
bool OpensWithDrillHeader(FILE* f)
{
    std::rewind(f);
    char line[kLineMax];
    bool header = false, tools = false;
    int before = 0;
    while (ReadLine(f, line)) {
        const std::string s = HeaderStatement(line);
        if (s.empty() || s[0] == ';')
            continue;
        if (!header) {
            if (s == "M48")
                header = true;
            else if (HoldsCoordinate(s) || ++before > kScoredLines)
                return false;
            continue;
        }
        if (s == "%" || s == "M95")
            return tools;
        if (HoldsCoordinate(s))
            return false;
        tools = tools || DefinesDrillTool(s);
    }
    return false;
}

// The drill formats' data unit from their M71/M72 and %1000/%3000 marks.
void DrillUnit(const Counters& c, FormatDetection& d)
{
    if (Param(P_NOAMDRL))
        return;
    if (c.p1000)
        d.ma = 2;
    else if (c.p3000 || c.m71)
        d.ma = 3;
    else if (c.m72)
        d.ma = 5;
}

// HP-GL words outnumber both the drill and the NC letters.
bool HpglFamily(const FormatEvidence& e, FormatDetection& d)
{
    const Counters& c = e.counts;
    if (e.drillHeader || !(c.hpgl > c.drillLetters && c.hpgl > c.ncLetters))
        return false;
    if (!Param(P_NOAMHP))
        d.ma = 1;
    return true;
}

FormatDetection Analyse(const char* path)
{
    FormatDetection d;
    bool postscript = false;
    HeadStream stream;
    if (!OpenForDetection(path, postscript, stream))
        return d;
    FILE* f = stream.get();
    FormatEvidence evidence{path, {}, f, false};
    Counters& c = evidence.counts;
    char line[kLineMax];
    if (!ReadLine(f, line))
        line[0] = 0;
    CutComment(line, !postscript);
    bool more = true;
    for (int scored = 0; scored < kScoredLines && more;) {
        if (!PassedOver(line)) {
            for (char* p = line; *p; ++p)
                *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
            ScoreLine(line, c);
            ++scored;
        }
        more = ReadLine(f, line);
        CutComment(line, false);
    }
    evidence.drillHeader = OpensWithDrillHeader(f);

    std::vector<const DataFormatRecord*> order;
    for (const DataFormatRecord& r : DataFormats())
        order.push_back(&r);
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return a->detectRank < b->detectRank;
    });
    for (const DataFormatRecord* r : order) {
        FormatDetection claim;
        if (r->detect(evidence, claim)) {
            claim.format = r->number;
            return claim;
        }
    }
    return d;
}
} // namespace

bool DetectDataFile(const FormatEvidence& e, FormatDetection& d)
{
    if (e.counts.own < 11)
        return false;
    d.ma = 3;
    return true;
}

bool DetectDxf(const FormatEvidence& e, FormatDetection& d)
{
    if (!(e.counts.dxfGroups >= 3 && e.counts.dxfSections >= 1))
        return false;
    d.ncWindowOff = true;
    return true;
}

bool DetectKeywordNc(const FormatEvidence& e, FormatDetection& d)
{
    if (e.counts.keyword < 1)
        return false;
    double linear = 1.0, rotary = 3.6;
    ScanKeywordUnits(e.head, linear, rotary);
    d.apply = [linear, rotary] {
        CurrentImport().keywordLinearFactor = linear;
        CurrentImport().keywordRotaryFactor = rotary;
    };
    return true;
}

bool DetectVector(const FormatEvidence& e, FormatDetection& d)
{
    if (e.counts.vector < 1)
        return false;
    d.ncWindowOff = true;
    return true;
}

bool DetectHpgl(const FormatEvidence& e, FormatDetection& d)
{
    return e.counts.zWords == 0 && HpglFamily(e, d);
}

bool DetectHpglZ3(const FormatEvidence& e, FormatDetection& d)
{
    return e.counts.zWords != 0 && e.counts.zz1 > 0 && HpglFamily(e, d);
}

bool DetectHpglZdu(const FormatEvidence& e, FormatDetection& d)
{
    return e.counts.zWords != 0 && e.counts.zz1 == 0 && HpglFamily(e, d);
}

bool DetectNc(const FormatEvidence& e, FormatDetection&)
{
    return !e.drillHeader && e.counts.ncLetters > e.counts.drillLetters && e.counts.gWords >= 1;
}

bool DetectDrillLeadingZeros(const FormatEvidence& e, FormatDetection& d)
{
    if (!HasLeadingZeros(e.head))
        return false;
    DrillUnit(e.counts, d);
    return true;
}

// What no other format claimed is drill data.
bool DetectDrill(const FormatEvidence& e, FormatDetection& d)
{
    DrillUnit(e.counts, d);
    return true;
}

int SuggestDataFormat(const char* path) { return path ? Analyse(path).format : -1; }

void DetectDataFormat(const char* path)
{
    if (!path || !*path || Param(P_AI) == 0) {
        TheDataFormatSelection().active = -1;
        return;
    }
    const FormatDetection d = Analyse(path);
    if (d.format < 0)
        return;
    if (d.apply)
        d.apply();
    SetDataFormat(d.format);
    if (d.ma >= 0 && d.ma != Param(P_MA)) {
        ImportHostSetParameter(P_MA, d.ma, true);
    }
    if (d.ncWindowOff)
        ImportHostSetParameter(P_NCFENSTER, 0, false);
}
