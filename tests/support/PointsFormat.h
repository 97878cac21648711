// A data format of the tests' own, registered at run time to follow a new
// format's whole path: "DUMMY JOB" first, then one "x y" point in millimetres
// a line, each a cut from the one before.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

#include "job/FormatDetect.h"
#include "job/JobImport.h"
#include "job/JobReader.h"
#include "job/JobRecorder.h"

inline bool DetectPointsFormat(const FormatEvidence& e, FormatDetection& d)
{
    std::rewind(e.head);
    char line[FORMAT_DETECT_LINE_MAX];
    if (!ReadDetectionLine(e.head, line) || std::strncmp(line, "DUMMY JOB", 9) != 0)
        return false;
    d.ma = 3;
    return true;
}

inline void InitPointsFormat(ImportContext&) { InitImportCommon(); }

inline int32_t InterpretPointsFormat(ImportContext&)
{
    std::string line;
    char c;
    while ((c = GetJobChar()) != 0 && c != '\n')
        line += c;
    if (line.empty() && c == 0) {
        RecordPenUp();
        return FinishImport();
    }
    LogImportStatement(line.c_str());
    if (line.rfind("DUMMY", 0) == 0)
        return 1;
    double x = 0, y = 0;
    if (std::sscanf(line.c_str(), "%lf %lf", &x, &y) != 2) {
        ImportError(9, 0, line.c_str());
        return 0;
    }
    RecordPenDown();
    RecordMove2D(x * 1000, y * 1000);
    return 1;
}
