// Trace of parameter changes made by the program itself.
#pragma once

#include <cstdint>

// One protocol-log line for a change of parameter record `index`; nothing
// while the protocol log is off.
void LogParameterChange(int index, int32_t oldValue, int32_t newValue);
