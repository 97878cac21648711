// The start-up check against the built-in engine and against scripted
// controllers.
#include <QMap>

#include "SequencerFixture.h"
#include "link/CheckAnswers.h"
#include "link/SequencerSteps.h"
#include "core/MachineStatusView.h"


TEST_F(SequencerTest, StartupCheckAgainstTheEngineReadsItsIdentity)
{
    UseEngine();
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }, 30000));
    EXPECT_EQ(TheSharedState().controllerFirmwareVersion, 18063);
    EXPECT_EQ(TheMachineState().controllerFamily, 4);
    EXPECT_FALSE(TheConnectionStatus().linkOffline);
    EXPECT_EQ(Sequencer().state, 0);
    EXPECT_EQ(TheCommandRequests().current, CMD_NONE);
    EXPECT_EQ(LinkSession().startupDone, 1);

    // The order of the first lines as the protocol log shows them.
    const QStringList log = ProtocolTexts();
    const QStringList expected = {"(Commands : Check)", "@M ", "@S ", "@M1 ", "@M0 ", "@M0 ", "&ZX ", "&ZY "};
    int at = 0;
    for (const QString& text : expected) {
        const int found = log.indexOf(text, at);
        ASSERT_GE(found, 0) << "missing in order: " << text.toStdString();
        at = found + 1;
    }
    // Every fixed query went out, the last one too.
    EXPECT_GE(log.indexOf("@Y ", at), 0);
    EXPECT_GE(log.indexOf("&C488 ", at), 0);
}

TEST_F(SequencerTest, ASilentLinkGoesOfflineAfterTheProbeLimit)
{
    UseScript();
    RequestReconnect();
    ASSERT_TRUE(RunUntil([this] { return script->sent.contains('\r'); }));
    const int64_t probeSent = TheProtocolLog().msClock;
    ASSERT_TRUE(RunUntil([] { return RunningMachine() == &kCheckCompletionMachine; }));
    EXPECT_GT(TheProtocolLog().msClock - probeSent, 500);
    EXPECT_LE(TheProtocolLog().msClock - probeSent, 504);
    EXPECT_TRUE(TheConnectionStatus().linkOffline);
    EXPECT_TRUE(ProtocolTexts().contains("(Connection offline)"));
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(Sent(), QStringList{"@M"}) << "no queries without an answer to the probe";
    EXPECT_TRUE(LinkMachineStatus().techRotaryOn);
    EXPECT_TRUE(TheMachineState().techTangentialOn);
}

TEST_F(SequencerTest, VersionAnswerGivesFirmwareAndFamily)
{
    struct Case {
        const char* answer;
        int32_t firmware;
        int32_t family;
    };
    const Case cases[] = {
        {"@V1.80/00D", 18000, 1},
        {"@V1.80/63X", 18063, 4},
        {"@V1.60/12A", 16012, 0},
        {"@V2.05/03E", 20503, 3},
        {"@V1.90/50L", 19050, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ResetCommandSequencer();
        ResetParamTable();
        ResetProgramModes();
        FakeController fake;
        fake.answers["@V1"] = c.answer;
        scanned = 0;
        UseScript(fake);
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
        EXPECT_EQ(TheSharedState().controllerFirmwareVersion, c.firmware);
        EXPECT_EQ(TheMachineState().controllerFamily, c.family);
    }
}

TEST_F(SequencerTest, CheckAnswersSetParameters)
{
    FakeController fake;
    fake.answers["&C23"] = "&C23,125";
    fake.answers["@O"] = "@O97";
    fake.answers["&ZX"] = "&ZX,400";
    fake.answers["&M"] = "&M30000";
    UseScript(fake);
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(Param(P_TAKTLAENGE), 12);
    EXPECT_EQ(LinkMachineStatus().feedOverride, 100);
    EXPECT_EQ(Param(P_AZX), 400);
    EXPECT_EQ(ParamTable[P_AZX].lastSent, 400);
    EXPECT_EQ(Param(P_GMAX), 30000);
}

TEST_F(SequencerTest, FeedOverrideIsRaisedToAMultipleOfFive)
{
    struct Case {
        int32_t answer, percent;
    };
    for (const Case& c : {Case{0, 100}, Case{97, 100}, Case{35, 35}, Case{36, 40}})
        EXPECT_EQ(OverridePercent(c.answer), c.percent) << c.answer;
}

TEST_F(SequencerTest, UnassignedSignalsSwitchTheAccessoriesOff)
{
    UseScript(FakeController());
    TheMachineState().techDosingOn = true;
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_FALSE(LinkMachineStatus().hasProbeInput);
    EXPECT_FALSE(LinkMachineStatus().hasReferenceSwitches);
    EXPECT_FALSE(LinkMachineStatus().guardHoodMonitored);
    EXPECT_FALSE(TheMachineState().techDosingOn);
    EXPECT_FALSE(LinkMachineStatus().input219Assigned);
}

// The changer's facts for the tool change: the fourth axis only with a changer
// that asks for it and an axis free of other use, the place sensors from the
// inputs 201 to 210.
struct ChangerFactsCase {
    const char* changer;  // C495
    const char* axis;     // C489
    const char* rotary;   // C496
    bool withFourthAxis;
};

class ChangerFactsTest : public SequencerTest, public ::testing::WithParamInterface<ChangerFactsCase> {};

TEST_P(ChangerFactsTest, TheCheckSetsTheChangersFourthAxisAndPlaceSensors)
{
    const ChangerFactsCase& c = GetParam();
    FakeController fake;
    fake.answers["&C495"] = c.changer;
    fake.answers["&C489"] = c.axis;
    fake.answers["&C496"] = c.rotary;
    fake.answers["&I201"] = "&I201,378h,6,0";
    fake.answers["&I203"] = "&I203,378h,6,0";
    for (bool& b : LinkMachineStatus().toolPlaceSensorAssigned)
        b = true;
    UseScript(fake);
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(TheMachineStatus().atcWithFourthAxis, c.withFourthAxis);
    for (int t = 1; t <= 30; ++t)
        EXPECT_EQ(TheMachineStatus().toolPlaceSensorAssigned[t], t == 1 || t == 3) << t;
}

INSTANTIATE_TEST_SUITE_P(Cases, ChangerFactsTest,
                         ::testing::Values(ChangerFactsCase{"&C495,2", "&C489,1", "&C496,0", true},
                                           ChangerFactsCase{"&C495,1", "&C489,1", "&C496,0", false},
                                           ChangerFactsCase{"&C495,2", "&C489,0", "&C496,0", false},
                                           ChangerFactsCase{"&C495,2", "&C489,1", "&C496,1", false},
                                           ChangerFactsCase{"&C495,0", "&C489,1", "&C496,0", false}),
                         [](const ::testing::TestParamInfo<ChangerFactsCase>& info) {
                             return "Case" + std::to_string(info.index);
                         });
