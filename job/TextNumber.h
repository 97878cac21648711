// Locale-independent reading of the decimal numbers in job text lines.
#pragma once

#include <cstdint>

// Reads a decimal floating-point number at p (optional sign, digits with an
// optional point and fraction, optional exponent), stopping at the first
// character that does not belong to it. On success sets `value`, moves p past
// the number and returns true; p stays when no number starts there. Names
// such as "inf" or "nan" and hexadecimal forms are not numbers. A value too
// large for a double reads as an infinity, one too small as 0.
bool ParseTextNumber(const char*& p, const char* end, double& value);

// Reads an optional sign and decimal digits at p like ParseTextNumber; the
// value saturates at +/-2147483647 (so it can always be negated). Returns
// false, p unchanged, when no digit follows the sign.
bool ParseTextInteger(const char*& p, const char* end, int32_t& value);

// strtod's value of `text` as the C locale reads it, whatever locale the
// program runs in (a German one would stop at the point): blanks skipped, then
// the longest number ParseTextNumber takes, 0 when there is none (hexadecimal,
// "inf" and "nan" forms included).
double ReadTextNumberPrefix(const char* text);
