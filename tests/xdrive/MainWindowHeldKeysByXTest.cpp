// Keys held in the built program's main window, on a display of its own
// (Xvfb, a window manager, the server's key repeat on), pressed through the
// XTest extension: the numeric keypad's NumLock is its prefix only while it
// is held, so the order of the key-downs and key-ups decides what Backspace
// does.
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <memory>

#include "KorvantProcess.h"
#include "TestHome.h"
#include "XSession.h"

namespace {

constexpr int kKeypadStartMs = 180000;
constexpr int kKeypadWaitMs = 60000;
constexpr int kKeypadIdle = 0;
constexpr int kKeypadHoming = 3;
const char kHomingByKeypad[] = "(Numeric Keypad - Main- 8Referenz fahren)";

class MainWindowHeldKeysByXTest : public ::testing::Test {
protected:
    TestHome home{true};
    XSession x;
    std::unique_ptr<KorvantProcess> program;
    unsigned long mainWindow = 0;

    void SetUp() override
    {
        QString why;
        if (!x.Start(&why))
            GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(x.SetKeyRepeat(660, 25)) << "the server's key repeat";
    }

    void TearDown() override
    {
        if (Alive())
            Quit();
    }

    // The shipped template with the numeric keypad and the remote values on.
    void StartProgram()
    {
        WriteParameterFile(home, "korvant.KVI", {{"REGCONTROL", "1"}, {"USBKEYPAD", "3"}});
        qputenv("DISPLAY", x.Name().toLatin1());
        program = std::make_unique<KorvantProcess>(QStringList{QStringLiteral("pro")}, QStringLiteral("xcb"));
        ASSERT_TRUE(program->waitForStarted());
        ASSERT_TRUE(WaitUntil([&] { return StatusNumber("ErrorNo") == 9 || !Alive(); }, kKeypadStartMs))
            << "no start-up error 9\n" << ProtocolTail(home);
        ASSERT_TRUE(Alive());
        SetRemoteValue("ErrorQuit", "1");
        ASSERT_TRUE(WaitUntil([&] {
            return (StatusNumber("State") == kKeypadIdle && StatusNumber("ErrorNo") == 0 &&
                    StatusNumber("MachineReady") == 1) || !Alive();
        }, kKeypadStartMs)) << ProtocolTail(home);
        ASSERT_TRUE(Alive());
        ASSERT_TRUE(WaitUntil([&] { return (mainWindow = x.FocusWindow()) > 1; }, kKeypadWaitMs));
    }

    bool Alive() const { return program && program->state() == QProcess::Running; }

    void Quit()
    {
        program->terminate();
        if (!program->waitForFinished(60000)) {
            program->kill();
            program->waitForFinished(10000);
        }
    }

    // The program's lines, whole once it has ended.
    QStringList QuitAndReadLog()
    {
        Quit();
        return ProtocolLogTexts(home.file("korvant.PRO"));
    }

    // Watches the exported state for `ms`: true when it showed `state`.
    bool StateSeenWithin(int state, int ms)
    {
        return WaitUntil([&] { return StatusNumber("State") == state || !Alive(); }, ms) &&
               StatusNumber("State") == state;
    }
};

// NumLock held, Backspace: the machine homes. NumLock let go first: the same
// Backspace is the start, which there is no job for.
TEST_F(MainWindowHeldKeysByXTest, BackspaceHomesOnlyWhileNumLockIsHeld)
{
    StartProgram();
    x.KeyDown(XK_Num_Lock);
    QTest::qWait(30);
    x.KeyDown(XK_BackSpace);
    QTest::qWait(30);
    x.KeyUp(XK_BackSpace);
    QTest::qWait(30);
    x.KeyUp(XK_Num_Lock);
    ASSERT_TRUE(StateSeenWithin(kKeypadHoming, kKeypadWaitMs)) << ProtocolTail(home);
    ASSERT_TRUE(WaitUntil([&] { return StatusNumber("State") == kKeypadIdle || !Alive(); }, kKeypadStartMs))
        << ProtocolTail(home);
    ASSERT_TRUE(Alive());
    ASSERT_TRUE(WaitUntil([&] { return x.FocusWindow() == mainWindow; }, kKeypadWaitMs));

    x.KeyDown(XK_Num_Lock);
    QTest::qWait(30);
    x.KeyUp(XK_Num_Lock);
    QTest::qWait(30);
    x.Tap(XK_BackSpace);
    EXPECT_FALSE(StateSeenWithin(kKeypadHoming, 3000)) << "the prefix ended with NumLock's release";

    const QStringList log = QuitAndReadLog();
    EXPECT_EQ(log.count(QLatin1String(kHomingByKeypad)), 1) << ProtocolTail(home);
    EXPECT_EQ(log.count(QStringLiteral("(Numeric Keypad - Main- 144Shift bzw. Numlock gedrückt)")), 2);
}

} // namespace
