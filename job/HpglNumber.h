// The number scan both HP-GL token readers share: a number token is a run of
// digits, signs and points; its usual form, an optional sign and digits, is
// valued on the way so that the reader need not look at it again.
#pragma once

#include <cstdint>

struct HpglNumberScan {
    const char* end;   // the first character after the number text
    uint64_t value;    // the leading digits' value; wraps past 19 digits
    int digits;        // leading digits after the sign
    bool negative;
    bool plain;        // nothing but the sign and those digits
};

struct HpglNumberChars {
    bool number[256];
    constexpr HpglNumberChars() : number()
    {
        for (const char* p = "0123456789-+."; *p; ++p)
            number[static_cast<uint8_t>(*p)] = true;
    }
};
inline constexpr HpglNumberChars kHpglNumberChars;

// `p` stands on the number's first character (a digit, sign or point).
inline HpglNumberScan ScanHpglNumber(const char* p)
{
    HpglNumberScan n;
    n.negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    const char* const digitsFrom = p;
    uint64_t v = 0;
    while (*p >= '0' && *p <= '9')
        v = v * 10 + uint64_t(*p++ - '0');
    n.value = v;
    n.digits = static_cast<int>(p - digitsFrom);
    const char* const digitsEnd = p;
    while (kHpglNumberChars.number[static_cast<uint8_t>(*p)])
        ++p;
    n.end = p;
    n.plain = p == digitsEnd;
    return n;
}
