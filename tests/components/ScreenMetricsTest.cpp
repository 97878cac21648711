/*
 * Calls StoreScreenMetrics() first and then reads the values through TheScreenMetrics(), checking
 * that the virtual desktop and the primary screen have the same size and that the desktop starts
 * at 0, 0.
 */
#include <gtest/gtest.h>

#include "components/ScreenMetrics.h"
#include "core/ParamTable.h"

TEST(ScreenMetrics, ComeFromTheScreens)
{
    StoreScreenMetrics();
    // The offscreen platform has one screen: virtual and primary are the same.
    EXPECT_GT(TheScreenMetrics().values[SCREEN_VIRTUAL_WIDTH], 0);
    EXPECT_GT(TheScreenMetrics().values[SCREEN_VIRTUAL_HEIGHT], 0);
    EXPECT_EQ(TheScreenMetrics().values[SCREEN_PRIMARY_WIDTH], TheScreenMetrics().values[SCREEN_VIRTUAL_WIDTH]);
    EXPECT_EQ(TheScreenMetrics().values[SCREEN_PRIMARY_HEIGHT], TheScreenMetrics().values[SCREEN_VIRTUAL_HEIGHT]);
    EXPECT_EQ(TheScreenMetrics().values[SCREEN_VIRTUAL_LEFT], 0);
    EXPECT_EQ(TheScreenMetrics().values[SCREEN_VIRTUAL_TOP], 0);
}
