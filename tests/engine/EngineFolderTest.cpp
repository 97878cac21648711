// The engine reads and writes its files only in the folder its host gives it, or
// in the default folder; never in the current folder, whatever is planted there.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QTemporaryDir>
#include <cstdlib>
#include <optional>
#include <string>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "EngineHarness.h"
#include "EngineParams.h"

namespace {

// Runs the block in another current folder.
class InFolder {
public:
    // The old folder is read in the initializer, before the body changes it. A failed change is
    // reported and the test goes on.
    explicit InFolder(const QString& dir) : m_old(QDir::currentPath()) { EXPECT_TRUE(QDir::setCurrent(dir)); }
    // Declared after the QTemporaryDir it enters, the object is destroyed first, so the process
    // has left that folder before it is removed.
    ~InFolder() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

// Sets or unsets an environment variable for the block.
class EnvValue {
public:
    // A null value removes the variable, while an empty string leaves it set but empty; the
    // default folder test uses both.
    EnvValue(const char* name, const char* value) : m_name(name)
    {
        // Copied into a string, because the pointer from getenv may no longer be valid after
        // setenv or unsetenv.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~EnvValue()
    {
        // Without an old value the variable did not exist, so it is removed again rather than left
        // empty.
        if (m_old)
            setenv(m_name, m_old->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

QStringList FilesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot); }

void WriteFile(const QString& path, const std::string& text)
{
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(text.c_str(), f);
    std::fclose(f);
}

// A parameter file that switches the debug file on and position-reached off.
std::string PlantedParameterFile()
{
    std::string text = "DEBUG=1\nPS=0\n";
    // Longer than the engine's minimum of 1,799 bytes: a shorter file would be refused for its
    // length, and the test would pass without proving anything.
    while (text.size() < 1900)
        text += "* planted by someone else ------------------------------------------\n";
    return text;
}

const char* const DUMPS = "@!3\r@=3\r@.\r@-\r";

} // namespace

TEST(EngineFolder, DumpAndDebugFilesGoToTheEngineFolder)
{
    QTemporaryDir current;
    InFolder in(current.path());
    {
        // The files are read inside this block because the harness removes its folder at the end.
        // The current folder is listed after it, so files written on closing count too.
        EngineHarness engine({"DEBUG=1"});
        RunConversation(engine, {{DUMPS, "\r"}});
        EXPECT_FALSE(ReadWholeFileText(engine.File("tavrix.tst")).empty());
        EXPECT_FALSE(ReadWholeFileText(engine.File("dralbex.deb")).empty());
    }
    EXPECT_EQ(FilesIn(current.path()), QStringList());
}

TEST(EngineFolder, PlantedParameterFileInTheCurrentFolderIsNotObeyed)
{
    QTemporaryDir current, home;
    WriteFile(current.filePath("DRALBEX.SYS"), PlantedParameterFile());
    InFolder in(current.path());
    EnvValue env("KORVANT_HOME", home.path().toLocal8Bit().constData());
    SetEngineWorkDir("");   // a host that gives no folder
    ASSERT_TRUE(SetEngineClockDriven(true));
    dx_comm_open();
    dx_comm_puts("&C5\r");
    // The driven clock moves only while the test receives, so this call also makes the engine work
    // on the line.
    const std::string answer = ReceiveFromEngine(500);
    dx_comm_puts(DUMPS);
    const std::string dumped = ReceiveFromEngine(500);
    dx_comm_close();
    SetEngineClockDriven(false);
    EXPECT_EQ(Printable(answer), "&C5,1<CR>") << "the default PS, not the planted one";
    EXPECT_EQ(Printable(dumped), "<CR>");
    EXPECT_EQ(FilesIn(current.path()), QStringList{"DRALBEX.SYS"});
    // The dump in the home folder shows that the commands did write; the missing debug file shows
    // that the planted DEBUG=1 had no effect.
    EXPECT_TRUE(FilesIn(home.path()).contains("tavrix.tst"));
    EXPECT_FALSE(FilesIn(home.path()).contains("dralbex.deb"));
}

TEST(EngineFolder, DefaultFolderIsTheHomeNeverTheCurrentFolder)
{
    QTemporaryDir current, user;
    InFolder in(current.path());
    // Read back after the change, because on Unix currentPath() resolves symbolic links and can
    // differ from current.path().
    const std::string cwd = QDir::currentPath().toStdString();
    struct Case {
        const char* korvantHome;
        const char* home;
        std::string expected;
    };
    const Case cases[] = {
        {"/srv/korvant", "/home/x", "/srv/korvant"},
        {nullptr, "/home/x", "/home/x/.local/share/korvant"},
        {"", "/home/x", "/home/x/.local/share/korvant"},
        {"relative/home", "/home/x", cwd + "/relative/home"},
    };
    for (const Case& c : cases) {
        EnvValue korvant("KORVANT_HOME", c.korvantHome);
        EnvValue home("HOME", c.home);
        SetEngineWorkDir("");
        EXPECT_EQ(EngineFolder(), c.expected) << (c.korvantHome ? c.korvantHome : "(unset)");
        EXPECT_EQ(EnginePath("tavrix.tst"), c.expected + "/tavrix.tst");
    }
    // A folder the host gives wins over the environment and stays fixed when the
    // current folder changes.
    SetEngineWorkDir("given");
    const std::string given = cwd + "/given";
    {
        InFolder elsewhere(user.path());
        // A relative folder resolved only at this call would come out below user.path() instead.
        EXPECT_EQ(EngineFolder(), given);
    }
    SetEngineWorkDir("");
}

TEST(EngineFolder, OpenCreatesAMissingDefaultFolder)
{
    QTemporaryDir user;
    EnvValue korvant("KORVANT_HOME", nullptr);
    EnvValue home("HOME", user.path().toLocal8Bit().constData());
    SetEngineWorkDir("");
    // This test writes no parameter file, so values set by earlier tests are cleared here.
    RestoreEngineParamDefaults();
    ASSERT_TRUE(SetEngineClockDriven(true));
    dx_comm_open();
    dx_comm_puts("@.\r");
    ReceiveFromEngine(100);
    dx_comm_close();
    SetEngineClockDriven(false);
    const QString folder = user.filePath(".local/share/korvant");
    EXPECT_TRUE(QFileInfo(folder + "/tavrix.tst").isFile());
    // Only the read bits of group and others are masked out: mode 700 leaves none and passes, 755
    // leaves both and fails.
    EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
}
