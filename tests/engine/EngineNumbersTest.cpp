// Unit conversions, the resolution reduction and the small number helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "EngineNumbers.h"
#include "EngineParams.h"
#include "Engine.h"

namespace {

// Fills the record as given and in reduced form. ComputeAxisScale comes last, because it gets just
// the axis number and has to find the values in the record.
void SetResolution(int axis, int32_t numerator, int32_t denominator)
{
    AxisRecord& r = ProcessEngine().AxisRecords[axis];
    r.Numerator = numerator;
    r.Denominator = denominator;
    ReduceFraction(numerator, denominator, &r.izaehler, &r.inenner);
    ComputeAxisScale(axis);
}

} // namespace

TEST(EngineNumbers, ReduceFraction)
{
    struct Case {
        int32_t a, b, ra, rb;
    };
    // 3600/360 has the common divisor 360 and gives 10/1, 400/300 gives 4/3; pairs without a
    // common divisor stay as they are.
    const Case cases[] = {{100, 100, 1, 1}, {400, 300, 4, 3}, {2, 3, 2, 3}, {7, 11, 7, 11},
                          {1000, 3, 1000, 3}, {3600, 360, 10, 1}};
    for (const Case& c : cases) {
        int32_t ra = 0, rb = 0;
        ReduceFraction(c.a, c.b, &ra, &rb);
        EXPECT_EQ(ra, c.ra) << c.a << "/" << c.b;
        EXPECT_EQ(rb, c.rb) << c.a << "/" << c.b;
    }
}

TEST(EngineNumbers, Conversions)
{
    struct Case {
        int32_t numerator, denominator;
        int32_t units, steps;        // UnitsToSteps(units)
        int32_t fromSteps, toUnits;  // StepsToUnits(fromSteps)
    };
    // Steps are units times numerator over denominator, rounded: at 2/3 one unit is 0.67 steps and
    // gives 1, and -1 gives -1. The way back drops the fraction: 3 steps are 4.5 units and give 4,
    // 1 step is 1.5 units and gives 1.
    const Case cases[] = {
        {100, 100, -3, -3, 7, 7},
        {2, 3, 1, 1, 1, 1},
        {2, 3, -1, -1, 3, 4},
        {400, 1, 10, 4000, 4000, 10},
        {1000, 3, 3, 1000, 1000, 3},
        {1000, 3, -3, -1000, 1001, 3},
    };
    for (const Case& c : cases) {
        SetResolution(0, c.numerator, c.denominator);
        EXPECT_EQ(UnitsToSteps(c.units, 0), c.steps) << c.numerator << "/" << c.denominator << " " << c.units;
        EXPECT_EQ(StepsToUnits(c.fromSteps, 0), c.toUnits) << c.numerator << "/" << c.denominator;
    }
    // The axis record outlives the test, so the resolution is put back for the tests that follow.
    SetResolution(0, 100, 100);
}

TEST(EngineNumbers, SplitFormAgreesAcrossTheSignedLimit)
{
    SetResolution(1, 3, 1000);   // 3 steps per 1000 units, far from exact
    SetResolution(1, 1000, 999);
    // Stops the test if the ratio counts as exact, since the comparisons below are meant for an
    // inexact one.
    ASSERT_EQ(ProcessEngine().AxisRecords[1].Exact, 0);
    const int32_t below = UnitsToSteps(7999999, 1);
    const int32_t at = UnitsToSteps(8000000, 1);
    // At 1000/999 the two results are about 8008007.007 and 8008008.008, one step apart; the
    // tolerance leaves room for rounding.
    EXPECT_NEAR(at - below, 1, 1);
    EXPECT_EQ(UnitsToSteps(-8000000, 1), -at);
    SetResolution(1, 100, 100);
}

TEST(EngineNumbers, HexHelpers)
{
    EXPECT_EQ(ParseHex("3FF"), 1023);
    // A character that is no hex digit counts as 0 but still takes a place: 1 * 16 + 0 = 16.
    EXPECT_EQ(ParseHex("1G"), 16);
    EXPECT_EQ(ParseHex("ab"), 171);
    // Values outside 0 to 15 give '0' on both sides of the range.
    EXPECT_EQ(HexDigitToChar(16), '0');
    EXPECT_EQ(HexDigitToChar(11), 'B');
    EXPECT_EQ(HexDigitToChar(-1), '0');
    EXPECT_EQ(IsHexDigit('f'), 1);
    EXPECT_EQ(IsHexDigit('g'), 0);
}

TEST(EngineNumbers, NextTokenSkipsEmptyFields)
{
    const char* source = "1,,X10,";
    // Works like strtok: a string starts a new search and a null pointer goes on with the last
    // one. The empty field and the trailing comma give no token.
    EXPECT_STREQ(NextToken(source), "1");
    EXPECT_STREQ(NextToken(nullptr), "X10");
    EXPECT_EQ(NextToken(nullptr), nullptr);
    EXPECT_STREQ(source, "1,,X10,") << "the caller's string stays";

    const std::string tooLong(150, 'A');
    // A token is cut at 99 characters, and the other 51 are dropped, not handed out as a next
    // token.
    EXPECT_EQ(std::strlen(NextToken(tooLong.c_str())), 99u);
    EXPECT_EQ(NextToken(nullptr), nullptr);
}
