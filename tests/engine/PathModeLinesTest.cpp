// Axis fields of move lines: read completely, then applied.
#include <gtest/gtest.h>

#include "EngineParams.h"
#include "PathModeLines.h"

namespace {

TEST(PathModeLinesTest, AbsoluteAndRelativeFields)
{
    // Micrometres are steps with the axes as a fresh engine has them, whatever
    // an earlier test of the process set up.
    RestoreEngineParamDefaults();
    PathAxisField fields[PATH_MAX_FIELDS];
    int n = -1;
    ASSERT_EQ(ReadPathAxisFields("X1000,y-500", fields, &n), 0);
    ASSERT_EQ(n, 2);
    int32_t steps[4] = {200, 300, 0, 0}, units[4] = {200, 300, 0, 0}, delta[4];
    ApplyPathAxisFields(fields, n, true, steps, units, delta);
    EXPECT_EQ(delta[0], 800);
    EXPECT_EQ(delta[1], -500);
    EXPECT_EQ(steps[0], 1000);
    EXPECT_EQ(units[1], -200);
    EXPECT_EQ(delta[2], 0);
}

TEST(PathModeLinesTest, AxisGivenTwiceMovesByItsLastDelta)
{
    PathAxisField fields[PATH_MAX_FIELDS];
    int n = 0;
    ASSERT_EQ(ReadPathAxisFields("x10,x5", fields, &n), 0);
    int32_t steps[4] = {}, units[4] = {}, delta[4];
    ApplyPathAxisFields(fields, n, false, steps, units, delta);
    EXPECT_EQ(delta[0], 5);
    EXPECT_EQ(steps[0], 15);
}

TEST(PathModeLinesTest, BadFieldRejectsTheWholeLine)
{
    PathAxisField fields[PATH_MAX_FIELDS];
    int n = -1;
    for (const char* line : {"X10,W5", "Q1", "X1,,Y2,A3"}) {
        EXPECT_EQ(ReadPathAxisFields(line, fields, &n), 12) << line;
        EXPECT_EQ(n, 0);
    }
    EXPECT_EQ(ReadPathAxisFields("X1,,Y2", fields, &n), 0);
    EXPECT_EQ(n, 2);
}

} // namespace
