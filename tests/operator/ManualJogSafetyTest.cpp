// Jogging in manual mode as the operator does it, on the panel: a key held
// under the window system's key repeat, a key released after a move button,
// a stop before the jog's first line, the pointer dragged off a held button.
// Each ends with the machine at rest where the release or the stop left it.
#include <gtest/gtest.h>

#include <QTest>

#include "OperatorManualFixture.h"

namespace {

class ManualJogSafetyTest : public OperatorPanel<PlayedJogMachine> {
protected:
    // After the jog: nothing runs, no line is left unanswered, and the
    // machine stands still where it is.
    void ExpectAtRest()
    {
        EXPECT_TRUE(PlayUntilReady(1000)) << "state " << TheManual().state;
        EXPECT_FALSE(Running());
        const int32_t x = pos[0], y = pos[1];
        const int sent = int(Moves().size() + Polls());
        Play(1000);
        EXPECT_EQ(pos[0], x);
        EXPECT_EQ(pos[1], y);
        EXPECT_EQ(TheManual().state, MAN_READY);
        EXPECT_EQ(int(Moves().size() + Polls()), sent) << "still polling: " << controller->lines.last().toStdString();
    }
};

// A held key is one jog from its press to its release: one nudge, then the
// endless line once the switch-over time has passed, and "@B" at the
// release, whatever the key repeat sends in between.
TEST_F(ManualJogSafetyTest, AHeldKeyIsOneContinuousJogUnderKeyRepeat)
{
    struct Case {
        Qt::Key key;
        Repeat repeat;
        const char* nudge;
        const char* endless;
    };
    for (const Case& c : {Case{Qt::Key_Right, Repeat::Marked, "$L84,x1", "$L84,x9999999"},
                          Case{Qt::Key_Down, Repeat::Marked, "$L85,y-1", "$L85,y-9999999"},
                          Case{Qt::Key_Right, Repeat::Unmarked, "$L84,x1", "$L84,x9999999"},
                          Case{Qt::Key_Down, Repeat::Unmarked, "$L85,y-1", "$L85,y-9999999"}}) {
        SCOPED_TRACE(std::string(c.nudge) + (c.repeat == Repeat::Marked ? " marked" : " unmarked"));
        OpenPanel();
        HoldKey(c.key, 3000, c.repeat);
        EXPECT_EQ(Moves(), (QStringList{c.nudge, c.endless}));
        Play(100);
        EXPECT_EQ(Moves(), (QStringList{c.nudge, c.endless, "@B"}));
        ExpectAtRest();
        LeaveManual();
        Play(50);
    }
    EXPECT_GT(pos[0], 4000);  // the jogs ran for the time they were held
    EXPECT_LT(pos[1], -4000);
}

// The move-to buttons leave a move running past the release of the key that
// clicked them. A mouse click's release has already come: the next key's
// jog must still stop at that key's release.
TEST_F(ManualJogSafetyTest, AnArrowKeyAfterAMoveButtonStopsAtItsRelease)
{
    struct Case {
        const char* button;
        int32_t start;  // X before the move
    };
    ParamTable[P_UX].value = 0;
    ParamTable[P_TLIFT].value = 10000;
    for (const Case& c : {Case{"bFahrenX", 5000}, Case{"b0SetzenZ", 0}}) {
        SCOPED_TRACE(c.button);
        pos[0] = c.start;
        OpenPanel();
        QTest::mouseClick(Button(c.button), Qt::LeftButton);
        ASSERT_NE(TheManual().state, MAN_READY) << TheMachineState().machinePosX;
        ASSERT_TRUE(PlayUntilReady());
        ASSERT_FALSE(Moves().isEmpty()) << controller->lines.join(' ').toStdString();  // the move (or the lift) went out
        controller->lines.clear();
        HoldKey(Qt::Key_Right, 3000);
        Play(100);
        EXPECT_EQ(Moves(), (QStringList{"$L84,x1", "$L84,x9999999", "@B"}));
        ExpectAtRest();
        LeaveManual();
        Play(50);
    }
}

// Esc or the Stop button before the jog's first line went out: nothing
// moves, so nothing is stopped and nothing is waited for.
TEST_F(ManualJogSafetyTest, AStopBeforeTheFirstLineLeavesTheMachineAtRest)
{
    struct Case {
        const char* how;
        int stepItem;  // 0 continuous, 3 a step of 1 mm
    };
    for (const Case& c : {Case{"Esc", 0}, Case{"Esc", 3}, Case{"BitBtn2", 0}, Case{"BitBtn2", 3}}) {
        SCOPED_TRACE(std::string(c.how) + " step item " + std::to_string(c.stepItem));
        TManuellPanel* p = OpenPanel();
        p->SetStepItem(c.stepItem);
        SetStepIndex(c.stepItem);
        QPushButton* jog = Button("BtnXPlusSlow");
        QTest::mousePress(jog, Qt::LeftButton);
        if (QString::fromLatin1(c.how) == QLatin1String("Esc")) {
            Key(true, Qt::Key_Escape);
            Key(false, Qt::Key_Escape);
        } else {
            QTest::mouseClick(Button(c.how), Qt::LeftButton);
        }
        QTest::mouseRelease(jog, Qt::LeftButton);
        Play(50);
        EXPECT_EQ(Moves(), QStringList());
        ExpectAtRest();
        EXPECT_EQ(pos[0], 0);
        LeaveManual();
        Play(50);
    }
}

// The panel closed by a key while a jog button has the focus (the numeric
// keypad's Enter leaves manual mode): the button's loss of focus is a stop
// with nothing to stop, and the next entry into manual mode must not inherit
// it.
TEST_F(ManualJogSafetyTest, LeavingWithAJogButtonFocusedLeavesNoStopForTheNextEntry)
{
    ParamTable[P_USBKEYPAD].value = 3;
    OpenPanel();
    QPushButton* jog = Button("BtnXPlusSlow");
    QTest::mouseClick(jog, Qt::LeftButton);  // one nudge
    ASSERT_TRUE(PlayUntilReady());
    ASSERT_TRUE(jog->hasFocus());
    Key(true, Qt::Key_Return);
    Key(false, Qt::Key_Return);
    Play(100);
    ASSERT_EQ(TheModes().currentMode, MODE_IDLE);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controller->lines.clear();
    Zustand(ZUSTAND_PUSH, MODE_MANUAL);
    EXPECT_TRUE(StepUntilState(MAN_READY)) << "state " << TheManual().state;
    ShowManualPanel(true);  // shown without its modal loop
    EXPECT_EQ(Count("@B"), 0);
    ExpectAtRest();
}

// The pointer dragged off a held jog button: the press is over there, not
// at the release somewhere else.
TEST_F(ManualJogSafetyTest, DraggingThePointerOffAHeldJogButtonStopsTheJog)
{
    OpenPanel();
    QPushButton* jog = Button("BtnYPlusSlow");
    QTest::mousePress(jog, Qt::LeftButton, Qt::NoModifier, QPoint(17, 17));
    Play(1500);
    ASSERT_EQ(Moves(), (QStringList{"$L85,y1", "$L85,y9999999"}));
    QTest::mouseMove(jog, QPoint(20, 20));  // still on the button
    Play(100);
    EXPECT_EQ(Count("@B"), 0);
    QTest::mouseMove(jog, QPoint(60, 17));  // off it, button still down
    Play(100);
    EXPECT_EQ(Moves(), (QStringList{"$L85,y1", "$L85,y9999999", "@B"}));
    ExpectAtRest();
    const int32_t y = pos[1];
    Play(2000);  // the operator lets go only now, elsewhere
    QTest::mouseRelease(jog, Qt::LeftButton, Qt::NoModifier, QPoint(60, 17));
    Play(100);
    EXPECT_EQ(Count("@B"), 1);
    EXPECT_EQ(pos[1], y);
}

// A key tapped, and another pressed while the tapped key's nudge still
// ends: the second key's jog is refused, and the tapped key stays a nudge
// (its release is not undone by the refused jog).
TEST_F(ManualJogSafetyTest, AKeyPressedDuringAnotherKeysNudgeLeavesItANudge)
{
    OpenPanel();
    Key(true, Qt::Key_Right);
    Advance();  // the nudge goes out
    Key(false, Qt::Key_Right);
    Key(true, Qt::Key_Up);  // refused: the nudge still ends
    Play(1500);
    EXPECT_EQ(Moves(), QStringList{"$L84,x1"});
    Key(false, Qt::Key_Up);
    Play(100);
    EXPECT_EQ(Moves(), QStringList{"$L84,x1"});
    ExpectAtRest();
}

// Space while a jog button is held: the width stays, and the button's
// release stops the endless jog it started.
TEST_F(ManualJogSafetyTest, SpaceDuringAHeldJogButtonLeavesItsStop)
{
    TManuellPanel* p = OpenPanel();
    QPushButton* jog = Button("BtnXPlusSlow");
    QTest::mousePress(jog, Qt::LeftButton);
    Play(1500);
    ASSERT_EQ(Moves(), (QStringList{"$L84,x1", "$L84,x9999999"}));
    Key(true, Qt::Key_Space);
    Key(false, Qt::Key_Space);
    EXPECT_EQ(p->stepItem, 0);
    EXPECT_EQ(GetStepIndex(), 0);
    QTest::mouseRelease(jog, Qt::LeftButton);
    Play(100);
    EXPECT_EQ(Moves(), (QStringList{"$L84,x1", "$L84,x9999999", "@B"}));
    ExpectAtRest();
}

} // namespace
