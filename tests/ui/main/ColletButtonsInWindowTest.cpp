// The collet buttons of the running program show the collet as the machine
// has it: down while it is open (the spindle off), whatever a click did to
// the button before the collet answered.
#include <QFileInfo>
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "engine/EngineCore.h"
#include "engine/EngineParams.h"
#include "engine/SignalMap.h"

namespace {

class ColletButtonsInWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // The engine's own parameter file, as the engine writes it, with the
        // collet on output 248.
        ASSERT_TRUE(SaveEngineParameterFile([] { MapOutput(248, 890, 2, 0); }));
    }

    void TearDown() override
    {
        MainWindowTest::TearDown();
        SetEngineWorkDir("");
    }

    QToolButton* Collet() { return form->findChild<QToolButton*>(QStringLiteral("Spannzangebtn")); }

    // Runs the program's own event loop, which waits for events and so goes
    // idle between them, until `done` holds.
    static bool RunIdleUntil(const std::function<bool()>& done, int limitMs = 5000)
    {
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done())
                loop.quit();
        });
        poll.start(10);
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        if (!done())
            loop.exec();
        return done();
    }
};

TEST_F(ColletButtonsInWindow, TheButtonFollowsTheColletAndNotTheClick)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ASSERT_FALSE(TheConnectionStatus().linkOffline);
    QToolButton* collet = Collet();
    ASSERT_NE(collet, nullptr);
    ASSERT_TRUE(collet->isEnabled()) << "the controller has the collet output assigned";
    ASSERT_FALSE(TheMachineStatus().spindleWasOn);
    EXPECT_TRUE(RunIdleUntil([&] { return collet->isChecked(); })) << "an open collet shows the button down";

    // The operator refuses the question: the collet stays open, and the
    // button, which the click toggled, goes down again.
    boxes.answers = {OPERATOR_CANCEL};
    QTest::mouseClick(collet, Qt::LeftButton);
    ASSERT_FALSE(boxes.asked.empty()) << "closing the collet asks first";
    EXPECT_TRUE(RunIdleUntil([&] { return collet->isChecked(); }));
    EXPECT_FALSE(TheMachineStatus().spindleWasOn);

    // Agreed: the collet closes and the button comes up with it.
    boxes.asked.clear();
    boxes.answers = {OPERATOR_OK};
    QTest::mouseClick(collet, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([] { return TheMachineStatus().spindleWasOn && !ControllerCommands().Running(); }));
    EXPECT_TRUE(RunIdleUntil([&] { return !collet->isChecked(); }));
    RunIdleUntil([] { return false; }, 100);
    EXPECT_FALSE(collet->isChecked());
}

} // namespace
