// Values and requests of the neighbouring sequence (the stopwatch)
// that the job run starts or reads, held here until those sequences exist:
// the stopwatch never runs.
#include <cstdint>

#include "sequences/jobrun/JobRunState.h"

bool g_StopwatchRunning = false;

void StopwatchCommand(int command)
{
    if (!g_StopwatchRunning)
        return;
    (void)command;
}
