// The controller's request queue: requests enqueued while one runs wait their
// turn in mode 5, and every caller hears how its request fared.
#include <utility>
#include <vector>

#include "SequencerFixture.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/MachineStatus.h"

namespace {

using Heard = std::vector<std::pair<int32_t, CommandOutcome>>;

} // namespace

// Sequencer tests that watch a queued request from both sides: the ticket, whose outcome can be
// asked while the request waits, runs or is over, and the callback, whose reports collect in
// heard. UseScript puts the fake controller behind the link, and ticks then carry MODE_COMMANDS
// from request to request until it leaves the mode stack. Modes, parameters and link status live
// outside the fixture, so tests that loop over cases reset what they use.
class RequestQueueTest : public SequencerTest {
protected:
    void SetUp() override
    {
        SequencerTest::SetUp();
        TheConnectionStatus().linkOffline = false;
        LinkMachineStatus().spindleWasOn = false;
        // With no input 219 assigned and spindleWasOn false, a collet request sends @Q248,1
        // without asking an input first.
        LinkMachineStatus().input219Assigned = 0;
        fake.answers["@I205"] = "@I205,1";
    }
    // The callback holds this fixture by pointer, so it must not be called after the test ends.
    // Appending to one vector keeps the order in which requests finish, not just their outcomes.
    CommandDone Record()
    {
        return [this](int32_t request, CommandOutcome outcome) { heard.emplace_back(request, outcome); };
    }
    FakeController fake;
    Heard heard;
};

TEST_F(RequestQueueTest, TwoRequestsOfOneTickReachTheControllerInOrder)
{
    UseScript(fake);
    const int depth = TheModes().stackDepth;
    const CommandTicket input = ReadControllerInput(205, Record());
    const CommandTicket collet = RequestCommand(CMD_COLLET, Record());
    // Enqueueing on an idle sequencer makes the request the running one before a tick has passed;
    // the second finds it occupied and waits.
    EXPECT_EQ(ControllerCommands().Outcome(input), CommandOutcome::Running);
    EXPECT_EQ(ControllerCommands().Outcome(collet), CommandOutcome::Queued);
    // One sequencer on the stack carries both.
    EXPECT_EQ(TheModes().stackDepth, depth + 1);
    EXPECT_EQ(TheModes().currentMode, MODE_COMMANDS);

    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    EXPECT_EQ(Sent(), (QStringList{"@I205", "@Q248,1"}));
    EXPECT_EQ(InputReadState(), 1);
    EXPECT_TRUE(LinkMachineStatus().spindleWasOn);
    EXPECT_EQ(heard, (Heard{{CMD_READ_INPUT, CommandOutcome::Done}, {CMD_COLLET, CommandOutcome::Done}}));
    EXPECT_EQ(ControllerCommands().Outcome(input), CommandOutcome::Done);
    EXPECT_EQ(ControllerCommands().Outcome(collet), CommandOutcome::Done);
    EXPECT_EQ(ControllerCommands().Running(), CMD_NONE);
    EXPECT_EQ(TheModes().stackDepth, depth);
    const QStringList log = ProtocolTexts();
    const int first = log.indexOf("(Commands : Eingang lesen)");
    ASSERT_GE(first, 0);
    // The search starts at the first text, and indexOf gives -1 for no match, so a missing second
    // text fails here as well as one in the wrong order.
    EXPECT_GT(log.indexOf("(Commands : Spannzange)", first), first);
}

TEST_F(RequestQueueTest, ARequestThatEndsOtherwiseThanDoneSaysSo)
{
    struct Case {
        const char* name;
        bool silent;          // the controller does not answer
        bool stopWhileRunning;  // mode 5 is popped from outside
        CommandOutcome first, second;
    } cases[] = {
        {"answered", false, false, CommandOutcome::Done, CommandOutcome::Done},
        {"silent", true, false, CommandOutcome::TimedOut, CommandOutcome::TimedOut},
        {"stopped", false, true, CommandOutcome::Stopped, CommandOutcome::Stopped},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        ResetCommandSequencer();
        heard.clear();
        ParamTable[P_TOP].value = 300;
        if (c.silent)
            UseScript();
        else
            UseScript(fake);
        const CommandTicket a = ReadControllerInput(205, Record());
        const CommandTicket b = ReadControllerInput(205, Record());
        if (c.stopWhileRunning) {
            // One tick starts the first request but sends nothing yet, so the pop strikes one
            // running and one waiting request, and both must report Stopped.
            Tick();
            Zustand(ZUSTAND_POP);
        } else {
            ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); })) << c.name;
        }
        EXPECT_EQ(ControllerCommands().Outcome(a), c.first) << c.name;
        EXPECT_EQ(ControllerCommands().Outcome(b), c.second) << c.name;
        EXPECT_EQ(heard, (Heard{{CMD_READ_INPUT, c.first}, {CMD_READ_INPUT, c.second}})) << c.name;
        // b is the last ticket handed out, so b + 1 was never issued.
        EXPECT_EQ(ControllerCommands().Outcome(b + 1), CommandOutcome::Unknown) << c.name;
    }
}

TEST_F(RequestQueueTest, AControllerThatKeepsParametersIsAskedToStoreThem)
{
    // Firmware 10010 gets the request and 10009 misses it by one; without P_PCC even 20000 does
    // not help. The last row meets both conditions, but a sequencer already on the stack
    // suppresses the request.
    struct Case {
        int32_t pcc, firmware;
        bool sequencerSaving;
        bool request;
    } cases[] = {
        {1, 10010, false, true},
        {1, 10009, false, false},
        {0, 20000, false, false},
        {1, 20000, true, false},
    };
    for (const Case& c : cases) {
        ResetProgramModes();
        ResetCommandSequencer();
        ParamTable[P_PCC].value = c.pcc;
        LinkMachineStatus().controllerFirmwareVersion = c.firmware;
        if (c.sequencerSaving)
            Zustand(ZUSTAND_PUSH, MODE_COMMANDS);
        const int depth = TheModes().stackDepth;
        RequestParameterStore();
        EXPECT_EQ(TheCommandRequests().current == CMD_WRITE_PARAMETERS, c.request) << c.pcc << c.firmware;
        EXPECT_EQ(TheModes().stackDepth, depth + (c.request ? 1 : 0)) << c.pcc << c.firmware;
    }
    LinkMachineStatus().controllerFirmwareVersion = 0;
    ParamTable[P_PCC].value = 0;
}

namespace {

int SequencersOnStack()
{
    // The current mode is kept apart from the stack, which holds the modes beneath it. With a box
    // over the sequencer, the current mode adds 0 and the stack entry adds 1.
    int n = TheModes().currentMode == MODE_COMMANDS ? 1 : 0;
    for (int i = 0; i < TheModes().stackDepth; ++i)
        n += TheModes().stack[i] == MODE_COMMANDS ? 1 : 0;
    return n;
}

} // namespace

TEST_F(RequestQueueTest, AReconnectWhileARequestWaitsUnderABoxQueuesOneCheckBehindIt)
{
    UseScript(fake);
    bool release = false;
    RegisterModeHandler(MODE_MACHINE_TYPE, [&release] {
        if (release)
            Zustand(ZUSTAND_POP);
    });
    const int depth = TheModes().stackDepth;
    const CommandTicket input = ReadControllerInput(205, Record());
    // A carriage return in the sent bytes means the query is out, so the box opens while the
    // request still waits for its reply.
    ASSERT_TRUE(RunUntil([this] { return script->sent.contains('\r'); }));
    // A box of the running request comes up, and the link comes back meanwhile;
    // the offline poll asks twice.
    Zustand(ZUSTAND_PUSH, MODE_MACHINE_TYPE);
    RequestReconnect();
    RequestReconnect();
    EXPECT_EQ(SequencersOnStack(), 1);
    EXPECT_EQ(TheModes().currentMode, MODE_MACHINE_TYPE);
    EXPECT_EQ(ControllerCommands().Running(), CMD_READ_INPUT);
    EXPECT_EQ(ControllerCommands().Waiting(), 1u);
    EXPECT_TRUE(ControllerCommands().IsWaiting(CMD_CHECK));
    for (int i = 0; i < 20; ++i)
        Tick();
    EXPECT_EQ(Sent(), QStringList{"@I205"}) << "nothing runs past the box";

    release = true;
    ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    // The handler captured the local release by reference and must not stay registered beyond this
    // test.
    RegisterModeHandler(MODE_MACHINE_TYPE, {});
    EXPECT_EQ(ControllerCommands().Outcome(input), CommandOutcome::Done);
    EXPECT_EQ(InputReadState(), 1);
    EXPECT_EQ(Sent().value(1), "@M") << "the check's probe follows the request";
    const QStringList log = ProtocolTexts();
    const int first = log.indexOf("(Commands : Eingang lesen)");
    ASSERT_GE(first, 0);
    const int check = log.indexOf("(Commands : Check)", first);
    EXPECT_GT(check, first);
    EXPECT_EQ(log.indexOf("(Commands : Check)", check + 1), -1) << "one check";
    EXPECT_EQ(LinkSession().startupDone, 1);
    EXPECT_EQ(TheModes().stackDepth, depth);
}
