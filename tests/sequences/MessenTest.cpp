// Surface digitizing (mode 15) against a played controller whose probe touches
// the surface a few ticks into every probing move.
#include <map>

#include "MotionFixture.h"
#include "core/ModeRegistry.h"
#include "core/Registry.h"
#include "sequences/digitizing/MessenZustand.h"
#include "link/MachineStatus.h"

namespace {

// Checks the digitizing sequence line by line: which commands it sends, in which order, and what
// it leaves in the grid, the window and the registry. The view records what the sequence shows,
// and the fixture's Answer plays the controller, keeping its own X, Y and Z so that position
// queries agree with the moves sent before. A test enters the mode, sets the fields, then starts a
// run and ticks it to idle, or breaks into it with a stop, a limit switch or silence. The
// sequence, its grid and the view pointer are global, so the fixture resets them around each test.
struct FakeMessView : MessView {
    int32_t fields[MESS_FIELD_COUNT] = {};
    bool meander = false;
    // Starts with every bit set, so a button counts as enabled until the sequence disables it.
    unsigned enabled = ~0u;
    bool led = false;
    bool closed = false;
    QString progress;
    void SetField(MessField f, int32_t value) override { fields[f] = value; }
    int32_t Field(MessField f) const override { return fields[f]; }
    bool Meander() const override { return meander; }
    void SetChecks(bool m, bool, bool) override { meander = m; }
    void EnableButtons(unsigned buttons, bool on) override { enabled = on ? enabled | buttons : enabled & ~buttons; }
    void ShowPosition(int, const QString&) override {}
    void ShowProgress(const QString& text) override { progress = text; }
    void SetLed(bool on) override { led = on; }
    void Close() override { closed = true; }
    // With several buttons in the mask, all of them must be enabled; one disabled button makes the
    // result false.
    bool Enabled(unsigned b) const { return (enabled & b) == b; }
};

class Messen : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        // State and grid outlive a mode, so both are cleared here, or a test would start with the
        // heights of the one before.
        ResetMessen();
        TheMessGrid() = MessGrid();
        InstallMessen();
        view = std::make_unique<FakeMessView>();
        SetMessView(view.get());
        ParamTable[P_REFPOSZ].value = -1000;
        ParamTable[P_TOP].value = 500;
        // With the depth limit off, probing moves aim at Z999999; a test that wants the limit
        // switches it on itself.
        ParamTable[P_AC].value = 0;
        controller->answer = [this](const QByteArray& line) { return Answer(line); };
    }
    void TearDown() override
    {
        // The sequence must let go of the view before the fixture's pointer frees it.
        SetMessView(nullptr);
        ResetMessen();
        MotionTest::TearDown();
    }

    // Z positions: every probing move touches at 6000 + 100 per point probed.
    QByteArray Answer(const QByteArray& line)
    {
        if (line == "@I221")
            return probeClosed ? "@I221,1\r" : "@I221,0\r";
        if (line.startsWith("@P"))
            return "@P" + line.mid(2, 1) + QByteArray::number(line == "@PX" ? simX : line == "@PY" ? simY : simZ) + "\r";
        if (line.startsWith("$E88")) {
            // The touch height is set as soon as the move is sent, while the probe event follows a
            // few ticks later, so a position query after the touch finds it. The counter runs on
            // across runs: the first point gives 6000, the second 6100, and a second run of a
            // six-point grid would begin at 6600.
            simZ = 6000 + 100 * probed++;
            controller->busy = true;
            controller->EventLater(3, 6);
            return "\r";
        }
        // A capital Z is an absolute target and a small z a distance from the present height.
        // "$E3,Z-1000" sets -1000; "$E3,z-500" after it would give -1500. The line then goes on to
        // the default answer, as the X/Y moves do.
        if (line.startsWith("$E3,Z"))
            simZ = line.mid(5).toInt();
        else if (line.startsWith("$E3,z"))
            simZ += line.mid(5).toInt();
        else if (line.startsWith("$E1") || line.startsWith("$E2")) {
            // Cuts off "$E1," and splits the rest: "X10000,Y0" becomes two parts, and dropping
            // each axis letter leaves 10000 and 0.
            const QList<QByteArray> parts = line.mid(4).split(',');
            simX = parts.value(0).mid(1).toInt();
            simY = parts.value(1).mid(1).toInt();
        }
        if (status && line.startsWith("$E88"))
            return "\r";
        return controller->DefaultAnswer(line);
    }

    // Gives up silently after 200 ticks, so a test that depends on idle has to check the state
    // itself.
    void Enter()
    {
        Zustand(ZUSTAND_PUSH, MODE_DIGITIZE);
        for (int i = 0; i < 200 && MessenState() != MESS_IDLE; ++i)
            Tick();
    }
    // Call this after Enter, since the start-up fills the fields from stored values or defaults
    // and would overwrite these. X and Y begin at 0 and share one step, so 20000 by 10000 in steps
    // of 10000 gives 3 x 2 points.
    void Fields(int32_t xMax, int32_t yMax, int32_t step, int32_t zRel = 1000)
    {
        view->fields[MESS_FIELD_X_MIN] = 0;
        view->fields[MESS_FIELD_Y_MIN] = 0;
        view->fields[MESS_FIELD_X_MAX] = xMax;
        view->fields[MESS_FIELD_Y_MAX] = yMax;
        view->fields[MESS_FIELD_X_DIFF] = view->fields[MESS_FIELD_Y_DIFF] = step;
        view->fields[MESS_FIELD_Z_REL] = zRel;
        view->fields[MESS_FIELD_Z_INIT] = 5000;
        view->fields[MESS_FIELD_SPEED] = 2000;
    }
    // Starts a run and ticks until the sequence is idle again.
    bool Run(int limit = 5000)
    {
        // Drops the lines of the start-up and of earlier runs, so counts and Moves cover this run
        // alone. True means only that the sequence came back to idle; a run that ended on an error
        // returns true as well.
        controller->lines.clear();
        MessenStart();
        for (int i = 0; i < limit; ++i) {
            Tick();
            if (MessenState() == MESS_IDLE)
                return true;
        }
        return false;
    }
    // The X/Y moves and the Z moves of the run, in order.
    QList<QByteArray> Moves() const
    {
        QList<QByteArray> moves;
        for (const QByteArray& l : controller->lines)
            if (l.startsWith("$E"))
                moves << l;
        return moves;
    }

    std::unique_ptr<FakeMessView> view;
    int32_t simX = 0, simY = 0, simZ = 0;
    int probed = 0;
    bool probeClosed = false;
    int status = 0;
};

TEST_F(Messen, StartUpExchangeSetsTheSpeedsAndReadsThePositionsAndTheProbe)
{
    ParamTable[P_GEX].value = 3000;
    ParamTable[P_GMX].value = 2000;
    Enter();
    EXPECT_EQ(MessenState(), MESS_IDLE);
    // The exchange is framed by "@M0" and "@M1". Each axis gets the smaller of its two speed
    // parameters: 3000 and 2000 for X give "#G1,2000".
    EXPECT_EQ(controller->lines.mid(0, 9),
              (QList<QByteArray>{"@M0", "#G1,2000", QByteArray("#G2,") + QByteArray::number(std::min(Param(P_GEY), Param(P_GMY))),
                                 QByteArray("#G3,") + QByteArray::number(std::min(Param(P_GEZ), Param(P_GMZ))), "@PX",
                                 "@PY", "@PZ", "@I221", "@M1"}));
    EXPECT_FALSE(view->Enabled(MESS_BTN_STOP));
    EXPECT_TRUE(view->Enabled(MESS_BTN_LOAD));
    EXPECT_EQ(view->fields[MESS_FIELD_X_DIFF], 1000) << "1.0 mm without a stored value";
}

TEST_F(Messen, GridRowByRowTravelsThroughTheReferenceHeightBetweenRows)
{
    Enter();
    EXPECT_TRUE(view->meander) << "checked without a stored value";
    view->meander = false;
    Fields(20000, 10000, 10000);
    ASSERT_TRUE(Run());
    const QList<QByteArray> moves = Moves();
    // The search begins at index 3 to pass over the lift that opens the run at index 0; the next
    // lift to the reference height is then the row change.
    const int rowChange = int(moves.indexOf("$E3,Z-1000", 3));
    ASSERT_GT(rowChange, 0) << moves.join(' ').constData();
    EXPECT_EQ(moves.mid(rowChange, 3), (QList<QByteArray>{"$E3,Z-1000", "$E2,X0,Y10000", "$E3,Z5000"}));
    EXPECT_EQ(moves.mid(0, 4), (QList<QByteArray>{"$E3,Z-1000", "$E2,X0,Y0", "$E3,Z5000", "$E88,Z999999"}));
    EXPECT_TRUE(moves.contains("$E1,X10000,Y0")) << "mainly along X: slot 1";
    EXPECT_EQ(moves.last(), "$E3,Z5000") << "back at the start height";
    EXPECT_EQ(controller->Count("$E88"), 6);
    const MessGrid& g = TheMessGrid();
    EXPECT_TRUE(g.Complete());
    // Without meander both rows run from X0 upwards, so probing order and storage order are the
    // same.
    EXPECT_EQ(g.z, (std::vector<int32_t>{6000, 6100, 6200, 6300, 6400, 6500}));
    EXPECT_EQ(view->progress, "0 / 6");
    EXPECT_TRUE(view->Enabled(MESS_BTN_SAVE | MESS_BTN_EXPORT | MESS_BTN_TRANSFORMS | MESS_BTN_END));
    EXPECT_EQ(controller->Count("#C54,2"), 6);
    int32_t stored = 0;
    EXPECT_TRUE(RegistryRead(REG_MESS_X_MAX, nullptr, &stored));
    EXPECT_EQ(stored, 20000);
}

// The probe LED follows the probe input during every travel of a run, the
// travel to the grid's first point included.
TEST_F(Messen, TheProbeLedFollowsTheProbeWhileTravellingToTheFirstPoint)
{
    Enter();
    Fields(20000, 10000, 10000);
    ASSERT_FALSE(view->led);
    // A long travel leaves room for the event after two ticks to arrive while the axes are still
    // moving.
    controller->motionTicks = 40;
    bool touched = false;
    controller->answer = [&](const QByteArray& line) {
        if (!touched && (line.startsWith("$E1") || line.startsWith("$E2"))) {
            touched = true;
            controller->EventLater(2, 6);  // the probe brushes something on the way
        }
        return Answer(line);
    };
    MessenStart();
    int travelling = 0;
    for (int i = 0; i < 2000 && !view->led; ++i) {
        Tick();
        travelling += MessenState() == MESS_TO_CORNER_MOTION;
        // Leaving the travel state ends the loop, so an LED that comes on during later probing
        // cannot pass for one lit on the way.
        if (travelling && MessenState() != MESS_TO_CORNER_MOTION)
            break;
    }
    ASSERT_TRUE(touched);
    EXPECT_EQ(MessenState(), MESS_TO_CORNER_MOTION);
    EXPECT_TRUE(view->led);
}

TEST_F(Messen, MeanderRunsTheSecondRowBackwardsWithoutTheReferenceHeight)
{
    Enter();
    Fields(20000, 10000, 10000);
    view->meander = true;
    ASSERT_TRUE(Run());
    QList<QByteArray> xy;
    for (const QByteArray& m : Moves())
        if (m.startsWith("$E1") || m.startsWith("$E2"))
            xy << m;
    EXPECT_EQ(xy, (QList<QByteArray>{"$E2,X0,Y0", "$E1,X10000,Y0", "$E1,X20000,Y0", "$E2,X20000,Y10000",
                                     "$E1,X10000,Y10000", "$E1,X0,Y10000"}));
    EXPECT_EQ(controller->Count("$E3,Z-1000"), 1) << "only the lift at the start";
    // Heights are stored by place, not by time. The second row is probed from X20000 back to X0
    // and touches at 6300, 6400 and 6500, so in storage, where X rises, it reads 6500, 6400, 6300.
    EXPECT_EQ(TheMessGrid().z, (std::vector<int32_t>{6000, 6100, 6200, 6500, 6400, 6300}));
}

TEST_F(Messen, InvalidFieldsSendNothingAndStayIdle)
{
    Enter();
    const struct {
        const char* what;
        int32_t xMax, yMax, step, zRel;
    } cases[] = {{"X min equal to X max", 0, 10000, 1000, 1000},
                 {"a negative retract", 10000, 10000, 1000, -1},
                 {"a step below 0.010 mm", 10000, 10000, 9, 1000},
                 {"a step larger than the width", 10000, 10000, 20000, 1000}};
    for (const auto& c : cases) {
        Fields(c.xMax, c.yMax, c.step, c.zRel);
        controller->lines.clear();
        MessenStart();
        for (int i = 0; i < 20; ++i)
            Tick();
        EXPECT_EQ(MessenState(), MESS_IDLE) << c.what;
        EXPECT_TRUE(Moves().isEmpty()) << c.what;
        EXPECT_FALSE(controller->lines.contains("@M0")) << c.what;
        int32_t stored = -1;
        // The registry read must fail, which shows that the fields are checked before they are
        // stored.
        EXPECT_FALSE(RegistryRead(REG_MESS_X_MAX, nullptr, &stored)) << c.what << ": nothing stored";
    }
}

TEST_F(Messen, ReversedZAxisRefusesTheStartWithAnError)
{
    Enter();
    Fields(20000, 10000, 10000);
    ParamTable[P_ZAXDIS].value = 1;
    controller->lines.clear();
    MessenStart();
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(MessenState(), MESS_IDLE);
    EXPECT_TRUE(Moves().isEmpty());
    EXPECT_EQ(Errors(), std::vector<int>{106});
}

TEST_F(Messen, ClosedProbeIsReportedThreeTimesThenTheRunEnds)
{
    Enter();
    Fields(20000, 10000, 10000);
    // Closed only after the start-up, so it is the run's own query of the input that finds it and
    // keeps any probing move from being sent.
    probeClosed = true;
    ASSERT_TRUE(Run());
    EXPECT_EQ(Errors(), (std::vector<int>{13, 13, 13}));
    EXPECT_EQ(controller->Count("$E88"), 0);
    EXPECT_FALSE(view->Enabled(MESS_BTN_SAVE));
    EXPECT_TRUE(view->Enabled(MESS_BTN_START | MESS_BTN_END));
}

TEST_F(Messen, ProbingStopsAtTheDepthLimitOnlyWithTheLimitOn)
{
    Enter();
    Fields(10000, 10000, 10000);
    ParamTable[P_MZ].value = 30000;
    ASSERT_TRUE(Run());
    // 10000 by 10000 in steps of 10000 is a 2 x 2 grid, hence four probing moves in each run.
    EXPECT_EQ(controller->Count("$E88,Z999999"), 4) << "AC off";
    ParamTable[P_AC].value = 1;
    ASSERT_TRUE(Run());
    EXPECT_EQ(controller->Count("$E88,Z30000"), 4);
}

TEST_F(Messen, OlderFirmwareGetsNoProbeSettingLines)
{
    // Set before entering, so the start-up already sees the older version; probing itself still
    // has to work for all four points.
    LinkMachineStatus().controllerFirmwareVersion = 16025;
    Enter();
    Fields(10000, 10000, 10000);
    ASSERT_TRUE(Run());
    EXPECT_EQ(controller->Count("#C54"), 0);
    EXPECT_EQ(controller->Count("$E88"), 4);
}

TEST_F(Messen, LimitSwitchEndsTheModeAndTheReference)
{
    Enter();
    Fields(20000, 10000, 10000);
    TheMachineState().machineReferenced = 1;
    MessenStart();
    // Thirty ticks bring the run under way before the limit switch status appears, so the mode has
    // to end from inside a run.
    for (int i = 0; i < 30; ++i)
        Tick();
    LinkMachineStatus().controllerStatus = 33;
    Tick();
    EXPECT_EQ(Errors(), std::vector<int>{233});
    EXPECT_TRUE(controller->lines.contains("@S"));
    EXPECT_TRUE(view->closed);
    EXPECT_EQ(TheMachineState().machineReferenced, 0);
    EXPECT_FALSE(ModeOnStack(MODE_DIGITIZE));
}

TEST_F(Messen, StopDuringARunReturnsToTheStartHeightAndIdle)
{
    Enter();
    Fields(20000, 10000, 10000);
    MessenStart();
    for (int i = 0; i < 60; ++i)
        Tick();
    // Cleared just before the stop, so the last move found below belongs to the way back and not
    // to the run.
    controller->lines.clear();
    MessenStop();
    for (int i = 0; i < 300 && MessenState() != MESS_IDLE; ++i)
        Tick();
    EXPECT_EQ(MessenState(), MESS_IDLE);
    EXPECT_TRUE(controller->lines.contains("@X"));
    EXPECT_EQ(Moves().last(), "$E3,Z5000");
    EXPECT_TRUE(view->Enabled(MESS_BTN_END));
}

TEST_F(Messen, SilentControllerTimesOutToALeavableIdle)
{
    Enter();
    Fields(20000, 10000, 10000);
    controller->answer = [](const QByteArray&) { return QByteArray(); };
    MessenStart();
    // The loop ends at the first error, and the list must then hold that one timeout alone.
    for (int i = 0; i < 200 && Errors().empty(); ++i)
        Tick();
    EXPECT_EQ(Errors(), std::vector<int>{100});
    EXPECT_EQ(MessenState(), MESS_IDLE);
    EXPECT_TRUE(view->Enabled(MESS_BTN_END)) << "the window can be left";
}

TEST_F(Messen, EndeLeavesThroughPointModeAndPopsTheMode)
{
    Enter();
    controller->lines.clear();
    MessenEnde();
    for (int i = 0; i < 20 && ModeOnStack(MODE_DIGITIZE); ++i)
        Tick();
    EXPECT_FALSE(ModeOnStack(MODE_DIGITIZE));
    // The complete list is compared, so leaving from idle must send these three lines and no move.
    EXPECT_EQ(controller->lines, (QList<QByteArray>{"@M0", "#C54,0", "@M1"}));
    EXPECT_FALSE(view->closed) << "the window closed itself; the sequence does not touch it";
}

} // namespace

namespace {

TEST_F(Messen, CornerTakesTheJoggedPositionAndTheFieldsComeBackNextTime)
{
    Enter();
    // Manual mode as the operator uses it: a jog, then leaving.
    RegisterModeHandler(MODE_MANUAL, [] {
        TheMachineState().machinePosX = 1234;
        TheMachineState().machinePosY = 5678;
        TheMachineState().machinePosZ = 42;
        Zustand(ZUSTAND_POP);
    });
    MessenAnfahren(1);
    for (int i = 0; i < 10; ++i)
        Tick();
    EXPECT_EQ(MessenState(), MESS_IDLE);
    EXPECT_EQ(view->fields[MESS_FIELD_X_MIN], 1234);
    EXPECT_EQ(view->fields[MESS_FIELD_Y_MIN], 5678);
    EXPECT_EQ(view->fields[MESS_FIELD_Z_INIT], 42);
    // A jog back to where it was changes nothing.
    view->fields[MESS_FIELD_X_MAX] = 777;
    MessenAnfahren(2);
    for (int i = 0; i < 10; ++i)
        Tick();
    // The second jog ends at the position the first one left. Taking it over regardless would have
    // put 1234 here in place of 777.
    EXPECT_EQ(view->fields[MESS_FIELD_X_MAX], 777);

    Fields(20000, 10000, 10000);
    ASSERT_TRUE(Run());
    // The mode has to be off the stack before it is entered again, because the stored fields are
    // read back on entry.
    MessenEnde();
    for (int i = 0; i < 20 && ModeOnStack(MODE_DIGITIZE); ++i)
        Tick();
    FakeMessView next;
    SetMessView(&next);
    Enter();
    EXPECT_EQ(next.fields[MESS_FIELD_X_MAX], 20000);
    EXPECT_EQ(next.fields[MESS_FIELD_SPEED], 2000);
    EXPECT_EQ(TheMessGrid().z.size(), 6u) << "the grid outlives the mode";
    // The second view is local to this test, so the fixture's own view is put back before it goes
    // out of scope.
    SetMessView(view.get());
}

} // namespace
