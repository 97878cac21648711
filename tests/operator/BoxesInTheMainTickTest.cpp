// Boxes as the operator sees them in the real main window, with the real box
// windows: a box that a program mode opens inside the main tick leaves the
// tick running behind it (its remote answer, State), shows its whole reason,
// and a wait box never holds up the program or a box opened after it, closes
// when its wait ends and always offers a way out.
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "FahrMeldung.h"
#include "Frage.h"
#include "GuiOperatorSeam.h"
#include "MainWindowFixture.h"
#include "SequencerSteps.h"
#include "WelcomeScreen.h"

namespace {

// Long enough for a busy machine; a box the code under test never ends is
// closed by force after it, and the case fails.
constexpr int kBoxLimitMs = 15000;

QWidget* ShownWindow(const char* name)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return w;
    return nullptr;
}

// Ends whatever box is still up: the way out of a case whose box nobody
// closes.
void ForceBoxesClosed()
{
    if (TheMessageWindows().fahrMeldung && TheMessageWindows().fahrMeldung->IsShown())
        TheMessageWindows().fahrMeldung->SetModalResult(OPERATOR_OK);
    if (TheMessageWindows().errorBox)
        TheMessageWindows().errorBox->SetModalResult(OPERATOR_OK);
    if (TheQuestionBoxes().frage && TheQuestionBoxes().frage->IsOpen())
        TheQuestionBoxes().frage->Answer(OPERATOR_OK);
}

class BoxesInTheMainTick : public MainWindowTest {
protected:
    GuiOperatorSeam windows;
    std::unique_ptr<ScopedOperatorSeam> shown;
    bool forced = false;
    QTimer watchdog;

    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        shown = std::make_unique<ScopedOperatorSeam>(&windows);
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [this] {
            forced = true;
            ForceBoxesClosed();
        });
    }

    void TearDown() override
    {
        watchdog.stop();
        shown.reset();
        RegisterModeHandler(MODE_FILES_LOAD, nullptr);
        MainWindowTest::TearDown();
    }

    // Runs `step` once as a program mode's step inside the real main tick,
    // and `whileInside` every 20 ms from the event loop until the step has
    // returned. True when it returned without the watchdog's help.
    bool RunInTick(const std::function<void()>& step, const std::function<void()>& whileInside)
    {
        bool started = false, returned = false;
        RegisterModeHandler(MODE_FILES_LOAD, [&] {
            if (started)
                return;
            started = true;
            step();
            returned = true;
            Zustand(ZUSTAND_POP);
        });
        Zustand(ZUSTAND_PUSH, MODE_FILES_LOAD);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (started && !returned)
                whileInside();
        });
        poll.start(20);
        watchdog.start(kBoxLimitMs);
        RunUntil([&] { return returned; }, 3 * kBoxLimitMs);
        watchdog.stop();
        poll.stop();
        RegisterModeHandler(MODE_FILES_LOAD, nullptr);
        return returned && !forced;
    }
};

// Only the dispatcher's tick reads ErrorQuit here (the box's own timer needs
// REGCONTROL): the box closes only if the tick runs while it is up.
TEST_F(BoxesInTheMainTick, AnErrorBoxOpenedInTheTickTakesErrorQuitThroughTheTick)
{
    ParamTable[P_REGCONTROL].value = 0;
    int stateWhileOpen = -1;
    bool acknowledged = false;
    EXPECT_TRUE(RunInTick([] { ShowErrorMessage(58, 17, QString()); }, [&] {
        if (!TheMessageWindows().errorBox)
            return;
        stateWhileOpen = ReadInt(REG_STATE);
        // Answered once the exported state shows the box: on a busy machine the
        // export may come a few ticks after the box.
        if (!acknowledged && stateWhileOpen == MODE_ERROR_BOX) {
            acknowledged = true;
            RegistryWrite(REG_ERROR_QUIT, 1);
        }
    }));
    EXPECT_EQ(stateWhileOpen, MODE_ERROR_BOX) << "State reports the open box";
    EXPECT_EQ(ReadInt(REG_ERROR_NO), 0);
}

// The refused-job question: its reason (a long path and why) is shown whole,
// State says 14 and ErrorQuit presses its OK.
TEST_F(BoxesInTheMainTick, AQuestionOpenedInTheTickShowsItsWholeReasonAndTakesErrorQuit)
{
    const QString reason =
        home.file("orders/2026/customer-with-a-rather-long-name/panels/left/job-that-is-a-folder.nc") +
        QStringLiteral("\nNot a regular file: a folder cannot be a job.");
    int stateWhileOpen = -1;
    bool checked = false, whole = false, acknowledged = false;
    std::string seen;
    EXPECT_TRUE(RunInTick(
        [&] {
            TFrage box;
            box.Label2 = reason;
            box.Frage(21);
        },
        [&] {
            QWidget* window = ShownWindow("Frage");
            if (!window)
                return;
            if (!checked) {
                checked = true;
                auto* line = window->findChild<QLabel*>("Label2");
                ASSERT_TRUE(line);
                const int needed =
                    line->wordWrap() ? line->heightForWidth(line->width()) : line->sizeHint().height();
                whole = line->isVisible() && line->height() >= needed &&
                        (line->wordWrap() || line->width() >= line->sizeHint().width()) &&
                        window->rect().contains(line->geometry());
                seen = QStringLiteral("%1x%2 needs %3, window %4x%5")
                           .arg(line->width()).arg(line->height()).arg(needed)
                           .arg(window->width()).arg(window->height()).toStdString();
                for (auto* button : window->findChildren<QPushButton*>()) {
                    if (button->isVisible()) {
                        EXPECT_FALSE(button->geometry().intersects(line->geometry())) << "a button covers the reason";
                    }
                }
            }
            stateWhileOpen = ReadInt(REG_STATE);
            if (!acknowledged && stateWhileOpen == MODE_QUESTION) {
                acknowledged = true;
                RegistryWrite(REG_ERROR_QUIT, 1);
            }
        }));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(whole) << seen;
    EXPECT_EQ(stateWhileOpen, MODE_QUESTION);
}

// The field case: an error box opened in the tick while the check's wait box
// was still to be shown. The display timer shows the wait box inside the
// error box's wait; the error box must still take its answer, and the wait
// box goes when the step that waited ends.
TEST_F(BoxesInTheMainTick, AWaitBoxShownOverAnErrorBoxDoesNotHoldItUp)
{
    ParamTable[P_REGCONTROL].value = 1;
    OpenWaitBox(17);
    bool waitShown = false, acknowledged = false;
    EXPECT_TRUE(RunInTick(
        [] {
            ShowErrorMessage(58, 17, QString());
            CloseWaitBox();
        },
        [&] {
            if (!TheMessageWindows().errorBox)
                return;
            if (!waitShown) {
                waitShown = true;
                CloseWelcomeScreen();  // as the 100 ms display timer does
            }
            if (!acknowledged) {
                acknowledged = true;
                RegistryWrite(REG_ERROR_QUIT, 1);
            }
        }));
    EXPECT_EQ(TheMessageWindows().fahrMeldung, nullptr);
    EXPECT_EQ(ShownWindow("FahrMeldung"), nullptr) << "the wait box outlived its wait";
}

// The wait box is shown without waiting for it, offers a button that takes
// it off the screen (the wait goes on), and goes when its wait ends.
TEST_F(BoxesInTheMainTick, TheWaitBoxOffersAWayOutAndGoesWhenItsWaitEnds)
{
    OpenWaitBox(17);
    watchdog.start(kBoxLimitMs);
    CloseWelcomeScreen();  // as the display timer shows it
    watchdog.stop();
    EXPECT_FALSE(forced) << "showing the wait box waited for it to close";
    QPointer<QWidget> window = ShownWindow("FahrMeldung");
    ASSERT_TRUE(window);
    QPushButton* way = nullptr;
    for (auto* button : window->findChildren<QPushButton*>())
        if (button->isVisible() && button->isEnabled() && !button->text().isEmpty())
            way = button;
    ASSERT_TRUE(way) << "a wait box without a button";
    QTest::mouseClick(way, Qt::LeftButton);
    EXPECT_TRUE(RunUntil([&] { return !window || !window->isVisible(); }, 5000));
    EXPECT_NE(TheMessageWindows().fahrMeldung, nullptr) << "the wait itself goes on";
    CloseWaitBox();
    EXPECT_EQ(TheMessageWindows().fahrMeldung, nullptr);
    EXPECT_FALSE(Sequencer().startupWindowPending);
}

// A wait that ended before the display timer came round: the box never shows.
TEST_F(BoxesInTheMainTick, AWaitBoxWhoseWaitEndedBeforeItShowedNeverShows)
{
    OpenWaitBox(19);
    CloseWaitBox();
    watchdog.start(kBoxLimitMs);
    CloseWelcomeScreen();
    watchdog.stop();
    EXPECT_FALSE(forced) << "the box showed and nothing ended it";
    EXPECT_EQ(ShownWindow("FahrMeldung"), nullptr);
    EXPECT_EQ(TheMessageWindows().fahrMeldung, nullptr);
}

} // namespace
