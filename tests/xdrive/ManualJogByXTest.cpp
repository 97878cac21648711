// The built program on a display of its own (Xvfb, a window manager, the
// server's key repeat on at 660 ms and 25 a second), jogged in manual mode by
// an operator's hands: keys and mouse buttons through the XTest extension, a
// second X client that takes the focus. What reached the engine is read from
// the protocol log (the lines sent), where the axis stands from the exported
// position.
//
// KORVANT_XDRIVE_TRACE=1 prints each barrier's attempt with the keyboard's
// window; KORVANT_XDRIVE_KEEP=FILE or FOLDER keeps the program's log (a folder
// takes every test's under its name); KORVANT_XDRIVE_SHOT=FILE keeps the screen
// once the panel has opened.
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTime>
#include <cstdio>
#include <X11/keysym.h>
#include <cstdlib>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

#include "KorvantProcess.h"
#include "TestHome.h"
#include "XSession.h"

// Lines read as text in a failure's message.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

// Generous: a loaded machine starts the program and homes it slowly.
constexpr int kStartLimitMs = 180000;
constexpr int kLimitMs = 60000;
constexpr int kProgramMode_Idle = 0;
constexpr int kProgramMode_Manual = 4;

// Where the panel's controls are, from its top-left corner, in the panel's
// design size of 661 x 440 (laid out in code at these places; the program
// scales the panel to the screen).
const QSize kPanelDesign(661, 440);
const QPoint kBtnYPlusSlow(247 + 100 + 17, 12 + 10 + 17);
const QPoint kBtnXPlusSlow(247 + 181 + 17, 12 + 88 + 17);
const QPoint kBFahrenX(601 + 2 + 24, 12 + 2 + 17);
const QPoint kRasterBox(4 + 4 + 113, 340 + 50 + 12);

// The lines that moved or stopped the machine, in the order sent.
QStringList MoveLines(const QStringList& texts)
{
    QStringList out;
    for (const QString& t : texts) {
        const QString line = t.trimmed();
        if (line.startsWith(QLatin1String("$L")) || line.startsWith(QLatin1String("$E")) || line == QLatin1String("@B"))
            out << line;
    }
    return out;
}

// The lines of the test's own moves: without the barriers' jogs to the left
// (their nudge, and where one ran on past the switch-over time its endless
// line and its stop).
QStringList WithoutBarriers(const QStringList& lines)
{
    QStringList out;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines[i] == QLatin1String("$L84,x-1"))
            continue;
        if (lines[i] == QLatin1String("$L84,x-9999999")) {
            if (i + 1 < lines.size() && lines[i + 1] == QLatin1String("@B"))
                ++i;
            continue;
        }
        out << lines[i];
    }
    return out;
}

class ManualJogByXTest : public ::testing::Test {
protected:
    TestHome home{true};
    XSession x;
    std::unique_ptr<KorvantProcess> program;
    QRect panel;
    unsigned long panelWindow = 0;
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
        if (program && program->state() != QProcess::NotRunning)
            Quit();
    }

    // The shipped template with the remote values and the exported position
    // on, and `values` in place of the template's.
    void StartProgram(ParameterValues values = {})
    {
        values.prepend({"POSTOREGISTRY", "50"});
        values.prepend({"REGCONTROL", "1"});
        WriteParameterFile(home, "korvant.KVI", values);
        qputenv("DISPLAY", x.Name().toLatin1());
        program = std::make_unique<KorvantProcess>(QStringList{QStringLiteral("pro")}, QStringLiteral("xcb"));
        ASSERT_TRUE(program->waitForStarted());
        ASSERT_TRUE(WaitUntil([&] { return StatusNumber("ErrorNo") == 9 || !Alive(); }, kStartLimitMs))
            << "no start-up error 9\n" << Diagnosis();
        ASSERT_TRUE(Alive());
        SetRemoteValue("ErrorQuit", "1");
        ASSERT_TRUE(WaitUntil([&] {
            return (StatusNumber("State") == kProgramMode_Idle && StatusNumber("ErrorNo") == 0 &&
                    StatusNumber("MachineReady") == 1) || !Alive();
        }, kStartLimitMs)) << Diagnosis();
        ASSERT_TRUE(Alive());
        ASSERT_TRUE(WaitUntil([&] { return (mainWindow = x.FocusWindow()) > 1; }, kLimitMs));
    }

    bool Alive() const { return program && program->state() == QProcess::Running; }

    // Manual mode as a new user opens it: S in the main window (a homing run
    // first), until its panel has the keyboard and moves a tapped key's nudge.
    void OpenPanel()
    {
        // The main window may not have the keyboard yet: S again while the
        // program still rests.
        QElapsedTimer sinceTap;
        const bool open = WaitUntil([&] {
            if (StatusNumber("State") == kProgramMode_Idle && (!sinceTap.isValid() || sinceTap.elapsed() > 5000)) {
                x.Tap(XK_s);
                sinceTap.start();
            }
            const unsigned long focus = x.FocusWindow();
            return (StatusNumber("State") == kProgramMode_Manual && focus > 1 && focus != mainWindow) || !Alive();
        }, kStartLimitMs);
        ASSERT_TRUE(open) << Diagnosis();
        ASSERT_TRUE(Alive());
        panelWindow = x.FocusWindow();
        panel = x.WindowRect(panelWindow);
        ASSERT_TRUE(panel.isValid());
        Barrier();
        if (qEnvironmentVariableIsSet("KORVANT_XDRIVE_SHOT"))
            x.Screenshot().save(qEnvironmentVariable("KORVANT_XDRIVE_SHOT"));
    }

    int PosX() const { return StatusNumber("Pos_X"); }
    int PosY() const { return StatusNumber("Pos_Y"); }

    // Left pressed until the exported X has taken its nudge of a micrometre,
    // then let go: every input before it has been handled, and manual mode
    // stands ready again once X rests. Its lines are Left's ("x-").
    void Barrier()
    {
        // A press before manual mode stands ready is refused, and a held key
        // is no new press: let go and press again.
        for (int attempt = 0; attempt < 30; ++attempt) {
            const int before = PosX();
            if (qEnvironmentVariableIsSet("KORVANT_XDRIVE_TRACE"))
                fprintf(stderr, "barrier %d at %s focus %lx panel %lx main %lx\n", attempt,
                        qPrintable(QTime::currentTime().toString("hh:mm:ss.zzz")), x.FocusWindow(), panelWindow,
                        mainWindow);
            x.KeyDown(XK_Left);
            const bool took = WaitUntil([&] { return PosX() != before || !Alive(); }, 3000);
            x.KeyUp(XK_Left);
            ASSERT_TRUE(Alive());
            if (took) {
                ASSERT_TRUE(Settles([&] { return PosX(); }, 1000));
                return;
            }
        }
        FAIL() << "manual mode took no nudge\n" << Diagnosis();
    }

    // Why a wait ran out, told while the program still stands where it stuck:
    // what it exports, who has the keyboard, where each of its threads is
    // (when a debugger is at hand); then, after it has ended and written
    // its whole log, the log's end.
    std::string Diagnosis()
    {
        std::string out = "State " + std::to_string(StatusNumber("State")) + ", ErrorNo " +
                          std::to_string(StatusNumber("ErrorNo")) + ", MachineReady " +
                          std::to_string(StatusNumber("MachineReady")) + ", Pos_X " + std::to_string(PosX()) +
                          "; focus " + std::to_string(x.FocusWindow()) + ", panel " + std::to_string(panelWindow) +
                          ", main window " + std::to_string(mainWindow) + "\n";
        if (Alive() && !QStandardPaths::findExecutable(QStringLiteral("gdb")).isEmpty()) {
            QProcess gdb;
            gdb.start(QStringLiteral("gdb"), {QStringLiteral("-p"), QString::number(program->processId()),
                                              QStringLiteral("-batch"), QStringLiteral("-ex"),
                                              QStringLiteral("thread apply all bt 12")});
            // The GL driver's workers only wait: left out.
            if (gdb.waitForFinished(60000))
                for (const QString& thread : QString::fromLocal8Bit(gdb.readAllStandardOutput()).split(QStringLiteral("\nThread ")))
                    if (thread.startsWith(QLatin1Char('#')) || !thread.contains(QLatin1String("llvmpipe")))
                        out += "Thread " + thread.toStdString() + "\n";
        }
        if (Alive())
            Quit();
        // Its end adds a few dozen lines: enough before them to show where it stood.
        return out + ReadWholeFile(home.file("korvant.PRO")).right(8000).toStdString();
    }

    // Until `value` has stood still for `quietMs` (the axis at rest); false
    // after `limitMs`.
    bool Settles(const std::function<int()>& value, int quietMs = 1500, int limitMs = kLimitMs)
    {
        int last = value();
        QElapsedTimer still;
        still.start();
        return WaitUntil([&] {
            const int now = value();
            if (now != last) {
                last = now;
                still.restart();
            }
            return still.elapsed() >= quietMs;
        }, limitMs);
    }

    // Holds `keysym` for `ms` under the server's key repeat.
    void HoldKey(unsigned long keysym, int ms, const std::function<void()>& during = {})
    {
        x.KeyDown(keysym);
        QElapsedTimer held;
        held.start();
        if (during)
            during();
        const qint64 rest = ms - held.elapsed();
        if (rest > 0)
            QTest::qWait(int(rest));
        x.KeyUp(keysym);
    }

    // Ends the program (its log reaches the file) and returns the lines that
    // moved or stopped the machine, the barriers' left out.
    QStringList QuitAndReadMoves()
    {
        Quit();
        return WithoutBarriers(MoveLines(ProtocolLogTexts(home.file("korvant.PRO"))));
    }
    void Quit()
    {
        struct Keep {
            const TestHome& home;
            ~Keep()
            {
                // A folder takes every test's log under the test's name.
                if (qEnvironmentVariableIsSet("KORVANT_XDRIVE_KEEP")) {
                    QString to = qEnvironmentVariable("KORVANT_XDRIVE_KEEP");
                    if (QFileInfo(to).isDir())
                        to += QLatin1Char('/') +
                              QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                              QStringLiteral(".PRO");
                    QFile::remove(to);
                    QFile::copy(home.file("korvant.PRO"), to);
                }
            }
        } keep{home};
        // The panel first, as the operator leaves it; then the program.
        program->terminate();
        if (!program->waitForFinished(60000)) {
            program->kill();
            program->waitForFinished(10000);
        }
    }
    QString Log() const { return QString::fromUtf8(ReadWholeFile(home.file("korvant.PRO"))); }

    // A keystroke as a typist makes it: each at a time of its own (a
    // program's taps all within one millisecond look like the key repeat).
    void Type(unsigned long keysym)
    {
        x.Tap(keysym);
        QTest::qWait(30);
    }

    // A design place of the panel on the screen.
    QPoint At(QPoint design) const
    {
        return panel.topLeft() + QPoint(design.x() * panel.width() / kPanelDesign.width(),
                                        design.y() * panel.height() / kPanelDesign.height());
    }

    void Click(QPoint at)
    {
        x.PointerTo(at);
        x.ButtonDown();
        x.ButtonUp();
    }
};

const QStringList kOneJogRight = {QStringLiteral("$L84,x1"), QStringLiteral("$L84,x9999999"), QStringLiteral("@B")};

// A key held for 3 s under the key repeat is one jog: one nudge, one endless
// line, one stop at the real release, and the axis went about 2.5 mm (0.5 s
// of nudge, then 1 mm/s).
TEST_F(ManualJogByXTest, AHeldKeyIsOneJogWithOneStop)
{
    StartProgram();
    OpenPanel();
    const int x0 = PosX();
    HoldKey(XK_Right, 3000);
    ASSERT_TRUE(Settles([&] { return PosX(); })) << "X never came to rest: " << PosX();
    const int moved = PosX() - x0;
    EXPECT_EQ(QuitAndReadMoves(), kOneJogRight);
    EXPECT_GT(moved, 700) << "the jog ran for the time the key was held";
    EXPECT_LT(moved, 6000);
}

// The key is released while another client has the keyboard: the jog stops
// when the panel loses the keyboard, not at a release it never sees.
TEST_F(ManualJogByXTest, AJogStopsWhenAnotherClientTakesTheKeyboard)
{
    StartProgram();
    OpenPanel();
    const int x0 = PosX();
    x.KeyDown(XK_Right);
    ASSERT_TRUE(WaitUntil([&] { return PosX() - x0 > 800; }, kLimitMs)) << "the jog did not go endless";
    const unsigned long other = x.OpenOtherClient(QRect(panel.right() + 20 > 1100 ? 20 : panel.right() + 20,
                                                        panel.bottom() + 20 > 900 ? 20 : panel.bottom() + 20, 120, 80));
    ASSERT_TRUE(WaitUntil([&] { return x.FocusWindow() == other; }, kLimitMs)) << "the other client has no focus";
    ASSERT_TRUE(Settles([&] { return PosX(); })) << "X runs on while another client has the keyboard";
    x.KeyUp(XK_Right);
    x.CloseOtherClient();
    const int stoppedAt = PosX();
    EXPECT_EQ(QuitAndReadMoves(), kOneJogRight);
    EXPECT_LT(stoppedAt - x0, 20000);
}

// Space during a held key's jog: the release still stops it, and the width
// stays (the next tap is a nudge of the continuous jog, not a step).
TEST_F(ManualJogByXTest, SpaceDuringAJogLeavesItsStop)
{
    StartProgram();
    OpenPanel();
    const int x0 = PosX();
    HoldKey(XK_Right, 3000, [&] {
        ASSERT_TRUE(WaitUntil([&] { return PosX() - x0 > 800; }, kLimitMs));
        x.Tap(XK_space);
    });
    EXPECT_TRUE(Settles([&] { return PosX(); })) << "X never came to rest: " << PosX();
    const int moved = PosX() - x0;
    // The width is still continuous: a held key is a jog again.
    Barrier();
    HoldKey(XK_Right, 1500);
    EXPECT_TRUE(Settles([&] { return PosX(); })) << "X never came to rest: " << PosX();
    EXPECT_EQ(QuitAndReadMoves(), kOneJogRight + kOneJogRight);
    EXPECT_GT(moved, 700);
    EXPECT_LT(moved, 6000);
}

// Return in a panel just opened, whose focus sits on the zero-setting
// button of X: the keypad tables give Return nothing to do (no keypad), so
// no zero point is set and nothing moves.
TEST_F(ManualJogByXTest, ReturnInAFreshPanelPressesNoButton)
{
    StartProgram();
    OpenPanel();
    x.Tap(XK_Return);
    x.Tap(XK_KP_Enter);
    Barrier();
    EXPECT_EQ(QuitAndReadMoves(), QStringList());
    EXPECT_FALSE(Log().contains(QLatin1String("SetZeropoint"))) << ProtocolTail(home);
}

// The pointer dragged off a held jog button, the button let go elsewhere
// later: one jog, stopped when the pointer left the button.
TEST_F(ManualJogByXTest, DraggingOffAHeldJogButtonStopsItsJog)
{
    StartProgram();
    OpenPanel();
    const int y0 = PosY();
    const QPoint button = At(kBtnYPlusSlow);
    x.PointerTo(button);
    x.ButtonDown();
    ASSERT_TRUE(WaitUntil([&] { return PosY() - y0 > 800; }, kLimitMs)) << "the button's jog did not go endless";
    x.PointerTo(button + QPoint(4, 3));  // still on the button
    x.PointerTo(button + QPoint(60, 0));
    EXPECT_TRUE(Settles([&] { return PosY(); })) << "Y runs on with the pointer off the button";
    const int stoppedAt = PosY();
    x.PointerTo(button + QPoint(120, 60));
    x.ButtonUp();
    Barrier();
    EXPECT_EQ(PosY(), stoppedAt);
    EXPECT_EQ(QuitAndReadMoves(),
              (QStringList{QStringLiteral("$L85,y1"), QStringLiteral("$L85,y9999999"), QStringLiteral("@B")}));
}

// A move-to button clicked, its move run to its end, then a held key: the
// key's jog stops at its release as any other.
TEST_F(ManualJogByXTest, AHeldKeyAfterAMoveToButtonStopsAtItsRelease)
{
    StartProgram();
    OpenPanel();
    HoldKey(XK_Right, 2000);
    ASSERT_TRUE(Settles([&] { return PosX(); }));
    ASSERT_GT(PosX(), 500);
    Click(At(kBFahrenX));  // back to the zero point's X
    ASSERT_TRUE(WaitUntil([&] { return PosX() < 100; }, kLimitMs)) << "no move to X zero: " << PosX();
    ASSERT_TRUE(Settles([&] { return PosX(); }));
    const int x0 = PosX();
    HoldKey(XK_Right, 3000);
    EXPECT_TRUE(Settles([&] { return PosX(); })) << "X runs on after the key's release: " << PosX();
    const int moved = PosX() - x0;
    const QStringList moves = QuitAndReadMoves();
    ASSERT_GE(moves.size(), 7) << moves.join(' ').toStdString();
    EXPECT_EQ(moves.mid(0, 3), kOneJogRight);
    EXPECT_EQ(moves.mid(moves.size() - 3), kOneJogRight) << moves.join(' ').toStdString();
    for (const QString& line : moves.mid(3, moves.size() - 6))
        EXPECT_TRUE(line.startsWith(QLatin1String("$E"))) << "the move's line: " << line.toStdString();
    EXPECT_GT(moved, 700);
    EXPECT_LT(moved, 6000);
}

// Esc pressed before the jog's first line went out: nothing is left moving
// or waiting, and the next held key is one jog again.
TEST_F(ManualJogByXTest, EscBeforeTheFirstLineLeavesTheMachineAtRest)
{
    StartProgram();
    OpenPanel();
    const int x0 = PosX();
    x.KeyDown(XK_Right);
    x.KeyDown(XK_Escape);
    x.KeyUp(XK_Escape);
    x.KeyUp(XK_Right);
    Barrier();
    EXPECT_LE(PosX() - x0, 1) << "at most the first nudge went out";
    HoldKey(XK_Right, 2000);
    EXPECT_TRUE(Settles([&] { return PosX(); })) << "X runs on after the key's release: " << PosX();
    QStringList moves = QuitAndReadMoves();
    if (!moves.isEmpty() && moves.first() == QLatin1String("$L84,x1") && moves.size() == 4)
        moves.removeFirst();  // the nudge had gone out before Esc came
    EXPECT_EQ(moves, kOneJogRight);
}

// A step of 10 mm started with a jog button: what is typed into the shut
// step box meanwhile (a blank to change the width, a digit) goes nowhere,
// the step runs to its end, and the width stays 10 mm.
TEST_F(ManualJogByXTest, KeysTypedIntoTheShutStepBoxLeaveTheStep)
{
    StartProgram();
    OpenPanel();
    // Space in the panel: continuous, 0.01, 0.1, 1 and 10 mm.
    for (int i = 0; i < 4; ++i)
        Type(XK_space);
    const int x0 = PosX();
    Click(At(kBtnXPlusSlow));
    ASSERT_TRUE(WaitUntil([&] { return PosX() - x0 > 200; }, kLimitMs)) << "no step";
    Click(At(kRasterBox));
    for (int i = 0; i < 6; ++i)  // 10 mm on to continuous
        Type(XK_space);
    Type(XK_1);
    EXPECT_TRUE(Settles([&] { return PosX(); }));
    EXPECT_EQ(PosX() - x0, 10000) << "the step ran to its end";
    // The width is still 10 mm: Right is another step of it.
    x.Tap(XK_Right);
    EXPECT_TRUE(WaitUntil([&] { return PosX() - x0 > 10200; }, kLimitMs));
    EXPECT_TRUE(Settles([&] { return PosX(); }));
    EXPECT_EQ(PosX() - x0, 20000);
    EXPECT_EQ(QuitAndReadMoves(), (QStringList{QStringLiteral("$E84,x10000"), QStringLiteral("$E84,x10000")}));
}

// The held key again and again, as an operator jogs along an edge: each
// hold one jog with one stop. KORVANT_XDRIVE_HOLDS sets how many (3).
TEST_F(ManualJogByXTest, HeldKeysInARowAreOneJogEach)
{
    const int holds = std::max(1, qEnvironmentVariableIntValue("KORVANT_XDRIVE_HOLDS"));
    const int count = qEnvironmentVariableIsSet("KORVANT_XDRIVE_HOLDS") ? holds : 3;
    StartProgram();
    OpenPanel();
    int passed = 0;
    for (int i = 0; i < count; ++i) {
        const int x0 = PosX();
        HoldKey(XK_Right, 3000);
        const bool rests = Settles([&] { return PosX(); });
        const int moved = PosX() - x0;
        EXPECT_TRUE(rests) << "hold " << i;
        EXPECT_GT(moved, 700) << "hold " << i;
        EXPECT_LT(moved, 6000) << "hold " << i;
        if (rests && moved > 700 && moved < 6000)
            ++passed;
    }
    QStringList expected;
    for (int i = 0; i < count; ++i)
        expected += kOneJogRight;
    const QStringList moves = QuitAndReadMoves();
    EXPECT_EQ(moves, expected);
    RecordProperty("holds_passed", passed);
    std::fprintf(stderr, "held keys: %d of %d holds were one jog of the held time\n", passed, count);
}

} // namespace
