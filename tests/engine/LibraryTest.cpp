// libdralbex.so loaded at run time and driven through its seven exports only.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <string>
#include <thread>

#include "EngineHarness.h"
#include "TestHome.h"
#include "Engine.h"

namespace {

// Loads the built library with dlopen, looks up its functions by name and talks to it as a foreign
// host would. Each test first enters a temporary current folder and points the home variable at a
// second one, then loads, opens, exchanges lines, closes and unloads. The folder and the variable
// belong to the whole process, so two guard objects put them back when the test ends. The library
// handle has no such guard: the test has to close the engine and call dlclose itself.
struct Library {
    void* handle = nullptr;
    bool (*open)() = nullptr;
    bool (*close)() = nullptr;
    bool (*putc)(char) = nullptr;
    bool (*puts)(const char*) = nullptr;
    char (*getc)() = nullptr;
    int (*avail)() = nullptr;
    int (*loop)() = nullptr;

    // The pointer type comes from the member passed in, and dlsym cannot check it, so the
    // declarations above must match the exported functions. A missing name is reported but does
    // not stop the test; callers assert the pointers before using them.
    template <typename F>
    void Bind(F*& f, const char* name)
    {
        f = reinterpret_cast<F*>(dlsym(handle, name));
        EXPECT_NE(f, nullptr) << name;
    }

    std::string ReceiveFor(int ms) { return CollectReplies(ms, avail, getc); }
    // The answer to what was written: waits for as many bytes as `expected`
    // holds (a busy machine may take seconds to start the engine's thread),
    // then briefly for anything more, which the comparison would show.
    std::string ReceiveAnswer(const std::string& expected)
    {
        std::string got;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (got.size() < expected.size() && std::chrono::steady_clock::now() < until) {
            // getc gives 0 when nothing is waiting, so avail is asked first; otherwise zero bytes
            // would be mixed into the answer.
            if (avail())
                got += getc();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return got + ReceiveFor(50);
    }
};

class LibraryInFolder {
public:
    explicit LibraryInFolder(const QString& dir) : m_old(get_current_dir_name())
    {
        EXPECT_EQ(chdir(dir.toLocal8Bit().constData()), 0);
    }
    // Guards are declared after the temporary folders and so destroyed before them: the process
    // has left the folder by the time it is removed.
    ~LibraryInFolder()
    {
        EXPECT_EQ(chdir(m_old), 0);
        // get_current_dir_name allocates its result with malloc, and the caller has to free it.
        free(m_old);
    }

private:
    char* m_old;
};

// The library reads its folder from the environment: the host's home folder.
class HomeVariable {
public:
    explicit HomeVariable(const QString& dir) : m_old(qgetenv("KORVANT_HOME")), m_had(qEnvironmentVariableIsSet("KORVANT_HOME"))
    {
        qputenv("KORVANT_HOME", dir.toLocal8Bit());
    }
    ~HomeVariable()
    {
        if (m_had)
            qputenv("KORVANT_HOME", m_old);
        else
            qunsetenv("KORVANT_HOME");
    }

private:
    QByteArray m_old;
    // qgetenv returns an empty array both for an unset variable and for an empty one. This flag
    // tells them apart, so that an unset variable is removed again and not left behind empty.
    bool m_had;
};

void Load(Library& lib)
{
    const std::string path = (TestHome::buildDir() + "/lib/libdralbex.so").toStdString();
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a test. RTLD_LOCAL
    // keeps the library's names out of the lookup for libraries loaded later.
    lib.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // A fatal check leaves only this function, not the calling test, which is one more reason for
    // the tests to assert the pointers.
    ASSERT_NE(lib.handle, nullptr) << dlerror();
    lib.Bind(lib.open, "dx_comm_open");
    lib.Bind(lib.close, "dx_comm_close");
    lib.Bind(lib.putc, "dx_comm_putc");
    lib.Bind(lib.puts, "dx_comm_puts");
    lib.Bind(lib.getc, "dx_comm_getc");
    lib.Bind(lib.avail, "dx_comm_avail");
    lib.Bind(lib.loop, "dx_comm_loop");
}

QStringList LibraryFilesIn(const QString& dir) { return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot); }

} // namespace

TEST(DralbexLibrary, TalksThroughTheSevenExportsOnly)
{
    QTemporaryDir work, home;
    LibraryInFolder in(work.path());
    HomeVariable variable(home.path());
    Library lib;
    Load(lib);
    // These are mangled C++ names of engine functions; finding one would mean that the library
    // exports more than its C interface.
    for (const char* hidden : {"_Z11EngineCyclev", "_Z10EngineOpenv", "_Z11EngineErrori", "ProcessEngine().EngineParamTable"})
        EXPECT_EQ(dlsym(lib.handle, hidden), nullptr) << hidden << " must not be exported";
    ASSERT_TRUE(lib.open && lib.close && lib.putc && lib.puts && lib.getc && lib.avail && lib.loop);

    EXPECT_TRUE(lib.open());
    EXPECT_EQ(Printable(lib.ReceiveFor(500)), "") << "silent after the open";
    EXPECT_EQ(lib.getc(), 0);
    EXPECT_EQ(lib.loop(), 1);
    EXPECT_TRUE(lib.puts("@-\r"));
    EXPECT_TRUE(lib.putc('@'));
    EXPECT_TRUE(lib.putc('R'));
    EXPECT_TRUE(lib.putc('\r'));
    // One CR answers the line written whole and the other the line written character by character.
    EXPECT_EQ(Printable(lib.ReceiveAnswer("\r\r")), "<CR><CR>");
    EXPECT_TRUE(lib.close());
    EXPECT_TRUE(lib.open()) << "opens again after a close";
    EXPECT_TRUE(lib.puts("@-\r"));
    EXPECT_EQ(Printable(lib.ReceiveAnswer("\r")), "<CR>");
    EXPECT_TRUE(lib.close());
    // Unloading has to follow the close, because the engine's thread runs code that lies inside
    // the library.
    EXPECT_EQ(dlclose(lib.handle), 0);
}

TEST(DralbexLibrary, HostWithoutFolderNeverUsesTheCurrentFolder)
{
    // A parameter file planted in the current folder would switch the debug file
    // on and position-reached off; the library neither obeys it nor writes there.
    QTemporaryDir work, home;
    std::string planted = "DEBUG=1\nPS=0\n";
    while (planted.size() < 1900)
        planted += "* planted by someone else ------------------------------------------\n";
    QFile file(work.filePath("DRALBEX.SYS"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(planted.c_str());
    file.close();
    LibraryInFolder in(work.path());
    HomeVariable variable(home.path());
    Library lib;
    Load(lib);
    ASSERT_TRUE(lib.open && lib.close && lib.puts && lib.getc && lib.avail);
    lib.open();
    lib.puts("&C5\r");
    // The planted PS=0 would turn this answer into &C5,0.
    EXPECT_EQ(Printable(lib.ReceiveAnswer("&C5,1\r")), "&C5,1<CR>");
    lib.puts("@!3\r@=3\r@.\r@-\r");
    // The three dump commands answer nothing, so the single CR belongs to the @- at the end. Lines
    // are taken in order, so the dumps have been dealt with by then.
    EXPECT_EQ(Printable(lib.ReceiveAnswer("\r")), "<CR>");
    lib.close();
    EXPECT_EQ(dlclose(lib.handle), 0);
    // The folders are listed after the unload, so a file written while closing would show up too.
    // DEBUG=1 would have produced dralbex.deb.
    EXPECT_EQ(LibraryFilesIn(work.path()), QStringList{"DRALBEX.SYS"});
    EXPECT_TRUE(LibraryFilesIn(home.path()).contains("tavrix.tst"));
    EXPECT_FALSE(LibraryFilesIn(home.path()).contains("dralbex.deb"));
}
