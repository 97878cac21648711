// The start-up check's fixed query list and how its answers are read.
#pragma once

#include <cstdint>

// The answer to `query` (one of the fixed queries, without CR) from the last
// check; "" when it has none.
const char* CheckAnswer(const char* query);

// "&ZX" → "ZX,<value>": the number after the first comma. False without one.
bool SettingValue(const char* query, int32_t* value);
// "&M" → "M<value>": the number after the first `letter`.
bool LetterValue(const char* query, char letter, int32_t* value);
// "&I221" → port, bit and inversion; unassigned answers hold ",000h,0,0".
bool SignalAssigned(const char* query);
// "&C495" → "C495,<value>": the character right after the comma, or 0 when
// the answer does not hold "C495,".
char ConfigDigit(int number);
// The text after the first comma of the "&C<number>" answer, or null.
const char* ConfigText(int number);
// "@Q248" → "@Q248,<digit>": the digit, or 0 without a comma.
char ImmediateDigit(const char* query);
// "@V4" → "...V<value>": false without a V.
bool IdentityValue(const char* query, int32_t* value);
