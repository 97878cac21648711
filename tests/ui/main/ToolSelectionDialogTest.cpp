// The tool selection window: what each button requests of the tool change or
// selects at once, with and without changer, sensor and link; the homing or
// reference reset before a change; Stop and OK following the change; F1; and
// what its close hands to a controller that keeps a stored parameter set.
#include "../../core/CoreFixture.h"

#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <cstring>
#include <memory>

#include "core/CommandRequest.h"
#include "core/MachineState.h"
#include "core/UiHelpers.h"
#include "link/ByteRoute.h"
#include "link/CommandQueue.h"
#include "link/CommandSequencer.h"
#include "link/ReplyParser.h"
#include "link/Serial.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "sequences/Werkwahl.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/manual/Manual.h"
#include "ui/main/Werkwaehlenform.h"
#include "ui/manual/ManualMode.h"
#include "MainViews.h"
#include "link/MachineStatus.h"
#include "core/SpindleTool.h"
#include "files/ParamFiles.h"
#include "core/Startup.h"
#include "core/Settings.h"

namespace {

using Modes = std::vector<int>;

// Holds one window at a time and sets the global machine state for it: link up, machine
// referenced, hood closed, ten tools, no changer and no length sensor. From there a click can
// select a tool without homing, question or error, and each test changes only what it is about.
class ToolSelectionDialog : public CoreTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first; the values below are laid over what it leaves.
        CoreTest::SetUp();
        ResetWerkwahl();
        TheConnectionStatus().linkOffline = false;
        TheMachineState().machineReferenced = 1;
        LinkMachineStatus().hasReferenceSwitches = false;
        TheMachineState().homingCompleted = false;
        LinkMachineStatus().guardHoodOpen = 0;
        LinkMachineStatus().atcAvailable = false;
        TheMachineState().hasLengthSensor = false;
        TheMachineState().toolCount = 10;
        RunSpindleTool().currentTool = TheJobRun().jobTool = 0;
        TheWerkwahl().request = 0;
        ChangeSettings().Changed(false);
        LinkMachineStatus().controllerHoldsParameters = 0;
        LinkMachineStatus().spindleWasOn = false;
        TheColletButtons().main = {true, false};
        TheColletButtons().toolSelect = {};
        TheManual().softLimitsActive = true;
        ControllerCommands().Reset();
        // Puts the job mode at the bottom of the stack, so whatever a click pushes stands above it
        // in Stack().
        Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    }
    void TearDown() override
    {
        // The window goes first, while the state it works with is still in place; the base class
        // is torn down last.
        dialog.reset();
        ControllerCommands().Reset();
        ResetProgramModes();
        ResetWerkwahl();
        TheWerkwahl().request = 0;
        TheConnectionStatus().linkOffline = true;
        LinkMachineStatus().atcAvailable = TheMachineState().hasLengthSensor = false;
        TheMachineState().toolCount = 10;
        RunSpindleTool().currentTool = TheJobRun().jobTool = 0;
        CoreTest::TearDown();
    }

    // Shows the window without blocking, so the test itself can click and look. The reference
    // holds until the next Open() or dialog.reset(). A new window is built before the assignment
    // destroys the old one, which is why tests that open several reset the pointer in between.
    Twerkwaehlenform& Open()
    {
        dialog = std::make_unique<Twerkwaehlenform>();
        dialog->show();
        return *dialog;
    }
    // Lists the modes from the bottom up with the running one last. The current mode is kept
    // beside the stack, so a lone job mode gives one entry.
    static Modes Stack()
    {
        Modes s(TheModes().stack, TheModes().stack + TheModes().stackDepth);
        s.push_back(TheModes().currentMode);
        return s;
    }
    // Protocol lines are stored in round brackets, which are added here; the whole line has to
    // match.
    bool Logged(const QString& line) { return ProtocolTexts().contains(QLatin1Char('(') + line + QLatin1Char(')')); }

    std::unique_ptr<Twerkwaehlenform> dialog;
};

enum Control { NUMBER, GRAB, MEASURE, RELEASE };

// Gives the object that SpeedBtn1Click takes as its sender. Positions run from 1 to 10 within the
// bank shown and the arrays from 0, hence the minus one; RELEASE has a single button and ignores
// the position.
QObject* ControlOf(Twerkwaehlenform& d, Control c, int position)
{
    switch (c) {
    case NUMBER: return d.Label11_20[position - 1];
    case GRAB: return d.BitBtn31_40[position - 1];
    case MEASURE: return d.BitBtn11_20[position - 1];
    case RELEASE: return d.BitBtn1;
    }
    return nullptr;
}

TEST_F(ToolSelectionDialog, EachButtonRequestsOrSelectsByChangerSensorAndBank)
{
    // The tool is bank plus position, so bank 10 with position 3 is tool 13. A grab asks for 300 +
    // 13 = 313 with a changer and for 600 + 12 = 612 without one, though the protocol says 312
    // there. A measurement asks for 100 + tool, and a release with a changer for 1. Without a
    // changer the tool is also selected at once; with one it stays as it was, except for the
    // number and for a measurement without sensor, which select and request nothing.
    struct Case {
        int tools;
        int bank;  // 0, 10 or 20
        bool changer, sensor;
        Control control;
        int position;
        const char* log;
        int32_t request;  // 0: nothing pushed
        int32_t selected; // the tool selected at once, -1 none
    } const cases[] = {
        {30, 10, true, false, GRAB, 3, "Grab Tool 313", 313, -1},
        {30, 10, true, false, NUMBER, 3, "Select Tool 13", 0, 13},
        {30, 10, false, false, GRAB, 2, "Grab Tool 312", 612, 12},
        {10, 0, false, false, RELEASE, 0, "Release Tool", 0, 0},
        {10, 0, true, false, RELEASE, 0, "Release Tool", 1, -1},
        {10, 0, true, true, MEASURE, 4, "Meas. Tool 104", 104, -1},
        {10, 0, false, true, MEASURE, 4, "Meas. Tool 104", 104, 4},
        // The measure of tool 4 among 30 is tool 4, with or without sensor.
        {30, 0, false, true, MEASURE, 4, "Meas. Tool 104", 104, 4},
        {30, 20, false, true, MEASURE, 7, "Meas. Tool 127", 127, 27},
        {10, 0, true, false, MEASURE, 4, "Meas. Tool 104", 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.log);
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
        TheMachineState().toolCount = c.tools;
        // The parameter and the tool count are set together, so that both speak for 30 tools or
        // both for ten.
        ParamTable[P_WERK30].value = c.tools == 30;
        LinkMachineStatus().atcAvailable = c.changer;
        TheMachineState().hasLengthSensor = c.sensor;
        // Tool 9 is not the result of any case, so an unchanged tool can be told from a selected
        // one, tool 0 included.
        RunSpindleTool().currentTool = TheJobRun().jobTool = 9;
        TheWerkwahl().request = 0;
        Twerkwaehlenform& d = Open();
        if (c.bank == 10)
            d.rb11bis20->click();
        if (c.bank == 20)
            d.rb21bis30->click();
        EXPECT_EQ(d.ToolBank, c.bank);
        // The handler is called directly because the measure buttons are disabled without a
        // sensor, and a click on them would do nothing.
        d.SpeedBtn1Click(ControlOf(d, c.control, c.position));
        EXPECT_TRUE(Logged(QString::fromLatin1(c.log)));
        if (c.request) {
            EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED, MODE_TOOL_CHANGE}));
            EXPECT_EQ(TheWerkwahl().request, c.request);
        } else {
            EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED}));
        }
        EXPECT_EQ(TheSpindleTool().currentTool, c.selected < 0 ? 9 : c.selected);
        dialog.reset();
    }
}

TEST_F(ToolSelectionDialog, BankShowsNumbersAndNamesAndHidesWithTenTools)
{
    // Names are stored from index 0, so index 12 belongs to tool 13, the third position of the
    // second bank.
    std::strcpy(TheParamFiles().toolNames[12], "Fraeser 13");
    ParamTable[P_WERK30].value = 1;
    TheMachineState().toolCount = 30;
    Twerkwaehlenform& d = Open();
    EXPECT_TRUE(d.rb1bis10->isVisible());
    d.rb11bis20->click();
    EXPECT_EQ(d.Label11_20[2]->text(), "13");
    EXPECT_EQ(d.BitBtn31_40[2]->text(), "13");
    EXPECT_EQ(d.BitBtn11_20[9]->text(), "20");
    EXPECT_EQ(d.Label1_10[2]->text(), "Fraeser 13");
    // The window is opened anew, as the bank buttons and numbers are checked for a window that
    // starts with ten tools.
    dialog.reset();

    ParamTable[P_WERK30].value = 0;
    TheMachineState().toolCount = 10;
    Twerkwaehlenform& ten = Open();
    EXPECT_FALSE(ten.rb1bis10->isVisible());
    EXPECT_EQ(ten.Label11_20[2]->text(), "3");
    EXPECT_EQ(ten.ToolBank, 0);
    // The name table is global and would carry the name into later tests.
    TheParamFiles().toolNames[12][0] = 0;
}

TEST_F(ToolSelectionDialog, NumberLabelClickAndTheWldoneReset)
{
    ParamTable[P_WLDONE].value = 1;
    Twerkwaehlenform& d = Open();
    // A label has no click() of its own, so a real mouse event is sent; index 5 is tool 6.
    QTest::mouseClick(d.Label11_20[5], Qt::LeftButton);
    EXPECT_EQ(TheSpindleTool().currentTool, 6);
    EXPECT_EQ(Param(P_WLDONE), 0);
    EXPECT_TRUE(Logged("Tool meas. delete"));

    // A release clears nothing.
    ParamTable[P_WLDONE].value = 1;
    // The parameter was set to 1 again just before, so finding 1 afterwards shows that selecting
    // tool 0 by a release leaves it alone.
    d.BitBtn1->click();
    EXPECT_EQ(Param(P_WLDONE), 1);
    EXPECT_EQ(TheSpindleTool().currentTool, 0);
}

TEST_F(ToolSelectionDialog, WithTheLinkDownClicksOnlySelectATool)
{
    TheConnectionStatus().linkOffline = true;
    // Changer and sensor are both present, so it is the missing link alone that keeps the clicks
    // from requesting a change.
    LinkMachineStatus().atcAvailable = TheMachineState().hasLengthSensor = true;
    struct Case {
        Control control;
        int position;
        int32_t selected;
    } const cases[] = {{NUMBER, 3, 3}, {GRAB, 5, 5}, {MEASURE, 4, 0}, {RELEASE, 0, 0}};
    Twerkwaehlenform& d = Open();
    for (const Case& c : cases) {
        RunSpindleTool().currentTool = TheJobRun().jobTool = 8;
        d.SpeedBtn1Click(ControlOf(d, c.control, c.position));
        EXPECT_EQ(TheSpindleTool().currentTool, c.selected) << c.control;
        EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED})) << c.control;
    }
    // The collet button must not start a command without a link either, and leaves the tool at 0.
    d.SpeedBtn1Click(d.SpeedBtn1);
    EXPECT_EQ(TheSpindleTool().currentTool, 0);
    EXPECT_EQ(ControllerCommands().Running(), CMD_NONE);
}

TEST_F(ToolSelectionDialog, HomingOrReferenceResetBeforeTheChange)
{
    LinkMachineStatus().atcAvailable = true;
    // An unreferenced machine is what brings the homing step in; SetUp marks it as referenced.
    TheMachineState().machineReferenced = 0;
    // Without reference switches nobody is asked and the reference is reset at once. With them
    // question 3 decides: OK starts homing, No resets the reference, and Cancel gives up the
    // change so that only the job mode remains. A reset also turns the soft limits off, while
    // homing and Cancel leave them on.
    struct Case {
        bool switches;
        int answer;
        Modes stack;
        int32_t command;
        const char* log;
        bool softLimits;
    } const cases[] = {
        {false, 0, {MODE_JOB_LOADED, MODE_TOOL_CHANGE, MODE_COMMANDS}, CMD_REFERENCE_RESET,
         "No reference switches", false},
        {true, OPERATOR_OK, {MODE_JOB_LOADED, MODE_TOOL_CHANGE, MODE_HOMING}, CMD_NONE, nullptr, true},
        {true, OPERATOR_NO, {MODE_JOB_LOADED, MODE_TOOL_CHANGE, MODE_COMMANDS}, CMD_REFERENCE_RESET,
         "Reject reference move", false},
        {true, OPERATOR_CANCEL, {MODE_JOB_LOADED}, CMD_NONE, nullptr, true},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
        ControllerCommands().Reset();
        // Switched on again for each case, because a reset in the case before has turned them off.
        TheManual().softLimitsActive = true;
        LinkMachineStatus().hasReferenceSwitches = c.switches;
        boxes.answers = {c.answer};
        boxes.asked.clear();
        Twerkwaehlenform& d = Open();
        d.BitBtn31_40[1]->click();
        // The change is pushed first and the homing or command mode above it, so the step on top
        // runs before the change goes on.
        EXPECT_EQ(Stack(), c.stack) << c.answer;
        EXPECT_EQ(ControllerCommands().Running(), c.command) << c.answer;
        if (c.switches) {
            ASSERT_FALSE(boxes.asked.empty());
            EXPECT_EQ(boxes.asked.back().number, 3);
        }
        if (c.log) {
            EXPECT_TRUE(Logged(QString::fromLatin1(c.log)));
        }
        EXPECT_EQ(TheManual().softLimitsActive, c.softLimits) << c.answer;
        dialog.reset();
    }
}

TEST_F(ToolSelectionDialog, GuardHoodOpenGivesErrorTwelveAndNothingMoves)
{
    LinkMachineStatus().atcAvailable = true;
    // The machine is referenced and the changer present, so the open hood is the only thing in the
    // way of the change.
    LinkMachineStatus().guardHoodOpen = 1;
    Twerkwaehlenform& d = Open();
    d.BitBtn31_40[0]->click();
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED}));
    ASSERT_FALSE(boxes.asked.empty());
    EXPECT_EQ(boxes.asked.back().kind, OperatorBoxKind::Error);
    EXPECT_EQ(boxes.asked.back().number, 12);
}

TEST_F(ToolSelectionDialog, AClickWhileAChangeRunsDoesNothing)
{
    LinkMachineStatus().atcAvailable = true;
    Twerkwaehlenform& d = Open();
    // The enabled Stop button is what the click handler takes as a running change. It is set by
    // hand here, with no change on the mode stack.
    d.StopBtn->setEnabled(true);
    for (QObject* sender : {ControlOf(d, GRAB, 2), ControlOf(d, NUMBER, 2), ControlOf(d, RELEASE, 0)})
        d.SpeedBtn1Click(sender);
    EXPECT_EQ(Stack(), (Modes{MODE_JOB_LOADED}));
    EXPECT_EQ(TheSpindleTool().currentTool, 0);
    EXPECT_EQ(TheWerkwahl().request, 0);
    // The buttons follow the change again: none runs.
    d.FollowChange();
    // FollowChange reads the modes and not the buttons, so the state set by hand is undone.
    EXPECT_FALSE(d.StopBtn->isEnabled());
    EXPECT_TRUE(d.OkBtn->isEnabled());
}

TEST_F(ToolSelectionDialog, ColletAsksInOneStateAndOnlyInModesZeroAndOne)
{
    // The question comes when spindleWasOn and the parameter agree, both 0 or both 1. When they
    // differ the collet command starts unasked. In a running job the click gives neither question
    // nor command, even with the pair 1 and 0 that otherwise starts at once.
    struct Case {
        bool spindleWasOn;
        int szdz;
        int mode;
        bool asked;
        int32_t command;
    } const cases[] = {
        {false, 0, MODE_IDLE, true, CMD_COLLET},     {true, 1, MODE_JOB_LOADED, true, CMD_COLLET},
        {true, 0, MODE_JOB_LOADED, false, CMD_COLLET}, {false, 1, MODE_IDLE, false, CMD_COLLET},
        {true, 0, MODE_JOB_RUN, false, CMD_NONE},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, c.mode);
        ControllerCommands().Reset();
        boxes.asked.clear();
        // OK is scripted for every case, but only the asked ones use it; the command there depends
        // on this answer.
        boxes.answers = {OPERATOR_OK};
        LinkMachineStatus().spindleWasOn = c.spindleWasOn;
        ParamTable[P_SZDZ].value = c.szdz;
        Twerkwaehlenform& d = Open();
        EXPECT_EQ(d.SpeedBtn1->isChecked(), !c.spindleWasOn);
        // A click on a checkable button flips its state by itself, so the handler has to set it
        // back to match spindleWasOn.
        d.SpeedBtn1->click();
        EXPECT_EQ(!boxes.asked.empty(), c.asked) << c.spindleWasOn << c.szdz;
        EXPECT_EQ(ControllerCommands().Running(), c.command) << c.spindleWasOn << c.szdz;
        // The button shows the collet, not the click.
        EXPECT_EQ(d.SpeedBtn1->isChecked(), !c.spindleWasOn);
        dialog.reset();
    }
    TheColletButtons().main.enabled = false;
    // The button takes its enabled state from the main window's collet button when the window
    // opens.
    EXPECT_FALSE(Open().SpeedBtn1->isEnabled());
}

TEST_F(ToolSelectionDialog, OpenStateSensorAndTheSequenceClosingIt)
{
    Twerkwaehlenform& d = Open();
    EXPECT_TRUE(ToolSelectionOpen());
    EXPECT_TRUE(Logged("Tool select dialog"));
    for (QPushButton* b : d.BitBtn11_20)
        EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(d.OkBtn->isEnabled());
    EXPECT_FALSE(d.StopBtn->isEnabled());
    MainViews views;
    views.CloseToolDialog();
    // 1 is QDialog::Accepted, the same result as a click on OK.
    EXPECT_EQ(d.result(), 1);
    EXPECT_FALSE(d.isVisible());
    EXPECT_FALSE(ToolSelectionOpen());
    views.CloseToolDialog();  // closed already: nothing happens
    EXPECT_EQ(d.result(), 1);
    EXPECT_TRUE(Logged("Tool select dialog end"));
    dialog.reset();

    TheMachineState().hasLengthSensor = true;
    // The sensor is taken into account at opening, so a new window is needed. Open() returns a
    // reference to the window held by the fixture, so the loop does not run over a destroyed
    // temporary.
    for (QPushButton* b : Open().BitBtn11_20)
        EXPECT_TRUE(b->isEnabled());
}

TEST_F(ToolSelectionDialog, CloseSendsChangedParametersOnlyToAControllerThatKeepsThem)
{
    // Both conditions are needed: a change without a controller that keeps it, or such a
    // controller without a change, sends nothing.
    struct Case {
        uint8_t changed;
        uint8_t holds;
        int32_t command;
    } const cases[] = {{1, 1, CMD_WRITE_SPECIAL_PARAMETERS}, {1, 0, CMD_NONE}, {0, 1, CMD_NONE}};
    for (const Case& c : cases) {
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
        ControllerCommands().Reset();
        ChangeSettings().Changed(c.changed);
        LinkMachineStatus().controllerHoldsParameters = c.holds;
        Open().OkBtn->click();
        EXPECT_EQ(ControllerCommands().Running(), c.command) << int(c.changed) << int(c.holds);
        // The fixture still owns the closed window, so its result can be read until the reset
        // below.
        EXPECT_EQ(dialog->result(), QDialog::Accepted);
        dialog.reset();
    }
}

// A controller that keeps a stored parameter set: CR for every line, idle for
// "@X"; the lines it was sent are kept.
struct StoringController : ByteRoute {
    QByteArray incoming, partial;
    QList<QByteArray> lines;
    bool Open(int, int) override { return true; }
    bool Close() override { return true; }
    // Collects bytes until a CR completes a line, since a line may come in several writes and one
    // write may hold several lines. The unfinished rest stays in partial for the next call.
    bool Write(const char* data, int length) override
    {
        partial.append(data, length);
        int cr;
        while ((cr = partial.indexOf('\r')) >= 0) {
            lines << partial.left(cr);
            // The answer is queued in the same call, so it can be read as soon as the write
            // returns.
            incoming += lines.back() == "@X" ? "@X00\r" : "\r";
            partial.remove(0, cr + 1);
        }
        return true;
    }
    bool BytesAvailable() override { return !incoming.isEmpty(); }
    // May be called only while BytesAvailable() is true, as there is no byte to take from an empty
    // buffer.
    bool Read(uint8_t* byte) override
    {
        *byte = static_cast<uint8_t>(incoming.at(0));
        incoming.remove(0, 1);
        return true;
    }
};

// After a measurement the new length goes to the controller's stored set
// when the window closes, through the command queue.
TEST_F(ToolSelectionDialog, CloseAfterAMeasurementStoresTheNewLengthInTheController)
{
    auto route = std::make_unique<StoringController>();
    // The route moves into the link, which then owns it; this plain pointer is for reading the
    // lines and holds only as long as the link lives.
    StoringController* controller = route.get();
    Serial link(std::move(route));
    LinkSession().serialLink = &link;
    ResetReplyParser();
    RegisterCommandSequencer();
    // The protocol clock is moved by hand, and both ticks start at the same value so that no
    // silence on the line has built up.
    TheProtocolLog().msClock = 1000;
    LinkMachineStatus().lastSendTick = LinkMachineStatus().lastReceiveTick = 1000;
    LinkMachineStatus().controllerHoldsParameters = 1;
    // What a measurement of tool 2 leaves behind.
    ParamTable[P_WLEN1 + 1].value = 35000;
    // Marks this one length as changed, so it is the value the close has to send.
    ParamTable[P_WLEN1 + 1].sendFlag = 1;
    ChangeSettings().Changed();

    Open().OkBtn->click();
    // Each pass moves the clock by 10 ms, reads what the controller answered and lets the current
    // mode take a step. The limit of 2000 passes, 20 simulated seconds, keeps a stuck queue from
    // hanging the test.
    for (int i = 0; i < 2000 && ModeOnStack(MODE_COMMANDS); ++i) {
        TheProtocolLog().msClock += 10;
        PollMachineInput();
        DispatchZustand();
    }
    EXPECT_FALSE(ModeOnStack(MODE_COMMANDS));
    // On the line a parameter number is one above its table index: the length at P_WLEN1 + 1 goes
    // out as P_WLEN1 + 2.
    const QByteArray sent = "#V" + QByteArray::number(P_WLEN1 + 2) + ",35000";
    EXPECT_TRUE(controller->lines.contains(sent)) << controller->lines.join(' ').toStdString();
    EXPECT_TRUE(controller->lines.contains("#W"));
    // The value has to be sent before "#W". The two checks above also matter here, since a missing
    // line would have index -1 and could pass as the earlier one.
    EXPECT_LT(controller->lines.indexOf(sent), controller->lines.indexOf("#W"));
    // The session points to a local object, so the pointer is cleared before the link goes out of
    // scope.
    LinkSession().serialLink = nullptr;
    ResetCommandSequencer();
}

TEST_F(ToolSelectionDialog, F1WithNeitherHelpFileAsksQuestionSeventeen)
{
    // Both folders point into the test's own home, where the test puts no help file.
    TheStartup().helpDir = home.file("pdf/");
    TheStartup().programDir = home.file("prog/");
    Twerkwaehlenform& d = Open();
    // 112 is the key code of F1 and 113 that of F2; the return value tells whether the window took
    // the key.
    EXPECT_TRUE(d.FormKeyDown(112));
    ASSERT_FALSE(boxes.asked.empty());
    EXPECT_EQ(boxes.asked.back().kind, OperatorBoxKind::Question);
    EXPECT_EQ(boxes.asked.back().number, 17);
    EXPECT_FALSE(d.FormKeyDown(113));
}

} // namespace
