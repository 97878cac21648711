/*
 * Checks the rotary axis value computed from the parameter table and the way the collet buttons
 * follow the spindle. Both helpers write their result into the shared TheColletButtons(), which
 * the tests set up first and read back after each call.
 */
#include <gtest/gtest.h>

#include "ParamTable.h"
#include "UiHelpers.h"
#include "FakeViews.h"

TEST(UiHelpers, RotaryCircumference)
{
    ResetParamTable();
    TheColletButtons().rotaryAxisValue = 0;
    UpdateRotaryCircumference(); // UR clear: nothing to compute
    EXPECT_EQ(TheColletButtons().rotaryAxisValue, 1000);

    ParamTable[P_UR].value = 1;
    // With x4an at 1000 the nonzero rows follow π × rarad / 360, rounded: 360000 gives 3141.59,
    // hence 3142.
    struct Case { int32_t rarad, x4an, want; } cases[] = {
        {100000, 1000, 873},   // 872.66 rounds up
        {360000, 1000, 3142},  // π × 1000
        {0, 1000, 1000},       // 0 is never sent
        {114592, 1000, 1000},  // 999.99.. + 0.5 truncates to 1000
    };
    for (const Case& c : cases) {
        ParamTable[P_RARAD].value = c.rarad;
        ParamTable[P_X4AN].value = c.x4an;
        UpdateRotaryCircumference();
        EXPECT_EQ(TheColletButtons().rotaryAxisValue, c.want) << c.rarad;
    }
    ResetParamTable();
}

TEST(UiHelpers, ColletButtonsFollowTheSpindle)
{
    int repaints = 0;
    // The hook captures nothing and reaches the local count through this static pointer, which
    // must be set before the first sync.
    static int* counter;
    counter = &repaints;
    TestViews().on.ColletButtonsSynced = [] { ++*counter; };
    TheColletButtons().main = {true, false};
    TheColletButtons().toolSelect = {true, false};

    SyncColletButtonsFrom(true, false, false);
    EXPECT_TRUE(TheColletButtons().main.down);
    EXPECT_FALSE(TheColletButtons().toolSelect.down); // window closed: untouched
    SyncColletButtonsFrom(true, false, true);
    EXPECT_TRUE(TheColletButtons().toolSelect.down);
    SyncColletButtonsFrom(true, true, true);
    EXPECT_FALSE(TheColletButtons().main.down);
    EXPECT_FALSE(TheColletButtons().toolSelect.down);
    EXPECT_EQ(repaints, 3);

    // Neither of the next two calls may repaint, so the count stays at 3.
    SyncColletButtonsFrom(false, false, true); // link offline: no change
    TheColletButtons().main.enabled = false;
    SyncColletButtonsFrom(true, false, true); // button disabled: no change
    EXPECT_FALSE(TheColletButtons().main.down);
    EXPECT_EQ(repaints, 3);
    // The views outlive this test, while the counter points at a local variable; the hook must go
    // before the test returns.
    TestViews().on.ColletButtonsSynced = nullptr;
}
