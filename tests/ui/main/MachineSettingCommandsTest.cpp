// The profile button's machine-setting dialog and the selective save, answered
// by scripts in place of the operator.
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>

#include "core/JobFile.h"
#include "FProfilSelect.h"
#include "MainWindowFixture.h"
#include "MachineState.h"
#include "ProfilForm.h"
#include "Texts.h"
#include "files/MachineSetupFiles.h"

namespace {

// The offscreen platform has no OpenGL view; the reload after a loaded setting
// waits for one.
class WindowWithView : public TKorvant {
protected:
    bool GraphicsViewExists() const override { return true; }
};

// Each test starts with a window whose start-up check has ended and with no recorded boxes. The
// dialog seams are functions that get the built dialog, press its buttons and return its result.
class MachineSettingCommands : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TheMachineSetup() = MachineSetupState();
        Open();
        // A fatal failure in SetUp() makes GoogleTest skip the test body, so no test runs on a
        // window still in its start-up check.
        ASSERT_TRUE(RunUntil(CheckOver));
        boxes.asked.clear();
    }
    void TearDown() override
    {
        // The seams hold lambdas, some with references to locals of a test that has ended by now.
        // They are cleared before the base TearDown() closes the window, so that closing cannot
        // call them.
        TheDialogSeams().profilForm = nullptr;
        TheDialogSeams().profilSelect = nullptr;
        TheDialogSeams().fileDialog = nullptr;
        SetJobFilePath(QString());
        ChangeSettings().Changed(false);
        MainWindowTest::TearDown();
    }
    // The dialog picks `file` and presses OK.
    void PickSetting(const QString& file)
    {
        // `file` is captured by value because the seam runs later, from the button's click, when
        // the argument of PickSetting() may be gone.
        TheDialogSeams().profilForm = [file](TProfilform& dialog) {
            const QList<QListWidgetItem*> found = dialog.FileListBox1->findItems(file, Qt::MatchExactly);
            // 0 is the value of QDialog::Rejected: a file missing from the list counts as a
            // cancel, and the test then fails on the profile name instead of calling first() on an
            // empty list.
            if (found.isEmpty())
                return 0;
            found.first()->setSelected(true);
            dialog.BitBtn1->click();
            return dialog.result();
        };
    }
};

TEST_F(MachineSettingCommands, TheProfileButtonLoadsASettingAndTheJobAgain)
{
    ASSERT_TRUE(CommandBuilt(form->ProfilBtn));
    QDir().mkpath(TheStartup().profileDir);
    // The extension follows the controller family: 0 gives "shop mill.KVMS", another value "shop
    // mill.KMS". The name built below must use the same rule, as PickSetting() looks for an exact
    // match in the list.
    SaveMachineSetup(TheStartup().profileDir + "shop mill." + (TheMachineState().controllerFamily == 0 ? "KVMS" : "KMS"), true);
    const QString file = QStringLiteral("shop mill.") + (TheMachineState().controllerFamily == 0 ? "KVMS" : "KMS");
    ASSERT_TRUE(QFile::exists(TheStartup().profileDir + file));
    // The name as it is, blanks and all.
    PickSetting(file);
    form->ProfilBtnClick(SENDER_TOOLBAR);
    EXPECT_EQ(form->ProfileName, "shop mill");
    // Eight characters follow the name. They are blank while the setting is unchanged, and a
    // change puts "*" in the first of them, so this also checks that loading leaves no mark.
    EXPECT_EQ(form->FileStatusText(1), GetText(1, 132) + " shop mill        ");

    Close();
    // Close() has deleted the first window and cleared `form`. Assigning over a live window would
    // leak it, since TearDown() deletes just the one `form` points to.
    form = new WindowWithView;
    form->show();
    ASSERT_TRUE(RunUntil(CheckOver));

    ParamTable[P_REGCONTROL].value = 1;
    ParamTable[P_AI].value = 1;  // the format from the file
    const QString job = home.file("part.kdt");
    WriteWholeFile(job, "* KORVANT DATA\nT 1\nM 1000 1000\nL 2000 1000\nT 0\n");
    // It shares the job's base name, and its name is what the search in the log below looks for.
    WriteWholeFile(home.file("part.KVI"), "MX=1\n");
    OpenJobFile(form, job);
    ASSERT_TRUE(RunUntil([this] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending() && form->JobLoaded; }));
    ASSERT_TRUE(RunUntil(CheckOver));

    PickSetting(file);
    form->ProfilBtnClick(SENDER_TOOLBAR);
    EXPECT_EQ(form->ProfileName, "shop mill");
    // The job's own values that follow mark the setting as changed ("*").
    EXPECT_TRUE(form->FileStatusText(1).startsWith(GetText(1, 132) + " shop mill")) << form->FileStatusText(1).toStdString();
    const QStringList log = ProtocolTexts();
    // The search starts at the last load, so lines written when the job was first opened cannot
    // satisfy it. lastIndexOf() gives -1 when the line is missing, which must be ruled out before
    // the value serves as an index.
    const int loaded = log.lastIndexOf("(Load machine setting)");
    ASSERT_GE(loaded, 0);
    bool jobParams = false;
    for (int i = loaded; i < log.size(); ++i)
        jobParams = jobParams || log[i].contains("part.KVI");
    EXPECT_TRUE(jobParams) << "the job's parameter files are read again";
    // The reload may still have another mode on top, so the job mode may also lie deeper in the
    // stack here. The wait that follows requires it back on top with no reload pending.
    EXPECT_TRUE(TheModes().currentMode == MODE_JOB_LOADED || ModeOnStack(MODE_JOB_LOADED));
    EXPECT_TRUE(RunUntil([this] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending() && form->JobLoaded; }));

    // Cancel leaves the name.
    TheDialogSeams().profilForm = [](TProfilform& dialog) {
        dialog.BitBtn2->click();
        return dialog.result();
    };
    form->ProfilBtnClick(SENDER_TOOLBAR);
    EXPECT_EQ(form->ProfileName, "shop mill");
}

TEST_F(MachineSettingCommands, TheSelectiveSaveProposesTheTemplateNameOrTheTime)
{
    ASSERT_NE(form->MaschineLadenSelektiv, nullptr);
    EXPECT_TRUE(form->MaschineLadenSelektiv->isEnabled());
    form->SelectiveSaveName = QStringLiteral("Router");
    // Just the first line of the template name may be proposed. It differs from SelectiveSaveName,
    // so the pattern "^Router 600$" also rules out "Router" as the source.
    form->TemplateName = QStringLiteral("Router 600\nsecond");
    struct Case {
        const char* name;
        bool selective;
        QRegularExpression proposed;
    };
    // Without the selective profile the name is made from the time: "20", six digits, a hyphen and
    // four digits, 13 characters in all.
    const Case cases[] = {
        {"selective profile", true, QRegularExpression("^Router 600$")},
        {"everything", false, QRegularExpression("^20\\d{6}-\\d{4}$")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TheDialogSeams().profilSelect = [&c](TFProfilSelect& dialog) {
            QCheckBox* box = c.selective ? dialog.cbSelectiveProfile : dialog.cbAlles;
            // click() toggles, so a box that is already checked would be switched off by it.
            if (!box->isChecked())
                box->click();
            dialog.B1Frage->click();
            return dialog.result();
        };
        std::vector<TOpenDialog> shown;
        // The dialog is copied, so its proposed name and folder can be checked after the command
        // has returned. Returning false means that no file was chosen.
        TheDialogSeams().fileDialog = [&shown](TOpenDialog& d) {
            shown.push_back(d);
            return false;
        };
        form->MaschineLadenSelektivClick();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_TRUE(c.proposed.match(shown[0].FileName).hasMatch()) << shown[0].FileName.toStdString();
        EXPECT_EQ(shown[0].InitialDir, TheStartup().profileDir);
    }

    // A cancelled selection saves nothing.
    TheDialogSeams().profilSelect = [](TFProfilSelect& dialog) {
        dialog.B3Frage->click();
        return dialog.result();
    };
    int dialogs = 0;
    // This also replaces the seam of the last round, whose reference to `shown` no longer points
    // to a living object.
    TheDialogSeams().fileDialog = [&dialogs](TOpenDialog&) {
        ++dialogs;
        return false;
    };
    form->MaschineLadenSelektivClick();
    EXPECT_EQ(dialogs, 0);
}

// A template chosen with the profile button writes its values into the table;
// without a job nothing reads the parameter file over them again.
TEST_F(MachineSettingCommands, ATemplateChosenWithTheProfileButtonStays)
{
    Close();
    form = new WindowWithView;
    form->show();
    ASSERT_TRUE(RunUntil(CheckOver));
    ASSERT_NE(TheMachineState().controllerFamily, 0) << "the list shows templates of the other families";
    const int dreh = FindParamIndex("DREH");
    // The old value must differ from 3000, or the comparison after the load would prove nothing.
    ASSERT_NE(Param(dreh), 3000);
    QDir().mkpath(TheStartup().profileDir);
    // Just the KVI section carries a value, DREH=3000; the other sections are present but empty.
    WriteWholeFile(TheStartup().profileDir + "router.KMTS",
                   "SelectiveFile\nrouter\nThe router\nKorvant Template File\nid\nVersion: 1\n--- KVI ---\nDREH=3000\n"
                   "--- KVW ---\n--- MAC ---\n--- KEYS ---\n--- SYS ---\n--- END ---\n");
    // Starts from an unchanged state, so that the 1 from ParamsChanged() below comes from the
    // template.
    ChangeSettings().Changed(false);
    PickSetting(QStringLiteral("router.KMTS"));
    // Qt drops mouse clicks on a disabled widget, so this tells a button that is off from a
    // command that fails.
    ASSERT_TRUE(form->ProfilBtn->isVisible() && form->ProfilBtn->isEnabled());
    QTest::mouseClick(form->ProfilBtn, Qt::LeftButton);
    EXPECT_EQ(form->ProfileName, "router");
    EXPECT_EQ(Param(dreh), 3000);
    EXPECT_EQ(ParamsChanged(), 1) << "the template's values are not saved yet";
    ASSERT_TRUE(RunUntil(CheckOver));
    EXPECT_EQ(Param(dreh), 3000);
}

// The save dialog shows the name the command proposes.
TEST_F(MachineSettingCommands, TheSaveDialogShowsTheProposedName)
{
    // Without a seam the real dialog opens, and MaschineSichernClick() does not return until it is
    // closed. The timer below fires inside the dialog's own event loop, reads the name and rejects
    // it.
    TheDialogSeams().fileDialog = nullptr;
    QString shown = QStringLiteral("<no dialog>");
    // Counts polls that find a modal window other than a file dialog. It is closed at the 251st,
    // after about 250 x 20 ms = 5 s, so that an unexpected box cannot block the test for good.
    int tries = 0;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            shown = edit ? edit->text() : QStringLiteral("<no name field>");
            dialog->reject();
        } else if (modal && ++tries > 250) {
            modal->close();
        }
    });
    poll.start();
    form->MaschineSichernClick();
    poll.stop();
    EXPECT_TRUE(QRegularExpression("^20\\d{6}-\\d{4}$").match(shown).hasMatch()) << shown.toStdString();
}

} // namespace
