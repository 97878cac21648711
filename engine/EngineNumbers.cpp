#include "EngineNumbers.h"

#include <cstring>

#include "EngineParams.h"

namespace {

constexpr int TOKEN_BUFFER = 100;
char g_TokenBuffer[TOKEN_BUFFER + 1];
char* g_TokenCursor = g_TokenBuffer;

// The split form: each base-256 digit of the ratio adds its rounded share.
uint32_t UnsignedUnitsToSteps(uint32_t units, const AxisRecord& r)
{
    uint32_t v = (units * static_cast<uint32_t>(r.Frac1) + 64u) >> 8;
    if (r.Frac2 > 1)
        v += (units * static_cast<uint32_t>(r.Frac2) + 16384u) >> 16;
    if (r.Frac3 > 1)
        v += (units * static_cast<uint32_t>(r.Frac3) + 4194304u) >> 24;
    return v;
}

int32_t Wrap(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

} // namespace

int32_t StepsToUnits(int32_t steps, int axis)
{
    const AxisRecord& r = AxisRecords[axis];
    if (r.Exact)
        return r.izaehler ? Wrap(int64_t{steps} * r.inenner) / r.izaehler : steps;
    int32_t v = Wrap(int64_t{steps} * r.DenScaled) / r.NumScaled;
    if (r.DenRemainder != 0)
        v += Wrap(int64_t{steps} * r.DenRemainder + r.HalfNum) / r.NumFull;
    return v;
}

int32_t UnitsToSteps(int32_t units, int axis)
{
    const AxisRecord& r = AxisRecords[axis];
    if (r.Exact) {
        if (r.inenner == 0)
            return units;
        const int32_t h = r.inenner >> 1;
        const int32_t product = Wrap(int64_t{units} * r.izaehler);
        return (units >= 0 ? Wrap(int64_t{product} + h) : Wrap(int64_t{product} - h)) / r.inenner;
    }
    if (units > -8000000 && units < 8000000) {
        int32_t v = (units * r.Frac1 + 64) >> 8;
        if (r.Frac2 > 1)
            v += (units * r.Frac2 + 16384) >> 16;
        if (r.Frac3 > 1)
            v += (units * r.Frac3 + 4194304) >> 24;
        return v;
    }
    if (units >= 8000000)
        return static_cast<int32_t>(UnsignedUnitsToSteps(static_cast<uint32_t>(units), r));
    return -static_cast<int32_t>(UnsignedUnitsToSteps(0u - static_cast<uint32_t>(units), r));
}

char HexDigitToChar(int n)
{
    if (n >= 0 && n <= 9)
        return static_cast<char>('0' + n);
    if (n >= 10 && n <= 15)
        return static_cast<char>('A' + n - 10);
    return '0';
}

int IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ? 1 : 0;
}

char* NextToken(const char* s)
{
    if (s) {
        std::memset(g_TokenBuffer, 0, sizeof g_TokenBuffer);
        std::strncpy(g_TokenBuffer, s, TOKEN_BUFFER - 1);
        g_TokenCursor = g_TokenBuffer;
    } else if (g_TokenCursor < g_TokenBuffer + TOKEN_BUFFER) {
        ++g_TokenCursor;
    }
    while (*g_TokenCursor == ',')
        ++g_TokenCursor;
    if (*g_TokenCursor == 0)
        return nullptr;
    char* start = g_TokenCursor;
    while (*g_TokenCursor && *g_TokenCursor != ',')
        ++g_TokenCursor;
    *g_TokenCursor = 0;
    return start;
}

int32_t ParseHex(const char* s)
{
    uint32_t v = 0;
    for (; s && *s; ++s) {
        v *= 16u;
        const char c = *s;
        if (c >= '0' && c <= '9')
            v += static_cast<uint32_t>(c - '0');
        else if (c >= 'A' && c <= 'F')
            v += static_cast<uint32_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f')
            v += static_cast<uint32_t>(c - 'a' + 10);
    }
    return static_cast<int32_t>(v);
}

int32_t EngineHexToInt(const char* s) { return ParseHex(s); }
