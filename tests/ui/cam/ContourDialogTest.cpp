// The 2D-CAM dialog: its enabling rules, the working copies behind its edits,
// Start with its options file and result lines, Reset, and the help key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "FilesFixture.h"
#include "components/KeyGrabber.h"
#include "components/VarEdit.h"
#include "FakeViews.h"
#include "core/JobFile.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ParamIndex.h"
#include "core/Registry.h"
#include "core/Startup.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "ui/cam/ContourDialog.h"

namespace {

// Gives each test a dialog without a job, an optimiser without a stage limit and a machine of
// family 0. The dialog reads its parameters and settings while it is built, so tests set
// ParamTable, the job path and the settings model before they create a TKonturform.
class ContourDialogTest : public FilesTest {
protected:
    ScriptedOperatorSeam boxes;
    ScopedOperatorSeam seam{&boxes};
    // Paths the dialog wanted to open; the ShellOpen hook collects them here and no viewer starts.
    QStringList opened;

    void SetUp() override
    {
        FilesTest::SetUp();
        TheMachineState().controllerFamily = 0;
        TheContourOptimiser().stageLimit = 0;
        // The abort request is process-wide, and the cancel tests leave it set. A later run must
        // not find it.
        ClearAbortRequest();
        // With a job path set, opening the dialog would take over the options file beside that
        // job.
        SetJobFilePath(QString());
        TheMachineSettings().Reset();
        TestViews().on.ShellOpen = [this](const QString& path) {
            opened << path;
            return true;
        };
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it must be gone before the fixture is destroyed.
        TestViews().on.ShellOpen = nullptr;
        TheMachineState().controllerFamily = 0;
        TheContourOptimiser().stageLimit = 0;
        ClearAbortRequest();
        SetJobFilePath(QString());
        TheMachineSettings().Reset();
        FilesTest::TearDown();
    }
    static void Type(TVarEdit* edit, double value)
    {
        // Setting the value does not stand for leaving the field, and no focus moves here, so the
        // exit handler is called by hand. It takes the typed value over into the working copy.
        edit->SetInitialWert(value);
        edit->OnExit(edit);
    }
};

TEST_F(ContourDialogTest, OpenedWithoutTheContourSearch)
{
    ParamTable[P_KMSUCHEN].value = 0;
    ParamTable[P_KMNESTING].value = 1;
    ParamTable[P_KMEFERTIG].value = 1;
    ParamTable[P_KMRADIEN].value = 0;
    ParamTable[P_KMSCHLEPP].value = 0;
    TKonturform form;
    // Nesting and the finishing option are stored as 1, yet come up unticked and disabled: without
    // the contour search a stored tick does not count.
    for (QCheckBox* box : {form.CBKMNesting, form.CBKMKonturenEFertig, form.CBKMRadien}) {
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
        EXPECT_FALSE(box->isEnabled()) << box->objectName().toStdString();
    }
    EXPECT_FALSE(form.CBKMSchleppmesser->isChecked());
    // The knife is the exception, as it can be chosen without the search.
    EXPECT_TRUE(form.CBKMSchleppmesser->isEnabled());
    EXPECT_FALSE(form.KMFang->isEnabled());
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TSAufgaben);
    EXPECT_TRUE(form.KMOkBtn->isEnabled());
    // Reset and the finish button wait for a run; until then only Start and Cancel can be used.
    EXPECT_FALSE(form.KMResetBtn->isEnabled());
    EXPECT_FALSE(form.KMFertigBtn->isEnabled());
    EXPECT_TRUE(form.KMCancelBtn->isEnabled());
}

TEST_F(ContourDialogTest, TaskBoxesFollowTheirRules)
{
    // Each row gives the stored state, the one box that is clicked and the state expected after
    // it. In the second row search and radius are 1 and the knife is ticked: the search stays 1,
    // the radius goes to 0, the knife to 1 and the approach from 2500 to 0.
    const struct {
        const char* what;
        int search, radii, knife;
        QCheckBox* TKonturform::*box;
        bool tick;
        int searchAfter, radiiAfter, knifeAfter;
        int32_t approachAfter;  // KMANFAHR at once, before any Start
    } cases[] = {
        {"radius ticks the search and unticks the knife", 0, 0, 0, &TKonturform::CBKMRadien, true, 1, 1, 0, 2500},
        {"the knife unticks the radius, approach 0", 1, 1, 0, &TKonturform::CBKMSchleppmesser, true, 1, 0, 1, 0},
        {"no search, no approach", 1, 1, 0, &TKonturform::CBKMKonturenSuchen, false, 0, 0, 0, 0},
        {"no radius, no approach", 1, 1, 0, &TKonturform::CBKMRadien, false, 1, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ParamTable[P_KMSUCHEN].value = c.search;
        ParamTable[P_KMRADIEN].value = c.radii;
        ParamTable[P_KMSCHLEPP].value = c.knife;
        // Not zero, so that a rule which clears the approach can be seen. Only the row that ends
        // with the radius ticked keeps the 2500.
        ParamTable[P_KMANFAHR].value = 2500;
        // A new dialog for each row, because it takes the parameters over when it is built.
        TKonturform form;
        (form.*c.box)->setChecked(c.tick);
        EXPECT_EQ(form.CBKMKonturenSuchen->isChecked(), c.searchAfter != 0);
        EXPECT_EQ(form.CBKMRadien->isChecked(), c.radiiAfter != 0);
        EXPECT_EQ(form.CBKMSchleppmesser->isChecked(), c.knifeAfter != 0);
        EXPECT_EQ(Param(P_KMANFAHR), c.approachAfter);
        // The approach field follows the radius box: no radius, nothing to enter.
        EXPECT_EQ(form.KMAnfahr->isEnabled(), c.radiiAfter != 0);
    }
}

// The factors are plain factors in either unit system; the range holds them.
TEST_F(ContourDialogTest, ScaleFactorsAreStoredInThousandthsAtStart)
{
    // A typed 1.5 is stored as 1500 for both unit values. A typed 0 would give 0 and is held at
    // the lower limit of 1, which is a factor of 0.001.
    const struct {
        int units;
        double typed;
        int32_t stored;
    } cases[] = {{1, 1.5, 1500}, {2, 1.5, 1500}, {1, 0, 1}, {2, 0.25, 250}};
    for (const auto& c : cases) {
        // Joins both inputs in one number for the failure message: units 2 with 1.5 reads 201.5.
        SCOPED_TRACE(c.units * 100 + c.typed);
        ParamTable[P_EINH].value = c.units;
        ParamTable[P_KMSKALIEREN].value = 1;
        ParamTable[P_KMSKALIERENX].value = 1000;
        TKonturform form;
        Type(form.KMSkalX, c.typed);
        EXPECT_EQ(Param(P_KMSKALIERENX), 1000);  // a working copy until Start
        form.KMOkBtnClick();
        EXPECT_EQ(Param(P_KMSKALIERENX), c.stored);
        // Start also writes the stored value back to the field, so after a typed 0 it shows 0.001.
        EXPECT_DOUBLE_EQ(form.KMSkalX->GetErgebnis().toDouble(), c.stored / 1000.0);
    }
}

TEST_F(ContourDialogTest, TwoToolMachineShowsTwoRowsAndWrapsToolNumbers)
{
    // Family 4 is limited to two tools; family 2, at the end of the test, leaves a tool number as
    // it is.
    TheMachineState().controllerFamily = 4;
    ParamTable[P_KMWERK1 + 1].value = 4;  // row 2 stored as tool 4
    TKonturform form;
    form.show();
    // isVisibleTo asks whether the row would show if its page did. The settings page is not the
    // current one here, so isVisible would be false for every row.
    for (int n = 1; n <= TKonturform::kRows; ++n)
        EXPECT_EQ(form.KMWerk[n]->isVisibleTo(form.TSEinstellungen), n <= 2) << n;
    // The stored 4 is wrapped as soon as the dialog opens, but the parameter itself changes only
    // at Start, checked below.
    EXPECT_EQ(form.KMWerk[2]->GetErgebnis().toInt(), 2);
    Type(form.KMWerk[1], 5);
    EXPECT_EQ(form.KMWerk[1]->GetErgebnis().toInt(), 1);
    form.KMOkBtnClick();
    EXPECT_EQ(Param(P_KMWERK1), 1);
    EXPECT_EQ(Param(P_KMWERK1 + 1), 2);

    // From 1 upwards odd numbers become 1 and even ones 2, so 7 gives 1 and 4 gives 2. Zero would
    // be even but gives 1, as does -3: the result must be a tool that exists.
    const struct {
        int32_t in, out;
    } wraps[] = {{-3, 1}, {0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 2}, {7, 1}};
    for (const auto& w : wraps)
        EXPECT_EQ(LimitToTwoTools(w.in), w.out) << w.in;
    TheMachineState().controllerFamily = 2;
    EXPECT_EQ(LimitToTwoTools(7), 7);
}

TEST_F(ContourDialogTest, PerToolBoxesSetTheirParametersAtOnce)
{
    TKonturform form;
    // The boxes are counted from 1 and the parameters run on from the first tool's, so box 3
    // belongs to P_KMINNEN1 + 2 and box 10 to P_KMLINKS1 + 9.
    form.KMInnen[3]->click();
    form.KMUZS[10]->click();
    // Read without Start: unlike the edit fields, these boxes have no working copy.
    EXPECT_EQ(Param(P_KMINNEN1 + 2), 1);
    EXPECT_EQ(Param(P_KMLINKS1 + 9), 1);
    form.KMInnen[3]->click();
    EXPECT_EQ(Param(P_KMINNEN1 + 2), 0);
}

TEST_F(ContourDialogTest, HelpKeyOpensThePagesHelpAndLettersNever)
{
    TheStartup().helpDir = homeFile("pdf/");
    TheStartup().programDir = home.path() + '/';
    // The help file belongs to the settings page. One byte will do, because the ShellOpen hook
    // only records the path.
    write("pdf/60142.pdf", "x");
    TKonturform form;
    form.PageControl1->setCurrentWidget(form.TSEinstellungen);
    // Keys can arrive at the dialog or at its key grabber, so both are tried. The casts give the
    // list one element type, without which the loop would not compile.
    for (QObject* target : {static_cast<QObject*>(&form), static_cast<QObject*>(form.KeyGrabber1)}) {
        for (int key : {int(Qt::Key_P), int(Qt::Key_A)}) {
            QKeyEvent letter(QEvent::KeyPress, key, Qt::NoModifier, QString(QChar(key).toLower()));
            QApplication::sendEvent(target, &letter);
        }
    }
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(boxes.asked.empty());

    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(&form, &f1);
    // Fatal, since the next line reads the first entry.
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0], homeFile("pdf/60142.pdf"));

    // Without a page's help and without the manual: question 17.
    form.PageControl1->setCurrentWidget(form.TSAufgaben);
    QKeyEvent again(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(form.KeyGrabber1, &again);
    // Still the one file from before: the second F1 opened nothing and asked instead.
    EXPECT_EQ(opened.size(), 1);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 17);
}

TEST_F(ContourDialogTest, StepsFieldShowsOnlyInServiceMode)
{
    for (bool service : {false, true}) {
        // Set before the dialog is built, which takes the service state over from the model.
        TheMachineSettings().SetShown(Setting::SystemPage, service);
        TKonturform form;
        form.show();
        EXPECT_EQ(form.steps->isVisibleTo(form.TSAufgaben), service);
    }
}

// A run from the dialog: the options are saved with the job, the result lines
// show, and Reset goes back to the job of before.
// Opening the dialog brings back the options the job was last optimised with,
// from the options file beside it: a value beyond its limits shows error 7 once
// and takes the limit, a comment and a non-option key change nothing.
TEST_F(ContourDialogTest, OpeningBringsBackTheJobsOptions)
{
    // The path has to be known before the dialog is built, since the options file is looked for
    // beside the job at opening.
    SetJobFilePath(homeFile("job.HPG"));
    // The limit is read from the table, so the value written below is one too high whatever the
    // limit is.
    const int32_t fangMax = ParamTable[P_KMFANG].maxValue;
    const int32_t gmx = Param(P_GMX);
    // Scale factors are stored in thousandths here too, so 2500 must show as 2.5. The GMX line
    // differs from the current value by 7, so taking it over by mistake would be noticed.
    write("job.KVO", "* the job's options\nKMSKALIERENX=2500\nKMSKALIEREN=1\nKMFANG=" +
                         QByteArray::number(fangMax + 1) + "\nGMX=" + QByteArray::number(gmx + 7) + "\n");

    TKonturform form;
    EXPECT_EQ(form.KMSkalX->GetErgebnis().toDouble(), 2.5);
    EXPECT_TRUE(form.CBKMSkalieren->isChecked());
    EXPECT_EQ(Param(P_KMFANG), fangMax);
    ASSERT_EQ(boxes.asked.size(), 1u);
    EXPECT_EQ(boxes.asked[0].number, 7);
    EXPECT_EQ(Param(P_GMX), gmx) << "the options file sets the optimiser's options only";
}

TEST_F(ContourDialogTest, StartRunsAndResetReturnsToThePreviousJob)
{
    // An open path of three points: a pen-up move to the origin, then two lines of 100 each.
    JobElementBlock job(3);
    const double pts[][2] = {{0, 0}, {100, 0}, {100, 100}};
    for (size_t i = 0; i < job.size(); ++i) {
        job[i].kind = ELEM_MOVE_XY | ELEM_FLAG_ABSOLUTE | (i == 0 ? ELEM_FLAG_PEN_UP : 0);
        job[i].x = pts[i][0];
        job[i].y = pts[i][1];
        job[i].tool = 1;
        // The elements are chained by address, so the block must stay in place while JobList
        // points into it.
        job[i].next = i + 1 < job.size() ? &job[i + 1] : nullptr;
    }
    // JobList is global and the block is local to the test, so the old list goes back in directly
    // after the run.
    JobElement* saved = JobList;
    JobList = job.data();
    SetJobFilePath(homeFile("job.HPG"));
    // Emptied so that the job Reset returns to can only have been noted by this run.
    TheContourOptimiser().preOptimiserJobFile.clear();

    TKonturform form;
    form.CBKMLeerwege->setChecked(true);
    form.CBKMSkalieren->setChecked(true);
    Type(form.KMSkalX, 1.5);
    form.KMOkBtnClick();
    JobList = saved;

    EXPECT_TRUE(HasLine(read("job.KVO"), "KMSKALIERENX=1500"));
    EXPECT_TRUE(QFile::exists(homeFile("job.OPT")));
    // The optimised file is passed on by name through the registry entry; Reset uses the same
    // entry for the way back.
    QString handedOver;
    RegistryStoredText(REG_NEW_FILE, &handedOver);
    EXPECT_EQ(handedOver, homeFile("job.OPT"));
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TSErgebnisse);
    // After a run the buttons change sides: Start and Cancel are off until Reset has undone the
    // run.
    EXPECT_FALSE(form.KMOkBtn->isEnabled());
    EXPECT_TRUE(form.KMResetBtn->isEnabled());
    EXPECT_TRUE(form.KMFertigBtn->isEnabled());
    EXPECT_FALSE(form.KMCancelBtn->isEnabled());
    int shown = 0;
    for (int n = 1; n <= 9; ++n)
        shown += form.KMErgebnis[n]->isVisibleTo(form.TSErgebnisse) ? 1 : 0;
    EXPECT_GE(shown, 4);  // reading, tools, scaling, idle paths, file

    // Makes the optimised file the current job, so that Reset has a path to change back.
    SetJobFilePath(homeFile("job.OPT"));
    form.KMResetBtnClick();
    EXPECT_EQ(JobFilePath(), homeFile("job.HPG"));
    RegistryStoredText(REG_NEW_FILE, &handedOver);
    EXPECT_EQ(handedOver, homeFile("job.HPG"));
    EXPECT_TRUE(form.KMOkBtn->isEnabled());
    EXPECT_FALSE(form.KMResetBtn->isEnabled());
    EXPECT_TRUE(form.KMCancelBtn->isEnabled());
    EXPECT_EQ(form.PageControl1->currentWidget(), form.TSAufgaben);
    for (int n = 2; n <= 9; ++n)
        EXPECT_FALSE(form.KMErgebnis[n]->isVisibleTo(form.TSErgebnisse)) << n;
}

TEST_F(ContourDialogTest, CancelWithoutARunClosesAndCancels)
{
    int hooked = 0;
    // The hook refers to a local variable, so it is removed again before the test ends.
    ContourDialogCancelHook() = [&] { ++hooked; };
    TKonturform form;
    form.show();
    form.KMCancelBtn->click();
    ContourDialogCancelHook() = nullptr;
    EXPECT_EQ(hooked, 1);
    // Cancel asks for an abort even though no run is going on; TearDown withdraws the request.
    EXPECT_TRUE(AbortRequested());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
}
} // namespace

namespace {
// Presses Cancel as soon as the run opens its third result line.
class CancellingForm : public TKonturform {
public:
    void ShowLine(int line, const QString& text) override
    {
        TKonturform::ShowLine(line, text);
        if (line == 3 && KMCancelBtn->isEnabled())
            KMCancelBtn->click();
    }
};

TEST_F(ContourDialogTest, CancelDuringARunClosesOnceTheRunHasEnded)
{
    // A closed square: the last point equals the first, which gives the contour search something
    // to find.
    JobElementBlock job(5);
    const double pts[][2] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    for (size_t i = 0; i < job.size(); ++i) {
        job[i].kind = ELEM_MOVE_XY | ELEM_FLAG_ABSOLUTE | (i == 0 ? ELEM_FLAG_PEN_UP : 0);
        job[i].x = pts[i][0];
        job[i].y = pts[i][1];
        job[i].tool = 1;
        job[i].next = i + 1 < job.size() ? &job[i + 1] : nullptr;
    }
    JobElement* saved = JobList;
    JobList = job.data();
    SetJobFilePath(homeFile("job.HPG"));
    // A known text in the entry, so that a cancelled run which still handed a file over would be
    // noticed.
    RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("untouched"));
    CancellingForm form;
    form.show();
    form.CBKMKonturenSuchen->setChecked(true);
    form.CBKMLeerwege->setChecked(true);
    // Returns only when the run has ended, so the old list can go back in on the next line and
    // Running must be false.
    form.KMOkBtnClick();
    JobList = saved;
    EXPECT_FALSE(form.Running());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.result(), QDialog::Rejected);
    // A cancelled run leaves neither an optimised file nor a name for the next load.
    EXPECT_FALSE(QFile::exists(homeFile("job.OPT")));
    QString handedOver;
    RegistryStoredText(REG_NEW_FILE, &handedOver);
    EXPECT_EQ(handedOver, "untouched");
    // The lines stay as far as the run got.
    EXPECT_TRUE(form.KMErgebnis[3]->isVisibleTo(form.TSErgebnisse));
    EXPECT_FALSE(form.KMErgebnis[4]->isVisibleTo(form.TSErgebnisse));
}
} // namespace
