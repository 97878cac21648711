// The laser speed, grey-scale and cutting tests against a played controller:
// the lines each test sends, its pause, stop and free travel, and the output
// values of the grey levels.
#include <gtest/gtest.h>

#include "MotionFixture.h"
#include "core/MachineStatusView.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "sequences/Werkwahl.h"
#include "SonderLaserFixture.h"

namespace {

struct CountingView : SonderWindow {
    int refreshes = 0;
    void ShowModal() override {}
    void EndModal() override {}
    void Refresh() override { ++refreshes; }
};

class SonderLaserTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        LaserTestModel& m = StartLaserModel();
        StartLog();
        m.vTestGMin = 10;  // mm/s
        m.vTestGMax = 20;
        m.vWeg = 10;       // mm
        m.vFreiFahrWegX = 0;
        m.vAbstandschnitte = 2;
        m.vAnzahlFahrtProSchnitt = 1;
        SetLaserTestView(&view);
        // A free travel runs for a few ticks, as a real move does.
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            if (line.startsWith("V97,x") && line.contains(",y")) {
                controller->busy = true;
                controller->EventLater(5, 1);
            }
            return controller->DefaultAnswer(line);
        };
    }
    void TearDown() override
    {
        SetLaserTestView(nullptr);
        ResetSonder();
        MotionTest::TearDown();
    }
    void Start(int32_t function)
    {
        TheSonder().function = function;
        Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
    }
    // Ticks until the sequence rests in `state` (or the limit).
    bool RunUntilState(int32_t state, int limit = 5000)
    {
        return TickUntilSonderState([this] { Tick(); }, state, limit);
    }
    // Into the ready step and through it once, so that its buttons are set
    // and a run may start.
    bool RunUntilReady(int32_t state)
    {
        if (!RunUntilState(state))
            return false;
        for (int i = 0; i < 3; ++i)
            Tick();
        return GetSonderState() == state;
    }
    QList<QByteArray> LinesFrom(const QByteArray& prefix) const
    {
        QList<QByteArray> out;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    QList<QByteArray> Speeds() const { return LinesFrom("G99,"); }

    CountingView view;
};

constexpr int32_t kSpeedReady = 216, kGreyReady = 234, kCutReady = 254;

TEST(GreyTestValue, LevelsBetweenWhiteGreyAndBlack)
{
    struct Case {
        int level, white, grey, black, value;
    } cases[] = {
        {0, 1, 50, 100, 3}, {50, 1, 50, 100, 128}, {100, 1, 50, 100, 255}, {20, 1, 50, 100, 51},
        {100, 0, 0, 200, 255},  // beyond full power is held at 255
        {0, -10, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GreyTestValue(c.level, c.white, c.grey, c.black), c.value) << c.level << " " << c.white;
}

TEST_F(SonderLaserTest, GreyValueLogsWhatItComputed)
{
    EXPECT_EQ(ComputeGreyTestValues(20), 51);
    EXPECT_TRUE(Log().contains("Soll == 20 - Ergebnis == D51"));
}

TEST_F(SonderLaserTest, SpeedTestRunsElevenLinesFromMinimumToMaximum)
{
    Start(20);
    ASSERT_TRUE(RunUntilState(kSpeedReady));
    // The window was not prepared: the ready step starts the run by itself.
    ASSERT_TRUE(RunUntilState(202));
    ASSERT_TRUE(RunUntilReady(kSpeedReady));
    EXPECT_EQ(controller->lines.first(), "@M2");
    QList<QByteArray> expected;
    for (int n = 0; n <= 10; ++n)
        expected << "G99," + QByteArray::number(10000 + n * 1000);
    EXPECT_EQ(Speeds(), expected);
    const QByteArray log = Log();
    // The protocol names the test before its first line.
    ASSERT_TRUE(log.contains("Laser Geschwindigkeitstest"));
    EXPECT_LT(log.indexOf("Laser Geschwindigkeitstest"), log.indexOf("GesTest Linie 1)"));
    for (int n = 1; n <= 11; ++n)
        EXPECT_TRUE(log.contains("GesTest Linie " + QByteArray::number(n) + ")")) << n;
    EXPECT_EQ(controller->Count("D255"), 11);
    EXPECT_EQ(controller->Count("V99,y100"), 33);
    EXPECT_EQ(controller->Count("V97,y4700"), 11);
    // Every line starts in +X and ends where it began.
    const int first = controller->IndexOf("G99,10000");
    EXPECT_EQ(controller->lines.mid(first + 1, 7),
              (QList<QByteArray>{"V99,x10000", "V99,y100", "V99,x-10000", "V99,y100", "V99,x10000", "V99,y100",
                                 "V99,x-10000"}));
    EXPECT_EQ(LinesFrom("V99,x10000").size(), 22);
    EXPECT_TRUE(view.refreshes > 0);
    EXPECT_TRUE(LaserModel().FahrBtn);
    EXPECT_FALSE(LaserModel().StopBtn);
}

TEST_F(SonderLaserTest, EqualSpeedsRunEveryLineAtThatSpeed)
{
    LaserModel().vTestGMin = LaserModel().vTestGMax = 15;
    Start(20);
    ASSERT_TRUE(RunUntilState(202));
    ASSERT_TRUE(RunUntilReady(kSpeedReady));
    EXPECT_EQ(Speeds(), QList<QByteArray>(11, "G99,15000"));
}

TEST_F(SonderLaserTest, FullPowerFollowsTheMaximumPercent)
{
    for (auto [percent, d] : {std::pair{100, "D255"}, {50, "D127"}, {1, "D2"}}) {
        ResetSonder();
        ResetProgramModes();
        InstallSonder();
        controller->lines.clear();
        ParamTable[P_LASERMAXPWM].value = percent;
        LaserModel().SpeedTestPrepared = false;
        Start(20);
        ASSERT_TRUE(RunUntilState(202)) << percent;
        ASSERT_TRUE(RunUntilState(kSpeedReady)) << percent;
        EXPECT_EQ(controller->Count(d), 11) << percent;
        Zustand(ZUSTAND_POP);
    }
}

TEST_F(SonderLaserTest, PauseInTheLastLineTravelsClearAndStartsOverWithLineOne)
{
    LaserModel().vFreiFahrWegX = 5;
    LaserModel().vFreiFahrWegY = -3;
    Start(20);
    ASSERT_TRUE(RunUntilState(202));
    // Pause as line 11 goes out.
    for (int i = 0; i < 5000 && controller->Count("G99,20000") == 0; ++i)
        Tick();
    LaserSpeedTestHalt(2);
    ASSERT_TRUE(RunUntilReady(kSpeedReady));
    EXPECT_EQ(controller->Count("V97,x5000,y-3000"), 1);
    EXPECT_TRUE(Log().contains("Freifahren Geschwindigkeitstest"));
    controller->lines.clear();
    LaserSpeedTestContinue();
    ASSERT_TRUE(RunUntilState(205));
    ASSERT_TRUE(RunUntilReady(kSpeedReady));
    // Back by the free travel first, then line 1 again.
    EXPECT_LT(controller->IndexOf("V97,x-5000,y3000"), controller->IndexOf("G99,10000"));
    EXPECT_EQ(Speeds().first(), "G99,10000");
}

TEST_F(SonderLaserTest, StopBreaksTheLineAndTheNextRunStartsWithLineOne)
{
    Start(20);
    ASSERT_TRUE(RunUntilState(202));
    for (int i = 0; i < 5000 && controller->Count("G99,12000") == 0; ++i)
        Tick();
    LaserSpeedTestHalt(1);
    ASSERT_TRUE(RunUntilReady(kSpeedReady));
    EXPECT_EQ(controller->Count("@B"), 1);
    EXPECT_EQ(controller->Count("G99,13000"), 0);
    controller->lines.clear();
    LaserSpeedTestContinue();
    ASSERT_TRUE(RunUntilState(205));
    ASSERT_TRUE(RunUntilState(206));
    EXPECT_EQ(Speeds().first(), "G99,10000");
}

TEST_F(SonderLaserTest, AFreeTravelOfZeroNeverHangs)
{
    Start(20);
    ASSERT_TRUE(RunUntilState(202));
    ASSERT_TRUE(RunUntilReady(kSpeedReady));
    EXPECT_EQ(controller->Count("V97,x"), 0);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(SonderLaserTest, GreyTracksRunAtTheSpeedOfTheChosenLine)
{
    LaserModel().vGeschwindigkeitTest2 = 3;
    LaserModel().SpeedTestPrepared = true;  // the speed test stays in its ready step
    Start(20);
    ASSERT_TRUE(RunUntilReady(kSpeedReady));
    controller->lines.clear();
    LaserGreyTestPrepare();
    ASSERT_TRUE(RunUntilState(223));
    // The first run moves to the start point at the maximum test speed.
    EXPECT_EQ(controller->lines.mid(1, 1), QList<QByteArray>{"G99,20000"});
    EXPECT_EQ(controller->Count("V99,X0,Y0"), 1);
    ASSERT_TRUE(RunUntilState(224));
    EXPECT_EQ(controller->Count("G99,12000"), 1);
    // The first track runs in +Y from level 100 down to 0.
    const QList<QByteArray> outputs = LinesFrom("D");
    ASSERT_GE(outputs.size(), 11);
    EXPECT_EQ(outputs.first(), "D255");
    EXPECT_EQ(outputs[10], "D3");
    EXPECT_EQ(controller->Count("V99,y5000"), 11);
    EXPECT_TRUE(Log().contains("Weiss == 1 Grau == 50 Schwarz == 100"));
}

TEST_F(SonderLaserTest, StopDuringAGreyTrackStartsTheNextRunAtLevelHundredWithoutMoves)
{
    LaserModel().SpeedTestPrepared = true;
    LaserModel().vGeschwindigkeitTest2a = 12;
    LaserModel().vFreiFahrWegX = 4;
    Start(20);
    ASSERT_TRUE(RunUntilReady(kSpeedReady));
    LaserGreyTestPrepare();
    ASSERT_TRUE(RunUntilState(224));
    // Into the second track (back from level 0 to 100), then Stop.
    ASSERT_TRUE(RunUntilState(233));
    LaserGreyTestHalt(1);
    ASSERT_TRUE(RunUntilReady(kGreyReady));
    controller->lines.clear();
    LaserGreyTestStart();
    ASSERT_TRUE(RunUntilState(224));
    EXPECT_EQ(controller->Count("V97,x-"), 0);
    EXPECT_EQ(controller->Count("V99,X"), 0);
    EXPECT_EQ(LinesFrom("D").first(), "D255");
    EXPECT_EQ(controller->Count("V99,y5000"), 11);
}

TEST_F(SonderLaserTest, CuttingTestRunsFromTheFastestCutDownAndEndsWithoutPointMode)
{
    Start(21);
    ASSERT_TRUE(RunUntilReady(kCutReady));
    EXPECT_TRUE(RunUntilState(kCutReady, 50));  // no automatic start
    EXPECT_TRUE(Speeds().isEmpty());
    LaserCutTestStart();
    ASSERT_TRUE(RunUntilState(243));
    ASSERT_TRUE(RunUntilReady(kCutReady));
    const QList<QByteArray> speeds = Speeds();
    ASSERT_EQ(speeds.size(), 11);
    EXPECT_EQ(speeds.first(), "G99,20000");
    EXPECT_EQ(speeds.last(), "G99,10000");
    EXPECT_TRUE(Log().contains("GesSchnittTest Linie 1)"));
    EXPECT_EQ(controller->Count("V97,x2000"), 11);
    // A further Fahren starts over with the fastest cut.
    controller->lines.clear();
    LaserCutTestStart();
    ASSERT_TRUE(RunUntilState(244));
    EXPECT_EQ(Speeds().first(), "G99,20000");
    ASSERT_TRUE(RunUntilReady(kCutReady));
    LaserCutTestEnd();
    EXPECT_TRUE(RunUntilMode(MODE_IDLE, 200));
    EXPECT_EQ(controller->Count("@M1"), 0);
}

TEST_F(SonderLaserTest, CutPassesAlternateAndSpeedsFollowTheDisplayUnit)
{
    ParamTable[P_EINH].value = 1;  // mm/min
    LaserModel().vTestGMax = 600;
    LaserModel().vTestGMin = 300;
    LaserModel().vAnzahlFahrtProSchnitt = 3;
    Start(21);
    ASSERT_TRUE(RunUntilReady(kCutReady));
    LaserCutTestStart();
    ASSERT_TRUE(RunUntilState(244));
    EXPECT_EQ(Speeds().first(), "G99,10000");
    EXPECT_EQ(LinesFrom("V99,y"), (QList<QByteArray>{"V99,y10000", "V99,y-10000", "V99,y10000"}));
    ASSERT_TRUE(RunUntilState(243));
    ASSERT_TRUE(RunUntilState(244));
    // With an odd number of passes the next cut starts at the other end.
    EXPECT_EQ(LinesFrom("V99,y").mid(3, 1), QList<QByteArray>{"V99,y-10000"});
}

TEST_F(SonderLaserTest, SpeedTestEndSwitchesBackToPointMode)
{
    LaserModel().SpeedTestPrepared = true;
    Start(20);
    ASSERT_TRUE(RunUntilReady(kSpeedReady));
    LaserTestEnd();
    EXPECT_TRUE(RunUntilMode(MODE_IDLE, 200));
    EXPECT_EQ(controller->lines.last(), "@M1");
}

TEST_F(SonderLaserTest, ZMeasuringRunsTheToolChangeOnlyWithHeightMeasuring)
{
    LaserModel().SpeedTestPrepared = true;
    for (bool measuring : {false, true}) {
        ParamTable[P_UL].value = 1;
        ParamTable[P_KLHOEHENERM].value = measuring;
        bool toolChange = false;
        ResetSonder();
        ResetProgramModes();
        InstallSonder();
        RegisterModeHandler(MODE_TOOL_CHANGE, [&] {
            toolChange = true;
            Zustand(ZUSTAND_POP);
        });
        Start(20);
        ASSERT_TRUE(RunUntilReady(kSpeedReady));
        LaserMeasureZ();
        ASSERT_TRUE(RunUntilState(261));
        for (int i = 0; i < 5; ++i)
            Tick();
        EXPECT_EQ(toolChange, measuring);
        EXPECT_EQ(GetSonderState(), 261);
        if (measuring) {
            EXPECT_EQ(TheWerkwahl().request, 2);
        }
    }
}

} // namespace

namespace {

// Fahren before the set-up's first answer: the run waits for that answer and
// then starts, instead of waiting for a ready step that no longer runs.
TEST_F(SonderLaserTest, FahrenBeforeTheSetUpAnswerStillStartsTheRun)
{
    LaserModel().SpeedTestPrepared = true;
    Start(20);
    ASSERT_TRUE(RunUntilState(kSpeedReady));  // "@M2" sent, its answer not yet read
    LaserSpeedTestContinue();
    ASSERT_TRUE(RunUntilState(205, 200));
    EXPECT_TRUE(Errors().empty());
}

} // namespace
