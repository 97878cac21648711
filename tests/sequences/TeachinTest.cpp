// Teach-in: the lines of its three formats, the program list, the sequence
// around a manual mode played by the test (each jog ends at a position the
// test gives), its keys and its save.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <deque>

#include "MotionFixture.h"
#include "core/ModeRegistry.h"
#include "core/Registry.h"
#include "sequences/manual/Manual.h"
#include "sequences/teachin/Teachin.h"
#include "FakeViews.h"
#include "core/MachineStatusView.h"
#include "link/MachineStatus.h"
#include "files/KeyFiles.h"

namespace {

// Checks teach-in from single words of text up to the running mode, with positions in thousandths
// of a millimetre. The first tests call the formatting functions and the program list directly.
// The TeachinSequence fixture then puts callbacks in place of the form and the save dialog, and
// its own handler in place of manual mode: it writes a queued position into the machine state and
// pops the mode, and teach-in carries on as after a real jog. Those tests queue targets, call a
// button's function or append a key, and tick until teach-in is idle. Modes, views and teach-in
// state are global, so the fixture resets them around each test.
TeachinPoint P(int32_t x, int32_t y = 0, int32_t z = 0, int32_t u = 0)
{
    TeachinPoint p;
    p.v[0] = x;
    p.v[1] = y;
    p.v[2] = z;
    p.v[3] = u;
    return p;
}

TEST(TeachinWords, MillimetresWithThreeDecimalsAndABlank)
{
    // The word shows value minus origin. For Y-0.002 the sign has to survive although the whole
    // part is zero. In the last row the difference is 4294967295, which a signed 32-bit number
    // cannot hold, so the subtraction needs a wider type than its arguments.
    struct Case {
        char letter;
        int32_t value, origin;
        const char* word;
    } const cases[] = {
        {'X', 10050, 0, "X10.050 "},   {'Y', -2, 0, "Y-0.002 "},     {'Z', -50, 0, "Z-0.050 "},
        {'X', 12500, 0, "X12.500 "},   {'X', 1000, 1000, "X0.000 "}, {'Y', 0, 3000, "Y-3.000 "},
        {'I', 2147483647, -2147483647 - 1, "I4294967.295 "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatTeachinWord(c.letter, c.value, c.origin), QString::fromLatin1(c.word)) << c.word;
}

TEST(TeachinWords, FourthAxisLetterByX4prog)
{
    // Settings 0 to 6 each have a letter of their own; 7 gives U again, as 0 does.
    const char expected[] = {'U', 'V', 'W', 'A', 'B', 'C', 'E', 'U'};
    for (int k = 0; k <= 7; ++k)
        EXPECT_EQ(TeachinFourthAxisLetter(k), expected[k]) << k;
}

TEST(TeachinLines, FixedLinesOfEachFormat)
{
    using F = TeachinFormat;
    EXPECT_EQ(TeachinStartLines(F::Hpgl), (QStringList{"IN;PA;PU;", "SP1;"}));
    EXPECT_EQ(TeachinStartLines(F::Drill), (QStringList{"%drill", "T1"}));
    EXPECT_EQ(TeachinStartLines(F::DinIso), (QStringList{"%prog", "G90 G71 G17", "T1 M6"}));
    EXPECT_EQ(TeachinToolLines(F::Hpgl, 7), QStringList{"SP7;"});
    EXPECT_EQ(TeachinToolLines(F::Drill, 10), QStringList{"T10"});
    EXPECT_EQ(TeachinToolLines(F::DinIso, 3), QStringList{"T3 M6"});
    EXPECT_EQ(TeachinEndLines(F::Hpgl), (QStringList{"PU;", "SP;"}));
    EXPECT_EQ(TeachinEndLines(F::Drill), QStringList{"M30"});
    EXPECT_EQ(TeachinEndLines(F::DinIso), QStringList{"M30"});
    EXPECT_EQ(TeachinFileName(F::Hpgl), "TEACHIN.PLT");
    EXPECT_EQ(TeachinFileName(F::Drill), "TEACHIN.DRL");
    EXPECT_EQ(TeachinFileName(F::DinIso), "TEACHIN.CNC");
    // Whole feeds are written without decimals, others with two. 3.999 shows that rounding comes
    // before that choice: it becomes 4.00 and is written as F4.
    struct {
        double feed;
        const char* line;
    } const feeds[] = {{100, "F100"}, {12.5, "F12.50"}, {0.05, "F0.05"}, {3.999, "F4"}, {7.07, "F7.07"}};
    for (const auto& f : feeds)
        EXPECT_EQ(TeachinFeedLine(f.feed), QString::fromLatin1(f.line)) << f.feed;
}

TEST(TeachinLines, LinePointsAndPresentPosition)
{
    using F = TeachinFormat;
    // DIN writes just the axes that differ from the last point, measured from the origin: with
    // origin 1000, X 3000 gives X2.000, and Y is left out because it stays at 500. HP-GL divides
    // by 25, so 1000 becomes 40, and 49 and -49 become 1 and -1, cut towards zero. Drill writes
    // the plain difference, 1500 - 500 = 1000 and 498 - 500 = -2.
    struct Case {
        F format;
        bool lowered, firnalo, has4th;
        TeachinPoint origin, p, last;
        const char* line;
    } const cases[] = {
        {F::DinIso, true, false, false, P(0), P(12500), P(0), "G01 X12.500 "},
        {F::DinIso, false, false, false, P(0), P(12500, 0, -50), P(0), "G00 X12.500 Z-0.050 "},
        {F::DinIso, true, false, true, P(0), P(0, 0, 0, 90000), P(0), "G01 A90.000 "},
        {F::DinIso, true, false, false, P(0), P(0, 0, 0, 90000), P(0), "G01 "},  // no fourth axis
        {F::DinIso, true, false, false, P(1000, 1000), P(3000, 500), P(2000, 500), "G01 X2.000 "},
        {F::Hpgl, true, false, false, P(0), P(1000), P(0), "PD40,0;"},
        {F::Hpgl, false, false, false, P(0), P(1000), P(0), "PU40,0;"},
        {F::Hpgl, false, true, false, P(0), P(1000), P(0), "PA40,0;"},
        {F::Hpgl, true, false, false, P(100, 100), P(149, 51), P(0), "PD1,-1;"},  // remainder dropped
        {F::Drill, true, false, false, P(500, 500), P(1500, 498), P(0), "X1000Y-2"},
    };
    for (const Case& c : cases) {
        TeachinLineContext ctx;
        ctx.format = c.format;
        ctx.lowered = c.lowered;
        ctx.firnalo = c.firnalo;
        ctx.has4thAxis = c.has4th;
        // Setting 3 selects the letter A, which the row with 90000 on the fourth axis expects.
        ctx.x4prog = 3;
        ctx.origin = c.origin;
        EXPECT_EQ(TeachinLinePoint(ctx, c.p, c.last), QString::fromLatin1(c.line)) << c.line;
    }
    // The present position names every axis, even one that has not moved from the origin. The
    // fourth appears when has4thAxis is set, here as U because x4prog keeps its default, and
    // lowered turns G00 into G01.
    TeachinLineContext din;
    din.has4thAxis = true;
    din.origin = P(1000, 0, 0, 0);
    EXPECT_EQ(TeachinPresentPosition(din, P(1000, 2000, -1, 5)), "G00 X0.000 Y2.000 Z-0.001 U0.005 ");
    din.has4thAxis = false;
    din.lowered = true;
    EXPECT_EQ(TeachinPresentPosition(din, P(1000)), "G01 X0.000 Y0.000 Z0.000 ");
}

TEST(TeachinLines, Arcs)
{
    using F = TeachinFormat;
    struct Case {
        F format;
        TeachinPoint start, middle, end;
        const char* line;
    } const cases[] = {
        // Clockwise half circle around (5, 5) mm: G02, I and J from the start.
        {F::DinIso, P(0), P(0, 10000), P(10000, 10000), "G02 X10.000 Y10.000 I5.000 J5.000 "},
        {F::DinIso, P(0), P(10000, 0), P(10000, 10000), "G03 X10.000 Y10.000 I5.000 J5.000 "},
        {F::DinIso, P(0), P(0, 10000), P(10000, 10000, -500), "G02 X10.000 Y10.000 I5.000 J5.000 Z-0.500 "},
        // Degenerate: a straight line with the axes that changed.
        {F::DinIso, P(0), P(0), P(10000, 10000), "G01 X10.000 Y10.000 "},
        {F::DinIso, P(0), P(5000), P(10000), "G01 X10.000 "},  // no circle through three points in a row
        {F::Hpgl, P(0), P(0, 1000), P(1000, 1000), "AT0,40,40,40;"},
        {F::Hpgl, P(0), P(1000, 1000), P(2000, 2000), "PD80,80;"},  // continues the step
        {F::Hpgl, P(0), P(1000, 1000), P(1000, 1000), "PD40,40;"},  // middle equals end
        {F::Hpgl, P(0), P(1000, 1000), P(0), "PD0,0;"},             // back to the start
        {F::Drill, P(0), P(0, 1000), P(1000, 1000), "X1000Y1000"},
    };
    for (const Case& c : cases) {
        TeachinLineContext ctx;
        ctx.format = c.format;
        ctx.lowered = true;
        // The start is also passed as the last point, so a degenerate arc that falls back to a
        // line leaves out the axes that did not change: from 0 to X 10000 gives X10.000 without Y.
        EXPECT_EQ(TeachinArcLine(ctx, c.start, c.middle, c.end, c.start), QString::fromLatin1(c.line)) << c.line;
    }
}

TEST(TeachinProgramList, NewLinesGoInFrontOfTheSelectionAndTheMarkerStays)
{
    TeachinProgram program;
    // Start leaves one line of three blanks as the end marker and selects it. Each Add then goes
    // in front of it, so after two lines the selection has moved from 0 to 2.
    program.Start();
    program.Add("a");
    program.Add("b");
    EXPECT_EQ(program.Lines(), (QStringList{"a", "b", "   "}));
    EXPECT_EQ(program.Selected(), 2);
    EXPECT_FALSE(program.DeleteSelected());  // the marker
    program.Select(0);
    program.Add("c");  // in front of "a", which stays selected
    EXPECT_EQ(program.Lines(), (QStringList{"c", "a", "b", "   "}));
    EXPECT_EQ(program.Selected(), 1);
    // Deleting keeps the index, so the line after "a" moves up to position 1 and becomes the
    // selected one.
    EXPECT_TRUE(program.DeleteSelected());
    EXPECT_EQ(program.Lines(), (QStringList{"c", "b", "   "}));
    EXPECT_EQ(program.Selected(), 1);
    // The marker is written to the file like any other line.
    EXPECT_EQ(program.FileContent(), QByteArray("c\r\nb\r\n   \r\n"));
}

// The sequence in the main tick, with a form played by the test and a manual
// mode that ends each jog at the next position the test queued.
class TeachinSequence : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        // The state is global and may hold what an earlier test left, so it is replaced before the
        // mode is installed.
        TheTeachin() = TeachinMode();
        InstallTeachin();
        TestViews().on = FakeViews::Entries();
        // Returning true reports that a form exists; without such a form the mode ends at once.
        TestViews().on.CreateTeachinForm = [this] {
            ++created;
            return true;
        };
        // Closing a form that is not shown does nothing, so TeachinFormClosed runs once for each
        // showing. It has to be called from here, because it tells teach-in that the window has
        // gone.
        TestViews().on.CloseTeachinForm = [this](int result) {
            if (!shown)
                return;
            shown = false;
            closedWith = result;
            TeachinFormClosed();
        };
        TestViews().on.FreeTeachinForm = [this] { ++freed; };
        TestViews().on.ChooseTeachinSaveFile = [this](const QString& folder, const QString& name, const QString&) {
            dialogFolders << folder;
            dialogNames << name;
            // An empty queue stands for the operator cancelling the dialog, so a test queues
            // exactly as many paths as it wants accepted.
            if (paths.empty())
                return QString();
            const QString p = paths.front();
            paths.pop_front();
            return p;
        };
        // Plays a whole jog in one call. With no target left the position stays as it is, which
        // teach-in takes as a jog without movement, so a chain of jogs ends by itself.
        RegisterModeHandler(MODE_MANUAL, [this] {
            ++jogs;
            purposes.push_back(TheTeachin().jogPurpose);
            if (!targets.empty()) {
                const TeachinPoint t = targets.front();
                targets.pop_front();
                TheMachineState().machinePosX = t.v[0];
                TheMachineState().machinePosY = t.v[1];
                TheMachineState().machinePosZ = t.v[2];
                TheMachineState().machinePosU = t.v[3];
            }
            // Returns to teach-in, which then reads the position just written.
            Zustand(ZUSTAND_POP);
        });
        TheKeyAssignments().controllerKeysEnabled = 1;
    }
    void TearDown() override
    {
        // The handler and the view callbacks hold a pointer to this fixture, so they must be gone
        // before it is destroyed.
        RegisterModeHandler(MODE_MANUAL, nullptr);
        TestViews().on = FakeViews::Entries();
        UnregisterMode(MODE_TEACH_IN);
        TheTeachin() = TeachinMode();
        TheKeyAssignments().controllerKeysEnabled = 0;
        MotionTest::TearDown();
    }
    // The main tick and the form's own timer.
    void Step(int n = 1)
    {
        for (int i = 0; i < n; ++i) {
            Tick();
            // The mode asks for its form and the form's timer picks the request up. Until that has
            // happened the close callback ignores calls.
            if (TeachinTakeShowRequest())
                shown = true;
        }
    }
    // Teach-in open and idle.
    void Open()
    {
        Zustand(ZUSTAND_PUSH, MODE_TEACH_IN);
        // The limit of 50 ticks turns a mode that gets stuck into a failed assertion instead of an
        // endless loop.
        for (int i = 0; i < 50 && TheTeachin().state != TEACHIN_IDLE; ++i)
            Step();
        ASSERT_EQ(TheTeachin().state, TEACHIN_IDLE);
        ASSERT_TRUE(shown);
    }
    // Ticks until teach-in is idle again.
    void Settle()
    {
        // A button or key may not have been acted on yet, so the state can still read idle.
        // Without this first tick the loop below could end before the jog has begun.
        Step();
        // The mode is checked as well as the state, because manual mode is on top while a jog
        // runs.
        for (int i = 0; i < 50 && (TheTeachin().state != TEACHIN_IDLE || TheModes().currentMode != MODE_TEACH_IN); ++i)
            Step();
    }
    int created = 0, freed = 0, closedWith = 0, jogs = 0;
    bool shown = false;
    std::deque<TeachinPoint> targets;
    std::vector<int32_t> purposes;
    std::deque<QString> paths;
    QStringList dialogFolders, dialogNames;
};

TEST_F(TeachinSequence, WithTheLinkDownTheFormOpensWithoutTheLimitSwitchCheck)
{
    TheConnectionStatus().linkOffline = true;
    Open();
    // The check asks the controller with @Y, and with the link down that question must not be
    // sent.
    EXPECT_EQ(controller->Count("@Y"), 0);
    EXPECT_EQ(created, 1);
}

TEST_F(TeachinSequence, WithoutAWindowTheModeEndsAtOnce)
{
    // Takes away the form callbacks set in SetUp, so no form can be created.
    TestViews().on = FakeViews::Entries();
    // Gives the mode a base other than idle, which shows that teach-in returns to the mode it was
    // pushed on.
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    Zustand(ZUSTAND_PUSH, MODE_TEACH_IN);
    Step(3);
    EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED);
    EXPECT_EQ(TheTeachin().state, TEACHIN_CREATE);
}

TEST_F(TeachinSequence, LimitSwitchCheckAtTheStart)
{
    // A one in either of the last two digits refuses the start, while 0F00 does not, so the second
    // digit plays no part in the decision.
    struct Case {
        const char* reply;
        bool refused;
    } const cases[] = {{"@Y0000\r", false}, {"@Y0001\r", true}, {"@Y0010\r", true}, {"@Y0F00\r", false}};
    for (const Case& c : cases) {
        // SetUp runs once for the whole test, so each reply needs its own fresh state, mode stack
        // and list of messages.
        TheTeachin() = TeachinMode();
        ResetProgramModes();
        seam.asked.clear();
        shown = false;
        // Replaces the answer to @Y alone; other lines still get the usual answers, which the rest
        // of the start may need.
        controller->answer = [&](const QByteArray& line) {
            return line == "@Y" ? QByteArray(c.reply) : controller->DefaultAnswer(line);
        };
        Zustand(ZUSTAND_PUSH, MODE_TEACH_IN);
        // A fixed number of ticks, because a refused start does not come to rest in the idle state
        // that Open waits for.
        Step(20);
        if (c.refused) {
            EXPECT_EQ(Errors(), std::vector<int>{262}) << c.reply;
            EXPECT_EQ(TheModes().currentMode, MODE_IDLE) << c.reply;
            EXPECT_EQ(closedWith, 1);
        } else {
            EXPECT_TRUE(Errors().empty()) << c.reply;
            EXPECT_EQ(TheModes().currentMode, MODE_TEACH_IN) << c.reply;
            EXPECT_EQ(TheTeachin().state, TEACHIN_IDLE) << c.reply;
        }
    }
}

TEST_F(TeachinSequence, ZeroPointJogSetsTheOriginOfEveryLine)
{
    Open();
    TeachinStartRecording(TeachinFormat::DinIso);
    targets = {P(10000, 20000, -1000)};
    TeachinJogToZero();
    Settle();
    EXPECT_EQ(TheTeachin().origin, P(10000, 20000, -1000));
    EXPECT_EQ(purposes, std::vector<int32_t>{TEACHIN_JOG_ZERO});
    Step();  // idle: the present position follows the machine
    TeachinTakePosition();
    EXPECT_EQ(TheTeachin().program.Lines().at(3), "G00 X0.000 Y0.000 Z0.000 ");
}

TEST_F(TeachinSequence, InFeedModePointFollowsPointUntilAJogEndsWhereItStarted)
{
    Open();
    TeachinStartRecording(TeachinFormat::DinIso);
    TeachinChooseLowered(true);
    // The third target repeats the second, and that jog without movement ends the chain. One click
    // therefore gives three jogs but two lines, the second without X because it stays at 12500.
    targets = {P(12500), P(12500, 5000), P(12500, 5000)};
    TeachinJogLine();
    Settle();
    EXPECT_EQ(TheTeachin().program.Lines(),
              (QStringList{"%prog", "G90 G71 G17", "T1 M6", "G01 X12.500 ", "G01 Y5.000 ", "   "}));
    EXPECT_EQ(jogs, 3);
    EXPECT_EQ(purposes, (std::vector<int32_t>{2, 2, 2}));
    EXPECT_EQ(TheTeachin().state, TEACHIN_IDLE);
    EXPECT_FALSE(TheTeachin().saved);
}

TEST_F(TeachinSequence, RaisedModeTakesOnePointPerClick)
{
    Open();
    TeachinStartRecording(TeachinFormat::Hpgl);
    // The second target stays in the queue: raised, the click ends after one jog, and 1000 / 25
    // gives PU40,0.
    targets = {P(1000), P(2000)};
    TeachinJogLine();
    Settle();
    EXPECT_EQ(jogs, 1);
    EXPECT_EQ(TheTeachin().program.Lines(), (QStringList{"IN;PA;PU;", "SP1;", "PU40,0;", "   "}));
}

TEST_F(TeachinSequence, AJogThatEndsWhereItStartedWritesNothing)
{
    Open();
    TeachinStartRecording(TeachinFormat::Drill);
    const TeachinPoint here = P(3000, 4000);
    TheMachineState().machinePosX = 3000;
    TheMachineState().machinePosY = 4000;
    // Lets idle teach-in take over the position just set. Without this tick the jog would be
    // compared with the old position and count as a movement.
    Step();
    targets = {here};
    TeachinJogLine();
    Settle();
    EXPECT_EQ(TheTeachin().program.Lines(), (QStringList{"%drill", "T1", "   "}));
}

TEST_F(TeachinSequence, ArcsChainFromEachEndPointUntilAJogWithoutMovement)
{
    Open();
    TeachinStartRecording(TeachinFormat::DinIso);
    TeachinChooseLowered(true);
    // Start at the origin; middle (0, 10), end (10, 10); then the next arc
    // from (10, 10) through (20, 10) ends at (20, 0); then a jog that stays.
    targets = {P(0, 10000), P(10000, 10000), P(20000, 10000), P(20000, 0), P(20000, 0)};
    TeachinJogArc();
    Settle();
    // The second arc starts at (10, 10) and its centre is (15, 5), hence I5.000 J-5.000. The fifth
    // jog asks for the middle of a third arc, ends where it started and writes nothing.
    EXPECT_EQ(TheTeachin().program.Lines().mid(3),
              (QStringList{"G02 X10.000 Y10.000 I5.000 J5.000 ", "G02 X20.000 Y0.000 I5.000 J-5.000 ", "   "}));
    EXPECT_EQ(purposes, (std::vector<int32_t>{3, 4, 3, 4, 3}));
}

TEST_F(TeachinSequence, ButtonsWriteTheirLines)
{
    // With this parameter set to 1, the test expects each pen choice to write a line of its own,
    // PD or PU.
    ParamTable[P_FIRNALO].value = 1;
    Open();
    TeachinStartRecording(TeachinFormat::Hpgl);
    TeachinChooseTool(4);
    TeachinChooseLowered(true);
    TeachinChooseLowered(false);
    TeachinFeed(12.5);  // no feed line in HP-GL
    TeachinProgramEnd();
    EXPECT_EQ(TheTeachin().program.Lines(), (QStringList{"IN;PA;PU;", "SP1;", "SP4;", "PD;", "PU;", "PU;", "SP;", "   "}));
    // Selects SP4; once it is deleted, PD moves up to index 2.
    TheTeachin().program.Select(2);
    TeachinDeleteSelected();
    EXPECT_EQ(TheTeachin().program.Lines().at(2), "PD;");
    // A fresh object drops the HP-GL program and its choices. The buttons below write their lines
    // without the mode being opened again.
    TheTeachin() = TeachinMode();
    TeachinStartRecording(TeachinFormat::DinIso);
    TeachinSpindle(true);
    TeachinSpindle(false);
    TeachinCoolant(true);
    TeachinCoolant(false);
    TeachinFeed(250);
    EXPECT_EQ(TheTeachin().program.Lines().mid(3), (QStringList{"M3", "M5", "M7", "M9", "F250", "   "}));
}

TEST_F(TeachinSequence, DeletingWithTheMarkerSelectedDoesNothing)
{
    TeachinStartRecording(TeachinFormat::Drill);
    // Set by hand, so that the last check can tell whether the refused deletion marked the program
    // as changed.
    TheTeachin().saved = true;
    TeachinDeleteSelected();
    EXPECT_EQ(TheTeachin().program.Lines(), (QStringList{"%drill", "T1", "   "}));
    EXPECT_TRUE(TheTeachin().saved);
}

TEST_F(TeachinSequence, JogKeysStartTheZeroJogBeforeRecordingAndAPointAfter)
{
    ParamTable[P_MBC].value = 1;
    // Switched off first, so that finding it on after the jog shows that the key's path turned it
    // on.
    TheManual().softLimitsActive = false;
    QVector<int> seen;
    Open();
    // Replaces the fixture's handler with one that does not move the machine, so each key gives a
    // single jog.
    RegisterModeHandler(MODE_MANUAL, [&] {
        purposes.push_back(TheTeachin().jogPurpose);
        // The key that started the jog has to be waiting in the queue for manual mode; taking it
        // out here also keeps teach-in from seeing it again afterwards.
        seen << PopMessage();  // manual mode starts with the key
        Zustand(ZUSTAND_POP);
    });
    AppendMessage(TheKeyAssignments().actionTable[5]);  // X-
    Settle();
    EXPECT_EQ(purposes, std::vector<int32_t>{TEACHIN_JOG_ZERO});
    EXPECT_EQ(seen, QVector<int>{TheKeyAssignments().actionTable[5]});
    EXPECT_TRUE(TheManual().softLimitsActive);
    TeachinStartRecording(TeachinFormat::DinIso);
    AppendMessage(TheKeyAssignments().actionTable[8]);  // Z+
    Settle();
    EXPECT_EQ(purposes.back(), TEACHIN_JOG_LINE_POINT);
    // The start key begins an arc only in feed mode.
    AppendMessage(TheKeyAssignments().actionTable[2]);
    Settle();
    // Still two jogs: raised, the start key has begun nothing.
    EXPECT_EQ(purposes.size(), 2u);
    TeachinChooseLowered(true);
    AppendMessage(TheKeyAssignments().actionTable[2]);
    Settle();
    EXPECT_EQ(purposes.back(), TEACHIN_JOG_ARC_MIDDLE);
    // Shift and its release.
    AppendMessage(TheKeyAssignments().actionTable[1]);
    Step();
    EXPECT_TRUE(TheKeyState().shiftHeld);
    // A key's release has the code of its press plus 128.
    AppendMessage(TheKeyAssignments().actionTable[1] + 128);
    Step();
    EXPECT_FALSE(TheKeyState().shiftHeld);
}

TEST_F(TeachinSequence, AControllerStatusClosesTheFormAndTheModeEnds)
{
    // With a loaded job underneath, the last checks can tell a proper return from a fall back to
    // idle.
    Zustand(ZUSTAND_REPLACE, MODE_JOB_LOADED);
    Open();
    // Set in the link's copy of the status; the tick carries it over, closes the form and leaves
    // the other copy at 0.
    LinkMachineStatus().controllerStatus = 14;
    Step();
    EXPECT_EQ(TheMachineStatus().controllerStatus, 0);
    EXPECT_EQ(closedWith, 1);
    // Closing and leaving take separate ticks: the first closes the form, the second frees it and
    // pops the mode.
    Step();
    EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED);
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(TheTeachin().state, TEACHIN_CREATE);
}

TEST_F(TeachinSequence, ASecondTeachInStartsAfresh)
{
    Open();
    TeachinStartRecording(TeachinFormat::Hpgl);
    TeachinChooseLowered(true);
    // Closes the form through the view callback, as a window would, which in turn reports to
    // teach-in.
    TheViews().CloseTeachinForm(1);
    Step(2);
    ASSERT_EQ(TheModes().currentMode, MODE_IDLE);
    Open();
    EXPECT_FALSE(TheTeachin().choices.recording);
    EXPECT_FALSE(TheTeachin().choices.lowered);
    // Not even the marker is there, because the list gets it when recording starts.
    EXPECT_TRUE(TheTeachin().program.Lines().isEmpty());
    EXPECT_TRUE(TheTeachin().saved);
    // A jog key before recording starts goes to the zero point again.
    AppendMessage(TheKeyAssignments().actionTable[4]);
    Settle();
    EXPECT_EQ(purposes.back(), TEACHIN_JOG_ZERO);
}

TEST_F(TeachinSequence, EscapeTheGuardHoodAndARemoteStopDoNotReachIt)
{
    Open();
    // Each cause is sent while the form is open; neither the form nor the mode may go away.
    for (StopCause cause : {StopCause::Escape, StopCause::LinkStop, StopCause::Remote})
        StopCurrentMode(cause);
    Step();
    EXPECT_TRUE(shown);
    EXPECT_EQ(TheModes().currentMode, MODE_TEACH_IN);
    // These settings of the mode's record go with that: remote commands are ignored, and the
    // shared handling of keys, remote polling, machine messages and run controls is off.
    EXPECT_EQ(FindModeRecord(MODE_TEACH_IN)->remote, RemoteRole::Ignore);
    EXPECT_FALSE(FindModeRecord(MODE_TEACH_IN)->keys);
    EXPECT_FALSE(FindModeRecord(MODE_TEACH_IN)->flags.pollsRemote);
    EXPECT_FALSE(FindModeRecord(MODE_TEACH_IN)->flags.machineMessages);
    EXPECT_FALSE(FindModeRecord(MODE_TEACH_IN)->flags.locksRunControls);
}

TEST_F(TeachinSequence, SaveWritesEveryLineWithCrLfAndTheMarkerLast)
{
    TeachinStartRecording(TeachinFormat::DinIso);
    AddTeachinLine("G01 X1.000 ");
    const QString path = home.file("out/TEACHIN.CNC");
    QDir().mkpath(home.file("out"));
    // One path for two saves, so the second dialog finds the queue empty and counts as cancelled.
    paths = {path};
    SaveTeachinProgram();
    EXPECT_TRUE(TheTeachin().saved);
    // The blank at the end of the G01 line is part of the line and must reach the file.
    EXPECT_EQ(ReadWholeFile(path), QByteArray("%prog\r\nG90 G71 G17\r\nT1 M6\r\nG01 X1.000 \r\n   \r\n"));
    EXPECT_EQ(dialogNames, QStringList{"TEACHIN.CNC"});
    QString stored;
    ASSERT_TRUE(RegistryRead(REG_LAST_MESS_DIR, nullptr, nullptr, &stored));
    // The registry keeps the whole path of the file, not its folder.
    EXPECT_EQ(stored, path);
    // The next save starts in that folder.
    AddTeachinLine("M30");
    SaveTeachinProgram();  // cancelled
    EXPECT_TRUE(TheTeachin().saved);
    // The folder is the stored path up to and including its last slash.
    EXPECT_EQ(dialogFolders.last(), home.file("out") + "/");
}

TEST_F(TeachinSequence, OverwriteQuestionAndUnwritableFile)
{
    TeachinStartRecording(TeachinFormat::Drill);
    const QString existing = home.file("old.DRL");
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("old\r\n");
    f.close();
    // OK overwrites the file after one dialog. No asks for another name, and that second dialog is
    // cancelled, so the file stays. Cancel gives up at once, with one dialog and the file
    // untouched.
    struct Case {
        int answer;
        int dialogs;
        bool written;
    } const cases[] = {{OPERATOR_OK, 1, true}, {OPERATOR_NO, 2, false}, {OPERATOR_CANCEL, 1, false}};
    for (const Case& c : cases) {
        // The row answered with OK overwrites the file, so the old content is put back before each
        // row.
        QFile::remove(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
        f.close();
        TheTeachin().saved = false;
        dialogNames.clear();
        seam.asked.clear();
        seam.answers = {c.answer};
        paths = {existing};  // a second dialog is cancelled
        SaveTeachinProgram();
        EXPECT_TRUE(TheTeachin().saved);
        ASSERT_EQ(seam.asked.size(), 1u);
        EXPECT_EQ(seam.asked[0].kind, OperatorBoxKind::Question);
        EXPECT_EQ(seam.asked[0].number, 4);
        EXPECT_EQ(dialogNames.size(), c.dialogs) << c.answer;
        // Any content other than the old line counts as written.
        EXPECT_EQ(ReadWholeFile(existing) != "old\r\n", c.written) << c.answer;
    }
    // A folder that does not exist: error 41 and the dialog again.
    TheTeachin().saved = false;
    seam.asked.clear();
    dialogNames.clear();
    // The file cannot be created in a missing folder, so the error is followed by a second dialog,
    // which the empty queue cancels; that ends the loop of questions.
    paths = {home.file("missing/TEACHIN.DRL")};
    SaveTeachinProgram();
    EXPECT_EQ(Errors(), std::vector<int>{41});
    EXPECT_EQ(dialogNames.size(), 2);
}

} // namespace
