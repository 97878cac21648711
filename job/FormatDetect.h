// Chooses the data format (SP) and, for some formats, the data unit (MA) of a
// job file from its first lines; nothing beyond the first megabyte is read.
//
// Each format's record names its detector (DataFormats.h); the detectors are
// asked in the order of their ranks and the first that claims the file wins.
#pragma once

#include <cstdio>

#include "DataFormats.h"


// Looks at the file named `path` (the job file name). Does nothing when
// parameter AI is 0 (TheDataFormatSelection().active := -1) or the file cannot be opened.
void DetectDataFormat(const char* path);

// The format the content of `path` suggests, without touching any parameter
// (-1 when the file cannot be read).
int SuggestDataFormat(const char* path);

// What detectors see of a file: the counts over its first 50 lines (upper
// case, comments cut, blank and escape lines passed over) and the head itself
// (at most a megabyte; a detector that reads it rewinds it first).
struct FormatCounters {
    int own = 0, m71 = 0, m72 = 0, p1000 = 0, p3000 = 0, hpgl = 0, zWords = 0, zz1 = 0;
    int gWords = 0, ncLetters = 0, drillLetters = 0, vector = 0, keyword = 0, dxfGroups = 0,
        dxfSections = 0;
};
struct FormatEvidence {
    const char* path;
    FormatCounters counts;
    FILE* head;
    // The file opens with a drill header (M48, tool definitions, % or M95):
    // the letter counts do not decide it.
    bool drillHeader = false;
};

// One line of the head of at most 99 characters including its line feed
// (zero bytes read as blanks, CR LF as LF); false at the end.
constexpr int FORMAT_DETECT_LINE_MAX = 100;
bool ReadDetectionLine(FILE* f, char* line);

// The detectors of the built-in formats.
bool DetectDataFile(const FormatEvidence& e, FormatDetection& d);
bool DetectDxf(const FormatEvidence& e, FormatDetection& d);
bool DetectKeywordNc(const FormatEvidence& e, FormatDetection& d);
bool DetectVector(const FormatEvidence& e, FormatDetection& d);
bool DetectHpgl(const FormatEvidence& e, FormatDetection& d);
bool DetectHpglZ3(const FormatEvidence& e, FormatDetection& d);
bool DetectHpglZdu(const FormatEvidence& e, FormatDetection& d);
bool DetectNc(const FormatEvidence& e, FormatDetection& d);
bool DetectDrillLeadingZeros(const FormatEvidence& e, FormatDetection& d);
bool DetectDrill(const FormatEvidence& e, FormatDetection& d);
