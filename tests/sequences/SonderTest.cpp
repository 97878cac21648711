// Program mode 8 against a played controller: the frame (selection, the link
// down at the start, the step watchdog on the played clock, the checks after
// each step) and the controller status window's queries and model.
#include <gtest/gtest.h>

#include <QFile>
#include <set>

#include "MotionFixture.h"
#include "core/MachineStatusView.h"
#include "core/ControllerFlags.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamChangeLog.h"
#include "core/RecentFiles.h"
#include "core/Registry.h"
#include "core/PathHelpers.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "link/CommandSequencer.h"
#include "FakeViews.h"
#include "sequences/special/Sonder.h"
#include "sequences/special/SonderViews.h"
#include "link/MachineStatus.h"
#include "core/Settings.h"

namespace {

// A window as the tests see it: counts its shows and runs the test's action
// while "modal".
struct FakeWindow : SonderWindow {
    // Called from inside ShowModal, so a test's action runs while the window counts as open.
    std::function<void()> onShow;
    int* shows;
    bool ended = false;
    // The counter belongs to the fixture, so the number of shows is still readable after the mode
    // has released the window.
    explicit FakeWindow(int* counter) : shows(counter) {}
    // Returns as soon as the action is done, so a window of this kind closes itself and the mode
    // runs on to its end without any EndModal.
    void ShowModal() override
    {
        ++*shows;
        if (onShow)
            onShow();
    }
    void EndModal() override { ended = true; }
    void Refresh() override {}
};

// Base for all tests of this mode. It replaces the real windows with fakes through SonderViews and
// answers the controller's lines from a table. Derived fixtures call this SetUp first and then put
// their own views and their own answer function in place of these.
class SonderTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetSonder();
        InstallSonder();
        // The link reads the test's setpoint as the program's views give it.
        TestViews().on.GetTestAnalogOutput = [] { return GetTestAnalogOutput(); };
        SonderViews views;
        // Runs when the mode creates its window. The model stays with the mode and the fixture
        // keeps a pointer to it, so status is meant for use while the window is open, that is from
        // onStatusShow.
        views.status = [this](StatusWindowModel& m) {
            status = &m;
            ++created;
            auto w = std::make_unique<FakeWindow>(&shows);
            w->onShow = [this, &m] {
                // The labels are copied at the moment of showing. Tests compare this copy after
                // the mode has returned to idle and do not depend on what has become of the model
                // by then.
                shown = m;
                if (onStatusShow)
                    onStatusShow();
            };
            return w;
        };
        SetSonderViews(views);
        TheStartup().inProcessLink = 0;
        LinkMachineStatus().drivesNotReady = false;
        LinkMachineStatus().extendedIoAvailable = false;
        // A line found in replies gets exactly that text, and other lines get the default answer.
        // An empty entry stands for a controller that stays silent, which is how the tests hold a
        // step in its wait. Erasing the entry brings the default answer back.
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            if (auto it = replies.find(line); it != replies.end())
                return it->second;
            return controller->DefaultAnswer(line);
        };
    }
    // The view functions capture this fixture, so they are taken out before the base is torn down.
    void TearDown() override
    {
        SetSonderViews({});
        ResetSonder();
        MotionTest::TearDown();
    }
    // Pushes the mode without running it. The selection and the first line to the controller
    // follow in later passes, so a test may still change replies after this call and reach the
    // first query.
    void Start(int32_t function)
    {
        TheSonder().function = function;
        Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
    }
    // One pass of the main tick at the current clock, without moving it.
    void TickAtClock()
    {
        // Input is read before the mode is dispatched, so an answer placed in incoming beforehand
        // is seen by the step in this same pass.
        PollMachineInput();
        DispatchZustand();
    }

    // Keyed by the whole line as sent, without its end: "@V" and "@V4" are separate entries.
    std::map<QByteArray, QByteArray> replies;
    StatusWindowModel* status = nullptr;
    StatusWindowModel shown;
    std::function<void()> onStatusShow;
    // Windows created and windows shown are counted apart, because a time-out can end the mode
    // after the window exists but before it is shown.
    int created = 0;
    int shows = 0;
};

// --- the frame -------------------------------------------------------------------

TEST_F(SonderTest, TheDescriptorRunsTheHandlerWithoutMachineMessages)
{
    // The handler is found through the mode's record, so its flags decide what the program does
    // around it while it runs.
    const ModeRecord* r = FindModeRecord(MODE_SPECIAL_FUNCTION);
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(r->flags.operation);
    EXPECT_FALSE(r->flags.machineMessages);
    EXPECT_FALSE(r->flags.pollsHandover);
}

// Covers known request numbers and an unknown one, 99. The offline flag and the line list are set
// again for each, so one request's outcome cannot hide the next one's.
TEST_F(SonderTest, WithTheLinkDownEveryRequestEndsAtOnceAndShowsNothing)
{
    for (int32_t function : {1, 2, 3, 5, 4, 99}) {
        TheConnectionStatus().linkOffline = true;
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
    // Set after Start and still in time, because "@V" is sent in a later pass. Without an answer
    // the mode stays active and StopCurrentMode has something to stop.
    replies["@V"] = "";  // keep the function waiting
    Tick();
    // The idle controller comes first and must get no "@B". The busy one must get exactly one,
    // counted from a cleared list.
    for (bool busy : {false, true}) {
        controller->lines.clear();
        TheConnectionStatus().machineBusy = busy;
        StopCurrentMode(StopCause::LinkStop);
        EXPECT_EQ(controller->Count("@B"), busy ? 1 : 0);
    }
    TheConnectionStatus().machineBusy = false;
}

// The wait is in time exactly TOP ms after its arming; the first tick after
// that raises error 100, with ErrorNo showing it while the box is open.
TEST_F(SonderTest, StepWatchdogAllowsExactlyTopMilliseconds)
{
    ParamTable[P_TOP].value = 500;
    // Both passes begin from a reset mode and the same clock, 5000. With late = 0 the clock stands
    // at armed + 500 and the wait still holds; with late = 1 it stands at armed + 501 and the wait
    // has run out.
    for (int late : {0, 1}) {
        ResetProgramModes();
        ResetSonder();
        TheConnectionStatus().linkOffline = false;
        TheProtocolLog().msClock = 5000;
        // The link's own send and receive ticks are moved along with the clock, so that setting
        // the clock by hand does not look like a long silence on the link.
        LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = TheProtocolLog().msClock;
        replies["@V"] = "";
        const int createdBefore = created;
        Start(1);
        TickAtClock();  // selects
        TickAtClock();  // sends "@V"
        TickAtClock();  // the wait arms
        // The limit counts from the pass that arms the wait, not from the one that sent the query,
        // so the reference time is taken here.
        const int64_t armed = TheProtocolLog().msClock;
        int32_t errorWhileOpen = -1;
        seam.onAsk = [&](OperatorRequest& r) {
            // The registry is read while the box is open, because the error number is back at 0
            // once the operator has answered. The -1 it starts from would show that no box came
            // up.
            RegistryRead(REG_ERROR_NO, &errorWhileOpen);
            return r.kind == OperatorBoxKind::Error ? int(OPERATOR_OK) : 0;
        };
        seam.asked.clear();
        TheProtocolLog().msClock = armed + 500 + late;
        TickAtClock();
        if (late) {
            EXPECT_EQ(Errors(), std::vector<int>{100});
            EXPECT_EQ(errorWhileOpen, 100);
            int32_t after = -1;
            RegistryRead(REG_ERROR_NO, &after);
            EXPECT_EQ(after, 0);
            // State 17 is the closing step after the error. One further pass takes the mode back
            // to idle.
            EXPECT_EQ(GetSonderState(), 17);
            TickAtClock();
            EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
            EXPECT_EQ(created, createdBefore + 1);
            EXPECT_EQ(shows, 0);  // never shown after the time-out
        } else {
            EXPECT_TRUE(Errors().empty());
            // An answer that arrives at exactly 500 ms still counts: the step takes it and moves
            // on to state 3.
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
    // The first start passes 2^31 (0x7FFFFFF0 + 0x40 = 0x80000030), the second passes 2^32
    // (0xFFFFFFF0 + 0x40 = 0x100000030, low half 0x30). In both the difference modulo 2^32 is
    // 0x40, that is 64 ms, well below the 500 allowed.
    for (int64_t start : {int64_t(0x7FFFFFF0), int64_t(0xFFFFFFF0)}) {
        ResetProgramModes();
        seam.asked.clear();
        TheProtocolLog().msClock = start;
        replies["@V"] = "";
        Start(1);
        // Three passes select the function, send the query and arm the wait. Machine input is not
        // polled here, so what is tested is the step's own time check.
        DispatchZustand();
        DispatchZustand();
        DispatchZustand();
        TheProtocolLog().msClock = start + 0x40;
        DispatchZustand();
        EXPECT_TRUE(Errors().empty()) << std::hex << start;
        EXPECT_FALSE(TheConnectionStatus().linkOffline);
        // State 2 is still the wait for the version answer, so the step has neither failed nor
        // moved on.
        EXPECT_EQ(GetSonderState(), 2);
        ResetSonder();
    }
}

// Two cases: the flag already set when the mode begins, and the flag arising between two queries.
// In both the window is still shown and no error is raised, unlike in the signal test, where the
// same flag ends the run with 214.
TEST_F(SonderTest, DrivesNotReadyAtTheStartRaisesNothingAndInTheStatusWindowIsDiscarded)
{
    LinkMachineStatus().drivesNotReady = true;
    Start(1);
    EXPECT_TRUE(RunUntilMode(MODE_IDLE));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(shows, 1);

    LinkMachineStatus().drivesNotReady = false;
    // Silence on "&C16" holds the queries at a known point, so the flag can be raised in the
    // middle of them.
    replies["&C16"] = "";
    Start(1);
    for (int i = 0; i < 4; ++i)
        Tick();
    LinkMachineStatus().drivesNotReady = true;  // arises while the queries run
    Tick();
    EXPECT_EQ(TheMachineStatus().controllerStatus, 0);
    replies.erase("&C16");
    // The query was sent while the controller was silent and is not repeated here, so its answer
    // is delivered by hand to let the step go on.
    controller->incoming += "&C16,0\r";
    EXPECT_TRUE(RunUntilMode(MODE_IDLE));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(shows, 2);
}

// --- the controller status window -------------------------------------------------

TEST_F(SonderTest, StatusQueriesByFamilyAndLink)
{
    // The third query depends on both values: "@V3" is asked for family 2 on a link that is not in
    // process, "@V4" in the other two cases. Firmware 11000 lies below 12000, so the run times,
    // under-runs and soft PLC are not asked for and their labels stay "n/a".
    struct Case {
        int family;
        int inProcess;
        const char* number;
    } cases[] = {{0, 0, "@V4"}, {2, 1, "@V4"}, {2, 0, "@V3"}};
    for (const Case& c : cases) {
        TheMachineState().controllerFamily = c.family;
        TheStartup().inProcessLink = c.inProcess;
        LinkMachineStatus().controllerFirmwareVersion = 11000;
        controller->lines.clear();
        Start(1);
        ASSERT_TRUE(RunUntilMode(MODE_IDLE));
        EXPECT_EQ(controller->lines, (QList<QByteArray>{"@V", c.number, "@M0", "&C16"})) << c.family;
        EXPECT_EQ(shown.Label1, "n/a");
        EXPECT_EQ(shown.Label13, "n/a");
        EXPECT_EQ(shown.Label20, "n/a");
    }
}

// The first run answers all eight queries and checks where each value lands. The second changes
// the family and the option bits to reach the other texts.
TEST_F(SonderTest, StatusReadsTheAnswersIntoItsModel)
{
    LinkMachineStatus().controllerFirmwareVersion = 12002;
    replies["@V"] = "@V1.23.456789 17.05.2019\r";
    replies["@V4"] = "@V4711\r";
    // The value is read as option bits: 12 is 8 + 4 and makes the mode ask for both run times,
    // "&H3" and "&H4". With 0, as in the second run below, neither is asked.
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
    // 3725 s is 1 h, 2 min and 5 s. The hour is not padded here, unlike in FormatCounterDuration,
    // which would give "01:02:05".
    EXPECT_EQ(shown.Label1, "1:02:05");
    EXPECT_EQ(shown.Label12, "0:00:59");
    // The first number after "&C10" is not shown. The second and third make up the text, so 1,7,9
    // becomes "7/9".
    EXPECT_EQ(shown.Label13, "7/9");
    EXPECT_EQ(shown.Label20, "active");
    EXPECT_EQ(shown.Label17, TheStartup().versionText);
    EXPECT_EQ(shown.Label18, QString::fromLatin1(g_BuildDate));
    EXPECT_EQ(created, 1);
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(GetSonderState(), 0);

    // Family 4 marks its version; a soft-PLC value it does not know leaves the text.
    TheMachineState().controllerFamily = 4;
    replies["&C39"] = "&C39,3\r";
    replies["&C16"] = "&C16,0\r";
    LinkMachineStatus().controllerFirmwareVersion = 12002;
    Start(1);
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    // For family 4 the eighth character is replaced, not inserted: the 6 in 1.23.456789 turns into
    // U and the length stays the same.
    EXPECT_EQ(shown.Label6, "1.23.45U789");
    EXPECT_EQ(shown.Label20, "");
    // With the option bits at 0 the controller gives no run time, and the label falls back to the
    // program's own counter 902 as a plain number.
    EXPECT_EQ(shown.Label12, QString::number(GetOperatingCounter(902)));
}

// Firmware 12000 and 12001 are asked for the run times their option bits
// offer, not yet for the under-runs and the soft PLC.
TEST_F(SonderTest, RunTimesFromFirmware12000DiagnosticsFrom12002)
{
    replies["&C16"] = "&C16,12\r";
    // Both versions below 12002 are run, so the test fixes the lower edge of the run times as well
    // as the gap before the other two queries.
    for (int32_t firmware : {12000, 12001}) {
        LinkMachineStatus().controllerFirmwareVersion = firmware;
        controller->lines.clear();
        Start(1);
        ASSERT_TRUE(RunUntilMode(MODE_IDLE)) << firmware;
        EXPECT_TRUE(controller->lines.contains("&H3")) << firmware;
        EXPECT_TRUE(controller->lines.contains("&H4")) << firmware;
        EXPECT_FALSE(controller->lines.contains("&C10")) << firmware;
        EXPECT_FALSE(controller->lines.contains("&C39")) << firmware;
        EXPECT_EQ(shown.Label13, "n/a") << firmware;
        EXPECT_EQ(shown.Label20, "n/a") << firmware;
    }
}

// Answers without the separators the scans look for stay inside their line.
TEST_F(SonderTest, ShortAnswersAreReadWithinTheirLine)
{
    LinkMachineStatus().controllerFirmwareVersion = 12002;
    TheMachineState().controllerFamily = 2;
    // The answers run from a version without a date down to a bare line end. The mode must still
    // reach idle, so a short answer is taken as an answer and not as a time-out.
    for (const char* v : {"@V\r", "@V1.0\r", "\r", "@\r"}) {
        replies["@V"] = v;
        replies["@V3"] = "@V\r";
        replies["&C16"] = "&C\r";
        replies["&C10"] = "&C\r";
        replies["&C39"] = "\r";
        Start(1);
        ASSERT_TRUE(RunUntilMode(MODE_IDLE)) << v;
        // "&C" holds no numbers at all, and the missing ones read as 0. "0/0" therefore means that
        // an answer came, while "n/a" means the query was not sent.
        EXPECT_EQ(shown.Label13, "0/0") << v;
    }
}

TEST_F(SonderTest, OperatingLogSize)
{
    // The size is shown in whole kilobytes, rounded down: 1500 bytes give "1 kB". An empty log
    // gives "n/a", and so does a log that is switched off, even with 4000 bytes lying in the file.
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
        // Closed before the mode starts, so that the bytes are on disk when the window asks for
        // the size.
        f.close();
        Start(1);
        ASSERT_TRUE(RunUntilMode(MODE_IDLE));
        EXPECT_EQ(shown.Label22, c.shown) << c.bytes;
    }
}

TEST_F(SonderTest, CounterDurations)
{
    // Fields are padded to two digits, but the hours may grow beyond that: 360000 / 3600 = 100
    // gives "100:00:00" and does not wrap at a day.
    struct Case {
        uint32_t seconds;
        const char* text;
    } cases[] = {{360000, "100:00:00"}, {59, "00:00:59"}, {3661, "01:01:01"}, {0, "00:00:00"}};
    for (const Case& c : cases)
        EXPECT_EQ(FormatCounterDuration(c.seconds), c.text);
}

TEST_F(SonderTest, EditingTheCounters)
{
    // Row n of the window belongs to counter 900 + n. Counter 905 holds a plain count and 901
    // holds seconds, which decides how the edit fields are filled and read back.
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

        // A duration is split over the three fields without padding: 3725 s gives 1, 2 and 5. On
        // Yes they are joined again, 100 h becoming 360000 s.
        StatusBeginCounterEdit(1);
        EXPECT_EQ(status->editHour, "1");
        EXPECT_EQ(status->editMin, "2");
        EXPECT_EQ(status->editSec, "5");
        StatusCounterEditYes(100, 0, 0);
        EXPECT_EQ(status->total[1], "100:00:00");

        // Opens an edit and drops it, to show that No also leaves the editing state.
        StatusBeginCounterEdit(2);
        StatusCounterEditNo();
        EXPECT_FALSE(status->editing);
    };
    Start(1);
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    // Read after the mode has ended: the accepted values are in the counters themselves and not
    // just in the window's texts.
    EXPECT_EQ(GetOperatingCounter(905), 23u);
    EXPECT_EQ(GetOperatingCounter(901), 360000u);
}

TEST_F(SonderTest, DoubleClickOnTheNumberRestartsTheControllerAfterTheModeEnds)
{
    // The request is made while the window is open, and the requests are compared after idle.
    // Exactly one restart must be there, with nothing before or after it.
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

// --- the signal test ------------------------------------------------------------------

namespace {

// A signal window as the tests drive it: shown modally from the display
// timer, it keeps the main tick running and lets the test act between ticks.
struct FakeSignalWindow : SonderWindow {
    std::function<void()> pump;
    std::function<void(int tick)> script;
    int* shows;
    bool ended = false;
    int ticks = 0;
    explicit FakeSignalWindow(int* counter) : shows(counter) {}
    // Blocks like a real modal window, but keeps the program alive by running the main tick
    // itself. The loop ends through EndModal or at 3000 ticks, so a test that never finishes its
    // window fails instead of hanging. The tick count advances with the script call, so the limit
    // needs a script to be set; the fixtures set one.
    void ShowModal() override
    {
        ++*shows;
        while (!ended && ticks < 3000) {
            pump();
            // The pump may have ended the window, for instance after an error. The script must not
            // act on it any more, so the flag is tested again here.
            if (script && !ended)
                script(++ticks);
        }
    }
    void EndModal() override { ended = true; }
    void Refresh() override {}
};

// The controller's signal map as a test sets it: assigned inputs and outputs,
// active inputs, outputs that are on.
struct Signals {
    // Assigned and active are separate: an input can be active without being assigned, and the
    // tests use that to tell the two answers apart.
    std::set<int> inputs, outputs, active, on;
};

// Builds the answer to "@I", 64 hex digits with four inputs in each and the highest numbers first.
// Input 221 gives p = 46 / 4 = 11 and bit 221 - 220 = 1, so digits[8] becomes "2". Numbers must
// lie in 0 to 255: 255 lands in digits[0], 0 in digits[63], and anything higher would index before
// the start.
QByteArray InputAnswer(const std::set<int>& active)
{
    QByteArray digits(64, '0');
    for (int n : active) {
        const int p = (267 - n) / 4;
        const int bit = n - (264 - 4 * p);
        // The digit is read back and the bit added to it, so that several inputs sharing a digit
        // are kept: 221 and 222 together give 2 | 4 = "6".
        const int v = QByteArray(1, digits[p - 3]).toInt(nullptr, 16) | (1 << bit);
        digits[p - 3] = QByteArray::number(v, 16).toUpper()[0];
    }
    return "@I," + digits + "\r";
}

} // namespace

// Plays a controller whose signals come from sig and drives the window by tick numbers. The script
// runs inside the window's modal loop, between two main ticks, and can call the SignalTest
// functions as an operator's clicks would.
class SignalTest : public SonderTest {
protected:
    void SetUp() override
    {
        SonderTest::SetUp();
        SonderViews views;
        views.signalTest = [this](SignalTestModel& m) {
            model = &m;
            ++created;
            auto w = std::make_unique<FakeSignalWindow>(&shows);
            window = w.get();
            w->pump = [this] { Tick(); };
            w->script = [this](int tick) {
                if (script)
                    script(tick);
            };
            return w;
        };
        // Replaces the views set by the base, so only the signal window is on offer here.
        SetSonderViews(views);
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            if (auto it = replies.find(line); it != replies.end())
                return it->second;
            // The length separates queries from commands: "&I245" has five characters, while
            // "@Q242,1" has seven and falls through to the default answer. An assigned signal
            // answers with a non-zero address, a free one with 000h.
            if (line.size() == 5 && (line[0] == '&') && (line[1] == 'I' || line[1] == 'Q')) {
                const int n = line.mid(2).toInt();
                const bool assigned = (line[1] == 'I' ? sig.inputs : sig.outputs).count(n);
                return line + (assigned ? ",378h,3,0\r" : ",000h,0,0\r");
            }
            // The state comes from sig.on, which switching commands do not change. A test that
            // needs the outputs to follow its clicks has to bring its own answer function.
            if (line.size() == 5 && line.startsWith("@Q"))
                return line + (sig.on.count(line.mid(2).toInt()) ? ",1\r" : ",0\r");
            // The bare "@I" asks for the whole map, and the five-character form below asks for one
            // input.
            if (line == "@I")
                return InputAnswer(sig.active);
            if (line.size() == 5 && line.startsWith("@I"))
                return line + (sig.active.count(line.mid(2).toInt()) ? ",1\r" : ",0\r");
            return controller->DefaultAnswer(line);
        };
        // Set after the base, which switches it off. Without it the test's analog output reads as
        // -1.
        LinkMachineStatus().extendedIoAvailable = true;
        LinkMachineStatus().guardHoodMonitored = false;
        TheOutputSwitches().spindleOn = TheOutputSwitches().coolantOn = false;
        LinkMachineStatus().spindleWasOn = false;
    }
    // Runs the main tick with the display timer, until `done` or the limit.
    bool RunSignal(const std::function<bool()>& done = {}, int limit = 3000)
    {
        for (int i = 0; i < limit; ++i) {
            Tick();
            // Stands in for the display timer, once every ten ticks. The window is shown from this
            // call, and its modal loop then runs nested in it, so a single pass of this loop can
            // cover a whole test.
            if (ticks % 10 == 0)
                SonderCloseFinishedForms();
            if (done ? done() : TheModes().currentMode == MODE_IDLE)
                return true;
        }
        return false;
    }
    void StartSignal()
    {
        // Set at every start, because a signal file makes the mode change the number to 5.
        TheSonder().function = 2;
        Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
    }
    int IndexFrom(const QByteArray& line, int from) const
    {
        return controller->lines.indexOf(line, from);
    }
    // Rows count from 1, as in the window's names, while the array counts from 0.
    SignalRowState& Led(int row) { return model->rows[row - 1]; }

    Signals sig;
    SignalTestModel* model = nullptr;
    FakeSignalWindow* window = nullptr;
    std::function<void(int)> script;
};

TEST_F(SignalTest, QueriesThenPollsAndSendsTheAnalogValueOnce)
{
    script = [](int tick) {
        if (tick == 40)
            SignalTestFinish();
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    const QList<QByteArray>& l = controller->lines;
    // The checks below index up to 49, so a shorter list has to stop the test here.
    ASSERT_GE(l.size(), 50);
    EXPECT_EQ(l[0], "@M0");
    EXPECT_EQ(l[1], "&I245");
    // Entries 1 to 43 are the assignment queries. They are enclosed by "@M0" and "@M1", and
    // polling begins after that.
    EXPECT_EQ(l[43], "&I178");
    EXPECT_EQ(l[44], "@M1");
    EXPECT_EQ(l[45], "$A00");
    EXPECT_EQ(l[46], "@Y");
    EXPECT_EQ(l[47], "@I");
    EXPECT_EQ(l[48], "$D0");  // the first cycle: the last value sent starts at 1
    EXPECT_EQ(l[49], "@Y");
    EXPECT_EQ(l.count("$D0"), 2);  // and the end's
    EXPECT_EQ(shows, 1);
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_SET_OUTPUTS});
    EXPECT_EQ(GetSonderState(), 0);
}

TEST_F(SignalTest, AnalogBarSwitchesTheSpindleAndSendsItsValue)
{
    sig.outputs = {242};
    std::vector<bool> spindle;
    int mark = 0;
    script = [&](int tick) {
        if (tick == 20) {
            // The mark keeps the check below from being met by a value sent before the bar was
            // moved.
            mark = controller->lines.size();
            SignalTestScroll(35);
            // The spindle switch follows the bar within the call itself, before the next tick.
            spindle.push_back(TheOutputSwitches().spindleOn);
            EXPECT_EQ(model->Label29, "3.5V");
        }
        if (tick == 60) {
            EXPECT_EQ(GetTestAnalogOutput(), 35);
            SignalTestScroll(0);
            spindle.push_back(TheOutputSwitches().spindleOn);
        }
        if (tick == 100)
            SignalTestFinish();
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    EXPECT_EQ(spindle, (std::vector<bool>{true, false}));
    // The bar's 35 is shown as 3.5 V and goes to the controller as 89.
    EXPECT_GE(IndexFrom("$D89", mark), mark);
    EXPECT_EQ(GetTestAnalogOutput(), 0);
    LinkMachineStatus().extendedIoAvailable = false;
    EXPECT_EQ(GetTestAnalogOutput(), -1);
}

// The combined limit input stands for both of its axis's limits; the rows'
// greying follows the answers and the controller family hides rows.
TEST_F(SignalTest, AssignmentsGreyTheRowsAndFamiliesHideThem)
{
    // One combined input, 229, is assigned and must clear the grey of both X rows, 1 and 2. Row 3
    // for Y has no input and stays grey.
    sig.inputs = {229};
    sig.outputs = {242};
    // Family 0 shows everything, family 4 hides the further outputs but keeps the analog bar, and
    // family 2 hides both.
    struct Case {
        int family;
        bool outputsShown, analogShown;
    } cases[] = {{0, true, true}, {4, false, true}, {2, false, false}};
    for (const Case& c : cases) {
        TheMachineState().controllerFamily = c.family;
        // The expectations live in the script, so a run that ended before tick 5 would pass
        // without testing anything. The flag rules that out.
        bool checked = false;
        script = [&](int tick) {
            if (tick != 5)
                return;
            checked = true;
            EXPECT_FALSE(Led(1).silver);  // X-
            EXPECT_FALSE(Led(2).silver);  // X+
            EXPECT_TRUE(Led(3).silver);   // Y-
            EXPECT_FALSE(Led(12).silver);  // spindle
            EXPECT_TRUE(Led(13).silver);   // coolant
            EXPECT_TRUE(Led(22).silver);   // hood
            EXPECT_EQ(Led(23).visible, c.outputsShown);
            EXPECT_EQ(model->analogVisible, c.analogShown);
            SignalTestFinish();
        };
        StartSignal();
        ASSERT_TRUE(RunSignal()) << c.family;
        EXPECT_TRUE(checked) << c.family;
    }
}

TEST_F(SignalTest, InputsAndLimitsFollowTheAnswers)
{
    // All three inputs are assigned but only 221 is active, so row 18 lights while row 11 is known
    // and stays dark.
    sig.inputs = {229, 221, 247};
    sig.active = {221};
    controller->referenceBits = 0;
    replies["@Y"] = "@Y0001\r";  // X+ (digit 5, bit 1)
    bool checked = false;
    script = [&](int tick) {
        if (tick != 10)
            return;
        checked = true;
        EXPECT_TRUE(Led(2).on);    // X+, through the combined input
        EXPECT_FALSE(Led(1).on);
        EXPECT_TRUE(Led(18).on);   // probe 221
        EXPECT_FALSE(Led(11).on);  // not ready 247
        SignalTestFinish();
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    EXPECT_TRUE(checked);
}

// A monitored guard hood shows input 222 whatever 214 and 217 say; the collet
// stays as it is while the spindle runs; a spindle the operator switched on by
// its LED stays on when the bar returns to 0.
TEST_F(SignalTest, HoodColletAndSpindleRules)
{
    LinkMachineStatus().guardHoodMonitored = true;
    sig.outputs = {242, 248};
    // Input 222 is active but not in the assigned set. The hood row still must not be grey, which
    // shows that monitoring and not the assignment decides here.
    sig.active = {222};
    bool hoodGrey = true, hoodOn = false, spindleAfterBar = false;
    std::vector<int32_t> afterCollet;
    script = [&](int tick) {
        if (tick == 10) {
            hoodGrey = Led(22).silver;
            hoodOn = Led(22).on;
            SignalTestLedClick(12);  // spindle on by its LED
        }
        if (tick == 30) {
            // Cleared so that the copy taken at tick 50 holds just the requests caused by these
            // two actions. The 20 ticks between give a wrongly accepted collet request time to
            // turn up.
            requests.clear();
            SignalTestLedClick(17);  // collet: refused while the spindle runs
            SignalTestScroll(35);
        }
        if (tick == 50) {
            afterCollet = requests;
            // The same move to 0 switched the spindle off in the bar's own test. Here the LED had
            // switched it on first, so it must stay on until the end.
            SignalTestScroll(0);
        }
        if (tick == 70) {
            spindleAfterBar = TheOutputSwitches().spindleOn;
            SignalTestFinish();
        }
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    EXPECT_FALSE(hoodGrey);
    EXPECT_TRUE(hoodOn);
    EXPECT_EQ(std::count(afterCollet.begin(), afterCollet.end(), CMD_COLLET), 0);
    EXPECT_TRUE(spindleAfterBar);
    EXPECT_FALSE(TheOutputSwitches().spindleOn) << "Ende switches it off";
}

TEST_F(SignalTest, ClickingAnOutputThatIsOnSwitchesItOff)
{
    sig.outputs = {102};
    // The output is on before the test begins. The click must therefore act on the state read from
    // the controller and not on an assumed off.
    sig.on = {102};
    int mark = 0;
    script = [&](int tick) {
        if (tick == 5) {
            EXPECT_TRUE(Led(25).on);
            mark = controller->lines.size();
            SignalTestLedClick(25);  // "Ausgang M72 (Q102)"
            EXPECT_FALSE(Led(25).on);
        }
        if (tick == 10)
            SignalTestLedClick(24);  // Q101, not assigned: nothing
        if (tick == 20)
            SignalTestFinish();
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    EXPECT_GE(IndexFrom("@Q102,0", mark), mark);
    // The comma limits the count to switching commands, since the state query "@Q101" has none.
    EXPECT_EQ(controller->Count("@Q101,"), 0);
}

TEST_F(SignalTest, EndeSwitchesSpindleAndCoolantOffThenTheAnalogValue)
{
    sig.outputs = {242, 243};
    std::vector<bool> atRequest;
    // Takes the place of the command mode to record the switches at the moment each request runs.
    // It pops itself, because the signal test waits beneath it and would not go on otherwise.
    RegisterModeHandler(MODE_COMMANDS, [&] {
        requests.push_back(TheCommandRequests().current);
        atRequest.push_back(TheOutputSwitches().spindleOn || TheOutputSwitches().coolantOn);
        Zustand(ZUSTAND_POP);
    });
    int mark = 0;
    script = [&](int tick) {
        if (tick == 5) {
            SignalTestLedClick(12);
            SignalTestLedClick(13);
        }
        if (tick == 20) {
            EXPECT_TRUE(TheOutputSwitches().spindleOn && TheOutputSwitches().coolantOn);
            mark = controller->lines.size();
            SignalTestFinish();
        }
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    EXPECT_FALSE(TheOutputSwitches().spindleOn);
    EXPECT_FALSE(TheOutputSwitches().coolantOn);
    ASSERT_FALSE(atRequest.empty());
    // At the last request both switches are already off, so what is carried out is the switching
    // off.
    EXPECT_FALSE(atRequest.back());
    EXPECT_EQ(requests.back(), CMD_SET_OUTPUTS);
    // The first "$D0" after the mark is also the last line of all: the analog value goes out once,
    // after the outputs.
    EXPECT_EQ(controller->lines.indexOf("$D0", mark), controller->lines.size() - 1);
}

TEST_F(SignalTest, ATimeoutSwitchesTheOutputsOffBeforeTheError)
{
    ParamTable[P_TOP].value = 100;
    sig.outputs = {242, 244};
    // Starts as true, so the check also fails if no error box is ever opened.
    bool stateAtError = true;
    QList<QByteArray> linesAtError;
    seam.onAsk = [&](OperatorRequest& r) {
        stateAtError = TheOutputSwitches().spindleOn || TheOutputSwitches().coolantOn;
        // The lines are copied while the box is open. An output switched off only after the
        // operator's answer would be absent from this copy.
        linesAtError = controller->lines;
        return r.kind == OperatorBoxKind::Error ? int(OPERATOR_OK) : 0;
    };
    script = [&](int tick) {
        if (tick == 5) {
            SignalTestLedClick(12);  // spindle
            SignalTestLedClick(14);  // output 244
        }
        // Silence on a polled query lets the step's wait run out after the 100 ms set above.
        if (tick == 20)
            replies["@Y"] = "";  // the controller goes quiet
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    EXPECT_EQ(Errors(), std::vector<int>{100});
    EXPECT_FALSE(stateAtError);
    EXPECT_TRUE(linesAtError.contains("@Q244,0"));
    EXPECT_TRUE(linesAtError.contains("@Q242,0"));
    EXPECT_EQ(GetTestAnalogOutput(), 0);
    EXPECT_EQ(GetSonderState(), 0);
}

TEST_F(SignalTest, DrivesNotReadyArisingEndsTheTestWithError214AndOutputsOff)
{
    sig.outputs = {245};
    int mark = 0;
    script = [&](int tick) {
        if (tick == 5)
            SignalTestLedClick(15);  // output 245 on
        if (tick == 15) {
            mark = controller->lines.size();
            LinkMachineStatus().drivesNotReady = true;
        }
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    EXPECT_EQ(Errors(), std::vector<int>{214});
    // Searched from the mark, so the switching off must follow the flag.
    EXPECT_GE(IndexFrom("@Q245,0", mark), mark);
    EXPECT_EQ(controller->lines.last(), "$D0");
    EXPECT_EQ(GetSonderState(), 0);
    LinkMachineStatus().drivesNotReady = false;
}

// A late "@Y" answer after a click is not read as the next query's answer.
TEST_F(SignalTest, AnswersAreTakenOnlyByTheirLeadingCharacters)
{
    bool seen = false;
    script = [&](int tick) {
        if (tick == 5) {
            // Two answers that nobody asked for arrive between the polls. Taking one for the
            // other's answer would upset the sequence, so the run has to finish without an error.
            controller->incoming += "@I,FFFF\r@Y000F\r";  // stray answers
            seen = true;
        }
        if (tick == 15)
            SignalTestFinish();
    };
    sig.inputs = {221};
    StartSignal();
    ASSERT_TRUE(RunSignal());
    EXPECT_TRUE(seen);
    EXPECT_TRUE(Errors().empty());
}

// The command sequencer's spindle request takes the test's setpoint.
TEST_F(SignalTest, TheSpindleRequestSendsTheTestsSetpoint)
{
    // With the sequencer registered the requests reach the controller as lines. The test can then
    // check which line directly follows each switch: "$D89" after on and "$D0" after off.
    RegisterCommandSequencer();
    LinkMachineStatus().extendedIoAvailable = true;
    sig.outputs = {242};
    script = [&](int tick) {
        if (tick == 20)
            SignalTestScroll(35);
        if (tick == 80)
            SignalTestFinish();
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    const int on = controller->lines.indexOf("@Q242,1");
    ASSERT_GE(on, 0);
    EXPECT_EQ(controller->lines.value(on + 1), "$D89");
    const int off = controller->lines.indexOf("@Q242,0", on);
    ASSERT_GT(off, on);
    EXPECT_EQ(controller->lines.value(off + 1), "$D0");
}

// --- the motor test ---------------------------------------------------------------------

class MotorTest : public SignalTest {
protected:
    void SetUp() override
    {
        // The signal fixture supplies the played controller and the tick loop. Only the window is
        // exchanged, so script and RunSignal work here unchanged.
        SignalTest::SetUp();
        SonderViews views;
        views.motorTest = [this](MotorTestModel& m) {
            motor = &m;
            ++created;
            auto w = std::make_unique<FakeSignalWindow>(&shows);
            window = w.get();
            w->pump = [this] { Tick(); };
            w->script = [this](int tick) {
                if (script)
                    script(tick);
            };
            return w;
        };
        SetSonderViews(views);
        TheMachineState().has4thAxis = false;
        controller->motionTicks = 3;
    }
    void StartMotor()
    {
        TheSonder().function = 3;
        Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
    }
    QList<QByteArray> LinesFrom(int from) const { return controller->lines.mid(from); }
    // Joins a command and its number. The cast picks one overload of number whatever the size of
    // long is.
    static QByteArray L(const char* f, long v)
    {
        return QByteArray(f) + QByteArray::number(static_cast<qlonglong>(v));
    }
    MotorTestModel* motor = nullptr;
};

TEST_F(MotorTest, SettingsMovesPauseAndRestore)
{
    // The script asks for a ramp of 3000 and the test expects this limit instead, both in the line
    // sent and in the next window.
    const long maxRamp = ParamTable[P_RMPX].maxValue;
    int runs = 0;
    double shownAgain = -1;
    bool axisLocked = false;
    script = [&](int tick) {
        // The axis is locked once the run has started, which tick 4 reads. Halt at 25 ends the
        // back and forth and brings on the restore, and Stop at 80 closes the window after that.
        if (tick == 2 && runs == 0) {
            motor->achse = 0;
            motor->ges = 12.5;
            motor->rampe = 3000;
            motor->weg = 30;
            motor->pause = 0;
            motor->rbneg = false;
            MotorTestStart();
            ++runs;
        }
        if (tick == 4)
            axisLocked = !motor->axisEnabled;
        if (tick == 25)
            MotorTestHalt();
        if (tick == 80)
            MotorTestStop();
    };
    StartMotor();
    ASSERT_TRUE(RunSignal());
    const QList<QByteArray>& l = controller->lines;
    ASSERT_GE(l.size(), 8);
    // Speed and travel are entered in millimetres and sent as thousandths: 12.5 becomes 12500 and
    // 30 becomes 30000. The eighth line is compared with itself, so it may be anything.
    EXPECT_EQ(l.mid(0, 8), (QList<QByteArray>{"@M0", "#G99,12500", "#MX,12500", "#SX,1000", L("#RX,", maxRamp),
                                               "@M1", "$E99,x30000", l[7]}));
    EXPECT_TRUE(l.contains("$E99,x-30000"));
    // "@M0" opens the settings and opens the restore as well, so the last one is the restore.
    // Being beyond index 6 shows that it is not the first one found again.
    const int restore = l.lastIndexOf("@M0");
    ASSERT_GT(restore, 6);
    EXPECT_EQ(l.mid(restore, 5), (QList<QByteArray>{"@M0", L("#MX,", Param(P_GMX)), L("#SX,", Param(P_GSX)),
                                                     L("#RX,", Param(P_RMPX)), "@M1"}));
    EXPECT_EQ(l.last(), "@B");  // Ende
    EXPECT_TRUE(axisLocked);
    EXPECT_EQ(GetSonderState(), 0);

    // The next run's window shows the speed and travel in whole millimetres.
    script = [&](int tick) {
        if (tick == 2) {
            shownAgain = motor->ges;
            EXPECT_EQ(motor->rampe, maxRamp);
            EXPECT_EQ(motor->weg, 30);
            MotorTestStop();
        }
    };
    StartMotor();
    ASSERT_TRUE(RunSignal());
    // The speed was 12.5 and is cut to 12, not rounded up.
    EXPECT_EQ(shownAgain, 12.0);
}

TEST_F(MotorTest, XyStartingNegativeAndASmallRamp)
{
    script = [&](int tick) {
        if (tick == 2) {
            motor->achse = 3;
            motor->weg = 30;
            // Below the smallest ramp: 5 is raised to 10 on its way out.
            motor->rampe = 5;
            motor->rbneg = true;
            MotorTestStart();
        }
        if (tick == 5)
            MotorTestHalt();  // during the settings list: one move, then the restore
        if (tick == 60)
            MotorTestStop();
    };
    StartMotor();
    ASSERT_TRUE(RunSignal());
    const QList<QByteArray>& l = controller->lines;
    EXPECT_TRUE(l.contains("#RX,10"));
    EXPECT_EQ(controller->Count("$E99"), 1);
    EXPECT_TRUE(l.contains("$E99,x-30000,y-30000"));
    // Choosing both axes sends the settings for X alone. Y appears in the move line but gets no
    // "#MY".
    EXPECT_EQ(controller->Count("#MY"), 0);
}

TEST_F(MotorTest, WithoutAChoiceOrAFourthAxisItDoesNotStart)
{
    script = [&](int tick) {
        if (tick == 2) {
            // No axis chosen. The next attempt names axis 4 on a machine without one. Neither may
            // send the opening setting "#G99".
            motor->achse = -1;
            MotorTestStart();
        }
        if (tick == 4) {
            motor->achse = 4;  // no fourth axis here
            MotorTestStart();
        }
        if (tick == 10)
            MotorTestStop();
    };
    StartMotor();
    ASSERT_TRUE(RunSignal());
    EXPECT_EQ(controller->Count("#G99"), 0);
}

// The fourth axis is tried under its letter U and gets its own parameters back.
TEST_F(MotorTest, TheFourthAxisRunsAsUAndIsRestoredFromItsParameters)
{
    TheMachineState().has4thAxis = true;
    bool offered = false;
    script = [&](int tick) {
        if (tick == 2) {
            offered = motor->fourthAxis;
            motor->achse = 4;
            motor->weg = 30;
            MotorTestStart();
        }
        if (tick == 5)
            MotorTestHalt();
        if (tick == 60)
            MotorTestStop();
    };
    StartMotor();
    ASSERT_TRUE(RunSignal());
    EXPECT_TRUE(offered);
    const QList<QByteArray>& l = controller->lines;
    // The script leaves the speed untouched, so the 10000 comes from the value the window opens
    // with, 10 mm in thousandths.
    EXPECT_TRUE(l.contains(L("#MU,", 10000)));
    EXPECT_TRUE(l.contains("$E99,u30000"));
    const int restore = l.lastIndexOf("@M0");
    ASSERT_GT(restore, 0);
    EXPECT_EQ(l.mid(restore, 5), (QList<QByteArray>{"@M0", L("#MU,", Param(P_X4GM)), L("#SU,", Param(P_X4GS)),
                                                     L("#RU,", Param(P_X4RMP)), "@M1"}));
    // X must not be touched at all, neither by the settings nor by the restore.
    EXPECT_EQ(controller->Count("#MX"), 0);
}

TEST_F(MotorTest, AControllerStatusDuringARunStopsReportsAndRestores)
{
    script = [&](int tick) {
        if (tick == 2) {
            motor->achse = 1;
            motor->weg = 10;
            MotorTestStart();
        }
        // The controller reports status 35 on its own during a move, and the operator sees it as
        // error 235.
        if (tick == 12)
            controller->incoming += "*035\r";
    };
    StartMotor();
    ASSERT_TRUE(RunSignal());
    EXPECT_EQ(Errors(), std::vector<int>{235});
    const QList<QByteArray>& l = controller->lines;
    const int stop = l.indexOf("@S");
    ASSERT_GE(stop, 0);
    // The restore is searched from the stop onwards: the axis is stopped first and gets its own
    // speed back after that.
    EXPECT_GE(l.indexOf(L("#MY,", Param(P_GMY)), stop), stop);
    EXPECT_EQ(l.last(), "@M1");
    EXPECT_EQ(GetSonderState(), 0);
}

TEST_F(MotorTest, ATimeoutMarksTheAxisSettingsForTheNextSynchronisation)
{
    ParamTable[P_TOP].value = 100;
    // Clears the mark beforehand, so that the one found at the end comes from the time-out.
    ChangeSettings().ControllerSetup(false);
    script = [&](int tick) {
        if (tick == 2) {
            motor->achse = 2;
            MotorTestStart();
        }
        if (tick == 8)
            replies["@X"] = "";
    };
    StartMotor();
    ASSERT_TRUE(RunSignal());
    EXPECT_EQ(Errors(), std::vector<int>{100});
    EXPECT_TRUE(ControllerSetupChanged());
    // The controller no longer answers, so the restore cannot be relied on. The three settings of
    // the tested axis, here Z, are marked for sending instead.
    for (int index : {P_GMZ, P_GSZ, P_RMPZ})
        EXPECT_EQ(ParamTable[index].sendFlag, 1) << index;
    EXPECT_EQ(GetSonderState(), 0);
}

// --- the file-driven signal test ----------------------------------------------------

class FileSignalTest : public SignalTest {
protected:
    // The file test needs a program path, from which the signal file's name is formed, and family
    // 0. Other families run the fixed test even when a file exists.
    void SetUp() override
    {
        SignalTest::SetUp();
        SetWorkingPaths(home.file("korvant"));
        TheMachineState().controllerFamily = 0;
    }
    void WriteSignalFile(const QByteArray& text)
    {
        // The file has the program's name with the extension IO and is read when the mode starts,
        // so it has to be written before StartSignal. It is closed when this function returns.
        QFile f(ReplaceExtension(TheStartup().programPath, "IO"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    QList<QByteArray> Lines() const { return controller->lines; }
};

TEST_F(FileSignalTest, ReadsTheFileQueriesSweepsAndPolls)
{
    sig.inputs = {221};
    sig.outputs = {242};
    sig.active = {221};
    WriteSignalFile("I221 Taster\nQ242 Spindel\n");
    StartLog();
    bool checked = false;
    script = [&](int tick) {
        if (tick == 250) {  // after the start-up sweep over the thirty rows and a poll
            checked = true;
            EXPECT_EQ(Led(1).caption, "Taster");
            EXPECT_EQ(Led(2).caption, "Spindel");
            EXPECT_TRUE(Led(1).visible);
            EXPECT_FALSE(Led(3).visible);
            EXPECT_TRUE(Led(1).on);
            EXPECT_TRUE(Led(2).output);
            EXPECT_FALSE(model->analogEnabled);
            SignalTestFinish();
        }
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    EXPECT_TRUE(checked);
    // The test was started as 2. Finding the file turned it into 5.
    EXPECT_EQ(TheSonder().function, 5);
    EXPECT_TRUE(Log().contains("(Signal test 2)"));
    QList<QByteArray> l = Lines();
    l.removeAll("@X");  // the link's own polls
    ASSERT_GE(l.size(), 7);
    // The assignment queries keep the order of the file, between "@M0" and "@M1". The sweep after
    // them asks for the output before the input, although the input is the file's first line.
    EXPECT_EQ(l.mid(0, 6), (QList<QByteArray>{"@M0", "&I221", "&Q242", "@M1", "@Q242", "@I221"}));
    EXPECT_GE(controller->Count("@I221"), 2);
    EXPECT_EQ(l.last(), "$D0");
    EXPECT_EQ(GetSonderState(), 0);
}

TEST_F(FileSignalTest, AClickSwitchesAnOutputAndEndeSwitchesItOff)
{
    sig.outputs = {242};
    WriteSignalFile("Q242 Spindel\n");
    // Remembers what the switching commands did, so that the polls answer with the real state. The
    // fixture's fixed sig.on would put the lamp out again after a click.
    std::set<int> on;
    controller->answer = [&](const QByteArray& line) -> QByteArray {
        if (line == "&Q242")
            return "&Q242,378h,3,0\r";
        if (line == "@Q242")
            return on.count(242) ? "@Q242,1\r" : "@Q242,0\r";
        // Records the change and then falls through, so the command still gets its normal answer.
        if (line == "@Q242,1")
            on.insert(242);
        if (line == "@Q242,0")
            on.erase(242);
        return controller->DefaultAnswer(line);
    };
    int mark = 0;
    script = [&](int tick) {
        // The first click waits until the start-up sweep is over. Ten ticks between the clicks
        // leave room for polls, so the lamps checked have had time to be read back.
        if (tick == 130) {
            mark = controller->lines.size();
            SignalTestLedClick(1);
        }
        if (tick == 140) {
            EXPECT_TRUE(Led(1).on);
            SignalTestLedClick(1);
        }
        if (tick == 150) {
            EXPECT_FALSE(Led(1).on);
            SignalTestLedClick(1);  // on again, then Ende
        }
        if (tick == 160)
            SignalTestFinish();
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    const QList<QByteArray> l = Lines();
    const int first = l.indexOf("@Q242,1", mark);
    ASSERT_GE(first, mark);
    EXPECT_GT(l.indexOf("@Q242,0", first), first);
    // The third click left the output on, so the set is empty only if the end of the test sent the
    // switching off.
    EXPECT_TRUE(on.empty()) << "Ende leaves no output on";
    EXPECT_EQ(l.last(), "$D0");
}

TEST_F(FileSignalTest, RowsByTheFilesLines)
{
    // Each case pairs a file with the rows it must show and the assignment queries it must cause.
    // The two differ for the zero row: it is hidden and ends the queries, but the row after it is
    // still shown. The other faulty lines end the reading, so nothing after them appears.
    struct Case {
        const char* what;
        QByteArray file;
        int visibleRows;
        QList<QByteArray> queries;
    } cases[] = {
        {"ten lines", "I221 a\nI222 b\nI223 c\nI224 d\nI225 e\nI226 f\nI227 g\nI228 h\nI229 i\nI230 j\n", 10,
         {"&I221", "&I222", "&I223", "&I224", "&I225", "&I226", "&I227", "&I228", "&I229", "&I230"}},
        {"a zero row ends the queries", "I221 a\nI000 zero\nI223 c\n", 2, {"&I221"}},
        {"a signal above 255 ends the reading", "I221 a\nQ300 big\nI223 c\n", 1, {"&I221"}},
        {"a last line without its end", "I221 a\nI222 b", 2, {"&I221", "&I222"}},
        {"an empty line ends the reading", "I221 a\n\nI223 c\n", 1, {"&I221"}},
        {"a bad kind ends the reading", "I221 a\nX222 b\nI223 c\n", 1, {"&I221"}},
    };
    for (const Case& c : cases) {
        WriteSignalFile(c.file);
        sig.inputs = {221, 222, 223, 224, 225, 226, 227, 228, 229, 230};
        controller->lines.clear();
        int visible = -1;
        script = [&](int tick) {
            if (tick == 30) {  // the queries are over
                visible = 0;
                for (int row = 1; row <= 30; ++row)
                    visible += Led(row).visible;
                SignalTestFinish();
            }
        };
        StartSignal();
        ASSERT_TRUE(RunSignal()) << c.what;
        EXPECT_EQ(visible, c.visibleRows) << c.what;
        QList<QByteArray> queries;
        // Assignment queries begin with "&" and polls with "@", so the first character is enough
        // to tell them apart.
        for (const QByteArray& l : controller->lines)
            if (l.startsWith('&'))
                queries << l;
        EXPECT_EQ(queries, c.queries) << c.what;
    }
    // The zero row's later row is still polled.
    WriteSignalFile("I221 a\nI000 zero\nI223 c\n");
    controller->lines.clear();
    script = [&](int tick) {
        if (tick == 200)
            SignalTestFinish();
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    // Row 3 was never queried for its assignment, yet it is polled like the others.
    EXPECT_GE(controller->Count("@I223"), 1);
}

TEST_F(FileSignalTest, OtherFamiliesRunTheFixedTest)
{
    WriteSignalFile("I221 Taster\n");
    TheMachineState().controllerFamily = 2;
    script = [&](int tick) {
        if (tick == 3)
            SignalTestFinish();
    };
    StartSignal();
    ASSERT_TRUE(RunSignal());
    // The number stays at 2 although a signal file is there, and the fixed list with its first
    // query "&I245" is run.
    EXPECT_EQ(TheSonder().function, 2);
    EXPECT_TRUE(controller->lines.contains("&I245"));
    EXPECT_FALSE(controller->lines.contains("&I221,"));
}
