// A running job cannot be swapped away: while the demo runs on the built-in
// engine, the tool bar's Open and the command keys change nothing (no file
// dialog, the same job loaded, State still the run's, no other mode pushed),
// and the run panel's Stop then stops the run.
#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "core/JobFile.h"
#include "MainWindowFixture.h"
#include "link/LinkState.h"

namespace {

constexpr int kStateJobRun = MODE_JOB_RUN;

class JobRunLock : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        ParamTable[P_AI].value = 1;  // the format from the file
        ParamTable[P_NP].value = 1;  // the file's coordinates as they stand
        // Long moves: the run is still going when the test has done its part.
        running = home.file("long.nc");
        WriteWholeFile(running, "G90 G21\n"
                                "G1 X150 Y0 F600\n"
                                "G1 X150 Y150\n"
                                "G1 X0 Y150\n"
                                "G1 X0 Y0\n"
                                "G1 X150 Y150\n"
                                "M30\n");
        other = home.file("other.nc");
        WriteWholeFile(other, "G90 G21\nG0 X20 Y50\nM30\n");
        OpenJobFile(form, running);
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
        ASSERT_TRUE(RunUntil([&] { return form->StartBtn->isEnabled(); }));
        // Every file dialog the window would open is counted and answered
        // with the other job.
        TheDialogSeams().fileDialog = [this](TOpenDialog& dialog) {
            ++dialogs;
            dialog.FileName = other;
            return true;
        };
        QTest::mouseClick(form->StartBtn, Qt::LeftButton);
        ASSERT_TRUE(RunUntil([&] { return form->JobPanelShown && Sent().contains(QStringLiteral(",X150000")); }, 60000))
            << ProtocolTexts().join('\n').toStdString();
        ASSERT_EQ(ReadInt(REG_STATE), kStateJobRun);
    }
    void TearDown() override
    {
        TheDialogSeams().fileDialog = nullptr;
        if (ModeOnStack(MODE_JOB_RUN)) {
            CancelJob();
            RunUntil([] { return !ModeOnStack(MODE_JOB_RUN); }, 20000);
        }
        MainWindowTest::TearDown();
    }

    // The lines sent to the controller so far, joined.
    QString Sent() { return ProtocolTexts().join('|'); }
    // The controller's stop lines sent so far.
    int StopLines()
    {
        int n = 0;
        for (const QString& line : ProtocolTexts())
            n += line.trimmed() == QLatin1String("@B") ? 1 : 0;
        return n;
    }

    // Still the run that was started: its file, its mode, its State.
    void ExpectTheRunGoesOn(const char* what)
    {
        SCOPED_TRACE(what);
        RunFor(300);
        EXPECT_EQ(dialogs, 0) << "a file dialog opened";
        EXPECT_EQ(JobFilePath(), running);
        EXPECT_TRUE(ModeOnStack(MODE_JOB_RUN));
        EXPECT_FALSE(ModeOnStack(MODE_MANUAL));
        EXPECT_FALSE(ModeOnStack(MODE_HOMING));
        EXPECT_FALSE(ModeOnStack(MODE_MOVE_TO_POSITION));
        EXPECT_FALSE(ModeOnStack(MODE_JOYSTICK_JOG));
        EXPECT_EQ(ReadInt(REG_STATE), kStateJobRun);
        EXPECT_TRUE(form->JobPanelShown);
    }

    static QPushButton* PanelButton(const char* name)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("PlottenPanel") && w->isVisible())
                return w->findChild<QPushButton*>(QString::fromLatin1(name));
        return nullptr;
    }

    QString running, other;
    int dialogs = 0;
};

TEST_F(JobRunLock, TheToolBarsOpenDuringARunChangesNothingAndStopStillStops)
{
    QTest::mouseClick(form->FileOpenBtn, Qt::LeftButton);
    ExpectTheRunGoesOn("tool-bar Open");
    EXPECT_FALSE(form->FileOpenBtn->isEnabled()) << "the command bar looks usable during the run";

    const int stopsBefore = StopLines();
    QPushButton* stop = PanelButton("StopBtn");
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_TRUE(RunUntil([&] { return StopLines() > stopsBefore; }, 10000)) << "no @B after Stop";
    EXPECT_TRUE(RunUntil([] { return !ModeOnStack(MODE_JOB_RUN); }, 30000)) << "the run never ended";
    EXPECT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }, 10000));
    EXPECT_EQ(JobFilePath(), running);
    EXPECT_TRUE(RunUntil([&] { return !form->JobPanelShown && form->FileOpenBtn->isEnabled(); }, 10000))
        << "the command bar stayed grey after the run";
}

TEST_F(JobRunLock, CommandKeysDuringARunChangeNothing)
{
    struct Case {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int keypad;  // USBKEYPAD
    };
    const Case cases[] = {
        {"F2 open", Qt::Key_F2, Qt::NoModifier, 0},
        {"F5 manual", Qt::Key_F5, Qt::NoModifier, 0},
        {"F8 homing", Qt::Key_F8, Qt::NoModifier, 0},
        {"F9 park", Qt::Key_F9, Qt::NoModifier, 0},
        {"F4 zero point", Qt::Key_F4, Qt::NoModifier, 0},
        {"Ctrl+J joystick", Qt::Key_J, Qt::ControlModifier, 0},
        // The keypads' own commands.
        {"keypad F8 homing", Qt::Key_F8, Qt::NoModifier, 4},
        {"keypad F9 park", Qt::Key_F9, Qt::NoModifier, 4},
        {"keypad arrow manual", Qt::Key_Right, Qt::NoModifier, 4},
        {"keypad S manual", Qt::Key_S, Qt::NoModifier, 1},
    };
    for (const Case& c : cases) {
        ParamTable[P_USBKEYPAD].value = c.keypad;
        form->activateWindow();
        QApplication::setActiveWindow(form);
        // To the control that has the keyboard, as the window system sends it.
        QWidget* target = form->focusWidget() ? form->focusWidget() : form;
        QTest::keyClick(target, c.key, c.modifiers);
        ExpectTheRunGoesOn(c.what);
    }
    ParamTable[P_USBKEYPAD].value = 0;
    // The run itself still answers its Stop.
    QPushButton* stop = PanelButton("StopBtn");
    ASSERT_NE(stop, nullptr);
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_TRUE(RunUntil([] { return !ModeOnStack(MODE_JOB_RUN); }, 30000)) << "the run never ended";
}

// The stop key of the keypad that has one (kind 1: Space) stops a running
// job from the main window as from the run panel, wherever the keyboard is.
TEST_F(JobRunLock, TheKeypadsSpaceStopsTheRunFromEitherWindow)
{
    for (const char* window : {"main", "PlottenPanel"}) {
        SCOPED_TRACE(window);
        if (!ModeOnStack(MODE_JOB_RUN)) {
            ASSERT_TRUE(RunUntil([&] { return TheModes().currentMode == MODE_JOB_LOADED && form->StartBtn->isEnabled(); }, 10000));
            QTest::mouseClick(form->StartBtn, Qt::LeftButton);
            ASSERT_TRUE(RunUntil([&] { return form->JobPanelShown && ModeOnStack(MODE_JOB_RUN); }, 60000));
            ASSERT_TRUE(RunUntil([] { return TheConnectionStatus().machineBusy; }, 10000));
        }
        QWidget* target = form;
        if (QString::fromLatin1(window) != QLatin1String("main")) {
            QPushButton* stop = PanelButton("StopBtn");
            ASSERT_NE(stop, nullptr);
            target = stop->window();
        }
        ParamTable[P_USBKEYPAD].value = 1;
        target->activateWindow();
        QApplication::setActiveWindow(target);
        const int stopsBefore = StopLines();
        QTest::keyClick(target->focusWidget() ? target->focusWidget() : target, Qt::Key_Space);
        EXPECT_TRUE(RunUntil([&] { return StopLines() > stopsBefore; }, 10000)) << "no @B after Space";
        EXPECT_TRUE(RunUntil([] { return !ModeOnStack(MODE_JOB_RUN); }, 30000)) << "the run never ended";
        ParamTable[P_USBKEYPAD].value = 0;
    }
}

} // namespace
