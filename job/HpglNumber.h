// The number scan both HP-GL token readers share: a number token is a run of
// digits, signs and points; its usual form, an optional sign and digits, is
// valued on the way so that the reader need not look at it again.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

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

// The value of the first `count` (1 to 8) characters of `w`, eight characters
// of text as they lie in memory, each a digit: all of them at once, pairs,
// then fours, then the eight, as leading zeros in front of the digits.
inline uint64_t EightDigitsValue(uint64_t w, int count)
{
    uint64_t d = (w & 0x0F0F0F0F0F0F0F0Full) << (64 - 8 * count);
    d = (d * 2561) >> 8;
    d = ((d & 0x00FF00FF00FF00FFull) * 6553601) >> 16;
    return ((d & 0x0000FFFF0000FFFFull) * 42949672960001ull) >> 32;
}

// How many of the eight characters of `w` (as they lie in memory) are digits
// before the first that is none. A byte is a digit when its high half is 3
// and stays 3 with 6 added; a carry out of a byte that is no digit only
// reaches bytes past it.
inline int LeadingDigits(uint64_t w)
{
    constexpr uint64_t kHigh = 0xF0F0F0F0F0F0F0F0ull;
    constexpr uint64_t kThrees = 0x3030303030303030ull;
    constexpr uint64_t kSixes = 0x0606060606060606ull;
    const uint64_t notDigit = ((w & kHigh) ^ kThrees) | (((w + kSixes) & kHigh) ^ kThrees);
    return notDigit ? __builtin_ctzll(notDigit) >> 3 : 8;
}

// `p` stands on the number's first character (a digit, sign or point).
// `readableEnd`, when given, bounds the buffer p lies in: up to eight digits
// are then taken at once wherever eight bytes can be read.
inline HpglNumberScan ScanHpglNumber(const char* p, const char* readableEnd = nullptr)
{
    HpglNumberScan n;
    n.negative = *p == '-';
    if (*p == '-' || *p == '+')
        ++p;
    const char* const digitsFrom = p;
    uint64_t v = 0;
    bool more = true;  // digits may follow
    if constexpr (std::endian::native == std::endian::little) {
        if (readableEnd && readableEnd - p >= 8) {
            uint64_t w;
            std::memcpy(&w, p, sizeof w);
            const int count = LeadingDigits(w);
            if (count > 0)
                v = EightDigitsValue(w, count);
            p += count;
            more = count == 8;
        }
    }
    // Past eight digits (or without the bound) one at a time; the value wraps
    // as it would have taken every digit this way.
    if (more)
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
