/*
 * Reads numbers from text through std::from_chars and a hand-written digit loop, neither of which
 * depends on the locale. The two parsers work on a copy of the caller's pointer and move it only
 * on success; ReadTextNumberPrefix wraps the first for zero-terminated text.
 */
#include "TextNumber.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <system_error>

namespace {
inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

bool ParseTextNumber(const char*& p, const char* end, double& value)
{
    const char* q = p;
    bool negative = false;
    // The sign is taken by hand because from_chars does not accept a leading plus.
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    // from_chars would also take "inf" and "nan": only digits or a point
    // followed by a digit begin a number.
    if (q >= end || !(IsDigit(*q) || (*q == '.' && q + 1 < end && IsDigit(q[1]))))
        return false;
    double v = 0;
    const auto r = std::from_chars(q, end, v, std::chars_format::general);
    if (r.ec == std::errc::invalid_argument)
        return false;
    if (r.ec == std::errc::result_out_of_range) {
        // Too large or too small: tell them apart by the exponent's sign.
        bool tiny = false;
        for (const char* e = q; e < r.ptr; ++e)
            if ((*e == 'e' || *e == 'E') && e + 1 < r.ptr && e[1] == '-')
                tiny = true;
        // from_chars leaves `v` untouched when out of range, so it is set here: 1e-400 gives 0,
        // 1e400 infinity.
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    value = negative ? -v : v;
    p = r.ptr;
    return true;
}

bool ParseTextInteger(const char*& p, const char* end, int32_t& value)
{
    const char* q = p;
    bool negative = false;
    if (q < end && (*q == '+' || *q == '-')) {
        negative = *q == '-';
        ++q;
    }
    if (q >= end || !IsDigit(*q))
        return false;
    int64_t v = 0;
    // Stops adding once the limit is reached, which keeps the 64-bit sum from overflowing, but
    // still consumes the remaining digits.
    for (; q < end && IsDigit(*q); ++q)
        if (v < INT32_MAX)
            v = v * 10 + (*q - '0');
    if (v > INT32_MAX)
        v = INT32_MAX;
    value = static_cast<int32_t>(negative ? -v : v);
    p = q;
    return true;
}

double ReadTextNumberPrefix(const char* text)
{
    while (*text == ' ' || (*text >= '\t' && *text <= '\r'))
        ++text;
    const char* p = text;
    double v;
    return ParseTextNumber(p, text + std::strlen(text), v) ? v : 0.0;
}
