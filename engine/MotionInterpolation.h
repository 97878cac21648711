// Relative moves of up to four axes become ramped step entries: backlash, leading
// axis, speed and ramp preparation, and the integer step distribution.
#pragma once

#include <cstdint>

              // larger X/Y count of the path-length factor

void FahreRelativ(int32_t* dx, int32_t* dy, int32_t* dz, int32_t* du, uint8_t newMove);
void PrepareSpeedAndRamps(int speedIndex, int leadAxis);
int PathLengthFactor(int32_t a, int32_t b);
// The fixed ramp shapes 1-3 and the loaded table 4: entry i, 0 counting as 1.
int RampShapeEntry(int table, int i);

enum class GeneratorKind { Two, Three, Four };

// The state of the move being emitted, kept between cycles.
struct Generator {
    GeneratorKind kind = GeneratorKind::Two;
    int ranks = 2;
    int32_t count[4] = {};
    uint8_t pattern[4] = {};
    int32_t* delta[4] = {};
    int32_t increment[4] = {};
    int32_t error[4] = {};
    int32_t emitted = 0;
    int32_t length = 0;
};
