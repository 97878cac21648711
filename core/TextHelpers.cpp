/*
 * Edits C strings in place and checks or converts short texts, with two small file queries at the
 * end. The editing functions measure the string first and leave an empty text or an index out of
 * range as it is.
 */
#include "TextHelpers.h"

#include <cstring>

void ChopLastChar(char* s)
{
    const size_t n = std::strlen(s);
    if (n > 0)
        s[n - 1] = '\0';
}

void ChopLineEnd(char* s)
{
    const size_t n = std::strlen(s);
    // Only one character goes: "ab\r\n" becomes "ab\r", so a CR LF pair takes two calls.
    if (n > 0 && (s[n - 1] == '\n' || s[n - 1] == '\r'))
        s[n - 1] = '\0';
}

void DeleteCharAt(char* s, int i)
{
    const int n = static_cast<int>(std::strlen(s));
    if (i < 0 || i >= n)
        return;
    std::memmove(s + i, s + i + 1, static_cast<size_t>(n - i)); // terminator included
}

void InsertCharAt(char* s, int i, char c)
{
    const int n = static_cast<int>(std::strlen(s));
    if (i < 0 || i > n)
        return;
    // Moves the tail with its terminator, so the buffer needs length + 2 bytes; memmove is
    // required because the ranges overlap.
    std::memmove(s + i + 1, s + i, static_cast<size_t>(n - i + 1));
    s[i] = c;
}

static bool IsBlank(char c) { return c == ' ' || c == '\t'; }

void RemoveBlanks(char* s)
{
    // The write position never passes the read position, so one buffer serves both.
    char* out = s;
    for (const char* in = s; *in; ++in)
        if (!IsBlank(*in))
            *out++ = *in;
    *out = '\0';
}

void TrimRightBlanks(char* s)
{
    size_t n = std::strlen(s);
    while (n > 0 && IsBlank(s[n - 1]))
        s[--n] = '\0';
}

static bool AllOf(const char* s, const char* extra)
{
    // Checks characters, not their order: "1-2" passes both tests.
    for (; *s; ++s)
        if (!(*s >= '0' && *s <= '9') && !std::strchr(extra, *s))
            return false;
    return true;
}

bool IsNumberText(const char* s) { return AllOf(s, "-+."); }
bool IsIntegerText(const char* s) { return AllOf(s, "-+"); }

int HexCharToInt(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 0;
}

uint32_t HexToInt(const char* text)
{
    uint32_t v = 0;
    // Unsigned arithmetic drops the high digits: "123456789" gives 0x23456789.
    for (; *text; ++text)
        v = v * 16u + static_cast<uint32_t>(HexCharToInt(*text));
    return v;
}

bool FileReadable(const char* path)
{
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::fclose(f);
    return true;
}

// The indicator is set only once a read has hit the end, not by merely standing there.
bool FileAtEof(std::FILE* stream) { return std::feof(stream) != 0; }
