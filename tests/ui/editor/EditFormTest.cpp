// The program text editor without a display: its file commands and their
// questions, the close question, the Edit menu's state, F1 and printing.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>
#include <QTest>
#include <unistd.h>
#include <functional>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QTextCursor>

#include "TestHome.h"
#include "FakeViews.h"
#include "core/OperatorSeam.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "job/JobLoader.h"
#include "ui/editor/EditForm.h"

namespace {

// Drives the text editor form with no operator present: `boxes` answers its question boxes from a
// script and records them, and the lambdas in form.Dialogs stand in for the file windows. A
// typical test writes a job into the home folder, loads it, adds text at the end, calls a click
// handler and then compares the editor text, the bytes on disk, the recorded boxes and
// TheJobLoader().modified. The answers must be set before the handler that asks.
// EditFormWindowTest adds a shown window steered by mouse and key events, and the closing
// EditFormTexts tests build a fresh form for each language without this fixture.
class EditFormTest : public HomeTest {
protected:
    // Setting `answers` does not empty `asked`, so the record keeps growing through a test. A test
    // that looks at the boxes of one step alone clears `asked` first.
    ScriptedOperatorSeam boxes;
    // Declared after `boxes`, whose address it holds, and before `form`. Members are destroyed in
    // reverse order, so the form goes while the seam and its script still exist.
    ScopedOperatorSeam seam{&boxes};
    TEditForm form;
    QStringList savePrefills;  // what Save As offered, one per call
    QString saveAnswer;        // empty: the operator cancels Save As
    // Path the Open window hands back; while it is empty the window reports a cancel and leaves
    // the path alone.
    QString openAnswer;

    void SetUp() override
    {
        // The job loader is shared by the whole program. Starting from 0 makes a later 1 or 0 the
        // result of this test's own saves.
        TheJobLoader().modified = 0;
        // `path` comes in holding the form's proposal and goes out holding the choice. The
        // proposal is recorded before the cancel check, so a cancelled Save As leaves its entry in
        // savePrefills too.
        form.Dialogs.save = [this](QWidget*, QString& path) {
            savePrefills << path;
            if (saveAnswer.isEmpty())
                return false;
            path = saveAnswer;
            return true;
        };
        form.Dialogs.open = [this](QWidget*, QString& path) {
            if (openAnswer.isEmpty())
                return false;
            path = openAnswer;
            return true;
        };
    }
    void TearDown() override { TheJobLoader().modified = 0; }

    // Returns the full path, since the tests compare it with form.FileName and with the headings
    // of the recorded boxes. Loops call it again with the same name to replace the content.
    QString Write(const QString& name, const QByteArray& bytes)
    {
        const QString path = home.file(name);
        WriteWholeFile(path, bytes);
        return path;
    }
    // Appends at the end of the text, not at the cursor, which stands at the start after a load:
    // "A\n" and Type("X") give "A\nX", while a key typed right after loading gives "XA\n".
    // insertPlainText goes through the document's normal editing, so it marks the text as modified
    // and can be undone.
    void Type(const QString& text)
    {
        form.Editor->moveCursor(QTextCursor::End);
        form.Editor->insertPlainText(text);
    }
    // The numbers stand in the order of asking and repeats are kept, so asking the close question
    // twice gives {13, 13}.
    QList<int> AskedNumbers() const
    {
        QList<int> numbers;
        for (const OperatorRequest& r : boxes.asked)
            numbers << r.number;
        return numbers;
    }
};

TEST_F(EditFormTest, SaveRightAfterNewOffersThePreviousPathInSaveAs)
{
    const QString job = Write("a.plt", "PU0,0;\r\n");
    ASSERT_TRUE(form.LoadEditorFile(job));
    // The loaded text is unchanged here, so no answer is scripted for a question about unsaved
    // changes.
    form.New1Click();
    EXPECT_TRUE(form.IsUntitled());
    EXPECT_TRUE(form.Editor->toPlainText().isEmpty());
    Type(QStringLiteral("PD10,10;"));
    // saveAnswer is still empty, so the stub records the proposal and returns false, and that
    // cancel comes back as the result of Save1Click.
    EXPECT_FALSE(form.Save1Click()) << "Save As was cancelled";
    // Comparing the whole list proves two things: Save went through Save As exactly once, and the
    // path offered was that of the file open before New, although the form already counts as
    // untitled.
    ASSERT_EQ(savePrefills, QStringList{job});
    EXPECT_EQ(ReadWholeFile(job), QByteArray("PU0,0;\r\n")) << "nothing was written";
    // A cancelled save has to leave the mark standing, otherwise the typed text could be dropped
    // later without a question.
    EXPECT_TRUE(form.Editor->document()->isModified());
}

TEST_F(EditFormTest, SaveAsToANameThatDoesNotExistYetWritesThatFile)
{
    // The form has no file yet, so Save1Click below has to ask for a name through Save As.
    Type(QStringLiteral("G0 X1\nG1 Y2"));
    saveAnswer = home.file("fresh.nc");
    ASSERT_TRUE(form.Save1Click());
    // A text that was not read from a file is written with CR LF: the "\n" between the two lines
    // becomes "\r\n". No line end is added after the last line.
    EXPECT_EQ(ReadWholeFile(home.file("fresh.nc")), QByteArray("G0 X1\r\nG1 Y2"));
    EXPECT_EQ(form.FileName, saveAnswer);
    EXPECT_EQ(form.windowTitle(), TEditForm::CaptionFor(QStringLiteral("fresh.nc")));
    EXPECT_FALSE(form.Editor->document()->isModified());
    EXPECT_EQ(TheJobLoader().modified, 1) << "the main window reloads the job";
}

TEST_F(EditFormTest, AFailedSaveKeepsTheChangesMarkedAndTheJobUntouched)
{
    Type(QStringLiteral("G0 X1"));
    // Save As itself succeeds here and hands back a path; it is the write that fails, because the
    // parent folder does not exist.
    saveAnswer = home.file("no-such-folder/x.nc");
    EXPECT_FALSE(form.Save1Click());
    // Asserted, not just expected, because the next lines index into `asked`. The second half of
    // the rule is that one failure gives one box and not several.
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].kind, OperatorBoxKind::Error);
    EXPECT_TRUE(boxes.asked[0].heading.contains(saveAnswer));
    EXPECT_TRUE(form.Editor->document()->isModified());
    EXPECT_EQ(TheJobLoader().modified, 0) << "nothing to reload";
    EXPECT_FALSE(QFileInfo::exists(saveAnswer));
}

TEST_F(EditFormTest, AFileOpenedAndSavedUnchangedIsIdenticalByteForByte)
{
    // The editor works with "\n" between lines, so the kind of line end has to be remembered at
    // loading and put back at saving. The first case also carries bytes above 127 that do not form
    // valid UTF-8; they come back intact only if reading and writing use the same 8-bit mapping.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"crlf with 8-bit characters", QByteArray("PU0,0;\r\nLB\xe4\xf6\xfc\xb0\x80\x9f;\r\n\r\nPD;\r\n")},
        {"lf", QByteArray("G0 X1\nG1 Y2\n")},
        {"cr", QByteArray("M3\rM5\r")},
        {"no line end at the end", QByteArray("A\r\nB")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QStringLiteral("same.plt"), c.bytes);
        ASSERT_TRUE(form.LoadEditorFile(path));
        // Filling the editor must not count as an edit, otherwise a file just opened would raise
        // the question about unsaved changes.
        EXPECT_FALSE(form.Editor->document()->isModified());
        // Saving an unchanged text reports success as well; callers use the result to decide
        // whether they may go on.
        ASSERT_TRUE(form.Save1Click());
        EXPECT_EQ(ReadWholeFile(path), c.bytes);
    }
    // An edit keeps the file's own line ends.
    const QString path = Write(QStringLiteral("lf.nc"), "G0\nG1\n");
    ASSERT_TRUE(form.LoadEditorFile(path));
    // The added line has to follow the file: "G0\nG1\n" plus "M30\n" stays LF throughout, although
    // a text without a file would be written with CR LF.
    Type(QStringLiteral("M30\n"));
    ASSERT_TRUE(form.Save1Click());
    EXPECT_EQ(ReadWholeFile(path), QByteArray("G0\nG1\nM30\n"));
}

// A job opened through a symbolic link is saved into the file the link names;
// the link stays a link and nothing is left beside either.
TEST_F(EditFormTest, AJobOpenedThroughALinkIsSavedWhereItLives)
{
    const QString real = Write(QStringLiteral("jobs/part.nc"), "G0 X0\n");
    // Read and write for the owner, read for the group, nothing for others. The permission check
    // in the loop shows whether saving carries these rights over.
    QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    // A relative target is resolved against the folder of the link, not against the working
    // directory, so both spellings name the same file.
    const struct {
        const char* name;
        QString target;
    } cases[] = {{"relative", QStringLiteral("jobs/part.nc")}, {"absolute", real}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString link = home.file(QStringLiteral("today.nc"));
        // symlink() fails if the name already exists, so the link of the previous round has to go
        // first. Removing a link leaves its target in place.
        QFile::remove(link);
        ASSERT_EQ(::symlink(QFile::encodeName(c.target).constData(), QFile::encodeName(link).constData()), 0);
        ASSERT_TRUE(form.LoadEditorFile(link));
        form.Editor->moveCursor(QTextCursor::End);
        // Both rounds write to the same real file, so the second one finds "G0 X0\nM30" and makes
        // it "G0 X0\nM30M30". That is why the check below looks at the end of the file and not at
        // its whole content.
        QTest::keyClicks(form.Editor, QStringLiteral("M30"));
        form.Save1->trigger();
        EXPECT_FALSE(form.Editor->document()->isModified());
        EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link stays";
        EXPECT_TRUE(ReadWholeFile(real).endsWith("M30")) << ReadWholeFile(real).constData();
        // Masked down to the two read bits that matter: the group may still read and others still
        // may not. A file recreated with different rights would show here.
        EXPECT_EQ(QFileInfo(real).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::ReadGroup);
        // The folder lists nothing but the job itself, so a temporary or backup file with an
        // ordinary name would be noticed.
        EXPECT_EQ(QDir(home.file(QStringLiteral("jobs"))).entryList(QDir::Files), QStringList{"part.nc"});
    }
}

TEST_F(EditFormTest, RealJobFilesComeBackUnchanged)
{
    for (const char* relative : {"hpgl/hp2xx_acad.hp", "excellon/gerbv_LimeSDR-RoundHoles.drl"}) {
        SCOPED_TRACE(relative);
        const QString sample = TestHome::sampleFile(QString::fromLatin1(relative));
        // The skip leaves the whole test, not just this round, so a missing first sample also
        // means the second is not tried.
        if (sample.isEmpty())
            GTEST_SKIP() << "sample file missing: " << relative;
        const QByteArray bytes = ReadWholeFile(sample);
        // The test saves into a copy in the home folder, so the sample itself is not written to.
        const QString path = Write(QStringLiteral("copy.job"), bytes);
        ASSERT_TRUE(form.LoadEditorFile(path));
        ASSERT_TRUE(form.Save1Click());
        EXPECT_EQ(ReadWholeFile(path), bytes);
    }
}

TEST_F(EditFormTest, AFailedOpenLeavesTheNameTheCaptionAndTheText)
{
    const QString job = Write("a.plt", "PU0,0;\n");
    ASSERT_TRUE(form.LoadEditorFile(job));
    const QString caption = form.windowTitle();
    // The Open window hands back this path although no such file exists, so the failure comes from
    // reading it and not from the dialog.
    openAnswer = home.file("missing.plt");
    form.Open1Click();
    // The text is unmodified, so the error box is the one box expected; a question about unsaved
    // changes would raise the count to two.
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].kind, OperatorBoxKind::Error);
    EXPECT_TRUE(boxes.asked[0].heading.contains(openAnswer));
    // Name, caption and text must change together and only after the read has succeeded. With the
    // name changed early, a later save would put the old text under the new name.
    EXPECT_EQ(form.FileName, job);
    EXPECT_EQ(form.windowTitle(), caption);
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("PU0,0;\n"));
    // A save afterwards goes to the file that was read, not to the missing one.
    Type(QStringLiteral("PD;"));
    ASSERT_TRUE(form.Save1Click());
    EXPECT_FALSE(QFileInfo::exists(openAnswer));
    EXPECT_EQ(ReadWholeFile(job), QByteArray("PU0,0;\nPD;"));
}

TEST_F(EditFormTest, UnsavedChangesAreAskedForBeforeNewAndOpen)
{
    const QString job = Write("a.plt", "A\n");
    const QString other = Write("b.plt", "B\n");
    // Typing X turns "A\n" into "A\nX" in each round. Cancel keeps that text and leaves the disk
    // alone, No drops it and opens b.plt, and OK writes "A\nX" to a.plt before b.plt replaces it
    // in the editor.
    const struct {
        int answer;
        QString text;       // in the editor afterwards
        QByteArray onDisk;  // a.plt afterwards
    } cases[] = {
        {OPERATOR_CANCEL, QStringLiteral("A\nX"), "A\n"},
        {OPERATOR_NO, QStringLiteral("B\n"), "A\n"},
        {OPERATOR_OK, QStringLiteral("B\n"), "A\nX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Each round starts again from a known file and a fresh load, because the previous round
        // may have left unsaved text or the other file in the editor.
        WriteWholeFile(job, "A\n");
        ASSERT_TRUE(form.LoadEditorFile(job));
        Type(QStringLiteral("X"));
        // Without this the boxes of earlier rounds would still be counted by the size check below.
        boxes.asked.clear();
        boxes.answers = {c.answer};
        openAnswer = other;
        form.Open1Click();
        ASSERT_EQ(boxes.asked.size(), 1u);
        // The heading ends with the full path, unlike the close question, which shows at most 40
        // characters of it.
        EXPECT_TRUE(boxes.asked[0].heading.endsWith(job));
        EXPECT_EQ(form.Editor->toPlainText(), c.text);
        EXPECT_EQ(ReadWholeFile(job), c.onDisk);
    }
}

TEST_F(EditFormTest, TheCloseQuestionNamesTheFileShortenedTo40Characters)
{
    // The limit is tested on both sides. 39 and 40 characters pass unchanged; a name of 41 is cut
    // to two dots and its last 38 characters, which makes 40 again. The tail is kept, so the
    // extension stays readable.
    const struct {
        int length;
        int shownLength;
    } names[] = {{39, 39}, {40, 40}, {41, 40}, {60, 40}};
    for (const auto& n : names) {
        const QString name = QString(n.length - 4, QLatin1Char('d')) + QStringLiteral(".plt");
        const QString shown = TEditForm::ShortenedName(name);
        EXPECT_EQ(shown.size(), n.shownLength) << n.length;
        if (n.length > 40)
            EXPECT_EQ(shown, QStringLiteral("..") + name.right(38));
        else
            EXPECT_EQ(shown, name);
    }

    // A 60-character path in the question itself.
    QString path = home.path() + QLatin1Char('/');
    // Fills the path up to exactly 60 characters whatever the length of the home folder. If folder
    // and slash take 21, 35 letters and the 4 of ".plt" are added. A folder too long for this is
    // caught by the assertion that follows.
    path += QString(60 - path.size() - 4, QLatin1Char('p')) + QStringLiteral(".plt");
    ASSERT_EQ(path.size(), 60);
    // The name is set without a file behind it, because a cancelled question neither reads nor
    // writes. The caption is given a different name on purpose: the text expected below comes from
    // FileName.
    form.FileName = path;
    form.setWindowTitle(TEditForm::CaptionFor(QStringLiteral("x.plt")));
    Type(QStringLiteral("changed"));
    boxes.answers = {OPERATOR_CANCEL};
    EXPECT_FALSE(form.FormCloseQuery());
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 13);
    EXPECT_EQ(boxes.asked[0].text, QStringLiteral("..") + path.right(38));
}

TEST_F(EditFormTest, TheCloseQuestionSavesKeepsOpenOrDiscards)
{
    // `closes` is what FormCloseQuery returns: true when closing may go ahead. OK has to save
    // first, No lets the form close with the file untouched, and Cancel refuses.
    const struct {
        int answer;
        bool closes;
        QByteArray onDisk;
    } cases[] = {
        {OPERATOR_OK, true, "A\nX"},
        {OPERATOR_CANCEL, false, "A\n"},
        {OPERATOR_NO, true, "A\n"},
    };
    const QString job = Write("a.plt", "A\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        WriteWholeFile(job, "A\n");
        // Loading again clears the modified mark left by a round answered with Cancel or No; the
        // check for "no question" right after it depends on that.
        ASSERT_TRUE(form.LoadEditorFile(job));
        EXPECT_TRUE(form.FormCloseQuery()) << "no changes: no question";
        Type(QStringLiteral("X"));
        boxes.answers = {c.answer};
        EXPECT_EQ(form.FormCloseQuery(), c.closes);
        EXPECT_EQ(ReadWholeFile(job), c.onDisk);
    }
    // Yes on an untitled text whose Save As is cancelled keeps the form open.
    boxes.answers = {OPERATOR_NO};  // New: discard the changes
    // The last round answered No, which allowed the close but left its X in the editor as an
    // unsaved change, so New has a question to ask here.
    form.New1Click();
    ASSERT_TRUE(form.IsUntitled());
    Type(QStringLiteral("new"));
    boxes.answers = {OPERATOR_OK};
    // OK leads to a save, the untitled text leads to Save As, and the empty saveAnswer cancels it.
    // The refusal has to travel back through all three steps, otherwise the text would be lost
    // with the form.
    EXPECT_FALSE(form.FormCloseQuery());
    EXPECT_TRUE(form.Editor->document()->isModified());
}

TEST_F(EditFormTest, ExitAndEscapeGoThroughTheCloseQuestion)
{
    const QString job = Write("a.plt", "A\n");
    ASSERT_TRUE(form.LoadEditorFile(job));
    form.show();
    Type(QStringLiteral("X"));
    boxes.answers = {OPERATOR_CANCEL};
    form.Exit1Click();
    EXPECT_TRUE(form.isVisible());
    boxes.answers = {OPERATOR_CANCEL};
    // Escape in a Qt dialog ends in reject(), a different way out than Exit1Click, so each of the
    // two has to ask for itself.
    form.reject();
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(AskedNumbers(), (QList<int>{13, 13}));
    // No closes the window and discards the X, which the unchanged file on disk confirms at the
    // end.
    boxes.answers = {OPERATOR_NO};
    form.Exit1Click();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ReadWholeFile(job), QByteArray("A\n"));
}

TEST_F(EditFormTest, EditMenuFollowsTheSelectionAndTheClipboard)
{
    Type(QStringLiteral("PU0,0;"));
    // The four combinations of selection and clipboard show that the two conditions are
    // independent: the selection alone decides on Cut, Copy and Delete, the clipboard alone on
    // Paste.
    const struct {
        bool select;
        QString clipboard;
    } cases[] = {{false, QString()}, {false, QStringLiteral("x")}, {true, QString()},
                 {true, QStringLiteral("x")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 '%2'").arg(c.select).arg(c.clipboard).toStdString());
        QApplication::clipboard()->setText(c.clipboard);
        if (c.select)
            form.Selectall1Click();
        else
            form.Editor->moveCursor(QTextCursor::End);
        // Runs after the selection and the clipboard have been set, since it is the Edit menu's
        // handler and the states are read right behind it.
        form.Edit1Click();
        for (QAction* item : {form.Cut1, form.Cut2, form.Copy1, form.Copy2, form.Delete1})
            EXPECT_EQ(item->isEnabled(), c.select) << item->objectName().toStdString();
        for (QAction* item : {form.Paste1, form.Paste2})
            EXPECT_EQ(item->isEnabled(), !c.clipboard.isEmpty()) << item->objectName().toStdString();
    }
    form.Selectall1Click();
    form.Delete1Click();
    EXPECT_TRUE(form.Editor->toPlainText().isEmpty());
    // One undo brings back the whole deleted text, so Delete is a single step in the undo history.
    form.Undo1Click();
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("PU0,0;"));
}

TEST_F(EditFormTest, F1OpensTheManualOrAsksQuestion17WhenItIsMissing)
{
    QStringList opened;
    // The view hooks are shared by the tests, and the one set below refers to the local `opened`.
    // The saved set goes back at the end so that no call can reach that list after the test has
    // returned.
    const FakeViews::Entries saved = TestViews().on;
    TestViews().on.ShellOpen = [&](const QString& path) {
        opened << path;
        return true;
    };
    const QString oldDir = TheStartup().programDir;
    // Set with its trailing slash; the manual is then expected directly in the home folder.
    TheStartup().programDir = home.path() + QLatin1Char('/');

    // True means the key was consumed, which holds even when the manual is missing and a question
    // is shown in its place. The F2 check further down gives the opposite result for a key the
    // form does not handle.
    EXPECT_TRUE(form.FormKeyDown(Qt::Key_F1));
    EXPECT_EQ(AskedNumbers(), QList<int>{17});
    EXPECT_TRUE(opened.isEmpty());

    // The file merely has to exist under this name, because the hook records the path and opens no
    // viewer.
    Write("Korvant.pdf", "%PDF-1.4\n");
    boxes.asked.clear();
    EXPECT_TRUE(form.FormKeyDown(Qt::Key_F1));
    EXPECT_TRUE(boxes.asked.empty());
    EXPECT_EQ(opened, QStringList{home.file("Korvant.pdf")});
    EXPECT_FALSE(form.FormKeyDown(Qt::Key_F2));

    TheStartup().programDir = oldDir;
    TestViews().on = saved;
}

TEST_F(EditFormTest, PrintingToAPdfFileWorksOffscreen)
{
    const QString job = Write("a.plt", "PU0,0;\nPD100,100;\n");
    ASSERT_TRUE(form.LoadEditorFile(job));
    const QString pdf = home.file("print.pdf");
    QString docName;
    // Stands in for the print window: it redirects the form's printer to a PDF file, so no real
    // printer is needed, and returns true for "print".
    form.Dialogs.print = [&](QWidget*, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    form.Print1Click();
    const QByteArray bytes = ReadWholeFile(pdf);
    EXPECT_TRUE(bytes.startsWith("%PDF")) << "a PDF was written";
    EXPECT_TRUE(bytes.contains(QFileInfo(job).fileName().toLatin1()) ||
                bytes.contains("Title")) << "the document has its title";

    // A cancelled print dialog writes nothing.
    QFile::remove(pdf);
    form.Dialogs.print = [](QWidget*, QPrinter&) { return false; };
    form.Print1Click();
    EXPECT_FALSE(QFileInfo::exists(pdf));
}

TEST_F(EditFormTest, AlignmentWordWrapAndFontFollowTheirItems)
{
    EXPECT_TRUE(form.Left1->isChecked());
    EXPECT_TRUE(form.Wordwrap1->isChecked());
    EXPECT_TRUE(form.Editor->font().fixedPitch());
    const struct {
        QAction* item;
        Qt::Alignment alignment;
    } cases[] = {{form.Right1, Qt::AlignRight}, {form.Center1, Qt::AlignHCenter},
                 {form.Left1, Qt::AlignLeft}};
    for (const auto& c : cases) {
        // One handler serves the three alignment items and learns the choice from its argument.
        // Exactly the chosen item may be checked afterwards, as in a radio group.
        form.Left1Click(c.item);
        for (QAction* a : {form.Left1, form.Right1, form.Center1})
            EXPECT_EQ(a->isChecked(), a == c.item);
        // The mask leaves out the vertical bits, which may be set in the same value and would
        // spoil a direct comparison.
        EXPECT_EQ(form.Editor->document()->defaultTextOption().alignment() & Qt::AlignHorizontal_Mask,
                  c.alignment);
    }

    form.Wordwrap1Click();
    EXPECT_FALSE(form.Wordwrap1->isChecked());
    EXPECT_EQ(form.Editor->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Without wrapping, long lines run past the edge and need a scroll bar. With wrapping to the
    // widget's width it serves no purpose and is switched off, as the second click shows.
    EXPECT_NE(form.Editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    form.Wordwrap1Click();
    EXPECT_TRUE(form.Wordwrap1->isChecked());
    EXPECT_EQ(form.Editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(form.Editor->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    QFont offered;
    // The font comes in as the current one and is changed in place. Returning true makes the form
    // take it over, and 21 points is the value that has to arrive in the editor.
    form.Dialogs.font = [&](QWidget*, QFont& font) {
        offered = font;
        font.setPointSize(21);
        return true;
    };
    const QFont before = form.Editor->font();
    form.Font1Click();
    EXPECT_EQ(offered, before);
    EXPECT_EQ(form.Editor->font().pointSize(), 21);
}

// The operator's hand on the shown window: menus opened and items chosen with
// the mouse, keys typed into the editor.
class EditFormWindowTest : public EditFormTest {
protected:
    // The base class comes first because it installs the dialog stubs. The window must be exposed
    // before clicks are sent to its native handle; if that fails here, Google Test does not run
    // the test body.
    void SetUp() override
    {
        EditFormTest::SetUp();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // Clicks `item` in the menu bar's `menu`, opening the menu first.
    void ChooseFromMenuBar(QMenu* menu, QAction* item)
    {
        // actionGeometry is given in the menu bar's own coordinates, while the click goes to the
        // native window, so the point is mapped to the form. Qt then finds the widget under it, as
        // with a real mouse.
        const QPoint at = form.MainMenu1->actionGeometry(menu->menuAction()).center();
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, form.MainMenu1->mapTo(&form, at));
        ASSERT_TRUE(menu->isVisible()) << menu->objectName().toStdString();
        Choose(menu, item);
    }
    // An open menu is a window of its own, so the click goes to its own handle and the item's
    // position needs no mapping. A click on a disabled item leaves a Qt menu open, which the last
    // check reports.
    void Choose(QMenu* menu, QAction* item)
    {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(item).center());
        EXPECT_FALSE(menu->isVisible()) << item->objectName().toStdString() << " was not taken";
    }
    // A right click into the editor's text, at its top left.
    void RightClickIntoTheText()
    {
        // The text is drawn on the editor's viewport, so the point is taken there and mapped to
        // the form, whose window receives the click.
        const QPoint at = form.Editor->viewport()->mapTo(&form, QPoint(5, 5));
        QTest::mouseClick(form.windowHandle(), Qt::RightButton, {}, at);
    }
};

TEST_F(EditFormWindowTest, CutCopyAndPasteWithTheMenusAndTheMouse)
{
    const QString job = Write("a.plt", "PU0,0;\nPD10,10;\n");
    ASSERT_TRUE(form.LoadEditorFile(job));
    QApplication::clipboard()->clear();
    // The first line selected from the keyboard, cut through the Edit menu.
    QTest::keyClick(form.Editor, Qt::Key_End, Qt::ShiftModifier);
    // Shift and End select "PU0,0;" without its line end, because the cursor stands at the start
    // after loading. The cut therefore leaves an empty first line.
    ChooseFromMenuBar(form.Edit1, form.Cut1);
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("\nPD10,10;\n"));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("PU0,0;"));

    // Without a selection the context menu offers only Paste; it pastes where
    // the cursor is.
    QTest::keyClick(form.Editor, Qt::Key_End, Qt::ControlModifier);
    RightClickIntoTheText();
    ASSERT_TRUE(form.PopupMenu1->isVisible());
    EXPECT_FALSE(form.Cut2->isEnabled());
    EXPECT_FALSE(form.Copy2->isEnabled());
    EXPECT_TRUE(form.Paste2->isEnabled());
    Choose(form.PopupMenu1, form.Paste2);
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("\nPD10,10;\nPU0,0;"));

    // Everything selected with the keys, copied from the context menu, pasted
    // again from the Edit menu over the selection: the text stays.
    QTest::keyClick(form.Editor, Qt::Key_A, Qt::ControlModifier);
    // The right click must leave the selection standing; if it moved the cursor, Copy2 would be
    // disabled and nothing could be copied.
    RightClickIntoTheText();
    ASSERT_TRUE(form.PopupMenu1->isVisible());
    EXPECT_TRUE(form.Copy2->isEnabled());
    Choose(form.PopupMenu1, form.Copy2);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("\nPD10,10;\nPU0,0;"));
    ChooseFromMenuBar(form.Edit1, form.Paste1);
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("\nPD10,10;\nPU0,0;"));
    EXPECT_TRUE(form.Editor->document()->isModified());

    // Saved from the File menu, as typed.
    ChooseFromMenuBar(form.File1, form.Save1);
    // The file had LF line ends and keeps them after cutting, pasting and saving through the menu.
    EXPECT_EQ(ReadWholeFile(job), QByteArray("\nPD10,10;\nPU0,0;"));
    EXPECT_EQ(TheJobLoader().modified, 1);
}

// F1 and Escape typed while the editor has the focus reach the window.
TEST_F(EditFormWindowTest, F1AndEscapeTypedIntoTheEditorReachTheWindow)
{
    QStringList opened;
    TestViews().on.ShellOpen = [&](const QString& path) {
        opened << path;
        return true;
    };
    // Its destructor also runs when an assertion leaves the test early. Being declared after
    // `opened`, it is destroyed first, so the hook that refers to the list is gone before the list
    // is.
    struct Restore {
        QString dir = TheStartup().programDir;
        ~Restore()
        {
            TheStartup().programDir = dir;
            TestViews().on = FakeViews::Entries();
        }
    } restore;
    TheStartup().programDir = home.path() + QLatin1Char('/');
    Write("Korvant.pdf", "%PDF-1.4\n");
    const QString job = Write("a.plt", "A\n");
    ASSERT_TRUE(form.LoadEditorFile(job));

    // Real key presses go in at the cursor, which is still at the start, hence "XA\n" below.
    QTest::keyClicks(form.Editor, QStringLiteral("X"));
    QTest::keyClick(form.Editor, Qt::Key_F1);
    EXPECT_EQ(opened, QStringList{home.file("Korvant.pdf")});
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("XA\n")) << "F1 types nothing";

    boxes.answers = {OPERATOR_CANCEL};
    QTest::keyClick(form.Editor, Qt::Key_Escape);
    EXPECT_EQ(AskedNumbers(), QList<int>{13});
    EXPECT_TRUE(form.isVisible());
    boxes.answers = {OPERATOR_NO};
    QTest::keyClick(form.Editor, Qt::Key_Escape);
    EXPECT_EQ(AskedNumbers(), (QList<int>{13, 13}));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ReadWholeFile(job), QByteArray("A\n"));
}

// The printer set up from the File menu is the one the text is printed on.
TEST_F(EditFormWindowTest, ThePrinterSetUpIsThePrinterPrintedOn)
{
    const QString job = Write("a.plt", "PU0,0;\n");
    ASSERT_TRUE(form.LoadEditorFile(job));
    const QString pdf = home.file("print.pdf");
    // The setup window has no result to return; whatever it sets on the printer counts.
    form.Dialogs.printerSetup = [&](QWidget*, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageOrientation(QPageLayout::Landscape);
    };
    // Starts as Portrait, so Landscape below can only have been read from the printer handed to
    // the print window.
    QPageLayout::Orientation printedOn = QPageLayout::Portrait;
    form.Dialogs.print = [&](QWidget*, QPrinter& printer) {
        printedOn = printer.pageLayout().orientation();
        return true;
    };
    ChooseFromMenuBar(form.File1, form.Printersetup1);
    // The print stub changes nothing itself. Both the orientation and the PDF file name must
    // therefore have survived from the setup call, which means the form keeps one printer for both
    // windows.
    ChooseFromMenuBar(form.File1, form.Print1);
    EXPECT_EQ(printedOn, QPageLayout::Landscape);
    EXPECT_TRUE(ReadWholeFile(pdf).startsWith("%PDF"));
    EXPECT_TRUE(boxes.asked.empty());
}

// A print that cannot be written is not passed over in silence.
TEST_F(EditFormWindowTest, APrintThatCannotBeWrittenIsReported)
{
    const QString job = Write("a.plt", "PU0,0;\n");
    ASSERT_TRUE(form.LoadEditorFile(job));
    const QString pdf = home.file("no-such-folder/print.pdf");
    form.Dialogs.print = [&](QWidget*, QPrinter& printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    ChooseFromMenuBar(form.File1, form.Print1);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].kind, OperatorBoxKind::Error);
    // The box names the job that was being printed, not the output file that could not be created.
    EXPECT_TRUE(boxes.asked[0].heading.contains(job)) << boxes.asked[0].heading.toStdString();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(form.isVisible());
}

// The standard file windows: Open starts in the folder of the text, Save As
// offers its name and gives a name typed without an extension the job
// extension.
TEST_F(EditFormWindowTest, TheFileWindowsStartAtTheTextAndSaveWithTheJobExtension)
{
    // Replaces the stubs set up by the fixture with the standard file windows, which open a
    // QFileDialog and wait for it.
    form.Dialogs = StandardEditFormDialogs();
    const QString first = Write("jobs/a.plt", "PU0,0;\n");
    Write("jobs/b.nc", "G0 X1\n");
    ASSERT_TRUE(form.LoadEditorFile(first));

    // Types `name` into the file window that opens next and confirms it.
    QString startedIn, offered;
    // A std::function and not a plain lambda, because the answer has to name itself to be
    // scheduled again. It must also outlive answerWith, which returns before the timer fires.
    std::function<void()> answer;
    auto answerWith = [&](const QString& name) {
        // `name` is copied because the parameter is gone by the time the timer runs; the other
        // captures are locals of the test, which is still waiting for the file window then.
        answer = [&, name] {
            // The file window runs its own event loop, so the menu click does not return until the
            // window closes. The answer is therefore queued before the click and finds the window
            // from inside that loop.
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) {
                QTimer::singleShot(5, &form, answer);   // not open yet
                return;
            }
            startedIn = dialog->directory().absolutePath();
            // The object name Qt gives the name field in its own, non-native file window.
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (edit) {
                offered = edit->text();
                edit->clear();
                QTest::keyClicks(edit, name);
                QTest::keyClick(edit, Qt::Key_Return);
            }
            // A window still open here would keep its event loop running and the test would hang,
            // so the failure is recorded and the window closed.
            if (dialog->isVisible()) {
                ADD_FAILURE() << "the file window did not take " << name.toStdString();
                dialog->reject();
            }
        };
        QTimer::singleShot(0, &form, answer);
    };
    answerWith(QStringLiteral("b.nc"));
    ChooseFromMenuBar(form.File1, form.Open1);
    EXPECT_EQ(startedIn, home.file("jobs"));
    EXPECT_EQ(form.FileName, home.file("jobs/b.nc"));
    EXPECT_EQ(form.Editor->toPlainText(), QStringLiteral("G0 X1\n"));

    answerWith(QStringLiteral("copy"));
    ChooseFromMenuBar(form.File1, form.Saveas1);
    EXPECT_EQ(startedIn, home.file("jobs"));
    EXPECT_EQ(offered, QStringLiteral("b.nc"));
    // "copy" was typed without an extension and gets .plt, although the text in the editor came
    // from a .nc file.
    EXPECT_EQ(form.FileName, home.file("jobs/copy.plt"));
    EXPECT_EQ(ReadWholeFile(home.file("jobs/copy.plt")), QByteArray("G0 X1\n"));
}

TEST(EditFormTexts, MenusAndTheUntitledNameSpeakTheChosenLanguage)
{
    ShippedTexts texts;
    // Language 0 is German and 1 is English. The form is built inside the loop, after the language
    // has been set, so each round checks the captions of a newly built form.
    const struct {
        int language;
        const char* file;
        const char* exit;
        const char* untitled;
    } cases[] = {{0, "&Datei", "&Beenden", "Unbenannt"}, {1, "&File", "E&xit", "Untitled"}};
    for (const auto& c : cases) {
        SetLanguageIndex(c.language);
        TEditForm form;
        EXPECT_EQ(form.File1->title(), QString::fromUtf8(c.file));
        EXPECT_EQ(form.Exit1->text(), QString::fromUtf8(c.exit));
        EXPECT_EQ(GetText(6, 23), QString::fromUtf8(c.untitled));
    }
}

// The question about unsaved changes speaks the operator's language, with the
// buttons of the program's own question box.
TEST(EditFormTexts, TheUnsavedChangesQuestionSpeaksTheChosenLanguage)
{
    ShippedTexts texts;
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};
    // OPERATOR_OK is the button that means yes here, so its caption is "OK" in both languages
    // while the other two change.
    const struct {
        int language;
        const char *yes, *no, *cancel;
    } cases[] = {{0, "OK", "Nein", "Abbruch"}, {1, "OK", "No", "Cancel"}};
    for (const auto& c : cases) {
        SetLanguageIndex(c.language);
        TEditForm form;
        // New asks only about unsaved changes, so the form needs some text first. Cancel then ends
        // the step without a save.
        form.Editor->insertPlainText(QStringLiteral("X"));
        boxes.asked.clear();
        boxes.answers = {OPERATOR_CANCEL};
        form.New1Click();
        ASSERT_EQ(boxes.asked.size(), 1u);
        const OperatorRequest& r = boxes.asked[0];
        EXPECT_EQ(r.button(OPERATOR_OK)->caption, QString::fromUtf8(c.yes)) << c.language;
        EXPECT_EQ(r.button(OPERATOR_NO)->caption, QString::fromUtf8(c.no)) << c.language;
        EXPECT_EQ(r.button(OPERATOR_CANCEL)->caption, QString::fromUtf8(c.cancel)) << c.language;
    }
}

} // namespace
