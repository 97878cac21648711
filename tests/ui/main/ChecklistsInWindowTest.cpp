// Two of the ordinary changes, each made at run time the way the program's
// own rows are made, and followed through the running main window: a new data
// format is offered by the open dialog, detected from its file and read by its
// importer; a new mode with a tool-bar button is started by a click on the
// button and stopped by every way to stop (the message window's Escape and
// Stop, and a supervising program's command 4).
#include <QDialog>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <cstdio>
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "PointsFormat.h"
#include "core/JobFile.h"
#include "core/FahrMeldung.h"
#include "core/ModeRegistry.h"
#include "core/Texts.h"
#include "job/DataFormats.h"
#include "job/FormatDetect.h"
#include "job/JobImport.h"
#include "job/JobModel.h"
#include "job/JobReader.h"
#include "job/JobRecorder.h"
#include "ui/dialogs/OperatorForms.h"

namespace {

// --- a new data format -------------------------------------------------------------


// A format registered for the test's time, under the number after the last.
class RegisteredFormat {
public:
    RegisteredFormat() : number(DataFormats().back().number + 1)
    {
        registered = RegisterDataFormat({number, "Checkliste", {InterpretPointsFormat, InitPointsFormat},
                                         DetectPointsFormat, 5, -1, {0, " (*.CKL)", "*.CKL"}, FORMAT_ROTATABLE});
    }
    ~RegisteredFormat() { UnregisterDataFormat(number); }
    const int number;
    bool registered = false;
};

// --- a new mode with its button ---------------------------------------------------

// A mode number no mode of the program uses.
int FreeModeNumber()
{
    for (int mode = 0; mode <= MODE_LAST; ++mode)
        if (!FindModeRecord(mode))
            return mode;
    return -1;
}

// The other program: the shipped writer of the remote-control values, in a
// process of its own.
void SupervisorCommand(int n)
{
    QProcess p;
    p.start(QStringLiteral("bash"),
            {TestHome::sourceDir() + QStringLiteral("/scripts/korvant-set"), QStringLiteral("Stat"), QString::number(n)});
    ASSERT_TRUE(p.waitForFinished(10000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

const char* ChecklistCauseName(StopCause c)
{
    switch (c) {
    case StopCause::Escape: return "Escape";
    case StopCause::StopButton: return "Stop button";
    case StopCause::LinkStop: return "guard hood";
    case StopCause::Remote: return "remote command 4";
    }
    return "?";
}

class ChecklistsInWindow : public MainWindowTest {
protected:
    void OpenAndWaitForCheck()
    {
        for (const char* file : {"korvant.lng", "korvant.lng2"})
            QFile::copy(TestHome::sourceDir() + "/data/" + file, home.file(file));
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        ParamTable[P_REGCONTROL].value = 1;
        ParamTable[P_AI].value = 1;  // the format from the file
    }
};

// The format's row alone: the open dialog offers its group, the file opened
// through it is taken for the format and read by the format's importer.
TEST_F(ChecklistsInWindow, ANewFormatIsOfferedDetectedAndReadThroughTheOpenCommand)
{
    const RegisteredFormat format;
    ASSERT_TRUE(format.registered);
    OpenAndWaitForCheck();
    const QString job = home.file("part.ckl");
    WriteWholeFile(job, "DUMMY JOB\n10 10\n20 10\n20 30\n");
    ParamTable[P_SP].value = DATA_FORMAT_HPGL;
    ParamTable[P_MA].value = 1;
    QStringList filter;
    TheDialogSeams().fileDialog = [&](TOpenDialog& dialog) {
        filter = dialog.Filter.split(QLatin1Char('|'));
        dialog.FileName = job;
        return true;
    };
    QTest::mouseClick(form->FileOpenBtn, Qt::LeftButton);
    TheDialogSeams().fileDialog = nullptr;
    EXPECT_TRUE(filter.contains(QStringLiteral("*.CKL"))) << filter.join('|').toStdString();
    ASSERT_EQ(JobFilePath(), job);
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
    ASSERT_TRUE(RunUntil([&] { return form->Start1->isEnabled(); }));
    EXPECT_EQ(Param(P_SP), format.number);
    EXPECT_EQ(Param(P_MA), 3) << "the detector's unit";
    // The file's farthest corner (the extents start from the origin).
    EXPECT_DOUBLE_EQ(JobExtents.maxX, 20000);
    EXPECT_DOUBLE_EQ(JobExtents.maxY, 30000);
}

// The mode's record and its button's row alone: the button shows with its
// texts, a click starts the mode, and each way to stop reaches the mode's
// stop, once.
TEST_F(ChecklistsInWindow, ANewModeIsStartedByItsButtonAndReachedByEveryStop)
{
    const int mode = FreeModeNumber();
    ASSERT_GE(mode, 0);
    int ticks = 0;
    std::vector<StopCause> seen;
    ModeFlags flags;
    flags.operation = true;
    flags.pollsRemote = true;
    ModeRecord record(mode, "checklist", flags, ModeHandler([&ticks] { ++ticks; }), [&seen, mode](StopCause cause) {
        seen.push_back(cause);
        PopModeIfOnTop(mode);
    });
    record.remote = RemoteRole::Stoppable;
    ASSERT_TRUE(RegisterMode(record));
    struct Unregister {
        int mode;
        ~Unregister() { UnregisterMode(mode); }
    } unregister{mode};
    const AddedModeButton added({.bar = 1, .name = "ChecklistBtn", .caption = "Checkliste", .mode = mode,
                                 .captionTag = 10354, .hintSection = 7, .hintId = 14});
    OpenAndWaitForCheck();
    auto* button = form->ToolBar1->findChild<QToolButton*>(QStringLiteral("ChecklistBtn"));
    ASSERT_NE(button, nullptr);
    // At the end of its bar: a window wide enough shows the whole bar.
    form->resize(2600, 720);
    RunFor(50);
    EXPECT_TRUE(button->isVisible());
    EXPECT_FALSE(GetText(1, 354).isEmpty());
    EXPECT_EQ(button->text(), GetText(1, 354));
    EXPECT_EQ(button->toolTip(), GetText(7, 14));

    for (StopCause cause : {StopCause::Escape, StopCause::StopButton, StopCause::Remote}) {
        SCOPED_TRACE(ChecklistCauseName(cause));
        seen.clear();
        ticks = 0;
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(TheModes().currentMode, mode) << "the click starts the mode";
        ASSERT_TRUE(RunUntil([&] { return ticks >= 2; })) << "the main tick runs the mode";
        if (cause == StopCause::Remote) {
            SupervisorCommand(4);
        } else {
            // The message window, as its window takes a key and a click.
            TFahrMeldung box;
            std::unique_ptr<QDialog> window(NewFahrMeldungForm(box));
            window->show();
            if (cause == StopCause::Escape)
                QTest::keyClick(window.get(), Qt::Key_Escape);
            else
                QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BitBtn1")), Qt::LeftButton);
        }
        ASSERT_TRUE(RunUntil([&] { return !seen.empty(); }));
        EXPECT_EQ(seen, std::vector<StopCause>{cause});
        ASSERT_TRUE(RunUntil([&] { return !ModeOnStack(mode); }));
    }
}

} // namespace
