// The question box as the operator sees it: its own window shown by the GUI
// seam, keys of its buttons, "-nomw" and the scaling by SCREEN.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "CoreFixture.h"
#include "FahrMeldung.h"
#include "FormTexts.h"
#include "Frage.h"
#include "GuiOperatorSeam.h"
#include "ModalBox.h"

namespace {

class QuestionForm : public CoreTest {
protected:
    // Declared before shown, which holds its address: members are destroyed in reverse order, so
    // the seam outlives its user.
    GuiOperatorSeam gui;
    ScopedOperatorSeam shown{&gui};

    // These settings are shared, so they would carry over into the next test; resetting them here
    // also covers a test that an ASSERT ended early.
    void TearDown() override
    {
        TheStartup().noMessageWindow = false;
        TheFormScaling().on = false;
        TheFormScaling().designWidth = TheFormScaling().designHeight = 0;
        CoreTest::TearDown();
    }

    // sendEvent delivers before it returns, so the event may live on the stack. The key goes
    // straight to the target, whichever widget has the focus.
    static void Press(QWidget* target, int key, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QKeyEvent down(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(target, &down);
    }
};

TEST_F(QuestionForm, ShowsItsOwnWindowWithTheQuestionsTexts)
{
    QString heading;
    // Both flags start opposite to the expected result, so a callback that never ran fails the
    // test.
    bool okVisible = false, noVisible = true;
    // Registered before Frage is called, because Frage returns only once the box is answered, here
    // by the click at the end of the callback.
    WhenModalShown([&](QDialog* box) {
        heading = box->findChild<QLabel*>(QStringLiteral("LFrage"))->text();
        okVisible = box->findChild<QPushButton*>(QStringLiteral("B1Frage"))->isVisible();
        noVisible = box->findChild<QPushButton*>(QStringLiteral("B2Frage"))->isVisible();
        box->findChild<QPushButton*>(QStringLiteral("B1Frage"))->click();
    });
    ShippedTexts texts;
    // Two empty strings would compare equal below, so the text must exist first.
    ASSERT_FALSE(GetText(TEXT_MESSAGES, 163).isEmpty());
    TFrage box;
    EXPECT_EQ(box.Frage(15), OPERATOR_OK);
    EXPECT_EQ(heading, GetText(TEXT_MESSAGES, 163));
    EXPECT_TRUE(okVisible);
    EXPECT_FALSE(noVisible);
}

TEST_F(QuestionForm, KeypadKeysOfTheFocusedButtonAnswer)
{
    struct Case { int keypad; int key; Qt::KeyboardModifiers mods; int result; };
    // P_USBKEYPAD decides what a key means: at 3, Return answers NO even though it is sent to the
    // first button, and Backspace answers OK.
    const Case cases[] = {
        {4, Qt::Key_F3, Qt::NoModifier, OPERATOR_OK},
        {4, Qt::Key_Escape, Qt::NoModifier, OPERATOR_CANCEL},
        {3, Qt::Key_Backspace, Qt::NoModifier, OPERATOR_OK},
        {3, Qt::Key_Return, Qt::NoModifier, OPERATOR_NO},
        {0, Qt::Key_Escape, Qt::NoModifier, OPERATOR_CANCEL},
    };
    for (const Case& c : cases) {
        ParamTable[P_USBKEYPAD].value = c.keypad;
        WhenModalShown([&](QDialog* box) {
            Press(box->findChild<QPushButton*>(QStringLiteral("B1Frage")), c.key, c.mods);
        });
        TFrage box;
        EXPECT_EQ(box.Frage(1), c.result) << c.keypad << "/" << c.key;
    }
}

TEST_F(QuestionForm, F1WithoutHelpFilesAsksQuestion17AndReturnsToTheBox)
{
    int inner = 0;
    WhenModalShown([&](QDialog* outer) {
        // Callbacks are nested in the order the boxes appear. This one must be registered before
        // F1 is pressed; it answers the help question, then registers the last one, which finds
        // the outer box modal again and answers it with B2Frage.
        WhenModalShown([&, outer](QDialog* help) {
            inner = help != outer;
            help->findChild<QPushButton*>(QStringLiteral("B1Frage"))->click();
            WhenModalShown([](QDialog* box) {
                box->findChild<QPushButton*>(QStringLiteral("B2Frage"))->click();
            });
        });
        Press(outer, Qt::Key_F1);
    });
    TFrage box;
    EXPECT_EQ(box.Frage(1), OPERATOR_NO);
    EXPECT_EQ(inner, 1);
}

TEST_F(QuestionForm, NoMessageWindowHidesTheBoxButKeepsItOpenForARemoteAnswer)
{
    TheStartup().noMessageWindow = true;
    TFrage box;
    bool offScreen = false;
    WhenModalShown([&](QDialog* shownBox) {
        // The delay lets the hidden box stay open for a while before its state is read. The answer
        // comes through PressButton on the box object, not a click in the window, and yields
        // OPERATOR_NO.
        QTimer::singleShot(30, [&, shownBox] {
            offScreen = shownBox->windowOpacity() == 0.0 || shownBox->x() < -10000;
            box.PressButton(2);
        });
    });
    EXPECT_EQ(box.Frage(1), OPERATOR_NO);
    EXPECT_TRUE(offScreen);
}

TEST_F(QuestionForm, ScalesBySCREEN)
{
    TheFormScaling().on = true;
    TheFormScaling().designWidth = 1024;
    TheFormScaling().designHeight = 768;
    ParamTable[P_SCREEN].value = 2;  // 1.5 times the design size
    int width = 0;
    WhenModalShown([&](QDialog* box) {
        width = box->width();
        box->findChild<QPushButton*>(QStringLiteral("B1Frage"))->click();
    });
    TFrage box;
    box.Frage(15);
    // The design width of 442 times 1.5 gives 663, with two pixels allowed for rounding.
    EXPECT_NEAR(width, 663, 2);
}

} // namespace
