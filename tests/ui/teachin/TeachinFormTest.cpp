// The teach-in form over its sequence: what its buttons enable and write, the
// measuring device's refusals, and leaving with an unsaved program.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QPointer>
#include <QTest>

#include "TestHome.h"
#include "components/VarEdit.h"
#include "core/MachineStatusView.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "link/LinkState.h"
#include "sequences/teachin/Teachin.h"
#include "ui/camera/CameraForm.h"
#include "ui/teachin/TeachinForm.h"
#include "FakeViews.h"
#include "link/MachineStatus.h"

namespace {

// Fixture that drives a real form against the teach-in sequence's shared state. SetUp routes the
// form-related view calls to the form's own functions, while the save dialog and the output switch
// are replaced by recorders that the tests read back as dialogs and toggled.
class TeachinFormTest : public HomeTest {
protected:
    void SetUp() override
    {
        ResetParamTable();
        // The sequence state is global, so it is replaced with a fresh one here and again in
        // TearDown; otherwise recorded lines or an arc phase would carry over between tests.
        TheTeachin() = TeachinMode();
        // The form's side as the program's views reach it.
        TestViews().on = FakeViews::Entries();
        TestViews().on.CreateTeachinForm = [] {
            CreateTeachinForm();
            return true;
        };
        TestViews().on.CloseTeachinForm = CloseTeachinForm;
        TestViews().on.FreeTeachinForm = FreeTeachinForm;
        TestViews().on.TeachinProgramChanged = TeachinProgramChanged;
        // Returning an empty file name plays the operator cancelling the save dialog; only the
        // proposed name is kept.
        TestViews().on.ChooseTeachinSaveFile = [this](const QString&, const QString& name, const QString&) {
            dialogs << name;
            return QString();
        };
        TestViews().on.ToggleTeachinOutput = [this](int output) { toggled << output; };
        // The earlier seam is kept because this one is a fixture member and dies with the test;
        // TearDown must put the old one back before that.
        previous = SetOperatorSeam(&seam);
        LinkMachineStatus().controllerStatus = 0;
        LinkMachineStatus().drivesNotReady = false;
        LinkMachineStatus().guardHoodOpen = 0;
        TheTeachin().state = TEACHIN_SHOW;
    }
    void TearDown() override
    {
        SetOperatorSeam(previous);
        // Deleted while the view entries and the sequence state are still those of the test. When
        // a test has already freed the form the pointer is null and the delete does nothing.
        delete TheForms().TeachinForm;
        TestViews().on = FakeViews::Entries();
        TheTeachin() = TeachinMode();
        LinkMachineStatus().controllerStatus = 0;
        LinkMachineStatus().drivesNotReady = false;
        LinkMachineStatus().guardHoodOpen = 0;
    }
    // The form as the sequence creates it, shown by its own timer.
    TTeachinForm* Create()
    {
        // Set before the form is created, since the form's timer shows it later. The wait allows
        // up to two seconds, and because this function returns a value it can only use EXPECT, so
        // a timeout is reported but does not stop the test.
        TheTeachin().showPending = true;
        TheViews().CreateTeachinForm();
        EXPECT_TRUE(QTest::qWaitFor([] { return TheForms().TeachinForm && TheForms().TeachinForm->isVisible(); }, 2000));
        return TheForms().TeachinForm;
    }
    QStringList Items(TTeachinForm* f)
    {
        QStringList items;
        for (int i = 0; i < f->ListBox1->count(); ++i)
            items << f->ListBox1->item(i)->text();
        return items;
    }

    ScriptedOperatorSeam seam;
    OperatorSeam* previous = nullptr;
    QStringList dialogs;
    QVector<int> toggled;
};

TEST_F(TeachinFormTest, StartRecordingEnablesTheRecordingControlsAndWritesTheStartLines)
{
    TTeachinForm* f = Create();
    EXPECT_TRUE(f->rbDINISO->isChecked());
    EXPECT_FALSE(f->Button3->isEnabled());
    EXPECT_FALSE(f->ListBox1->isEnabled());
    EXPECT_FALSE(f->BitBtn1->isEnabled());
    f->Button2->click();  // the zero point first
    EXPECT_EQ(TheTeachin().state, TEACHIN_ZERO_JOG);
    f->Button1->click();
    EXPECT_FALSE(f->Button1->isEnabled());
    EXPECT_FALSE(f->rbHPGL->isEnabled());
    // The casts give the braces one common element type, without which the loop over different
    // widget classes would not compile.
    for (QWidget* w : {static_cast<QWidget*>(f->Button3), static_cast<QWidget*>(f->Button6),
                       static_cast<QWidget*>(f->ListBox1), static_cast<QWidget*>(f->VarEdit1),
                       static_cast<QWidget*>(f->CheckBox1), static_cast<QWidget*>(f->BitBtn1)})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(f->Button7->isEnabled()) << "arcs only in feed mode";
    // The last, blank row is the insertion point: with three start lines it is row 3, and it stays
    // selected so that new lines land in front of it.
    EXPECT_EQ(Items(f), (QStringList{"%prog", "G90 G71 G17", "T1 M6", "   "}));
    EXPECT_EQ(f->ListBox1->currentRow(), 3);

    f->RadioButton12->click();  // feed
    EXPECT_TRUE(f->Button7->isEnabled());
    // Tool buttons count from zero and tool numbers from one, so index 2 writes T3.
    f->ToolButtons[2]->click();
    f->CheckBox1->click();
    EXPECT_EQ(Items(f).mid(3), (QStringList{"T3 M6", "M3", "   "}));
    // A line chosen in the list takes the next lines in front of it.
    f->ListBox1->setCurrentRow(3);
    // This second click unticks the box, which writes M5 where the first wrote M3. With row 3
    // selected, M5 goes in before T3 M6 and the later rows move down.
    f->CheckBox1->click();
    EXPECT_EQ(Items(f).mid(3), (QStringList{"M5", "T3 M6", "M3", "   "}));
    // The jog buttons hand over to the sequence.
    f->Button7->click();
    EXPECT_EQ(TheTeachin().state, TEACHIN_POINT_JOG);
    EXPECT_EQ(TheTeachin().arcPhase, 1);
    // Leaving the arc for another jog button drops the started arc, so the phase falls from 1 back
    // to 0.
    f->Button3->click();
    EXPECT_EQ(TheTeachin().arcPhase, 0);
}

TEST_F(TeachinFormTest, HpglLeavesTheDinControlsDisabled)
{
    TTeachinForm* f = Create();
    // The format has to be picked before Button1, because starting the recording disables the
    // format choice.
    f->rbHPGL->click();
    f->Button1->click();
    EXPECT_FALSE(f->VarEdit1->isEnabled());
    EXPECT_FALSE(f->CheckBox1->isEnabled());
    EXPECT_EQ(Items(f), (QStringList{"IN;PA;PU;", "SP1;", "   "}));
}

TEST_F(TeachinFormTest, LeavingWithAnUnsavedProgramAsksOnceAndCancellingCloses)
{
    TTeachinForm* f = Create();
    f->Button1->click();
    ASSERT_FALSE(TheTeachin().saved);
    f->EndeBtn->click();
    // One entry means one question. The recorder answers with an empty name, and the form still
    // closes with result 1 and ends the sequence.
    EXPECT_EQ(dialogs, QStringList{"TEACHIN.CNC"});
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(f->result(), 1);
    EXPECT_EQ(TheTeachin().state, TEACHIN_END);
}

TEST_F(TeachinFormTest, EscapeDoesNotCloseTheForm)
{
    TTeachinForm* f = Create();
    // A QDialog rejects itself on Escape by default, so this checks that the form stays open and
    // the sequence state does not move.
    QTest::keyClick(f, Qt::Key_Escape);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(TheTeachin().state, TEACHIN_SHOW);
}

TEST_F(TeachinFormTest, MeasuringDevice)
{
    ParamTable[P_USEMESSG].value = 1;
    TTeachinForm* f = Create();
    EXPECT_TRUE(f->cbUseMessgeraet->isVisible());
    f->cbUseMessgeraet->click();
    f->cbUseMessgeraet->click();
    // Ticking and unticking both go through the same toggle call, so output 3 is recorded twice.
    EXPECT_EQ(toggled, (QVector<int>{3, 3}));
    // Drives not ready: unchecked, and the controller status ends teach-in.
    LinkMachineStatus().drivesNotReady = true;
    f->cbUseMessgeraet->click();
    EXPECT_FALSE(f->cbUseMessgeraet->isChecked());
    EXPECT_EQ(TheMachineStatus().controllerStatus, 14);
    // Both values are cleared so that the open hood is the only possible cause of the next
    // refusal.
    LinkMachineStatus().drivesNotReady = false;
    LinkMachineStatus().controllerStatus = 0;
    // Guard hood open: unchecked, error 12.
    LinkMachineStatus().guardHoodOpen = 1;
    f->cbUseMessgeraet->click();
    EXPECT_FALSE(f->cbUseMessgeraet->isChecked());
    // One question in total shows that the drives refusal asked nothing and only the hood did. The
    // toggle count still being 2 shows that neither refusal switched the output.
    ASSERT_EQ(seam.asked.size(), 1u);
    EXPECT_EQ(seam.asked[0].number, 12);
    EXPECT_EQ(toggled.size(), 2);
}

// No camera at all, as on a machine without one: question 20, then the view
// is closed through the form's box as if the operator had unticked it.
TEST_F(TeachinFormTest, CameraViewWithoutACameraClosesThroughTheForm)
{
    struct NoCamera : CameraSource {
        QStringList Cameras() override { return {}; }
        bool Open(const QString&) override { return false; }
        void Close() override {}
    };
    // Only the camera parameter is set in this test, so ticking the box opens the view and must
    // leave the output alone.
    TFCameraForm2::TheSeams().MakeSource = [] { return std::unique_ptr<CameraSource>(new NoCamera); };
    ParamTable[P_USECAMG].value = 1;
    TTeachinForm* f = Create();
    f->cbUseMessgeraet->click();
    ASSERT_NE(f->CameraView, nullptr);
    // QPointer turns null when the view is destroyed, so the test can wait for a close that
    // happens after the click without touching a dead object.
    QPointer<TFCameraForm2> view = f->CameraView;
    ASSERT_EQ(seam.asked.size(), 1u);
    EXPECT_EQ(seam.asked[0].number, 20);
    EXPECT_TRUE(QTest::qWaitFor([&] { return view.isNull(); }, 3000));
    EXPECT_EQ(f->CameraView, nullptr);
    EXPECT_FALSE(f->cbUseMessgeraet->isChecked());
    EXPECT_TRUE(toggled.isEmpty()) << "no pilot laser was switched";
    // The camera source is reached through a static function and TearDown does not reset it, so
    // the Qt one is put back here for later tests.
    TFCameraForm2::TheSeams().MakeSource = MakeQtCameraSource;
}

TEST_F(TeachinFormTest, WithoutLaserOrCameraTheMeasuringDeviceIsHidden)
{
    // Neither P_USEMESSG nor P_USECAMG is set after the table reset, which is the case that hides
    // the box.
    TTeachinForm* f = Create();
    EXPECT_FALSE(f->cbUseMessgeraet->isVisible());
}

TEST_F(TeachinFormTest, TheSequenceClosesAndFreesTheForm)
{
    Create();
    TheViews().CloseTeachinForm(1);
    EXPECT_EQ(TheTeachin().state, TEACHIN_END);
    // Taken before the free, because the global pointer is cleared at once while the object itself
    // may go later.
    QPointer<TTeachinForm> f = TheForms().TeachinForm;
    TheViews().FreeTeachinForm();
    EXPECT_EQ(TheForms().TeachinForm, nullptr);
    QTest::qWait(20);
    // Deferred deletes are flushed explicitly, so the last check does not depend on an event loop
    // having delivered them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(f.isNull());
}

} // namespace
