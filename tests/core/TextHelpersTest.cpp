/*
 * Checks the in-place string edits, the number and hex readers and the file probes against tables
 * of inputs and expected results. The edits change a char buffer, so Apply gives each one a
 * writable copy and returns the outcome as a std::string for the table to compare.
 */
#include <gtest/gtest.h>

#include <string>

#include "TextHelpers.h"

namespace {
// Applies an in-place helper to a copy with room to grow.
template <typename F> std::string Apply(const char* s, F f)
{
    // One edit inserts a character, so the buffer must be larger than the text; snprintf cuts
    // input at 63 characters.
    char buf[64] = {};
    std::snprintf(buf, sizeof buf, "%s", s);
    f(buf);
    return buf;
}
} // namespace

TEST(TextHelpers, InPlaceEdits)
{
    // ChopLineEnd takes off a single character, so "line\r\n" keeps its \r. For "abc", index 3 is
    // a valid insert position but not a deletable one; positions outside the range leave the text
    // alone.
    struct Case { std::string got; const char* want; } cases[] = {
        {Apply("abc", ChopLastChar), "ab"},
        {Apply("", ChopLastChar), ""},
        {Apply("line\r\n", ChopLineEnd), "line\r"},
        {Apply("line\r", ChopLineEnd), "line"},
        {Apply("line", ChopLineEnd), "line"},
        {Apply("", ChopLineEnd), ""},
        {Apply("abc", [](char* s) { DeleteCharAt(s, 1); }), "ac"},
        {Apply("abc", [](char* s) { DeleteCharAt(s, 3); }), "abc"},
        {Apply("abc", [](char* s) { DeleteCharAt(s, -1); }), "abc"},
        {Apply("abc", [](char* s) { InsertCharAt(s, 0, 'x'); }), "xabc"},
        {Apply("abc", [](char* s) { InsertCharAt(s, 3, 'x'); }), "abcx"},
        {Apply("abc", [](char* s) { InsertCharAt(s, 4, 'x'); }), "abc"},
        {Apply(" 1 2\t3 ", RemoveBlanks), "123"},
        {Apply("a b \t ", TrimRightBlanks), "a b"},
        {Apply("   ", TrimRightBlanks), ""},
        {Apply("", TrimRightBlanks), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(TextHelpers, NumberTexts)
{
    // The check looks at which characters occur, not at their arrangement: "1.2.3", "+-" and the
    // empty text pass, so true does not promise a convertible number.
    struct Case { const char* s; bool number, integer; } cases[] = {
        {"123", true, true}, {"-12", true, true}, {"1.2.3", true, false}, {"+-", true, true},
        {"", true, true},    {"1e5", false, false}, {"1,5", false, false}, {"1.5", true, false},
        {" 1", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsNumberText(c.s), c.number) << c.s;
        EXPECT_EQ(IsIntegerText(c.s), c.integer) << c.s;
    }
}

TEST(TextHelpers, Hexadecimal)
{
    // A character that is no hex digit still takes up a place with value 0: "1G" is 1 * 16 + 0 =
    // 16. With nine digits only the low 32 bits remain.
    struct Case { const char* s; uint32_t v; } cases[] = {
        {"1F", 31}, {"1f", 31}, {"1G", 16}, {"1 2", 0x102}, {"0378", 0x378}, {"FFFF", 65535},
        {"1F\r", 31 * 16}, {"", 0}, {"123456789", 0x23456789},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexToInt(c.s), c.v) << c.s;
    EXPECT_EQ(HexCharToInt('a'), 10);
    EXPECT_EQ(HexCharToInt('F'), 15);
    EXPECT_EQ(HexCharToInt('9'), 9);
    EXPECT_EQ(HexCharToInt('g'), 0);
}

TEST(TextHelpers, Files)
{
    EXPECT_FALSE(FileReadable("/nonexistent/korvant/file"));
    std::FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    EXPECT_FALSE(FileAtEof(f));
    // Even an empty file reports its end only after a read has run into it.
    std::fgetc(f);
    EXPECT_TRUE(FileAtEof(f));
    std::fclose(f);
}
