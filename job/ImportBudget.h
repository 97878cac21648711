// The bounds that keep one statement or one drawing from expanding without
// end: elements DXF inserts may make, segments one arc is cut into. A build may
// narrow them all at once through KORVANT_ELEMENT_BUDGET (the fuzz build does,
// so that an input that reaches a bound costs milliseconds, not seconds); the
// program's own build keeps these values.
#pragma once

#include <cstdint>

#ifndef KORVANT_ELEMENT_BUDGET
#define KORVANT_ELEMENT_BUDGET 4000000
#endif

// Elements (and entities) one drawing's inserts may make: with 32 bytes an
// element, 128 MB.
constexpr int64_t IMPORT_ELEMENT_BUDGET = KORVANT_ELEMENT_BUDGET;
static_assert(IMPORT_ELEMENT_BUDGET >= 1000, "an element budget below any real job");

// Scales a bound set for the full budget to the budget of this build.
constexpr int64_t ScaledToElementBudget(int64_t bound)
{
    return bound * IMPORT_ELEMENT_BUDGET / 4000000;
}

// Segments one arc or circle is cut into at most, however long its sweep or
// short its chord: 2^20 in the program's build.
constexpr int64_t IMPORT_ARC_SEGMENT_CAP = ScaledToElementBudget(int64_t(1) << 20);
