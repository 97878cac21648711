// Open and close of the library's engine from a second thread while the GUI
// thread opens and closes it too: they take turns, and the one that waits on the
// GUI thread still makes the other's windows, so neither waits for ever.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <atomic>
#include <thread>

#include "EngineChannel.h"
#include "EngineCore.h"
#include "LogWindow.h"
#include "Mainform.h"
#include "Registry.h"
#include "TestHome.h"
#include "Tinfo.h"

TEST(LibrarySession, OpenAndCloseFromAnotherThreadBesideTheGuiThread)
{
#if defined(__SANITIZE_THREAD__)
    // The windows are made through Qt's blocking hand-over to the GUI thread,
    // whose order the thread checker cannot see in an uninstrumented Qt. The
    // host without Qt (tests/library/headless) is checked for this instead.
    GTEST_SKIP() << "Qt's hand-over between threads is invisible to the thread checker";
#endif
    TestHome home;
    SetEngineWorkDir(home.path().toStdString());
    std::atomic<bool> done{false};
    std::thread other([&done] {
        for (int round = 0; round < 3; ++round) {
            dx_comm_open();
            dx_comm_puts("@M\r");
            dx_comm_close();
        }
        done.store(true);
    });
    for (int round = 0; round < 3; ++round) {
        dx_comm_open();
        QApplication::processEvents();
        dx_comm_close();
    }
    // The other thread's last steps may still need this thread.
    QElapsedTimer waited;
    waited.start();
    while (!done.load() && waited.elapsed() < 60000)
        QApplication::processEvents();
    ASSERT_TRUE(done.load()) << "the other thread's open or close never ended";
    other.join();
    EXPECT_EQ(dralbex::Mainform(), nullptr) << "the last close took the log window";
    EXPECT_EQ(EngineInfoPanel(), nullptr) << "and the panel";
    // One more session on the GUI thread alone works as ever.
    dx_comm_open();
    EXPECT_NE(dralbex::Mainform(), nullptr);
    dx_comm_close();
    SetEngineWorkDir("");
}
