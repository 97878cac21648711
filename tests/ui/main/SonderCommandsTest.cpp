// The service menu's status command in the running program against the
// built-in engine: the command runs mode 8 through its record, the status
// window shows the engine's answers and closing it ends the mode.
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <set>

#include "MainWindowFixture.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "engine/EngineCore.h"
#include "sequences/special/Sonder.h"

namespace {

class SonderCommands : public MainWindowTest {};

TEST_F(SonderCommands, StatusCommandShowsTheEnginesVersionAndEndsTheMode)
{
    TheMachineState().controllerFamily = 4;
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ASSERT_FALSE(TheConnectionStatus().linkOffline);
    ASSERT_TRUE(form->Steuerung1->isEnabled());
    EXPECT_TRUE(form->SIGNALTEST1->isEnabled());
    EXPECT_TRUE(form->Motortest1->isEnabled());
    ASSERT_NE(FindModeRecord(MODE_SPECIAL_FUNCTION), nullptr);

    QString version, date;
    bool shown = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!w || w->objectName() != "Steuerung")
            return;
        shown = true;
        version = w->findChild<QLabel*>("Label6")->text();
        date = w->findChild<QLabel*>("Label7")->text();
        w->findChild<QPushButton*>("BitBtn1")->click();
    });
    poll.start(20);
    form->Steuerung1->trigger();
    EXPECT_TRUE(RunUntil([&] { return shown && TheModes().currentMode != MODE_SPECIAL_FUNCTION; }));
    poll.stop();
    QString expected = QString::fromLatin1(ENGINE_VERSION);
    expected[7] = 'U';
    EXPECT_EQ(version, expected);
    EXPECT_EQ(date.size(), 10) << date.toStdString();
    EXPECT_EQ(GetSonderState(), 0);
    EXPECT_FALSE(ModeOnStack(MODE_SPECIAL_FUNCTION));
    TheMachineState().controllerFamily = 0;
}

} // namespace

namespace {

// The signal test's window is shown from the display timer and the main tick
// keeps the polls going while it is open; Ende ends the mode.
TEST_F(SonderCommands, SignalTestPollsWhileItsWindowIsOpen)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ASSERT_FALSE(TheConnectionStatus().linkOffline);
    std::vector<int32_t> states;
    bool ended = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!w || w->objectName() != "Signaltestform" || ended)
            return;
        states.push_back(GetSonderState());
        if (states.size() == 30) {
            w->findChild<QPushButton*>("BitBtn1")->click();
            ended = true;
        }
    });
    poll.start(15);
    form->SIGNALTEST1->trigger();
    EXPECT_TRUE(RunUntil([&] { return ended && !ModeOnStack(MODE_SPECIAL_FUNCTION); }));
    poll.stop();
    ASSERT_EQ(states.size(), 30u);
    std::set<int32_t> distinct(states.begin(), states.end());
    EXPECT_GE(distinct.size(), 2u) << "the poll cycle runs while the window is open";
    EXPECT_EQ(GetSonderState(), 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

} // namespace
