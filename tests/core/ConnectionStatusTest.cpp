/*
 * Takes the link to the controller up and down and checks what that leaves behind: the panel text,
 * the stored MachineReady value, setting switches, resend marks and the error box. The fixture
 * records panel texts and job resets through view callbacks and plants a few texts in the table,
 * so that results can be compared as plain strings. The base fixture starts offline, so the tests
 * for the error on a lost link go online first.
 */
#include <QFile>

#include "CoreFixture.h"
#include "MachineState.h"
#include "link/MachineStatus.h"

namespace {

class ConnectionStatusTest : public CoreTest {
protected:
    QStringList panels;
    int jobResets = 0;

    void SetUp() override
    {
        // The base replaces the view callbacks, so it has to run before the ones below are set.
        CoreTest::SetUp();
        TheTexts().lastLanguageIndex = 0;
        const struct {
            int id;
            const char* text;
        } texts[] = {{21, "Online"}, {22, "Offline"}, {28, "steht"}, {29, "fährt"}, {144, "Endstufen"}};
        for (const auto& t : texts)
            TheTexts().table[6][t.id][0] = QString::fromUtf8(t.text);
        TestViews().on.SetStatusPanel = [this](int panel, const QString& text, bool ownerDrawn) {
            // Gives entries such as 2:Endstufen*, the star marking an owner-drawn panel.
            panels << QStringLiteral("%1:%2%3").arg(panel).arg(text).arg(ownerDrawn ? "*" : "");
        };
        TestViews().on.ResetJobPosition = [this] { ++jobResets; };
    }
    void TearDown() override
    {
        LoadLanguageFilesFrom(QString());
        CoreTest::TearDown();
    }
};

TEST_F(ConnectionStatusTest, LosingTheLinkWhileIdleReportsError100Once)
{
    SetConnectionOnline();
    SetConnectionOffline();
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 100);
    // Two matching lines when idle, against one in MODE_JOB_RUN, where no error box is raised.
    EXPECT_EQ(ProtocolTexts().filter("(Connection offline)").size(), 2);
    EXPECT_TRUE(TheConnectionStatus().linkOffline);
    EXPECT_EQ(StoredInt("MachineReady"), 0);
}

TEST_F(ConnectionStatusTest, LosingTheLinkInAnotherModeRaisesNoError)
{
    SetConnectionOnline();
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    SetConnectionOffline();
    EXPECT_TRUE(boxes.asked.empty());
    EXPECT_EQ(ProtocolTexts().filter("(Connection offline)").size(), 1);
}

TEST_F(ConnectionStatusTest, OnlineEnablesTheLinkCommandsAndForcesResends)
{
    const MachineSettings& settings = TheMachineSettings();
    // With a count of 10, P_WE10 is still in range and has its lastSent set to -1, while P_WE11
    // lies beyond it and keeps its 5.
    TheMachineState().toolCount = 10;
    ParamTable[P_GR1X].lastSent = 5;
    ParamTable[P_WE10].lastSent = 5;
    ParamTable[P_WE11].lastSent = 5;

    SetConnectionOffline();
    for (Setting s : {Setting::ControllerCommands, Setting::FactoryResetCommand, Setting::RehomingCommand,
                      Setting::WaitForZ})
        EXPECT_FALSE(settings.Enabled(s)) << static_cast<int>(s);
    SetConnectionOnline();
    EXPECT_TRUE(settings.Enabled(Setting::ControllerCommands));
    EXPECT_TRUE(settings.Enabled(Setting::FactoryResetCommand));
    EXPECT_FALSE(settings.Enabled(Setting::RehomingCommand));  // comes back with the next homing, not with the link
    EXPECT_FALSE(settings.Enabled(Setting::WaitForZ));
    EXPECT_FALSE(TheConnectionStatus().linkOffline);
    EXPECT_TRUE(ResendPending(Resend::HomingParams) && ResendPending(Resend::ToolWbd));
    EXPECT_EQ(ParamTable[P_GR1X].lastSent, -1);
    EXPECT_EQ(ParamTable[P_WE10].lastSent, -1);
    EXPECT_EQ(ParamTable[P_WE11].lastSent, 5);
    EXPECT_EQ(StoredInt("MachineReady"), 1);
    // One reset for going offline and one for coming online.
    EXPECT_EQ(jobResets, 2);
    EXPECT_EQ(panels, (QStringList{"0:Offline", "0:Online"}));
}

TEST_F(ConnectionStatusTest, OnlineWithDrivesNotReadyLeavesMachineReady)
{
    RegistryWrite(REG_MACHINE_READY, 0);
    // Has to be set before going online, because SetConnectionOnline decides on MachineReady
    // during the call.
    LinkMachineStatus().drivesNotReady = true;
    SetConnectionOnline();
    EXPECT_EQ(StoredInt("MachineReady"), 0);
}

TEST_F(ConnectionStatusTest, OfflineDeletesTheHandOverFiles)
{
    // The files must exist first, or the checks would pass without any deletion.
    for (const QString& path : {TheStartup().lenPath, TheStartup().rdyPath})
        WriteWholeFile(path, "x");
    SetConnectionOffline();
    EXPECT_FALSE(QFile::exists(TheStartup().lenPath));
    EXPECT_FALSE(QFile::exists(TheStartup().rdyPath));
}

TEST_F(ConnectionStatusTest, MachineBusyFollowsTheStateUnlessDrivesAreNotReady)
{
    int repaints = 0;
    TestViews().on.RepaintStatusBar = [&] { ++repaints; };
    ShowMachineBusy(1);
    EXPECT_TRUE(TheConnectionStatus().machineBusy);
    ShowMachineBusy(5);
    EXPECT_TRUE(TheConnectionStatus().machineBusy);
    ShowMachineBusy(0);
    EXPECT_FALSE(TheConnectionStatus().machineBusy);
    LinkMachineStatus().drivesNotReady = true;
    ShowMachineBusy(1);
    EXPECT_FALSE(TheConnectionStatus().machineBusy);
    // Four calls give three panel texts, because state 5 follows 1 with the machine already shown
    // as moving; the repaint still happens all four times.
    EXPECT_EQ(panels, (QStringList{QString::fromUtf8("2:fährt"), "2:steht", "2:Endstufen*"}));
    EXPECT_EQ(repaints, 4);
}

} // namespace
