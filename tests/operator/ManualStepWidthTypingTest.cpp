// A step width typed into the panel's step-width box, key by key over the
// width shown, then a jog button pressed: the jog is as wide as the text
// says, and the box keeps the text as typed.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "OperatorManualFixture.h"

namespace {

class ManualStepWidthTypingTest : public OperatorPanel<PlayedJogMachine> {};

TEST_F(ManualStepWidthTypingTest, EveryWidthJogsAsTyped)
{
    struct Case {
        const char* typed;
        const char* jog;
    };
    const Case cases[] = {
        {"1 mm", "$E84,x1000"},        {"0.01 mm", "$E84,x10"},       {"0.1 mm", "$E84,x100"},
        {"10 mm", "$E84,x10000"},      {"100 mm", "$E84,x100000"},    {"0.01 inch", "$E84,x254"},
        {"0.1 inch", "$E84,x2540"},    {"1 inch", "$E84,x25400"},     {"10 inch", "$E84,x254000"},
        {"0.29mm", "$E84,x290"},       {"2,5 mm", "$E84,x2500"},      {"1 cm", "$E84,x10000"},
    };
    TManuellPanel* p = OpenPanel();
    QComboBox* box = StepBox();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The box shows "10 mm"; the operator clicks into it, selects the
        // text and types over it.
        p->SetStepItem(0);
        p->SetStepItem(4);
        SetStepIndex(4);
        ASSERT_EQ(box->currentText(), QStringLiteral("10 mm"));
        QTest::mouseClick(box->lineEdit(), Qt::LeftButton);
        ASSERT_TRUE(box->hasFocus());
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, QString::fromLatin1(c.typed));
        EXPECT_EQ(box->currentText(), QString::fromLatin1(c.typed));
        // A jog button takes the focus from the box: the width is taken.
        QPushButton* jog = Button("BtnXPlusSlow");
        QTest::mousePress(jog, Qt::LeftButton);
        QTest::mouseRelease(jog, Qt::LeftButton);
        ASSERT_TRUE(PlayUntilReady());
        EXPECT_EQ(Moves(), QStringList{QString::fromLatin1(c.jog)});
        EXPECT_EQ(box->currentText(), QString::fromLatin1(c.typed));
        EXPECT_EQ(pos[0], QByteArray(c.jog).mid(6).toInt());
        EXPECT_FALSE(TheOutputSwitches().spindleOn);
        pos[0] = 0;
        controller->lines.clear();
    }
}

} // namespace
