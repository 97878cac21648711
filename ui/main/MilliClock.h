// The millisecond clock of the main tick: 0 at the first call, never falling
// back (a steady clock, so neither a new month nor a change of the system time
// moves it). The main tick stores it in TheProtocolLog().msClock.
#pragma once

#include <cstdint>

int64_t GetMilliClock();
