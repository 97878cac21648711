// The one-pass reading of a coordinate line of a G-code program: the words
// nearly every line of a real program is made of, read straight from the text
// without the block assembly. Pure functions of the text, so that the lines
// may be read on another thread ahead of the interpreter (GcodeLinesAhead.h).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "ExactPow10.h"
#include "GcodeState.h"
#include "JobImport.h"

namespace ncscan {

// G numbers that only set a flag of the block; every other 0..99 is a motion code.
constexpr bool IsFlagGCode(int n)
{
    return n == 4 || n == 10 || (n >= 17 && n <= 21) || (n >= 40 && n <= 49)
        || (n >= 54 && n <= 59) || n == 70 || n == 71 || n == 90 || n == 91 || n == 98 || n == 99;
}

struct FlagGTable {
    bool flag[NC_G_FLAG_COUNT];
    constexpr FlagGTable() : flag()
    {
        for (int n = 0; n < NC_G_FLAG_COUNT; ++n) flag[n] = IsFlagGCode(n);
    }
};
inline constexpr FlagGTable kFlagG;

// The characters after a number that leave it to the general reading: more
// number characters, and '#' (1.#QNAN).
struct NumberGoesOnTable {
    bool c[256];
    constexpr NumberGoesOnTable() : c()
    {
        for (const char* p = "0123456789+-.,#"; *p; ++p) c[static_cast<unsigned char>(*p)] = true;
    }
};
inline constexpr NumberGoesOnTable kNumberGoesOn;

// Characters a number may open with as its sign: 1 for '+' and '-'.
struct SignTable {
    uint8_t length[256];
    constexpr SignTable() : length()
    {
        length[static_cast<unsigned char>('+')] = length[static_cast<unsigned char>('-')] = 1;
    }
};
inline constexpr SignTable kSign;

// The short plain number at `s` (a sign, up to 15 digits and a point): true with
// its value and `s` left on the character after it; false for every other
// text, which the general reading takes. The fraction is read four digits at a
// time: at least three bytes must be readable behind the text's end.
[[gnu::always_inline]] inline bool ReadShortNumber(const unsigned char*& s, double& value)
{
    const unsigned char first = *s;
    const bool negative = first == '-';
    s += kSign.length[first];
    const unsigned char* const start = s;
    uint64_t mantissa = 0;
    unsigned d;
    while ((d = unsigned(*s) - '0') < 10) {
        mantissa = mantissa * 10 + d;
        ++s;
    }
    int digits = int(s - start);
    int fraction = 0;
    if (*s == '.' || *s == ',') {
        const unsigned char* const fractionStart = ++s;
        // Four digits at a time while there are four (the block's slack lies behind
        // its terminator): the first in the lowest byte, all four 0..9 with no carry.
        bool ended = false;
        for (uint32_t four;;) {
            std::memcpy(&four, s, sizeof four);
            four ^= 0x30303030u;
            if ((four | (four + 0x76767676u)) & 0x80808080u) break;
            four = four * 10 + (four >> 8);
            mantissa = mantissa * 10000 + (four & 0xFF) * 100 + ((four >> 16) & 0xFF);
            s += 4;
            // Four decimals, as many programs write every number, end here.
            if (unsigned(*s) - '0' >= 10) {
                ended = true;
                break;
            }
        }
        while (!ended && (d = unsigned(*s) - '0') < 10) {
            mantissa = mantissa * 10 + d;
            ++s;
        }
        fraction = int(s - fractionStart);
        digits += fraction;
    }
    // Beyond 15 digits the mantissa may have wrapped; the general reading
    // decides, as it does for no digits and a number that runs into '#'.
    if (unsigned(digits - 1) >= 15 || kNumberGoesOn.c[*s]) return false;
    const double v = double(mantissa) / kExactPow10[fraction];
    value = negative ? -v : v;
    return true;
}

// The whole-number value of a word whose text ReadShortNumber took, as
// ReadNcIntWord reads it: the sign and the digits before the point, held to
// the 32-bit range; a ".1" after them (G90.1, M70.1) negates it.
inline int32_t ShortNumberWhole(const char* text)
{
    const bool negative = text[0] == '-';
    int i = negative || text[0] == '+' ? 1 : 0;
    int64_t value = 0;
    for (; text[i] >= '0' && text[i] <= '9'; ++i)
        if (value <= INT32_MAX) value = value * 10 + (text[i] - '0');
    int length = i;
    while ((text[length] >= '0' && text[length] <= '9') || text[length] == '+' || text[length] == '-'
           || text[length] == '.' || text[length] == ',')
        ++length;
    if (value > INT32_MAX) value = INT32_MAX;
    const int32_t result = static_cast<int32_t>(negative ? -value : value);
    for (int k = i; k + 1 < length; ++k)
        if (text[k] == '.' && text[k + 1] == '1') return -result;
    return result;
}

// The letters of `letters` as bits, 'A' bit 0.
constexpr uint32_t LetterBits(const char* letters)
{
    uint32_t bits = 0;
    for (; *letters; ++letters) bits |= uint32_t(1) << (*letters - 'A');
    return bits;
}

// The words a coordinate line is made of, read straight from the text: the
// axes, the centre words and the radius, a motion code, a feed and a line number.
constexpr uint32_t kDirectLetters = LetterBits("XYZIJKRFGN");
constexpr uint32_t kDirectValueLetters = LetterBits("XYZIJKR");
// The letters whose values a read line carries, in the order of their bits.
constexpr uint32_t kDirectStoredLetters = LetterBits("FIJKRXYZ");

// What one coordinate line holds: its letters, the motion code (-1: none),
// the feed's whole number and the values of the letters that carry one.
struct NcDirectLine {
    uint32_t present = 0;
    int32_t motion = -1;
    int32_t feedInt = 0;
    double value[26];
};

// Nearly every line of a real program holds only such words, each once, with
// plain numbers, parted by blanks: " X3.2040 Z-0.1539", "G1 X1 Y2 F300". Such a
// line at `begin` (at least three bytes readable behind its line feed) is read
// here in one pass over its characters. Returns the characters before its line
// feed; -1, with `line` of no use, for any other text, which the general
// reading takes, and for a line of more characters than a block holds.
[[gnu::always_inline]] inline int32_t ScanDirectNcLine(const char* begin, NcDirectLine& line)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(begin);
    uint32_t present = 0;
    const unsigned char* feedText = nullptr;
    int32_t motion = -1;
    for (;;) {
        const unsigned char c = *p;
        if (c == ' ') {
            ++p;
            continue;
        }
        if (c == '\n') break;
        // Upper and lower case alike; every other character leaves the line
        // to the general way.
        const unsigned letter = unsigned(c | 0x20) - 'a';
        if (letter >= 26) return -1;
        const uint32_t bit = uint32_t(1) << letter;
        if ((present & bit) || !(kDirectLetters & bit)) return -1;
        present |= bit;
        const unsigned char* const number = ++p;
        if (bit & kDirectValueLetters) {
            if (!ReadShortNumber(p, line.value[letter])) return -1;
            // A word this far out is checked the general way.
            if (!(std::fabs(line.value[letter]) <= IMPORT_COORDINATE_LIMIT_MM / 26.0)) return -1;
        } else if (letter == 'F' - 'A') {
            if (!ReadShortNumber(p, line.value[letter])) return -1;
            feedText = number;
        } else {
            // G and N: digits alone; G only a motion code. Fifteen digits
            // fit 64 bits; a longer word goes the general way.
            int64_t n = 0;
            for (; unsigned(*p) - '0' < 10 && p - number < 15; ++p) n = n * 10 + (*p - '0');
            if (p == number || kNumberGoesOn.c[*p]) return -1;
            if (letter == 'G' - 'A') {
                if (n >= NC_G_FLAG_COUNT || n == 53 || kFlagG.flag[n]) return -1;
                motion = int32_t(n);
            }
        }
    }
    const int32_t length = int32_t(reinterpret_cast<const char*>(p) - begin);
    if (length >= NC_BLOCK_SIZE) return -1;
    line.present = present;
    line.motion = motion;
    if (feedText) line.feedInt = ShortNumberWhole(reinterpret_cast<const char*>(feedText));
    return length;
}

}  // namespace ncscan
