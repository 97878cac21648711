// Starts the built program as a process against the test's home folder.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "Registry.h"
#include "SettingsFile.h"
#include "TestHome.h"

namespace {

QString ProgramBinary() { return TestHome::buildDir() + "/bin/korvant"; }

class Program : public QProcess {
public:
    explicit Program(const QStringList& args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        setProcessEnvironment(env);
        setProcessChannelMode(QProcess::ForwardedErrorChannel);
        start(ProgramBinary(), args);
    }
    ~Program() override
    {
        if (state() != QProcess::NotRunning) {
            kill();
            waitForFinished(5000);
        }
    }
    // Asks the program to end as a window manager would and waits for it.
    void Quit()
    {
        terminate();
        ASSERT_TRUE(waitForFinished(20000));
    }
};

class StartupProcess : public HomeTest {
protected:
    // A text value of the settings store as the running program left it.
    static QString StoredText(const char* name)
    {
        const SettingsDocument doc = SettingsDocument::Parse(ReadWholeFile(SettingsFilePath()));
        const QString* value = doc.Value(kSettingsMainGroup, QString::fromLatin1(name));
        return value ? *value : QString();
    }
};

TEST_F(StartupProcess, ProtocolSwitchWritesTheHeaderAndRotatesTheOldLog)
{
    const QString pro = home.file("korvant.PRO");
    WriteWholeFile(pro, "previous run\n");
    Program program({"pro"});
    ASSERT_TRUE(program.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return ReadWholeFile(pro).startsWith("--- xxxxxxx --- "); }));
    EXPECT_EQ(ReadWholeFile(pro + "1"), "previous run\n");
    program.Quit();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QByteArray log = ReadWholeFile(pro);
    EXPECT_TRUE(log.contains("(First Instance)")) << log.constData();
    EXPECT_TRUE(log.contains("(Clear Protocol Buffer)")) << "flushed at the end";
    EXPECT_FALSE(QFile::exists(home.file("Korvant3.lock"))) << "lock released";
}

// The running program takes the hand-over: it loads the job and empties NewFile.
TEST_F(StartupProcess, SecondInstanceHandsItsFileOverAndExitsWithZero)
{
    // Started minimised, the program takes NewFile also while it is not the
    // active application.
    Program first({"-m"});
    ASSERT_TRUE(first.waitForStarted());
    ASSERT_TRUE(WaitUntil([&] { return StoredText("NewFile") == "nul"; }));
    const QString job =
        QFileInfo(TestHome::samplesDir() + "/gcode/lcnc_random_lines_0.001in.ngc").absoluteFilePath();
    Program second({job});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // The running program takes it as soon as no box of the start-up check is
    // open; until then it waits in NewFile.
    EXPECT_TRUE(WaitUntil([&] {
        return StoredText("NewFile") == job || StoredText("CurrentNCFile") == job;
    })) << ReadWholeFile(SettingsFilePath()).constData();
    first.Quit();
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_EQ(StoredText("State"), "999");
    EXPECT_EQ(StoredText("IsLive"), "0");
    EXPECT_FALSE(StoredText("MainLeft").isEmpty());
}

} // namespace
