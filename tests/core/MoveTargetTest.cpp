#include <gtest/gtest.h>

#include "core/MachineState.h"

// The views write the clicked point and the position move reads it: both names
// must reach the same storage, or a click would send the machine to a stale point.
TEST(MoveTarget, ClickTargetAndMovePointAreOneVariable)
{
    g_ClickTargetX = 12345;
    g_ClickTargetY = -678;
    EXPECT_EQ(g_MovePointX, 12345);
    EXPECT_EQ(g_MovePointY, -678);
    EXPECT_EQ(&g_ClickTargetX, &g_MovePointX);
    EXPECT_EQ(&g_ClickTargetY, &g_MovePointY);
    g_MovePointX = g_MovePointY = 0;
}
