// What a probing run measures belongs to that run: a zero point set on the
// panel after an edge finder run, or after a surface-block probe stopped
// half-way, lifts the tool by its own rule, also after leaving and entering
// manual mode again.
#include <gtest/gtest.h>

#include <QTest>

#include "OperatorManualFixture.h"

namespace {

class ManualProbingPurposeTest : public OperatorPanel<ProbeTest> {
protected:
    void SetUp() override
    {
        OperatorPanel::SetUp();
        // A machine with the edge finder and the surface block.
        LinkMachineStatus().hasProbeInput = true;
        TheMachineSettings().SetOn(Setting::Probe, true);
    }
    void TearDown() override
    {
        LinkMachineStatus().hasProbeInput = false;
        LinkMachineStatus().guardHoodOpen = 0;
        OperatorPanel::TearDown();
    }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    // The End button, then manual mode and its panel anew.
    void LeaveAndEnterAgain()
    {
        Click("BitBtn1");
        Play(200);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(TheModes().currentMode, MODE_IDLE);
        OpenPanel();
    }
};

TEST_F(ManualProbingPurposeTest, SettingZeroZLiftsByItsOwnRuleAfterAProbingRun)
{
    enum Run { EdgeFinder, SurfaceBlockStopped };
    struct Case {
        const char* name;
        Run run;
        int zaxdis;
        int32_t tlift;
        bool hoodOpen;  // the guard hood opens before the zero is set
        const char* lift;
    };
    const Case cases[] = {
        // Z reversed: the lift is TLIFT's 10 mm away from the work, not 5 mm into it.
        {"edge finder, ZAXDIS", EdgeFinder, 1, -10000, false, "$E82,z10000"},
        {"edge finder, hood open", EdgeFinder, 0, 10000, true, "$E85,z-10000"},
        // Not TLIFT plus the block's height.
        {"surface block stopped", SurfaceBlockStopped, 0, 10000, false, "$E82,z-10000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParamTable[P_ZAXDIS].value = c.zaxdis;
        ParamTable[P_TLIFT].value = c.tlift;
        LinkMachineStatus().guardHoodOpen = 0;
        pos[0] = pos[1] = pos[2] = 0;
        contacts = {{0, 1, 20000}};  // an edge 20 mm to the right; no block below
        OpenPanel();
        if (c.run == EdgeFinder) {
            Click("KantenTasterBtn");
            Click("KantenBtnRight");
            ASSERT_EQ(TheManual().state, MAN_EDGE_FINDER);
            ASSERT_TRUE(PlayUntilReady(20000));
            ASSERT_TRUE(Moves().contains("$E88,x100000"));
        } else {
            Click("bFahrenBlk");
            ASSERT_EQ(TheManual().state, MAN_SURFACE_PROBE);
            Play(200);  // the tool goes down towards the block
            ASSERT_TRUE(Moves().contains("$E86,z999999"));
            Click("BitBtn2");
            ASSERT_TRUE(PlayUntilReady());
            ASSERT_EQ(Moves().last(), "@B");
        }
        LeaveAndEnterAgain();
        LinkMachineStatus().guardHoodOpen = c.hoodOpen;
        seam.asked.clear();
        const int32_t z = pos[2];
        Click("b0SetzenZ");
        ASSERT_TRUE(PlayUntilReady());
        EXPECT_EQ(Moves(), QStringList{QString::fromLatin1(c.lift)});
        EXPECT_EQ(Errors(), std::vector<int>{});
        EXPECT_EQ(Param(P_UZ), z);
        EXPECT_EQ(pos[2], z + QByteArray(c.lift).mid(6).toInt());  // where the lift put the tool
        Click("BitBtn1");
        Play(200);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
