// The tool in the spindle. The job run changes it as it fetches and puts back
// tools (RunSpindleTool(), sequences/jobrun/JobRun.h); everyone else reads it here.
#pragma once

#include <cstdint>

struct SpindleTool {
    int32_t currentTool = 0;  // 0: none
};
// The tool in this program's spindle, for reading.
const SpindleTool& TheSpindleTool();
