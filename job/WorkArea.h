// Before a start: does the job, placed as the run cursor will place it, stay
// inside the machine's travel and the workpiece? And the buttons that centre
// the job on the workpiece or scale it to fit.
#pragma once

#include <cstdint>

// 0 the job fits; else the first violated rule: 3 lift height, 6 rapid
// height, 2 travel X/Y, 1 workpiece X/Y, 5 travel Z, 4 workpiece Z.
int32_t CheckJobInWorkArea();
// Mode 1 centre, 2 scale to 90 %, 3 scale to 100 %: 0 done, 1 not possible.
int32_t FitJobToTable(int32_t mode);
