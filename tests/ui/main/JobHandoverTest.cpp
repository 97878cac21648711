/*
 * Drives the main window through the ways a job can reach it: the NewFile registry entry, the
 * command line, the transfer file, the open command and the recent list. A test typically waits
 * for the startup check, puts a name or file in place, and lets RunUntil run the program until the
 * effect shows. It then compares the current mode, the job path, the enabled commands, the stored
 * registry texts, the protocol log and the message boxes the fixture recorded. Parameters, recent
 * files and dialog seams are global, so a test that installs a dialog seam takes it out again.
 */
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>

#include <cerrno>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/JobFile.h"
#include "MainWindowFixture.h"
#include "ParamChangeLog.h"
#include "files/ParamFiles.h"
#include "core/Startup.h"
#include "core/Settings.h"

namespace {

class JobHandover : public MainWindowTest {
protected:
    // Opens the window and runs it until the startup check has finished, so that a job handed over
    // afterwards meets an idle program. A failed ASSERT leaves only this helper, not the test that
    // called it.
    void OpenAndWaitForCheck()
    {
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
    }
};

TEST_F(JobHandover, AnotherProgramHandsAJobOverThroughNewFile)
{
    OpenAndWaitForCheck();
    // With this parameter off, a window that is not the active application leaves NewFile waiting,
    // so the hand-over tests switch it on.
    ParamTable[P_REGCONTROL].value = 1;
    ParamTable[P_LOG].value = 1;
    // The job is G-code: the program must take its format from the file, or
    // the job is read as the configured format, found empty and given up.
    ParamTable[P_AI].value = 1;
    // A short path of our own: the protocol log cuts long lines, and the
    // samples may lie deep in a clone.
    const QString job = home.file("job.ngc");
    ASSERT_TRUE(QFile::copy(Sample("gcode/lcnc_random_lines_0.001in.ngc"), job));
    RegistryWrite(REG_NEW_FILE, 0, 0, job);
    ASSERT_TRUE(RunUntil([&] { return StoredText("CurrentNCFile") == job; }));
    // The file is named at once; the loading follows a few ticks later.
    ASSERT_TRUE(RunUntil([&] { return ProtocolTexts().contains("(Load CNC file)"); }));
    // However late the check comes, the job is read with the importer of its
    // own format and stays loaded.
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode != MODE_JOB_LOADED || !JobReloadPending(); }));
    EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED);
    // The program writes "nul" back once it has taken the entry. That marks it as free for the
    // next job.
    EXPECT_EQ(StoredText("NewFile"), "nul");
    EXPECT_EQ(JobFilePath(), job);
    const QStringList log = ProtocolTexts();
    const int taken = log.indexOf("(Registry NewFile)");
    // indexOf gives -1 for a missing line, and the next check would then compare the first log
    // line instead. The path must stand directly after the line that reports the hand-over.
    ASSERT_GE(taken, 0);
    EXPECT_EQ(log.value(taken + 1), "(" + job + ")");
    EXPECT_GT(log.indexOf("(Load CNC file)"), taken);
    EXPECT_TRUE(QString::fromUtf8(ReadWholeFile(OperatingLogPath())).contains("New file transfer"));
    EXPECT_TRUE(form->Start1->isEnabled());
}

// A job that arrives and then fails its read (an importer error, or nothing
// in it to run) leaves the program without a job: the start commands the
// window enabled when it took the file go off again, however soon the read
// fails, and the Start button starts no run.
TEST_F(JobHandover, AJobThatFailsItsReadLeavesTheStartCommandsOff)
{
    OpenAndWaitForCheck();
    ParamTable[P_REGCONTROL].value = 1;
    ParamTable[P_AI].value = 1;
    // arrive is the route the file takes, either opened directly or written to NewFile, and error
    // is the number of the box its failed read must raise. An L record with one number where M has
    // two gives 58, and a file without any M or L record gives 10.
    struct Case {
        const char* what;
        const char* name;
        QByteArray content;
        std::function<void(TKorvant*, const QString&)> arrive;
        int error;
    } cases[] = {
        {"opened, a line cut short", "cut.kdt", "* KORVANT DATA\nT 1\nM 1000 1000\nL 90000\nT 0\n",
         [](TKorvant* f, const QString& path) { OpenJobFile(f, path); }, 58},
        {"opened, nothing to run", "empty.kdt", "* KORVANT DATA\nT 1\nT 0\n",
         [](TKorvant* f, const QString& path) { OpenJobFile(f, path); }, 10},
        {"handed over, a line cut short", "handed.kdt", "* KORVANT DATA\nT 1\nM 1000 1000\nL 90000\nT 0\n",
         [](TKorvant*, const QString& path) { RegistryWrite(REG_NEW_FILE, 0, 0, path); }, 58},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = home.file(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.content);
        f.close();
        // Two of the cases expect box 58, so a box left from the first would satisfy the wait of
        // the third before its file was read.
        boxes.asked.clear();
        c.arrive(form, path);
        ASSERT_TRUE(RunUntil([&] {
            // The whole list is searched because other boxes may come before or after the expected
            // one.
            for (const OperatorRequest& box : boxes.asked)
                if (box.kind == OperatorBoxKind::Error && box.number == c.error)
                    return true;
            return false;
        }));
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE; }));
        // The start commands were enabled when the file was taken. The extra time would reveal any
        // late tick that switches them on again.
        RunFor(300);
        EXPECT_TRUE(JobFilePath().isEmpty());
        for (QAction* a : {form->Start1, form->Startab1, form->StartEinzelschritt1, form->DateiInfo})
            EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
        EXPECT_FALSE(form->StartBtn->isEnabled());
        form->StartBtn->click();
        RunFor(200);
        // Looks through the whole mode stack, since a run could be hidden under a box that is the
        // current mode.
        EXPECT_FALSE(ModeOnStack(MODE_JOB_RUN));
        EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    }
}

TEST_F(JobHandover, AMissingHandedOverFileEmptiesTheCurrentFile)
{
    OpenAndWaitForCheck();
    ParamTable[P_REGCONTROL].value = 1;
    // A name from an earlier job is stored first, so that an emptied entry can be told from one
    // that was never written.
    RegistryWrite(REG_CURRENT_NC_FILE, 0, 0, QStringLiteral("/jobs/previous.nc"));
    RegistryWrite(REG_NEW_FILE, 0, 0, home.file("nowhere.nc"));
    // The entry is marked as taken even though the file does not exist. Otherwise the program
    // would find the same missing name at every look.
    ASSERT_TRUE(RunUntil([&] { return StoredText("NewFile") == "nul"; }));
    RunFor(100);
    EXPECT_EQ(StoredText("CurrentNCFile"), "");
    EXPECT_TRUE(ProtocolTexts().contains("(Registry NewFile not found)"));
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
}

// A job handed over after a loaded one and refused unloads the loaded one:
// its view goes with it and the window shows its face without a job.
TEST_F(JobHandover, ARefusedHandOverTakesTheLoadedJobsViewAway)
{
    OpenAndWaitForCheck();
    ParamTable[P_REGCONTROL].value = 1;
    ParamTable[P_AI].value = 1;
    const QString job = home.file("job.ngc");
    ASSERT_TRUE(QFile::copy(Sample("gcode/lcnc_random_lines_0.001in.ngc"), job));
    RegistryWrite(REG_NEW_FILE, 0, 0, job);
    // Both conditions are needed, because the start commands are enabled when the file is taken
    // and that alone does not show that the job stayed loaded.
    ASSERT_TRUE(RunUntil([&] { return form->Start1->isEnabled() && TheModes().currentMode == MODE_JOB_LOADED; }));
    ASSERT_TRUE(RunUntil([&] { return form->Panel2->isVisible(); }));
    EXPECT_FALSE(form->Panel4->isVisible());

    RegistryWrite(REG_NEW_FILE, 0, 0, home.file("nowhere.nc"));
    // The refused file is never loaded, but taking its name has already unloaded the previous job.
    // Panel2 disappears and Panel4, the face without a job, comes back.
    ASSERT_TRUE(RunUntil([&] { return ProtocolTexts().contains("(Job unloaded)"); }));
    RunFor(100);
    EXPECT_EQ(TheModes().currentMode, MODE_IDLE);
    EXPECT_FALSE(form->Start1->isEnabled());
    EXPECT_FALSE(form->Panel2->isVisible()) << "the previous job's view is gone";
    EXPECT_FALSE(form->Panel3->isVisible());
    EXPECT_TRUE(form->Panel4->isVisible());

    // The next job brings the view back.
    RegistryWrite(REG_NEW_FILE, 0, 0, job);
    ASSERT_TRUE(RunUntil([&] { return form->Start1->isEnabled() && form->Panel2->isVisible(); }));
    EXPECT_FALSE(form->Panel4->isVisible());
}

TEST_F(JobHandover, NulInCapitalsIsAFileName)
{
    OpenAndWaitForCheck();
    ParamTable[P_REGCONTROL].value = 1;
    RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("NUL"));
    // Only the lower-case word means an empty entry. The capitals are taken as a name, so the
    // entry changes to "nul" and the log shows the name that was tried.
    ASSERT_TRUE(RunUntil([&] { return StoredText("NewFile") == "nul"; }));
    RunFor(100);
    EXPECT_TRUE(ProtocolTexts().contains("(NUL)"));
}

TEST_F(JobHandover, NewFileWaitsWhileTheProgramIsInactiveAndNotRemoteControlled)
{
    OpenAndWaitForCheck();
    // The rule under test applies only to an inactive program, so there is nothing to check where
    // the platform reports it as active.
    if (IsActiveApplication())
        GTEST_SKIP() << "this platform reports the program as the active application";
    RegistryWrite(REG_NEW_FILE, 0, 0, Sample("gcode/lcnc_random_lines_0.001in.ngc"));
    // Nothing is supposed to happen, so there is no condition to wait for. The test gives the
    // program time and then looks whether the entry is still untouched.
    RunFor(300);
    EXPECT_NE(StoredText("NewFile"), "nul");
}

TEST_F(JobHandover, CommandLineJobIsLoadedAfterTheStartupCheck)
{
    const QString job = Sample("gcode/lcnc_random_lines_0.001in.ngc");
    // Set before the window opens, as a job named on the command line would be.
    SetJobFilePath(job);
    Open();
    form->PendingFileLoad = true;  // as the parameter dialog's creation sets it
    ASSERT_TRUE(RunUntil([&] {
        return StoredText("CurrentNCFile") == job && CheckOver() &&
               ProtocolTexts().contains("(Load CNC file)");
    }));
    const QStringList log = ProtocolTexts();
    const int check = log.indexOf("(Commands : Check)");
    const int load = log.indexOf("(Load CNC file)");
    ASSERT_GE(load, 0);
    EXPECT_LT(check, load);
    // Despite its name, LastDir holds the full path of the job and not just its folder.
    EXPECT_EQ(StoredText("LastDir"), job);
}

TEST_F(JobHandover, PendingFileWaitsWhileACheckIsAnywhereOnTheStack)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    SetJobFilePath(Sample("gcode/lcnc_random_lines_0.001in.ngc"));
    form->PendingFileLoad = true;
    // The check lies under an error box, so the current mode alone does not show it. The pending
    // file must wait as long as the check is anywhere below.
    Zustand(ZUSTAND_PUSH, MODE_COMMANDS);
    Zustand(ZUSTAND_PUSH, MODE_ERROR_BOX);
    form->act = 0;
    // Called directly so that exactly one tick runs, with the mode stack just as it was set up.
    form->TimerFunc(nullptr);
    EXPECT_TRUE(form->PendingFileLoad);
    EXPECT_EQ(TheModes().currentMode, MODE_ERROR_BOX);
    // Takes both pushed modes off again, so that the window closes with the stack it had before.
    Zustand(ZUSTAND_POP);
    Zustand(ZUSTAND_POP);
}

TEST_F(JobHandover, HandOverFileIsTakenOnceAndLocksTheEditor)
{
    OpenAndWaitForCheck();
    // An external editor, so that the editor commands are usable before.
    TheParamFiles().externalEditorPath = QStringLiteral("/usr/bin/editor.exe");
    ASSERT_TRUE(RunUntil([&] { return form->Editor1->isEnabled(); }));
    ParamTable[P_OEM].value = 6;
    // The file's appearance at the transfer path is the whole hand-over: nothing is written to the
    // registry and no command is given.
    QFile::copy(Sample("hpgl/hp2xx_acad.hp"), TheStartup().transferFilePath);
    ASSERT_TRUE(RunUntil([&] { return JobFilePath() == TheStartup().transferFilePath; }));
    // The editor commands follow the job only at a later tick, hence the wait. They were enabled
    // before, so the change comes from the job.
    EXPECT_TRUE(RunUntil([&] { return !form->Editor1->isEnabled(); }));
    EXPECT_FALSE(form->EditBtn->isEnabled());
    TheParamFiles().externalEditorPath.clear();
    const QStringList log = ProtocolTexts();
    EXPECT_EQ(log.count("(FILOU file)"), 1);
    RunFor(300);
    EXPECT_EQ(ProtocolTexts().count("(FILOU file)"), 1) << "an unchanged file is not taken again";
}

TEST_F(JobHandover, OpenCommandLoadsTheChosenFileAndRemembersIt)
{
    OpenAndWaitForCheck();
    const QString job = Sample("gcode/lcnc_random_lines_0.001in.ngc");
    int shown = 0;
    // Stands in for the file dialog: it sees the prepared dialog, fills in the choice, and returns
    // true for accepted or false for cancelled. It captures locals by reference, so it must be
    // removed before they go out of scope.
    TheDialogSeams().fileDialog = [&](TOpenDialog& dialog) {
        ++shown;
        // The filter string is a list separated by bars, and one of its entries must be the
        // pattern that shows every file.
        EXPECT_TRUE(dialog.Filter.split(QLatin1Char('|')).contains(QStringLiteral("*.*")));
        dialog.FileName = job;
        dialog.FilterIndex = 8;
        return true;
    };
    form->Oeffnen1Click();
    TheDialogSeams().fileDialog = nullptr;
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(JobFilePath(), job);
    EXPECT_EQ(TheRecentFiles().files[0], job);
    // The chosen filter is remembered along with the file: index 8 from the dialog ends up in the
    // registry.
    EXPECT_EQ(ReadInt(REG_FILE_EXT), 8);
    EXPECT_EQ(StoredText("LastDir"), job);
    EXPECT_EQ(form->StatusText(5), "0:0");
    EXPECT_EQ(form->FileStatusText(0), job);
    EXPECT_TRUE(form->LetzteDatei[0]->isVisible());
    // The menu entry shows only the file name, while the recent list itself keeps the whole path.
    EXPECT_EQ(form->LetzteDatei[0]->text(), QFileInfo(job).fileName());
}

TEST_F(JobHandover, CancelledChangedParameterQuestionOpensNoDialog)
{
    OpenAndWaitForCheck();
    ChangeSettings().Changed();
    boxes.answers = {OPERATOR_CANCEL};
    int shown = 0;
    TheDialogSeams().fileDialog = [&](TOpenDialog&) {
        ++shown;
        return false;
    };
    form->Oeffnen1Click();
    TheDialogSeams().fileDialog = nullptr;
    EXPECT_EQ(shown, 0);
    // Cancelling stops the open before any dialog appears, yet the changes are no longer marked as
    // pending afterwards.
    EXPECT_EQ(ParamsChanged(), 0);
}

// The automation variants keep no unsaved parameters: every open saves them
// first and asks nothing, even with changes pending.
TEST_F(JobHandover, AutomationVariantsSaveTheParametersBeforeEveryOpenWithoutAsking)
{
    OpenAndWaitForCheck();
    const QString ownFile = home.file("korvant.KVI");
    for (int oem : {6, 7}) {
        SCOPED_TRACE(oem);
        ParamTable[P_OEM].value = oem;
        // Removed in every round, so that finding the file afterwards proves a save by this
        // variant and not by the one before.
        QFile::remove(ownFile);
        ChangeSettings().Changed();
        boxes.asked.clear();
        int shown = 0;
        TheDialogSeams().fileDialog = [&](TOpenDialog&) {
            ++shown;
            // The dialog is cancelled, which shows that saving does not depend on a file being
            // chosen.
            return false;
        };
        form->Oeffnen1Click();
        TheDialogSeams().fileDialog = nullptr;
        // Only questions are ruled out. Boxes of another kind would not fail the test.
        for (const OperatorRequest& r : boxes.asked)
            EXPECT_NE(r.kind, OperatorBoxKind::Question) << "question " << r.number;
        EXPECT_EQ(shown, 1);
        EXPECT_TRUE(QFile::exists(ownFile));
        EXPECT_EQ(ParamsChanged(), 0);
    }
}

TEST_F(JobHandover, UnreadableRecentFileIsAskedAboutAndDropped)
{
    OpenAndWaitForCheck();
    const QString gone = home.file("gone.nc");
    TheRecentFiles().files[0] = gone;
    TheRecentFiles().files[1] = "/jobs/b.nc";
    TheRecentFiles().count = 2;
    // The menu entries count from 1, so this click means files[0], the missing one.
    form->LetzteDateiClick(1);
    ASSERT_FALSE(boxes.asked.empty());
    EXPECT_EQ(boxes.asked.back().number, 21);
    EXPECT_EQ(TheRecentFiles().count, 1);
    EXPECT_EQ(TheRecentFiles().files[0], "/jobs/b.nc");
    // The list is written to disk at once: the count on a line of its own, then the entries, each
    // path followed by a semicolon.
    EXPECT_TRUE(ReadWholeFile(form->RecentListPath).startsWith("1\r\n/jobs/b.nc;"));
}

// Names that are no job: each is refused at once (none may block the window)
// with the file's own box, and is not remembered anywhere.
struct BadJob {
    const char* what;
    std::function<QString(const TestHome&)> make;  // empty name: skip the case
};

const BadJob kBadJobs[] = {
    {"missing", [](const TestHome& h) { return h.file("gone.nc"); }},
    {"folder", [](const TestHome& h) {
         QDir().mkpath(h.file("jobs.nc"));
         return h.file("jobs.nc");
     }},
    {"symlink loop", [](const TestHome& h) {
         // Two links that point at each other, so following either one never arrives at a file.
         QFile::link(h.file("loop-b.nc"), h.file("loop-a.nc"));
         QFile::link(h.file("loop-a.nc"), h.file("loop-b.nc"));
         return h.file("loop-a.nc");
     }},
    {"fifo", [](const TestHome& h) {
         const QString path = h.file("pipe.nc");
         // Opening a pipe for reading blocks until someone writes to it, so a program that simply
         // opened this name would hang. A pipe that already exists serves just as well.
         const bool made = ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 || errno == EEXIST;
         return made ? path : QString();
     }},
    {"endless device", [](const TestHome&) { return QStringLiteral("/dev/zero"); }},
    {"mode 000", [](const TestHome& h) {
         if (::geteuid() == 0)
             return QString(); // root reads it all the same
         const QString path = h.file("locked.nc");
         WriteWholeFile(path, "G0 X0\n");
         // An empty permission set takes away all access, including the owner's.
         QFile::setPermissions(path, QFileDevice::Permissions());
         return path;
     }},
    {"larger than memory", [](const TestHome& h) {
         // The cast comes before the shift because a 32-bit int cannot be shifted by 40. If the
         // file system refuses the size, the empty name skips the case.
         const QString path = h.file("huge.nc");
         QFile f(path);
         // Sparse: takes no room on the disk, but a terabyte as a job.
         return f.open(QIODevice::WriteOnly) && f.resize(qint64(1) << 40) ? path : QString();
     }},
};

TEST_F(JobHandover, UnreadableCommandLineJobIsRefusedWithTheOpenBoxAndForgotten)
{
    // Remembered before the window opens, so the check at the end of each round covers the startup
    // as well as the refusals.
    const QString folder = QDir::currentPath();
    OpenAndWaitForCheck();
    for (const BadJob& c : kBadJobs) {
        SCOPED_TRACE(c.what);
        const QString name = c.make(home);
        if (name.isEmpty())
            continue;
        // The window names the command line's job as current when it is shown.
        RegistryWrite(REG_CURRENT_NC_FILE, 0, 0, name);
        SetJobFilePath(name);
        // Emptied for every name, so that the last box belongs to this name and the wait cannot
        // end on an earlier refusal.
        boxes.asked.clear();
        form->PendingFileLoad = true;
        ASSERT_TRUE(RunUntil([&] { return !form->PendingFileLoad && !boxes.asked.empty(); }, 5000));
        EXPECT_EQ(boxes.asked.back().number, 21);
        // The message must begin with the full path, which tells the operator which file was
        // refused.
        EXPECT_TRUE(boxes.asked.back().text.startsWith(name)) << boxes.asked.back().text.toStdString();
        EXPECT_TRUE(JobFilePath().isEmpty());
        EXPECT_EQ(StoredText("CurrentNCFile"), "");
        EXPECT_NE(StoredText("LastDir"), name);
        EXPECT_NE(TheModes().currentMode, MODE_JOB_LOADED);
        EXPECT_EQ(QDir::currentPath(), folder) << "a refused job moves no folder";
    }
}

TEST_F(JobHandover, OpenDialogRefusesWhatIsNoJobWithTheSameBox)
{
    OpenAndWaitForCheck();
    for (const BadJob& c : kBadJobs) {
        SCOPED_TRACE(c.what);
        const QString name = c.make(home);
        if (name.isEmpty())
            continue;
        // Installed anew in each round because it refers to that round's name, and removed again
        // before the name goes away.
        TheDialogSeams().fileDialog = [&](TOpenDialog& dialog) {
            dialog.FileName = name;
            return true;
        };
        boxes.asked.clear();
        form->Oeffnen1Click();
        TheDialogSeams().fileDialog = nullptr;
        ASSERT_FALSE(boxes.asked.empty());
        EXPECT_EQ(boxes.asked.back().number, 21);
        EXPECT_TRUE(boxes.asked.back().text.startsWith(name));
        EXPECT_NE(TheRecentFiles().files[0], name);
        EXPECT_TRUE(JobFilePath().isEmpty());
    }
}

TEST_F(JobHandover, ReloadWithoutAJobDoesNothing)
{
    OpenAndWaitForCheck();
    // A readable file heads the recent list, so a reload that fell back on it would load something
    // and be noticed.
    TheRecentFiles().files[0] = Sample("gcode/lcnc_random_lines_0.001in.ngc");
    TheRecentFiles().count = 1;
    // The log may already hold saves from the startup, so the count is compared with itself
    // instead of with zero.
    const int saves = ProtocolTexts().count("(Save parameters)");
    ReloadCurrentJob(form);
    EXPECT_TRUE(JobFilePath().isEmpty());
    EXPECT_EQ(ProtocolTexts().count("(Save parameters)"), saves);
}

// The recent list by whole paths: a table of lists before, the name added, and
// the list and count after.
TEST_F(JobHandover, RecentListKeepsWholePathsMostRecentFirst)
{
    // No wait for the startup check: the test works on the list and its menu entries directly,
    // without loading a job.
    Open();
    struct Case {
        QStringList before;
        QString added;
        QStringList after;
        int count;
    };
    // A full list of nine. Adding a tenth name pushes "/9" off the end, and the count stays at
    // nine.
    const QStringList nine = {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"};
    const Case cases[] = {
        {{}, "/a", {"/a"}, 1},
        {{"/a", "/b"}, "/c", {"/c", "/a", "/b"}, 3},
        {{"/a", "/b", "/c"}, "/c", {"/c", "/a", "/b"}, 3},
        // A short name is not the same file as a path ending in it.
        {{"/a", "/b", "/c", "job.nc"}, "/x/job.nc", {"/x/job.nc", "/a", "/b", "/c", "job.nc"}, 5},
        {nine, "/new", {"/new", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8"}, 9},
    };
    for (const Case& c : cases) {
        // Every slot is emptied, not just the count, so that no name from the case before can turn
        // up in this one.
        for (QString& e : TheRecentFiles().files)
            e.clear();
        for (int i = 0; i < c.before.size(); ++i)
            TheRecentFiles().files[i] = c.before[i];
        TheRecentFiles().count = c.before.size();
        AddRecentFile(form, c.added);
        QStringList after;
        for (int i = 0; i < TheRecentFiles().count; ++i)
            after << TheRecentFiles().files[i];
        EXPECT_EQ(after, c.after) << c.added.toStdString();
        EXPECT_EQ(TheRecentFiles().count, c.count);
        // There are ten menu entries for at most nine names, so the loop also checks that the last
        // one stays hidden.
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(form->LetzteDatei[i]->isVisible(), i < c.count);
    }
    // The last case left "/new", "/1", "/2", "/3", "/4" and so on. Removing "/3" from index 3
    // closes the gap, so "/4" moves up into its place.
    RemoveRecentFile(form, "/3");
    EXPECT_EQ(TheRecentFiles().count, 8);
    EXPECT_EQ(TheRecentFiles().files[3], "/4");
    // A name that is not in the list changes nothing, so the count stays at 8.
    RemoveRecentFile(form, "/not-there");
    EXPECT_EQ(TheRecentFiles().count, 8);
}

} // namespace
