// Importer of the program's own data format (format 9): per tool, lifted
// moves (M), lines with the tool down (L) and drill points (D) in integer
// file units, one record per line; lines starting with "*" are comments.
// The pair itself (InitDataFileImport / InterpretDataFile) is in JobImport.h.
#pragma once

#include <cstdint>

// Longest record line that is read; a longer one is skipped whole and logged
// rather than cut into pieces that would record wrong moves.
constexpr int DATA_FILE_LINE_MAX = 1000;
// Raw characters of one line kept for the import trace; a longer line is
// traced cut.
constexpr int DATA_FILE_TRACE_MAX = DATA_FILE_LINE_MAX + 200;

// The importer's line and trace (ImportContext::dataFile; set up by init).
struct DataFileState {
    char line[DATA_FILE_LINE_MAX + 1];
    int len = 0;
    bool tooLong = false;
    char trace[DATA_FILE_TRACE_MAX];
    int traceLen = 0;
    bool tracing = false;
    int32_t physicalLine = 0;
};

// Reads the next record line into the line buffer, passing over comment
// lines: 1 with a line, 0 at the end of the input.
int32_t ReadDataFileLine(DataFileState& d);
// Writes the raw characters of the line just read to the import trace
// ("%05d  %s") while it is on, and empties them.
void TraceDataFileLine(DataFileState& d);
// A value field: optional sign and the digits up to the first other
// character, held to the 32-bit range; no digits read as 0.
int32_t DataFileValue(const char* text);
