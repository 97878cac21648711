// The operator's windows and the tool-bar commands as the running program
// reaches them: the start-from dialog before a job run, the position window
// and the stopwatch opened by the start-up check, the tool-bar moves with and
// without their question, the laser tests' homing question and the documents.
#include <algorithm>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "DialogBox.h"
#include "FileList.h"
#include "MainWindowFixture.h"
#include "SettingsLock.h"
#include "Texts.h"
#include "MachineState.h"
#include "FakeViews.h"
#include "LinkState.h"
#include "WorkOffsets.h"
#include "components/VarEdit.h"
#include "ui/tests/LaserTestWindows.h"
#include "ui/operator/PosInfo.h"
#include "ui/operator/StartFrom.h"
#include "ui/operator/Stopwatch.h"
#include "ui/tests/SonderFunctions.h"

namespace {

// Runs operator commands on the opened main window and checks what they leave behind in the
// protocol, the mode, the parameter table and the list of boxes asked. Each test calls
// OpenAndWaitForCheck first, and the job tests then go through WriteJob and LoadJob to reach
// MODE_JOB_LOADED. Boxes are answered by boxes.onAsk, so a handler has to be in place before the
// command that raises the box. The parameters, machine state and link state are reached through
// globals, so the loops set the values they depend on again in every pass.
class OperatorWindowsInWindow : public MainWindowTest {
protected:
    // Settings a test needs at start-up have to be in korvant.KVI before this call, because the
    // window opens and its check runs in here. A failed ASSERT leaves only this helper, not the
    // test that called it.
    void OpenAndWaitForCheck()
    {
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        // Written straight into the table after the check, so these values replace whatever the
        // start-up left there.
        ParamTable[P_REGCONTROL].value = 1;
        ParamTable[P_AI].value = 1;  // the format from the file
    }

    // The file name is fixed, so a second call in one test overwrites the first job.
    QString WriteJob()
    {
        const QString path = home.file("short.kdt");
        WriteWholeFile(path, "* KORVANT DATA\nT 1\nM 1000 1000\nL 3000 1000\nL 3000 3000\nT 0\n");
        return path;
    }

    // Waits in two steps: the loaded mode must hold together with no reload pending, and then
    // Start1 must be enabled. Only after that can a test issue a start command without racing the
    // load.
    void LoadJob(const QString& path)
    {
        OpenJobFile(form, path);
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
        ASSERT_TRUE(RunUntil([&] { return form->Start1->isEnabled(); }));
    }

    // Only writes the number; the window picks it up while events run, so callers must follow with
    // RunUntil before checking any effect.
    static void RemoteCommand(int n) { RegistryWrite(REG_COMMAND, n); }

    // Matches a whole entry including its parentheses, not a part of one, and looks through the
    // entire protocol. Tests that must tell new entries from old ones remember the protocol's size
    // and use mid instead.
    bool Logged(const QString& text) { return ProtocolTexts().contains(QLatin1Char('(') + text + QLatin1Char(')')); }
};

TEST_F(OperatorWindowsInWindow, StartFromAPercentageOfTheJob)
{
    OpenAndWaitForCheck();
    // The controllers that can start from a point.
    const int family = TheMachineState().controllerFamily;
    // Family 0 is needed only while the job loads. The old value goes back right afterwards, and
    // Startab1 is still expected to be enabled.
    TheMachineState().controllerFamily = 0;
    LoadJob(WriteJob());
    TheMachineState().controllerFamily = family;
    EXPECT_TRUE(form->Startab1->isEnabled());
    // These start as the opposite of what is expected below, so the test also fails if the dialog
    // never appears.
    bool markedLineEnabled = true, percentChosen = false;
    int zeroValues = 0;
    boxes.onAsk = [&](OperatorRequest& r) -> int {
        auto* shown = dynamic_cast<DialogBox*>(r.box);
        auto* dialog = shown ? qobject_cast<Tstartab*>(shown->dialog) : nullptr;
        // Boxes that are not the start-from dialog get no answer and leave the recorded values
        // alone.
        if (!dialog)
            return OPERATOR_NONE;
        markedLineEnabled = dialog->RadioButton2->isEnabled();
        percentChosen = dialog->RadioButton1->isChecked();
        for (TVarEdit* e : {dialog->VarEdit1, dialog->VarEdit2, dialog->VarEdit3})
            zeroValues += e->GetErgebnis().toInt() == 0;
        // The value is typed as key strokes into the focused field, and BitBtn1 is clicked before
        // OK is returned, so the dialog's own handling takes the entry over.
        dialog->VarEdit1->setFocus();
        QTest::keyClicks(dialog->VarEdit1, "50.00");
        dialog->BitBtn1->click();
        return OPERATOR_OK;
    };
    // Without a loaded listing there is no line to start from, so RadioButton2 must be disabled
    // and the percentage is the choice left.
    TheFileListState().loaded = false;
    form->Startab1->trigger();
    EXPECT_FALSE(markedLineEnabled) << "no listing has loaded";
    EXPECT_TRUE(percentChosen);
    EXPECT_EQ(zeroValues, 3);
    EXPECT_TRUE(Logged("Jobstart Menu Start ab...(1)"));
    EXPECT_EQ(JobStartFromKind(), 1);
    // The percentage is kept in hundredths: the typed 50.00 becomes 5000.
    EXPECT_EQ(JobStartFromValue(), 5000);
    // The entry repeats kind and value from the two checks above. It has to be awaited before the
    // mode, because the mode may still be MODE_JOB_LOADED from before the run.
    ASSERT_TRUE(RunUntil([&] { return Logged("Start from... (1) : 5000"); }, 60000));
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }, 60000));
}

// A job that leaves the work area, or a tool lift that would go below the
// machine's Z minimum, is questioned before any start; No starts nothing and
// OK to the lift warning lifts the tool only as far as the machine reaches.
TEST_F(OperatorWindowsInWindow, TheStartsWarnWhenTheJobLeavesTheWorkArea)
{
    OpenAndWaitForCheck();
    const int family = TheMachineState().controllerFamily;
    // As in the percentage test, family 0 is in force only during the load; two of the cases below
    // use Startab1Click.
    TheMachineState().controllerFamily = 0;  // may start from a point
    LoadJob(WriteJob());
    TheMachineState().controllerFamily = family;
    struct Case {
        const char* what;
        // A pointer to member lets the three start commands share one loop body, each called with
        // SENDER_MENU.
        void (TKorvant::*command)(CommandSender);
        int ac, mbc, mx, uz, abnz, tlift;
        // Given to question 10 only; OPERATOR_NONE stands in the case where that question must not
        // come.
        int answer;
        int textId;
        // Protocol entry of the warning; null means that no warning is expected, and textId is
        // then unused.
        const char* line;
        int tliftAfter;
    };
    // The job reaches x = 3000, so mx = 1000 puts it outside, which is questioned with ac = 1 and
    // not with ac = 0. In the lift cases uz - tlift is 0 - 5000 = -5000, below the limit abnz =
    // -1000. OK therefore cuts the lift to 1000, while No leaves it at 5000. With abnz = -100000
    // the same lift fits.
    const Case cases[] = {
        {"beyond the work area, Start", &TKorvant::Start1Click, 1, 0, 1000, 0, -100000, 5000, OPERATOR_NO, 71,
         "Exceed workpiece area", 5000},
        {"beyond the work area, single step", &TKorvant::StartEinzelschritt1Click, 1, 0, 1000, 0, -100000, 5000,
         OPERATOR_NO, 71, "Exceed workpiece area", 5000},
        {"beyond the work area, not asked without AC", &TKorvant::Startab1Click, 0, 1, 1000, 0, -100000, 5000,
         OPERATOR_NONE, 0, nullptr, 5000},
        {"lift below the machine, No", &TKorvant::Start1Click, 0, 1, 100000, 0, -1000, 5000, OPERATOR_NO, 88,
         "Exceed Z to negative", 5000},
        {"lift below the machine, OK", &TKorvant::Startab1Click, 0, 1, 100000, 0, -1000, 5000, OPERATOR_OK, 88,
         "Exceed Z to negative", 1000},
    };
    for (const Case& c : cases) {
        ParamTable[P_AC].value = c.ac;
        ParamTable[P_MBC].value = c.mbc;
        // Zero offsets and limits of ten million on the other sides leave mx as the only side in X
        // and Y that the job can cross.
        ParamTable[P_UX].value = ParamTable[P_UY].value = 0;
        ParamTable[P_NX].value = ParamTable[P_NY].value = ParamTable[P_ABNX].value = ParamTable[P_ABNY].value = -10000000;
        ParamTable[P_MX].value = c.mx;
        ParamTable[P_MY].value = ParamTable[P_ABMX].value = ParamTable[P_ABMY].value = 10000000;
        ParamTable[P_UZ].value = c.uz;
        ParamTable[P_ABNZ].value = ParamTable[P_NZ].value = c.abnz;
        ParamTable[P_ABMZ].value = ParamTable[P_MZ].value = 100000;
        ParamTable[P_TLIFT].value = c.tlift;
        boxes.asked.clear();
        bool dialogShown = false;
        // The start-from dialog is noted and cancelled, so a case that gets past the warning still
        // starts no run and the job stays loaded for the next one.
        boxes.onAsk = [&](OperatorRequest& r) -> int {
            if (auto* shown = dynamic_cast<DialogBox*>(r.box))
                if (qobject_cast<Tstartab*>(shown->dialog))
                    return dialogShown = true, int(OPERATOR_CANCEL);
            return r.number == 10 ? c.answer : int(OPERATOR_NONE);
        };
        (form->*c.command)(SENDER_MENU);
        // Other boxes may be asked as well, so the warning is picked out by its number rather than
        // by its position.
        const auto warning = std::find_if(boxes.asked.begin(), boxes.asked.end(),
                                          [](const OperatorRequest& r) { return r.number == 10; });
        if (c.line) {
            ASSERT_NE(warning, boxes.asked.end()) << c.what;
            EXPECT_EQ(warning->heading, GetText(TEXT_MESSAGES, c.textId)) << c.what;
            EXPECT_TRUE(Logged(QString::fromLatin1(c.line))) << c.what;
        } else {
            EXPECT_EQ(warning, boxes.asked.end()) << c.what;
        }
        // Checked in every case, so a refused or absent warning must leave the lift as it was set.
        EXPECT_EQ(Param(P_TLIFT), c.tliftAfter) << c.what;
        // The two cases not answered with No both run Startab1Click, so for them the dialog must
        // appear. The three refused ones must stop before it.
        EXPECT_EQ(dialogShown, c.answer != OPERATOR_NO) << c.what << ": only an OK goes on to the start";
        EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED) << c.what;
    }
}

TEST_F(OperatorWindowsInWindow, TheMarkedLineIsOfferedOnceAListingHasLoaded)
{
    OpenAndWaitForCheck();
    LoadJob(WriteJob());
    struct Case {
        bool listing;
    };
    for (const Case& c : {Case{false}, Case{true}}) {
        // Starts as the opposite of the expected value, so a dialog that is not shown fails the
        // comparison.
        bool offered = !c.listing;
        boxes.onAsk = [&](OperatorRequest& r) -> int {
            if (auto* shown = dynamic_cast<DialogBox*>(r.box))
                if (auto* dialog = qobject_cast<Tstartab*>(shown->dialog))
                    return offered = dialog->RadioButton2->isEnabled(), int(OPERATOR_CANCEL);
            return int(OPERATOR_NONE);
        };
        TheFileListState().loaded = c.listing;
        // Cancelling leaves the job loaded, so the second pass can use it without another LoadJob.
        form->Startab1Click(SENDER_MENU);
        EXPECT_EQ(offered, c.listing);
        EXPECT_EQ(TheModes().currentMode, MODE_JOB_LOADED) << "cancel starts nothing";
    }
    TheFileListState().loaded = false;
}

// With POSANZ and STOPUHR the start-up check opens both windows; positions
// the reply parser reads show in the position window, and a job run starts
// and stops the stopwatch.
TEST_F(OperatorWindowsInWindow, TheStartUpCheckOpensThePositionWindowAndTheStopwatch)
{
    // Written before the window opens, since the start-up check decides from these settings which
    // windows to open.
    WriteWholeFile(home.file("korvant.KVI"), "POSANZ=1\nSTOPUHR=1\n");
    OpenAndWaitForCheck();
    ASSERT_NE(TheForms().PosInfo, nullptr);
    EXPECT_TRUE(TheMachineState().posInfoOpen);
    EXPECT_TRUE(TheForms().PosInfo->isVisible());
    ASSERT_NE(TheForms().uhrform, nullptr);
    EXPECT_TRUE(StopwatchRunning());
    // Index 0 goes to PosX, and the value is shown with three decimals: 12345 reads 12.345.
    TheViews().PosInfoUpdate(0, 12345);
    EXPECT_EQ(TheForms().PosInfo->PosX->text(), "12.345");

    LoadJob(WriteJob());
    RemoteCommand(3);
    ASSERT_TRUE(RunUntil([] { return TheForms().uhrform && TheForms().uhrform->Running(); }, 60000)) << "the run starts it";
    // The end entry is awaited before the mode, because MODE_JOB_LOADED also held before the run
    // and would not prove that it is over.
    ASSERT_TRUE(RunUntil([&] { return Logged("End job"); }, 60000));
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }));
    EXPECT_FALSE(TheForms().uhrform->Running()) << "its end stops it";
    // The seconds are the window's job time, which the live status exports.
    TheForms().uhrform->BitBtn1Click();
    // The timer handler is called by hand, so the figures reach the main window without waiting
    // for a tick.
    TheForms().uhrform->ThreadedTimer1Timer();
    // JobTimeSeconds holds the whole time and not the rest after full minutes: 75 seconds would
    // give 75 here and 1 in JobTimeMinutes.
    EXPECT_EQ(form->JobTimeSeconds, TheForms().uhrform->Seconds());
    EXPECT_EQ(form->JobTimeMinutes, TheForms().uhrform->Seconds() / 60);
    Close();
    EXPECT_EQ(TheForms().PosInfo, nullptr) << "the window goes with the main window";
    EXPECT_EQ(TheForms().uhrform, nullptr);
}

// A remote work-offset command with a job loaded selects the offset through
// the window's button and moves there; the position window follows the move.
TEST_F(OperatorWindowsInWindow, RemoteOffsetCommandMovesToItsZeroAndThePositionWindowFollows)
{
    // The keys count the offsets from 1, while selectedZeroPoint counts from 0 at G54. Command 56
    // thus gives 56 - 54 = 2, which is the N3 set.
    WriteWholeFile(home.file("korvant.KVI"), "POSANZ=1\nUSEMULTIPLE0=1\nN3X=12000\nN3Y=7000\nN3Z=0\n");
    OpenAndWaitForCheck();
    ASSERT_NE(TheForms().PosInfo, nullptr);
    LoadJob(WriteJob());
    // Clears the changed mark left by opening and loading, so that ParamsChanged below can only
    // come from the remote command.
    ChangeSettings().Changed(false);
    RemoteCommand(56);
    ASSERT_TRUE(RunUntil([] { return TheWorkOffsets().selectedZeroPoint == 2; }));
    EXPECT_EQ(form->bMultipleZero->text(), "G56");
    EXPECT_TRUE(ParamsChanged());
    // The end of the move is awaited first, because the loaded mode was already in force before
    // the command.
    ASSERT_TRUE(RunUntil([this] { return Logged("Position move end"); }, 60000));
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }));
    // The display may lag behind the mode, so it is polled. 12000 shows as 12.000, and 7000 gets a
    // leading blank to fill the same width.
    ASSERT_TRUE(RunUntil([] { return TheForms().PosInfo->PosX->text() == "12.000" && TheForms().PosInfo->PosY->text() == " 7.000"; },
                         5000))
        << TheForms().PosInfo->PosX->text().toStdString() << " / " << TheForms().PosInfo->PosY->text().toStdString();
    // The relative fields show the distance from the selected offset: 12000 - 12000 and 7000 -
    // 7000 both give zero.
    EXPECT_EQ(TheForms().PosInfo->RPosX->text(), " 0.000") << "at the zero of G56";
    EXPECT_EQ(TheForms().PosInfo->RPosY->text(), " 0.000");
}

TEST_F(OperatorWindowsInWindow, SixClicksOnTheWorkOffsetButtonGoRoundOnce)
{
    WriteWholeFile(home.file("korvant.KVI"), "USEMULTIPLE0=1\nNULLC=0\n");
    OpenAndWaitForCheck();
    const qsizetype before = ProtocolTexts().size();
    // NULLC=0 means G54 is selected at first, so the first click gives G55 and the sixth comes
    // back to G54.
    const int expected[] = {55, 56, 57, 58, 59, 54};
    for (int offset : expected) {
        // Cleared before every click, so each one has to mark the settings as changed by itself.
        ChangeSettings().Changed(false);
        form->bMultipleZero->click();
        EXPECT_TRUE(ParamsChanged()) << offset;
        EXPECT_EQ(form->bMultipleZero->text(), QStringLiteral("G%1").arg(offset));
        // NULLC runs from 0 to 5: G59 is stored as 5, and the next click wraps to 0.
        EXPECT_EQ(Param(P_NULLC), offset - 54);
    }
    // Only entries written since the first click count, and each offset must be logged exactly
    // once in the round.
    const QStringList texts = ProtocolTexts().mid(before);
    for (int offset : expected)
        EXPECT_EQ(texts.count(QStringLiteral("(Nullpunkt-Button G%1)").arg(offset)), 1) << offset;
}

// MOVEBCONFIRM asks before a move started by the button itself; a remote
// command moves without asking.
TEST_F(OperatorWindowsInWindow, TheToolBarMovesAskOnlyWhenClickedWithMoveConfirm)
{
    OpenAndWaitForCheck();
    // Has to stay alive for the whole test, as the headings are compared with these texts inside
    // the loop too.
    ShippedTexts texts;  // the test home has no language files of its own
    const QString park = GetText(TEXT_MESSAGES, 15), zero = GetText(TEXT_FORM_LABELS, 31);
    // With empty texts the heading check below could no longer tell the park question from the
    // zero question.
    ASSERT_FALSE(park.isEmpty());
    ASSERT_FALSE(zero.isEmpty());
    struct Case {
        const char* what;
        int confirm;
        std::function<void()> click;
        int answer;          // to question 25
        bool asks;
        const char* moveLog;  // logged when the move is asked for; null: no move
        QString secondHalf;   // of the question
    };
    // Remote 9 carries the answer No although confirm is 1: if it were asked, the move would be
    // refused and its entry would be missing. Refusal is tried with No for the park button and
    // with Cancel for the zero button.
    const Case cases[] = {
        {"park button, no confirm", 0, [&] { form->sbParkPosition->click(); }, OPERATOR_OK, false, "Parken Button",
         park},
        {"park button, confirmed", 1, [&] { form->sbParkPosition->click(); }, OPERATOR_OK, true, "Parken Button",
         park},
        {"park button, refused", 1, [&] { form->sbParkPosition->click(); }, OPERATOR_NO, true, nullptr, park},
        {"remote 9", 1, [&] { RemoteCommand(9); }, OPERATOR_NO, false, "Parken Button", park},
        {"zero button, refused", 1, [&] { form->sbNullFahren->click(); }, OPERATOR_CANCEL, true, nullptr, zero},
        {"zero button, confirmed", 1, [&] { form->sbNullFahren->click(); }, OPERATOR_OK, true,
         "Nullpunkt-XY Button", zero},
    };
    TheMachineState().machineReferenced = true;
    for (const Case& c : cases) {
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE; })) << c.what;
        ParamTable[P_MOVEBCONFIRM].value = c.confirm;
        TheMachineState().machineReferenced = true;
        const qsizetype before = ProtocolTexts().size();
        boxes.asked.clear();
        boxes.onAsk = [&](OperatorRequest& r) { return r.number == 25 ? c.answer : OPERATOR_NONE; };
        c.click();
        // A move shows itself by its entry. A refusal gives nothing to wait for, so events run for
        // a while before the absence is checked.
        if (c.moveLog) {
            ASSERT_TRUE(RunUntil([&] {
                return ProtocolTexts().mid(before).contains(QStringLiteral("(%1)").arg(c.moveLog));
            })) << c.what;
        } else {
            RunFor(200);
        }
        int asked25 = 0;
        for (const OperatorRequest& r : boxes.asked) {
            if (r.number != 25)
                continue;
            ++asked25;
            EXPECT_EQ(r.heading, GetText(TEXT_FORM_LABELS, 23) + QLatin1Char(' ') + c.secondHalf) << c.what;
        }
        EXPECT_EQ(asked25, c.asks ? 1 : 0) << c.what;
        if (!c.moveLog) {
            // Looks for any entry ending in "Button)", so a refused click must not have logged the
            // other button's move either.
            EXPECT_TRUE(ProtocolTexts().mid(before).filter(QStringLiteral("Button)")).isEmpty()) << c.what;
        }
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE; }, 60000)) << c.what;
    }
    // The handler refers to locals of the loop that no longer exist, so it is removed before
    // anything later can ask.
    boxes.onAsk = nullptr;
}

TEST_F(OperatorWindowsInWindow, AToolBarMoveEndsOrbitModeEvenWhenTheMoveIsRefused)
{
    OpenAndWaitForCheck();
    // Without the confirm question, the error about the refused move is the only box that can be
    // expected.
    ParamTable[P_MOVEBCONFIRM].value = 0;
    for (QToolButton* button : {form->sbNullFahren, form->sbParkPosition}) {
        // Both values start opposite to the result, so each pass proves that its own button ended
        // the orbit mode.
        form->sbOrbit->setChecked(true);
        form->OrbitInterrupted = false;
        // Must be set before the click, which checks the hood, and is taken back at the end of the
        // pass.
        LinkMachineStatus().guardHoodOpen = true;  // the move is refused
        boxes.asked.clear();
        button->click();
        EXPECT_FALSE(form->sbOrbit->isChecked()) << button->objectName().toStdString();
        EXPECT_TRUE(form->OrbitInterrupted);
        EXPECT_EQ(TheModes().currentMode, MODE_IDLE) << "no move";
        ASSERT_EQ(boxes.asked.size(), 1u);
        EXPECT_EQ(boxes.asked[0].kind, OperatorBoxKind::Error);
        LinkMachineStatus().guardHoodOpen = false;
    }
}

TEST_F(OperatorWindowsInWindow, ALaserTestOnAnUnreferencedMachineOffersHomingInstead)
{
    OpenAndWaitForCheck();
    // The homing question belongs to a working link; with the link down the test window opens at
    // once, as the next test shows.
    ASSERT_FALSE(TheConnectionStatus().linkOffline);
    struct Case {
        bool cutting;
        int answer;
        bool hoodOpen;
        const char* logged;  // null: nothing
        bool homing;
        bool error12;
    };
    // No writes the rejection entry, while Cancel writes nothing. OK starts homing, unless the
    // open hood turns it into an error as the second box.
    const Case cases[] = {
        {false, OPERATOR_NO, false, "Reject reference move", false, false},
        {true, OPERATOR_NO, false, "Reject reference move", false, false},
        {false, OPERATOR_CANCEL, false, nullptr, false, false},
        {true, OPERATOR_OK, true, nullptr, false, true},
        {false, OPERATOR_OK, false, nullptr, true, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE; }, 60000));
        TheMachineState().machineReferenced = false;
        TheConnectionStatus().linkOffline = false;
        LinkMachineStatus().guardHoodOpen = c.hoodOpen;
        TheSonder().function = 0;
        boxes.asked.clear();
        int windows = 0;
        boxes.onAsk = [&](OperatorRequest& r) {
            // Counts the boxes that carry a dialog, so a test window opened in spite of the
            // question would be noticed.
            windows += dynamic_cast<DialogBox*>(r.box) != nullptr;
            return r.number == 3 ? c.answer : OPERATOR_NONE;
        };
        // The protocol keeps the rejections of earlier cases, so only the growth in this case is
        // compared.
        const int rejects = ProtocolTexts().count(QStringLiteral("(Reject reference move)"));
        if (c.cutting)
            form->Laserschneidtest1Click();
        else
            form->Lasertest1Click();
        ASSERT_FALSE(boxes.asked.empty());
        EXPECT_EQ(boxes.asked[0].kind, OperatorBoxKind::Question);
        EXPECT_EQ(boxes.asked[0].number, 3);
        EXPECT_EQ(windows, 0) << "no test window";
        EXPECT_EQ(TheSonder().function, 0);
        EXPECT_EQ(ProtocolTexts().count(QStringLiteral("(Reject reference move)")) - rejects, c.logged ? 1 : 0);
        // Checked straight after the call with no events run in between, so homing must already be
        // on the stack by then.
        EXPECT_EQ(ModeOnStack(MODE_HOMING), c.homing);
        const bool error12 = boxes.asked.size() == 2 && boxes.asked[1].kind == OperatorBoxKind::Error;
        EXPECT_EQ(error12, c.error12);
        LinkMachineStatus().guardHoodOpen = false;
    }
    boxes.onAsk = nullptr;
}

TEST_F(OperatorWindowsInWindow, ALaserTestWithTheLinkDownOpensItsWindowAtOnce)
{
    OpenAndWaitForCheck();
    struct Case {
        bool cutting;
        int sonderFunction;
        const char* window;
    };
    for (const Case& c : {Case{false, 20, "FormLaserTest"}, Case{true, 21, "FormLaserSchneidTest"}}) {
        TheMachineState().machineReferenced = false;
        // The machine is unreferenced here too; only the link being down keeps the homing question
        // away.
        TheConnectionStatus().linkOffline = true;
        boxes.asked.clear();
        QString shown;
        // Cancel closes the window at once, and its object name is noted first because the dialog
        // is gone after the call.
        boxes.onAsk = [&](OperatorRequest& r) {
            if (auto* d = dynamic_cast<DialogBox*>(r.box))
                shown = d->dialog->objectName();
            return OPERATOR_CANCEL;
        };
        if (c.cutting)
            form->Laserschneidtest1Click();
        else
            form->Lasertest1Click();
        EXPECT_EQ(shown, c.window);
        ASSERT_EQ(boxes.asked.size(), 1u) << "no homing question";
        // The number set for the test stays after the cancel, while both window pointers are null
        // again.
        EXPECT_EQ(TheSonder().function, c.sonderFunction);
        EXPECT_EQ(TheForms().FormLaserTest, nullptr);
        EXPECT_EQ(TheForms().FormLaserSchneidTest, nullptr);
    }
    boxes.onAsk = nullptr;
    TheSonder().function = 0;
}

TEST_F(OperatorWindowsInWindow, TheReleaseNotesAndTheProgramFolderOpenOnTheDesktop)
{
    OpenAndWaitForCheck();
    QStringList opened;
    // Takes the place of the desktop call and reports success, so the paths are collected and
    // nothing is opened.
    TestViews().on.ShellOpen = [&](const QString& path) {
        opened << path;
        return true;
    };
    EXPECT_TRUE(form->WasIstNeu->isEnabled());
    EXPECT_TRUE(form->Installationsverzeichnisanzeigen1->isEnabled());
    struct Case {
        int language;
        const char* file;
    };
    for (const Case& c : {Case{0, "NeueVersion.pdf"}, Case{1, "NewVersion.pdf"}}) {
        ParamTable[P_TX].value = c.language;
        const QString path = TheStartup().programDir + QLatin1String(c.file);
        // The file must be missing at first, so that the same command is seen to fail and then,
        // once it is written, to open.
        QFile::remove(path);
        opened.clear();
        boxes.asked.clear();
        form->WasIstNeu->trigger();
        EXPECT_TRUE(opened.isEmpty());
        ASSERT_EQ(boxes.asked.size(), 1u) << "a missing file is named";
        EXPECT_EQ(boxes.asked[0].number, 17);
        // The message shows the path with the platform's separators; the path handed over for
        // opening keeps the form it was built in.
        EXPECT_EQ(boxes.asked[0].text, QDir::toNativeSeparators(path));
        WriteWholeFile(path, "%PDF-1.4\n%%EOF\n");
        form->WasIstNeu->trigger();
        EXPECT_EQ(opened, QStringList{path}) << c.file;
        QFile::remove(path);
    }
    opened.clear();
    form->Installationsverzeichnisanzeigen1->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(QDir(opened[0]), QDir(QFileInfo(TheStartup().programPath).absolutePath()));
    // Needs its own check, because comparing two QDir objects does not tell a trailing slash
    // apart.
    EXPECT_FALSE(opened[0].endsWith(QLatin1Char('/')));
    // The hook writes to the local list, so it must not outlive this test.
    TestViews().on.ShellOpen = nullptr;
}

TEST_F(OperatorWindowsInWindow, TheActiveTechnologyButtonAsksTheParameterLockFirst)
{
    OpenAndWaitForCheck();
    struct Case {
        int lockWord;  // PWAK
        bool opens;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}}) {
        ParamTable[P_PWAK].value = c.lockWord;
        // Reset in both passes, so that they differ in the lock word alone.
        TheSettingsLock().acceptTick = 0;
        form->OpenOnActiveFunction = false;
        boxes.asked.clear();
        // Cancels every box, including one the lock may raise, so word 1 must end with the flag
        // still false.
        boxes.onAsk = [](OperatorRequest&) { return OPERATOR_CANCEL; };
        form->sbActualFunctionClick();
        EXPECT_EQ(form->OpenOnActiveFunction, c.opens) << c.lockWord;
    }
    boxes.onAsk = nullptr;
}

} // namespace
