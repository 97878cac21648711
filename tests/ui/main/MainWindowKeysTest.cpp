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
#include <QTimer>
#include <QToolButton>
#include <QWindow>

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
#include "ui/manual/ManuellPanel.h"
#include "sequences/manual/Manual.h"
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

// A menu key held down arrives as its press and then the window system's
// repeats; the command runs on the press only, not once more per repeat (a
// park move, a homing run each).
TEST_F(MainWindowKeys, AHeldMenuShortcutKeyRunsItsCommandOnce)
{
    OpenReady();
    if (!active)
        GTEST_SKIP() << "menu shortcuts need the active window";
    ParamTable[P_USBKEYPAD].value = 0;
    LinkMachineStatus().guardHoodOpen = true;  // each park refuses after its line
    QWindow* window = form->windowHandle();
    Press(Qt::Key_F9);
    for (int repeat = 0; repeat < 5; ++repeat) {
        QTest::simulateEvent(window, false, Qt::Key_F9, Qt::NoModifier, QString(), true);
        QTest::simulateEvent(window, true, Qt::Key_F9, Qt::NoModifier, QString(), true);
    }
    Release(Qt::Key_F9);
    LinkMachineStatus().guardHoodOpen = false;
    EXPECT_EQ(CountLines(QStringLiteral("Parken Button")), 1);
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

// Every command a keypad key reaches refuses harmlessly here (drives not
// ready, guard hood open), after the keypad's line: start and homing show box
// 214, park and XY zero box 12 after their own line; manual mode, which does
// not need the drives to open, shows its panel.
TEST_F(MainWindowKeys, KeypadKeysReachTheirCommands)
{
    OpenReady();
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE; }));
    ASSERT_FALSE(TheConnectionStatus().linkOffline);
    const int kDrives = 214, kHood = 12;
    struct Case {
        int kind;
        Qt::Key prefix;  // held (NumLock) or pressed before (Shift); Qt::Key_unknown: none
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool referenced, fourthAxis;
        std::vector<const char*> lines;  // the keypad's lines and the command's, in order
        std::vector<int> boxes;
        bool manual = false;  // opens manual mode
    };
    const auto none = Qt::Key_unknown;
    const auto pad = Qt::KeypadModifier;
    const Case cases[] = {
        {KEYPAD_BRANNOW, none, Qt::Key_E, Qt::NoModifier, true, false,
         {"Brannow Keypad - Main- 69Manuell Fenster öffnen"}, {}, true},
        {KEYPAD_NUMERIC, none, Qt::Key_E, Qt::NoModifier, true, false, {}, {}},
        {KEYPAD_TALDEX, none, Qt::Key_PageUp, Qt::NoModifier, true, false,
         {"Taldex Keypad - Main- 33Manuell Fenster öffnen"}, {}, true},
        {KEYPAD_NUMERIC, none, Qt::Key_7, pad, true, false, {"Numeric Keypad - Main- 103Manuell Fenster öffnen"}, {}, true},
        {KEYPAD_NUMERIC, none, Qt::Key_Home, pad, true, false, {"Numeric Keypad - Main- 36Manuell Fenster öffnen"}, {}, true},
        {KEYPAD_BRANNOW, none, Qt::Key_Plus, pad, true, false, {"Brannow Keypad - Main- 107Manuell Fenster öffnen"}, {}, true},
        {KEYPAD_TALDEX, none, Qt::Key_Minus, pad, true, false, {"Taldex Keypad - Main- 109Manuell Fenster öffnen"}, {}, true},
        {KEYPAD_TALDEX, none, Qt::Key_Z, Qt::NoModifier, true, false, {"Taldex Keypad - Main- 90Manuell Fenster öffnen"}, {}, true},
        // Insert and Delete are taken, and open manual mode only for a fourth axis.
        {KEYPAD_TALDEX, none, Qt::Key_Insert, Qt::NoModifier, true, false, {}, {}},
        {KEYPAD_TALDEX, none, Qt::Key_Insert, Qt::NoModifier, true, true,
         {"Taldex Keypad - Main- 45Manuell Fenster öffnen"}, {}, true},
        {KEYPAD_NUMERIC, none, Qt::Key_Delete, pad, true, true, {"Numeric Keypad - Main- 46Manuell Fenster öffnen"}, {}, true},
        // S homes an unreferenced machine, else it opens manual mode.
        {KEYPAD_BRANNOW, none, Qt::Key_S, Qt::NoModifier, false, false,
         {"Brannow Keypad - Main- 83Referenz fahren"}, {kDrives}},
        {KEYPAD_BRANNOW, none, Qt::Key_S, Qt::NoModifier, true, false,
         {"Brannow Keypad - Main- 83Manuell Fenster öffnen"}, {}, true},
        // N, numeric 5 and Clear go to the XY zero only after a prefix.
        {KEYPAD_TALDEX, none, Qt::Key_N, Qt::NoModifier, true, false, {}, {}},
        {KEYPAD_TALDEX, Qt::Key_Shift, Qt::Key_N, Qt::NoModifier, true, false,
         {"Taldex Keypad - Main- 78Nullpunkt XY - anfahren", "Nullpunkt-XY Button"}, {kHood}},
        {KEYPAD_NUMERIC, none, Qt::Key_5, pad, true, false, {}, {}},
        {KEYPAD_NUMERIC, Qt::Key_NumLock, Qt::Key_5, pad, true, false,
         {"Numeric Keypad - Main- 101Nullpunkt XY - anfahren", "Nullpunkt-XY Button"}, {kHood}},
        {KEYPAD_NUMERIC, Qt::Key_NumLock, Qt::Key_Clear, pad, true, false,
         {"Numeric Keypad - Main- 12Nullpunkt XY - anfahren", "Nullpunkt-XY Button"}, {kHood}},
        {KEYPAD_BRANNOW, none, Qt::Key_5, pad, true, false, {}, {}},
        // Backspace of the numeric keypad: homing after NumLock; the start only
        // while the start button is enabled (no job here).
        {KEYPAD_NUMERIC, Qt::Key_NumLock, Qt::Key_Backspace, Qt::NoModifier, true, false,
         {"Numeric Keypad - Main- 8Referenz fahren"}, {kDrives}},
        {KEYPAD_NUMERIC, none, Qt::Key_Backspace, Qt::NoModifier, true, false, {}, {}},
        // The stop keys stop nothing while the machine stands.
        {KEYPAD_NUMERIC, none, Qt::Key_Enter, pad, true, false, {}, {}},
        {KEYPAD_BRANNOW, none, Qt::Key_Space, Qt::NoModifier, true, false, {}, {}},
        // Without a keypad the keys are the window's own.
        {0, none, Qt::Key_PageUp, Qt::NoModifier, true, false, {}, {}},
        {2, none, Qt::Key_E, Qt::NoModifier, true, false, {}, {}},
    };
    LinkMachineStatus().drivesNotReady = true;
    LinkMachineStatus().guardHoodOpen = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " key " << QKeySequence(c.key).toString().toStdString()
                                        << " prefix " << (c.prefix != none) << " referenced " << c.referenced
                                        << " fourth axis " << c.fourthAxis);
        ParamTable[P_USBKEYPAD].value = c.kind;
        SetDefaultKeypadKeys(c.kind);
        TheMachineState().machineReferenced = c.referenced;
        TheMachineState().has4thAxis = c.fourthAxis;
        form->KeypadPrefix = false;
        // The window the keys go to is the active one again after a panel.
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form));
        if (c.prefix == Qt::Key_Shift)
            Click(Qt::Key_Shift, Qt::ShiftModifier);
        else if (c.prefix == Qt::Key_NumLock)
            Press(Qt::Key_NumLock, Qt::KeypadModifier);
        const int before = ProtocolTexts().size();
        boxes.asked.clear();
        // Manual mode shows its modal panel, whenever the main tick gets to
        // it: the operator leaves it by its End button once it is ready.
        bool manualShown = false;
        QTimer leave;
        QObject::connect(&leave, &QTimer::timeout, [&manualShown] {
            auto* panel = dynamic_cast<TManuellPanel*>(ManualPanelView());
            if (!panel || !panel->isVisible() || TheManual().state != MAN_READY)
                return;
            manualShown = true;
            QTest::mouseClick(panel->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        });
        leave.start(5);
        Click(c.key, c.modifiers);
        if (c.prefix == Qt::Key_NumLock)
            Release(Qt::Key_NumLock, Qt::KeypadModifier);
        if (c.manual) {
            EXPECT_TRUE(RunUntil([&] { return manualShown && TheModes().currentMode == MODE_IDLE; }));
        }
        leave.stop();

        QStringList lines;
        for (const QString& line : ProtocolTexts().mid(before))
            if (line.contains("Keypad - Main-") || line.contains("Button)") || line.contains("Referenzfahrt"))
                lines << line;
        QStringList expected;
        for (const char* line : c.lines)
            expected << QStringLiteral("(%1)").arg(QString::fromUtf8(line));
        EXPECT_EQ(lines, expected) << lines.join('\n').toStdString();
        std::vector<int> asked;
        for (const OperatorRequest& box : boxes.asked)
            asked.push_back(box.number);
        EXPECT_EQ(asked, c.boxes);
        EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    }
    LinkMachineStatus().drivesNotReady = false;
    LinkMachineStatus().guardHoodOpen = false;
    TheMachineState().has4thAxis = false;
}

// The codes the key tables speak are those of a PC keyboard: each key arrives
// with its code, held until released.
TEST_F(MainWindowKeys, KeysArriveWithTheirPcKeyboardCodes)
{
    OpenReady();
    ParamTable[P_USBKEYPAD].value = 0;
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        unsigned code;
    };
    const auto pad = Qt::KeypadModifier;
    const Case cases[] = {
        {Qt::Key_A, Qt::NoModifier, 65},        {Qt::Key_Q, Qt::NoModifier, 81},
        {Qt::Key_7, Qt::NoModifier, 55},        {Qt::Key_7, pad, 103},
        {Qt::Key_0, pad, 96},                   {Qt::Key_Asterisk, pad, 106},
        {Qt::Key_Plus, pad, 107},               {Qt::Key_Minus, pad, 109},
        {Qt::Key_Period, pad, 110},             {Qt::Key_Comma, pad, 110},
        {Qt::Key_Slash, pad, 111},              {Qt::Key_Enter, pad, 13},
        {Qt::Key_Home, pad, 36},                {Qt::Key_Clear, pad, 12},
        {Qt::Key_Insert, pad, 45},              {Qt::Key_Delete, pad, 46},
        {Qt::Key_PageUp, Qt::NoModifier, 33},   {Qt::Key_PageDown, Qt::NoModifier, 34},
        {Qt::Key_End, Qt::NoModifier, 35},      {Qt::Key_Left, Qt::NoModifier, 37},
        {Qt::Key_Down, Qt::NoModifier, 40},     {Qt::Key_Insert, Qt::NoModifier, 45},
        {Qt::Key_Backspace, Qt::NoModifier, 8}, {Qt::Key_Return, Qt::NoModifier, 13},
        {Qt::Key_Space, Qt::NoModifier, 32},    {Qt::Key_Pause, Qt::NoModifier, 19},
        {Qt::Key_CapsLock, Qt::NoModifier, 20}, {Qt::Key_ScrollLock, Qt::NoModifier, 145},
        {Qt::Key_Print, Qt::NoModifier, 44},    {Qt::Key_Super_L, Qt::NoModifier, 91},
        {Qt::Key_Super_R, Qt::NoModifier, 92},  {Qt::Key_Meta, Qt::NoModifier, 91},
        {Qt::Key_Menu, Qt::NoModifier, 93},     {Qt::Key_F12, Qt::NoModifier, 123},
        {Qt::Key_Shift, Qt::ShiftModifier, 16}, {Qt::Key_Control, Qt::ControlModifier, 17},
        // The punctuation of a US keyboard, by the key that types it.
        {Qt::Key_Plus, Qt::NoModifier, 187}, {Qt::Key_Equal, Qt::NoModifier, 187},
        {Qt::Key_Comma, Qt::NoModifier, 188},   {Qt::Key_Minus, Qt::NoModifier, 189},
        {Qt::Key_Period, Qt::NoModifier, 190},  {Qt::Key_Semicolon, Qt::NoModifier, 186},
        {Qt::Key_Slash, Qt::NoModifier, 191},   {Qt::Key_QuoteLeft, Qt::NoModifier, 192},
        {Qt::Key_BracketLeft, Qt::NoModifier, 219}, {Qt::Key_Backslash, Qt::NoModifier, 220},
        {Qt::Key_BracketRight, Qt::NoModifier, 221}, {Qt::Key_Apostrophe, Qt::NoModifier, 222},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << QKeySequence(c.key | c.modifiers).toString().toStdString());
        Press(c.key, c.modifiers);
        EXPECT_EQ(Input()->HeldKeys(), std::set<unsigned>{c.code});
        Release(c.key, c.modifiers);
        EXPECT_TRUE(Input()->HeldKeys().empty());
    }
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE) << "none of them is a command";
}

// F1 in the main window opens its help page once, also when held: the window
// sees the key before the control that holds the focus, and both know F1.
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
        // Held: the key repeat adds nothing.
        for (bool repeat : {false, true, true}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier, QString(), repeat);
            QApplication::sendEvent(Receiver(), &press);
        }
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(Receiver(), &release);
        EXPECT_EQ(opened, c.opened);
        std::vector<int> asked;
        for (const OperatorRequest& box : boxes.asked)
            asked.push_back(box.number);
        EXPECT_EQ(asked, c.boxes);
    }
    TestViews().on.ShellOpen = nullptr;
}

// S or K typed in the main window opens manual mode, homing first where the
// machine can home; a keypad that takes S leaves nothing to type.
TEST_F(MainWindowKeys, STypedOpensManualModeHomingFirstWhereItCan)
{
    OpenReady();
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE; }));
    struct Case {
        int kind;
        Qt::Key key;
        bool referenced, switches, hoodOpen;
        std::vector<int> pushed;  // on top of the idle mode
    };
    const Case cases[] = {
        {0, Qt::Key_S, true, true, false, {MODE_MANUAL}},
        {0, Qt::Key_K, false, true, false, {MODE_MANUAL, MODE_HOMING}},
        {KEYPAD_NUMERIC, Qt::Key_S, false, true, true, {MODE_MANUAL}},
        {KEYPAD_TALDEX, Qt::Key_K, false, false, false, {MODE_MANUAL}},
        {0, Qt::Key_J, false, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " key " << char(c.key) << " referenced " << c.referenced
                                        << " switches " << c.switches << " hood open " << c.hoodOpen);
        ParamTable[P_USBKEYPAD].value = c.kind;
        TheMachineState().machineReferenced = c.referenced;
        LinkMachineStatus().hasReferenceSwitches = c.switches;
        LinkMachineStatus().guardHoodOpen = c.hoodOpen;
        Click(c.key);
        std::vector<int> pushed;
        for (int i = 1; i < TheModes().stackDepth; ++i)
            pushed.push_back(TheModes().stack[i]);
        if (TheModes().stackDepth > 0)
            pushed.push_back(TheModes().currentMode);
        EXPECT_EQ(pushed, c.pushed);
        // Back to rest before the main tick runs the modes.
        ResetProgramModes();
        Zustand(ZUSTAND_REPLACE, MODE_IDLE);
    }
    LinkMachineStatus().hasReferenceSwitches = false;
    LinkMachineStatus().guardHoodOpen = false;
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
