// Conversions between axis steps and user units, and the small number helpers the
// interpreters share.
#pragma once

#include <cstdint>

int32_t StepsToUnits(int32_t steps, int axis);
int32_t UnitsToSteps(int32_t units, int axis);

// One axis's commanded target: its position in units and in steps, and the move
// from the current step count to it.
struct AxisTarget {
    int32_t units;
    int32_t steps;
    int32_t delta;
};
// False when the engine cannot hold the target: a position beyond 32 bits in
// units or in steps, or a move whose step count, with the axis's backlash, does
// not fit 31 bits (the generator counts its magnitude).
bool TargetInUnits(int64_t units, int axis, int32_t currentSteps, AxisTarget* target);
bool TargetInSteps(int64_t steps, int axis, int32_t currentSteps, AxisTarget* target);
char HexDigitToChar(int n);
int IsHexDigit(char c);
// Comma tokenizer over a private copy: a string starts it, null continues.
char* NextToken(const char* s);
int32_t ParseHex(const char* s);
// Named apart from the host's HexToInt: both are linked into one program.
int32_t EngineHexToInt(const char* s);

constexpr int TOKEN_BUFFER = 100;
