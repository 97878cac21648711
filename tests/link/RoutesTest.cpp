// The two real routes: the built-in engine and a serial port (a pseudo-terminal
// pair made by socat).
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSerialPort>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "LinkFixture.h"
#include "core/Startup.h"
#include "link/LinkState.h"

// Sends the query @X over two real routes. In the first test the built-in engine answers, and
// PollMachineInput is called until the parser has a reply line from the Serial object set in
// LinkSession().serialLink. The second passes bytes both ways between a Serial link and a
// QSerialPort on the two ends of a pseudo-terminal pair, without the parser, and is skipped where
// socat is not found.
TEST_F(LinkTest, TheEngineAnswersThroughTheInProcessRoute)
{
    TheStartup().inProcessLink = 1;
    Serial engine;
    LinkSession().serialLink = &engine;
    ASSERT_TRUE(engine.Open(0, 115200));
    Zustand(ZUSTAND_PUSH, MODE_JOB_RUN);
    engine.SendString("@X\r");
    EXPECT_TRUE(WaitUntil([] {
        PollMachineInput();
        return Controller().Answered() != 0;
    }));
    EXPECT_EQ(GetReplyLine()[std::strlen(GetReplyLine()) - 1], '\r');
    EXPECT_TRUE(engine.Close());
    // The engine object is local, so the global pointer to it is reset before it goes.
    LinkSession().serialLink = nullptr;
}

TEST(LinkSerialPort, ExchangesBytesOverAPseudoTerminalPair)
{
    const QString socat = QStandardPaths::findExecutable("socat");
    if (socat.isEmpty())
        GTEST_SKIP() << "socat is not installed";
    QTemporaryDir dir;
    const QString a = dir.filePath("a"), b = dir.filePath("b");
    QProcess pair;
    pair.start(socat, {"-d", "-d", "pty,raw,echo=0,link=" + a, "pty,raw,echo=0,link=" + b});
    ASSERT_TRUE(pair.waitForStarted());
    // A started socat may not have made its links yet, so both are awaited before either is
    // opened.
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(a) && QFileInfo::exists(b); }, 10000));

    auto route = std::make_unique<SerialPortRoute>();
    ASSERT_TRUE(route->OpenDevice(a, BaudRateFromSetting(5)));
    Serial link(std::move(route));
    QSerialPort peer(b);
    ASSERT_TRUE(peer.open(QIODevice::ReadWrite));

    EXPECT_TRUE(link.SendString("@X\r"));
    QByteArray got;
    // The three bytes may arrive in pieces, so they are collected until all are there.
    EXPECT_TRUE(WaitUntil([&] {
        peer.waitForReadyRead(10);
        got += peer.readAll();
        return got.size() >= 3;
    }, 10000));
    EXPECT_EQ(got, QByteArray("@X\r"));

    peer.write("@X31\r");
    peer.waitForBytesWritten(1000);
    QByteArray back;
    EXPECT_TRUE(WaitUntil([&] {
        while (link.BytesAvailable())
            back += char(link.ReceiveByte());
        return back.size() >= 5;
    }, 10000));
    EXPECT_EQ(back, QByteArray("@X31\r"));
    EXPECT_FALSE(link.BytesAvailable());
    EXPECT_EQ(link.ReceiveByte(), 0) << "nothing waiting reads nothing";
    EXPECT_TRUE(link.Close());
    EXPECT_FALSE(link.SendByte(1)) << "a closed port takes nothing";

    peer.close();
    pair.terminate();
    pair.waitForFinished(5000);
}
