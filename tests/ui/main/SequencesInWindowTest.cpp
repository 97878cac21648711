// The sequences as the running program reaches them: the window installs the
// job run, homing and move-to-position modes and answers their hooks, so a job
// started over the remote-control interface runs on the built-in engine to its
// end.
#include <QAction>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

#include "JobImport.h"
#include "MainWindowFixture.h"
#include "MachineState.h"
#include "MoveToPosition.h"
#include "StepRing.h"
#include "WorkOffsets.h"
#include "core/ModeRegistry.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/jobrun/JobPanel.h"
#include "ui/jobpanel/PlottenPanel.h"
#include "FakeViews.h"

namespace {

class SequencesInWindow : public MainWindowTest {
protected:
    void OpenAndWaitForCheck()
    {
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        ParamTable[P_REGCONTROL].value = 1;
        ParamTable[P_AI].value = 1;  // the format from the file
    }

    // A short job in the program's own format: one tool, three lines.
    QString WriteJob()
    {
        const QString path = home.file("short.kdt");
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("* KORVANT DATA\nT 1\nM 1000 1000\nL 3000 1000\nL 3000 3000\nT 0\n");
        return path;
    }

    void LoadJob(const QString& path)
    {
        OpenJobFile(form, path);
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
        ASSERT_TRUE(RunUntil([&] { return form->Start1->isEnabled(); }));
    }

    static void RemoteCommand(int n) { RegistryWrite(REG_COMMAND, n); }
};

TEST_F(SequencesInWindow, JobStartedByRemoteCommandRunsToItsEnd)
{
    OpenAndWaitForCheck();
    LoadJob(WriteJob());
    EXPECT_EQ(Param(P_SP), DATA_FORMAT_DATAFILE) << "the detected format is the one the job is read with";
    RemoteCommand(3);
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_RUN; }));
    ASSERT_TRUE(RunUntil([&] { return ProtocolTexts().contains("(End job)"); }, 60000));
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }));
    EXPECT_TRUE(TheJobRun().jobCompleted);
    EXPECT_TRUE(ProtocolTexts().contains("(Registry Command=3)"));
    // The run's panel came and went: the window's run controls are its own again.
    EXPECT_FALSE(form->JobPanelShown);
    EXPECT_TRUE(form->posbtn->isEnabled());
    EXPECT_TRUE(form->Datei1->menuAction()->isEnabled());
}

// The job panel stands beside the window while the job runs; it cannot be
// closed before Stop, and Esc on it stops the job.
TEST_F(SequencesInWindow, JobPanelEscStopsTheRunningJob)
{
    OpenAndWaitForCheck();
    // Long cuts: the machine moves for seconds at a time.
    const QString path = home.file("long.kdt");
    QByteArray job = "* KORVANT DATA\nT 1\nM 1000 1000\n";
    for (int i = 1; i <= 20; ++i)
        job += "L " + QByteArray::number(1000 + 20000 * (i % 2)) + " " + QByteArray::number(1000 + 500 * i) + "\n";
    job += "T 0\n";
    WriteWholeFile(path, job);
    LoadJob(path);
    RemoteCommand(3);
    ASSERT_TRUE(RunUntil([] { return JobPanelWindow() && JobPanelWindow()->isVisible(); }));
    EXPECT_TRUE(form->JobPanelShown);
    EXPECT_FALSE(form->posbtn->isEnabled());
    EXPECT_FALSE(JobPanelWindow()->close()) << "not before Stop";
    // Stop while a cut is under way ("@B" brakes a moving machine).
    ASSERT_TRUE(RunUntil([&] { return ProtocolTexts().contains("(Start job)"); }));
    ASSERT_TRUE(RunUntil([] { return JobRunStateNumber() >= 20 && IsMoving() != 0; }));
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(JobPanelWindow(), &esc);
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }, 60000))
        << "state " << JobRunStateNumber() << " mode " << TheModes().currentMode << "\n"
        << ProtocolTexts().mid(std::max<qsizetype>(0, ProtocolTexts().size() - 40)).join('\n').toStdString();
    const QStringList texts = ProtocolTexts();
    EXPECT_TRUE(texts.contains("(Plotten-Dialog Stop-Button)"));
    EXPECT_TRUE(texts.contains("(Cancel job)"));
    EXPECT_FALSE(texts.filter(QStringLiteral("(Saved Pos. X = ")).isEmpty());
    EXPECT_FALSE(TheJobRun().jobCompleted);
    EXPECT_EQ(TheJobRun().panel, nullptr);
    EXPECT_FALSE(form->JobPanelShown);
    EXPECT_TRUE(form->posbtn->isEnabled());
}

TEST_F(SequencesInWindow, RunControlsAreLockedWhileTheJobPanelIsUpAndGivenBack)
{
    OpenAndWaitForCheck();
    SetCommandBuilt(form->CAMbtn, true);
    SetCommandBuilt(form->N2DCAM1, true);
    form->CAMbtn->setEnabled(true);
    LockRunControlsFor(MODE_JOB_RUN, true);
    TheViews().EnableMainWindowControls(false);
    EXPECT_TRUE(form->JobPanelShown);
    for (QToolButton* b : {form->posbtn, form->movebtn, form->CAMbtn, form->bMultipleZero})
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_FALSE(form->N2DCAM1->isEnabled());
    EXPECT_FALSE(form->Datei1->menuAction()->isEnabled());
    LockRunControlsFor(MODE_JOB_RUN, false);
    TheViews().EnableMainWindowControls(true);
    EXPECT_FALSE(form->JobPanelShown);
    for (QToolButton* b : {form->posbtn, form->movebtn, form->CAMbtn, form->bMultipleZero})
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    EXPECT_TRUE(form->Datei1->menuAction()->isEnabled());
    TheViews().ShowZeroPointButton(QStringLiteral("G56"));
    EXPECT_EQ(form->bMultipleZero->text(), "G56");
}

// With a job loaded a remote work-offset command goes through the window's
// button: each press advances the offset by one and applies it, and the move
// of commands 54..59 goes to the new zero point.
TEST_F(SequencesInWindow, RemoteWorkOffsetWithAJobLoadedSelectsItThroughTheButton)
{
    OpenAndWaitForCheck();
    ParamTable[P_USEMULTIPLE0].value = 1;
    ParamTable[P_N2X].value = 12000;  // G55
    ParamTable[P_N2Y].value = 7000;
    ParamTable[P_N2Z].value = 0;
    TheWorkOffsets().selectedZeroPoint = 0;
    ParamTable[P_NULLC].value = 0;
    LoadJob(WriteJob());
    ChangeSettings().Changed(false);
    auto presses = [this](int offset) {
        return ProtocolTexts().count(QStringLiteral("(Nullpunkt-Button G%1)").arg(offset));
    };

    RemoteCommand(155);
    ASSERT_TRUE(RunUntil([] { return TheWorkOffsets().selectedZeroPoint == 1; }));
    EXPECT_EQ(Param(P_NULLC), 1);
    EXPECT_TRUE(ParamsChanged());
    EXPECT_EQ(Param(P_UX), 12000);
    EXPECT_EQ(Param(P_UY), 7000);
    EXPECT_EQ(CurrentZero().x, 12000);
    EXPECT_EQ(form->bMultipleZero->text(), "G55");
    EXPECT_EQ(presses(55), 1) << "one press from G54";
    EXPECT_TRUE(ProtocolTexts().contains("(Registry Command=155)"));
    RunFor(300);
    EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED) << "selecting alone does not move";

    // The offset already selected comes round after six presses, then the move.
    RemoteCommand(55);
    ASSERT_TRUE(RunUntil([&] { return presses(55) == 2; }));
    for (int offset : {54, 56, 57, 58, 59})
        EXPECT_EQ(presses(offset), 1) << offset;
    EXPECT_EQ(Param(P_NULLC), 1);
    ASSERT_TRUE(RunUntil([this] { return ProtocolTexts().contains("(Position move end)"); }, 60000));
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }));
    EXPECT_TRUE(RunUntil([] { return TheMachineState().machinePosX == 12000 && TheMachineState().machinePosY == 7000; }, 5000))
        << TheMachineState().machinePosX << ", " << TheMachineState().machinePosY;
}

// The commands push their modes; the window's installs make the modes run.
// A G-code job that changes its work offset while it runs: the window's
// zero-point button follows the offset in force, and goes back to the chosen
// one when the job ends.
TEST_F(SequencesInWindow, AWorkOffsetChangeInTheRunningJobShowsOnTheButton)
{
    OpenAndWaitForCheck();
    ParamTable[P_USEMULTIPLE0].value = 1;
    ParamTable[P_N3X].value = 4000;  // G56
    ParamTable[P_N3Y].value = 4000;
    TheWorkOffsets().selectedZeroPoint = 0;
    ParamTable[P_NULLC].value = 0;
    const QString path = home.file("offsets.nc");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("G90\nG0 X1 Y1\nG56\nG1 X20 Y1 F300\nG1 X20 Y20\nG1 X1 Y20\nM30\n");
    f.close();
    LoadJob(path);
    ASSERT_EQ(form->bMultipleZero->text(), "G54");
    RemoteCommand(3);
    // The run walks the job from its start before it streams it: the offset
    // in force is the one named last.
    auto offsetNamedLast = [this] {
        const QStringList log = ProtocolTexts();
        for (qsizetype i = log.size() - 1; i >= 0; --i)
            if (log[i].startsWith(QLatin1String("(Nullpunkt-Button G")))
                return log[i].mid(18, 3);
        return QString();
    };
    ASSERT_TRUE(RunUntil([&] { return TheModes().currentMode == MODE_JOB_RUN && offsetNamedLast() == "G56"; }, 60000));
    EXPECT_EQ(TheModes().currentMode, MODE_JOB_RUN);
    EXPECT_EQ(form->bMultipleZero->text(), "G56");
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }, 60000));
    EXPECT_EQ(form->bMultipleZero->text(), "G54");
}

TEST_F(SequencesInWindow, HomingAndMoveToPositionRunOnTheEngineAndEnd)
{
    OpenAndWaitForCheck();
    // Plain functions rather than member pointers: GCC's sanitizer build
    // miscompiles a call through a base-class member pointer on a pointer to
    // the derived window (the adjusted object is read from a slot only the
    // virtual branch fills).
    struct Case {
        void (*command)(TKorvant* window);
        int mode;
        const char* end;
    };
    const Case cases[] = {
        {[](TKorvant* w) { w->Referenz1Click(SENDER_MENU); }, MODE_HOMING, "(Reference move end)"},
        {[](TKorvant* w) { w->Parken1Click(SENDER_MENU); }, MODE_MOVE_TO_POSITION, "(Position move end)"},
    };
    for (const Case& c : cases) {
        c.command(form);
        EXPECT_EQ(TheModes().currentMode, c.mode);
        EXPECT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE; })) << c.end;
        EXPECT_TRUE(ProtocolTexts().contains(c.end)) << c.end;
    }
}

} // namespace

namespace {

class OemMode : public MainWindowTest {};

bool Visible(QAction* a) { return a->isVisible(); }

// What an OEM mode takes from the operator, by mode.
TEST_F(OemMode, EachModeHidesOrDisablesItsCommands)
{
    Open();
    struct Case {
        int oem;
        int family;
        std::function<bool(TKorvant*)> holds;
        const char* what;
    };
    const Case cases[] = {
        {6, 0, [](TKorvant* f) { return !f->Parameter1->menuAction()->isEnabled() && !f->ParameterBtn->isEnabled(); },
         "6: parameter menu and button disabled"},
        {6, 0, [](TKorvant* f) { return !Visible(f->Oeffnen2) && Visible(f->Oeffnen1); },
         "6: open without parameters hidden, open stays"},
        {8, 0, [](TKorvant* f) { return !Visible(f->Oeffnen1) && !Visible(f->Parken1); }, "8 behaves like 5"},
        {3, 0, [](TKorvant* f) { return !Visible(f->rehoming) && !Visible(f->Maschine1); }, "3: rehoming hidden"},
        {0, 4,
         [](TKorvant* f) {
             return f->werk[2]->isVisibleTo(f) && !f->werk[3]->isVisibleTo(f) && !f->werk[10]->isVisibleTo(f) &&
                    !f->drehbtn->isEnabled() && !f->aundobtn->isEnabled();
         },
         "0 with family 4: three colour buttons, rotate and fit disabled"},
    };
    for (const Case& c : cases) {
        Close();
        Open();
        ParamTable[P_OEM].value = c.oem;
        ParamTable[P_AD].value = 1;
        TheMachineState().controllerFamily = c.family;
        SetOEMMode(form);
        EXPECT_TRUE(c.holds(form)) << c.what;
    }
    TheMachineState().controllerFamily = 0;
}

TEST_F(OemMode, CommandsOfLaterWindowsAreShownButCannotBeChosen)
{
    Open();
    EXPECT_TRUE(form->DateiInfo->isVisible());
    EXPECT_FALSE(form->DateiInfo->isEnabled());
    EXPECT_TRUE(form->Oeffnen1->isEnabled());
    for (QAction* a : {form->Maschine1, form->Sonstige1})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString() << " is built";
}

} // namespace
