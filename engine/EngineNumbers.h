// Conversions between axis steps and user units, and the small number helpers the
// interpreters share.
#pragma once

#include <cstdint>

int32_t StepsToUnits(int32_t steps, int axis);
int32_t UnitsToSteps(int32_t units, int axis);
char HexDigitToChar(int n);
int IsHexDigit(char c);
// Comma tokenizer over a private copy: a string starts it, null continues.
char* NextToken(const char* s);
int32_t ParseHex(const char* s);
// Named apart from the host's HexToInt: both are linked into one program.
int32_t EngineHexToInt(const char* s);
