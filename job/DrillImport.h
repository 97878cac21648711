// Drill-data importer (formats 1 and 2): X/Y holes with tool changes between
// them, one statement per line. Format 1 reads coordinates as fixed-width
// digits whose trailing zeros may be left out, format 2 as plain integers.
// The pair itself (InitDrillImport / InterpretDrillFile) is in JobImport.h.
#pragma once

#include <cstdint>

// Longest line, blanks not counted, that is read; a longer one is skipped
// whole and logged rather than cut into pieces that would drill wrong holes.
constexpr int DRILL_LINE_MAX = 1000;

// Raw characters of one line kept for the import trace; a longer line is
// traced cut.
constexpr int DRILL_TRACE_MAX = DRILL_LINE_MAX + 200;

// What the file says about its numbers: units (METRIC, INCH, M71, M72), which
// zeros it leaves out (LZ: the leading ones are written, TZ: the trailing
// ones) and its digits (";FILE_FORMAT=3:3", "METRIC,TZ,000.000"). A file that
// says none of it is read as plain numbers in the data unit MA.
enum DrillUnits { UNITS_UNSTATED, UNITS_MM, UNITS_INCH };
enum DrillZeros { ZEROS_UNSTATED, ZEROS_LEADING_KEPT, ZEROS_TRAILING_KEPT };
struct DrillNumberFormat {
    DrillUnits units = UNITS_UNSTATED;
    DrillZeros zeros = ZEROS_UNSTATED;
    int integerDigits = -1, decimalDigits = -1;
    bool Stated() const
    {
        return units != UNITS_UNSTATED || zeros != ZEROS_UNSTATED || integerDigits >= 0;
    }
};

// The importer state of one import, owned by its context and handed to every
// step by reference.
struct DrillState {
    char line[DRILL_LINE_MAX];
    int len = 0;
    bool tooLong = false;
    bool hasTab = false;
    char trace[DRILL_TRACE_MAX];
    int traceLen = 0;
    bool tracing = false;
    bool fixedWidth = false;  // format 1
    int32_t physicalLine = 0;
    DrillNumberFormat format;
    double lastX = 0, lastY = 0;  // the last hole in data units, for stated formats
    uint8_t bodyActive = 0;       // after a "%" line, until M30
    int32_t lastHoleX = 0, lastHoleY = 0;  // the last hole, file units
    // The ways of making values under the current format already given to the
    // job's storage (bit 32 + k: digits times 10^k; bit 63: units alone).
    uint64_t scalesGiven = 0;
    // How a plain word's digits become a coordinate under the current format
    // and data unit: worked out when either changes, not for every word.
    struct DigitReading {
        static constexpr int64_t kNone = INT64_MIN;  // no P_MA has this value
        int64_t dataUnit = kNone;  // P_MA it was worked out for; kNone: not yet
        bool inch = false;
        bool leadingKept = false;
        int exponent = 0;          // leading zeros kept: minus the digit count
        double perMm = 0;
    } digitReading;
};

// Reads the next line (blanks left out) into the line buffer: 1 with a line,
// 0 at the end of the input.
int32_t ReadDrillLine(DrillState& d);

// The number of a coordinate or tool word as the format reads it: the point
// is dropped, then (format 1 coordinates, padFixedWidth) the text is filled
// with "0" to five characters, six with a leading "-"; an optional sign and
// the digits up to the first other character give the value, held to the
// 32-bit range.
int32_t DrillWordValue(const char* text, int length, bool padFixedWidth);
// The same before it is held to 32 bits (digits beyond 10^11 no longer count).
int64_t DrillWordNumber(const char* text, int length, bool padFixedWidth);
