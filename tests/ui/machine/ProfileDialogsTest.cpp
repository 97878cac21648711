// The machine-setting dialog (which files it lists, what loading one does) and
// the selection dialog of the selective save.
#include <QCheckBox>
#include <cstdio>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "TestHome.h"
#include "core/CommandRequest.h"
#include "FakeViews.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Registry.h"
#include "core/SignalTables.h"
#include "core/Startup.h"
#include "files/MachineSetupFiles.h"
#include "files/ParamFiles.h"
#include "files/ProfileTemplates.h"
#include "ui/machine/FProfilSelect.h"
#include "ui/machine/ProfilForm.h"

namespace {

// Drives the machine-setting dialog and the selection dialog through their own widgets and checks
// what they leave in shared program state. The fixture sets the working paths inside the test's
// home, resets the global tables, counts dialog clicks through a view hook and answers message
// boxes from a script. Each test writes the files it needs before it builds a dialog, since the
// lists come from the folders on disk. It then clicks and compares list texts, the registry entry,
// setup flags or the recorded boxes. Items returns a list widget's texts in row order, so that a
// whole list can be compared at once.
QStringList Items(const QListWidget* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->item(i)->text();
    return items;
}

} // namespace

class ProfileDialogsTest : public HomeTest {
protected:
    ScriptedOperatorSeam boxes;
    // Declared after boxes because it takes its address: members are destroyed in reverse order,
    // so the seam goes before the script it points to.
    ScopedOperatorSeam seam{&boxes};
    int clicks = 0;
    std::vector<int32_t> requests;

    // Parameters, modes, signal tables and the machine setup are global and outlive a test, so
    // they are put back before the test body touches them.
    void SetUp() override
    {
        SetWorkingPaths(home.file("korvant"));
        ResetParamTable();
        ResetProgramModes();
        ClearSignalTables();
        TheMachineSetup() = MachineSetupState();
        TestViews().on = FakeViews::Entries();
        TestViews().on.MarkDialogClick = [this] { ++clicks; };
        // The sink only records the command number and drops the completion callback, so no
        // command is reported as finished here. It captures the fixture, which is why TearDown has
        // to remove it.
        SetCommandSink([this](int32_t r, CommandDone) { requests.push_back(r); });
        QDir().mkpath(TheStartup().profileDir);
        QDir().mkpath(TheStartup().templateDir);
        // Kept because the tests overwrite the family in the shared machine state; TearDown writes
        // it back.
        savedFamily = TheMachineState().controllerFamily;
    }
    void TearDown() override
    {
        // The sink and the click hook both capture this fixture. They are removed here so that
        // nothing can call into it after it is destroyed.
        SetCommandSink(nullptr);
        TestViews().on = FakeViews::Entries();
        TheMachineState().controllerFamily = savedFamily;
        ResetProgramModes();
        ClearSignalTables();
    }
    void Touch(const QString& path) { WriteWholeFile(path, "x\n"); }
    // Adds the truth value of each comparison: a box counts 1 only if both its kind and its number
    // match. With error 70, question 17 and error 12 recorded, ErrorBoxes(70) gives 1.
    int ErrorBoxes(int code) const
    {
        int n = 0;
        for (const OperatorRequest& r : boxes.asked)
            n += r.kind == OperatorBoxKind::Error && r.number == code;
        return n;
    }
    int32_t savedFamily = 0;
};

TEST_F(ProfileDialogsTest, TheListShowsTheFilesOfTheChosenKindForTheFamily)
{
    // The lower-case f.kmts checks that the extension is matched without regard to case. c.KVMTS
    // and g.KVI are decoys that must not turn up in a list.
    for (const char* name : {"a.KVMS", "b.KVMSS", "c.KVMTS", "d.KMS", "e.KMTS", "f.kmts", "g.KVI"})
        Touch(TheStartup().profileDir + name);
    struct Case {
        int family;
        const char* button;  // "" at creation
        QStringList listed;
    };
    // The family picks the pair of extensions and the button narrows it. Family 0 shows KVMS and
    // KVMSS together at creation, rb leaves KVMS and RadioButton3 leaves KVMSS; family 2 does the
    // same with KMS and KMTS.
    const Case cases[] = {
        {0, "", {"a.KVMS", "b.KVMSS"}},
        {0, "rb", {"a.KVMS"}},
        {0, "RadioButton3", {"b.KVMSS"}},
        {2, "", {"d.KMS", "e.KMTS", "f.kmts"}},
        {2, "rb", {"d.KMS"}},
        {2, "RadioButton3", {"e.KMTS", "f.kmts"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + " " + c.button);
        // Set before the form is built, because the cases without a button read the list just as
        // the constructor filled it.
        TheMachineState().controllerFamily = c.family;
        TProfilform form;
        EXPECT_TRUE(form.rbAllFiles->isChecked());
        // Wrapped in QByteArray to compare the text; two const char pointers would be compared by
        // address.
        if (QByteArray(c.button) == "rb")
            form.rb->click();
        else if (QByteArray(c.button) == "RadioButton3")
            form.RadioButton3->click();
        EXPECT_EQ(Items(form.FileListBox1), c.listed);
    }
}

TEST_F(ProfileDialogsTest, LoadingASettingNamesItAndARefusedFileKeepsTheDialog)
{
    TheMachineState().controllerFamily = 2;
    WriteWholeFile(home.file("korvant.KVI"), "DREH=2000\n");
    WriteWholeFile(home.file("korvant.KVW"), "WT1=1000\n");
    // The good file is written by the program's own save from the two files above, so the dialog
    // loads a genuine setup. The blanks and the digit in its name must survive into the reported
    // name.
    SaveMachineSetup(TheStartup().profileDir + "my mill 2.KMS", true);
    ASSERT_TRUE(QFile::exists(TheStartup().profileDir + "my mill 2.KMS"));
    WriteWholeFile(TheStartup().profileDir + "broken.KMS", "not a setup\n");

    struct Case {
        const char* file;
        bool doubleClick;
        bool loaded;
    };
    const Case cases[] = {{"my mill 2.KMS", false, true}, {"my mill 2.KMS", true, true}, {"broken.KMS", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.doubleClick ? " double-click" : " OK"));
        // Each round starts from a known text, since a successful round leaves "my mill 2" behind.
        // A refused load can then be recognised by "before" still standing there.
        RegistryWrite(REG_LAST_OPENED_PROFILE, 0, 0, QStringLiteral("before"));
        TProfilform form;
        QStringList named;
        form.onLoaded = [&named](const QString& name) { named << name; };
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        const QList<QListWidgetItem*> found = form.FileListBox1->findItems(c.file, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // Taken only once the window is exposed, so that the list has its final layout when the
        // click position is computed.
        const QPoint at = form.FileListBox1->visualItemRect(found.first()).center();
        // visualItemRect gives viewport coordinates, and an item view takes its mouse input there,
        // so the events go to the viewport and not to the list itself.
        QWidget* list = form.FileListBox1->viewport();
        clicks = 0;
        if (c.doubleClick) {
            // Press and release, then the second press that makes it double.
            QTest::mouseClick(list, Qt::LeftButton, {}, at);
            QTest::mouseDClick(list, Qt::LeftButton, {}, at);
            QTest::mouseRelease(list, Qt::LeftButton, {}, at);
        } else {
            QTest::mouseClick(list, Qt::LeftButton, {}, at);
            QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
        }
        // One stamp per operation in every round: the double-click has two presses but counts
        // once, and a refused file is stamped as well.
        EXPECT_EQ(clicks, 1);
        QString stored;
        RegistryRead(REG_LAST_OPENED_PROFILE, nullptr, nullptr, &stored);
        if (c.loaded) {
            EXPECT_EQ(named, QStringList{"my mill 2"});
            EXPECT_EQ(form.result(), 1);
            EXPECT_EQ(stored, "my mill 2");
        } else {
            EXPECT_TRUE(named.isEmpty());
            // 1 is QDialog::Accepted, so a refused file must not leave a result that a caller
            // would read as a loaded setting.
            EXPECT_NE(form.result(), 1);
            EXPECT_EQ(stored, "before");
        }
    }

    // OK with nothing selected only stamps the click.
    TProfilform form;
    bool loaded = false;
    form.onLoaded = [&loaded](const QString&) { loaded = true; };
    clicks = 0;
    form.BitBtn1->click();
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(loaded);
    EXPECT_NE(form.result(), 1);
}

TEST_F(ProfileDialogsTest, TheSelectionOffersWhatThereIsAndActsAsOneChoice)
{
    struct Case {
        const char* name;
        QString selective;
        bool templates;
        bool alles, selectiveChecked, vorlagen, listEnabled;
    };
    // The selective profile has precedence: the first row also has a template, yet cbVorlagen
    // stays unchecked and its list disabled. Without a profile name the template choice is
    // preselected, and with neither of them cbAlles is.
    const Case cases[] = {
        {"selective profile", "Router\nmore", true, false, true, false, false},
        {"templates", "", true, false, false, true, true},
        {"nothing", "", false, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds share one folder. Without this the last row would still find the template of
        // the row before.
        QFile::remove(TheStartup().templateDir + "a.Template");
        if (c.templates)
            Touch(TheStartup().templateDir + "a.Template");
        TFProfilSelect dialog;
        dialog.SetTemplateFolder(TheStartup().templateDir);
        dialog.selectiveProfileName = c.selective;
        // Called by hand after the folder and the profile name are set, because the preselection
        // checked below depends on both.
        dialog.FormShow();
        EXPECT_EQ(dialog.cbAlles->isChecked(), c.alles);
        EXPECT_EQ(dialog.cbSelectiveProfile->isChecked(), c.selectiveChecked);
        EXPECT_EQ(dialog.cbVorlagen->isChecked(), c.vorlagen);
        EXPECT_EQ(dialog.FileListBoxVorlagen->isEnabled(), c.listEnabled);
        if (c.selectiveChecked) {
            // Only the first line of the stored text may appear in the caption: "Router\nmore"
            // ends as " Router".
            EXPECT_TRUE(dialog.cbSelectiveProfile->text().endsWith(" Router"));
        }
    }

    Touch(TheStartup().templateDir + "a.Template");
    TFProfilSelect dialog;
    dialog.SetTemplateFolder(TheStartup().templateDir);
    dialog.FormShow();
    // cbVorlagen is preselected at this point, as a template exists and no profile name is set.
    // The click must therefore clear another box, not merely set its own.
    dialog.cbAlles->click();
    EXPECT_FALSE(dialog.cbVorlagen->isChecked());
    EXPECT_FALSE(dialog.FileListBoxVorlagen->isEnabled());
    dialog.cbVorlagen->click();
    EXPECT_FALSE(dialog.cbAlles->isChecked());
    EXPECT_TRUE(dialog.FileListBoxVorlagen->isEnabled());
    dialog.cbVorlagen->click();  // unchecked: nothing is chosen, the window stays
    EXPECT_FALSE(dialog.FormCloseQuery());
    EXPECT_FALSE(dialog.FileListBoxVorlagen->isEnabled());
}

TEST_F(ProfileDialogsTest, ConfirmingTemplatesMarksThemAndAFaultInTheLastShowsError70)
{
    // Gives the I7 line in the SYS section of a.Template a signal to find. Its setup flag starts
    // at 0 and is expected to be 1 after confirming.
    std::snprintf(TheSignalTables().inputs[0].name, sizeof TheSignalTables().inputs[0].name, "%s", "I7");
    TheSignalTables().inputs[0].number = 7;
    TheSignalTables().inputs[0].setup = 0;
    const QByteArray head = "Korvant Template File\nid\nversion\n";
    WriteWholeFile(TheStartup().templateDir + "a.Template", head + "--- KVI ---\nDREH\n--- KVW ---\n--- MAC ---\ntrue\n--- SYS ---\nI7\n");
    WriteWholeFile(TheStartup().templateDir + "b.Template", head + "--- KVI ---\nN3X\n--- KVW ---\nWT2\n--- MAC ---\nfalse\n");
    struct Case {
        QStringList selected;
        bool confirmed;
        int errors;
    };
    // The second row adds the template that raises the error, so confirmation is refused, while
    // the marks expected from a.Template are the same in both rows.
    const Case cases[] = {{{"a.Template"}, true, 0}, {{"a.Template", "b.Template"}, false, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected.join(',').toStdString());
        boxes.asked.clear();
        ApplyProfileTemplate(QStringLiteral("0"));
        TFProfilSelect dialog;
        dialog.SetTemplateFolder(TheStartup().templateDir);
        dialog.FormShow();
        for (const QString& name : c.selected)
            dialog.FileListBoxVorlagen->findItems(name, Qt::MatchExactly).first()->setSelected(true);
        clicks = 0;
        dialog.B1Frage->click();
        EXPECT_EQ(dialog.Confirmed(), c.confirmed);
        EXPECT_EQ(dialog.MachineFileMode(), 1);
        // The mode is checked in the dialog and in the shared setup. In the second round
        // b.Template says false after the true of a.Template, and the mode is still expected to be
        // 1.
        EXPECT_EQ(TheMachineSetup().machineFileMode, 1);
        EXPECT_EQ(ErrorBoxes(70), c.errors);
        EXPECT_EQ(clicks, 1);
        // DREH is listed in a.Template, which is selected in both rounds. EINH stands in neither
        // template and must keep 0.
        EXPECT_EQ(ParamTable[FindParamIndex("DREH")].setupFlag, 1);
        EXPECT_EQ(ParamTable[FindParamIndex("EINH")].setupFlag, 0);
        EXPECT_EQ(TheSignalTables().inputs[0].setup, 1);
        // The description is the path of the last selected template, in the second round
        // b.Template, even though the dialog was not confirmed.
        EXPECT_EQ(TheMachineSetup().templateDescription, QDir(TheStartup().templateDir).filePath(c.selected.last()));
    }

    TFProfilSelect dialog;
    dialog.SetTemplateFolder(TheStartup().templateDir);
    dialog.FormShow();
    dialog.B3Frage->click();
    EXPECT_FALSE(dialog.Confirmed());
}

// F1 opens the form's own help file, else the program's manual, else asks
// question 17.
TEST_F(ProfileDialogsTest, F1OpensTheHelpThatThereIs)
{
    // The name is built from the form's tag, so the test follows if the tag changes.
    const QString own = TheStartup().helpDir + QString::number(TProfilform::kFormTag) + ".pdf";
    const QString manual = TheStartup().programDir + "Korvant.pdf";
    struct Case {
        const char* name;
        bool ownThere, manualThere;
        QString opened;  // empty: question 17
    };
    const Case cases[] = {
        {"own help", true, true, own},
        {"manual", false, true, manual},
        {"none", false, false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir().mkpath(TheStartup().helpDir);
        // Both files are removed first, so that a round finds only what its own row asks for.
        QFile::remove(own);
        QFile::remove(manual);
        if (c.ownThere)
            Touch(own);
        if (c.manualThere)
            Touch(manual);
        QStringList opened;
        // Records the path instead of starting a viewer, and reports success. It refers to a list
        // local to this round, so it is replaced in the next round and dropped in TearDown.
        TestViews().on.ShellOpen = [&opened](const QString& path) {
            opened << path;
            return true;
        };
        boxes.asked.clear();
        TProfilform form;
        form.FormKeyDown(Qt::Key_F1);
        if (c.opened.isEmpty()) {
            EXPECT_TRUE(opened.isEmpty());
            // An ASSERT, because the next line reads element 0 and an empty record has none.
            ASSERT_EQ(boxes.asked.size(), 1u);
            EXPECT_EQ(boxes.asked[0].number, 17);
        } else {
            EXPECT_EQ(opened, QStringList{c.opened});
            EXPECT_TRUE(boxes.asked.empty());
        }
    }
}
