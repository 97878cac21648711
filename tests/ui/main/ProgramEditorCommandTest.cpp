// The main window's editor command with the built-in editor: the job file is
// in the editor, and a save there reloads the job when the editor closes.
#include "../../core/CoreFixture.h"

#include <QPlainTextEdit>
#include <QTextCursor>
#include <gtest/gtest.h>

#include "core/JobFile.h"
#include "core/Startup.h"
#include "job/JobLoader.h"
#include "ui/editor/EditForm.h"
#include "ui/main/KorvantOperations.h"
#include "files/ParamFiles.h"

namespace {

// Runs the editor command without an operator: the overridden show step notes what the form holds,
// then lets a callback type, save and close in the operator's place. The fixture first writes a
// small plot file, names it as the job and marks the loader as loaded, because the command acts on
// that shared state. A test installs its callback before it calls Editor1Click and afterwards
// compares the loader, the window or the file on disk.
class EditorWindow : public TKorvantOperations {
public:
    std::function<void(TEditForm&)> operatorDoes;
    QString shownText;
    bool instanceSetWhileShown = false;

protected:
    void ShowProgramEditor(TEditForm& form) override
    {
        shownText = form.Editor->toPlainText();
        // Has to be compared in here: once Editor1Click has returned, EditForm is null again.
        instanceSetWhileShown = EditForm == &form;
        if (operatorDoes)
            operatorDoes(form);
    }
};

class ProgramEditorCommand : public CoreTest {
protected:
    EditorWindow w;
    QString job;

    void SetUp() override
    {
        CoreTest::SetUp();
        TheParamFiles().externalEditorPath.clear();
        job = home.file("job.plt");
        WriteWholeFile(job, "PU0,0;\r\nPD10,10;\r\n");
        SetJobFilePath(job);
        TheJobLoader().stage = 1;  // loaded
        TheJobLoader().modified = 0;
    }
    // The job path and the loader are not members of this fixture, so they are put back by hand
    // before the base class tears down.
    void TearDown() override
    {
        SetJobFilePath(QString());
        TheJobLoader().stage = 0;
        TheJobLoader().modified = 0;
        CoreTest::TearDown();
    }
};

TEST_F(ProgramEditorCommand, ASavedEditReloadsTheJobAndClosingWithoutSavingDoesNot)
{
    const struct {
        const char* name;
        bool save;
        QByteArray onDisk;
        int stageAfter;
    } cases[] = {
        {"saved", true, "PU0,0;\r\nPD10,10;\r\nPD20,0;", 2},
        {"closed without saving", false, "PU0,0;\r\nPD10,10;\r\n", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each round needs the original two lines again, because the saved case leaves PD20,0; at
        // the end of the file.
        WriteWholeFile(job, "PU0,0;\r\nPD10,10;\r\n");
        TheJobLoader().stage = 1;
        TheJobLoader().modified = 0;
        w.operatorDoes = [&](TEditForm& form) {
            form.Editor->moveCursor(QTextCursor::End);
            form.Editor->insertPlainText(QStringLiteral("PD20,0;"));
            if (c.save) {
                // A failed ASSERT leaves only this lambda, not the test, so the checks after
                // Editor1Click still run.
                ASSERT_TRUE(form.Save1Click());
            }
            boxes.answers = {OPERATOR_NO};  // the close question: discard
            EXPECT_TRUE(form.FormCloseQuery());
        };
        w.Editor1Click();
        // The editor holds bare \n where the file has \r\n; the save has to bring the \r\n back,
        // which the byte comparison with onDisk proves.
        EXPECT_EQ(w.shownText, QStringLiteral("PU0,0;\nPD10,10;\n")) << "the job file was loaded";
        EXPECT_TRUE(w.instanceSetWhileShown);
        EXPECT_EQ(w.EditForm, nullptr);
        EXPECT_EQ(ReadWholeFile(job), c.onDisk);
        EXPECT_EQ(TheJobLoader().stage, c.stageAfter) << "2: the loader reads the job again";
        EXPECT_EQ(TheJobLoader().modified, 0) << "the loader took the change";
    }
}

TEST_F(ProgramEditorCommand, WithoutAJobTheEditorStartsUntitled)
{
    SetJobFilePath(QString());
    QString caption;
    w.operatorDoes = [&](TEditForm& form) { caption = form.windowTitle(); };
    w.Editor1Click();
    EXPECT_EQ(caption, TEditForm::CaptionFor(EditorUntitledName()));
    EXPECT_TRUE(w.shownText.isEmpty());
    EXPECT_EQ(TheJobLoader().stage, 1);
}

} // namespace
