// Leaving the manual panel: Esc and the window's close box leave it as the
// End button does, once nothing moves; while a jog runs they only stop it.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QTest>
#include <QWindow>

#include "OperatorManualFixture.h"

namespace {

class ManualPanelLeaveTest : public OperatorPanel<PlayedJogMachine> {
protected:
    // The way out as the operator takes it.
    void Leave(const QString& how)
    {
        TManuellPanel* p = Panel();
        if (how == QLatin1String("End")) {
            QTest::mouseClick(Button("BitBtn1"), Qt::LeftButton);
        } else if (how == QLatin1String("Esc")) {
            Key(true, Qt::Key_Escape);
            Key(false, Qt::Key_Escape);
        } else {
            // The close box: the window system asks the window to close.
            QCloseEvent close;
            ASSERT_NE(p->windowHandle(), nullptr);
            QApplication::sendEvent(p->windowHandle(), &close);
        }
    }
};

TEST_F(ManualPanelLeaveTest, EscAndTheCloseBoxLeaveAsEndDoes)
{
    QStringList endLines;
    for (const char* how : {"End", "Esc", "close box"}) {
        SCOPED_TRACE(how);
        OpenPanel();
        ASSERT_EQ(TheModes().currentMode, MODE_MANUAL);
        Leave(QString::fromLatin1(how));
        Play(200);
        EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
        EXPECT_TRUE(!ManualPanel() || !ManualPanel()->isVisible()) << "the panel is gone";
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (endLines.isEmpty() && QLatin1String(how) == QLatin1String("End"))
            endLines = Moves();
        else
            EXPECT_EQ(Moves(), endLines) << "what End sends, and no more";
        controller->lines.clear();
    }
}

// While a jog button is held, Esc and the close box stop the jog and the
// panel stays: the operator still holds the machine there.
TEST_F(ManualPanelLeaveTest, WhileAJogRunsEscAndTheCloseBoxOnlyStopIt)
{
    for (const char* how : {"Esc", "close box"}) {
        SCOPED_TRACE(how);
        OpenPanel();
        QPushButton* jog = Button("BtnXPlusSlow");
        QTest::mousePress(jog, Qt::LeftButton);
        Play(1500);
        ASSERT_EQ(Moves(), (QStringList{"$L84,x1", "$L84,x9999999"}));
        Leave(QString::fromLatin1(how));
        Play(100);
        QTest::mouseRelease(jog, Qt::LeftButton);
        Play(100);
        EXPECT_EQ(Count("@B"), 1) << Moves().join(' ').toStdString();
        EXPECT_TRUE(PlayUntilReady());
        EXPECT_EQ(TheModes().currentMode, MODE_MANUAL);
        ASSERT_NE(ManualPanel(), nullptr);
        EXPECT_TRUE(ManualPanel()->isVisible());
        LeaveManual();
        Play(50);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        controller->lines.clear();
    }
}

} // namespace
