// Main-window commands as the running program offers them: what is not built
// stays disabled whatever the link does, help, the setting-changed marker and
// the hooks the command sequencer calls.
#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QToolButton>

#include "ConnectionStatus.h"
#include "MainWindowFixture.h"
#include "ParamFiles.h"
#include "FakeViews.h"
#include "Texts.h"
#include "core/JobFile.h"
#include "core/ModeRegistry.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/teachin/Teachin.h"
#include "ui/teachin/TeachinForm.h"
#include "core/MachineState.h"
#include "core/Startup.h"
#include <QPushButton>

namespace {

// Opening the window is left to each test and not done in SetUp(), because some tests must first
// write a parameter file or set a path that the window finds when it starts.
class MainWindowCommands : public MainWindowTest {
protected:
    void OpenAndWaitForCheck()
    {
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
    }

    // Looks the control up by its object name and gives null for an unknown one, which callers
    // must rule out before they pass it to Enabled().
    QObject* Control(const char* name) { return form->findChild<QObject*>(QString::fromLatin1(name)); }
    // Reads the Qt property because the name may belong to a menu action or to a widget. Both have
    // "enabled", but QObject, their common base, has no isEnabled().
    static bool Enabled(QObject* control) { return control->property("enabled").toBool(); }
};

// Commands whose code is not built, with the link commands among them that the
// link coming online enables.
const char* const kNotBuilt[] = {"DateiInfo"};

TEST_F(MainWindowCommands, CommandsNotBuiltStayDisabledWhenTheLinkComesOnline)
{
    TheParamFiles().externalEditorPath.clear();
    OpenAndWaitForCheck();
    ASSERT_FALSE(TheConnectionStatus().linkOffline) << "the start-up check brought the link online";
    // The link is already online; the call is repeated so that the code which enables the link
    // commands runs once more just before the check.
    SetConnectionOnline();
    // What else enables commands: the run controls given back, a job format
    // that allows the contour optimiser, the hand-over poll of the editor.
    LockRunControlsFor(MODE_JOB_RUN, true);
    LockRunControlsFor(MODE_JOB_RUN, false);
    ParamTable[P_SP].value = 0;
    SetJobFilePath(QStringLiteral("/j/a.plt"));
    ShowLoaderState(form);
    // The path served ShowLoaderState() alone and is cleared before the events run again, so the
    // ticks below do not find a job path.
    SetJobFilePath(QString());
    RunFor(300);
    for (const char* name : kNotBuilt) {
        QObject* control = Control(name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_FALSE(Enabled(control)) << name;
    }
    // The counter-check: these commands are enabled in the same state, so the disabled ones above
    // are not off merely because everything is.
    EXPECT_TRUE(form->paramreset->isEnabled()) << "a built link command is enabled";
    EXPECT_TRUE(form->MaschineLaden->isEnabled());
    EXPECT_TRUE(form->MaschineSichern->isEnabled());
    EXPECT_TRUE(form->Oeffnen1->isEnabled());
}

// Teach-in, chosen after the link came online, runs until its form closes and
// leaves the program in the mode below.
TEST_F(MainWindowCommands, TeachInRunsUntilItsFormClosesAndReturnsToTheModeBelow)
{
    OpenAndWaitForCheck();
    SetConnectionOnline();
    RunFor(100);
    ASSERT_TRUE(form->teachin->isEnabled());
    TheMachineState().machineReferenced = 1;
    const int below = TheModes().currentMode;
    form->teachin->trigger();
    // The form is created some time after the trigger, so the pointer is tested first. Teach-in
    // must also be idle before its End button is clicked.
    ASSERT_TRUE(RunUntil([] { return TheForms().TeachinForm && TheForms().TeachinForm->isVisible() && TheTeachin().state == TEACHIN_IDLE; }));
    EXPECT_EQ(TheModes().currentMode, MODE_TEACH_IN);
    TheForms().TeachinForm->EndeBtn->click();
    // Both parts are needed: the old mode must be on top again, and teach-in must not remain
    // deeper in the stack.
    ASSERT_TRUE(RunUntil([&] { return TheModes().currentMode == below && !ModeOnStack(MODE_TEACH_IN); }));
    RunFor(50);
    EXPECT_EQ(TheForms().TeachinForm, nullptr);
}

TEST_F(MainWindowCommands, TheEditorIsUsableWithAndWithoutAnOutsideEditor)
{
    TheParamFiles().externalEditorPath.clear();
    OpenAndWaitForCheck();
    EXPECT_TRUE(form->Editor1->isEnabled());
    EXPECT_TRUE(form->EditBtn->isEnabled());
    TheParamFiles().externalEditorPath = QStringLiteral("/usr/bin/editor.exe");
    // Lets the window's polls run with the new path, which was set after the window had opened.
    // The buttons must stay enabled through that change.
    RunFor(300);
    EXPECT_TRUE(form->Editor1->isEnabled());
    EXPECT_TRUE(form->EditBtn->isEnabled());
    TheParamFiles().externalEditorPath.clear();
}

// Help opens the manual with the desktop's viewer; a missing document says so.
TEST_F(MainWindowCommands, HelpOpensItsDocumentOrSaysItIsMissing)
{
    OpenAndWaitForCheck();
    QStringList opened;
    // Catches the request before it reaches the desktop and reports success. The lambda refers to
    // the local `opened`, which is why the hook is cleared at the end of the test.
    TestViews().on.ShellOpen = [&](const QString& path) {
        opened << path;
        return true;
    };
    struct Case {
        // A function for each case, because a tool button is pressed with click() and a menu
        // action with trigger().
        std::function<void()> click;
        QString document;
    };
    const Case cases[] = {
        {[&] { form->HelpBtn->click(); }, TheStartup().programDir + QStringLiteral("Korvant.pdf")},
        {[&] { form->Index1->trigger(); }, TheStartup().programDir + QStringLiteral("Korvant.pdf")},
        {[&] { form->Haftung1->trigger(); }, TheStartup().helpDir + QStringLiteral("2.pdf")},
        {[&] { form->WasIstNeu->trigger(); }, TheStartup().programDir + QStringLiteral("NeueVersion.pdf")},
    };
    ShippedTexts texts;
    for (const Case& c : cases) {
        // Each document is tried missing first and present second. A file left from an earlier
        // case, as with the two that share Korvant.pdf, would spoil the first half.
        QFile::remove(c.document);
        boxes.asked.clear();
        opened.clear();
        c.click();
        // Exactly one box, and a fatal check because the lines below read element 0.
        ASSERT_EQ(boxes.asked.size(), 1u) << c.document.toStdString();
        EXPECT_EQ(boxes.asked[0].kind, OperatorBoxKind::Question);
        EXPECT_EQ(boxes.asked[0].number, 17);
        // A message that names the file, titled as one.
        EXPECT_EQ(boxes.asked[0].title, GetText(TEXT_TITLES, 4));
        EXPECT_EQ(boxes.asked[0].text, QDir::toNativeSeparators(c.document));
        EXPECT_TRUE(opened.isEmpty());

        // The folder need not exist in the fresh home, and the file could not be written without
        // it.
        QDir().mkpath(QFileInfo(c.document).absolutePath());
        WriteWholeFile(c.document, "%PDF-1.4\n%%EOF\n");
        boxes.asked.clear();
        c.click();
        EXPECT_TRUE(boxes.asked.empty());
        EXPECT_EQ(opened, QStringList{c.document});
    }
    TestViews().on.ShellOpen = nullptr;
}

TEST_F(MainWindowCommands, AChangedMachineSettingIsMarkedInTheStatusBar)
{
    OpenAndWaitForCheck();
    const QString plain = GetText(1, 132) + QLatin1Char(' ') + form->ProfileName;
    ASSERT_FALSE(form->ProfileName.isEmpty());
    // An unchanged setting shows eight blanks after the name. The mark takes the first of these
    // places, "*" and seven blanks, so the text keeps its length.
    EXPECT_EQ(form->FileStatusText(1), plain + QString(8, QLatin1Char(' ')));
    // A parameter file read with a value other than the current one.
    WriteWholeFile(home.file("korvant.KVI"),
                   "MBS=" + QByteArray::number(Param(P_MBS) + 1) + "\n");
    // The file holds the current value plus one, so it differs whatever the default is. Reading it
    // is what must set the mark.
    LoadParameterFiles();
    EXPECT_EQ(form->FileStatusText(1), plain + QStringLiteral("*       "));
}

TEST_F(MainWindowCommands, TheWorkOffsetButtonShowsOnlyWithSeveralZeroPoints)
{
    struct Case {
        const char* kvi;
        bool shown;
        const char* caption;
    };
    // NULLC counts from zero, so 2 gives G54 + 2 = G56. The first case has the same NULLC but
    // USEMULTIPLE0=0, and its caption stays at G54.
    for (const Case& c : {Case{"USEMULTIPLE0=0\nNULLC=2\n", false, "G54"},
                          Case{"USEMULTIPLE0=1\nNULLC=2\nN3X=4000\n", true, "G56"}}) {
        // The parameter table is global and outlives the window, so the second case would
        // otherwise start with the values of the first. The file must be written before the window
        // opens.
        ResetParamTable();
        WriteWholeFile(home.file("korvant.KVI"), c.kvi);
        OpenAndWaitForCheck();
        RunFor(200);  // the tool bars laid out on the screen
        // isVisibleTo() asks whether the button would show whenever the window does, so the result
        // does not depend on the window's own state on the screen.
        EXPECT_EQ(form->bMultipleZero->isVisibleTo(form), c.shown) << c.kvi;
        EXPECT_EQ(form->bMultipleZero->text(), c.caption) << c.kvi;
        const int32_t zeroX = Param(P_UX);
        form->bMultipleZeroClick();
        // With several zero points in use the click moves on from G56 to G57. The file gives no X
        // for that one, so the work zero becomes 0; otherwise it must keep the value read before
        // the click.
        EXPECT_EQ(Param(P_UX), c.shown ? 0 : zeroX) << "the next offset, G57, is applied only when in use";
        // Open() overwrites `form`, so the window of this round must be deleted before the next
        // one is created.
        Close();
    }
}

TEST_F(MainWindowCommands, ShortcutsOffAndTheMakersPictureOnRequestOfTheSequencer)
{
    OpenAndWaitForCheck();
    TheViews().RemoveMenuShortcuts();
    for (QAction* a : {form->Start1, form->Startab1, form->JoystickFahren1, form->Referenz1,
                       form->Manuell1, form->Parken1, form->NullpunktXY1})
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
    // A command outside the list above keeps its key, which shows that the shortcuts are not
    // cleared wholesale.
    EXPECT_EQ(form->Oeffnen1->shortcut(), QKeySequence(QStringLiteral("F2")));

    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    // The format is named explicitly, so the picture is written as JPEG whatever extension the
    // path has.
    ASSERT_TRUE(picture.save(TheStartup().logoPicturePath, "JPG"));
    TheViews().ShowLogo(true);
    EXPECT_FALSE(form->Image1->pixmap().isNull());
    // The unusual size of 40 x 30 identifies the picture as the one saved above and shows that it
    // was not scaled.
    EXPECT_EQ(form->Image1->pixmap().size(), QSize(40, 30));
    EXPECT_TRUE(form->Panel4->isVisibleTo(form));
}

} // namespace
