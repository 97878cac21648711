// The settings writer reports from its own thread into the protocol log while
// the main tick refreshes the millisecond clock every log line carries and
// logs lines of its own. Under the thread sanitizer (scripts/tsan) any
// unsynchronised access between the two fails the run.
#include <gtest/gtest.h>

#include <QFile>

#include <chrono>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

#include "ProtocolLog.h"
#include "Registry.h"
#include "SettingsFile.h"
#include "TestHome.h"

namespace {

class SettingsWriterThreads : public HomeTest {
protected:
    void SetUp() override { ASSERT_TRUE(ProtocolStart(home.file("korvant.PRO"), "test")); }
    void TearDown() override
    {
        Release();
        FlushSettings(20000);
        ProtocolStart(QString(), QString());
    }
    // Holds the writers' lock as another program would: the writer thread
    // then says in the protocol log that its values wait.
    void HoldLock()
    {
        m_lock = ::open(QFile::encodeName(SettingsLockFilePath()).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(m_lock, 0);
        ASSERT_EQ(::flock(m_lock, LOCK_EX), 0);
    }
    void Release()
    {
        if (m_lock >= 0)
            ::close(m_lock);
        m_lock = -1;
    }
    QString Protocol()
    {
        ProtocolFlush();
        return QString::fromUtf8(ReadWholeFile(home.file("korvant.PRO")));
    }
    int m_lock = -1;
};

TEST_F(SettingsWriterThreads, TheWriterLogsWhileTheMainTickMovesTheClock)
{
    HoldLock();
    ASSERT_TRUE(RegistryWrite(REG_STATE, 7));
    // The main tick: the clock moves on and lines of its own go to the log
    // while the writer waits for the lock and says so.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool reported = false;
    for (int64_t ms = 1; !reported && std::chrono::steady_clock::now() < until; ++ms) {
        TheProtocolLog().msClock = ms;
        ProtocolLog(QStringLiteral("tick"));
        RegistryWrite(REG_POS_X, static_cast<int32_t>(ms));
        if (ms % 20 == 0)
            reported = Protocol().contains(QStringLiteral("korvant.ini.lock is held"));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(reported) << "the writer never said that its values wait";
    Release();
    ASSERT_TRUE(FlushSettings(20000));
    EXPECT_TRUE(ReadWholeFile(SettingsFilePath()).contains("\nState=7\n"));
    EXPECT_TRUE(Protocol().contains(QStringLiteral("korvant.ini written again")));
}

} // namespace
