// The link object: what it traces, when it stamps, how a failed read ends.
#include "LinkFixture.h"

TEST_F(LinkTest, TracesSentBytesAndLinesAsTheProtocolShowsThem)
{
    StartLog();
    g_JobCommandsSent = 7;
    link->SendByte(22);
    link->SendByte(5);
    link->SendString("E100,200\r");
    link->SendString("@X\r");
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains(":   #SYN\n")) << log.constData();
    EXPECT_TRUE(log.contains(":   #005\n")) << log.constData();
    EXPECT_TRUE(log.contains(":   E100,200  -7-\n")) << "the CR became a blank ahead of the count";
    EXPECT_TRUE(log.contains(":   @X \n"));
    EXPECT_EQ(script->sent, QByteArray("\x16\x05" "E100,200\r@X\r"));
}

TEST_F(LinkTest, TransferSendsAreStampedButNotTraced)
{
    StartLog();
    g_TransferMode = 1;
    g_MsClock = 4321;
    link->SendString("0102,03\r");
    EXPECT_EQ(g_LastSendTick, 4321u);
    EXPECT_FALSE(Log().contains("0102"));
}

TEST_F(LinkTest, AFailedWriteIsReportedAndStillStamped)
{
    script->failWrites = true;
    g_MsClock = 99;
    EXPECT_FALSE(link->SendByte(1));
    EXPECT_EQ(g_LastSendTick, 99u);
}

TEST_F(LinkTest, NothingWaitingReadsNothing)
{
    EXPECT_EQ(link->ReceiveByte(), 0);
    EXPECT_FALSE(link->ReadFailed());
}

TEST_F(LinkTest, AFailedReadIsLoggedAndTakesTheLinkOfflineWithoutABox)
{
    StartLog();
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);  // no lost-link box while a job runs
    script->incoming = "@X00\r";
    script->failReads = true;
    PollMachineInput();
    EXPECT_TRUE(g_LinkOffline);
    EXPECT_EQ(g_CurrentMode, MODE_JOB_RUN);
    EXPECT_TRUE(Log().contains("(Fehler beim Empfangen)"));
}

TEST(LinkBaudRate, FollowsTheSetting)
{
    const int expected[] = {4800, 9600, 19200, 38400, 57600, 115200, 115200};
    for (int cb = 0; cb < 7; ++cb)
        EXPECT_EQ(BaudRateFromSetting(cb), expected[cb]) << cb;
    EXPECT_EQ(BaudRateFromSetting(-1), 115200);
    EXPECT_EQ(SerialDeviceName(3), "/dev/ttyS3");
}
