// The manual panel as it opens and as its smaller controls answer the mouse:
// a double-click on the step box goes back to continuous jogging; under
// teach-in the panel's measuring device is teach-in's, so a zero point takes
// the device's offset; and the page closed last opens again with its
// function switched on.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QTest>

#include "OperatorManualFixture.h"
#include "core/KeyState.h"
#include "sequences/teachin/Teachin.h"
#include "ui/teachin/TeachinForm.h"

namespace {

class ManualPanelOpeningTest : public OperatorPanel<PlayedJogMachine> {
protected:
    void TearDown() override
    {
        delete TheForms().TeachinForm;
        TheTeachin() = TeachinMode();
        TheKeyState().handwheelPresent = false;
        OperatorPanel::TearDown();
    }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }
    QStringList SentSoFar() const
    {
        QStringList out;
        for (const QByteArray& l : controller->lines)
            out << QString::fromLatin1(l);
        return out;
    }
};

TEST_F(ManualPanelOpeningTest, ADoubleClickOnTheStepBoxJogsContinuouslyAgain)
{
    TManuellPanel* p = OpenPanel();
    QComboBox* box = StepBox();
    p->SetStepItem(3);
    SetStepIndex(3);
    ASSERT_EQ(box->currentText(), QStringLiteral("1 mm"));
    QTest::mouseDClick(box->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(GetStepIndex(), 0);

    // A held jog button now runs until it is let go, not one step of 1 mm.
    QPushButton* jog = Button("BtnXPlusSlow");
    QTest::mousePress(jog, Qt::LeftButton);
    Play(1500);
    QTest::mouseRelease(jog, Qt::LeftButton);
    ASSERT_TRUE(PlayUntilReady());
    EXPECT_EQ(Moves(), (QStringList{"$L84,x1", "$L84,x9999999", "@B"}));
}

TEST_F(ManualPanelOpeningTest, UnderTeachinAZeroPointTakesTheMeasuringDevicesOffset)
{
    ParamTable[P_USEMESSG].value = 1;  // the pilot laser is the measuring device
    ParamTable[P_XNULLOFFS].value = 3000;
    ParamTable[P_YNULLOFFS].value = -2000;
    TheManualPanelHooks().teachinFormExists = [] { return TheForms().TeachinForm != nullptr; };
    CreateTeachinForm();
    TTeachinForm* teachin = TheForms().TeachinForm;
    ASSERT_NE(teachin, nullptr);
    teachin->show();
    QApplication::processEvents();
    // On its tick mark: the box is wider than its caption.
    QTest::mouseClick(teachin->cbUseMessgeraet, Qt::LeftButton, Qt::NoModifier,
                      QPoint(6, teachin->cbUseMessgeraet->height() / 2));
    ASSERT_TRUE(teachin->cbUseMessgeraet->isChecked());

    pos[0] = 12000;
    pos[1] = 7000;
    TManuellPanel* p = OpenPanel();
    auto* device = p->ControlAs<QCheckBox>(QStringLiteral("cbUseMessgeraet"));
    EXPECT_FALSE(device->isEnabled());
    EXPECT_TRUE(device->isChecked());

    Click("b0SetzenX");
    Click("b0SetzenY");
    ASSERT_TRUE(PlayUntilReady());
    EXPECT_EQ(Param(P_UX), 12000 - 3000);
    EXPECT_EQ(Param(P_UY), 7000 + 2000);

    // A move and its end give the buttons back, but not teach-in's device.
    p->SetStepItem(3);
    SetStepIndex(3);
    QTest::mouseClick(Button("BtnXPlusSlow"), Qt::LeftButton);
    ASSERT_TRUE(PlayUntilReady());
    ASSERT_FALSE(Moves().isEmpty());
    EXPECT_FALSE(device->isEnabled());
    EXPECT_TRUE(device->isChecked());
}

TEST_F(ManualPanelOpeningTest, TheSoftstickPageClosedLastOpensWithTheSoftstickOn)
{
    TheManualPanelHooks().lastPage = [] { return 4; };
    TManuellPanel* p = OpenPanel();
    EXPECT_EQ(p->VisiblePage(), 4);
    Play(100);
    EXPECT_TRUE(SentSoFar().contains(QStringLiteral("@M4"))) << SentSoFar().join(' ').toStdString();
    EXPECT_TRUE(SentSoFar().contains(QStringLiteral("!G99"))) << SentSoFar().join(' ').toStdString();
}

TEST_F(ManualPanelOpeningTest, WithAHandwheelThePanelOpensOnItsPageWithTheHandwheelOn)
{
    for (int last : {-1, 2}) {
        SCOPED_TRACE(last);
        TheKeyState().handwheelPresent = true;
        TheKeyState().handwheelInput = HandwheelBlock();
        TheManualPanelHooks().lastPage = [last] { return last; };
        TManuellPanel* p = OpenPanel();
        EXPECT_EQ(p->VisiblePage(), 2);
        // The page's button counts as handwheel activity: manual mode takes
        // the handwheel over.
        EXPECT_EQ(TheKeyState().handwheelInput.wheelCount[0], 1);
        Click("BitBtn1");
        Play(200);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_EQ(TheModes().currentMode, MODE_IDLE);
    }
}

} // namespace
