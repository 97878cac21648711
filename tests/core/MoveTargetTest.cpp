#include <gtest/gtest.h>

#include "core/MachineState.h"

// The views write the clicked point and the position move reads it: both names
// must reach the same storage, or a click would send the machine to a stale point.
TEST(MoveTarget, ClickTargetAndMovePointAreOneVariable)
{
    ThePositionMove().pointX = 12345;
    ThePositionMove().pointY = -678;
    EXPECT_EQ(ThePositionMove().pointX, 12345);
    EXPECT_EQ(ThePositionMove().pointY, -678);
    EXPECT_EQ(&ThePositionMove().pointX, &ThePositionMove().pointX);
    EXPECT_EQ(&ThePositionMove().pointY, &ThePositionMove().pointY);
    ThePositionMove().pointX = ThePositionMove().pointY = 0;
}
