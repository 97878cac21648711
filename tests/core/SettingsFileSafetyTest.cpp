// The settings file is read as a job file is, and no caller waits for its lock:
// a pipe, a file too large or a lock another program holds never stops the
// caller, and what it stores meanwhile is kept, said and written later.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "ProtocolLog.h"
#include "Registry.h"
#include "SettingsFile.h"
#include "TestHome.h"

namespace {
// How long a busy machine may take for what the tests wait for; they go on as
// soon as it has happened.
constexpr int kEventLimitMs = 180000;

// Runs `call` on a thread of its own: false when it has not returned within
// `limitMs`, after `unblock` freed it (the old store waited for ever).
bool ReturnsWithin(int limitMs, const std::function<void()>& call, const std::function<void()>& unblock)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread t([&] {
        call();
        done.set_value();
    });
    const bool ok = finished.wait_for(std::chrono::milliseconds(limitMs)) == std::future_status::ready;
    if (!ok)
        unblock();
    t.join();
    return ok;
}

// Counts the replacements of korvant.ini (renames onto its name) in the home.
class ReplacementCounter {
public:
    explicit ReplacementCounter(const QString& folder)
    {
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), IN_MOVED_TO);
    }
    ~ReplacementCounter() { ::close(m_fd); }
    int Count()
    {
        alignas(inotify_event) char buf[65536];
        for (;;) {
            const ssize_t n = ::read(m_fd, buf, sizeof buf);
            if (n <= 0)
                return m_count;
            for (ssize_t i = 0; i < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buf + i);
                if (e->len && QByteArray(e->name) == "korvant.ini")
                    ++m_count;
                i += ssize_t(sizeof(inotify_event)) + e->len;
            }
        }
    }

private:
    int m_fd = -1;
    int m_count = 0;
};

class SettingsFileSafety : public HomeTest {
protected:
    void SetUp() override { ASSERT_TRUE(ProtocolStart(home.file("korvant.PRO"), "test")); }
    void TearDown() override
    {
        Release();
        ProtocolStart(QString(), QString());
    }
    // Holds the writers' lock as another program would.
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
    static int32_t ReadInt(int code)
    {
        int32_t v = -12345;
        RegistryRead(code, &v);
        return v;
    }
    int m_lock = -1;
};
} // namespace

// A pipe in the file's place: the old store blocked in open() for ever.
TEST_F(SettingsFileSafety, PipeIsNeitherOpenedForReadingNorReplaced)
{
    const QByteArray fifo = QFile::encodeName(SettingsFilePath());
    ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
    int32_t width = 640;
    bool read = true, written = true;
    const bool returned = ReturnsWithin(
        kEventLimitMs,
        [&] {
            read = RegistryRead(REG_MAIN_WIDTH, &width);
            written = RegistryWrite(REG_MAIN_WIDTH, 800);
        },
        [&] { ::close(::open(fifo.constData(), O_WRONLY | O_NONBLOCK)); });
    ASSERT_TRUE(returned) << "a read of the settings waited on the pipe";
    EXPECT_FALSE(read);
    EXPECT_EQ(width, 640);
    EXPECT_FALSE(written) << "the caller learns that the value is not stored";
    EXPECT_EQ(ReadInt(REG_MAIN_WIDTH), 800) << "kept in memory for the rest of the run";
    EXPECT_FALSE(FlushSettings(1000));
    struct stat st {};
    ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "left as it was";
    EXPECT_EQ(Protocol().count(QStringLiteral("korvant.ini is a pipe, not a settings file")), 1)
        << "said once, not at every look";
}

// A file past the bound (a link to a device, a runaway writer) is not read;
// what is stored meanwhile is written once the file is fit again.
TEST_F(SettingsFileSafety, FileTooLargeIsNotReadAndKeptValuesFollowLater)
{
    {
        QFile big(SettingsFilePath());
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write("[Korvant]\nMainWidth=5\n");
        ASSERT_TRUE(big.resize(kSettingsFileMaxBytes + 1));
    }
    int32_t width = 640;
    EXPECT_FALSE(RegistryRead(REG_MAIN_WIDTH, &width));
    EXPECT_EQ(width, 640);
    EXPECT_FALSE(RegistryWrite(REG_MAIN_HEIGHT, 480));
    EXPECT_EQ(ReadInt(REG_MAIN_HEIGHT), 480);
    EXPECT_FALSE(FlushSettings(1000));
    EXPECT_EQ(QFileInfo(SettingsFilePath()).size(), kSettingsFileMaxBytes + 1) << "not replaced by less";
    EXPECT_TRUE(Protocol().contains(QStringLiteral("korvant.ini is too large")));

    QString error;
    ASSERT_TRUE(ReplaceSettingsFile(SettingsFilePath(), "[Korvant]\nMainWidth=700\n", &error)) << error.toStdString();
    EXPECT_EQ(ReadInt(REG_MAIN_WIDTH), 700);
    ASSERT_TRUE(FlushSettings(kEventLimitMs));
    const QByteArray file = ReadWholeFile(SettingsFilePath());
    EXPECT_TRUE(file.contains("\nMainHeight=480\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nMainWidth=700\n"));
}

// Another program holds the lock: the caller goes on at once and sees its own
// values; they wait, are said to wait, and reach the file in one replacement
// when the lock is free. The old store waited in flock() for as long.
TEST_F(SettingsFileSafety, HeldLockDelaysTheWriteButNeverTheCaller)
{
    ASSERT_TRUE(RegistryWrite(REG_MAIN_WIDTH, 800));
    ASSERT_TRUE(FlushSettings());
    ReplacementCounter replacements(home.path());
    HoldLock();
    bool stored = false;
    const bool returned = ReturnsWithin(
        kEventLimitMs,
        [&] {
            stored = RegistryWrite(REG_STATE, 7);
            for (int i = 1; i <= 200; ++i)
                RegistryWrite(REG_POS_X, i);
            RegistryWrite(REG_MAIN_LEFT, 33);
        },
        [&] { Release(); });
    ASSERT_TRUE(returned) << "a write waited for the lock";
    EXPECT_TRUE(stored);
    EXPECT_EQ(ReadInt(REG_STATE), 7);
    QString position;
    EXPECT_TRUE(RegistryStoredText(REG_POS_X, &position));
    EXPECT_EQ(position, QStringLiteral("200")) << "read back at once";
    // The writer tried for the lock, gave up for now and said so: the reason
    // a flush gives is set together with the protocol line.
    const QString held = QStringLiteral("korvant.ini.lock is held by another program");
    QString why;
    EXPECT_TRUE(WaitUntil([&] { return !FlushSettings(10, &why) && why.contains(held); }, kEventLimitMs))
        << why.toStdString();
    EXPECT_FALSE(ReadWholeFile(SettingsFilePath()).contains("State=")) << "nothing written under the lock";
    EXPECT_TRUE(Protocol().contains(held));

    Release();
    ASSERT_TRUE(FlushSettings(kEventLimitMs));
    const QByteArray file = ReadWholeFile(SettingsFilePath());
    EXPECT_TRUE(file.contains("\nState=7\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nPos_X=200\n"));
    EXPECT_TRUE(file.contains("\nMainLeft=33\n"));
    EXPECT_TRUE(file.contains("\nMainWidth=800\n"));
    EXPECT_EQ(replacements.Count(), 1) << "202 values, one replacement of the file";
    EXPECT_TRUE(Protocol().contains(QStringLiteral("korvant.ini written again")));
}

// A command another program wrote after this one set its answer is not written
// over by that answer: the other program's write is the later one.
TEST_F(SettingsFileSafety, LaterForeignCommandWinsOverAnAnswerStillToBeWritten)
{
    ASSERT_TRUE(RegistryWrite(REG_MAIN_WIDTH, 800));
    ASSERT_TRUE(FlushSettings());
    HoldLock();
    const bool returned = ReturnsWithin(kEventLimitMs, [] { RegistryWrite(REG_COMMAND, 2); }, [&] { Release(); });
    ASSERT_TRUE(returned) << "the answer waited for the lock";
    EXPECT_EQ(ReadInt(REG_COMMAND), 2);
    // The other program, holding the lock, replaces the file with its command.
    const QString temp = SettingsFilePath() + ".Tmp123";
    WriteWholeFile(temp, "[Korvant]\nMainWidth=800\nStat=5\nCommand=5\n");
    ASSERT_EQ(::rename(QFile::encodeName(temp).constData(), QFile::encodeName(SettingsFilePath()).constData()), 0);
    Release();
    ASSERT_TRUE(FlushSettings(kEventLimitMs));
    EXPECT_EQ(ReadInt(REG_COMMAND), 5);
    const QByteArray file = ReadWholeFile(SettingsFilePath());
    EXPECT_TRUE(file.contains("\nStat=5\n")) << file.constData();
    EXPECT_TRUE(file.contains("\nCommand=5\n"));
}

// Only this store's own temporary files, by their exact name form and their
// owner-only rights, and only when no writer is under way (one holds the lock from making one to renaming it).
TEST_F(SettingsFileSafety, LeftoverTemporariesAreRemovedUnderTheLock)
{
    const QStringList ours = {"korvant.ini.Ab12Cd", "korvant.ini.ZZZZZZ"};
    const QStringList others = {"korvant.ini.Ab12C", "korvant.ini.Ab12Cde", "korvant.ini.lock", "korvant.ini.Ab-2Cd",
                                "other.ini.Ab12Cd", "korvant.ini.1st"};
    for (const QString& name : ours + others) {
        WriteWholeFile(home.file(name), "x\n");
        QFile::setPermissions(home.file(name), QFile::ReadOwner | QFile::WriteOwner);
    }
    // A copy the user made, with the rights of an ordinary file.
    WriteWholeFile(home.file("korvant.ini.backup"), "x\n");
    QFile::setPermissions(home.file("korvant.ini.backup"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    ASSERT_TRUE(QDir(home.path()).mkdir("korvant.ini.Folder"));

    HoldLock();
    EXPECT_TRUE(RemoveStaleSettingsTemporaries(300).isEmpty()) << "a writer may be under way";
    for (const QString& name : ours)
        EXPECT_TRUE(QFile::exists(home.file(name))) << name.toStdString();
    Release();

    QStringList removed = RemoveStaleSettingsTemporaries(kEventLimitMs);
    removed.sort();
    EXPECT_EQ(removed, ours);
    for (const QString& name : ours)
        EXPECT_FALSE(QFile::exists(home.file(name))) << name.toStdString();
    for (const QString& name : others)
        EXPECT_TRUE(QFile::exists(home.file(name))) << name.toStdString();
    EXPECT_TRUE(QFileInfo(home.file("korvant.ini.Folder")).isDir());
    EXPECT_TRUE(QFile::exists(home.file("korvant.ini.backup")));
}
