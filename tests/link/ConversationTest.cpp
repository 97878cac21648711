// The one way requests and modes talk to the controller, and the machine
// status the link keeps of what it said, over a scripted route.
#include "LinkFixture.h"

#include <vector>

#include "link/Conversation.h"
#include "link/MachineStatus.h"
#include "link/LinkState.h"

namespace {

// A plain function has no state of its own, so it notes the limits in this list. The list outlives
// a single test and has to be cleared before use.
std::vector<int32_t> g_WatchdogCalls;
void RecordingWatchdog(int32_t limit) { g_WatchdogCalls.push_back(limit); }

} // namespace

TEST_F(LinkTest, AnAskedLineIsAnsweredOnlyByTheReplyAfterIt)
{
    // Sets the answered flag first; without an earlier reply the check after Ask() would pass even
    // if Ask() forgot nothing.
    Reply("@X00\r");
    ASSERT_TRUE(Controller().Answered());

    Controller().Ask("@M1\r");
    EXPECT_EQ(script->sent, QByteArray("@M1\r"));
    EXPECT_FALSE(Controller().Answered()) << "the earlier reply does not answer the new line";

    g_WatchdogCalls.clear();
    EXPECT_FALSE(Controller().Await(250, RecordingWatchdog));
    EXPECT_FALSE(Controller().Await(250, RecordingWatchdog));
    EXPECT_EQ(g_WatchdogCalls, (std::vector<int32_t>{250, 250})) << "the waiting mode's time-out runs while it waits";

    Reply("\r");
    EXPECT_TRUE(Controller().Await(250, RecordingWatchdog));
    EXPECT_EQ(g_WatchdogCalls.size(), 2u) << "an answered wait runs no time-out";
    EXPECT_STREQ(Controller().Answer(), "\r");
}

TEST_F(LinkTest, TellKeepsTheAnswerAndSaysWhetherTheLineWentOut)
{
    // The reply is there before the line goes out. Tell() leaves it standing, where Ask() would
    // drop it.
    Reply("\r");
    EXPECT_TRUE(Controller().Tell("$L87,u1\r"));
    EXPECT_TRUE(Controller().Answered());
    EXPECT_EQ(script->sent, QByteArray("$L87,u1\r"));

    // Two different failures: a link that refuses the write, and then no link at all.
    script->failWrites = true;
    EXPECT_FALSE(Controller().Tell("@X\r"));
    LinkSession().serialLink = nullptr;
    EXPECT_FALSE(Controller().Tell("@X\r")) << "no link, nothing sent";
}

TEST_F(LinkTest, WhatTheControllerSaysByItselfIsHeardUntilForgotten)
{
    Controller().ForgetEvents();
    Controller().ForgetPosition();
    Controller().ForgetRefusal();
    // One burst with three kinds of input: event byte 4, a position line and the refusal byte 21.
    // Each must set its own flag without disturbing the others.
    Reply(QByteArray("\x04") + "@PZ12\r" + QByteArray("\x15"));
    EXPECT_TRUE(Controller().Event(4));
    EXPECT_FALSE(Controller().Event(1));
    EXPECT_TRUE(Controller().PositionAnswered());
    EXPECT_TRUE(Controller().Refused());

    Controller().Ask("@PZ\r");
    // Ask() clears neither events nor position; a mode that waits for a new one has to forget the
    // old one itself.
    EXPECT_TRUE(Controller().Event(4)) << "asking forgets the answer only";
    EXPECT_TRUE(Controller().PositionAnswered());
    Controller().ForgetEvent(4);
    EXPECT_FALSE(Controller().Event(4));
}

TEST_F(LinkTest, TheMachineStatusFollowsTheControllerAndTheModesAcknowledgeIt)
{
    Reply("*034\r");
    EXPECT_EQ(TheMachineStatus().controllerStatus, 34);
    AcknowledgeControllerStatus();
    EXPECT_EQ(TheMachineStatus().controllerStatus, 0);
    // This status is set by the host without a word from the controller. It also gives the "*021"
    // below something to clear.
    ReportDrivesNotReady();
    EXPECT_EQ(TheMachineStatus().controllerStatus, 14);
    Reply("*021\r");
    EXPECT_EQ(TheMachineStatus().controllerStatus, 0) << "21 is all well";

    // Byte 8 reports the hood open, byte 9 closed again.
    Reply(QByteArray("\x08"));
    EXPECT_TRUE(TheMachineStatus().guardHoodOpen);
    // Each letter of the live report is followed by its number, sign included: A-3, S900, F1200.
    Reply(QByteArray("\x09") + "@N17\r" + "!X5A-3S900F1200\r");
    EXPECT_FALSE(TheMachineStatus().guardHoodOpen);
    EXPECT_EQ(TheMachineStatus().blockNumber, 17);
    EXPECT_EQ(TheMachineStatus().liveA, -3);
    EXPECT_EQ(TheMachineStatus().liveSpindle, 900);
    EXPECT_EQ(TheMachineStatus().liveFeed, 1200);
    EXPECT_TRUE(TheMachineStatus().liveReportSeen);

    // A clock set by hand lets both ticks be compared with an exact value.
    TheProtocolLog().msClock = 9000;
    RestartLinkSupervision();
    EXPECT_EQ(TheMachineStatus().lastSendTick, 9000u);
    EXPECT_EQ(TheMachineStatus().lastReceiveTick, 9000u);
}
