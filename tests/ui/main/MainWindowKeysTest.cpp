// Keys, display timers and the machine-state panel on the real main window
// against the built-in engine.
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <QToolButton>

#include "FahrMeldung.h"
#include "KeyState.h"
#include "MachineStatusPanel.h"
#include "MainWindowFixture.h"
#include "Texts.h"
#include "files/KeypadKeys.h"
#include "link/LinkState.h"
#include "link/WelcomeForm.h"
#include "link/WelcomeScreen.h"
#include "sequences/Homing.h"
#include "sequences/MoveToPosition.h"
#include "ui/manual/ManualMode.h"
#include "ui/main/MainWindowInput.h"
#include "link/MachineStatus.h"

namespace {

class MainWindowKeys : public MainWindowTest {
protected:
    void OpenReady()
    {
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        form->activateWindow();
        active = QTest::qWaitForWindowActive(form, 2000);
    }

    // A key as the platform delivers it to the window.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyPress(form->windowHandle(), key, modifiers);
    }
    void Release(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyRelease(form->windowHandle(), key, modifiers);
    }
    void Click(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        Press(key, modifiers);
        Release(key, modifiers);
    }

    // Where the platform delivers the window's keys.
    QWidget* Receiver() const { return form->focusWidget() ? form->focusWidget() : form; }

    TMainWindowInput* Input() const { return form->findChild<TMainWindowInput*>(); }

    int CountLines(const QString& text)
    {
        return ProtocolTexts().count(QLatin1Char('(') + text + QLatin1Char(')'));
    }

    // Windows for which `keep` holds stay open, the program running underneath,
    // until the program closes them; every other box is answered OK at once.
    void KeepOpenUntilClosed(std::function<bool(OperatorBox*)> keep)
    {
        boxes.onAsk = [this, keep](OperatorRequest& box) {
            if (!keep(box.box))
                return OPERATOR_OK;
            ++keptOpen;
            return OPERATOR_NONE;
        };
        boxes.pump = [this] {
            ++pumps;
            QApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::msleep(1);
        };
        boxes.maxPumps = kMaxPumps;
    }

    static constexpr int kMaxPumps = 30000;
    bool active = false;
    int keptOpen = 0;
    int pumps = 0;
};

// The keypad stage takes a key before the window's own handlers; its log line
// is the keypad's prefix, the key code and the action.
TEST_F(MainWindowKeys, KeypadKeysAreTakenWithTheirLogLine)
{
    OpenReady();
    // The commands the keys reach refuse after their own log line.
    LinkMachineStatus().guardHoodOpen = true;
    struct Case {
        int kind;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* line;  // nullptr: the keypad stage leaves the key
    };
    const Case cases[] = {
        {KEYPAD_TALDEX, Qt::Key_F3, Qt::NoModifier, "Taldex Keypad - Main- 114Job Starten"},
        {KEYPAD_TALDEX, Qt::Key_Shift, Qt::ShiftModifier, "Taldex Keypad - Main- 16Shift bzw. Numlock gedrückt"},
        {KEYPAD_BRANNOW, Qt::Key_NumLock, Qt::KeypadModifier,
         "Brannow Keypad - Main- 144Shift bzw. Numlock gedrückt"},
        {KEYPAD_NUMERIC, Qt::Key_Control, Qt::ControlModifier,
         "Numeric Keypad - Main- 17Shift bzw. Numlock gedrückt"},
        {KEYPAD_BRANNOW, Qt::Key_F3, Qt::NoModifier, nullptr},
        {0, Qt::Key_Shift, Qt::ShiftModifier, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "passed on");
        ParamTable[P_USBKEYPAD].value = c.kind;
        form->KeypadPrefix = false;
        const int before = ProtocolTexts().size();
        Click(c.key, c.modifiers);
        const QStringList added = ProtocolTexts().mid(before);
        if (c.line) {
            EXPECT_TRUE(added.contains(QStringLiteral("(%1)").arg(QString::fromUtf8(c.line))))
                << added.join('\n').toStdString();
        } else {
            for (const QString& line : added)
                EXPECT_FALSE(line.contains("Keypad - Main-")) << line.toStdString();
            EXPECT_FALSE(form->KeypadPrefix);
        }
    }
    LinkMachineStatus().guardHoodOpen = false;
}

TEST_F(MainWindowKeys, NumLockHeldOnTheNumericKeypadIsThePrefixUntilReleased)
{
    OpenReady();
    ParamTable[P_USBKEYPAD].value = KEYPAD_NUMERIC;
    SetDefaultKeypadKeys(KEYPAD_NUMERIC);
    Press(Qt::Key_NumLock, Qt::KeypadModifier);
    EXPECT_TRUE(form->KeypadPrefix);
    EXPECT_EQ(Input()->HeldKeys().count(144), 1u);
    Release(Qt::Key_NumLock, Qt::KeypadModifier);
    EXPECT_FALSE(form->KeypadPrefix);
    EXPECT_TRUE(Input()->HeldKeys().empty());
}

TEST_F(MainWindowKeys, KeysHeldWhenTheWindowLosesTheKeyboardAreReleased)
{
    OpenReady();
    if (!active)
        GTEST_SKIP() << "this platform does not activate windows";
    ParamTable[P_USBKEYPAD].value = KEYPAD_NUMERIC;
    SetDefaultKeypadKeys(KEYPAD_NUMERIC);
    Press(Qt::Key_NumLock, Qt::KeypadModifier);
    ASSERT_TRUE(form->KeypadPrefix);

    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 2000));
    EXPECT_FALSE(form->KeypadPrefix) << "NumLock's release goes to the other window";
    EXPECT_TRUE(Input()->HeldKeys().empty());
}

TEST_F(MainWindowKeys, AHeldKeypadKeyActsOnce)
{
    OpenReady();
    ParamTable[P_USBKEYPAD].value = KEYPAD_TALDEX;
    const QString line = QStringLiteral("Taldex Keypad - Main- 16Shift bzw. Numlock gedrückt");
    for (bool repeat : {false, true, true}) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier, QString(), repeat);
        QApplication::sendEvent(Receiver(), &press);
        EXPECT_TRUE(press.isAccepted());
    }
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    QApplication::sendEvent(Receiver(), &release);
    EXPECT_EQ(CountLines(line), 1);
}

TEST_F(MainWindowKeys, CtrlNSetsTheWorkZeroAtTheMachinePosition)
{
    OpenReady();
    ParamTable[P_USBKEYPAD].value = 0;
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE; }));
    Click(Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(Param(P_UX), GetAxisPosition(0));
    const QString logged = QStringLiteral("(Param %1 ").arg(P_UX, 3);
    const QStringList log = ProtocolTexts();
    EXPECT_TRUE(std::any_of(log.cbegin(), log.cend(),
                            [&](const QString& line) { return line.startsWith(logged); }))
        << "the change of the work zero is logged";
}

TEST_F(MainWindowKeys, TheMenuShortcutKeyNamesTheStartInTheLog)
{
    OpenReady();
    if (!active)
        GTEST_SKIP() << "menu shortcuts need the active window";
    ParamTable[P_USBKEYPAD].value = 0;
    // Homing (F8) with the guard hood open refuses after its log line.
    form->Referenz1->setEnabled(true);
    LinkMachineStatus().guardHoodOpen = true;
    Click(Qt::Key_F8);
    LinkMachineStatus().guardHoodOpen = false;
    EXPECT_EQ(CountLines(QStringLiteral("Referenzfahrt F8")), 1);
    EXPECT_EQ(TheMainWindowFlags().lastShortCutKey, 0) << "the command consumed the record";
    form->Referenz1->trigger();
    EXPECT_EQ(CountLines(QStringLiteral("Referenzfahrt Menu/Speedbutton")), 1);
}

// F1 in the main window opens its help page once: the window sees the key
// before the control that holds the focus, and both know F1.
TEST_F(MainWindowKeys, F1OpensTheHelpOnce)
{
    OpenReady();
    ParamTable[P_USBKEYPAD].value = 0;
    QStringList opened;
    TestViews().on.ShellOpen = [&](const QString& path) {
        opened << QFileInfo(path).fileName();
        return true;
    };
    QDir().mkpath(TheStartup().helpDir);
    QDir().mkpath(TheStartup().programDir);
    const QString page = TheStartup().helpDir + QStringLiteral("10200.pdf");
    const QString manual = TheStartup().programDir + QStringLiteral("Korvant.pdf");
    struct Case {
        bool page, manual;
        QStringList opened;
        std::vector<int> boxes;
    };
    const Case cases[] = {
        {true, true, {"10200.pdf"}, {}},
        {false, true, {"Korvant.pdf"}, {}},
        {false, false, {}, {17}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.page << " manual " << c.manual);
        QFile::remove(page);
        QFile::remove(manual);
        if (c.page)
            WriteWholeFile(page, "%PDF-1.4\n%%EOF\n");
        if (c.manual)
            WriteWholeFile(manual, "%PDF-1.4\n%%EOF\n");
        opened.clear();
        boxes.asked.clear();
        Click(Qt::Key_F1);
        EXPECT_EQ(opened, c.opened);
        std::vector<int> asked;
        for (const OperatorRequest& box : boxes.asked)
            asked.push_back(box.number);
        EXPECT_EQ(asked, c.boxes);
    }
    TestViews().on.ShellOpen = nullptr;
}

// --- display timers ---------------------------------------------------------------

TEST_F(MainWindowKeys, TheWelcomeScreenShowsAndClosesAndTheCheckCompletes)
{
    QImage picture(300, 200, QImage::Format_RGB32);
    picture.fill(Qt::darkBlue);
    ASSERT_TRUE(picture.save(home.file("WINLOGO.BMP"), "BMP"));
    Open();
    // Shown without a loop of its own: the program runs on while it is up.
    ASSERT_TRUE(RunUntil([] { return Welcome().form && Welcome().form->IsShown(); }, 30000));
    EXPECT_FALSE(CheckOver()) << "the check keeps the picture up five seconds";
    // A click on the picture ends those five seconds.
    ExpireWelcomeScreen();
    ASSERT_TRUE(RunUntil([] { return CheckOver(); }, 30000));
    EXPECT_EQ(Welcome().form, nullptr) << "the check closed the picture";
    EXPECT_EQ(Sequencer().startupWindowPending, 0);
    EXPECT_FALSE(TheConnectionStatus().linkOffline);
}

// The sequences only create their windows; the window's display timer shows
// them, the program running underneath, and the sequences end them.
TEST_F(MainWindowKeys, HomingAndParkMoveWindowsShowAndClose)
{
    OpenReady();
    ASSERT_FALSE(TheConnectionStatus().linkOffline);
    // Plain functions rather than member pointers: GCC's sanitizer build
    // miscompiles a call through a base-class member pointer on a pointer to
    // the derived window.
    struct Case {
        void (*command)(TKorvant* window);
        TFahrMeldung** window;
        bool* pending;
        int mode;
    };
    const Case cases[] = {
        {[](TKorvant* w) { w->Referenz1Click(SENDER_MENU); }, &TheMessageWindows().fahrMeldung, &TheHoming().messagePending,
         MODE_HOMING},
        {[](TKorvant* w) { w->Parken1Click(SENDER_MENU); }, &ThePosfahr().meldung, &ThePosfahr().messagePending,
         MODE_MOVE_TO_POSITION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        keptOpen = pumps = 0;
        KeepOpenUntilClosed([&c](OperatorBox* box) { return box && box == *c.window; });
        c.command(form);
        ASSERT_EQ(TheModes().currentMode, c.mode);
        ASSERT_TRUE(RunUntil([&] { return keptOpen == 1 && TheModes().currentMode == MODE_IDLE; }, 30000));
        EXPECT_LT(pumps, kMaxPumps) << "the sequence closed its window";
        EXPECT_TRUE(RunUntil([&] { return *c.window == nullptr && !*c.pending; }));
    }
}

// --- machine-state panel -------------------------------------------------------------

TEST_F(MainWindowKeys, DrivesNotReadyPaintTheMachinePanelRedUntilTheyAreReady)
{
    OpenReady();
    ShippedTexts texts;
    ASSERT_FALSE(GetText(6, 28).isEmpty() || GetText(6, 29).isEmpty());
    QLabel* panel = form->StatusPanels[2];
    panel->resize(200, 20);
    LinkMachineStatus().drivesNotReady = true;
    ShowMachineBusy(1);
    EXPECT_TRUE(MachinePanelOwnerDrawn(form));
    EXPECT_FALSE(TheConnectionStatus().machineBusy);
    const QImage drawn = panel->grab().toImage();
    EXPECT_EQ(QColor(drawn.pixel(2, 2)), QColor(255, 0, 0));
    EXPECT_EQ(QColor(drawn.pixel(drawn.width() - 3, drawn.height() - 3)), QColor(255, 0, 0));

    // The drives come back: the next paint shows plain text again.
    LinkMachineStatus().drivesNotReady = false;
    TheConnectionStatus().machineBusy = true;
    panel->grab();
    EXPECT_FALSE(MachinePanelOwnerDrawn(form));
    EXPECT_EQ(panel->text(), GetText(6, 29));
    ShowMachineBusy(0);
    EXPECT_EQ(panel->text(), GetText(6, 28));
    EXPECT_NE(QColor(panel->grab().toImage().pixel(2, 2)), QColor(255, 0, 0));
}

TEST_F(MainWindowKeys, ClosingPutsTheArrowBack)
{
    OpenReady();
    form->PanelOpenGl->setCursor(Qt::CrossCursor);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    form->FormClose();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form->PanelOpenGl->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(form->cursor().shape(), Qt::ArrowCursor);
}

} // namespace
