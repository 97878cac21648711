// Every reply form the controller sends, fed through a scripted route.
#include "LinkFixture.h"
#include "core/ModeRegistry.h"

#include "core/CommandRequest.h"
#include "core/MachineState.h"
#include "link/MachineStatus.h"
#include "core/MachineStatusView.h"
#include "core/MachineMessages.h"

// Feeds reply bytes through the scripted route and checks what the parser leaves behind: the last
// reply line, the flags on Controller(), and the global machine, connection and link status. A
// carriage return ends a line; the character behind @ picks position, status or block number,
// while *, = and ! open status numbers, messages and live reports. Single control bytes count as
// events, even inside a line. The Forget calls and the values set before Reply make sure that a
// result comes from that reply and not from earlier state.
TEST_F(LinkTest, ABareCrIsAnEmptyReplyLine)
{
    // The receive tick is taken from msClock, so a known value here can be found again below.
    TheProtocolLog().msClock = 55;
    Reply("\r");
    EXPECT_TRUE(Controller().Answered());
    EXPECT_EQ(TheMachineStatus().lastReceiveTick, 55u);
    EXPECT_STREQ(GetReplyLine(), "\r");
}

TEST_F(LinkTest, PositionAnswerWithAStrayByteInFront)
{
    Controller().ForgetPosition();
    Reply("x@PY-1500\r");
    EXPECT_TRUE(Controller().PositionAnswered());
    EXPECT_EQ(TheMachineState().machinePosY, -1500);
    EXPECT_STREQ(GetReplyLine(), "@PY-1500\r");
    // The Q answer comes last, so the checks also show that it changed none of X, Z and U.
    Reply("@PX42\r@PZ7\r@PU-3\r@PQ9\r");
    EXPECT_EQ(TheMachineState().machinePosX, 42);
    EXPECT_EQ(TheMachineState().machinePosZ, 7);
    EXPECT_EQ(TheMachineState().machinePosU, -3);
}

TEST_F(LinkTest, StatusDigitsSetAndClearTheirFlags)
{
    struct Case {
        const char* line;
        bool busy, bit1, bit2, bit3, input, second1, referenced;
    };
    // In the first hex digit 1 is busy, 2 is bit1, and bit2 and bit3 share 4 and 8; in the second,
    // 1 is the input bit. For 31, 3 = 1 + 2 gives busy and bit1, and 1 the input. For E6, 14 = 2 +
    // 4 + 8 gives bit1 to bit3 without busy, and 6 = 2 + 4 the drives flag and the reference. A
    // missing digit clears the flags as 0 does.
    const Case cases[] = {
        {"@X31\r", true, true, false, false, true, false, false},
        {"@XE6\r", false, true, true, true, false, true, true},
        {"@Xz0\r", false, false, false, false, false, false, false},  // no hex digit counts as 0
        {"@X\r", false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        // Each flag starts as the opposite of what is expected, so a reply that left one untouched
        // would fail.
        TheConnectionStatus().machineBusy = !c.busy;
        LinkMachineStatus().statusBit1 = !c.bit1;
        LinkMachineStatus().statusBit2 = !c.bit2;
        LinkMachineStatus().statusBit3 = !c.bit3;
        LinkMachineStatus().statusInputBit = !c.input;
        LinkMachineStatus().statusDrivesFlag = !c.second1;
        TheMachineState().machineReferenced = !c.referenced;
        Reply(c.line);
        EXPECT_EQ(TheConnectionStatus().machineBusy, c.busy) << c.line;
        EXPECT_EQ(bool(TheMachineStatus().statusBit1), c.bit1) << c.line;
        EXPECT_EQ(bool(TheMachineStatus().statusBit2), c.bit2) << c.line;
        EXPECT_EQ(bool(TheMachineStatus().statusBit3), c.bit3) << c.line;
        EXPECT_EQ(bool(TheMachineStatus().statusInputBit), c.input) << c.line;
        EXPECT_EQ(TheMachineStatus().statusDrivesFlag, c.second1) << c.line;
        EXPECT_EQ(TheMachineStatus().statusDrivesFlag, c.second1) << "one flag under both names";
        EXPECT_EQ(bool(TheMachineState().machineReferenced), c.referenced) << c.line;
    }
}

TEST_F(LinkTest, StatusReplies)
{
    // Status 21 is stored as 0, just as 000 is, while 14 and 27 keep their number.
    const struct {
        const char* line;
        int status;
    } cases[] = {{"*021\r", 0}, {"*014\r", 14}, {"*000\r", 0}, {"*027\r", 27}};
    for (const auto& c : cases) {
        // -1 is none of the expected values, so a 0 afterwards must have come from the reply.
        LinkMachineStatus().controllerStatus = -1;
        Reply(c.line);
        EXPECT_EQ(TheMachineStatus().controllerStatus, c.status) << c.line;
    }
}

TEST_F(LinkTest, BlockNumbersMarkTheListingOnChange)
{
    std::vector<int> marked;
    TestViews().on.ShowFileListLine = [&](int32_t n) { marked.push_back(n); };
    // The second @N12 repeats the number already held and marks nothing: three replies, two marks.
    Reply("@N12\r@N12\r@N13\r");
    EXPECT_EQ(TheMachineStatus().blockNumber, 13);
    EXPECT_EQ(marked, (std::vector<int>{12, 13}));
}

TEST_F(LinkTest, MessagesAreQueuedAndRaiseMachineMessages)
{
    TheMachineMessageBoxes().inputMessagesEnabled = 1;
    TheMachineMessageBoxes().machineMessages[0].pending = 0;
    // Row 19 starts raised in both fields so that the replies can be seen to clear it; row 0
    // starts clear so that 481 can be seen to raise it.
    TheMachineMessageBoxes().machineMessages[19].pending = TheMachineMessageBoxes().machineMessages[19].lastPending = 1;
    Reply("=481\r=756\r=001\r=820\r=12\r@X00\r");
    EXPECT_EQ(PopMessage(), 481);
    EXPECT_EQ(PopMessage(), 756);
    EXPECT_EQ(PopMessage(), 0) << "1, 820 and a short line queue nothing";
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[0].pending, 1);
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[19].pending, 0);
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[19].lastPending, 0);
    EXPECT_STREQ(GetReplyLine(), "@X00\r") << "the short message took nothing of the next line";
}

TEST_F(LinkTest, MessagesLeaveMachineMessagesAloneWhileInputMessagesAreOff)
{
    TheMachineMessageBoxes().machineMessages[0].pending = 0;
    // The number is queued whatever the switch says; only the row in machineMessages depends on
    // it.
    Reply("=481\r");
    EXPECT_EQ(PopMessage(), 481);
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[0].pending, 0);
    TheMachineMessageBoxes().inputMessagesEnabled = true;
    LinkMachineStatus().thcInputAssigned = 1;
    TheMachineMessageBoxes().machineMessages[19].pending = 0;
    // 481 belongs to row 0, so 500 falls on row 19 (500 - 481). With thcInputAssigned set, that
    // row stays clear.
    Reply("=500\r");
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[19].pending, 0) << "500 is the torch-height input";
}

TEST_F(LinkTest, LiveReports)
{
    std::vector<std::pair<int, int>> shown;
    TestViews().on.PosInfoUpdate = [&](int axis, int32_t v) { shown.emplace_back(axis, v); };
    // The first two reports contain no value 9, so the 0 from U0 must have been written.
    LinkMachineStatus().livePosX = LinkMachineStatus().livePosY = LinkMachineStatus().livePosZ = LinkMachineStatus().livePosU = LinkMachineStatus().liveFeed = 9;
    LinkMachineStatus().liveReportSeen = 0;
    Reply("!X100Y-200Z300U0\r");
    EXPECT_EQ(TheMachineStatus().livePosX, 100);
    EXPECT_EQ(TheMachineStatus().livePosY, -200);
    EXPECT_EQ(TheMachineStatus().livePosZ, 300);
    EXPECT_EQ(TheMachineStatus().livePosU, 0);
    EXPECT_TRUE(TheMachineStatus().liveReportSeen);
    EXPECT_EQ(shown.size(), 4u);
    EXPECT_FALSE(Controller().Answered()) << "a report is no reply line";
    // This report names no X, and the 100 from the report before has to survive it.
    Reply("!F1500\r");
    EXPECT_EQ(TheMachineStatus().liveFeed, 1500);
    EXPECT_EQ(TheMachineStatus().livePosX, 100);
    Reply("!A5S7Q8\r");
    EXPECT_EQ(TheMachineStatus().liveA, 5);
    EXPECT_EQ(TheMachineStatus().liveSpindle, 7);
    EXPECT_EQ(TheMachineStatus().livePosX, 8) << "an unknown letter is taken as X";
}

TEST_F(LinkTest, SingleByteEvents)
{
    StartLog();
    // An event stays noted until it is forgotten. Without this loop an earlier byte could pass for
    // one sent here, and event 5 could not be expected to be absent.
    for (int n = 1; n < CONTROL_EVENT_COUNT; ++n)
        Controller().ForgetEvent(n);
    Controller().ForgetRefusal();
    // No carriage return follows, as these bytes count on their own. Hex 15 is the refusal; the
    // log writes bytes in decimal with two digits, hence #21 for it and #03 for byte 3.
    Reply(QByteArray("\x01\x02\x03\x04\x06\x07\x15"));
    for (int n : {1, 2, 3, 4, 6, 7})
        EXPECT_TRUE(Controller().Event(n)) << n;
    EXPECT_FALSE(Controller().Event(5));
    EXPECT_TRUE(Controller().Refused());
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains(":   #21\n"));
    EXPECT_TRUE(log.contains(":   #03\n"));

    // Byte 10, a line feed in text, ends no line here: it sets drivesNotReady, and byte 11 clears
    // it.
    Reply("\x0a");
    EXPECT_TRUE(TheMachineStatus().drivesNotReady);
    Reply("\x0b");
    EXPECT_FALSE(TheMachineStatus().drivesNotReady);
}

TEST_F(LinkTest, ByteFiveIsEchoedOnlyWhenAsked)
{
    // Event 5 is noted with either setting; P_REP5 decides only whether the byte is sent back. The
    // sent bytes are emptied in each round, so they hold that round's echo alone.
    for (int rep5 : {0, 1}) {
        ParamTable[P_REP5].value = rep5;
        script->sent.clear();
        Controller().ForgetEvent(5);
        Reply("\x05");
        EXPECT_TRUE(Controller().Event(5));
        EXPECT_EQ(script->sent, rep5 ? QByteArray("\x05") : QByteArray()) << rep5;
    }
    ParamTable[P_REP5].value = 0;
}

TEST_F(LinkTest, AnEventInsideALineLeavesTheLineWhole)
{
    Controller().ForgetEvent(1);
    Reply("@PX5");
    // The literal is split because a hex escape takes in all hex digits behind it: written
    // together, the 1 and the 5 would become the single byte 0x15. The two parts of the line join
    // to @PX55.
    Reply(QByteArray("\x01") + "5\r");
    EXPECT_TRUE(Controller().Event(1));
    EXPECT_EQ(TheMachineState().machinePosX, 55);
}

TEST_F(LinkTest, GuardHoodStopsTheOperationOfTheCurrentMode)
{
    // The guard hood stops the current mode through its record; only the top
    // mode is asked (it passes the stop on itself where it serves another).
    std::vector<std::pair<int, StopCause>> stops;
    for (int mode : {MODE_JOB_RUN, MODE_HOMING, MODE_MOVE_TO_POSITION})
        RegisterMode(ModeRecord(mode, "spy", ModeFlags{}, ModeHandler([] {}),
                                [&stops, mode](StopCause c) { stops.emplace_back(mode, c); }));
    // The first mode is on top, the second below it. Homing above a job run must give one stop,
    // for homing; MODE_JOB_LOADED has no spy, so four cases give three stops.
    const int cases[][2] = {
        {MODE_JOB_RUN, MODE_IDLE},
        {MODE_HOMING, MODE_JOB_RUN},
        {MODE_MOVE_TO_POSITION, MODE_IDLE},
        {MODE_JOB_LOADED, MODE_IDLE},
    };
    for (const auto& c : cases) {
        ResetProgramModes();
        if (c[1] != MODE_IDLE)
            Zustand(ZUSTAND_PUSH, c[1]);
        Zustand(ZUSTAND_PUSH, c[0]);
        LinkMachineStatus().guardHoodOpen = 0;
        Reply("\x08");
        EXPECT_TRUE(TheMachineStatus().guardHoodOpen);
        Reply("\x09");
        EXPECT_FALSE(TheMachineStatus().guardHoodOpen);
    }
    EXPECT_EQ(stops, (std::vector<std::pair<int, StopCause>>{{MODE_JOB_RUN, StopCause::LinkStop},
                                                              {MODE_HOMING, StopCause::LinkStop},
                                                              {MODE_MOVE_TO_POSITION, StopCause::LinkStop}}));
    // The spies hold a reference to the local stops, so they must be unregistered before the test
    // returns.
    for (int mode : {MODE_JOB_RUN, MODE_HOMING, MODE_MOVE_TO_POSITION})
        UnregisterMode(mode);
}

TEST_F(LinkTest, GuardHoodPopsAModeNotBuilt)
{
    Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
    TheConnectionStatus().machineBusy = true;
    // The opening byte alone takes the mode off the stack, with the machine reported busy.
    Reply("\x08");
    EXPECT_EQ(Zustand(ZUSTAND_REQUEST), MODE_IDLE);
    TheConnectionStatus().machineBusy = false;
}

TEST_F(LinkTest, RawBlocksDuringATransfer)
{
    LinkSession().transferMode = 1;
    Controller().ForgetRawBlock();
    // In a transfer the closing comma ends the block without a carriage return, and the stored
    // line gets a carriage return in its place.
    Reply("0A0B0C,1234,");
    EXPECT_TRUE(Controller().RawBlockReceived());
    EXPECT_STREQ(GetReplyLine(), "0A0B0C,1234\r");
    LinkSession().transferMode = 0;
    Controller().ForgetRawBlock();
    // With transferMode at 0 commas are ordinary characters, and the carriage return ends the
    // line.
    Reply("a,b,c\r");
    EXPECT_FALSE(Controller().RawBlockReceived());
    EXPECT_STREQ(GetReplyLine(), "a,b,c\r");
}

TEST_F(LinkTest, FloodsStayInsideTheBuffers)
{
    // Without a line end for longer than the ring, then over-long lines,
    // messages and reports: each is cut, and the next line is read whole.
    Reply(QByteArray(5000, 'A'));
    // Further polls take in what a single one may leave waiting.
    for (int i = 0; i < 5; ++i)
        PollMachineInput();
    Reply("\r");
    // The limit is REPLY_LINE_CHARS characters and the carriage return. After the flood it is
    // checked as an upper bound; the 300 Bs below fill a line, so there the length must be exact.
    EXPECT_LE(std::strlen(GetReplyLine()), size_t(REPLY_LINE_CHARS + 1));
    Reply(QByteArray(300, 'B') + "\r");
    EXPECT_EQ(std::strlen(GetReplyLine()), size_t(REPLY_LINE_CHARS + 1));
    // Too many digits make no message: nothing is queued, not even 444 from the first three.
    Reply("=" + QByteArray(300, '4') + "\r");
    EXPECT_FALSE(MessageAvailable());
    Reply("!" + QByteArray(300, '7') + "\r");
    Reply("@PY-1500\r");
    EXPECT_EQ(TheMachineState().machinePosY, -1500);
    EXPECT_STREQ(GetReplyLine(), "@PY-1500\r");
}

TEST_F(LinkTest, ReplyLinesKeepOnlyLineCharactersAndAreTraced)
{
    StartLog();
    // Of the six characters before the carriage return, hex 7f, the tab and the # are left out,
    // both in the stored line and in the log.
    Reply("ok\x7f\t#1\r");
    EXPECT_STREQ(GetReplyLine(), "ok1\r");
    EXPECT_TRUE(Log().contains(":     ok1\n"));
}
