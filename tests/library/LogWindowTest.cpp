// The library's log window, its sinks and the I/O panel's stored position, in a Qt
// host (offscreen) with the library's own engine build linked in.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QScreen>
#include <optional>
#include <thread>

#include "AutoLed.h"
#include "EngineChannel.h"
#include "EngineHarness.h"
#include "LogWindow.h"
#include "Mainform.h"
#include "Registry.h"
#include "TestHome.h"
#include "Tinfo.h"
#include "WindowSettings.h"

namespace {

// Lines logged on another thread reach the list through the GUI thread's events, so these are run
// first. Without a window the result is empty.
QStringList ListLines()
{
    QCoreApplication::processEvents();
    QStringList lines;
    if (TMainform* w = dralbex::Mainform())
        for (int i = 0; i < w->List->count(); ++i)
            lines << w->List->item(i)->text();
    return lines;
}

// Within three seconds of the engine's time, the window's events taken after
// every cycle.
bool ListHas(const QString& line)
{
    // The list is looked at before each step, so a line that is already there costs no engine
    // time.
    for (int cycle = 0; cycle <= 300; ++cycle) {
        if (ListLines().contains(line))
            return true;
        StepEngine();
    }
    return false;
}

QString DebugFile(const EngineHarness& engine)
{
    return QString::fromLocal8Bit(ReadWholeFile(QString::fromStdString(engine.File("dralbex.deb"))));
}

// Takes effect only when the engine next reads its parameters, so callers send "#X" afterwards.
// The settings come first and the filler lines start with '*'. The loop tests before it appends,
// so the file has at least 1900 bytes and overshoots by less than one filler line.
void RewriteParameters(const EngineHarness& engine, const std::string& lines)
{
    std::string text = lines;
    while (text.size() < 1900)
        text += "* padding of a short test parameter file ------------------------------\n";
    WriteWholeFile(QString::fromStdString(engine.File("DRALBEX.SYS")), QByteArray::fromStdString(text));
}

QSize Screen() { return QGuiApplication::primaryScreen()->geometry().size(); }

// The list limit outlives a single engine. Restoring it in the destructor also covers a test that
// a failed ASSERT ends early; otherwise the limit of 10 would cut the lists of later tests.
class LogWindow : public HomeTest {
protected:
    ~LogWindow() override { dralbex::SetLogListLimit(dralbex::LOG_LIST_LIMIT); }
};

} // namespace

TEST_F(LogWindow, OpenShowsTheBannerAndPanelStartsAtTheCornerWithEmptySettings)
{
    // Held in an optional so that reset() can close the engine in mid-test and the state after the
    // close can be checked.
    std::optional<EngineHarness> engine(std::in_place, std::vector<std::string>{"PR=1"});
    ASSERT_NE(dralbex::Mainform(), nullptr);
    ASSERT_NE(EngineInfoPanel(), nullptr) << "the library always has its panel";
    EXPECT_EQ(EngineInfoPanel()->pos(), QPoint(1, 1));
    const QStringList lines = ListLines();
    ASSERT_GE(lines.size(), 5);
    // lines[2] is compared with itself, so the notice's wording is left open; the next check only
    // asks that it is not blank.
    EXPECT_EQ(lines.mid(0, 5),
              (QStringList{"Velmont-Control", "Version 1.65/00X", lines[2], " ", " "}));
    EXPECT_FALSE(lines[2].trimmed().isEmpty()) << "the notice line";
    TMainform* w = dralbex::Mainform();
    EXPECT_EQ(w->objectName(), "Mainform");
    EXPECT_EQ(w->List->objectName(), "List");
    EXPECT_EQ(w->windowTitle(), "Velmont-Control");
    EXPECT_TRUE(w->isVisible()) << "PR 1 shows the window";
    EXPECT_TRUE(w->windowState() & Qt::WindowMinimized);
    EXPECT_EQ(w->List->currentRow(), -1);

    // The settings were empty until now: the close is what stores the panel's position, 1 and 1.
    engine.reset();
    EXPECT_EQ(dralbex::Mainform(), nullptr);
    EXPECT_EQ(EngineInfoPanel(), nullptr);
    int32_t left = 0, top = 0;
    EXPECT_TRUE(SettingsReadInt("DralbexLeft", &left));
    EXPECT_TRUE(SettingsReadInt("DralbexTop", &top));
    EXPECT_EQ(left, 1);
    EXPECT_EQ(top, 1);
}

TEST_F(LogWindow, StoredPanelPositionIsUsedOnlyWithinTheScreen)
{
    // Left and top are judged separately, each against the screen size less 50. On a screen 800
    // wide a left of 750 is kept and 751 becomes 1, while the top of 7 beside it stays. Zero is
    // valid, -1 is not.
    const QSize screen = Screen();
    struct Case {
        int left, top;
        QPoint expected;
    };
    const Case cases[] = {
        {screen.width() - 50, screen.height() - 50, {screen.width() - 50, screen.height() - 50}},
        {screen.width() - 49, 7, {1, 7}},
        {-1, screen.height() - 49, {1, 1}},
        {0, 0, {0, 0}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(SettingsWriteInt("DralbexLeft", c.left));
        ASSERT_TRUE(SettingsWriteInt("DralbexTop", c.top));
        // Built after the settings are written, because the panel takes its position at the open.
        // It closes at the end of each round, before the next case writes its own values.
        EngineHarness engine;
        ASSERT_NE(EngineInfoPanel(), nullptr);
        EXPECT_EQ(EngineInfoPanel()->pos(), c.expected) << c.left << "," << c.top;
    }
}

TEST_F(LogWindow, WindowSettingsKeepToTheirTwoCodes)
{
    const int limit = Screen().width() - 50;
    // 99 is a marker no case expects: it tells a value set to 0 from one left untouched. A known
    // code with a missing or out-of-range setting gives false and 0.
    int value = 99;
    EXPECT_FALSE(dralbex::ReadWindowSetting(dralbex::WS_LEFT, value)) << "missing";
    EXPECT_EQ(value, 0);
    struct Case {
        int stored;
        bool ok;
        int value;
    };
    for (const Case& c : {Case{limit, true, limit}, Case{limit + 1, false, 0}, Case{-1, false, 0}, Case{5, true, 5}}) {
        ASSERT_TRUE(dralbex::WriteWindowSetting(dralbex::WS_LEFT, c.stored));
        value = 99;
        EXPECT_EQ(dralbex::ReadWindowSetting(dralbex::WS_LEFT, value), c.ok) << c.stored;
        EXPECT_EQ(value, c.value) << c.stored;
    }
    // An unknown code behaves differently from a bad value: both calls fail and the caller's
    // variable keeps its 99.
    value = 99;
    EXPECT_FALSE(dralbex::WriteWindowSetting(3, 5));
    EXPECT_FALSE(dralbex::ReadWindowSetting(3, value));
    EXPECT_EQ(value, 99);
}

TEST_F(LogWindow, HiddenWithPrZeroUntilARestartWithPrTwoShowsEveryLine)
{
    EngineHarness engine({"PR=0"});
    TMainform* w = dralbex::Mainform();
    ASSERT_NE(w, nullptr);
    engine.Send("&C4\r");
    ASSERT_TRUE(ListHas("&C4"));
    EXPECT_FALSE(w->isVisible()) << "PR 0 collects without showing";

    // Must come before "#X", since the restart is what reads the new PR value.
    RewriteParameters(engine, "PR=2\n");
    engine.Send("#X\r");
    ASSERT_TRUE(ListHas("Restart"));
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->List->currentRow(), -1);
    const QStringList lines = ListLines();
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"Velmont-Control", "Version 1.65/00X"}));
    const int command = lines.indexOf("&C4");
    const int restart = lines.indexOf("Restart");
    EXPECT_LT(command, restart);
    // Restart is logged between two rules, so the slice starts one line above it.
    EXPECT_EQ(lines.mid(restart - 1, 3), (QStringList{"=======", "Restart", "======="}));
}

TEST_F(LogWindow, CappedListKeepsTheBannerAndTheNewestLines)
{
    // Set before the engine opens, so the banner counts towards the limit as well. Of ten lines
    // the first four stay and the other six are the newest, 34 to 39; the banner's fifth line has
    // given way.
    dralbex::SetLogListLimit(10);
    EngineHarness engine({"PR=1"});
    for (int i = 0; i < 40; ++i)
        dralbex::LogLine(QByteArray::number(i).constData());
    ASSERT_TRUE(ListHas("39"));
    const QStringList lines = ListLines();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines.mid(0, 2), (QStringList{"Velmont-Control", "Version 1.65/00X"}));
    EXPECT_EQ(lines[3], " ");
    EXPECT_EQ(lines.mid(4), (QStringList{"34", "35", "36", "37", "38", "39"}));
    EXPECT_EQ(dralbex::Mainform()->List->item(9)->text(), "39");
}

TEST_F(LogWindow, DebugFileAndListGetTheirOwnLineForms)
{
    std::optional<EngineHarness> engine(std::in_place, std::vector<std::string>{"DEBUG=1", "PR=1"});
    engine->Send("&C4\r");
    ASSERT_TRUE(ListHas("&C4"));
    // Read before the restart, which empties the debug file and would take this line with it.
    const QString beforeRestart = DebugFile(*engine);
    EXPECT_TRUE(beforeRestart.contains("--- &C4 \n"));
    EXPECT_FALSE(beforeRestart.contains("Velmont-Control")) << "the banner reaches the window only";
    // The restart reads the parameters again, which starts the debug file afresh.
    RewriteParameters(*engine, "DEBUG=1\nPR=1\n");
    engine->Send("#X\r");
    ASSERT_TRUE(ListHas("Restart"));
    // The two forms differ in their blanks: the list shows four before the text, the file three
    // after the dashes and none at the end.
    dralbex::LogDetail("42");
    ASSERT_TRUE(ListHas("    42"));
    const QString file = DebugFile(*engine);
    EXPECT_TRUE(file.contains("--- ======= \n--- Restart \n--- ======= \n"));
    EXPECT_TRUE(file.contains("\n---    42\n"));

    // The path is fetched now because the engine that knows it is gone after reset().
    const std::string path = engine->File("dralbex.deb");
    engine.reset();
    const QByteArray closed = ReadWholeFile(QString::fromStdString(path));
    // Logging after the close must neither add to the file nor bring the window back.
    dralbex::LogDetail("03");
    dralbex::LogLine("after the close");
    EXPECT_EQ(ReadWholeFile(QString::fromStdString(path)), closed);
    EXPECT_EQ(dralbex::Mainform(), nullptr);
}

TEST_F(LogWindow, LinesFromTwoThreadsArriveWholeAndInCallOrder)
{
    EngineHarness engine({"DEBUG=1"});
    constexpr int PER_THREAD = 5000;
    // Starting at 100000 keeps every number six digits wide, up to 104999, so that mid(1, 6) can
    // read it back. The fixed tail shows up lines that were torn or mixed.
    auto writer = [](char who) {
        for (int i = 0; i < PER_THREAD; ++i) {
            const std::string line = who + std::to_string(100000 + i) + " the same line's tail";
            dralbex::LogLine(line.c_str());
        }
    };
    std::thread a(writer, 'A');
    std::thread b(writer, 'B');
    a.join();
    b.join();
    // Each thread's lines keep their order, so once both last lines are in, all the earlier ones
    // are too.
    ASSERT_TRUE(ListHas(QStringLiteral("A%1 the same line's tail").arg(100000 + PER_THREAD - 1)));
    ASSERT_TRUE(ListHas(QStringLiteral("B%1 the same line's tail").arg(100000 + PER_THREAD - 1)));

    QStringList fromList;
    for (const QString& l : ListLines())
        if (l.endsWith("the same line's tail"))
            fromList << l;
    QStringList fromFile;
    for (const QString& l : DebugFile(engine).split('\n'))
        if (l.startsWith("--- A") || l.startsWith("--- B"))
            fromFile << l.mid(4).chopped(1);
    EXPECT_EQ(fromList, fromFile) << "both targets keep one order";
    // All 10000 lines have to fit under the list limit; a smaller limit would drop the oldest and
    // fail here.
    ASSERT_EQ(fromList.size(), 2 * PER_THREAD);
    // One counter per thread: how the two threads interleave is free, but within each the numbers
    // must rise without a gap.
    int next[2] = {100000, 100000};
    for (const QString& l : fromList) {
        const int who = l[0] == 'A' ? 0 : 1;
        ASSERT_EQ(l.mid(1, 6).toInt(), next[who]++) << "whole and in call order: " << l.toStdString();
    }
}

// The engine thread hands output pins to the panel without waiting for the GUI
// thread; the panel ends with each pin's last state, however the calls bunch up.
TEST_F(LogWindow, OutputPinsFromTheEngineThreadEndInTheirLastState)
{
    EngineHarness engine;
    Tinfo* panel = EngineInfoPanel();
    ASSERT_NE(panel, nullptr);
    const EnginePanelHooks* hooks = EnginePanel();
    ASSERT_NE(hooks, nullptr);
    std::thread writer([hooks] {
        for (int i = 0; i < 1000; ++i) {
            hooks->showOutputPin(1, i % 2 == 0);
            hooks->showOutputPin(14, i % 3 == 0);
        }
        // Pin 16 is set once and last, so its lit LED serves as the sign that the earlier calls
        // have arrived.
        hooks->showOutputPin(16, true);
    });
    // The GUI thread is blocked here and runs no events, so a hook that waited for it would hang
    // the test.
    writer.join();
    EXPECT_TRUE(WaitUntil([&] { return panel->Led(16)->Value(); }, 3000));
    EXPECT_FALSE(panel->Led(1)->Value()) << "999 is odd";
    EXPECT_TRUE(panel->Led(14)->Value()) << "999 is a multiple of three";
}
