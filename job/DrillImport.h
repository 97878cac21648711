// Drill-data importer (formats 1 and 2): X/Y holes with tool changes between
// them, one statement per line. Format 1 reads coordinates as fixed-width
// digits whose trailing zeros may be left out, format 2 as plain integers.
// The pair itself (InitDrillImport / InterpretDrillFile) is in JobImport.h.
#pragma once

#include <cstdint>

// Longest line, blanks not counted, that is read; a longer one is skipped
// whole and logged rather than cut into pieces that would drill wrong holes.
constexpr int DRILL_LINE_MAX = 1000;

extern uint8_t g_DrillBodyActive;           // after a "%" line, until M30
extern int32_t g_DrillLastX, g_DrillLastY;  // the last hole, file units

// Reads the next line (blanks left out) into the line buffer: 1 with a line,
// 0 at the end of the input.
int32_t ReadDrillLine();

// The number of a coordinate or tool word as the format reads it: the point
// is dropped, then (format 1 coordinates, padFixedWidth) the text is filled
// with "0" to five characters, six with a leading "-"; an optional sign and
// the digits up to the first other character give the value, held to the
// 32-bit range.
int32_t DrillWordValue(const char* text, int length, bool padFixedWidth);
// The same before it is held to 32 bits (digits beyond 10^11 no longer count).
int64_t DrillWordNumber(const char* text, int length, bool padFixedWidth);
