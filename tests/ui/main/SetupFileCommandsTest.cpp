// The parameter and machine-setup file commands of the main window, with the
// file dialogs answered by a script.
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <functional>
#include <memory>
#include <vector>

#include "core/JobFile.h"
#include "MainWindowFixture.h"
#include "MachineState.h"
#include "SetupFileCommands.h"
#include "Texts.h"
#include "files/FileLines.h"
#include "files/MachineSetupFiles.h"

namespace {

// Runs the save and load commands for parameters and machine setups on an opened main window and
// checks the files, the dialogs and the unsaved-changes flag they leave. A scripted file dialog
// stands in for the real one: it keeps a copy of each dialog in shown and hands back the next path
// or a cancel. Message boxes are collected in boxes, from which the tests pick questions and
// errors by number. The script counts its answers by the length of shown, so shown must be empty
// before a new script is installed.
class SetupFileCommands : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TheMachineSetup() = MachineSetupState();
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        // Boxes asked while the window started would otherwise be counted by Questions().
        boxes.asked.clear();
    }
    void TearDown() override
    {
        // The installed script holds this fixture's pointer, so it must be gone before the fixture
        // is.
        TheDialogSeams().fileDialog = nullptr;
        SetJobFilePath(QString());
        ChangeSettings().Changed(false);
        MainWindowTest::TearDown();
    }
    // The dialog answers in turn: a path, or empty for cancel; records each
    // dialog as it was shown.
    void Dialogs(std::vector<QString> answers)
    {
        TheDialogSeams().fileDialog = [this, answers](TOpenDialog& d) {
            // Copied before FileName is overwritten below, so shown keeps the name the command
            // proposed, not the one the script answered.
            shown.push_back(d);
            // The dialog is already in shown, so the first one sees size 1 and takes answers[0].
            // When the answers run out, the empty string cancels; an empty script therefore
            // cancels at the first dialog.
            const QString a = answers.size() >= shown.size() ? answers[shown.size() - 1] : QString();
            if (a.isEmpty())
                return false;
            d.FileName = a;
            return true;
        };
    }
    std::vector<int> Questions() const
    {
        std::vector<int> numbers;
        for (const OperatorRequest& r : boxes.asked)
            if (r.kind == OperatorBoxKind::Question)
                numbers.push_back(r.number);
        return numbers;
    }
    std::vector<TOpenDialog> shown;
};

TEST_F(SetupFileCommands, SaveWritesTheJobsOwnFileOrTheProgramsFiles)
{
    QDir().mkpath(home.file("jobs"));
    struct Case {
        QString job;
        QString written;
    } cases[] = {
        {home.file("jobs/part.nc"), home.file("jobs/part.KVI")},
        {QString(), ProgramFilePath(QStringLiteral("KVI"))},
    };
    for (const Case& c : cases) {
        // Without this a file left from earlier would satisfy the exists check below.
        QFile::remove(c.written);
        SetJobFilePath(c.job);
        form->JobLoaded = !c.job.isEmpty();
        ChangeSettings().Changed();
        form->ParamSichernClick();
        EXPECT_TRUE(QFile::exists(c.written)) << c.written.toStdString();
        EXPECT_EQ(ParamsChanged(), 0);
    }
    EXPECT_TRUE(ProtocolTexts().contains("(Save parameters)"));

    // A job only named (on the command line), not loaded yet, gets nothing beside it.
    SetJobFilePath(home.file("jobs/named.nc"));
    // The path alone must not decide where the save goes; JobLoaded does, as the first case above
    // has both a path and a loaded job.
    form->JobLoaded = false;
    form->ParamSichernClick();
    EXPECT_FALSE(QFile::exists(home.file("jobs/named.KVI")));
}

TEST_F(SetupFileCommands, SaveAsRefusesTheOwnFileAndOpensTheDialogAgain)
{
    ChangeSettings().Changed();
    // The first answer is the program's own parameter file in other letter case. It is refused
    // with question 15 and the dialog returns; the second answer has no extension, and the save
    // adds .KVI.
    Dialogs({home.file("KORVANT.kvi"), home.file("copy")});
    form->ParamSichernalsClick();
    EXPECT_EQ(Questions(), std::vector<int>{15});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[1].FileName.isEmpty());
    EXPECT_EQ(shown[0].Filter, "*.KVI|*.KVI");
    EXPECT_TRUE(QFile::exists(home.file("copy.KVI")));
    EXPECT_EQ(ParamsChanged(), 0);
}

TEST_F(SetupFileCommands, CancelledSaveAsKeepsTheChangesForTheCloseQuery)
{
    ChangeSettings().Changed();
    Dialogs({});
    form->ParamSichernalsClick();
    EXPECT_EQ(ParamsChanged(), 1);
    boxes.answers = {OPERATOR_CANCEL};
    EXPECT_FALSE(form->FormCloseQuery());
    EXPECT_EQ(Questions(), std::vector<int>{1});
}

// A save the disk refuses (every file cut short, as on a full disk) is told
// in a box that names each file, the files stay whole and the changes count
// as unsaved. The save the end makes offers to try again or to end without
// saving; trying again after room was made saves them.
TEST_F(SetupFileCommands, AFailedSaveIsToldAndTheEndOffersToTryAgain)
{
    QDir().mkpath(home.file("jobs"));
    SetJobFilePath(home.file("jobs/part.nc"));
    form->JobLoaded = true;
    // Written in full before a limit is set, so a save that cuts a file short or replaces it shows
    // up in whole().
    const QByteArray old = "* as it was\nGMX=1000\n";
    for (const char* name : {"jobs/part.KVI", "jobs/part.KVW", "korvant.KVI"})
        WriteWholeFile(home.file(name), old);
    const auto whole = [&] {
        for (const char* name : {"jobs/part.KVI", "jobs/part.KVW", "korvant.KVI"})
            if (ReadWholeFile(home.file(name)) != old)
                return false;
        return true;
    };
    const auto errorBoxes = [&] {
        std::vector<OperatorRequest> found;
        for (const OperatorRequest& r : boxes.asked)
            if (r.kind == OperatorBoxKind::Error && r.number == 41)
                found.push_back(r);
        return found;
    };
    ChangeSettings().Changed();
    {
        // The inner block ends the limit before the checks that follow.
        FileSizeLimit full(16);
        ASSERT_TRUE(full.ok());
        form->ParamSichernClick();
    }
    ASSERT_EQ(errorBoxes().size(), 1u) << "the failed save is told";
    // Taken by value, because errorBoxes() returns a temporary vector that is gone after this
    // statement.
    const OperatorRequest told = errorBoxes()[0];
    for (const char* name : {"jobs/part.KVI", "jobs/part.KVW", "korvant.KVI"})
        EXPECT_TRUE(told.text.contains(home.file(name))) << name << " in " << told.text.toStdString();
    ASSERT_EQ(told.buttons.size(), 1u) << "told, nothing to choose";
    EXPECT_TRUE(whole());
    EXPECT_EQ(ParamsChanged(), 1) << "not saved, so still to be saved";

    // The end, with CLOSEANDSAVE: the first answer tries again on a disk that
    // is still full, the second after room was made.
    ParamTable[P_CLOSEANDSAVE].value = 1;
    boxes.asked.clear();
    // Held by pointer so that the box callback can lift the limit while FormCloseQuery is still
    // running.
    auto full = std::make_unique<FileSizeLimit>(16);
    int offers = 0;
    // The first save fails and brings offer 1, answered with the disk still full. The second fails
    // and brings offer 2, where the limit is lifted before the answer. The third succeeds, so
    // there are two boxes for three tries.
    boxes.onAsk = [&](OperatorRequest& r) {
        if (r.kind != OperatorBoxKind::Error)
            return int(OPERATOR_NONE);
        if (++offers == 2)
            full.reset();
        return int(OPERATOR_OK);
    };
    EXPECT_TRUE(form->FormCloseQuery());
    // Does nothing if the callback has already lifted the limit; if fewer than two offers came, it
    // lifts it here, before the files are written again.
    full.reset();
    ASSERT_EQ(errorBoxes().size(), 2u);
    const OperatorRequest offer = errorBoxes()[0];
    ASSERT_EQ(offer.buttons.size(), 2u);
    EXPECT_EQ(offer.buttons[0].result, OPERATOR_OK) << "try again";
    EXPECT_EQ(offer.buttons[1].result, OPERATOR_NO) << "end without saving";
    EXPECT_EQ(offer.escapeResult, OPERATOR_NO) << "a program without an operator does not try for ever";
    for (const char* name : {"jobs/part.KVI", "jobs/part.KVW", "korvant.KVI"})
        EXPECT_NE(ReadWholeFile(home.file(name)), old) << name << " saved at the third try";
    EXPECT_EQ(ParamsChanged(), 0);

    // Ending without saving: the files stay as they were, and the close asks nothing more.
    for (const char* name : {"jobs/part.KVI", "jobs/part.KVW", "korvant.KVI"})
        WriteWholeFile(home.file(name), old);
    ChangeSettings().Changed();
    boxes.asked.clear();
    // The callback refers to full and offers, which are locals of this test, so it must not stay
    // installed after the test ends.
    boxes.onAsk = nullptr;
    boxes.answers = {OPERATOR_NO};
    {
        FileSizeLimit stillFull(16);
        EXPECT_TRUE(form->FormCloseQuery());
    }
    // One box only: the answer NO ends the attempts after the first failure.
    EXPECT_EQ(errorBoxes().size(), 1u);
    EXPECT_EQ(Questions(), std::vector<int>{}) << "no question about unsaved changes after the answer";
    EXPECT_TRUE(whole());
    ParamTable[P_CLOSEANDSAVE].value = 0;
}

TEST_F(SetupFileCommands, SetupSaveProposesTheDateAndTime)
{
    // Year, month, day, then hour and minute, each padded with zeros: 3 February 2027 at 9:05
    // gives 20270203-0905.
    EXPECT_EQ(DefaultSetupName(QDateTime(QDate(2027, 2, 3), QTime(9, 5))), "20270203-0905");
    EXPECT_EQ(DefaultSetupName(QDateTime(QDate(2100, 12, 31), QTime(23, 59))), "21001231-2359");
    // The controller family decides the setup extension: 2 gives KMS here, while 0 gives KVMS in
    // the load test below.
    TheMachineState().controllerFamily = 2;
    QDir().mkpath(home.file("PROFILE"));
    Dialogs({home.file("PROFILE/mine")});
    form->MaschineSichernClick();
    ASSERT_EQ(shown.size(), 1u);
    // The proposal comes from the running clock, so only its shape can be checked.
    EXPECT_TRUE(QRegularExpression("^\\d{8}-\\d{4}$").match(shown[0].FileName).hasMatch())
        << shown[0].FileName.toStdString();
    EXPECT_EQ(shown[0].Filter, "Profil (*.KMS)|*.KMS");
    EXPECT_EQ(shown[0].InitialDir, TheStartup().profileDir);
    EXPECT_TRUE(QFile::exists(home.file("PROFILE/mine.KMS")));
    EXPECT_EQ(form->ProfileName, "mine");
    // The status text carries trailing blanks after the name; ProfileName does not.
    EXPECT_EQ(form->FileStatusText(1), GetText(1, 132) + " mine        ");
}

TEST_F(SetupFileCommands, LoadingATemplateShowsItsNameAndCountsAsUnsaved)
{
    const int dreh = FindParamIndex("DREH");
    QFile f(home.file("PROFILE/router.KMTS"));
    QDir().mkpath(home.file("PROFILE"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("SelectiveFile\nrouter\nRouter\nKorvant Template File\nid\nVersion: 1\n--- KVI ---\nDREH=4321\n"
            "--- KVW ---\n--- MAC ---\n--- KEYS ---\n--- SYS ---\n--- END ---\n");
    // Closing flushes the buffered text, so the load finds the whole template on disk.
    f.close();
    ASSERT_TRUE(QDir().mkpath(TheStartup().templateDir));
    // Starting with nothing unsaved keeps question 22 away and makes the flag found below the work
    // of the load itself.
    ChangeSettings().Changed(false);
    Dialogs({home.file("PROFILE/router.KMTS")});
    form->MaschineLadenClick();
    EXPECT_EQ(Param(dreh), 4321);
    EXPECT_EQ(ParamsChanged(), 1);
    EXPECT_EQ(form->FileStatusText(1), GetText(1, 132) + " router        ");
    EXPECT_EQ(form->ProfileName, "router");
    EXPECT_EQ(StoredText("LastOpenedProfile"), "router        ");
    EXPECT_TRUE(ProtocolTexts().contains("(Load machine setting)"));
    EXPECT_TRUE(Questions().empty());
    // The loaded profile leaves the list of its keys under its template's name.
    EXPECT_EQ(ReadWholeFile(TheStartup().templateDir + "router.Template"),
              "Korvant Template File\nid\nVersion: 1\n--- KVI ---\nDREH\n--- KVW ---\n--- MAC ---\nfalse\n"
              "--- SYS ---\n--- END ---\n");
}

TEST_F(SetupFileCommands, LoadCommandsOfferTheirFilesAndAskAboutUnsavedChanges)
{
    TheMachineState().controllerFamily = 0;
    ChangeSettings().Changed();
    // Removed first, so that finding it afterwards proves the OK answer wrote it.
    QFile::remove(ProgramFilePath(QStringLiteral("KVI")));
    boxes.answers = {OPERATOR_OK};
    // Cancelling the dialog after the question means no setup is loaded, so the flag checked below
    // is still the one set at the start.
    Dialogs({});
    form->MaschineLadenClick();
    EXPECT_EQ(Questions(), std::vector<int>{22});
    EXPECT_TRUE(QFile::exists(ProgramFilePath(QStringLiteral("KVI")))) << "yes saves the program's files";
    EXPECT_EQ(ParamsChanged(), 1) << "the question itself clears nothing";
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Filter, GetText(1, 139) + "(*.KVMS *.KVMTS)|*.KVMS;*.KVMTS|" + GetText(1, 133) +
                                   "(*.KVMS)|*.KVMS|" + GetText(1, 134) + " (*.KVMTS)|*.KVMTS");
    EXPECT_EQ(shown[0].InitialDir, TheStartup().profileDir);

    // With the earlier dialog still in shown, the next one would be number two, beyond the single
    // answer, and would be cancelled.
    shown.clear();
    QDir().mkpath(home.file("p"));
    WriteWholeFile(home.file("p/other.KVI"), "EINH=2\n");
    Dialogs({home.file("p/other.KVI")});
    form->Laden1Click();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Filter, "Korvant Parameter (*.KVI *.KVW)|*.KVI;*.KVW");
    EXPECT_TRUE(ProtocolTexts().contains("(Load parameters)"));
}

} // namespace
