// The handwheel's Stop key during the touch plate's own moves: the move stops
// at once, the run ends (the failure end: the tool 5 mm above the plate,
// question 24), nothing is offered, and no stop is left pending.
#include <gtest/gtest.h>

#include <QTest>

#include "OperatorManualFixture.h"

namespace {

class ManualTouchPlateStopTest : public OperatorPanel<TouchPlateTest> {
protected:
    void SetUp() override
    {
        OperatorPanel::SetUp();
        LinkMachineStatus().hasProbeInput = true;
        TheMachineSettings().SetOn(Setting::Probe, true);
        TheMachineSettings().SetOn(Setting::ProbePlate, true);
        TheKeyState().handwheelPresent = true;
    }
    void TearDown() override
    {
        LinkMachineStatus().hasProbeInput = false;
        TheKeyState().handwheelPresent = false;
        TheKeyState().handwheelInput = HandwheelBlock();
        OperatorPanel::TearDown();
    }
};

TEST_F(ManualTouchPlateStopTest, HandwheelStopInAMoveOfItsOwnEndsTheRun)
{
    struct Case {
        const char* move;   // the run's own move that the stop meets
        int32_t sideSteps;  // side steps sent in all
    };
    // The last move (to the zero point 2 mm and 4 mm from the plate's
    // edges), and the lift after the plate top was found.
    for (const Case& c : {Case{"$E80,X102000,Y84000", 1}, Case{"$E82,z-5000", 0}}) {
        SCOPED_TRACE(c.move);
        TurnPlate(0);
        TManuellPanel* p = OpenPanel();
        QTest::mouseClick(Button("bAbtastPlatte"), Qt::LeftButton);
        QTest::mouseClick(Button("bStartAntastPlattenMessung"), Qt::LeftButton);
        ASSERT_EQ(TheManual().state, MAN_TOUCH_PLATE);
        // Until the move has gone out and runs.
        bool running = false;
        for (int i = 0; i < 6000 && !running; ++i) {
            Step();
            running = !Moves().isEmpty() && Moves().last() == QLatin1String(c.move) && controller->busy;
        }
        ASSERT_TRUE(running) << Moves().join(" ").toStdString();
        const int sent = int(Moves().size());
        TheKeyState().handwheelInput.stopEvent = true;  // the operator presses Stop on the handwheel
        Step();
        EXPECT_EQ(Moves().value(sent), "@B");
        ASSERT_TRUE(PlayUntilReady(20000));
        EXPECT_FALSE(TheKeyState().handwheelInput.stopEvent);
        EXPECT_EQ(Questions(), std::vector<int>{24});
        EXPECT_FALSE(TouchPlate().acceptEnabled);
        EXPECT_FALSE(p->Control(QStringLiteral("bbUebernehmen"))->isEnabled());
        // After the stop only the failure end's lift went out: the tool ends
        // 5 mm above the plate, nothing moved sideways.
        const QStringList after = Moves().mid(sent + 1);
        ASSERT_EQ(after.size(), 1) << after.join(' ').toStdString();
        EXPECT_TRUE(after[0].startsWith("$E82,z")) << after[0].toStdString();
        EXPECT_EQ(pos[2], top - 5000);
        EXPECT_EQ(Moves().count("$E80,x-15000"), c.sideSteps);
        LeaveManual();
        Play(100);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
