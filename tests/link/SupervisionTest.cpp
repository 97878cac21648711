// Link supervision, driven by the millisecond clock alone.
#include "LinkFixture.h"

#include "core/CommandRequest.h"
#include "core/MachineState.h"

namespace {
// Runs one poll per millisecond from the clock's present value up to `until`.
void RunUntil(int64_t until)
{
    // The clock moves before the poll, so the last poll runs at `until` itself; if the clock is
    // already there, nothing is polled.
    while (TheProtocolLog().msClock < until) {
        ++TheProtocolLog().msClock;
        PollMachineInput();
    }
}
} // namespace

// Both limits are strict: family 0 polls at 751 ms, not 750, and goes offline at 3001, not 3000;
// families 1 and 4 wait until 7001 and 40001. Each case calls SetUp again because RunUntil takes
// absolute times and needs the clock back at its start.
TEST_F(LinkTest, FamiliesPollAndGiveUpAfterTheirLimits)
{
    struct Case {
        int family;
        int poll;
        int silence;
    };
    for (const Case& c : {Case{0, 750, 3000}, Case{1, 7000, 40000}, Case{4, 7000, 40000}}) {
        SetUp();
        Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);  // no lost-link box
        TheMachineState().controllerFamily = c.family;
        Controller().TakeAsAnswered();
        RunUntil(c.poll);
        EXPECT_TRUE(script->sent.isEmpty()) << c.family << ": no poll before the limit";
        RunUntil(c.poll + 1);
        EXPECT_EQ(script->sent, QByteArray("@X\r")) << c.family;
        EXPECT_FALSE(Controller().Answered()) << "the poll clears the reply flag";
        EXPECT_EQ(TheMachineStatus().lastSendTick, uint32_t(c.poll + 1));
        RunUntil(c.silence);
        EXPECT_FALSE(TheConnectionStatus().linkOffline) << c.family;
        RunUntil(c.silence + 1);
        EXPECT_TRUE(TheConnectionStatus().linkOffline) << c.family << ": offline once the silence limit passed";
    }
}

TEST_F(LinkTest, ARecentSendHoldsTheOfflineDecisionBack)
{
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    // The silence is over the 3000 ms limit at 3001, but a send 51 ms earlier still holds the
    // decision back; at 3051, 101 ms after it, it no longer does.
    TheProtocolLog().msClock = 3001;
    LinkMachineStatus().lastSendTick = 2950;
    PollMachineInput();
    EXPECT_FALSE(TheConnectionStatus().linkOffline);
    TheProtocolLog().msClock = 3051;
    PollMachineInput();
    EXPECT_TRUE(TheConnectionStatus().linkOffline);
}

TEST_F(LinkTest, RepliesKeepTheLinkOnline)
{
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    while (TheProtocolLog().msClock < 20000) {
        ++TheProtocolLog().msClock;
        // Clearing the sent bytes gives each poll exactly one answer. The run of 20000 ms is far
        // beyond the 3000 ms of silence that family 0 is allowed.
        if (script->sent.endsWith("@X\r")) {
            script->sent.clear();
            script->incoming += "@X00\r";
        }
        PollMachineInput();
    }
    EXPECT_FALSE(TheConnectionStatus().linkOffline);
}

TEST_F(LinkTest, DuringATransferTheStampsFollowTheClock)
{
    LinkSession().transferMode = 1;
    // 60000 ms is beyond the silence limit of each family tested above, so it is the moving stamps
    // that keep the link online.
    RunUntil(60000);
    EXPECT_TRUE(script->sent.isEmpty());
    EXPECT_FALSE(TheConnectionStatus().linkOffline);
    EXPECT_EQ(TheMachineStatus().lastSendTick, 60000u);
    EXPECT_EQ(TheMachineStatus().lastReceiveTick, 60000u);
}

TEST_F(LinkTest, OfflineLinkIsProbedAndAnAnswerStartsTheCheck)
{
    TheConnectionStatus().linkOffline = true;
    TheProtocolLog().msClock = 10000;
    PollMachineInput();
    EXPECT_EQ(script->sent, QByteArray("@M\r"));
    script->sent.clear();
    Reply("@M00\r");
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE) << "the answer is taken a second after the probe";
    // The answer counts once more than 1000 ms have passed since the probe at 10000, so first at
    // 11001.
    RunUntil(11001);
    EXPECT_EQ(TheModes().currentMode, MODE_COMMANDS);
    EXPECT_EQ(TheCommandRequests().current, CMD_CHECK);
    EXPECT_FALSE(Controller().Answered());
    // The next probe comes 2,700 ms after the last one.
    RunUntil(12700);
    EXPECT_TRUE(script->sent.isEmpty());
    RunUntil(12701);
    EXPECT_EQ(script->sent, QByteArray("@M\r"));
}

TEST_F(LinkTest, AnOfflineLinkWithAConfigurationWarningIsLeftAlone)
{
    TheConnectionStatus().linkOffline = true;
    LinkMachineStatus().configWarning = 1;
    // At 2,700 ms apart many probes would fit into this time, so an empty send buffer shows that
    // the warning stops them.
    RunUntil(50000);
    EXPECT_TRUE(script->sent.isEmpty());
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
}

TEST_F(LinkTest, OfflineBytesAreTracedWithTheirRingPlace)
{
    StartLog();
    TheConnectionStatus().linkOffline = true;
    // The warning keeps probes from going out while the two incoming bytes are traced at places 0
    // and 1.
    LinkMachineStatus().configWarning = 1;
    Reply("ab");
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains(":   (bufptr) 0\n"));
    EXPECT_TRUE(log.contains(":   (bufptr) 1\n"));
}

TEST_F(LinkTest, ReconnectOverTheErrorBoxOnlyClosesIt)
{
    Zustand(ZUSTAND_PUSH, MODE_ERROR_BOX);
    // Cleared first, so that the comparison below can tell whether the reconnect asked for a
    // request.
    TheCommandRequests().current = CMD_NONE;
    RequestReconnect();
    EXPECT_EQ(TheCommandRequests().current, CMD_NONE);
    EXPECT_NE(TheModes().currentMode, MODE_COMMANDS);
}
