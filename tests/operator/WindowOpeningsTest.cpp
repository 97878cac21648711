// How the windows open in a default set-up, as the README tells it: a fresh
// program on the built-in engine offers the status window, the signal and
// motor tests, the tool choice and teach-in from its menus; the joystick
// windows, the laser tests, surface digitizing and the factory settings are
// grey until their set-up is there; a joystick chosen in korvant.KVI
// offers the joystick windows; started with -hint, the parameter dialog
// opens the language-text editor with its Texte button.
#include <QAction>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>

#include "ParamDialogFixture.h"
#include "core/Startup.h"
#include "ui/texteditor/TextEditForm.h"
#include "tests/support/TestHome.h"

namespace {

class WindowOpenings : public ParamDialogWindowTest {
protected:
    void TearDown() override
    {
        TheStartup().showTextIdHints = false;
        ParamDialogWindowTest::TearDown();
    }
    // A fresh program on the same home, its parameter file with `lines`.
    void StartWith(const QByteArray& lines)
    {
        DropDialog();
        Close();
        WriteWholeFile(home.file("korvant.KVI"), lines);
        StartAgain();
    }
};

TEST_F(WindowOpenings, ADefaultSetUpOffersTheTestsAndGreysWhatNeedsItsSetUp)
{
    for (QAction* a : {form->Steuerung1, form->SIGNALTEST1, form->Motortest1, form->Werkzeugwaehlen1, form->teachin,
                       form->Maschine1, form->N2DCAM1})
        EXPECT_TRUE(a->isVisible() && a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a : {form->JoystickFahren1, form->joycal1, form->flaeche, form->Lasertest1, form->Laserschneidtest1,
                       form->paramreset})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

TEST_F(WindowOpenings, AJoystickChosenInTheParameterFileOffersTheJoystickWindows)
{
    StartWith("JSTCK=1\n");
    EXPECT_TRUE(form->JoystickFahren1->isEnabled());
    EXPECT_TRUE(form->joycal1->isEnabled());
    EXPECT_TRUE(form->joystickbtn->isEnabled());
}

TEST_F(WindowOpenings, TheLaserTechnologyOffersTheLaserTestsAndTheStopwatchShowsWhenSetInTheParameterFile)
{
    StartWith("MCL=1\nUL=1\nSTOPUHR=1\n");
    EXPECT_TRUE(form->Lasertest1->isEnabled());
    EXPECT_TRUE(form->Laserschneidtest1->isEnabled());
    ASSERT_NE(TheForms().uhrform, nullptr);
    EXPECT_TRUE(TheForms().uhrform->isVisible());
}

TEST_F(WindowOpenings, WithHintTheDialogsTexteButtonOpensTheLanguageEditor)
{
    for (bool hint : {false, true}) {
        SCOPED_TRACE(hint ? "-hint" : "no switch");
        TheStartup().showTextIdHints = hint;
        CreateDialog(1, 4);
        bool editorOpened = false;
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* editor = dynamic_cast<TFTextEdit*>(QApplication::activeModalWidget())) {
                editorOpened = true;
                editor->reject();
            }
        });
        poll.start();
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            auto* button = TheForms().PagesDlg->Find<QPushButton>("bTexteEdit");
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->isVisible(), hint);
            if (hint)
                ClickOn("bTexteEdit");
        });
        EXPECT_EQ(editorOpened, hint);
        DropDialog();
    }
}

} // namespace
