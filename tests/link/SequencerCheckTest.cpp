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
#include "engine/EngineInterpreters.h"
#include "link/MachineStatus.h"
#include "core/Startup.h"
#include "core/Settings.h"
#include "core/MachineMessages.h"
#include "core/Registry.h"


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

namespace {
// The engine's parameter file as shipped, with `changes` made to its lines and
// `extra` lines added, written where the engine reads it.
void WriteEngineSetup(const QString& path, const QList<QPair<QByteArray, QByteArray>>& changes,
                      const QByteArray& extra)
{
    QByteArray setup = ReadWholeFile(TestHome::sourceDir() + QStringLiteral("/data/DRALBEX.SYS"));
    ASSERT_FALSE(setup.isEmpty());
    for (const auto& [from, to] : changes) {
        ASSERT_TRUE(setup.contains("\n" + from + "\n")) << from.constData();
        setup.replace("\n" + from + "\n", "\n" + to + "\n");
    }
    WriteWholeFile(path, setup + extra);
}
} // namespace

// What the engine's own set-up says about the machine reaches the settings: a
// machine as shipped against one with its accessories wired and switched on.
TEST_F(SequencerTest, TheEnginesSetupDecidesTheAccessories)
{
    struct Case {
        const char* name;
        bool equipped;
    };
    for (const Case& c : {Case{"as shipped", false}, Case{"equipped", true}}) {
        SCOPED_TRACE(c.name);
        if (c.equipped) {
            // Inputs on the status port's bits 3 to 6 (idle while their pins are
            // low), the message input 181 on pin 15, which is high; the collet
            // and the dosing valve on the control port.
            WriteEngineSetup(home.file("DRALBEX.SYS"),
                             {{"RES4=0", "RES4=1"}, {"RES9=0", "RES9=1"}, {"RES12=0", "RES12=1"},
                              {"RES13=0", "RES13=1"}, {"RES14=0", "RES14=1"}, {"KBSIG=0", "KBSIG=1"}},
                             "I221=889,6,0\nI255=889,4,0\nI233=889,4,0\nI228=889,4,0\nI227=889,4,0\n"
                             "I234=889,4,0\nI251=889,5,0\nI250=889,5,0\nI238=889,5,0\nI222=889,5,0\n"
                             "I181=889,3,0\nQ248=890,2,0\nQ244=890,4,0\n");
        } else {
            WriteEngineSetup(home.file("DRALBEX.SYS"), {}, {});
        }
        ResetCommandSequencer();
        ResetProgramModes();
        ResetParamTable();
        TheMachineSettings().Reset();
        TheMachineMessageBoxes() = MachineMessageBoxes();
        TheMachineState().techDosingOn = true;
        // The collet counts as closed while its output is off; tool 3 was in it
        // when the program last ran with this controller. With the position
        // window asked for, its fourth axis is called A.
        ChangeSettings().Value(P_SZDZ, 1);
        ChangeSettings().Value(P_WLENR, 9);
        ChangeSettings().Value(P_POSANZ, 1);
        ChangeSettings().Value(P_X4PROG, 3);
        LinkMachineStatus().controllerIdNumber = ENGINE_CONTROLLER_NUMBER;   // its key in the store
        RegistryWrite(REG_LAST_TOOL, 3);
        QList<int> selected, outputBits;
        QStringList panel1;
        QList<QPair<int, int32_t>> posInfo;
        int posWindows = 0;
        TestViews().on.SelectTool = [&](int tool) { selected << tool; };
        TestViews().on.SetJobOutputBit = [&](int bit) { outputBits << bit; };
        TestViews().on.SetStatusPanel = [&](int k, const QString& text, bool) {
            if (k == 1)
                panel1 << text;
        };
        TestViews().on.ShowPosInfo = [&] { ++posWindows; };
        TestViews().on.PosInfoUpdate = [&](int k, int32_t value) { posInfo.append({k, value}); };

        if (engineOpen)
            engine->Close();
        engineOpen = false;
        UseEngine();
        ProcessEngine().SetSimInputPin(15, 1);
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }, 30000));
        ASSERT_FALSE(TheConnectionStatus().linkOffline);

        const MachineSettings& s = TheMachineSettings();
        const bool e = c.equipped;
        // Inputs that the job run waits for: their boxes are offered.
        for (Setting wait : {Setting::WaitForStart, Setting::Repeat, Setting::WaitForZ, Setting::WaitForSpindle,
                             Setting::WaitForClamping, Setting::WaitForZUp, Setting::SensorAutomatic,
                             Setting::SensorHoming}) {
            EXPECT_EQ(s.Assigned(wait, SettingAspect::Enabled) && s.Enabled(wait), e) << static_cast<int>(wait);
        }
        EXPECT_EQ(TheMachineStatus().hasProbeInput, e);
        EXPECT_EQ(s.Enabled(Setting::Probe), e);
        EXPECT_EQ(TheMachineStatus().hasSurfaceProbe, e);
        EXPECT_EQ(s.Enabled(Setting::SurfaceProbe), e);
        EXPECT_EQ(TheMachineState().hasLengthSensor, e);
        EXPECT_EQ(s.On(Setting::LengthSensor), e);
        EXPECT_EQ(TheMachineState().has4thAxis, e);
        EXPECT_EQ(TheMachineState().has4thAxisReference, e);
        EXPECT_EQ(s.Enabled(Setting::FourthAxisReference), e);
        EXPECT_EQ(TheMachineStatus().atcAvailable, e);
        EXPECT_EQ(TheMachineStatus().hasReferenceSwitches, e);
        EXPECT_EQ(s.Enabled(Setting::HomingCommand), e);
        EXPECT_EQ(s.Enabled(Setting::RehomingCommand), e) << "firmware and C12 allow it with switches";
        EXPECT_EQ(TheMachineStatus().guardHoodMonitored, e);
        EXPECT_FALSE(TheMachineStatus().guardHoodOpen);
        EXPECT_EQ(TheMachineState().techDosingOn, e);
        // Digitizing: offered with the probe and C486, otherwise switched off.
        EXPECT_EQ(s.On(Setting::Digitizing), e);
        EXPECT_EQ(s.Enabled(Setting::Digitizing), e);
        EXPECT_EQ(s.Enabled(Setting::DigitizingCommand), e);
        // Machine messages: the page for C47; of the inputs 181 to 190 only 181
        // is wired, and it is active.
        EXPECT_EQ(TheMachineMessageBoxes().inputMessagesEnabled, e);
        EXPECT_EQ(s.Shown(Setting::MessagePage), e);
        EXPECT_EQ(TheMachineMessageBoxes().machineMessages[0].input, e ? 181 : 0);
        EXPECT_EQ(TheMachineMessageBoxes().machineMessages[0].pending, e ? 1 : 0);
        EXPECT_EQ(TheMachineMessageBoxes().machineMessages[12].input, e ? 193 : 0);
        for (int k = 0; k < 10; ++k) {
            EXPECT_EQ(TheMachineMessageBoxes().machineMessages[k].input, k == 0 && e ? 181 : 0) << k;
            EXPECT_EQ(s.Enabled(MessageRowSetting(k)), k == 0 || !e) << "row " << k;
        }
        for (int k = 1; k < 10; ++k)
            EXPECT_EQ(TheMachineMessageBoxes().machineMessages[k].pending, 0) << k;
        // The collet: offered where its output is wired; closed by default with
        // the output off, so the last tool is in the spindle.
        EXPECT_EQ(s.Enabled(Setting::ColletCommand), e);
        EXPECT_EQ(TheMachineStatus().spindleWasOn, e);
        EXPECT_EQ(Param(P_SZDZ), e ? 1 : 0);
        if (e) {
            EXPECT_EQ(selected, QList<int>{3});
            EXPECT_EQ(outputBits, QList<int>{7});
            EXPECT_EQ(panel1, QStringList{"3"});
            EXPECT_EQ(Param(P_WLENR), 3);
        } else {
            EXPECT_EQ(selected, QList<int>{0});
            EXPECT_EQ(outputBits, QList<int>{-7});
            EXPECT_TRUE(ProtocolTexts().contains("(Tool meas. delete)"));
        }
        // The position window, with the fourth axis's letter.
        EXPECT_EQ(posWindows, 1);
        if (e)
            EXPECT_EQ(posInfo, (QList<QPair<int, int32_t>>{{4, 'A'}}));
        else
            EXPECT_TRUE(posInfo.isEmpty());
        TestViews().on = FakeViews::Entries();
    }
}

// The interface a controller talks over follows from its family letter and,
// for the S family, from its serial number: the USB variants lose the parallel
// port's settings, and only some have the extended I/O.
TEST_F(SequencerTest, TheFamilyLetterAndSerialDecideTheInterface)
{
    struct Case {
        const char* version;
        const char* serial;
        int32_t family;
        bool usb;
        bool extendedIo;
        bool parallelPort;      // its address and step port are offered
        bool parallelPortNote;
    };
    const Case cases[] = {
        {"@V1.80/00U", "@V12345", 3, true, true, false, false},
        {"@V1.80/00E", "@V12345", 3, false, false, true, true},
        {"@V1.80/00S", "@V91234", 2, true, false, false, true},
        {"@V1.80/00L", "@V12345", 2, false, false, true, true},
        {"@V1.80/00S", "@V12345", 4, false, true, true, true},
        {"@V1.80/00D", "@V12345", 1, false, false, false, false},
        {"@V1.80/00A", "@V12345", 0, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.version) + " " + c.serial);
        ResetCommandSequencer();
        ResetProgramModes();
        ResetParamTable();
        TheMachineSettings().Reset();
        FakeController fake;
        fake.answers["@V1"] = c.version;
        fake.answers["@V5"] = c.serial;
        scanned = 0;
        UseScript(fake);
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
        EXPECT_EQ(TheMachineState().controllerFamily, c.family);
        EXPECT_EQ(TheMachineStatus().controllerUsb != 0, c.usb);
        EXPECT_EQ(TheMachineStatus().extendedIoAvailable, c.extendedIo);
        EXPECT_EQ(TheMachineSettings().Enabled(Setting::ParallelPort), c.parallelPort);
        EXPECT_EQ(TheMachineSettings().Enabled(Setting::ParallelPortNote), c.parallelPortNote);
        EXPECT_EQ(TheMachineStatus().controllerSerial, AsciiToLong(c.serial + 2));
    }
}

// C38 and C494 each warn of a controller configuration that needs looking at.
TEST_F(SequencerTest, AConfigurationWarningReportsError9ForEachValue)
{
    struct Case {
        const char* c38;
        const char* c494;
        int reports;
    };
    const Case cases[] = {
        {"&C38,0", "&C494,0", 0},
        {"&C38,1", "&C494,0", 1},
        {"&C38,0", "&C494,1", 1},
        {"&C38,1", "&C494,1", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.c38) + " " + c.c494);
        ResetCommandSequencer();
        ResetProgramModes();
        boxes.asked.clear();
        FakeController fake;
        fake.answers["@V1"] = "@V1.80/00D";
        fake.answers["&C38"] = c.c38;
        fake.answers["&C494"] = c.c494;
        scanned = 0;
        UseScript(fake);
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
        int reports = 0;
        for (const OperatorRequest& r : boxes.asked)
            reports += r.kind == OperatorBoxKind::Error && r.number == 9;
        EXPECT_EQ(reports, c.reports);
        EXPECT_EQ(TheMachineStatus().configWarning != 0, c.reports > 0);
    }
}

// Controllers of the other families, and old ones of family 0, ramp at most 700
// and answer more slowly.
TEST_F(SequencerTest, SlowFamiliesGetTheRampLimitAndLongerTimeouts)
{
    struct Case {
        const char* version;
        int32_t ramp;     // RMPY afterwards, 800 before
        bool limited;     // its maximum is 700
        int32_t top;      // TOP afterwards, 300 before
    };
    const Case cases[] = {
        {"@V1.50/00D", 700, true, 3000},
        {"@V1.50/00E", 700, true, 3000},
        {"@V1.50/00A", 700, true, 300},
        {"@V1.60/16A", 750, false, 300},
    };
    const int32_t defaultMaximum = ParamTable[P_RMPY].maxValue;
    ASSERT_GT(defaultMaximum, 800);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ResetCommandSequencer();
        ResetProgramModes();
        ResetParamTable();
        ChangeSettings().Value(P_RMPY, 800);
        ChangeSettings().Value(P_TOP, 300);
        FakeController fake;
        fake.answers["@V1"] = c.version;
        fake.answers["&RY"] = "&RY,750";   // taken from firmware 16000 on
        scanned = 0;
        UseScript(fake);
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
        EXPECT_EQ(Param(P_RMPY), c.ramp);
        EXPECT_EQ(ParamTable[P_RMPY].maxValue, c.limited ? 700 : defaultMaximum);
        EXPECT_EQ(Param(P_TOP), c.top);
    }
}

// A controller numbered 50000 or above shows the maker's picture beside the
// main window's status, once, and the choice is kept in the settings store.
TEST_F(SequencerTest, TheMakersPictureGoesWithTheSerialNumber)
{
    struct Restore {
        ~Restore() { TheStartup().hasProgramPicture = false; }
    } restore;
    TheStartup().hasProgramPicture = true;
    int loaded = 0;
    TestViews().on.ShowLogo = [&loaded](bool) { ++loaded; };
    struct Step {
        const char* serial;
        int32_t number;
        bool shown;
        int loads;   // pictures loaded so far
    };
    const Step steps[] = {
        {"@V50000", 50000, true, 1},
        {"@V61234", 61234, true, 1},   // already shown: not loaded again
        {"*029", 0, true, 1},          // refused: the picture stays as it was
        {"@V12345", 12345, false, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.serial);
        FakeController fake;
        fake.answers["@V1"] = "@V1.80/63X";
        fake.answers["@V5"] = s.serial;
        scanned = 0;
        UseScript(fake);
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
        EXPECT_EQ(TheMachineStatus().controllerSerial, s.number);
        EXPECT_EQ(LinkSession().logoShown, s.shown);
        EXPECT_EQ(loaded, s.loads);
        EXPECT_EQ(TheMachineSettings().Shown(Setting::LogoPanel), s.shown);
        int32_t stored = -1;
        ASSERT_TRUE(RegistryRead(REG_OEM_PIC, &stored));
        EXPECT_EQ(stored, s.shown ? 1 : 0);
    }
}

// Without a length sensor no tool length is measured: the setting that asks
// for it goes, and the protocol says so.
TEST_F(SequencerTest, WithoutALengthSensorTheLengthMeasurementIsSwitchedOff)
{
    ChangeSettings().Value(P_WLENA, 1);
    UseScript(FakeController());
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_FALSE(TheMachineState().hasLengthSensor);
    EXPECT_EQ(Param(P_WLENA), 0);
    const QString line = QStringLiteral("(Param %1 ").arg(P_WLENA, 3);
    bool logged = false;
    for (const QString& text : ProtocolTexts())
        logged = logged || (text.startsWith(line) && text.endsWith(" 0 (1))"));
    EXPECT_TRUE(logged);
}

// OMAK keeps the macros away even from a controller that has them.
TEST_F(SequencerTest, TheSetupCanKeepTheMacrosFromAControllerWithThem)
{
    ChangeSettings().Value(P_OMAK, 1);
    FakeController fake;
    fake.answers["&C492"] = "&C492,1";
    UseScript(fake);
    RequestReconnect();
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_FALSE(TheConnectionStatus().linkOffline);
    const MachineSettings& settings = TheMachineSettings();
    EXPECT_FALSE(settings.Shown(Setting::MacroPage));
    EXPECT_FALSE(settings.Shown(Setting::MacroCommand));
    EXPECT_FALSE(settings.Enabled(Setting::Macros));
    EXPECT_FALSE(settings.On(Setting::Macros));
}

// Firmware that does not know C486 refuses it with error 21: digitizing stays
// as the operator left it; an answer decides it with the probe fitted.
TEST_F(SequencerTest, DigitizingFollowsC486AndStaysWhenItIsRefused)
{
    struct Case {
        const char* answer;
        bool on;
        bool command;   // the menu command; the link coming up offers it
    };
    const Case cases[] = {
        {"*021", true, true},
        {"&C486,0", false, false},
        {"&C486,1", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        ResetCommandSequencer();
        ResetProgramModes();
        TheMachineSettings().Reset();
        TheMachineSettings().SetOn(Setting::Digitizing, true);
        FakeController fake;
        fake.answers["&I221"] = "&I221,379h,6,0";
        fake.answers["&C35"] = "&C35,7";
        fake.answers["&C486"] = c.answer;
        scanned = 0;
        UseScript(fake);
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
        ASSERT_TRUE(TheMachineStatus().hasProbeInput);
        const MachineSettings& s = TheMachineSettings();
        EXPECT_EQ(s.On(Setting::Digitizing), c.on);
        EXPECT_TRUE(s.Enabled(Setting::Digitizing));
        EXPECT_EQ(s.Enabled(Setting::DigitizingCommand), c.command);
    }
}
