/*
 * Checks the traffic between the current zero point and the stored work offsets in both
 * directions, then its display and its sending to the controller. A test writes integers straight
 * into ParamTable, calls one core function and compares the parameters, the protocol lines or what
 * the view hooks received. Parameters hold thousandths of the doubles that the views get. Offsets
 * are counted from zero, so index 2 means the P_N3 parameters.
 */
#include <gtest/gtest.h>

#include <vector>

#include "CoreFixture.h"
#include "MachineState.h"
#include "WorkOffsets.h"
#include "ZeroPoint.h"
#include "CommandRequest.h"

using WorkOffsets = CoreTest;

TEST_F(WorkOffsets, StoreTakesTheCurrentZeroPointIntoTheOffset)
{
    ParamTable[P_UX].value = 12345;
    ParamTable[P_UY].value = -20;
    ParamTable[P_UZ].value = 7;
    ParamTable[P_X4U].value = 90000;
    double shown[4] = {};
    int shownOffset = -1;
    bool storingWhileShown = false;
    TestViews().on.ShowWorkOffsetInDialog = [&](int n, double x, double y, double z, double u) {
        shownOffset = n;
        shown[0] = x, shown[1] = y, shown[2] = z, shown[3] = u;
        // Sampled inside the hook because the flag is up only while the dialog is being filled;
        // after StoreNullpunkt() returns it reads false again.
        storingWhileShown = TheWorkOffsets().storingNullpunkt;
    };
    StoreNullpunkt(2);
    EXPECT_EQ(Param(P_N3X), 12345);
    EXPECT_EQ(Param(P_N3Y), -20);
    EXPECT_EQ(Param(P_N3Z), 7);
    EXPECT_EQ(Param(P_N34), 90000);
    EXPECT_EQ(shownOffset, 2);
    EXPECT_DOUBLE_EQ(shown[0], 12.345);
    EXPECT_DOUBLE_EQ(shown[3], 90.0);
    EXPECT_TRUE(storingWhileShown);
    EXPECT_FALSE(TheWorkOffsets().storingNullpunkt);
    EXPECT_EQ(Param(P_N2X), 0);  // the other offsets keep their values

    // Valid indexes run from 0 to 5. That shownOffset is still 2 proves the dialog was not called
    // again.
    StoreNullpunkt(6);  // no such offset
    EXPECT_EQ(shownOffset, 2);
    EXPECT_FALSE(TheWorkOffsets().storingNullpunkt);
}

TEST_F(WorkOffsets, SetMakesTheOffsetCurrentAndLogsIt)
{
    ParamTable[P_N6X].value = 1000;
    ParamTable[P_N6Y].value = 2000;
    ParamTable[P_N6Z].value = 3000;
    ParamTable[P_N64].value = 4000;
    int copied = -1;
    TestViews().on.CopyWorkOffsetEditsToZeroEdits = [&](int n) { copied = n; };
    SetNullpunkt(5);
    EXPECT_EQ(copied, 5);
    EXPECT_EQ(Param(P_UX), 1000);
    EXPECT_EQ(Param(P_UY), 2000);
    EXPECT_EQ(Param(P_UZ), 3000);
    EXPECT_EQ(Param(P_X4U), 4000);
    const QStringList lines = ProtocolTexts();
    // The G number is 54 plus the index: 54 + 5 = G59.
    const int at = lines.indexOf(QStringLiteral("(Setze neuen Nullpunkt G59)"));
    ASSERT_GE(at, 0) << lines.join('\n').toStdString();
    // The heading must be followed by four parameter lines, or the loop below would index past the
    // list.
    ASSERT_GE(lines.size(), at + 5);
    const char* expected[4] = {"Param  16", "Param  17", "Param  18", "Param 598"};
    // Each entry is the new value with the replaced one in brackets.
    const char* newValues[4] = {"1000 (0)", "2000 (0)", "3000 (0)", "4000 (0)"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(lines[at + 1 + i].contains(QLatin1String(expected[i]))) << lines[at + 1 + i].toStdString();
        EXPECT_TRUE(lines[at + 1 + i].contains(QLatin1String(newValues[i]))) << lines[at + 1 + i].toStdString();
    }
}

TEST_F(WorkOffsets, OutOfRangeOffsetOnlyLogs)
{
    ParamTable[P_UX].value = 55;
    // The heading is logged even for an index without an offset (54 + 7 = G61), while the zero
    // point stays at 55.
    SetNullpunkt(7);
    EXPECT_EQ(Param(P_UX), 55);
    EXPECT_TRUE(ProtocolTexts().contains(QStringLiteral("(Setze neuen Nullpunkt G61)")));
}

TEST_F(WorkOffsets, ManualPanelShowsAllOffsetsOnlyWhenItExists)
{
    ShowNullpunkteInManualPanel();  // no panel: nothing happens
    ParamTable[P_N2Y].value = 1500;
    int calls = 0;
    double g55y = 0;
    TestViews().on.ShowManualPanelWorkOffset = [&](int n, int axis, double v) {
        ++calls;
        if (n == 1 && axis == 1)
            g55y = v;
    };
    ShowNullpunkteInManualPanel();
    // Six offsets times four axes.
    EXPECT_EQ(calls, 24);
    EXPECT_DOUBLE_EQ(g55y, 1.5);
}

TEST_F(WorkOffsets, PendingZeroPointGoesToTheController)
{
    MarkZeroPointChanged();
    TheMachineState().controllerFamily = 3;
    TheConnectionStatus().linkOffline = false;
    TheMachineState().posInfoOpen = true;
    TheMachineState().machinePosZ = 4711;
    int32_t shownZ = 0;
    TestViews().on.PosInfoUpdate = [&](int axis, int32_t p) { if (axis == 2) shownZ = p; };
    std::vector<int32_t> requested;
    // The completion callback is dropped uncalled, so the pending flag must clear without waiting
    // for it.
    SetCommandSink([&](int32_t request, CommandDone) { requested.push_back(request); });
    SendPendingZeroPoint();
    // The sink refers to the local vector and must be gone before that is destroyed.
    SetCommandSink(nullptr);
    EXPECT_FALSE(ZeroPointChangePending());
    EXPECT_EQ(requested, std::vector<int32_t>{CMD_SET_ZERO_XYZ});
    EXPECT_EQ(shownZ, 4711);
    TheMachineState().controllerFamily = 0;
    TheMachineState().posInfoOpen = false;
    TheMachineState().machinePosZ = 0;
}
