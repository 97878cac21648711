// Program mode 8 against a played controller: the frame (selection, the link
// down at the start, the step watchdog on the played clock, the checks after
// each step) and the controller status window's queries and model.
#include <gtest/gtest.h>

#include <QFile>

#include "MotionFixture.h"
#include "core/ControllerFacts.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamChangeLog.h"
#include "core/RecentFiles.h"
#include "core/Registry.h"
#include "core/SharedState.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "link/SequencerHooks.h"
#include "sequences/special/Sonder.h"
#include "sequences/special/SonderViews.h"

namespace {

// A window as the tests see it: counts its shows and runs the test's action
// while "modal".
struct FakeWindow : SonderWindow {
    std::function<void()> onShow;
    int* shows;
    bool ended = false;
    explicit FakeWindow(int* counter) : shows(counter) {}
    void ShowModal() override
    {
        ++*shows;
        if (onShow)
            onShow();
    }
    void EndModal() override { ended = true; }
    void Refresh() override {}
};

class SonderTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetSonder();
        InstallSonder();
        SonderViews views;
        views.status = [this](StatusWindowModel& m) {
            status = &m;
            ++created;
            auto w = std::make_unique<FakeWindow>(&shows);
            w->onShow = [this, &m] {
                shown = m;
                if (onStatusShow)
                    onStatusShow();
            };
            return w;
        };
        SetSonderViews(views);
        g_InProcessLink = 0;
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            if (auto it = replies.find(line); it != replies.end())
                return it->second;
            return controller->DefaultAnswer(line);
        };
    }
    void TearDown() override
    {
        SetSonderViews({});
        ResetSonder();
        MotionTest::TearDown();
    }
    void Start(int32_t function)
    {
        g_SonderFunction = function;
        Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
    }
    // One pass of the main tick at the current clock, without moving it.
    void TickAtClock()
    {
        PollMachineInput();
        DispatchZustand();
    }

    std::map<QByteArray, QByteArray> replies;
    StatusWindowModel* status = nullptr;
    StatusWindowModel shown;
    std::function<void()> onStatusShow;
    int created = 0;
    int shows = 0;
};

// --- the frame -------------------------------------------------------------------

TEST_F(SonderTest, TheDescriptorRunsTheHandlerWithoutMachineMessagesOrRemotePolls)
{
    const ModeRecord* r = FindModeRecord(MODE_SPECIAL_FUNCTION);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->flags.operation);
    EXPECT_FALSE(r->flags.machineMessages);
    EXPECT_FALSE(r->flags.pollsRemote);
    EXPECT_FALSE(r->flags.pollsHandover);
    EXPECT_TRUE(g_SequencerHooks.GetTestAnalogOutput);
}

TEST_F(SonderTest, WithTheLinkDownEveryRequestEndsAtOnceAndShowsNothing)
{
    for (int32_t function : {1, 2, 3, 5, 4, 99}) {
        g_LinkOffline = true;
        controller->lines.clear();
        Start(function);
        EXPECT_TRUE(RunUntilMode(MODE_IDLE, 10)) << function;
        EXPECT_EQ(GetSonderState(), 0) << function;
        EXPECT_TRUE(controller->lines.isEmpty()) << function;
        EXPECT_EQ(created, 0) << function;
        EXPECT_TRUE(Errors().empty()) << function;
    }
}

TEST_F(SonderTest, AnUnknownRequestEndsTheModeInsteadOfWaiting)
{
    Start(42);
    EXPECT_TRUE(RunUntilMode(MODE_IDLE, 5));
    EXPECT_EQ(GetSonderState(), 0);
}

TEST_F(SonderTest, GuardHoodWhileBusyBreaksTheMoveOtherwiseNothing)
{
    Start(1);
    replies["@V"] = "";  // keep the function waiting
    Tick();
    for (bool busy : {false, true}) {
        controller->lines.clear();
        g_MachineBusy = busy;
        StopCurrentMode(StopCause::LinkStop);
        EXPECT_EQ(controller->Count("@B"), busy ? 1 : 0);
    }
    g_MachineBusy = false;
}

// The wait is in time exactly TOP ms after its arming; the first tick after
// that raises error 100, with ErrorNo showing it while the box is open.
TEST_F(SonderTest, StepWatchdogAllowsExactlyTopMilliseconds)
{
    ParamTable[P_TOP].value = 500;
    for (int late : {0, 1}) {
        ResetProgramModes();
        ResetSonder();
        g_LinkOffline = false;
        g_MsClock = 5000;
        g_LastSendTick = g_LastReceiveTick = g_MsClock;
        replies["@V"] = "";
        const int createdBefore = created;
        Start(1);
        TickAtClock();  // selects
        TickAtClock();  // sends "@V"
        TickAtClock();  // the wait arms
        const int64_t armed = g_MsClock;
        int32_t errorWhileOpen = -1;
        seam.onAsk = [&](OperatorRequest& r) {
            RegistryRead(REG_ERROR_NO, &errorWhileOpen);
            return r.kind == OperatorBoxKind::Error ? int(OPERATOR_OK) : 0;
        };
        seam.asked.clear();
        g_MsClock = armed + 500 + late;
        TickAtClock();
        if (late) {
            EXPECT_EQ(Errors(), std::vector<int>{100});
            EXPECT_EQ(errorWhileOpen, 100);
            int32_t after = -1;
            RegistryRead(REG_ERROR_NO, &after);
            EXPECT_EQ(after, 0);
            EXPECT_EQ(GetSonderState(), 17);
            TickAtClock();
            EXPECT_EQ(g_CurrentMode, MODE_IDLE);
            EXPECT_EQ(created, createdBefore + 1);
            EXPECT_EQ(shows, 0);  // never shown after the time-out
        } else {
            EXPECT_TRUE(Errors().empty());
            controller->incoming += "@V1.0 01.01.2020\r";
            TickAtClock();
            EXPECT_EQ(GetSonderState(), 3);
        }
    }
}

// Elapsed time is taken modulo 2^32: a clock passing 2^31 or 2^32 while the
// step waits is no time-out.
TEST_F(SonderTest, TheClocksWrapIsNoTimeout)
{
    ParamTable[P_TOP].value = 500;
    for (int64_t start : {int64_t(0x7FFFFFF0), int64_t(0xFFFFFFF0)}) {
        ResetProgramModes();
        seam.asked.clear();
        g_MsClock = start;
        replies["@V"] = "";
        Start(1);
        DispatchZustand();
        DispatchZustand();
        DispatchZustand();
        g_MsClock = start + 0x40;
        DispatchZustand();
        EXPECT_TRUE(Errors().empty()) << std::hex << start;
        EXPECT_FALSE(g_LinkOffline);
        EXPECT_EQ(GetSonderState(), 2);
        ResetSonder();
    }
}

TEST_F(SonderTest, DrivesNotReadyAtTheStartRaisesNothingAndInTheStatusWindowIsDiscarded)
{
    g_DrivesNotReady = true;
    Start(1);
    EXPECT_TRUE(RunUntilMode(MODE_IDLE));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(shows, 1);

    g_DrivesNotReady = false;
    replies["&C16"] = "";
    Start(1);
    for (int i = 0; i < 4; ++i)
        Tick();
    g_DrivesNotReady = true;  // arises while the queries run
    Tick();
    EXPECT_EQ(g_ControllerStatus, 0);
    replies.erase("&C16");
    controller->incoming += "&C16,0\r";
    EXPECT_TRUE(RunUntilMode(MODE_IDLE));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(shows, 2);
}

// --- the controller status window -------------------------------------------------

TEST_F(SonderTest, StatusQueriesByFamilyAndLink)
{
    struct Case {
        int family;
        int inProcess;
        const char* number;
    } cases[] = {{0, 0, "@V4"}, {2, 1, "@V4"}, {2, 0, "@V3"}};
    for (const Case& c : cases) {
        g_ControllerFamily = c.family;
        g_InProcessLink = c.inProcess;
        g_ControllerFirmwareVersion = 11000;
        controller->lines.clear();
        Start(1);
        ASSERT_TRUE(RunUntilMode(MODE_IDLE));
        EXPECT_EQ(controller->lines, (QList<QByteArray>{"@V", c.number, "@M0", "&C16"})) << c.family;
        EXPECT_EQ(shown.Label1, "n/a");
        EXPECT_EQ(shown.Label13, "n/a");
        EXPECT_EQ(shown.Label20, "n/a");
    }
}

TEST_F(SonderTest, StatusReadsTheAnswersIntoItsModel)
{
    g_ControllerFirmwareVersion = 12002;
    replies["@V"] = "@V1.23.456789 17.05.2019\r";
    replies["@V4"] = "@V4711\r";
    replies["&C16"] = "&C16,12\r";
    replies["&H3"] = "&H3,3725\r";
    replies["&H4"] = "&H4,59\r";
    replies["&C10"] = "&C10,1,7,9\r";
    replies["&C39"] = "&C39,1\r";
    Start(1);
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    EXPECT_EQ(controller->lines,
              (QList<QByteArray>{"@V", "@V4", "@M0", "&C16", "&H3", "&H4", "&C10", "&C39"}));
    EXPECT_EQ(shown.Label6, "1.23.456789");
    EXPECT_EQ(shown.Label7, "17.05.2019");
    EXPECT_EQ(shown.Label8, "4711");
    EXPECT_EQ(shown.Label1, "1:02:05");
    EXPECT_EQ(shown.Label12, "0:00:59");
    EXPECT_EQ(shown.Label13, "7/9");
    EXPECT_EQ(shown.Label20, "active");
    EXPECT_EQ(shown.Label17, g_VersionText);
    EXPECT_EQ(shown.Label18, QString::fromLatin1(g_BuildDate));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(GetSonderState(), 0);

    // Family 4 marks its version; a soft-PLC value it does not know leaves the text.
    g_ControllerFamily = 4;
    replies["&C39"] = "&C39,3\r";
    replies["&C16"] = "&C16,0\r";
    g_ControllerFirmwareVersion = 12002;
    Start(1);
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    EXPECT_EQ(shown.Label6, "1.23.45U789");
    EXPECT_EQ(shown.Label20, "");
    EXPECT_EQ(shown.Label12, QString::number(GetOperatingCounter(902)));
}

// Answers without the separators the scans look for stay inside their line.
TEST_F(SonderTest, ShortAnswersAreReadWithinTheirLine)
{
    g_ControllerFirmwareVersion = 12002;
    g_ControllerFamily = 2;
    for (const char* v : {"@V\r", "@V1.0\r", "\r", "@\r"}) {
        replies["@V"] = v;
        replies["@V3"] = "@V\r";
        replies["&C16"] = "&C\r";
        replies["&C10"] = "&C\r";
        replies["&C39"] = "\r";
        Start(1);
        ASSERT_TRUE(RunUntilMode(MODE_IDLE)) << v;
        EXPECT_EQ(shown.Label13, "0/0") << v;
    }
}

TEST_F(SonderTest, OperatingLogSize)
{
    struct Case {
        int log;
        int bytes;
        const char* shown;
    } cases[] = {{1, 1500, "1 kB"}, {1, 0, "n/a"}, {0, 4000, "n/a"}};
    for (const Case& c : cases) {
        ParamTable[P_LOG].value = c.log;
        QFile f(OperatingLogPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QByteArray(c.bytes, 'x'));
        f.close();
        Start(1);
        ASSERT_TRUE(RunUntilMode(MODE_IDLE));
        EXPECT_EQ(shown.Label22, c.shown) << c.bytes;
    }
}

TEST_F(SonderTest, CounterDurations)
{
    struct Case {
        uint32_t seconds;
        const char* text;
    } cases[] = {{360000, "100:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"}, {0, "00:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatCounterDuration(c.seconds), c.text);
}

TEST_F(SonderTest, EditingTheCounters)
{
    SetOperatingCounter(905, 17);
    SetOperatingCounter(901, 3725);
    onStatusShow = [this] {
        StatusBeginCounterEdit(5);
        EXPECT_TRUE(status->editing);
        EXPECT_EQ(status->editSec, "17");
        EXPECT_EQ(status->editHour, "");
        EXPECT_EQ(status->editMin, "");
        StatusCounterEditYes(9, 9, 23);  // a count takes the seconds field alone
        EXPECT_FALSE(status->editing);
        EXPECT_EQ(status->total[5], "23");

        StatusBeginCounterEdit(1);
        EXPECT_EQ(status->editHour, "1");
        EXPECT_EQ(status->editMin, "2");
        EXPECT_EQ(status->editSec, "5");
        StatusCounterEditYes(100, 0, 0);
        EXPECT_EQ(status->total[1], "100:00:00");

        StatusBeginCounterEdit(2);
        StatusCounterEditNo();
        EXPECT_FALSE(status->editing);
    };
    Start(1);
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    EXPECT_EQ(GetOperatingCounter(905), 23u);
    EXPECT_EQ(GetOperatingCounter(901), 360000u);
}

TEST_F(SonderTest, DoubleClickOnTheNumberRestartsTheControllerAfterTheModeEnds)
{
    onStatusShow = [] { StatusRestartController(); };
    Start(1);
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_RESTART});
    // Once the window is gone the setters do nothing.
    requests.clear();
    StatusRestartController();
    StatusBeginCounterEdit(0);
    RunUntilMode(MODE_IDLE, 5);
    EXPECT_TRUE(requests.empty());
}

} // namespace
