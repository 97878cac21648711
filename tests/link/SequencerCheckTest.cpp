// The start-up check against the built-in engine and against scripted
// controllers.
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include "SequencerFixture.h"
#include "link/CheckAnswers.h"
#include "link/SequencerSteps.h"
#include "core/MachineSettings.h"
#include "core/MachineStatusView.h"
#include "engine/Engine.h"
#include "link/MachineStatus.h"
#include "core/Startup.h"
#include "core/Settings.h"


TEST_F(SequencerTest, StartupCheckAgainstTheEngineReadsItsIdentity)
{
    UseEngine();
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }, 30000));
    EXPECT_EQ(LinkMachineStatus().controllerFirmwareVersion, 18063);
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

// An engine that answers while a line is written (at rest, as its real timer
// does) lets the check take several queries in one main tick.
TEST_F(SequencerTest, StartupCheckTakesTheEnginesAnswersWithinTheTick)
{
    UseEngine();
    struct AnswersBetweenCycles {
        AnswersBetweenCycles() { ProcessEngine().SetEngineAnswersBetweenCycles(1); }
        ~AnswersBetweenCycles() { ProcessEngine().SetEngineAnswersBetweenCycles(-1); }
    } between;
    RequestReconnect();
    int ticks = 0;
    ASSERT_TRUE(RunUntil([&ticks] { ++ticks; return !ModeOnStack(MODE_COMMANDS); }, 30000));
    EXPECT_EQ(LinkMachineStatus().controllerFirmwareVersion, 18063);
    EXPECT_EQ(LinkSession().startupDone, 1);
    int lines = 0;
    for (const QString& text : ProtocolTexts())
        if (text.startsWith('&') || text.startsWith('@') || text.startsWith('#'))
            ++lines;
    EXPECT_GT(lines, 122);
    EXPECT_LT(ticks, lines) << "one main tick or more per line: " << ticks << " ticks";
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
    EXPECT_TRUE(TheMachineSettings().Shown(Setting::MacroPage)) << "without OMAK the macros stay";
}

TEST_F(SequencerTest, ASilentLinkHidesTheMacrosWhenTheSetupSaysSo)
{
    ChangeSettings().Value(P_OMAK, 1);
    UseScript();
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_TRUE(TheConnectionStatus().linkOffline);
    const MachineSettings& settings = TheMachineSettings();
    EXPECT_FALSE(settings.Shown(Setting::MacroPage));
    EXPECT_FALSE(settings.Shown(Setting::MacroCommand));
    EXPECT_FALSE(settings.Enabled(Setting::Macros));
    EXPECT_FALSE(settings.On(Setting::Macros));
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
        EXPECT_EQ(LinkMachineStatus().controllerFirmwareVersion, c.firmware);
        EXPECT_EQ(TheMachineState().controllerFamily, c.family);
    }
    // A second check whose version answer holds no V: firmware 0, the family
    // of the check before stays.
    FakeController fake;
    fake.answers["@V1"] = "?1.80/00D";
    scanned = 0;
    UseScript(fake);
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(LinkMachineStatus().controllerFirmwareVersion, 0);
    EXPECT_EQ(TheMachineState().controllerFamily, 2);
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
    EXPECT_FALSE(TheMachineSettings().Enabled(Setting::HomingCommand));
    EXPECT_FALSE(TheMachineSettings().Enabled(Setting::ColletCommand));
}

// Macros go only with neither a changer nor the controller's macro switch.
TEST_F(SequencerTest, TheMacrosStayWithAToolChanger)
{
    struct Case {
        const char* changer;  // C495
        const char* macros;   // C492
        bool kept;
    };
    const Case cases[] = {
        {"&C495,0", "&C492,0", false},
        {"&C495,1", "&C492,0", true},
        {"&C495,0", "&C492,1", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.changer) + " " + c.macros);
        ResetCommandSequencer();
        ResetProgramModes();
        TheMachineSettings().Reset();
        FakeController fake;
        fake.answers["&C495"] = c.changer;
        fake.answers["&C492"] = c.macros;
        scanned = 0;
        UseScript(fake);
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
        EXPECT_EQ(TheMachineState().macrosEnabled, c.kept);
        EXPECT_EQ(TheMachineSettings().Shown(Setting::MacroPage), c.kept);
        EXPECT_EQ(TheMachineSettings().On(Setting::Macros), c.kept);
    }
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

namespace {
// The protocol line of `mode` pushed after the push of `before`: its index in
// the log, -1 when there is none.
int PushedAfter(int before, int mode)
{
    ProtocolFlush();
    const QStringList log = ProtocolLogTexts(TheProtocolLog().fileName);
    auto pushed = [&log](int m, int from) {
        const QRegularExpression line(QStringLiteral("^\\(Zustand, PUSH, .* %1\\)$").arg(m));
        for (int i = from; i < log.size(); ++i)
            if (line.match(log[i]).hasMatch())
                return i;
        return -1;
    };
    const int at = pushed(before, 0);
    return at < 0 ? -1 : pushed(mode, at + 1);
}
} // namespace

// Family 0 before firmware 14001 knows no overrides and no signal read-back:
// the check goes straight to the stored set and keeps the signal map it had.
TEST_F(SequencerTest, OldFirmwareSkipsTheOverridesAndTheSignalMap)
{
    FakeController fake;
    fake.answers["@V1"] = "@V1.40/00A";
    TheSignalTables().inputs[0].number = 221;
    TheSignalTables().inputs[0].port = 0x378;
    TheSignalTables().inputs[0].bit = 6;
    UseScript(fake);
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(LinkMachineStatus().controllerFirmwareVersion, 14000);
    const QStringList sent = Sent();
    EXPECT_FALSE(sent.contains("@C"));
    EXPECT_EQ(sent.count("&I221"), 1) << "only the fixed query, no read-back";
    EXPECT_FALSE(sent.contains("#C52,53"));
    EXPECT_EQ(TheSignalTables().inputs[0].port, 0x378);
    EXPECT_EQ(TheSignalTables().inputs[0].bit, 6);
    EXPECT_GE(PushedAfter(MODE_NEWS, MODE_FIRMWARE_PROMPT), 0) << "family 0 below 16078 is offered the update";
}

// The overrides: the spindle's is read, OVRRESET sets both back to 100, and
// family 1 gets its fixed setting.
TEST_F(SequencerTest, TheCheckReadsAndResetsTheOverrides)
{
    struct Case {
        const char* version;
        int32_t reset;
        int32_t spindle;
        bool d80;
    };
    const Case cases[] = {
        {"@V1.80/63X", 0, 40, false},
        {"@V1.80/63X", 1, 100, false},
        {"@V1.80/00D", 0, 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " reset " + std::to_string(c.reset));
        ResetCommandSequencer();
        ResetProgramModes();
        ResetParamTable();
        ChangeSettings().Value(P_OVRRESET, c.reset);
        FakeController fake;
        fake.answers["@V1"] = c.version;
        fake.answers["@C"] = "@C37";
        fake.answers["@O"] = "@O50";
        scanned = 0;
        UseScript(fake);
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
        const QStringList sent = Sent();
        EXPECT_EQ(LinkMachineStatus().spindleOverride, c.spindle);
        EXPECT_EQ(LinkMachineStatus().feedOverride, c.reset ? 100 : 50);
        EXPECT_EQ(sent.contains("@C0"), c.reset == 1);
        EXPECT_EQ(sent.contains("@O0"), c.reset == 1);
        EXPECT_EQ(sent.contains("@D80"), c.d80);
    }
}

// Family 0 firmware switches off what it does not know yet.
TEST_F(SequencerTest, OldFamily0FirmwareLosesTheNewerSettings)
{
    struct Case {
        const char* version;
        bool pathFactor, heightCorrection, twoRamps;
    };
    const Case cases[] = {
        {"@V1.60/11A", false, false, false},
        {"@V1.60/21A", true, false, false},
        {"@V1.60/59A", true, true, false},
        {"@V1.60/60A", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ResetCommandSequencer();
        ResetProgramModes();
        ResetParamTable();
        TheMachineSettings().Reset();
        ChangeSettings().Value(P_BAHNFAKTOR, 5);
        ChangeSettings().Value(P_OLZKORR, 1);
        ChangeSettings().Value(P_ZWEIRAMP, 1);
        TheMachineSettings().SetOn(Setting::TwoRamps, true);
        FakeController fake;
        fake.answers["@V1"] = c.version;
        scanned = 0;
        UseScript(fake);
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
        EXPECT_EQ(Param(P_BAHNFAKTOR) != 0, c.pathFactor);
        EXPECT_EQ(LinkMachineStatus().pathFactorAvailable != 0, c.pathFactor);
        EXPECT_EQ(TheMachineSettings().Shown(Setting::PathFactor), c.pathFactor);
        EXPECT_EQ(Param(P_OLZKORR) != 0, c.heightCorrection);
        EXPECT_EQ(TheMachineSettings().Enabled(Setting::HeightCorrection), c.heightCorrection);
        EXPECT_EQ(Param(P_ZWEIRAMP) != 0, c.twoRamps);
        EXPECT_EQ(TheMachineSettings().On(Setting::TwoRamps), c.twoRamps);
    }
}

// The end of the check: an OEM installation gets its ready file, and with
// setting profiles the main tick is asked to offer the selection once.
TEST_F(SequencerTest, TheCompletedCheckWritesTheReadyFileAndAsksForTheProfile)
{
    ChangeSettings().Value(P_OEM, 6);
    ChangeSettings().Value(P_PROFILVERW, 1);
    FakeController fake;
    fake.answers["@V1"] = "@V1.80/63X";
    UseScript(fake);
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    QFile ready(TheStartup().rdyPath);
    ASSERT_TRUE(ready.open(QIODevice::ReadOnly)) << TheStartup().rdyPath.toStdString();
    EXPECT_EQ(ready.readAll().trimmed(), "ready");
    EXPECT_EQ(LinkSession().settingSelectPending, 2);
    EXPECT_EQ(LinkSession().startupDone, 1);
    // Backup, then news pushed on it, so that the news run first; no firmware
    // prompt for this family.
    EXPECT_GE(PushedAfter(MODE_BACKUP, MODE_NEWS), 0);
    EXPECT_LT(PushedAfter(MODE_NEWS, MODE_FIRMWARE_PROMPT), 0);
}
