// The link object: what it traces, when it stamps, how a failed read ends.
#include "LinkFixture.h"
#include "link/LinkChoice.h"

// Tracing changes what is shown, not what is sent: control bytes appear as a name or three digits,
// 22 as #SYN and 5 as #005, and a carriage return as a blank, while the script receives the raw
// bytes. The job line is followed by the count of job commands, here 7; the @ line goes without
// it.
TEST_F(LinkTest, TracesSentBytesAndLinesAsTheProtocolShowsThem)
{
    StartLog();
    LinkSession().jobCommandsSent = 7;
    link->SendByte(22);
    link->SendByte(5);
    link->SendString("E100,200\r");
    link->SendString("@X\r");
    const QByteArray log = Log();
    EXPECT_TRUE(log.contains(":   #SYN\n")) << log.constData();
    EXPECT_TRUE(log.contains(":   #005\n")) << log.constData();
    EXPECT_TRUE(log.contains(":   E100,200  -7-\n")) << "the CR became a blank ahead of the count";
    EXPECT_TRUE(log.contains(":   @X \n"));
    // The literal is split because a hex escape takes in all hex digits that follow; joined, \x05
    // would swallow the E100 as well.
    EXPECT_EQ(script->sent, QByteArray("\x16\x05" "E100,200\r@X\r"));
}

TEST_F(LinkTest, TransferSendsAreStampedButNotTraced)
{
    StartLog();
    LinkSession().transferMode = 1;
    TheProtocolLog().msClock = 4321;
    link->SendString("0102,03\r");
    // The link supervision works from this stamp, so it follows msClock even when nothing is
    // traced.
    EXPECT_EQ(TheMachineStatus().lastSendTick, 4321u);
    EXPECT_FALSE(Log().contains("0102"));
}

TEST_F(LinkTest, AFailedWriteIsReportedAndStillStamped)
{
    script->failWrites = true;
    TheProtocolLog().msClock = 99;
    EXPECT_FALSE(link->SendByte(1));
    EXPECT_EQ(TheMachineStatus().lastSendTick, 99u);
}

TEST_F(LinkTest, NothingWaitingReadsNothing)
{
    // 0 is also a possible byte value, so ReadFailed is needed to tell an error from a quiet line.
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
    EXPECT_TRUE(TheConnectionStatus().linkOffline);
    EXPECT_EQ(TheModes().currentMode, MODE_JOB_RUN);
    EXPECT_TRUE(Log().contains("(Fehler beim Empfangen)"));
}

TEST(LinkBaudRate, FollowsTheSetting)
{
    // Settings 5 and 6 give the same rate, and a value below the list falls back to it too.
    const int expected[] = {4800, 9600, 19200, 38400, 57600, 115200, 115200};
    for (int cb = 0; cb < 7; ++cb)
        EXPECT_EQ(BaudRateFromSetting(cb), expected[cb]) << cb;
    EXPECT_EQ(BaudRateFromSetting(-1), 115200);
}

TEST(LinkChoice, MachinePortAndCommandLineChooseTheController)
{
    struct Case {
        int port, baudSetting;
        QString deviceSwitch;
        int baudSwitch;
        bool engine;
        QString device;
        int baud;
    };
    // Going by the rows, ports from 1 name ttyS0 onward, from 5 ttyUSB0 and from 9 ttyACM0, so 8
    // is ttyUSB3; 12 and -1 fall back to the engine. An empty device switch and a rate of 0 mean
    // not given. A bare ttyACM1 gains /dev/, a full path stays as it is. 250000 is accepted though
    // no setting offers it, while -9600 and 40000000 give way to setting 2, 19200.
    const Case cases[] = {
        // The machine's port: 0 is the built-in engine, the others name devices.
        {0, 5, "", 0, true, "", 115200},
        {1, 1, "", 0, false, "/dev/ttyS0", 9600},
        {4, 5, "", 0, false, "/dev/ttyS3", 115200},
        {5, 4, "", 0, false, "/dev/ttyUSB0", 57600},
        {8, 5, "", 0, false, "/dev/ttyUSB3", 115200},
        {9, 3, "", 0, false, "/dev/ttyACM0", 38400},
        {11, 5, "", 0, false, "/dev/ttyACM2", 115200},
        {12, 5, "", 0, true, "", 115200},
        {-1, 5, "", 0, true, "", 115200},
        // The command line wins over the machine, for the device and the rate.
        {0, 5, "/dev/serial/by-id/usb-cnc", 0, false, "/dev/serial/by-id/usb-cnc", 115200},
        {5, 0, "ttyACM1", 250000, false, "/dev/ttyACM1", 250000},
        {5, 2, "engine", 9600, true, "", 9600},
        // A rate no port takes leaves the machine's.
        {1, 2, "", -9600, false, "/dev/ttyS0", 19200},
        {1, 2, "", 40000000, false, "/dev/ttyS0", 19200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.port << " " << c.deviceSwitch.toStdString() << " " << c.baudSwitch);
        const LinkChoice choice = ChooseLink(c.port, c.baudSetting, c.deviceSwitch, c.baudSwitch);
        EXPECT_EQ(choice.engine, c.engine);
        EXPECT_EQ(choice.device, c.device);
        EXPECT_EQ(choice.baud, c.baud);
    }
}

TEST(LinkChoice, AMissingDeviceFailsToOpenAndSaysWhy)
{
    // The device switch wins over port 0, which alone would choose the engine. The missing device
    // shows only at Open, not when the link is created.
    const LinkChoice choice = ChooseLink(0, 5, "/nonexistent/ttyUSB9", 0);
    std::unique_ptr<Serial> link = CreateLink(choice);
    EXPECT_FALSE(link->Open(0, choice.baud));
    const QString line = LinkChoiceLogLine(choice, false, link->OpenError());
    EXPECT_TRUE(line.startsWith("Link: serial /nonexistent/ttyUSB9 at 115200 baud cannot be opened: ")) << line.toStdString();
    // Longer than the fixed text means that a reason was added after the colon.
    EXPECT_GT(line.size(), QString("Link: serial /nonexistent/ttyUSB9 at 115200 baud cannot be opened: ").size());
    EXPECT_FALSE(link->SendString("@X\r")) << "a port that did not open takes nothing";
}
