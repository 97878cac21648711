// Importer of the program's own data format. With the laser switched by the
// moves (UL and AUTOLASGX), lifted moves switch output 3 off and lines switch
// it on, so the beam follows the pen.
#include "DataFileImport.h"
#include "ImportContext.h"

#include "JobImport.h"
#include "JobModel.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "core/ParamTable.h"
#include "core/Units.h"
#include "ImportHost.h"

namespace {

constexpr int32_t kLaserSwitch = 3;
constexpr int64_t kValueCap = 100000000000LL;

inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool LaserFollowsMoves() { return Param(P_UL) != 0 && Param(P_AUTOLASGX) != 0; }

void LaserSwitch(int32_t n)
{
    if (LaserFollowsMoves())
        RecordSwitch(n);
}

void LiftPen()
{
    if (!IsPenUp())
        RecordPenUp();
}

} // namespace

namespace {
int64_t DataFileNumber(const char* p)
{
    bool negative = false;
    if (*p == '-' || *p == '+')
        negative = *p++ == '-';
    int64_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < kValueCap)
            v = v * 10 + (*p - '0');
    return negative ? -v : v;
}

// A value token the reader takes as a number: a sign, digits and at most a
// point with more digits, which the integer reading leaves out (1.5 is 1).
// Anything else (nan, 1e308, 1.#QNAN, x12) is no number of this format.
bool IsDataFileNumber(const char* p)
{
    if (*p == '-' || *p == '+')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    while (*p >= '0' && *p <= '9')
        ++p;
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p) {
        }
    return *p == 0 || IsBlank(*p);
}
} // namespace

int32_t DataFileValue(const char* p)
{
    return TruncToInt32(static_cast<double>(DataFileNumber(p)));
}

void TraceDataFileLine(DataFileState& d)
{
    if (d.tracing && d.traceLen > 0) {
        const int len = d.trace[d.traceLen - 1] == '\n' ? d.traceLen - 1 : d.traceLen;
        LogImportStatement(d.trace, len);
    }
    d.traceLen = 0;
}

int32_t ReadDataFileLine(DataFileState& d)
{
    d.len = 0;
    d.tooLong = false;
    for (;;) {
        const char c = GetJobChar();
        if (c == 0) {
            if (d.traceLen > 0)
                TraceDataFileLine(d);
            return 0;
        }
        if (d.tracing && d.traceLen < DATA_FILE_TRACE_MAX)
            d.trace[d.traceLen++] = c;
        if (c == '\n') {
            ++d.physicalLine;
            TraceDataFileLine(d);
            if (d.len > 0 && d.line[0] == '*') {
                d.len = 0;
                d.tooLong = false;
                continue;  // comment
            }
            d.line[d.len] = 0;
            return 1;
        }
        if (d.len < DATA_FILE_LINE_MAX)
            d.line[d.len++] = c;
        else
            d.tooLong = true;
    }
}

void InitDataFileImport(ImportContext& ctx)
{
    DataFileState& d = ctx.dataFile;
    d.len = d.traceLen = 0;
    d.tooLong = false;
    d.physicalLine = 0;
    InitImportCommon();
    d.tracing = ctx.importLog != nullptr;
}

int32_t InterpretDataFile(ImportContext& ctx)
{
    DataFileState& d = ctx.dataFile;
    if (!ReadDataFileLine(d)) {
        LiftPen();
        return FinishImport();
    }
    const char kind = d.line[0];
    if (kind != 'T' && kind != 'M' && kind != 'L' && kind != 'D')
        return 1;
    if (d.tooLong) {
        ImportLogF("Data file: line %d longer than %d characters, skipped", d.physicalLine,
                     DATA_FILE_LINE_MAX);
        return 1;
    }

    // Token 1 is the kind; tokens 2 to 5 are the values, of which a T line
    // uses the first and the others two; the rest are not read.
    int32_t v[4] = {0, 0, 0, 0};
    const char* p = d.line;
    while (*p && !IsBlank(*p))
        ++p;
    const bool coordinates = kind != 'T';
    const int used = coordinates ? 2 : 1;
    for (int32_t& value : v) {
        while (IsBlank(*p))
            ++p;
        const bool needed = &value < v + used;
        if (!*p) {
            // The program writes every value a line uses: one left out is
            // no 0 but a line cut short.
            if (needed) {
                ReportUnreadableNumber(std::string_view(d.line, size_t(d.len)), d.physicalLine);
                return 1;
            }
            break;
        }
        if (needed && !IsDataFileNumber(p)) {
            const char* tokenEnd = p;
            while (*tokenEnd && !IsBlank(*tokenEnd))
                ++tokenEnd;
            ReportUnreadableNumber(std::string_view(p, size_t(tokenEnd - p)), d.physicalLine);
            return 1;
        }
        const int64_t number = DataFileNumber(p);
        // A coordinate the job cannot hold is not quietly made another one.
        if (coordinates && &value < v + 2 && (number > INT32_MAX || number < -INT32_MAX)) {
            ReportImportCoordinate(static_cast<double>(number) / DataUnitsPerMm(),
                                   &value == v ? "X" : "Y", d.physicalLine);
            return 1;
        }
        value = TruncToInt32(static_cast<double>(number));
        while (*p && !IsBlank(*p))
            ++p;
    }

    switch (kind) {
    case 'T':
        LiftPen();
        RecordToolSelect(v[0]);
        break;
    case 'M':
        LaserSwitch(-kLaserSwitch);
        LiftPen();
        RecordMove2D(v[0], v[1]);
        break;
    case 'L':
        if (IsPenUp())
            RecordPenDown();
        LaserSwitch(kLaserSwitch);
        RecordMove2D(v[0], v[1]);
        break;
    case 'D':
        SetImportParam(P_DJ, 1, false);
        LaserSwitch(-kLaserSwitch);
        LiftPen();
        RecordMove2D(v[0], v[1]);
        LaserSwitch(kLaserSwitch);
        RecordPenDown();
        RecordPenUp();
        LaserSwitch(-kLaserSwitch);
        break;
    }
    return 1;
}
