// The GUI seam shows its boxes as windows while the main tick keeps running.
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "CoreFixture.h"
#include "FahrMeldung.h"
#include "GuiOperatorSeam.h"

namespace {

// The GUI seam really shows its box; a timer stands in for the main tick, which
// keeps running in the box's event loop and closes it from outside.
class GuiSeamTest : public CoreTest {
protected:
    GuiOperatorSeam gui;
    QTimer guard;
    void SetUp() override
    {
        CoreTest::SetUp();
        SetOperatorSeam(&gui);
        // Whatever goes wrong, no box outlives five seconds.
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible())
                    d->done(-1);
        });
        guard.start(5000);
    }
};

TEST_F(GuiSeamTest, TicksRunWhileTheBoxIsOpenAndCanCloseIt)
{
    OperatorRequest box;
    box.heading = "Frage";
    box.buttons = {{OPERATOR_OK, "OK"}, {OPERATOR_NO, "Nein"}};
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        EXPECT_TRUE(box.open);
        if (++ticks == 3)
            Operator().Close(box, OPERATOR_NO);
    });
    tick.start(2);
    EXPECT_EQ(AskOperator(box), OPERATOR_NO);
    EXPECT_EQ(ticks, 3);
    EXPECT_FALSE(box.open);
}

TEST_F(GuiSeamTest, ErrorBoxFormIsShownAndClosedByErrorQuit)
{
    DispatchZustand();
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        auto* window = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (g_ErrorBox && g_ErrorBox->IsShown() && window && window->isVisible()) {
            auto* stop = window->findChild<QPushButton*>("BitBtn1");
            auto* ok = window->findChild<QPushButton*>("BitBtn2");
            ASSERT_TRUE(stop && ok);
            EXPECT_FALSE(stop->isVisible());
            EXPECT_TRUE(ok->isVisible());
            RegistryWrite(REG_ERROR_QUIT, 1);
        }
        DispatchZustand();
    });
    tick.start(2);
    ShowErrorMessage(58, 17, QString());
    EXPECT_EQ(g_ErrorBox, nullptr);
    EXPECT_EQ(ReadInt(REG_ERROR_NO), 0);
    EXPECT_EQ(g_CurrentMode, MODE_IDLE);
}

} // namespace
