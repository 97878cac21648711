// Opening the parameter dialog from the main window's menus: the lock, the
// protocol lines, the page shown and remembered, the steps after closing.
#include <QAbstractButton>
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include "MainWindowFixture.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/JobFile.h"
#include "core/MachineState.h"
#include "core/Texts.h"
#include "core/Views.h"
#include "core/UnitConvert.h"
#include <QFile>
#include "files/ParamFiles.h"
#include "files/SettingsLock.h"
#include "core/CommandRequest.h"
#include "files/FileLines.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "ui/params/PagesDlg.h"
#include "link/MachineStatus.h"

namespace {

class ParamDialogOpeningTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        TheParamDialog().page = 1;
        TheParamDialog().startPage = 33;
        TheSettingsLock().acceptTick = 0;
        Open();
        TheForms().PagesDlg = new TPagesDlg;
        InstallParamDialogMainWindow(form);
        // The start-up check shows and hides sheets; the openings come after it.
        ASSERT_TRUE(RunUntil(CheckOver));
        // The built-in engine identifies as family 4, which shows the compact
        // panel; the full dialog is that of family 0.
        EXPECT_EQ(TheMachineState().controllerFamily, 4);
        TheMachineState().controllerFamily = 0;
    }
    void TearDown() override
    {
        delete TheForms().PagesDlg;
        TheParamDialog().mainWindow = {};
        MainWindowTest::TearDown();
    }

    // Opens through `open`; while the dialog is up, `whileOpen` may pick a
    // sheet, and the dialog ends with `result`. Returns the sheet shown first.
    QString OpenWith(void (TKorvantOperations::*open)(), int result, const char* pick = nullptr)
    {
        QString shown;
        boxes.onAsk = [&](OperatorRequest&) {
            TheForms().PagesDlg->show();
            QApplication::processEvents();
            shown = TheForms().PagesDlg->Find<QTabWidget>("PCMaschine")->currentWidget()->objectName();
            if (pick)
                TheForms().PagesDlg->Find<QTabWidget>("PCMaschine")->setCurrentWidget(TheForms().PagesDlg->Control(pick));
            QApplication::processEvents();
            TheForms().PagesDlg->hide();
            return result;
        };
        (form->*open)();
        boxes.onAsk = nullptr;
        return shown;
    }

    int Lines(const QString& text)
    {
        int n = 0;
        for (const QString& line : ProtocolTexts())
            n += line == text;
        return n;
    }
};

// A machine builder's mode 3 with the customer switch: the Z axis's controls
// are gone from the dialog, the X and Y ranges are visible but cannot be
// changed, and the probe dimensions stay readable only.
TEST_F(ParamDialogOpeningTest, CustomerSwitchWithModeThreeHidesTheZControlsAndFreezesTheRanges)
{
    ParamTable[P_OEM].value = 3;
    ParamTable[P_PRELLO].value = 1;
    TheViews().SetOEMMode();
    TPagesDlg* dlg = TheForms().PagesDlg;
    for (const char* name : {"auflz", "gmaxz", "refposz", "offsetz", "minz", "nullz", "parkz", "tlift", "tliftCaption",
                             "lKoordSicherheitsAbstandUnit", "abcheck"}) {
        ASSERT_NE(dlg->Control(name), nullptr) << name;
        EXPECT_TRUE(dlg->Control(name)->isHidden()) << name;
    }
    for (const char* name : {"minx", "maxx", "miny", "maxy", "skalx", "skaly", "masseinheit", "lTastermass",
                             "surfaceblock"}) {
        ASSERT_NE(dlg->Control(name), nullptr) << name;
        EXPECT_FALSE(dlg->Control(name)->isHidden()) << name;
        EXPECT_FALSE(dlg->Control(name)->isEnabled()) << name;
    }
    // Mode 0 gives the ranges back; the customer switch keeps Z away.
    ParamTable[P_OEM].value = 0;
    TheViews().SetOEMMode();
    EXPECT_TRUE(dlg->Control("minx")->isEnabled());
    EXPECT_TRUE(dlg->Control("auflz")->isHidden());
}

// Mode 8 as mode 5: the standard spindle speed goes with its caption.
TEST_F(ParamDialogOpeningTest, ModeEightHidesTheStandardSpindleSpeedWithItsCaption)
{
    ParamTable[P_OEM].value = 8;
    TheViews().SetOEMMode();
    TPagesDlg* dlg = TheForms().PagesDlg;
    for (const char* name : {"stddrehzahl", "stddrehzahlCaption", "RadioButton2", "rbMulticam2d"}) {
        ASSERT_NE(dlg->Control(name), nullptr) << name;
        EXPECT_TRUE(dlg->Control(name)->isHidden()) << name;
    }
}

TEST_F(ParamDialogOpeningTest, CancelRemembersThePageAndTheCloseBoxDoesNot)
{
    EXPECT_EQ(OpenWith(&TKorvantOperations::Maschine1Click, TPagesDlg::kCancelResult, "TSMaschineAchseX"),
              "TSMaschinenAnzeige");
    EXPECT_EQ(OpenWith(&TKorvantOperations::Maschine1Click, TPagesDlg::kClosedResult, "TSMaschineAchseY"),
              "TSMaschineAchseX");
    EXPECT_EQ(OpenWith(&TKorvantOperations::Maschine1Click, TPagesDlg::kOkResult), "TSMaschineAchseX");
    EXPECT_EQ(Lines("(FParam : FormCreate)"), 1);
    EXPECT_EQ(Lines("(Parameters dialog)"), 3);
    EXPECT_EQ(Lines("(Parameters dialog end)"), 3);
    // Each opening on the in-process link sends the immediate line (its CR
    // shows as a blank in the protocol).
    EXPECT_EQ(Lines("@- "), 3);
}

// The window here has no graphics view (offscreen), so the pause is seen
// through the hook the window installs.
TEST_F(ParamDialogOpeningTest, TheGraphicsTimerPausesWhileTheDialogIsOpen)
{
    std::vector<std::pair<bool, bool>> calls;  // enabled, dialog open
    bool open = false;
    TheParamDialog().mainWindow.setGraphicsTimerEnabled = [&](bool on) { calls.emplace_back(on, open); };
    boxes.onAsk = [&](OperatorRequest&) {
        open = true;
        return TPagesDlg::kOkResult;
    };
    form->Koordinaten1Click();
    boxes.onAsk = nullptr;
    const std::vector<std::pair<bool, bool>> expected = {{false, false}, {true, true}};
    EXPECT_EQ(calls, expected);
}

// OK applies once whichever way it is given: by the button, or answered
// without it (a script, a remote answer); Cancel and the close box apply
// nothing.
TEST_F(ParamDialogOpeningTest, AnOkAnsweredWithoutTheButtonAppliesAsTheButtonDoes)
{
    struct Case {
        int result;
        bool button;
        int applies;
    };
    const Case cases[] = {
        {TPagesDlg::kOkResult, false, 1},
        {TPagesDlg::kOkResult, true, 1},
        {TPagesDlg::kCancelResult, false, 0},
        {TPagesDlg::kClosedResult, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.result << (c.button ? " button" : " answer"));
        ParamTable[P_PX].value = 0;
        int applies = 0;
        TheParamDialog().mainWindow.suppressClicks = [&] { ++applies; };
        boxes.onAsk = [&](OperatorRequest&) {
            auto* park = TheForms().PagesDlg->Find<TVarEdit>("parkx");
            park->setText(QStringLiteral("10.00"));
            TheForms().PagesDlg->CheckParam(park);
            if (c.button)
                TheForms().PagesDlg->Find<QAbstractButton>("BitBtn1")->click();
            return c.result;
        };
        form->Koordinaten1Click();
        boxes.onAsk = nullptr;
        EXPECT_EQ(applies, c.applies);
        EXPECT_EQ(ParamTable[P_PX].value, c.applies ? 10000 : 0);
        EXPECT_FALSE(TheForms().PagesDlg->AppliedByButton);
    }
}

// Save applies, writes the machine's parameter file and leaves the dialog
// open; with the parameters kept at a controller that stores them, it asks
// the sequencer for the write. A second apply finds nothing left.
TEST_F(ParamDialogOpeningTest, SaveWritesTheParameterFileAndAsksTheControllerToStore)
{
    ParamTable[P_PY].value = 0;
    ParamTable[P_PCC].value = 1;
    const int32_t firmware = LinkMachineStatus().controllerFirmwareVersion;
    LinkMachineStatus().controllerFirmwareVersion = 10010;
    ControllerCommands().Reset();
    bool visibleAfterSave = false;
    boxes.onAsk = [&](OperatorRequest&) {
        TheForms().PagesDlg->show();
        auto* park = TheForms().PagesDlg->Find<TVarEdit>("parky");
        park->setText(QStringLiteral("5.00"));
        TheForms().PagesDlg->CheckParam(park);
        TheForms().PagesDlg->Find<QAbstractButton>("BitBtn4")->click();
        visibleAfterSave = TheForms().PagesDlg->isVisible();
        TheForms().PagesDlg->hide();
        return TPagesDlg::kCancelResult;
    };
    form->Koordinaten1Click();
    boxes.onAsk = nullptr;
    EXPECT_TRUE(visibleAfterSave);
    EXPECT_EQ(ParamTable[P_PY].value, 5000);
    EXPECT_TRUE(ControllerCommands().Running() == CMD_WRITE_PARAMETERS ||
                ControllerCommands().IsWaiting(CMD_WRITE_PARAMETERS));
    ParamTable[P_PY].value = 0;
    ASSERT_TRUE(LoadMachineParameterFile(ProgramFilePath(QStringLiteral("KVI"))));
    EXPECT_EQ(ParamTable[P_PY].value, 5000);
    ControllerCommands().Reset();
    LinkMachineStatus().controllerFirmwareVersion = firmware;
    ParamTable[P_PCC].value = 0;
}

TEST_F(ParamDialogOpeningTest, TheInterfaceAndSignalMenusOpenTheMachineSheet)
{
    TheParamDialog().startPage = 17;
    EXPECT_EQ(OpenWith(&TKorvantOperations::Schnittstelle1Click, TPagesDlg::kOkResult), "TSMaschineSchnittstellen");
    TheParamDialog().startPage = 30;
    EXPECT_EQ(OpenWith(&TKorvantOperations::Signale1Click, TPagesDlg::kOkResult), "TSMaschineUeberwachung");
    EXPECT_EQ(TheParamDialog().page, 30);
}

TEST_F(ParamDialogOpeningTest, WithTheLockSetARefusedWordOpensNothing)
{
    ASSERT_TRUE(SetLockWord(1, QStringLiteral("the-word")));
    ParamTable[P_PWAK].value = 1;
    for (void (TKorvantOperations::*open)() : {&TKorvantOperations::Signale1Click, &TKorvantOperations::Schnittstelle1Click,
                                               &TKorvantOperations::Maschine1Click}) {
        int asked = 0;
        boxes.onAsk = [&](OperatorRequest& r) {
            if (auto* panel = dynamic_cast<TPasswortpanel*>(r.box)) {
                ++asked;
                panel->SetEntry(QStringLiteral("not-the-word"));
            }
            return OPERATOR_OK;
        };
        (form->*open)();
        boxes.onAsk = nullptr;
        EXPECT_EQ(asked, 1);
    }
    EXPECT_EQ(Lines("(Parameters dialog)"), 0);
}

TEST_F(ParamDialogOpeningTest, ToolLengthsAreEditableOnlyWhileTheServiceSettingAllowsIt)
{
    ParamTable[P_EDTL].value = 1;
    OpenWith(&TKorvantOperations::Werkzeuge1Click, TPagesDlg::kOkResult);
    EXPECT_FALSE(TheForms().PagesDlg->Find<QLineEdit>("wlen1")->isReadOnly());
    ParamTable[P_EDTL].value = 0;
    OpenWith(&TKorvantOperations::Werkzeuge1Click, TPagesDlg::kOkResult);
    EXPECT_TRUE(TheForms().PagesDlg->Find<QLineEdit>("wlen1")->isReadOnly());
    EXPECT_TRUE(TheForms().PagesDlg->Find<QLineEdit>("wlen10")->isReadOnly());
}

TEST_F(ParamDialogOpeningTest, AfterTheToolsMenuTheGraphicsAccelerationFollowsTheBox)
{
    for (const bool inactive : {true, false}) {
        ParamTable[P_GRAFACC].value = inactive ? 1 : 0;
        OpenWith(&TKorvantOperations::Werkzeuge1Click, TPagesDlg::kOkResult);
        EXPECT_EQ(TheMainWindowFlags().noGraphicsAcceleration, inactive);
    }
}

TEST_F(ParamDialogOpeningTest, AJobLoadFillsTheDialog)
{
    const QString job = home.file("square.nc");
    QFile file(job);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("G0 X0 Y0\nG1 X10 Y0 F500\nG1 X10 Y10\nM30\n");
    file.close();
    auto* rapid = TheForms().PagesDlg->Find<TVarEdit>("geilx");
    rapid->SetInitialWert(-1.0);
    TheDialogSeams().fileDialog = [&](TOpenDialog& dialog) {
        dialog.FileName = job;
        return true;
    };
    form->Oeffnen1Click();
    TheDialogSeams().fileDialog = nullptr;
    ASSERT_EQ(JobFilePath(), job);
    EXPECT_NEAR(rapid->GetErgebnis().toDouble(), SpeedToDisplay(Param(P_GEX) * 0.001), 0.005);
    EXPECT_EQ(TheForms().PagesDlg->FilledUnitOf(rapid).unitSystem, Param(P_EINH));
}

} // namespace

namespace {

TEST_F(ParamDialogOpeningTest, FamilyFourShowsTheCompactPanelFilledTheOthersTheFullDialog)
{
    ParamTable[P_EINH].value = 0;
    ParamTable[P_WT1].value = 2500;
    for (const int family : {4, 0}) {
        SCOPED_TRACE(family);
        TheMachineState().controllerFamily = family;
        TheForms().PagesDlg->Find<TVarEdit>("P2W1ET")->SetInitialWert(0.0);
        OpenWith(&TKorvantOperations::ParameterBtnClick, TPagesDlg::kOkResult);
        TheForms().PagesDlg->show();
        EXPECT_EQ(TheForms().PagesDlg->ParamFenster2->isVisible(), family == 4);
        EXPECT_EQ(TheForms().PagesDlg->ParamFenster->isVisible(), family != 4);
        EXPECT_NEAR(TheForms().PagesDlg->Find<TVarEdit>("P2W1ET")->GetErgebnis().toDouble(), family == 4 ? 2.5 : 0.0, 1e-9);
        TheForms().PagesDlg->hide();
    }
    TheMachineState().controllerFamily = 0;
}

} // namespace

namespace {

// The active-technology button opens the dialog on the technology sheet and
// carries the caption the dialog gives it.
TEST_F(ParamDialogOpeningTest, TheActiveTechnologyButtonOpensTheTechnologySheetAndShowsTheCaption)
{
    EXPECT_TRUE(CommandBuilt(form->sbActualFunction));
    QString sheet;
    boxes.onAsk = [&](OperatorRequest&) {
        sheet = TheForms().PagesDlg->ParamFenster->currentWidget()->objectName();
        return TPagesDlg::kOkResult;
    };
    form->sbActualFunctionClick();
    boxes.onAsk = nullptr;
    EXPECT_EQ(sheet, "TSTechnologie");
    EXPECT_FALSE(form->OpenOnActiveFunction) << "the request is taken";

    ShippedTexts texts;
    for (int key : {P_UR, P_MCR})
        ParamTable[key].value = 1;
    TheForms().PagesDlg->FillParamDialog();
    TheForms().PagesDlg->UpdateTechnologyButton();
    auto shown = [this] {
        for (QToolBar* bar : form->findChildren<QToolBar*>())
            for (QAction* action : bar->actions())
                if (bar->widgetForAction(action) == form->sbActualFunction)
                    return action->isVisible();
        return !form->sbActualFunction->isHidden();
    };
    EXPECT_TRUE(shown());
    EXPECT_EQ(form->sbActualFunction->text(), GetText(3, 21));
    for (int key : {P_UR, P_MCR})
        ParamTable[key].value = 0;
    TheForms().PagesDlg->FillParamDialog();
    UpdateTechnologyButtonAfterLoad(TheForms().PagesDlg);
    EXPECT_FALSE(shown());
    EXPECT_EQ(form->sbActualFunction->text(), QString());
}

// The main window's laser tests and macro menu follow the operator's clicks on
// the dialog's boxes, through the hooks the window installs.
TEST_F(ParamDialogOpeningTest, TheLaserTestsAndTheMacroMenuFollowTheBoxesClicked)
{
    for (int key : {P_MCL, P_UL})
        ParamTable[key].value = 1;
    RefreshParamDialog();
    EXPECT_TRUE(form->Lasertest1->isEnabled());
    EXPECT_TRUE(form->Laserschneidtest1->isEnabled());
    struct Seen {
        bool tests, macroMenu;
    };
    std::vector<Seen> seen;
    boxes.onAsk = [&](OperatorRequest&) {
        TPagesDlg* d = TheForms().PagesDlg;
        d->show();
        QApplication::processEvents();
        auto click = [&](const char* top, const char* pages, const char* page, const char* box) {
            d->ParamFenster->setCurrentWidget(d->Control(top));
            d->Find<QTabWidget>(pages)->setCurrentWidget(d->Control(page));
            QApplication::processEvents();
            auto* b = d->Find<QAbstractButton>(box);
            QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(4, b->height() / 2));
            seen.push_back({form->Lasertest1->isEnabled() && form->Laserschneidtest1->isEnabled(),
                            form->Makro1->isVisible()});
        };
        click("TSTechnologie", "PCTechnologie", "TSTechnologieLaser", "cbTechnologieLaser");  // use off
        click("TSTechnologie", "PCTechnologie", "TSTechnologieLaser", "cbTechnologieLaser");  // use on
        click("TSMaschine", "PCMaschine", "TSMaschineFunktionen", "CBMLaser");                // accessory off
        click("TSMaschine", "PCMaschine", "TSMaschineFunktionen", "CBMMakro");                // macros on
        d->hide();
        return TPagesDlg::kCancelResult;
    };
    form->Maschine1Click();
    boxes.onAsk = nullptr;
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_FALSE(seen[0].tests);
    EXPECT_TRUE(seen[1].tests);
    EXPECT_FALSE(seen[2].tests);
    EXPECT_FALSE(seen[2].macroMenu);
    EXPECT_TRUE(seen[3].macroMenu);
    // Cancel keeps what the clicks did to the main window.
    EXPECT_FALSE(form->Lasertest1->isEnabled());
    EXPECT_TRUE(form->Makro1->isVisible());
    for (int key : {P_MCL, P_UL})
        ParamTable[key].value = 0;
}

// A technology click acts at once; Cancel keeps its runtime flags and the
// caption, and the parameters keep their values.
TEST_F(ParamDialogOpeningTest, CancelKeepsWhatATechnologyClickSet)
{
    ShippedTexts texts;
    for (int key : {P_MCD, P_MCL, P_UL})
        ParamTable[key].value = 1;
    TheMachineState().techDosingOn = false;
    TheForms().PagesDlg->FillParamDialog();
    boxes.onAsk = [&](OperatorRequest&) {
        SetAndFire::SetChecked(TheForms().PagesDlg->Find<QAbstractButton>("cbTechnologieDosieren"), true);
        return TPagesDlg::kCancelResult;
    };
    form->sbActualFunctionClick();
    boxes.onAsk = nullptr;
    EXPECT_TRUE(TheMachineState().techDosingOn);
    EXPECT_EQ(form->sbActualFunction->text(), GetText(4, 106));
    EXPECT_EQ(ParamTable[P_UD].value, 0);
    EXPECT_EQ(ParamTable[P_UL].value, 1);
    TheMachineState().techDosingOn = false;
    for (int key : {P_MCD, P_MCL, P_UL})
        ParamTable[key].value = 0;
}

} // namespace
