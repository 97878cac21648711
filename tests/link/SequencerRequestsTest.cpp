// The frame of the command sequencer and its short requests, against scripted
// controllers.
#include <algorithm>
#include <set>
#include <vector>

#include "SequencerFixture.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "files/FileLines.h"
#include "link/JobSelectionFile.h"
#include "link/SequencerSteps.h"

// Drives single requests against a scripted controller: a test fills fake through Answer, calls
// Start to put it behind the link, issues a request, and reads the result from the sent lines, the
// protocol texts and the program's globals. RunRequest carries a request to its end, while tests
// of a state in between tick by hand or with RunUntil. Answers belong before Start; a test that
// changes them later assigns the fixture's answer anew, as the collet test does.
class SequencerRequestTest : public SequencerTest {
protected:
    void SetUp() override
    {
        SequencerTest::SetUp();
        TheConnectionStatus().linkOffline = false;
    }
    void Answer(const char* line, const char* reply) { fake.answers[line] = reply; }
    void Start() { UseScript(fake); }
    FakeController fake;
};

// The numbers the sequencer lists no request for, up to 100: what the table
// says, not a list of its own.
std::vector<int32_t> UnlistedRequests()
{
    const std::vector<int32_t> listed = SequencerRequests();
    std::vector<int32_t> unlisted;
    for (int32_t request = 0; request <= 100; ++request)
        if (std::find(listed.begin(), listed.end(), request) == listed.end())
            unlisted.push_back(request);
    return unlisted;
}

TEST_F(SequencerRequestTest, UnknownRequestsPopAtOnceAndSendNothing)
{
    Start();
    const std::vector<int32_t> unlisted = UnlistedRequests();
    // An empty list would let the loop pass without checking anything.
    ASSERT_FALSE(unlisted.empty());
    for (int32_t request : unlisted) {
        RequestCommand(request);
        Tick();
        EXPECT_NE(TheModes().currentMode, MODE_COMMANDS) << request;
        EXPECT_EQ(Sequencer().state, 0) << request;
    }
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(SequencerRequestTest, ARequestLogsItsTextAndStartsAtTheNextTick)
{
    Start();
    ReadControllerInput(205);
    Tick();
    // The first tick only picks the machine, logs its text and sets a state other than 0; the
    // query itself needs another tick.
    EXPECT_NE(Sequencer().state, 0);
    EXPECT_EQ(ControllerCommands().Running(), CMD_READ_INPUT);
    EXPECT_TRUE(Sent().isEmpty());
    EXPECT_TRUE(ProtocolTexts().contains("(Commands : Eingang lesen)"));
}

TEST_F(SequencerRequestTest, ReadInputSendsTheInputAndReturnsItsState)
{
    Answer("@I205", "@I205,1");
    Start();
    ReadControllerInput(205);
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(Sent(), QStringList{"@I205"});
    EXPECT_EQ(InputReadState(), 1);
    EXPECT_EQ(TheCommandRequests().current, CMD_NONE);
}

TEST_F(SequencerRequestTest, AMissingReplyEndsInTheCompletionSequenceAfterTop)
{
    UseScript();  // silent
    ParamTable[P_TOP].value = 300;
    ReadControllerInput(205);
    ASSERT_TRUE(RunUntil([this] { return script->sent.contains('\r'); }));
    const int64_t waitFrom = TheProtocolLog().msClock;
    // The state number is read rather than written out, so the test relies only on the wait ending
    // in a different state.
    const int32_t waiting = Sequencer().state;
    ASSERT_TRUE(RunUntil([waiting] { return Sequencer().state != waiting; }));
    EXPECT_EQ(RunningMachine(), &kCheckCompletionMachine);
    EXPECT_EQ(Sequencer().state, kCheckCompletionMachine.firstState);
    // The clock must pass P_TOP, not just reach it; the upper bound leaves 6 ms of slack for the
    // ticks around the change of state.
    EXPECT_GT(TheProtocolLog().msClock - waitFrom, 300);
    EXPECT_LE(TheProtocolLog().msClock - waitFrom, 306);
    ASSERT_FALSE(boxes.asked.empty());
    EXPECT_EQ(boxes.asked.back().number, 100);
}

TEST_F(SequencerRequestTest, ATimeOutEndsTheReferenceResetInItsOwnLastState)
{
    UseScript();
    RequestCommand(CMD_REFERENCE_RESET);
    ASSERT_TRUE(RunUntil([this] { return script->sent.contains('\r'); }));
    const int32_t waiting = Sequencer().state;
    ASSERT_TRUE(RunUntil([waiting] { return Sequencer().state != waiting; }));
    ASSERT_FALSE(boxes.asked.empty());
    EXPECT_EQ(boxes.asked.back().number, 100);
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(TheCommandRequests().current, CMD_NONE);
    EXPECT_EQ(LinkSession().startupDone, 0) << "no completion sequence of the check";
    // The full run goes on to @M1 and $C; after the timeout none of these later lines may follow.
    EXPECT_EQ(Sent(), QStringList{"@D01"});
}

// Every request the sequencer lists has states to run; the requests number
// their states independently, so only the request picks the step.
TEST(SequencerRequestTable, EveryListedRequestHasAStepAndAProtocolLine)
{
    const std::vector<int32_t> requests = SequencerRequests();
    ASSERT_FALSE(requests.empty());
    std::set<int32_t> seen;
    for (int32_t request : requests) {
        SCOPED_TRACE(request);
        EXPECT_TRUE(seen.insert(request).second) << "listed twice";
        EXPECT_NE(request, CMD_NONE);
        const RequestMachine* machine = FindRequestMachine(request);
        ASSERT_NE(machine, nullptr);
        EXPECT_EQ(machine->request, request);
        EXPECT_NE(machine->step, nullptr);
        EXPECT_GE(machine->firstState, 1) << "state 0 starts the next request";
        EXPECT_GE(machine->timeoutState, 0);
        EXPECT_TRUE(QString::fromUtf8(machine->logText).startsWith(QStringLiteral("Commands : ")));
    }
    EXPECT_EQ(FindRequestMachine(CMD_NONE), nullptr);
}

namespace {

// A request of the test's own, made as the program's requests are: a state
// map, its step and its machine.
//   Ask -> Await (the answer goes to the protocol) -> end
enum ChecklistRequestState : int32_t { kChecklistAsk = 1, kChecklistAwait };

// The sequencer calls this again and again while the request runs, and the place is kept only in
// Sequencer().state, so it must return rather than wait. Ask sends the line and names the next
// state in one call; Await leaves the state alone until a reply is in, then logs it and ends the
// request, which the caller hears as Done.
void ChecklistRequestStep()
{
    switch (Sequencer().state) {
    case kChecklistAsk:
        SendAndGo("@I77\r", kChecklistAwait);
        break;
    case kChecklistAwait:
        if (!AwaitReply())
            break;
        ProtocolLog(QStringLiteral("Checklist answer ") + QString::fromLatin1(Reply()).trimmed());
        EndRequest(true);
        break;
    default:
        break;
    }
}

} // namespace

// A request listed while the program runs is taken by the queue, run by the
// sequencer with its protocol line, sent to the controller and answered, and
// its caller learns that it is done; unlisted again it is unknown again.
TEST_F(SequencerRequestTest, ARequestListedAtRunTimeIsSentThroughTheQueueAndAnswered)
{
    const std::vector<int32_t> listed = SequencerRequests();
    // One above the highest listed number cannot collide with a request of the program.
    const int32_t number = *std::max_element(listed.begin(), listed.end()) + 1;
    const RequestMachine machine = {number, "Commands : Checkliste", ChecklistRequestStep, kChecklistAsk};
    ASSERT_TRUE(RegisterRequestMachine(machine));
    EXPECT_FALSE(RegisterRequestMachine(machine)) << "listed twice";
    // The table keeps the address, not a copy, so machine must live until UnregisterRequestMachine
    // takes it out.
    EXPECT_EQ(FindRequestMachine(number), &machine);
    Answer("@I77", "@I77,1");
    Start();
    std::vector<CommandOutcome> outcomes;
    RequestCommand(number, [&](int32_t request, CommandOutcome outcome) {
        EXPECT_EQ(request, number);
        outcomes.push_back(outcome);
    });
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(Sent(), QStringList{"@I77"});
    const QStringList texts = ProtocolTexts();
    EXPECT_TRUE(texts.contains("(Commands : Checkliste)"));
    EXPECT_TRUE(texts.contains("(Checklist answer @I77,1)")) << texts.join('\n').toStdString();
    EXPECT_EQ(outcomes, std::vector<CommandOutcome>{CommandOutcome::Done});
    EXPECT_EQ(TheCommandRequests().current, CMD_NONE);

    UnregisterRequestMachine(number);
    EXPECT_EQ(FindRequestMachine(number), nullptr);
    RequestCommand(number);
    Tick();
    EXPECT_EQ(Sent(), QStringList{"@I77"}) << "unlisted, it sends nothing";
    EXPECT_FALSE(ModeOnStack(MODE_COMMANDS));
}

TEST(SequencerRequestTable, ARequestWithoutANumberOrAStepOrListedAlreadyIsRefused)
{
    // Each row breaks one rule: no number, a number already taken, no step, and first state 0,
    // which is reserved for starting the next request. The offsets 40 and 41 give the last two
    // rows numbers of their own, so that they do not repeat a number used above.
    const RequestMachine cases[] = {
        {CMD_NONE, "Commands : none", ChecklistRequestStep, kChecklistAsk},
        {CMD_READ_INPUT, "Commands : twice", ChecklistRequestStep, kChecklistAsk},
        {CMD_PROGRAM_READY + 40, "Commands : no step", nullptr, kChecklistAsk},
        {CMD_PROGRAM_READY + 41, "Commands : no first state", ChecklistRequestStep, 0},
    };
    const std::vector<int32_t> before = SequencerRequests();
    for (const RequestMachine& machine : cases) {
        SCOPED_TRACE(machine.logText);
        EXPECT_FALSE(RegisterRequestMachine(machine));
    }
    EXPECT_EQ(SequencerRequests(), before);
    // A refused duplicate must not replace the entry that is there.
    EXPECT_NE(FindRequestMachine(CMD_READ_INPUT)->step, ChecklistRequestStep);
}

TEST_F(SequencerRequestTest, ReferenceResetSendsTheStoredPositions)
{
    ParamTable[P_POSSPEICH].value = 1;
    TheMachineState().machinePosY = 2222;
    // The 0 passed here is not what gets stored: the reset later sends #PY,2222, so the write
    // takes Y from machinePosY and must come before that is cleared. Clearing it afterwards shows
    // that the reset reads the stored value back. X, Z and U come from the parameters below
    // instead.
    RegistryWrite(REG_LAST_Y_POS, 0);
    TheMachineState().machinePosY = 0;
    ParamTable[P_UX].value = 11;
    ParamTable[P_UZ].value = 33;
    ParamTable[P_X4U].value = 44;
    Start();
    ASSERT_TRUE(RunRequest(CMD_REFERENCE_RESET));
    EXPECT_EQ(TheMachineState().machineReferenced, 1);
    const QStringList expected = {"@D01", "@M1", "$C", "@M0", "#PX,11", "#PY,2222", "#PZ,33", "#PU,44", "@M1"};
    EXPECT_EQ(Sent(), expected);
}

TEST_F(SequencerRequestTest, ReferenceResetOfflineTakesThePositionsAndSendsNothing)
{
    TheConnectionStatus().linkOffline = true;
    ParamTable[P_UX].value = 5;
    Start();
    ASSERT_TRUE(RunRequest(CMD_REFERENCE_RESET));
    EXPECT_EQ(TheMachineState().machineReferenced, 1);
    // Offline there is no reply to wait for, so X is taken straight from P_UX and the machine
    // still counts as referenced.
    EXPECT_EQ(TheMachineState().machinePosX, 5);
    EXPECT_TRUE(Sent().isEmpty());
}

TEST_F(SequencerRequestTest, PositionQueriesStoreTheirAxes)
{
    Answer("@PX", "@PX100");
    Answer("@PY", "@PY200");
    Answer("@PZ", "@PZ300");
    Answer("@PU", "@PU400");
    Start();
    ASSERT_TRUE(RunRequest(CMD_QUERY_POS_Z));
    EXPECT_EQ(Sent(), QStringList{"@PZ"});
    int32_t stored = 0;
    ASSERT_TRUE(RegistryRead(REG_LAST_Z_POS, &stored, &stored));
    EXPECT_EQ(stored, 300);
    stored = -1;
    RegistryRead(REG_LAST_X_POS, &stored, &stored);
    EXPECT_EQ(stored, 0) << "only Z is stored";

    ASSERT_TRUE(RunRequest(CMD_QUERY_POS_XYZ));
    // The leading @PZ is left from the first request, since the sent lines accumulate until a new
    // script is set.
    EXPECT_EQ(Sent(), (QStringList{"@PZ", "@PX", "@PY", "@PZ", "@PU"}));
    for (auto [code, value] : {std::pair{REG_LAST_X_POS, 100}, {REG_LAST_Y_POS, 200}, {REG_LAST_U_POS, 400}}) {
        ASSERT_TRUE(RegistryRead(code, &stored, &stored));
        EXPECT_EQ(stored, value);
    }
    EXPECT_EQ(LinkSession().queryAllAxes, 0);
}

TEST_F(SequencerRequestTest, ProgramReadyReadsTheProgramNumberFromEightInputs)
{
    struct Case {
        const char* bits;  // inputs 200 down to 193; '?' answers malformed
        int32_t number;
        const char* handedOver;  // "": the number has no job file
    };
    // Bits are shifted in from input 200 downward, so 10000001 gives 128 + 1 = 129. A malformed
    // answer adds no digit, not even a 0: 100?0001 is read as the seven digits 1000001, which is
    // 64 + 1 = 65. The last row yields a proper number, 7, that the job list does not contain.
    const Case cases[] = {{"00000101", 5, "/jobs/job5.nc"},
                          {"10000001", 129, "/jobs/job129.nc"},
                          {"100?0001", 65, "/jobs/job65.nc"},
                          {"00000111", 7, ""}};
    ParamTable[P_EXTPROG].value = 1;
    // The list as the program reads it from its job selection file.
    WriteWholeFile(ProgramFilePath(QStringLiteral("EPR")), "5,/jobs/job5.nc\n129,/jobs/job129.nc\n65,/jobs/job65.nc\n");
    ReadJobSelectionFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        // A known placeholder shows whether the request wrote a file: for number 7 it must still
        // be there, and a path left from the case before cannot pass as a result.
        RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("nul"));
        for (int i = 0; i < 8; ++i) {
            const QByteArray query = "@I" + QByteArray::number(200 - i);
            fake.answers[query] = c.bits[i] == '?' ? "@I19" : query + ',' + c.bits[i];
        }
        scanned = 0;
        Start();
        ASSERT_TRUE(RunRequest(CMD_PROGRAM_READY));
        EXPECT_EQ(LinkSession().inputBits, c.number);
        QString file;
        ASSERT_TRUE(RegistryRead(REG_NEW_FILE, nullptr, nullptr, &file));
        EXPECT_EQ(file, *c.handedOver ? QString::fromLatin1(c.handedOver) : QStringLiteral("nul"));
        // The malformed answer does not cut the scan short; all eight inputs are still asked.
        EXPECT_EQ(Sent().size(), 8);
    }
}

TEST_F(SequencerRequestTest, OutputsInManualModeDriveTheLaserPilotPower)
{
    ParamTable[P_MCL].value = 1;
    ParamTable[P_UL].value = 1;
    ParamTable[P_LASERPILPWM].value = 20;
    TheOutputSwitches().spindleOn = true;
    TheOutputSwitches().spindleAndCoolant = true;
    TheOutputSwitches().coolantOn = false;
    TheOutputSwitches().auxOutputOn = false;
    Start();
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    ASSERT_TRUE(RunRequest(CMD_SET_OUTPUTS));
    // A setting of 20 becomes 51, as 20 percent of 255 does, and $D51 follows each output that is
    // switched on. The two switches that are off send a 0 and no power.
    const QStringList expected = {"@Q242,1", "$D51", "@Q243,0", "@Q213,0", "@Q244,1", "$D51"};
    EXPECT_EQ(Sent(), expected);
    EXPECT_EQ(TheMachineStatus().statusBit1, 1);
    EXPECT_EQ(TheMachineStatus().statusBit3, 1);
    EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
}

TEST_F(SequencerRequestTest, ZeroPointRestoresTheEngineModeOnlyWhenItMayRunThere)
{
    ParamTable[P_UX].value = 1;
    ParamTable[P_UY].value = 2;
    ParamTable[P_UZ].value = 3;
    ParamTable[P_X4U].value = 4;
    Answer("@M", "@M02");
    Start();
    TheMachineState().machineReferenced = 0;
    ASSERT_TRUE(RunRequest(CMD_SET_ZERO_XYZ));
    EXPECT_EQ(Sent(), (QStringList{"@M", "@M0", "#C477,1,2,3,4"}));
    // The request goes to @M0 to set the zero point, and only a referenced machine gets back the
    // mode read at the start: the answer @M02 leads to a closing @M2.
    TheMachineState().machineReferenced = 1;
    ASSERT_TRUE(RunRequest(CMD_SET_ZERO_XYZ));
    EXPECT_EQ(Sent().last(), "@M2");
}

TEST_F(SequencerRequestTest, TheColletOpensOnlyWhileInput219AllowsIt)
{
    // spindleWasOn decides the direction: true opens with @Q248,0, false closes with @Q248,1, and
    // the flag flips with the command. With input 219 assigned, opening first asks for it, and an
    // answer of 0 ends the request with the flag unchanged.
    LinkMachineStatus().spindleWasOn = true;
    LinkMachineStatus().input219Assigned = true;
    Answer("@I219", "@I219,0");
    Start();
    ASSERT_TRUE(RunRequest(CMD_COLLET));
    EXPECT_EQ(Sent(), QStringList{"@I219"});
    EXPECT_TRUE(LinkMachineStatus().spindleWasOn);

    fake.answers["@I219"] = "@I219,1";
    // Calling Start again would begin a new list of sent lines; assigning the answer keeps the
    // earlier @I219 in Sent, which is why it appears twice below.
    answer = fake;
    ASSERT_TRUE(RunRequest(CMD_COLLET));
    EXPECT_EQ(Sent(), (QStringList{"@I219", "@I219", "@Q248,0"}));
    EXPECT_FALSE(LinkMachineStatus().spindleWasOn);
    EXPECT_TRUE(ProtocolTexts().contains("(Tool meas. delete)"));

    ASSERT_TRUE(RunRequest(CMD_COLLET));  // closing needs no input
    EXPECT_EQ(Sent().last(), "@Q248,1");
    EXPECT_TRUE(LinkMachineStatus().spindleWasOn);
}

TEST_F(SequencerRequestTest, RestartReloadsAndEndsWithAFullCheck)
{
    ParamTable[P_TOP].value = 100;  // shorter than the engine's settling time
    Start();
    ASSERT_TRUE(RunRequest(CMD_RESTART));
    const QStringList log = ProtocolTexts();
    const int reset = log.indexOf("(DLL Reset)");
    ASSERT_GE(reset, 0);
    // Each search starts where the previous text was found, so the three texts must appear in this
    // order.
    const int reloaded = log.indexOf("(GetParameters ok)", reset);
    ASSERT_GT(reloaded, reset);
    EXPECT_GT(log.indexOf("(Commands : Check)", reloaded), reloaded);
    // Box 100 is the one shown for a missing reply; the wait for the engine to settle must not
    // raise it although it lasts longer than P_TOP.
    EXPECT_TRUE(boxes.asked.empty() || boxes.asked.back().number != 100);
    EXPECT_EQ(LinkSession().startupDone, 1);
}
