// Values and requests of the neighbouring sequences (macro executor, tool
// change, stopwatch) that the job run starts or reads, held
// here until those sequences exist: a macro is never running, the stopwatch
// never runs.
#include <cstdint>

#include "sequences/jobrun/JobRunState.h"

int32_t g_WerkzeugRequest = 0;
int32_t g_MacroLinesSent = 0;
int32_t g_ProbePreviousZeroZ = 0;
int32_t g_ProbeLiftZ = 0;
bool g_THCSwitchedOn = false;
bool g_StopwatchRunning = false;

void StopwatchCommand(int command)
{
    if (!g_StopwatchRunning)
        return;
    (void)command;
}
