// OK in the parameter dialog: the fixed commit order with its change lines,
// flags and side effects, the hand-over to the command sequencer, Save and
// Cancel.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <cstring>
#include <set>
#include <gtest/gtest.h>

#include "core/JobFile.h"
#include "core/ProgramMode.h"

#include "PagesDlg.h"
#include "PagesDlgTables.h"
#include "SignalTexts.h"
#include "TestHome.h"
#include "components/VarEdit.h"
#include "core/CommandRequest.h"
#include "core/ControllerFlags.h"
#include "FakeViews.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/SignalTables.h"
#include "core/Texts.h"
#include "core/UiHelpers.h"
#include "link/MachineStatus.h"
#include "link/CommandQueue.h"
#include "files/KeyFiles.h"
#include "link/ControllerIdentity.h"
#include "core/Startup.h"
#include "job/DataFormats.h"
#include "job/JobFileRead.h"
#include "job/JobLoader.h"
#include "job/JobModel.h"
#include "core/MachineMessages.h"
#include "files/ParamFiles.h"
#include "core/Settings.h"
#include <QFile>

namespace {

class ParamApplyTest : public HomeTest {
public:
    void SetUp() override
    {
        ResetParamTable();
        TheMachineSettings().Reset();
        ControllerCommands().Reset();
        TheTexts().lastLanguageIndex = 2;
        TheMachineState().controllerFamily = 0;
        TheMachineState().toolCount = 10;
        ChangeSettings().Changed(false);
        ChangeSettings().SetupChanged(false);
        TheParamDialog().mainWindow = {};
        std::memset(TheParamFiles().toolNames, 0, sizeof TheParamFiles().toolNames);
        ProtocolStart(home.file("KORVANT.PRO"), QStringLiteral("test"));
        dialog = std::make_unique<TPagesDlg>();
        TheParamDialog().mainWindow.suppressClicks = [this] { ++suppressed; };
        TheParamDialog().mainWindow.reopenLink = [this] { ++reopened; };
        TheParamDialog().mainWindow.closeFileList = [this] { ++listingClosed; };
        TheParamDialog().mainWindow.reloadCurrentJob = [this] { ++reloaded; };
        TheParamDialog().mainWindow.saveParameters = [this] { ++saved; };
        keptJobReset = TestViews().on.ResetJobPosition;
        TestViews().on.ResetJobPosition = [this] { ++jobResets; };
    }
    void TearDown() override
    {
        dialog.reset();
        TheParamDialog().mainWindow = {};
        TestViews().on.ResetJobPosition = keptJobReset;
        ControllerCommands().Reset();
        ResetProgramModes();  // the sync OK asks for is never run here
        ClearSignalTables();
        TheMachineState().controllerFamily = 0;
        TheSignalTables().lpt1Address = TheSignalTables().lpt2Address = TheSignalTables().oldLpt1Address = TheSignalTables().oldLpt2Address = 0;
        TheMachineSettings().Reset();
        ResetParamTable();
        TheMachineState().toolCount = 10;
        TheTexts().lastLanguageIndex = -1;
        ProtocolStart(QString(), QString());
    }
    static ParamEntry& Rec(const char* key) { return ParamTable[FindParamIndex(key)]; }
    void Open()
    {
        dialog->FillParamDialog();
        dialog->ToolBank = 0;
    }
    void Type(const char* name, const QString& text)
    {
        auto* e = dialog->Find<TVarEdit>(name);
        e->setText(text);
        dialog->CheckParam(e);
    }
    void Ok() { dialog->Find<QPushButton>("BitBtn1")->click(); }
    QStringList ParamLines()
    {
        ProtocolFlush();
        return ProtocolLogTexts(home.file("KORVANT.PRO")).filter(QRegularExpression(QStringLiteral("^\\(Param ")));
    }
    bool Queued(int32_t request)
    {
        return ControllerCommands().Running() == request || ControllerCommands().IsWaiting(request);
    }

    std::unique_ptr<TPagesDlg> dialog;
    int suppressed = 0, reopened = 0, listingClosed = 0, reloaded = 0, saved = 0, jobResets = 0;
    std::function<void()> keptJobReset;
};

// Every record a control of the dialog's tables shows, as the tables give
// them: a working copy the control left changed is committed by OK. Not by
// OK: the records their own list takes as it is chosen (language, window
// style and size), and those the apply's rules decide (the technology uses
// follow their box and accessory; the repeat is taken with waiting for start,
// which is on here).
TEST_F(ParamApplyTest, OkCommitsEveryRecordTheDialogShows)
{
    const std::set<int> takenElsewhere = {P_TX, P_WINST, P_SCREEN, P_UR, P_UT, P_UD, P_UP, P_U3, P_US, P_UL};
    std::set<int> records;
    for (const BindingRow& row : BindingTable())
        if (row.source == SourceKind::Param && row.index >= 0)
            for (int index : {row.index, row.secondIndex})
                if (index >= 0 && !takenElsewhere.count(index))
                    records.insert(index);
    ASSERT_FALSE(records.empty());
    QStringList uncommitted;
    for (int index : records) {
        ResetParamTable();
        Rec("WST").value = 1;
        Open();
        ParamEntry& r = ParamTable[index];
        const int32_t changed = r.value < r.maxValue ? r.value + 1 : r.value - 1;
        r.working = changed;
        Ok();
        if (r.value != changed)
            uncommitted << QString::fromLatin1(r.key);
    }
    EXPECT_TRUE(uncommitted.isEmpty()) << uncommitted.join(' ').toStdString();
}

TEST_F(ParamApplyTest, OkWithoutAChangeCommitsNothingYetHandsOverToTheSequencer)
{
    Open();
    TheParamDialog().page = 18;
    TheParamDialog().startPage = 0;
    RegistryWrite(116, 7);
    Ok();
    EXPECT_TRUE(ParamLines().isEmpty());
    EXPECT_EQ(ParamsChanged(), 0);
    int32_t panel = -1;
    ASSERT_TRUE(RegistryRead(116, &panel));
    EXPECT_EQ(panel, 0);
    EXPECT_TRUE(Queued(CMD_PARAMETER_SYNC));
    EXPECT_EQ(TheParamDialog().startPage, 18);
    EXPECT_EQ(suppressed, 1);
}

TEST_F(ParamApplyTest, AnEditedParkPositionIsCommittedWithItsLine)
{
    Rec("PX").value = 0;
    Open();
    Type("parkx", QStringLiteral("10.00"));
    Ok();
    EXPECT_EQ(Rec("PX").value, 10000);
    const QStringList lines = ParamLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("(Param   8 Parkposition X           10000 (0))"));
    EXPECT_EQ(ParamsChanged(), 1);
    // A second OK finds nothing left to commit.
    Ok();
    EXPECT_EQ(ParamLines().size(), 1);
}

struct BoxCase {
    const char* control;
    const char* key;
    int32_t committed;
};

// The last radio button of the format page's set, and the format it stands
// for, as the dialog's tables give them.
const BindingRow& LastFormatButton()
{
    const BindingRow* last = nullptr;
    for (const BindingRow& row : BindingTable())
        if (row.index == P_SP && row.conversion == Conversion::Option)
            last = &row;
    EXPECT_NE(last, nullptr);
    return *last;
}

TEST_F(ParamApplyTest, ButtonsAndDirectlyReadEditsAreTakenAtOk)
{
    const int32_t pilotMax = Rec("LASERPILPWM").maxValue;
    const BoxCase cases[] = {
        {LastFormatButton().name, "SP", LastFormatButton().option},  // the set's last button counts too
        {"RBAutoSortFrage", "AUTOSORT", 2},
        {"autoident", "AI", 1},
    };
    for (const BoxCase& c : cases) {
        SCOPED_TRACE(c.control);
        ResetParamTable();
        Rec("AI").value = 0;
        Open();
        dialog->Find<QAbstractButton>(c.control)->setChecked(true);
        Ok();
        EXPECT_EQ(Rec(c.key).value, c.committed);
    }
    ResetParamTable();
    Open();
    dialog->Find<TVarEdit>("vLeistungPilotLaser")->setText(QStringLiteral("999"));
    Ok();
    EXPECT_EQ(Rec("LASERPILPWM").value, pilotMax);
}

// The controls without an exit check write their working copies when they
// change; OK commits those, whatever the control shows by then.
struct BehindCase {
    const char* control;  // changed as the operator would
    QString value;        // "1"/"0" for a button, the text for an edit
    const char* behind;   // then changed without its signals
    QString behindValue;
    const char* key;      // null: machine message 3
    int32_t committed;
};

void SetControl(QWidget* w, const QString& value)
{
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setChecked(value == QLatin1String("1"));
    else
        static_cast<QLineEdit*>(w)->setText(value);
}

TEST_F(ParamApplyTest, OkCommitsTheWorkingCopyNotWhatTheControlShows)
{
    const BehindCase cases[] = {
        {"autoident", "1", "autoident", "0", "AI", 1},
        {LastFormatButton().name, "1", "rbHPGL", "1", "SP", LastFormatButton().option},
        {"GBFarbDreh", "1", "GBFarbZ", "1", "FARB3D", 2},
        {"cbTechnologieLaser", "1", "cbTechnologieLaser", "0", "UL", 1},
        {"vLeistungPilotLaser", "40", "vLeistungPilotLaser", "70", "LASERPILPWM", 40},
        {"vKantenReduktion", "999999", "vKantenReduktion", "1", "KANTENREDUK", Rec("KANTENREDUK").maxValue},
        {"MStop3", "1", "MStop3", "0", nullptr, 1},
    };
    for (const BehindCase& c : cases) {
        SCOPED_TRACE(c.control);
        ResetParamTable();
        Rec("AI").value = 0;
        Rec("SP").value = 0;
        Rec("FARB3D").value = 0;
        Rec("MCL").value = 1;
        Rec("UL").value = 0;
        TheMachineMessageBoxes().machineMessages[2].stopFlag = 0;
        Open();
        SetControl(dialog->Control(c.control), c.value);
        QWidget* behind = dialog->Control(c.behind);
        behind->blockSignals(true);
        SetControl(behind, c.behindValue);
        behind->blockSignals(false);
        Ok();
        if (c.key)
            EXPECT_EQ(Rec(c.key).value, c.committed);
        else
            EXPECT_EQ(TheMachineMessageBoxes().machineMessages[2].stopFlag, c.committed);
    }
}

TEST_F(ParamApplyTest, AMachineMessageTakesItsTextWhenTypedAndCancelForgetsIt)
{
    std::strcpy(TheMachineMessageBoxes().machineMessages[2].text, "Tuer zu");
    Open();
    auto* text = dialog->Find<QLineEdit>("MEdit3");
    text->setText(QStringLiteral("Tuer offen"));
    text->blockSignals(true);
    text->setText(QStringLiteral("shown only"));
    text->blockSignals(false);
    dialog->Find<QPushButton>("BitBtn2")->click();
    EXPECT_STREQ(TheMachineMessageBoxes().machineMessages[2].text, "Tuer zu");
    Open();
    text->setText(QStringLiteral("Tuer offen"));
    text->blockSignals(true);
    text->setText(QStringLiteral("shown only"));
    text->blockSignals(false);
    Ok();
    EXPECT_STREQ(TheMachineMessageBoxes().machineMessages[2].text, "Tuer offen");
}

// The fill writes no working copy back: a box filled from a value of 5 and
// left alone keeps 5, and a value no radio button stands for is kept.
TEST_F(ParamApplyTest, ButtonsFilledAndLeftAloneKeepTheirValues)
{
    Rec("AI").value = 5;
    Rec("SP").value = 42;
    Open();
    Ok();
    EXPECT_EQ(Rec("AI").value, 5);
    EXPECT_EQ(Rec("SP").value, 42);
    EXPECT_TRUE(ParamLines().isEmpty());
}

TEST_F(ParamApplyTest, ThirtyToolsAreCommittedInTheSameApplyAndTheJobReloads)
{
    Rec("WERK30").value = 0;
    Open();
    Rec("WT25").working = Rec("WT25").value + 1000;
    dialog->Find<QAbstractButton>("cb30Werkzeuge")->setChecked(true);
    Ok();
    EXPECT_EQ(TheMachineState().toolCount, 30);
    EXPECT_EQ(Rec("WT25").value, Rec("WT25").working);
    EXPECT_EQ(reloaded, 1);
    EXPECT_FALSE(dialog->ToolCountChanged);
}

// The dosing stop distance changed at OK: the loaded job's next loaded-stage
// tick sets its stop points anew.
// A setting the job is read with, switched at OK, has the loaded job read
// again at the loader's next step; one the import does not use leaves it.
TEST_F(ParamApplyTest, SettingsTheJobIsReadWithHaveItReadAgain)
{
    struct Case { const char* box; const char* key; bool readAgain; };
    const Case cases[] = {
        {"xspieg", "SPX", true},      {"zinvert", "ZINV", true}, {"pa00ignore", "PA00", true},
        {"gesignore", "GI", false},   {"drehignore", "DI", false},
    };
    for (const Case& c : cases) {
        ResetParamTable();
        Rec(c.key).value = 0;
        Open();
        TheJobLoader().modified = 0;
        dialog->Find<QAbstractButton>(c.box)->click();
        Ok();
        EXPECT_EQ(Rec(c.key).value, 1) << c.box;
        EXPECT_EQ(TheJobLoader().modified != 0, c.readAgain) << c.box;
    }
    TheJobLoader().modified = 0;
}

TEST_F(ParamApplyTest, ANewDosingStopDistanceMovesTheLoadedJobsStopPoints)
{
    TheMachineState().techDosingOn = true;
    Rec("SP").value = DATA_FORMAT_HPGL;
    Rec("MA").value = 1;
    Rec("AUTOSORT").value = 0;
    Rec("DSAUS").value = 0;
    QFile file(home.file("dose.plt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("SP1;PU0,0;PD400,0;PU;");  // a path of 10 mm
    file.close();
    auto stops = [] {
        int n = 0;
        for (const JobElement* e = JobList; e; e = e->next)
            n += e->type() == ELEM_DOSING_OFF;
        return n;
    };
    SetJobFilePath(home.file("dose.plt"));
    TheJobLoader().stage = 0;
    Zustand(ZUSTAND_PUSH, MODE_JOB_LOADED);
    LoadJobFile();  // the load
    LoadJobFile();  // the first loaded-stage tick
    ASSERT_NE(JobList, nullptr);
    EXPECT_EQ(stops(), 0) << "no stop distance yet";

    Open();
    Type("dosnachlauf", QStringLiteral("20"));  // tenths of a millimetre
    Ok();
    EXPECT_EQ(Rec("DSAUS").value, 20);
    LoadJobFile();
    EXPECT_EQ(stops(), 1);
    TheMachineState().techDosingOn = false;
    CloseJobInput();
    ClearJobLists();  // the loaded job is the thread's, not the test's
}

TEST_F(ParamApplyTest, TheGlobalBrakeAngleGoesToEveryTool)
{
    Rec("GWBD1").value = 0;
    Open();
    dialog->Find<QAbstractButton>("cbUseGlobalBrakeAngle")->setChecked(true);
    Type("vGlobalBrakeAngle", QStringLiteral("45"));
    ChangeSettings().Resend(Resend::ToolWbd, false);
    Ok();
    for (int t = 1; t <= 30; ++t)
        EXPECT_EQ(ParamTable[FindParamIndex("WBD1") + t - 1].working, 45) << t;
    EXPECT_EQ(Rec("WBD3").value, 45);
    EXPECT_EQ(ResendPending(Resend::ToolWbd), 1);
}

TEST_F(ParamApplyTest, SideEffectsOfSingleParameters)
{
    // The tangential knife switched on needs homing again.
    TheMachineState().techTangentialOn = true;
    Rec("MCT").value = 1;
    Rec("SCHNENA").value = 0;
    Open();
    TheMachineState().machineReferenced = 1;
    dialog->Find<QAbstractButton>("CBTangens")->setChecked(true);
    Ok();
    EXPECT_EQ(TheMachineState().machineReferenced, 0);
    TheMachineState().techTangentialOn = false;

    // Parameters kept at the controller: every record is sent.
    ResetParamTable();
    Rec("PCC").value = 0;
    Open();
    for (int i = 0; ParamTable[i].key; ++i)
        ParamTable[i].sendFlag = 0;
    dialog->Find<QAbstractButton>("paramcc")->setChecked(true);
    Ok();
    int unmarked = 0;
    for (int i = 0; ParamTable[i].key; ++i)
        unmarked += ParamTable[i].sendFlag == 0;
    EXPECT_EQ(unmarked, 0);

    // The program listing closes with its switch.
    ResetParamTable();
    Rec("NCFENSTER").value = 1;
    Open();
    dialog->Find<QAbstractButton>("CBNCFile")->setChecked(false);
    Ok();
    EXPECT_EQ(listingClosed, 1);
}

// The unrolled rotary axis value follows a rotary axis switched on at OK, so
// the next "#NU" carries the circumference of the diameter just applied.
TEST_F(ParamApplyTest, SwitchingTheRotaryAxisOnRecomputesItsCircumference)
{
    LinkMachineStatus().techRotaryOn = true;
    Rec("MCR").value = 1;
    Rec("UR").value = 1;
    Rec("RAENA").value = 0;
    Rec("RARAD").value = 50000;
    Rec("X4AN").value = 3600;
    TheColletButtons().rotaryAxisValue = 1000;
    Open();
    auto* rotary = dialog->Find<QAbstractButton>("RAEna");
    ASSERT_TRUE(rotary->isEnabled());
    rotary->click();
    Ok();
    EXPECT_EQ(Rec("RAENA").value, 1);
    EXPECT_TRUE(ControllerSetupChanged());
    EXPECT_EQ(TheColletButtons().rotaryAxisValue, 1571);  // 50 mm x pi x 3.6 / 360 per degree
    LinkMachineStatus().techRotaryOn = false;
    TheColletButtons().rotaryAxisValue = 0;
}

// Switches whose windows follow them at OK, and the main window's panels.
TEST_F(ParamApplyTest, WindowsAndPanelsFollowTheirSwitchesAtOk)
{
    std::vector<QString> calls;
    TheParamDialog().mainWindow.showStopwatch = [&](bool on) { calls.push_back(on ? "stopwatch on" : "stopwatch off"); };
    TheParamDialog().mainWindow.showPositionWindow = [&](bool on) { calls.push_back(on ? "position on" : "position off"); };
    QString layout, rotary;
    TheParamDialog().mainWindow.setStatusPanels = [&](const QString& l, const QString& r) {
        layout = l;
        rotary = r;
    };
    Rec("STOPUHR").value = 0;
    Rec("POSANZ").value = 1;
    Rec("NUANZX").value = 3;
    Rec("NUANZY").value = 2;
    Rec("RAENA").value = 1;
    Rec("USEWTAST").value = 1;
    Rec("USEABTAST").value = 1;
    Open();
    dialog->Find<QAbstractButton>("stopuhr")->click();
    dialog->Find<QAbstractButton>("PosAnzeige")->click();
    dialog->Find<QAbstractButton>("cbAbtastPlatte")->click();
    Ok();
    EXPECT_EQ(calls, (std::vector<QString>{"stopwatch on", "position off"}));
    EXPECT_EQ(Rec("STOPUHR").value, 1);
    EXPECT_EQ(Rec("POSANZ").value, 0);
    EXPECT_EQ(layout, "3:2");
    EXPECT_EQ(rotary, "R");
    // Without a probing plate its tool-length use goes too.
    EXPECT_EQ(Rec("USEABTAST").value, 0);
    EXPECT_EQ(Rec("USEWTAST").value, 0);
    // A second OK switches nothing again.
    calls.clear();
    Ok();
    EXPECT_TRUE(calls.empty());
    TheParamDialog().mainWindow.showStopwatch = nullptr;
    TheParamDialog().mainWindow.showPositionWindow = nullptr;
    TheParamDialog().mainWindow.setStatusPanels = nullptr;
}

// Automatic repeat goes only together with waiting for the start signal.
TEST_F(ParamApplyTest, RepeatIsTakenOnlyWithWaitingForStart)
{
    TheMachineSettings().SetEnabled(Setting::WaitForStart, true);
    Rec("WST").value = 1;
    Rec("AW").value = 1;
    Open();
    auto* start = dialog->Find<QAbstractButton>("wartenaufstart");
    ASSERT_TRUE(start->isEnabled());
    start->click();
    Ok();
    EXPECT_EQ(Rec("WST").value, 0);
    EXPECT_EQ(Rec("AW").value, 0);
    EXPECT_FALSE(dialog->Find<QAbstractButton>("wiederholung")->isChecked());
}

TEST_F(ParamApplyTest, TheBaudRateReopensTheLinkWithoutAChangeLine)
{
    Rec("CB").value = 1;
    Open();
    auto* baud = dialog->Find<QComboBox>("combaud");
    baud->setCurrentIndex(3);
    dialog->CheckParam(baud);
    Ok();
    EXPECT_EQ(Rec("CB").value, 3);
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(jobResets, 1);
    EXPECT_TRUE(ParamLines().isEmpty());
    EXPECT_EQ(ParamsChanged(), 1);
}

// Another keypad type, chosen and left, is applied at OK: the key actions
// become the defaults overlaid with that type's section of the keys file.
TEST_F(ParamApplyTest, AnotherKeypadTypeTakesItsSectionOfTheKeysFile)
{
    WriteWholeFile(home.file("korvant.KEYS"), "[K1 X+ rechts]\nstop=11\n[K1 X+ hoch]\nSTOP=22\nmovexp=23\n");
    Rec("SS").value = 1;
    ReadKeysFile();
    ASSERT_EQ(TheKeyAssignments().actionTable[3], 11);
    Open();
    auto* keypad = dialog->Find<QComboBox>("keypad");
    keypad->setCurrentIndex(2);
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(keypad, &out);
    Ok();
    EXPECT_EQ(Rec("SS").value, 2);
    EXPECT_EQ(TheKeyAssignments().actionTable[3], 22);
    EXPECT_EQ(TheKeyAssignments().actionTable[4], 23);
    EXPECT_EQ(TheKeyAssignments().actionTable[2], 3) << "an action the section does not name keeps its default";
    EXPECT_EQ(TheKeyAssignments().keyFileLoaded, 1);
}

// The port address of the signal page is taken when its edit is left; OK
// rebuilds the port lists only when the address changed, and what an edit
// shows without having been left is not read.
TEST_F(ParamApplyTest, ThePortAddressIsTakenOnLeavingAndRebuiltAtOkOnlyWhenChanged)
{
    struct Case {
        const char* what;
        const char* control;  // null: nothing typed
        bool leave;
        int32_t lpt1, lpt2;  // committed at OK
        bool rebuiltAtOk;
    };
    const Case cases[] = {
        {"nothing changed", nullptr, false, 0x378, 0x278, false},
        {"signal page, left", "LPT1Edit", true, 0x3BC, 0x278, true},
        {"interface page, left", "stepport", true, 0x3BC, 0x278, true},
        {"second port, left", "LPT2Edit", true, 0x378, 0x3BC, false},
        {"signal page, changed behind the binding's back", "LPT1Edit", false, 0x378, 0x278, false},
        {"both given one address: the ports swap", "LPT2Edit", true, 0x278, 0x378, true},
    };
    InstallSignalTexts();  // the signal rows the pins are kept in
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetParamTable();
        ClearSignalTables();
        ControllerCommands().Reset();
        ChangeSettings().Changed(false);
        TheMachineState().controllerFamily = 3;  // a controller on the PC's parallel ports
        TheSignalTables().lpt1Address = TheSignalTables().lpt2Address = TheSignalTables().oldLpt1Address = TheSignalTables().oldLpt2Address = 0;
        Rec("LPT1PORT").value = 0x378;
        Rec("LPT2PORT").value = 0x278;
        Open();
        // The signal page shown: its rows, a pin of LPT1, the port lists.
        dialog->CBEinAusAlleClick();
        TheSignalTables().inputs[0].port = 0x379;
        dialog->LPT1EditExit(dialog.get());
        ASSERT_EQ(TheSignalTables().lpt1Address, 0x378);
        if (c.control) {
            auto* edit = dialog->Find<QLineEdit>(c.control);
            const QString typed = std::strstr(c.what, "swap") ? QStringLiteral("0378") : QStringLiteral("03BC");
            if (c.leave) {
                edit->setText(typed);
                QFocusEvent out(QEvent::FocusOut);
                QCoreApplication::sendEvent(edit, &out);
            } else {
                const QSignalBlocker blocked(edit);
                edit->setText(typed);
            }
        }
        // A rebuild at OK takes the address from the edits again.
        TheSignalTables().lpt1Address = 0x123;
        jobResets = 0;
        Ok();
        EXPECT_EQ(Rec("LPT1PORT").value, c.lpt1);
        EXPECT_EQ(Rec("LPT1PORT").working, c.lpt1);
        EXPECT_EQ(Rec("LPT2PORT").value, c.lpt2);
        EXPECT_EQ(TheSignalTables().lpt1Address, c.rebuiltAtOk ? c.lpt1 : 0x123);
        EXPECT_EQ(jobResets, c.rebuiltAtOk ? 1 : 0);
        EXPECT_EQ(TheSignalTables().inputs[0].port, c.lpt1 + 1) << "the pin goes with its port";
        EXPECT_EQ(ParamsChanged() != 0, c.lpt1 != 0x378 || c.lpt2 != 0x278);
    }
    RemoveSignalTexts();
}

TEST_F(ParamApplyTest, SaveAppliesAndWritesWhileTheDialogStaysOpen)
{
    Rec("PY").value = 0;
    Open();
    Type("parky", QStringLiteral("5.00"));
    dialog->Find<QPushButton>("BitBtn4")->click();
    EXPECT_EQ(Rec("PY").value, 5000);
    EXPECT_EQ(saved, 1);
    Ok();
    EXPECT_EQ(ParamLines().size(), 1);
}

TEST_F(ParamApplyTest, CancelCommitsNothingAndRemembersThePage)
{
    Rec("PX").value = 0;
    Open();
    Type("parkx", QStringLiteral("10.00"));
    TheParamDialog().page = 21;
    dialog->Find<QPushButton>("BitBtn2")->click();
    EXPECT_EQ(Rec("PX").value, 0);
    EXPECT_EQ(TheParamDialog().startPage, 21);
    EXPECT_FALSE(Queued(CMD_PARAMETER_SYNC));
}

TEST_F(ParamApplyTest, MachineMessagesAreCutToNinetyNineCharacters)
{
    Open();
    dialog->Find<QLineEdit>("MEdit2")->setText(QString(120, QLatin1Char('m')));
    dialog->Find<QAbstractButton>("MStop2")->setChecked(true);
    Ok();
    EXPECT_EQ(std::strlen(TheMachineMessageBoxes().machineMessages[1].text), 99u);
    EXPECT_EQ(TheMachineMessageBoxes().machineMessages[1].stopFlag, 1);
}

} // namespace
