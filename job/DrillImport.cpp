// Drill-data importer: every hole becomes a lifted move to it, a pen down and
// a pen up at the same point, so the job run drills it and travels lifted.
#include "DrillImport.h"

#include <cstdio>

#include "JobImport.h"
#include "JobModel.h"
#include "JobReader.h"
#include "JobRecorder.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"

uint8_t g_DrillBodyActive = 0;
int32_t g_DrillLastX = 0, g_DrillLastY = 0;

namespace {

constexpr int32_t kAbsentTool = -999;
constexpr int32_t kAbsentCoordinate = -999999;
// Raw characters of one line kept for the import trace; a longer line is
// traced cut.
constexpr int kTraceMax = DRILL_LINE_MAX + 200;
// Digits beyond this no longer change a value that is held to 32 bits anyway.
constexpr int64_t kValueCap = 100000000000LL;

struct DrillState {
    char line[DRILL_LINE_MAX];
    int len = 0;
    bool tooLong = false;
    bool hasTab = false;
    char trace[kTraceMax];
    int traceLen = 0;
    bool tracing = false;
    bool fixedWidth = false;  // format 1
    int32_t physicalLine = 0;
};
DrillState d;

struct NumberChars {
    bool c[256];
    constexpr NumberChars() : c()
    {
        for (const char* p = "0123456789-+."; *p; ++p)
            c[static_cast<uint8_t>(*p)] = true;
    }
};
constexpr NumberChars kNumberChar;

void TraceDrillLine()
{
    if (d.tracing && g_ImportLog) {
        ++g_ImportLineNumber;
        const bool cut = d.traceLen > 0 && d.trace[d.traceLen - 1] != '\n';
        std::fprintf(g_ImportLog, "%-6d %.*s%s", g_ImportLineNumber, d.traceLen, d.trace,
                     cut ? "\n" : "");
    }
    d.traceLen = 0;
}

void RemoveTabs()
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
    return TruncToInt32(static_cast<double>(negative ? -v : v));
}

int32_t ReadDrillLine()
{
    d.len = 0;
    d.tooLong = false;
    d.hasTab = false;
    for (;;) {
        const char c = GetJobChar();
        if (c == 0)
            return 0;  // an unfinished line is dropped
        if (d.tracing && d.traceLen < kTraceMax)
            d.trace[d.traceLen++] = c;
        if (c == ' ')
            continue;
        if (c == '\n') {
            ++d.physicalLine;
            return 1;
        }
        if (c == '\t')
            d.hasTab = true;
        if (d.len < DRILL_LINE_MAX)
            d.line[d.len++] = c;
        else
            d.tooLong = true;
    }
}

void InitDrillImport()
{
    d.len = d.traceLen = 0;
    d.tooLong = d.hasTab = false;
    d.physicalLine = 0;
    d.fixedWidth = Param(P_SP) == DATA_FORMAT_DRILL_LZ;
    g_DrillBodyActive = 0;
    g_DrillLastX = g_DrillLastY = 0;
    InitImportCommon();
    d.tracing = g_ImportLog != nullptr;
    ParamTable[P_DJ].value = 1;
}

int32_t InterpretDrillFile()
{
    if (!ReadDrillLine())
        return FinishImport();
    TraceDrillLine();

    const char* p = d.line;
    const char* end = d.line + d.len;
    if (!g_DrillBodyActive) {
        if (p == end || *p != '%')
            return 1;  // header
        while (p < end && *p == '%')
            ++p;
        g_DrillBodyActive = 1;
    }
    if (d.hasTab) {
        const int skipped = static_cast<int>(p - d.line);
        RemoveTabs();
        p = d.line + (skipped < d.len ? skipped : d.len);
        end = d.line + d.len;
    }
    if (end - p >= 3 && (p[0] == 'M' || p[0] == 'm') && p[1] == '3' && p[2] == '0') {
        g_DrillBodyActive = 0;
        return 1;
    }
    if (d.tooLong) {
        ProtocolLogF("Drill data: line %d longer than %d characters, skipped", d.physicalLine,
                     DRILL_LINE_MAX);
        return 1;
    }

    // Words T, X and Y; any other character voids the whole line.
    bool has[3] = {false, false, false};
    int32_t value[3] = {0, 0, 0};
    while (p < end) {
        int which;
        switch (*p++) {
        case 'T': case 't': which = 0; break;
        case 'X': case 'x': which = 1; break;
        case 'Y': case 'y': which = 2; break;
        default: return 1;
        }
        const char* start = p;
        while (p < end && kNumberChar.c[static_cast<uint8_t>(*p)])
            ++p;
        value[which] = DrillWordValue(start, static_cast<int>(p - start),
                                      which != 0 && d.fixedWidth);
        has[which] = true;
    }
    if (has[0] && value[0] != kAbsentTool)
        RecordToolSelect(value[0]);
    const bool hasX = has[1] && value[1] != kAbsentCoordinate;
    const bool hasY = has[2] && value[2] != kAbsentCoordinate;
    if (!hasX && !hasY)
        return 1;
    if (hasX)
        g_DrillLastX = value[1];
    if (hasY)
        g_DrillLastY = value[2];
    RecordMove2D(g_DrillLastX, g_DrillLastY);
    RecordPenDown();
    RecordPenUp();
    return 1;
}
