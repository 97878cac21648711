// The controller's parameter memory: record i is its variable i + 1.
#pragma once

#include <cstdint>

// From record Sequencer().queueIndex on, sends the next record whose send flag is set as
// "#V<i+1>,<value>", clears the flag and goes to `next`. False when none is left.
bool SendNextFlaggedParameter(int32_t next);
