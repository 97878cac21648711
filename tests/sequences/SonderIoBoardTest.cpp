// The I/O board test of program mode 8 against a played controller: the
// assignment lists by family and configuration, the poll cycle with its one
// output line per cycle, Fertig and the end lists, the stops.
#include <gtest/gtest.h>

#include "MotionFixture.h"
#include "core/MachineStatusView.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "link/LinkState.h"
#include "sequences/special/Sonder.h"
#include "sequences/special/SonderViews.h"
#include "link/MachineStatus.h"

namespace {

// Stands in for the test window without blocking. ShowModal runs the script in onShow and returns,
// so a test plays the user inside the modal call; EndModal just records that closing was
// requested.
struct IoWindow : SonderWindow {
    std::function<void()> onShow;
    int refreshes = 0;
    bool ended = false;
    void ShowModal() override
    {
        if (onShow)
            onShow();
    }
    void EndModal() override { ended = true; }
    void Refresh() override { ++refreshes; }
};

// Fixture for the I/O board test. The played controller answers input queries from inputAnswer,
// and the recorded controller->lines are what the tests compare. The members are read at answer
// time, so a test can change inputs or silence the controller in mid-run.
class SonderIoBoardTest : public MotionTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first because the lines below work on the state and the controller
        // it provides. The values that follow are the common starting point: family 0, no USB,
        // configuration 0 and a firmware number above the 16056 at which "#C42" appears. Tests
        // override what they need before Start.
        MotionTest::SetUp();
        ResetSonder();
        InstallSonder();
        LinkMachineStatus().drivesNotReady = false;
        LinkMachineStatus().controllerUsb = 0;
        TheMachineState().controllerFamily = 0;
        LinkMachineStatus().controllerFirmwareVersion = 20000;
        ParamTable[P_EAKARTE].working = 0;
        ParamTable[P_LPT1PORT].working = 888;
        ParamTable[P_LPT2PORT].working = 0;
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            // An empty answer plays a controller that has gone quiet, which lets a wait run into
            // its timeout.
            if (silent)
                return {};
            if (line == "@I")
                return inputAnswer + "\r";
            return controller->DefaultAnswer(line);
        };
    }
    void TearDown() override
    {
        // The views go first: the factories installed by the tests capture local variables of the
        // test body by reference, and those are gone by now.
        SetSonderViews({});
        ResetSonder();
        MotionTest::TearDown();
    }
    // Starts the test as the dialog's button does, without a window.
    void Start() { IoTestStart(); }
    // Ticks until the controller has seen `count` lines equal to `line`.
    bool RunUntilSent(const QByteArray& line, int count = 1, int limit = 2000)
    {
        for (int i = 0; i < limit; ++i) {
            // Compares whole lines and counts from the last clearing of the list, not from this
            // call. A line that is already there returns true without a tick, so a test waiting
            // for a further "@I" must ask for a higher count.
            if (controller->lines.count(line) >= count)
                return true;
            Tick();
        }
        return false;
    }
    // The lines before the first input query.
    QList<QByteArray> AssignmentLines()
    {
        EXPECT_TRUE(RunUntilSent("@I"));
        // The query itself is left out. If no query came, indexOf gives -1 and mid returns the
        // whole list, so the failing comparison shows what was sent instead.
        return controller->lines.mid(0, controller->lines.indexOf("@I"));
    }
    // Both ends are included: "#I%d,0,0,0" from 0 to 9 gives ten lines. The format must hold
    // exactly one integer placeholder.
    static QList<QByteArray> Range(const char* format, int first, int last)
    {
        QList<QByteArray> out;
        for (int n = first; n <= last; ++n)
            out << QByteArray::fromStdString(QString::asprintf(format, n).toStdString());
        return out;
    }
    // Builds a well-formed answer: "@I," and 64 hex digits, padded with zeros on the left. The
    // given digits land at the end, where the lowest inputs are, so an empty argument means that
    // every input is off.
    static QByteArray AnswerWithDigits(const QByteArray& lastSix)
    {
        return "@I," + QByteArray(64 - lastSix.size(), '0') + lastSix;
    }

    QByteArray inputAnswer = AnswerWithDigits("");
    bool silent = false;  // the controller stops answering
};

// --- assignment lists ------------------------------------------------------------

const QList<QByteArray> kQnLpt = {"#I0,379h,6,0", "#I1,379h,7,1", "#I2,379h,5,0", "#I3,379h,4,0",
                                  "#I4,379h,3,0", "#Q0,37ah,0,1", "#Q1,37ah,1,1", "#Q2,37ah,2,0",
                                  "#Q3,37ah,3,1"};

TEST_F(SonderIoBoardTest, FamilyZeroAssignsByConfigurationAndFirmware)
{
    QList<QByteArray> extension, lpt2, bidi;
    for (int i = 0; i < 8; ++i) {
        // Input numbers run on across the ports: 5 to 12 on 300h, 13 to 20 on 301h. The outputs on
        // 305h continue after the four of the first port, from 4 to 11.
        extension << QByteArray("#I") + QByteArray::number(5 + i) + ",300h," + QByteArray::number(i) + ",0";
    }
    for (int i = 0; i < 8; ++i)
        extension << QByteArray("#I") + QByteArray::number(13 + i) + ",301h," + QByteArray::number(i) + ",0";
    for (int i = 0; i < 8; ++i)
        extension << QByteArray("#Q") + QByteArray::number(4 + i) + ",305h," + QByteArray::number(i) + ",0";
    const QList<QByteArray> lpt2Inputs = {"#I5,079h,3,0", "#I6,079h,4,0", "#I7,079h,5,0", "#I8,079h,6,0",
                                          "#I9,079h,7,0"};
    const QList<QByteArray> lpt2Outputs = {"#Q4,079h,0,0", "#Q5,079h,1,0", "#Q6,079h,2,0"};
    QList<QByteArray> dataOut, dataIn;
    for (int i = 0; i < 8; ++i) {
        // The same eight bits of 078h serve in one direction or the other: as outputs 7 to 14 in
        // configuration 5, as inputs 10 to 17 in configuration 6.
        dataOut << QByteArray("#Q") + QByteArray::number(7 + i) + ",078h," + QByteArray::number(i) + ",0";
        dataIn << QByteArray("#I") + QByteArray::number(10 + i) + ",078h," + QByteArray::number(i) + ",0";
    }
    lpt2 = lpt2Inputs + lpt2Outputs + dataOut;
    // Order matters because whole lists are compared. Here the data lines are inputs and go out
    // before the outputs, while in configuration 5 they are outputs and come last.
    bidi = lpt2Inputs + dataIn + lpt2Outputs;

    struct Case {
        int eaKarte;
        int firmware;
        QList<QByteArray> expected;
    };
    // Firmware 16055 and 16056 sit on both sides of the limit from which "#C42" is sent with the
    // configuration number. Configuration 3 adds no lines beyond the first port's.
    const Case cases[] = {
        {0, 16055, QList<QByteArray>{"@M0"} + kQnLpt},
        {0, 16056, QList<QByteArray>{"@M0", "#C42,0"} + kQnLpt},
        {4, 16056, QList<QByteArray>{"@M0", "#C42,4"} + kQnLpt + extension},
        {5, 16055, QList<QByteArray>{"@M0"} + kQnLpt + lpt2},
        {6, 16056, QList<QByteArray>{"@M0", "#C42,6"} + kQnLpt + bidi},
        {3, 16056, QList<QByteArray>{"@M0", "#C42,3"} + kQnLpt},
    };
    for (const Case& c : cases) {
        // The previous case leaves its test polling, so the modes and the test state are reset
        // before the next start. The recorded lines are cleared too, or the first "@I" found would
        // belong to the earlier run.
        ResetProgramModes();
        ResetSonder();
        controller->lines.clear();
        ParamTable[P_EAKARTE].working = c.eaKarte;
        LinkMachineStatus().controllerFirmwareVersion = c.firmware;
        Start();
        EXPECT_EQ(AssignmentLines(), c.expected) << c.eaKarte << " " << c.firmware;
        // Family 0 sends its list once per run.
        ASSERT_TRUE(RunUntilSent("@I", 4));
        EXPECT_EQ(controller->Count("@M0"), 1);
    }
}

TEST_F(SonderIoBoardTest, FamiliesOneToFourAssignByPortsOrFixedUsbLines)
{
    // With USB, ten inputs and eight outputs are first set to zero assignments and then given
    // their fixed lines, which makes 1 + 18 + 18 = 37 lines including "@M0".
    const QList<QByteArray> usb = QList<QByteArray>{"@M0"} + Range("#I%d,0,0,0", 0, 9) +
                                  Range("#Q%d,0,0,0", 0, 7) +
                                  QList<QByteArray>{"#I0,1,6,0", "#I1,1,7,1", "#I2,1,5,0", "#I3,1,4,0",
                                                    "#I4,1,3,0", "#I5,2,6,0", "#I6,2,7,1", "#I7,2,5,0",
                                                    "#I8,2,4,0", "#I9,2,3,0", "#Q0,1,0,1", "#Q1,1,1,1",
                                                    "#Q2,1,2,0", "#Q3,1,3,1", "#Q4,2,0,1", "#Q5,2,1,1",
                                                    "#Q6,2,2,0", "#Q7,2,3,1"};
    // The addresses follow from the port parameter: inputs are on base + 1 and outputs on base +
    // 2, so 888 gives 889 and 890. The second port does the same with 632, giving 633 and 634.
    const QList<QByteArray> lpt1 = {"@M0",         "#I0,889,6,0", "#I1,889,7,1", "#I2,889,5,0",
                                    "#I3,889,4,0", "#I4,889,3,0", "#Q0,890,0,1", "#Q1,890,1,1",
                                    "#Q2,890,2,0", "#Q3,890,3,1"};
    const QList<QByteArray> lpt2 = {"@M0",         "#I5,633,6,0", "#I6,633,7,1", "#I7,633,5,0",
                                    "#I8,633,4,0", "#I9,633,3,0", "#Q4,634,0,1", "#Q5,634,1,1",
                                    "#Q6,634,2,0", "#Q7,634,3,1"};
    struct Case {
        int family;
        int usb;
        int lpt1Address, lpt2Address;
        QList<QByteArray> first;   // before the first query
        QList<QByteArray> second;  // between the first and the second query
    };
    // With both ports set, family 3 sends the second port's list after the first query, with an
    // "@M0" of its own, whereas family 2 stays with the first port. Without USB and port
    // addresses, the run starts directly with the query.
    const Case cases[] = {
        {1, 1, 0, 0, usb, {}},
        {3, 0, 888, 632, lpt1, lpt2},
        {2, 0, 888, 632, lpt1, {}},
        {4, 0, 0, 632, lpt2, {}},
        {1, 0, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        ResetSonder();
        controller->lines.clear();
        TheMachineState().controllerFamily = c.family;
        LinkMachineStatus().controllerUsb = c.usb;
        ParamTable[P_LPT1PORT].working = c.lpt1Address;
        ParamTable[P_LPT2PORT].working = c.lpt2Address;
        Start();
        EXPECT_EQ(AssignmentLines(), c.first) << c.family << " " << c.lpt1Address;
        ASSERT_TRUE(RunUntilSent("@I", 3));
        const int q1 = controller->lines.indexOf("@I");
        const int q2 = controller->lines.indexOf("@I", q1 + 1);
        const int q3 = controller->lines.indexOf("@I", q2 + 1);
        // Takes the lines strictly between the two queries; an empty list means that they follow
        // each other directly.
        EXPECT_EQ(controller->lines.mid(q1 + 1, q2 - q1 - 1), c.second) << c.family;
        EXPECT_EQ(q3, q2 + 1) << "nothing more once both ports are assigned";
    }
}

// --- the poll cycle ----------------------------------------------------------------

TEST_F(SonderIoBoardTest, InputsAreDecodedFromWellFormedAnswersOnly)
{
    struct Case {
        int family;
        QByteArray answer;
        QList<int> on;  // inputs on afterwards (up to 20)
    };
    // "108421" read from the right: 1 is bit 0 of inputs 0..3, 2 is bit 1 of 4..7 (input 5), 4
    // gives input 10, 8 gives 15, 0 gives none and 1 gives 20. Family 2 takes just 0 and 5 from
    // the same answer.
    const Case cases[] = {
        // Digit 66 holds inputs 0..3, 65 inputs 4..7 and so on.
        {0, AnswerWithDigits("108421"), {0, 5, 10, 15, 20}},
        {0, AnswerWithDigits("00000F"), {0, 1, 2, 3}},
        {0, AnswerWithDigits("fF0000"), {16, 17, 18, 19, 20}},
        {2, AnswerWithDigits("108421"), {0, 5}},
        // Malformed: the LEDs keep what the last good answer gave.
        {0, "@I,12", {0}},
        {0, AnswerWithDigits("00000G"), {0}},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        ResetSonder();
        controller->lines.clear();
        TheMachineState().controllerFamily = c.family;
        // Input 0 is switched on by a good answer first, so that the malformed cases can show that
        // it is kept rather than cleared.
        inputAnswer = AnswerWithDigits("000001");
        Start();
        ASSERT_TRUE(RunUntilSent("@I", 2));
        inputAnswer = c.answer;
        // The second query may already have been answered with the old digits. The third gets the
        // new ones, and waiting for the fourth leaves time for them to be decoded.
        ASSERT_TRUE(RunUntilSent("@I", 4));
        QList<int> on;
        for (int n = 0; n <= 20; ++n)
            if (TheSonder().io.inputs[n])
                on << n;
        EXPECT_EQ(on, c.on) << c.answer.toStdString();
    }
}

// A click is stored and sent later by the poll cycle. From the unknown value 2 the first toggle
// switches to 0, the next one to 1.
TEST_F(SonderIoBoardTest, OneOutputLinePerCycleLowestFirstAndToggledOnce)
{
    Start();
    ASSERT_TRUE(RunUntilSent("@I", 2));
    for (int n = 0; n < kIoTestSignals; ++n)
        EXPECT_EQ(TheSonder().io.outputs[n], 2) << "a run starts with unknown outputs";
    // Output 3 is clicked before output 1 on purpose: the order of sending must come from the
    // number, not from the clicks.
    IoTestOutputClick(3, true);
    IoTestOutputClick(1, true);
    IoTestOutputClick(1, true);
    ASSERT_TRUE(RunUntilSent("@Q3,0"));
    const int q1 = controller->IndexOf("@Q1,0");
    const int q3 = controller->IndexOf("@Q3,0");
    ASSERT_GE(q1, 0);
    EXPECT_EQ(controller->lines.mid(q1, q3 - q1 + 1).count("@I"), 1) << "one poll cycle between them";
    EXPECT_EQ(controller->Count("@Q1,"), 1) << "two clicks, one toggle";
    EXPECT_EQ(TheSonder().io.outputs[1], 0);
    IoTestOutputClick(3, true);
    IoTestOutputClick(1, true);
    // A click passed with false must not lead to a line for output 5.
    IoTestOutputClick(5, false);
    ASSERT_TRUE(RunUntilSent("@Q3,1"));
    EXPECT_LT(controller->IndexOf("@Q1,1"), controller->IndexOf("@Q3,1"));
    EXPECT_EQ(TheSonder().io.outputs[3], 1);
    EXPECT_EQ(controller->Count("@Q5,"), 0);
}

TEST_F(SonderIoBoardTest, AClickLeftFromTheLastRunSendsNothing)
{
    Start();
    ASSERT_TRUE(RunUntilSent("@I", 2));
    IoTestFinish();
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    IoTestOutputClick(2, true);
    // The end list of the first run contains "@Q2,0", so the lines are cleared before counting;
    // otherwise the check at the end would find that one.
    controller->lines.clear();
    Start();
    ASSERT_TRUE(RunUntilSent("@I", 5));
    EXPECT_EQ(controller->Count("@Q2,"), 0);
}

// --- the end ------------------------------------------------------------------------

TEST_F(SonderIoBoardTest, FertigSendsTheEndListOfTheFamilyAndClosesTheWindow)
{
    struct Case {
        int family;
        int eaKarte;
        QList<QByteArray> expected;
    };
    // Outputs are switched off before their assignments are cleared. The list covers the largest
    // family 0 configuration and is the same for configurations 0 and 5: 1 + 15 + 8 + 21 + 15 + 1
    // = 61 lines.
    const QList<QByteArray> qnEnd = QList<QByteArray>{"@M0"} + Range("@Q%d,0", 0, 14) +
                                    Range("@Q%d,0", 242, 249) + Range("#I%d,0,0,0", 0, 20) +
                                    Range("#Q%d,0,0,0", 0, 14) + QList<QByteArray>{"#W"};
    // The shorter list clears the assignments port by port, inputs 0..4 with outputs 0..3 and then
    // 5..9 with 4..7: 1 + 8 + 8 + 5 + 4 + 5 + 4 + 1 = 36 lines.
    const QList<QByteArray> ztEnd = QList<QByteArray>{"@M0"} + Range("@Q%d,0", 0, 7) +
                                    Range("@Q%d,0", 242, 249) + Range("#I%d,0,0,0", 0, 4) +
                                    Range("#Q%d,0,0,0", 0, 3) + Range("#I%d,0,0,0", 5, 9) +
                                    Range("#Q%d,0,0,0", 4, 7) + QList<QByteArray>{"#W"};
    ASSERT_EQ(qnEnd.size(), 61);
    ASSERT_EQ(ztEnd.size(), 36);
    const Case cases[] = {{0, 0, qnEnd}, {0, 5, qnEnd}, {2, 0, ztEnd}, {4, 0, ztEnd}};
    for (const Case& c : cases) {
        ResetProgramModes();
        ResetSonder();
        TheMachineState().controllerFamily = c.family;
        ParamTable[P_EAKARTE].working = c.eaKarte;
        IoWindow* window = nullptr;
        // Copied out of the window while it is being shown, because the test hands over ownership
        // and must not touch the window after Start returns.
        bool endedInModal = false;
        SonderViews views;
        views.ioTest = [&](IoTestWindowKind) {
            auto w = std::make_unique<IoWindow>();
            window = w.get();
            w->onShow = [&] {
                // A failing ASSERT leaves just this lambda, not the test. endedInModal then stays
                // false, so the case still fails after Start.
                ASSERT_TRUE(RunUntilSent("@I", 2));
                // Set by hand so that the clearing is visible: Fertig resets inputs and outputs at
                // once, before the next tick. Clearing the lines here leaves the end list alone
                // for the exact comparison, which also rules out a further query.
                TheSonder().io.inputs[3] = 1;
                controller->lines.clear();
                IoTestFinish();
                EXPECT_EQ(TheSonder().io.inputs[3], 0);
                EXPECT_EQ(TheSonder().io.outputs[0], 0);
                EXPECT_TRUE(RunUntilMode(MODE_IDLE));
                endedInModal = window->ended;
            };
            return w;
        };
        SetSonderViews(views);
        Start();
        EXPECT_TRUE(endedInModal) << c.family;
        EXPECT_EQ(controller->lines, c.expected) << c.family;
        EXPECT_EQ(GetSonderState(), 0);
        EXPECT_TRUE(Errors().empty());
    }
}

TEST_F(SonderIoBoardTest, FertigWhileEndingDoesNothingAndWithoutTheTestClosesTheWindow)
{
    // The link drops before the select state runs: the mode is gone, Fertig
    // still closes the window.
    bool ended = false;
    SonderViews views;
    views.ioTest = [&](IoTestWindowKind) {
        auto w = std::make_unique<IoWindow>();
        IoWindow* raw = w.get();
        // raw is captured by value because it is a local of the factory, which has already
        // returned when the window is shown. ended belongs to the test body and may be captured by
        // reference.
        w->onShow = [&, raw] {
            // The link must drop inside the modal call; offline before the start, no window would
            // be created at all.
            TheConnectionStatus().linkOffline = true;
            EXPECT_TRUE(RunUntilMode(MODE_IDLE, 20));
            IoTestFinish();
            ended = raw->ended;
        };
        return w;
    };
    SetSonderViews(views);
    Start();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(controller->lines.isEmpty());

    // In the end state Fertig leaves the state alone.
    SetSonderViews({});
    ResetProgramModes();
    ResetSonder();
    TheConnectionStatus().linkOffline = false;
    Start();
    ASSERT_TRUE(RunUntilSent("@I", 2));
    // Without answers the end list cannot proceed, which holds the sequence in its ending long
    // enough to press Fertig a second time.
    silent = true;
    IoTestFinish();
    for (int i = 0; i < 500 && GetSonderState() != 17; ++i)
        Tick();
    ASSERT_EQ(GetSonderState(), 17) << "the end list's wait never timed out";
    EXPECT_EQ(Errors(), std::vector<int>{100});
    IoTestFinish();
    // The second Fertig must not restart the end list; one more tick then leads to idle.
    EXPECT_EQ(GetSonderState(), 17);
    Tick();
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
}

TEST_F(SonderIoBoardTest, DrivesNotReadyAtAClickStopsTheTestWithItsEndList)
{
    Start();
    ASSERT_TRUE(RunUntilSent("@I", 2));
    LinkMachineStatus().drivesNotReady = true;
    IoTestOutputClick(1, true);
    // The click is refused, not stored, and the status is set within the call, before a tick has
    // run. Status 14 is then reported as error 200 + 14 = 214.
    EXPECT_EQ(TheSonder().io.clicks[1], 0);
    EXPECT_EQ(TheMachineStatus().controllerStatus, 14);
    ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    EXPECT_EQ(Errors(), std::vector<int>{214});
    EXPECT_EQ(controller->lines.last(), "#W");
    EXPECT_EQ(controller->Count("@Q1,"), 1) << "only the end list's switch-off";
}

// A controller status anywhere in the test shows error 200 + code and ends it
// with the end list; Fertig in the middle of the assignment list drops the
// rest of it.
TEST_F(SonderIoBoardTest, AStatusOrFertigAnywhereLeadsIntoTheEndList)
{
    struct Case {
        QByteArray after;  // the line after which it happens
        int status;        // 0: Fertig
        std::vector<int> errors;
    };
    // "#I3,379h" would be the next line after "#I2,379h,5,0", so its absence shows that the list
    // was broken off. After "@I" the list is already complete and the line is there once.
    const Case cases[] = {
        {"#I2,379h,5,0", 0, {}},
        {"#I2,379h,5,0", 7, {207}},
        {"@I", 3, {203}},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        ResetSonder();
        controller->lines.clear();
        seam.asked.clear();
        Start();
        ASSERT_TRUE(RunUntilSent(c.after));
        if (c.status)
            LinkMachineStatus().controllerStatus = c.status;
        else
            IoTestFinish();
        ASSERT_TRUE(RunUntilMode(MODE_IDLE));
        EXPECT_EQ(Errors(), c.errors) << c.after.toStdString() << " " << c.status;
        EXPECT_EQ(controller->Count("#I3,379h"), c.after == "@I" ? 1 : 0) << "the rest of the list is dropped";
        EXPECT_EQ(controller->lines.last(), "#W");
        // Input 20 appears in the end list but not in this configuration's assignments, so the
        // full end list is sent even when the assignment was cut short.
        EXPECT_EQ(controller->Count("#I20,0,0,0"), 1);
    }
}

TEST_F(SonderIoBoardTest, WindowChoiceFollowsFamilyAndConfiguration)
{
    struct Case {
        int family, eaKarte;
        IoTestWindowKind kind;
    };
    // A family other than 0 decides alone, even with configuration 6. Within family 0,
    // configurations 5 and 6, which assign second-port lines, get the larger window kind.
    const Case cases[] = {{1, 6, IoTestWindowKind::ZT}, {0, 0, IoTestWindowKind::QN},
                          {0, 4, IoTestWindowKind::QN}, {0, 5, IoTestWindowKind::QN2},
                          {0, 6, IoTestWindowKind::QN2}};
    for (const Case& c : cases)
        EXPECT_EQ(IoTestWindowFor(c.family, c.eaKarte), c.kind) << c.family << " " << c.eaKarte;
}

TEST_F(SonderIoBoardTest, WithTheLinkOfflineTheButtonStartsNothing)
{
    TheConnectionStatus().linkOffline = true;
    // Counts factory calls, which shows that the start is refused before a window is even created.
    int created = 0;
    SonderViews views;
    views.ioTest = [&](IoTestWindowKind) {
        ++created;
        return std::make_unique<IoWindow>();
    };
    SetSonderViews(views);
    IoTestStart();
    EXPECT_EQ(created, 0);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
}

} // namespace
