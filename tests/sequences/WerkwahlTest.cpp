// The tool-change sequence (mode 13) against a played controller: the start
// list, the changer's release and grab with their macros and place checks,
// the travel lines, the stop, the limit switch and a controller or link that
// goes quiet.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "MotionFixture.h"
#include "core/MachineStatusView.h"
#include "core/ErrorReporter.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "sequences/Werkwahl.h"
#include "sequences/jobrun/JobRun.h"
#include "FakeViews.h"
#include "link/MachineStatus.h"
#include "core/SpindleTool.h"

namespace {

// Plays both ends of the tool-change mode: lines the sequence sends are answered from the fields
// below, and the macro and command modes it pushes are replaced by handlers that record the call
// and pop at once. A test sets fields such as touchZ or placeOccupied, starts a request through
// RunRequest or by pushing the mode itself, then compares the recorded lines, macros, errors and
// parameters. The requests used here carry the tool in their last digits: 105 selects tool 5, 305
// grabs it, 402 measures tool 2 from the job run; 1 releases and 2 measures the laser Z. Tests
// that loop over cases call ResetWerkwahl before each one.
class WerkwahlTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetWerkwahl();
        InstallWerkwahl();
        TheMachineState().toolCount = 10;
        RunSpindleTool().currentTool = TheJobRun().jobTool = 0;
        LinkMachineStatus().atcAvailable = false;
        TheMachineState().hasLengthSensor = false;
        LinkMachineStatus().atcWithFourthAxis = false;
        // Place sensors are assigned per test. A flag left on from another test would make a
        // release or grab ask for the place's state and perhaps refuse it.
        for (bool& b : LinkMachineStatus().toolPlaceSensorAssigned)
            b = false;
        // The macros only record their slot; the grab macro selects the tool as
        // its collet output would.
        RegisterModeHandler(MODE_MACRO, [this] {
            macros.push_back(TheMacroRequest().program);
            if (TheMacroRequest().program == MAKRO_ATC_GRAB)
                SelectToolQuiet(GetWerkwahlTool());
            // The handler has to pop its own mode. Without this the macro mode would stay on top,
            // the tool change below it would not go on and RunRequest would run into its limit.
            Zustand(ZUSTAND_POP);
        });
        // The command sequencer answers an input read with the place's state.
        RegisterModeHandler(MODE_COMMANDS, [this] {
            requests.push_back(TheCommandRequests().current);
            // The answer has to be delivered before the pop, because the tool change reads it when
            // it is on top again.
            if (TheCommandRequests().current == CMD_READ_INPUT)
                TakeInputReadState(placeOccupied);
            Zustand(ZUSTAND_POP);
        });
        // The order of the tests matters: exact lines and narrow prefixes come first, and what is
        // left goes to the controller's default answer. The positions come from posX, posY and
        // posZ, which the V travel lines do not change, so a test that needs another starting
        // point sets them itself.
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            if (line == "@M")
                return "@M0" + QByteArray::number(engineMode) + "\r";
            if (line == "@PX")
                return "@PX" + QByteArray::number(posX) + "\r";
            if (line == "@PY")
                return "@PY" + QByteArray::number(posY) + "\r";
            if (line == "@PZ")
                return "@PZ" + QByteArray::number(posZ) + "\r";
            // Catches the position queries not answered above, such as "@PU", which gets "@PU0".
            if (line.size() == 3 && line.startsWith("@P"))
                return line + "0\r";
            if (line == "@I221")
                return sensorPressed ? "@I221,1\r" : "@I221,0\r";
            if (line.startsWith("$E86") || line.startsWith("$E92,z9")) {
                // Towards the sensor: it is pressed a few ticks in, where the
                // head then stands, unless there is nothing to touch.
                if (touchZ) {
                    // The height is set when the line arrives, before the contact event is due, so
                    // an "@PZ" sent after the event already reads the contact height.
                    posZ = *touchZ;
                    controller->EventLater(3, 6);
                }
                const QByteArray reply = controller->DefaultAnswer(line);
                // DefaultAnswer queues the end of the move as the last entry, so this must come
                // after that call. Moving the end to tick 8 leaves the contact of tick 3 inside
                // the move; with an end before it, the move would count as one without a contact.
                if (touchZ)
                    controller->later.back().ticks = 8;
                return reply;
            }
            if (line.startsWith("$I86") && touchZ) {
                // A controller that stops the move itself at the contact:
                // both events come in the same tick.
                posZ = *touchZ;
                controller->EventLater(4, 6);
                controller->EventLater(4, 1);
                controller->busy = true;
                return "\r";
            }
            // This move is relative, so the distance after the six characters "$E82,z" is added:
            // from 30000, "$E82,z12000" gives 42000. There is no return here, as the line still
            // needs its default answer.
            if (line.startsWith("$E82,z"))
                posZ += line.mid(6).toInt();
            // The back-off after a fast approach. Event 7, the sensor coming free, is due at tick
            // 2 and the end of the move at tick 8, so the release falls inside the move. This
            // prefix cannot collide with the approach, whose distance starts with a 9.
            if (line.startsWith("$E92,z-")) {
                controller->EventLater(2, 7);
                const QByteArray reply = controller->DefaultAnswer(line);
                controller->later.back().ticks = 8;
                return reply;
            }
            return controller->DefaultAnswer(line);
        };
    }
    void TearDown() override
    {
        ResetWerkwahl();
        TestViews().on.CloseToolDialog = nullptr;
        LinkMachineStatus().atcAvailable = false;
        LinkMachineStatus().controllerUsb = 0;
        RunSpindleTool().currentTool = TheJobRun().jobTool = 0;
        MotionTest::TearDown();
    }

    // Pushes mode 13 with `request` and runs it until it popped.
    bool RunRequest(int32_t request, int limit = 2000)
    {
        TheWerkwahl().request = request;
        Zustand(ZUSTAND_PUSH, MODE_TOOL_CHANGE);
        // Both conditions are needed: the mode has to be popped and the sequence's own state has
        // to be back at 0, or the next request would start in the middle of the old one.
        return RunUntilMode(MODE_IDLE, limit) && WerkwahlStateNumber() == 0;
    }
    // Sets the tool in the spindle and the job's tool together, so that a request does not start
    // from two different tools.
    void ToolInSpindle(int32_t t) { RunSpindleTool().currentTool = TheJobRun().jobTool = t; }
    void Place(int32_t t, int32_t x, int32_t y, int32_t z)
    {
        // Tools count from 1 and the parameters from the first place, so tool 5 is at P_WWX1 + 4.
        ParamTable[P_WWX1 + t - 1].value = x;
        ParamTable[P_WWY1 + t - 1].value = y;
        ParamTable[P_WWZ1 + t - 1].value = z;
    }
    // With a count of lines taken earlier as `first`, gives only what was sent since then.
    QList<QByteArray> LinesFrom(int first) const { return controller->lines.mid(first); }
    QList<QByteArray> Starting(const QByteArray& prefix) const
    {
        QList<QByteArray> out;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith(prefix))
                out << l;
        return out;
    }
    int ErrorCount(int code) const
    {
        int n = 0;
        for (int c : Errors())
            n += c == code;
        return n;
    }

    std::vector<int32_t> macros;
    // The mode reported to "@M". The sequence sends "@M2" at its end and then, if it found another
    // mode, that one: 0 gives "@M2", "@M0".
    int engineMode = 2;
    int32_t posX = 0, posY = 0, posZ = 0;
    int32_t placeOccupied = 0;
    std::optional<int32_t> touchZ;  // where the measuring move touches
    bool sensorPressed = false;
};

// Each axis gets the smaller of its two speeds and a second line with a fifth of it: X takes 12000
// of 20000 and 12000, so "#G1,12000" and "#G4,2400". The speeds go out between "@M0" and the
// position queries. The second run has no ResetWerkwahlSpeeds before it and must therefore go from
// "@M" straight to the positions.
TEST_F(WerkwahlTest, StartListSendsTheSpeedsOnceAfterTheDialogOpenedAndRestoresTheEngineMode)
{
    ParamTable[P_GEX].value = 20000;  // the maximum is the smaller
    ParamTable[P_GMX].value = 12000;
    ParamTable[P_GEY].value = 8000;
    ParamTable[P_GMY].value = 9000;
    ParamTable[P_GEZ].value = 5000;
    ParamTable[P_GMZ].value = 6000;
    ParamTable[P_GM2Z].value = 700;
    ParamTable[P_GR1Z].value = 3000;
    engineMode = 0;
    ResetWerkwahlSpeeds();
    ASSERT_TRUE(RunRequest(305));  // a grab without a changer: nothing to do
    const QList<QByteArray> first = {"@M",       "@M0",      "#G1,12000", "#G4,2400", "#G2,8000",
                                     "#G5,1600", "#G3,5000", "#G6,1000",  "#G86,700", "#G92,3000",
                                     "@PX",      "@PY",      "@PZ",       "@PU",      "@M2",
                                     "@M0"};
    EXPECT_EQ(controller->lines, first);
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_QUERY_POS_XYZ});
    EXPECT_EQ(TheWerkwahl().request, 0);

    const int mark = controller->lines.size();
    engineMode = 1;
    ASSERT_TRUE(RunRequest(305));
    const QList<QByteArray> next = {"@M", "@PX", "@PY", "@PZ", "@PU", "@M2", "@M1"};
    EXPECT_EQ(LinesFrom(mark), next);
    EXPECT_TRUE(macros.empty());
}

// The fourth axis follows the same rule as the others, with a second line at a fifth of the speed:
// 5000 gives 1000.
TEST_F(WerkwahlTest, FourthAxisAddsItsSpeedLines)
{
    TheMachineState().has4thAxis = true;
    ParamTable[P_X4GE].value = 5000;
    ASSERT_TRUE(RunRequest(305));
    EXPECT_EQ(Starting("#G7,"), QList<QByteArray>{"#G7,5000"});
    EXPECT_EQ(Starting("#G8,"), QList<QByteArray>{"#G8,1000"});
}

TEST_F(WerkwahlTest, SelectingAnotherToolWithAChangerReleasesAndGrabsBetweenTheChangeMacros)
{
    LinkMachineStatus().atcAvailable = true;
    ToolInSpindle(3);
    // A slot without a command is skipped by the sequence, so the handler would not see it. One
    // command in each of the four slots is enough, since the handler does not execute it.
    for (int slot : {MAKRO_BEFORE_TOOL_CHANGE, MAKRO_AFTER_TOOL_CHANGE, MAKRO_ATC_RELEASE, MAKRO_ATC_GRAB})
        AppendMacroCommand(slot, 35, 248);
    Place(3, 10000, 20000, -30000);
    Place(5, 50000, 20000, -30000);
    ASSERT_TRUE(RunRequest(105));
    EXPECT_EQ(macros, (std::vector<int32_t>{MAKRO_BEFORE_TOOL_CHANGE, MAKRO_ATC_RELEASE, MAKRO_ATC_GRAB,
                                            MAKRO_AFTER_TOOL_CHANGE}));
    EXPECT_EQ(GetJobTool(), 5);
    EXPECT_EQ(Starting("V2,X10000,Y20000").size(), 1);  // to place 3 from 0/0: Y is the longer way
    EXPECT_EQ(Starting("V1,X50000,Y20000").size(), 1);  // to place 5: X is the longer way
    // One descent at each of the two places, which share the same Z.
    EXPECT_EQ(Starting("V3,Z-30000").size(), 2);
    EXPECT_FALSE(ToolChangeRunning());
    EXPECT_EQ(TheWerkwahl().request, 0);
}

// With an empty grab slot the fixture's handler is not called, so the tool number can only come
// from the sequence itself. With a grab macro that selection is left to the macro's output, which
// the handler plays.
TEST_F(WerkwahlTest, GrabWithoutTheGrabMacroSelectsTheToolItself)
{
    LinkMachineStatus().atcAvailable = true;
    Place(4, 1000, 1000, -2000);
    ASSERT_TRUE(RunRequest(304));
    EXPECT_EQ(GetJobTool(), 4);
    EXPECT_TRUE(macros.empty());
    // The lift after the grab and the idle poll before the position query.
    EXPECT_EQ(Starting("V3,Z0").size(), 2);
    EXPECT_GE(Starting("@X").size(), 1);
}

// The distances are compared by amount: -200 and 200 count as equal and give V2. With P_ATCZN0
// set, a head at 0 first goes to the place's Z of -5000 before it travels, while one at -8000 is
// already below it and travels at once.
TEST_F(WerkwahlTest, TravelLines)
{
    struct Case {
        int32_t placeX, placeY, placeZ, posX, posY, posZ;
        bool noLift;
        QList<QByteArray> expected;
    };
    const Case cases[] = {
        // Y the longer way, or both equal: V2; X longer: V1.
        {100, 300, -5000, 0, 0, 0, false, {"V3,Z0", "W10", "V2,X100,Y300", "V3,Z-5000", "W10"}},
        {-200, 200, -5000, 0, 0, 0, false, {"V3,Z0", "W10", "V2,X-200,Y200", "V3,Z-5000", "W10"}},
        {500, 100, -5000, 0, 0, 0, false, {"V3,Z0", "W10", "V1,X500,Y100", "V3,Z-5000", "W10"}},
        // Without the Z lift: down to the changer height first only from above it.
        {500, 100, -5000, 0, 0, 0, true, {"V3,Z-5000", "W10", "V1,X500,Y100", "V3,Z-5000", "W10"}},
        {500, 100, -5000, 0, 0, -8000, true, {"W10", "V1,X500,Y100", "V3,Z-5000", "W10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.join(' ').constData());
        ResetWerkwahl();
        controller->lines.clear();
        ToolInSpindle(2);
        LinkMachineStatus().atcAvailable = true;
        ParamTable[P_ATCZN0].value = c.noLift ? 1 : 0;
        Place(2, c.placeX, c.placeY, c.placeZ);
        posX = c.posX;
        posY = c.posY;
        posZ = c.posZ;
        ASSERT_TRUE(RunRequest(1));
        // The first "@M2" closes the start list, so the comparison begins with the first travel
        // line. Only as many lines as expected are compared; the lift and the end that follow are
        // left out. The lines have to be cleared for each case, or this would find the "@M2" of an
        // earlier one.
        const int from = controller->lines.indexOf("@M2") + 1;
        EXPECT_EQ(controller->lines.mid(from, c.expected.size()), c.expected);
        EXPECT_EQ(TheSpindleTool().currentTool, 0);
    }
}

TEST_F(WerkwahlTest, FourthAxisChangerPositionsTheFourthAxis)
{
    LinkMachineStatus().atcAvailable = LinkMachineStatus().atcWithFourthAxis = true;
    ToolInSpindle(2);
    ParamTable[P_WWU1 + 1].value = 9000;
    ASSERT_TRUE(RunRequest(1));
    EXPECT_EQ(Starting("V7,"), QList<QByteArray>{"V7,U9000"});
}

// The place is checked before any travel, so a refusal leaves no V line and the spindle's tool as
// it was. A release looks at the place of the tool in the spindle, a grab at the place of the
// requested tool. The sensor flags are indexed by the tool number itself, not by the number less
// one as the parameters are.
TEST_F(WerkwahlTest, PlaceSensorRefusesAnOccupiedOrEmptyPlace)
{
    struct Case {
        int32_t request, spindle, sensorTool, occupied;
        int error;
        int32_t toolAfter;
    };
    const Case cases[] = {
        {1, 3, 3, 1, 101, 3},    // release into an occupied place
        {1, 3, 3, 0, 0, 0},      // release into an empty place
        {305, 0, 5, 0, 102, 0},  // grab from an empty place
        {305, 0, 5, 1, 0, 5},    // grab from an occupied place
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request * 10 + c.occupied);
        ResetWerkwahl();
        seam.asked.clear();
        controller->lines.clear();
        for (bool& b : LinkMachineStatus().toolPlaceSensorAssigned)
            b = false;
        LinkMachineStatus().toolPlaceSensorAssigned[c.sensorTool] = true;
        LinkMachineStatus().atcAvailable = true;
        ToolInSpindle(c.spindle);
        placeOccupied = c.occupied;
        ASSERT_TRUE(RunRequest(c.request));
        EXPECT_EQ(GetJobTool(), c.toolAfter);
        if (c.error) {
            EXPECT_EQ(Errors(), std::vector<int>{c.error});
            EXPECT_TRUE(Starting("V").isEmpty());
        } else {
            EXPECT_TRUE(Errors().empty());
            EXPECT_FALSE(Starting("V").isEmpty());
        }
    }
    // A controller of another family has no place sensors to read.
    ResetWerkwahl();
    seam.asked.clear();
    // The loop above has recorded input reads, which would spoil the count of 0 below. The place
    // is set as occupied on purpose: if it were read, the release would end in error 101.
    requests.clear();
    TheMachineState().controllerFamily = 1;
    ToolInSpindle(3);
    LinkMachineStatus().toolPlaceSensorAssigned[3] = true;
    placeOccupied = 1;
    ASSERT_TRUE(RunRequest(1));
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(std::count(requests.begin(), requests.end(), CMD_READ_INPUT), 0);
}

// Each request has to run through to its end without a travel line, a macro or another tool
// number. That includes the unknown 999, which must not leave the mode hanging.
TEST_F(WerkwahlTest, RequestsThatChangeNothingEnd)
{
    struct Case {
        int32_t request, spindle;
        bool changer;
    };
    const Case cases[] = {
        {303, 3, true},   // grab of the tool in the spindle
        {303, 0, false},  // grab without a changer
        {1, 0, true},     // release with nothing in the spindle
        {103, 3, true},   // select the tool in the spindle without a length sensor
        {999, 3, true},   // unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        ResetWerkwahl();
        controller->lines.clear();
        LinkMachineStatus().atcAvailable = c.changer;
        ToolInSpindle(c.spindle);
        ASSERT_TRUE(RunRequest(c.request));
        EXPECT_TRUE(Starting("V").isEmpty());
        EXPECT_TRUE(macros.empty());
        EXPECT_EQ(GetJobTool(), c.spindle);
    }
}

TEST_F(WerkwahlTest, FetchMacroRunsTheToolsSlotWhileTheChangeRuns)
{
    AppendMacroCommand(MAKRO_TOOL_1 + 2, 35, 248);
    bool runningDuringMacro = false;
    // Replaces the fixture's handler to look at ToolChangeRunning from inside the macro, the
    // moment at which other parts would ask. After the run it can only be seen as false.
    RegisterModeHandler(MODE_MACRO, [&] {
        macros.push_back(TheMacroRequest().program);
        runningDuringMacro = ToolChangeRunning();
        Zustand(ZUSTAND_POP);
    });
    ASSERT_TRUE(RunRequest(603));
    EXPECT_EQ(macros, std::vector<int32_t>{MAKRO_TOOL_1 + 2});
    EXPECT_TRUE(runningDuringMacro);
    EXPECT_FALSE(ToolChangeRunning());
    // Tools above 10 have no fetch macro.
    macros.clear();
    ASSERT_TRUE(RunRequest(612));
    EXPECT_TRUE(macros.empty());
}

TEST_F(WerkwahlTest, StopBreaksTheMotionOffAndEndsOnceIdle)
{
    LinkMachineStatus().atcAvailable = true;
    ToolInSpindle(3);
    TheWerkwahl().request = 1;
    Zustand(ZUSTAND_PUSH, MODE_TOOL_CHANGE);
    // Run until the release travel went out, then stop as the guard hood does.
    for (int i = 0; i < 500 && Starting("V2").isEmpty(); ++i)
        Tick();
    ASSERT_FALSE(Starting("V2").isEmpty());
    // Keeps the controller busy for 15 more ticks. The sequence therefore has to poll "@X"
    // repeatedly after the break instead of ending on the first answer.
    controller->busy = true;
    controller->EventLater(15, 1);
    StartLog();
    StopCurrentMode(StopCause::LinkStop);
    // Taken after the stop call, so "@B" as the first line from here shows that the break reaches
    // the controller before any poll or mode line.
    const int mark = controller->lines.size();
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    const QList<QByteArray> after = LinesFrom(mark);
    ASSERT_FALSE(after.isEmpty());
    EXPECT_EQ(after.first(), "@B");
    EXPECT_GE(after.count("@X"), 2);  // polled until the controller is idle
    EXPECT_EQ(after.last(), "@M2");
    EXPECT_TRUE(Log().contains("Werkzeug-Auswahl Stop-Button"));
    EXPECT_FALSE(ToolChangeRunning());
}

// Unlike a stop, a limit switch ends the mode within one tick, without waiting for the controller
// to become idle. The status 34 is used up and reported as error 234, and the machine no longer
// counts as referenced. The request stays at 105 here, while the other ends in these tests set it
// to 0.
TEST_F(WerkwahlTest, LimitSwitchEndsTheChangeAndClosesTheToolDialog)
{
    int dialogClosed = 0;
    TestViews().on.CloseToolDialog = [&] { ++dialogClosed; };
    LinkMachineStatus().atcAvailable = true;
    ToolInSpindle(3);
    TheMachineState().machineReferenced = 1;
    TheWerkwahl().request = 105;
    Zustand(ZUSTAND_PUSH, MODE_TOOL_CHANGE);
    for (int i = 0; i < 500 && Starting("V").isEmpty(); ++i)
        Tick();
    LinkMachineStatus().controllerStatus = 34;
    Tick();
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_EQ(Errors(), std::vector<int>{234});
    EXPECT_EQ(dialogClosed, 1);
    EXPECT_EQ(TheMachineState().machineReferenced, 0);
    EXPECT_EQ(controller->lines.last(), "@S");
    EXPECT_EQ(TheMachineStatus().controllerStatus, 0);
    EXPECT_EQ(TheWerkwahl().request, 105);  // left set
    EXPECT_FALSE(ToolChangeRunning());
}

// Only "@PY" goes unanswered, so the start list gets as far as the position queries and then
// waits. The sequence must give up by itself: RunRequest still has to see the idle mode and state
// 0, with the error reported once and not on every tick.
TEST_F(WerkwahlTest, SilentControllerGivesOneError100AndEndsTheRequest)
{
    controller->answer = [this](const QByteArray& line) -> QByteArray {
        return line == "@PY" ? QByteArray() : controller->DefaultAnswer(line);
    };
    ASSERT_TRUE(RunRequest(305));
    EXPECT_EQ(ErrorCount(100), 1);
    EXPECT_EQ(TheWerkwahl().request, 0);
    EXPECT_FALSE(ToolChangeRunning());
}

TEST_F(WerkwahlTest, LinkGoingOfflineWhileTheEndWaitsEndsTheRequest)
{
    engineMode = 1;
    // A copy of the fixture's answers, taken before they are replaced, because the new function
    // passes lines on to it until "@M1" arrives. Engine mode 1 is what makes the end send "@M1" at
    // all.
    auto previous = controller->answer;
    bool silent = false;
    controller->answer = [&](const QByteArray& line) -> QByteArray {
        silent = silent || line == "@M1";
        return silent ? QByteArray() : previous(line);
    };
    TheWerkwahl().request = 305;
    Zustand(ZUSTAND_PUSH, MODE_TOOL_CHANGE);
    for (int i = 0; i < 300; ++i)
        Tick();
    // The end waits without a time limit: still there, no error.
    EXPECT_EQ(TheModes().currentMode, MODE_TOOL_CHANGE);
    EXPECT_TRUE(Errors().empty());
    TheConnectionStatus().linkOffline = true;
    Tick();
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_EQ(TheWerkwahl().request, 0);
}

// No tick follows WerkwahlEnde, so the call itself has to pop the mode, clear the state and close
// the dialog. Homing could not rely on the sequence being run again.
TEST_F(WerkwahlTest, HomingEndsAToolChangeBelowIt)
{
    int dialogClosed = 0;
    TestViews().on.CloseToolDialog = [&] { ++dialogClosed; };
    TheWerkwahl().request = 305;
    Zustand(ZUSTAND_PUSH, MODE_TOOL_CHANGE);
    Tick();
    WerkwahlEnde();
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_EQ(WerkwahlStateNumber(), 0);
    EXPECT_EQ(dialogClosed, 1);
}

// The stored length is what "@PZ" answers: 35000 after a contact, or the unchanged -20000 if the
// sensor was pressed from the start. From 400/500 to the sensor at 7000/3000 the ways are 6600 and
// 2500, hence V1. The fast approach comes in addition to the one slow "$E86" move and does not
// replace it. The same length goes to the registry, from where the release check takes its
// starting height.
TEST_F(WerkwahlTest, MeasuringStoresTheMachineZOfTheContact)
{
    struct Case {
        int32_t request;
        bool fast, noReturn, pressed;
    };
    const Case cases[] = {
        {102, false, false, false},  // from the dialog: the tool in the spindle
        {402, false, false, false},  // from the job run: back to its X/Y
        {402, false, true, false},   // NOMB: stays above the sensor
        {402, true, false, false},   // fast approach, back off, slow measuring
        {102, false, false, true},   // sensor already pressed: no measuring move
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request * 1000 + c.fast * 100 + c.noReturn * 10 + c.pressed);
        ResetWerkwahl();
        controller->lines.clear();
        // Events still queued from the case before would otherwise arrive in this one and could
        // pass for its contact or its end of move.
        controller->later.clear();
        controller->busy = false;
        TheMachineState().hasLengthSensor = true;
        ToolInSpindle(2);
        ParamTable[P_WLEN1 + 1].value = 0;
        ParamTable[P_WLDONE].value = 0;
        ParamTable[P_LSCHNELL].value = c.fast;
        ParamTable[P_NOMB].value = c.noReturn;
        ParamTable[P_WLENX].value = 7000;
        ParamTable[P_WLENY].value = 3000;
        ParamTable[P_WLENZ].value = -1000;
        posX = 400;
        posY = 500;
        posZ = -20000;
        sensorPressed = c.pressed;
        touchZ = c.pressed ? std::nullopt : std::optional<int32_t>(35000);
        ASSERT_TRUE(RunRequest(c.request));
        const int32_t expected = c.pressed ? -20000 : 35000;
        EXPECT_EQ(Param(P_WLEN1 + 1), expected);
        EXPECT_EQ(Param(P_WLDONE), 1);
        int32_t stored = 0;
        EXPECT_TRUE(RegistryRead(REG_LAST_TOOL_LENGTH, nullptr, &stored));
        EXPECT_EQ(stored, expected);
        EXPECT_EQ(Starting("V1,X7000,Y3000").size(), 1);  // X is the longer way to the sensor
        EXPECT_EQ(Starting("$E86").size(), c.pressed ? 0 : 1);
        EXPECT_EQ(Starting("$E92,z999999").size(), c.fast ? 1 : 0);
        EXPECT_EQ(Starting("$E92,z-999999").size(), c.fast ? 1 : 0);
        const bool returns = c.request == 402 && !c.noReturn;
        // Which of the two lines is used depends on the longer way, so either one is accepted;
        // what counts is whether the head returns.
        EXPECT_EQ(Starting("$E1,X400,Y500").size() + Starting("$E2,X400,Y500").size(), returns ? 1u : 0u);
        EXPECT_EQ(Starting("W10").size(), c.request == 402 ? 2 : 1);
        EXPECT_TRUE(Errors().empty());
        EXPECT_EQ(GetCurrentTool(), 2);
    }
}

// With touchZ empty the measuring move ends without a contact event. The old length 1234 must
// survive that, and the spindle then counts as empty although tool 2 was set before.
TEST_F(WerkwahlTest, MeasuringWithoutAContactStoresNothing)
{
    TheMachineState().hasLengthSensor = true;
    ToolInSpindle(2);
    ParamTable[P_WLEN1 + 1].value = 1234;
    ASSERT_TRUE(RunRequest(102));
    EXPECT_EQ(Errors(), std::vector<int>{105});
    EXPECT_EQ(Param(P_WLEN1 + 1), 1234);
    EXPECT_EQ(GetCurrentTool(), 0);
}

// The file holds the tool number, its length, the zero P_UZ of 1000 and a last value of 0, one to
// a line. The measuring move here ends at P_WLENMAXZ, so "$E86,Z90000" is sent in place of the
// usual z999999.
TEST_F(WerkwahlTest, VariantSixWritesTheToolLengthFileWithCrLf)
{
    TheStartup().lenPath = home.file("KORVANT.LEN");
    TheMachineState().hasLengthSensor = true;
    ToolInSpindle(2);
    ParamTable[P_OEM].value = 6;
    ParamTable[P_UZ].value = 1000;
    ParamTable[P_SURBL].value = 0;
    ParamTable[P_WLENMAXZ].value = 90000;
    touchZ = 35000;
    ASSERT_TRUE(RunRequest(102));
    EXPECT_EQ(Starting("$E86"), QList<QByteArray>{"$E86,Z90000"});
    EXPECT_EQ(ReadWholeFile(TheStartup().lenPath), QByteArray("2\r\n35000\r\n1000\r\n0\r\n"));
    // A file that cannot be created is reported; the length is stored anyway.
    TheStartup().lenPath = home.file("missing/dir/KORVANT.LEN");
    touchZ = 36000;
    ASSERT_TRUE(RunRequest(102));
    EXPECT_EQ(Errors(), std::vector<int>{41});
    EXPECT_EQ(Param(P_WLEN1 + 1), 36000);
    TheStartup().lenPath.clear();
}

// The probe starts P_ATCRC short of the last length and runs P_ATCRC + 100 from there: 30000 - 500
// = 29500, then 600 further to 30100. A contact at 29800 lies within that way and means error 104.
// A last length of 0 gives no starting height, so the check fails without moving. The log names
// the error only for request 501, not for the check after a release.
TEST_F(WerkwahlTest, ReleaseCheckFindsAToolLeftInTheSpindle)
{
    struct Case {
        int32_t request;
        int32_t lastLength;
        bool touches;
        bool fails;
    };
    const Case cases[] = {
        {501, 0, false, true},     // no length to start from: fails without probing
        {501, 30000, true, true},  // a tool still in the spindle touches
        {501, 30000, false, false},
        {1, 30000, true, true},  // after a release from the dialog (variant 6)
        {1, 30000, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request * 100 + c.lastLength / 10000 * 10 + c.touches);
        ResetWerkwahl();
        seam.asked.clear();
        controller->lines.clear();
        controller->later.clear();
        controller->busy = false;
        LinkMachineStatus().atcAvailable = true;
        TheMachineState().hasLengthSensor = true;
        ToolInSpindle(3);
        ParamTable[P_OEM].value = 6;
        ParamTable[P_ATCRCMAN].value = 1;
        ParamTable[P_ATCRC].value = 500;
        RegistryWrite(REG_LAST_TOOL_LENGTH, 0, c.lastLength);
        touchZ = c.touches ? std::optional<int32_t>(29800) : std::nullopt;
        StartLog();
        ASSERT_TRUE(RunRequest(c.request));
        EXPECT_EQ(Errors(), c.fails ? std::vector<int>{104} : std::vector<int>{});
        const bool probes = c.lastLength != 0;
        EXPECT_EQ(Starting("$E3,Z29500").size(), probes ? 1 : 0);
        EXPECT_EQ(Starting("$E86,z600").size(), probes ? 1 : 0);
        EXPECT_EQ(Log().contains("ATC Check Error"), c.fails && c.request == 501);
        EXPECT_TRUE(Log().contains("Tool meas. check done"));
        EXPECT_EQ(Param(P_WLEN1 + 2), 0);  // a check stores no length
    }
}

TEST_F(WerkwahlTest, GuardHoodStopsAMeasurementWithoutStoringALength)
{
    TheMachineState().hasLengthSensor = true;
    ToolInSpindle(2);
    ParamTable[P_WLEN1 + 1].value = 1234;
    // The measuring move never touches; the hood opens while it runs.
    TheWerkwahl().request = 102;
    Zustand(ZUSTAND_PUSH, MODE_TOOL_CHANGE);
    for (int i = 0; i < 500 && Starting("$E86").isEmpty(); ++i)
        Tick();
    ASSERT_FALSE(Starting("$E86").isEmpty());
    EXPECT_TRUE(ToolChangeRunning());
    // Drops the queued end of the measuring move and sets it 50 ticks ahead, so that the stop is
    // sure to fall while the move is still running.
    controller->later.clear();
    controller->EventLater(50, 1);
    StopCurrentMode(StopCause::LinkStop);
    const int mark = controller->lines.size();
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    ASSERT_FALSE(LinesFrom(mark).isEmpty());
    EXPECT_EQ(LinesFrom(mark).first(), "@B");
    EXPECT_EQ(Param(P_WLEN1 + 1), 1234);
    EXPECT_TRUE(Errors().empty());
    EXPECT_FALSE(ToolChangeRunning());
    EXPECT_EQ(TheWerkwahl().request, 0);
}

// The head touches at 40000, goes back 10000 and forward 12000, and the new zero is where it then
// stands: 42000, the contact plus the focus height of 2000. Without a contact the "$E82" moves are
// still made, but the zero stays at 1000 and error 105 is reported. The question appears only with
// all three parameters of the asking cases set.
TEST_F(WerkwahlTest, LaserZMeasuringSetsTheZeroFromTheContactAndTheFocusHeight)
{
    struct Case {
        bool touches;
        bool asks;
        int answer;  // to question 18
        int32_t zeroAfter;
        bool cancelled;
    };
    const Case cases[] = {
        {true, false, 0, 40000 + 2000, false},
        {false, false, 0, 1000, false},  // no contact: error 105, UZ kept
        {true, true, OPERATOR_OK, 40000 + 2000, false},
        {true, true, OPERATOR_NO, 1000, false},      // skipped
        {true, true, OPERATOR_CANCEL, 1000, true},   // cancelled: the job stops
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.touches * 100 + c.asks * 10 + c.answer);
        ResetWerkwahl();
        seam.asked.clear();
        controller->lines.clear();
        controller->later.clear();
        controller->busy = false;
        ParamTable[P_UZ].value = 1000;
        ParamTable[P_KLFOCUSZH].value = 2000;
        ParamTable[P_MCL].value = ParamTable[P_UL].value = ParamTable[P_KLABFRAGE].value = c.asks;
        posZ = -30000;
        touchZ = c.touches ? std::optional<int32_t>(40000) : std::nullopt;
        // Questions get the case's answer. Errors and boxes with OK as their only choice are
        // confirmed. A box that also shows a stop button gets 0, as pressing that button would
        // break the measurement off; it is closed by the loop below.
        seam.onAsk = [&c](OperatorRequest& r) {
            if (r.kind == OperatorBoxKind::Question)
                return c.answer;
            const OperatorButton* ok = r.button(OPERATOR_OK);
            const OperatorButton* stop = r.button(OPERATOR_CANCEL);
            const bool confirmation = ok && ok->visible && !(stop && stop->visible);
            return r.kind == OperatorBoxKind::Error || confirmation ? int(OPERATOR_OK) : 0;
        };
        TheWerkwahl().request = 2;
        Zustand(ZUSTAND_PUSH, MODE_TOOL_CHANGE);
        for (int i = 0; i < 3000 && TheModes().currentMode != MODE_IDLE; ++i) {
            Tick();
            if (i % 10 == 0)
                CloseWerkwahlInfo();  // as the display timer does
        }
        ASSERT_EQ(TheModes().currentMode, MODE_IDLE);
        EXPECT_EQ(Param(P_UZ), c.zeroAfter);
        EXPECT_EQ(TheJobRun().laserMeasureCancelled, c.cancelled);
        // The moves are expected unless the operator was asked and did not say OK.
        const bool measured = !c.asks || c.answer == OPERATOR_OK;
        EXPECT_EQ(Starting("$E86,z999999").size(), measured ? 1 : 0);
        EXPECT_EQ(Starting("$E82,z12000").size(), measured ? 1 : 0);
        std::vector<int> errors;
        for (int e : Errors())
            errors.push_back(e);
        EXPECT_EQ(errors, measured && !c.touches ? std::vector<int>{105} : std::vector<int>{});
    }
    // The last case leaves this flag set, and it belongs to the job run and not to this fixture.
    TheJobRun().laserMeasureCancelled = false;
}

// With controllerUsb set the sequence sends "$I86", whose answer queues the contact and the end of
// the move for the same tick. If the end were judged before the contact had been noted, this would
// be error 105 and no length. TearDown sets controllerUsb back to 0.
TEST_F(WerkwahlTest, ContactInTheTickTheMoveEndsCounts)
{
    LinkMachineStatus().controllerUsb = 1;
    TheMachineState().hasLengthSensor = true;
    ToolInSpindle(2);
    touchZ = 35000;
    ASSERT_TRUE(RunRequest(102));
    EXPECT_EQ(Starting("$I86"), QList<QByteArray>{"$I86,z999999"});
    EXPECT_TRUE(Errors().empty());
    EXPECT_EQ(Param(P_WLEN1 + 1), 35000);
}

// The sensor does touch here, so it is the missing tool that prevents the storing. Lengths are
// kept at P_WLEN1 + tool - 1, and tool 0 would land on the parameter before the first length.
TEST_F(WerkwahlTest, MeasuringWithNoToolStoresNothingAndCancelsTheJob)
{
    TheMachineState().hasLengthSensor = true;
    ToolInSpindle(0);
    touchZ = 35000;
    ParamTable[P_WLDONE].value = 0;
    StartLog();
    ASSERT_TRUE(RunRequest(401));
    EXPECT_EQ(Param(P_WLDONE), 0);
    for (int t = 0; t < 30; ++t)
        EXPECT_EQ(Param(P_WLEN1 + t), 0);
    EXPECT_TRUE(Log().contains("Vermessen Tool=0 Error"));
}

} // namespace
