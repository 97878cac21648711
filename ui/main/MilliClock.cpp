/*
 * Measures elapsed whole milliseconds against a base time that the first caller fixes.
 */
#include "MilliClock.h"

#include <chrono>

int64_t GetMilliClock()
{
    using Clock = std::chrono::steady_clock;
    static const Clock::time_point base = Clock::now();
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - base).count();
}
