// The accessory boxes and small switches of the parameter dialog, and the
// page visibility that follows them.
#include <QAbstractButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>
#include <map>
#include <string>

#include "DialogFixture.h"
#include "TestHome.h"
#include "components/VarEdit.h"
#include "core/ControllerFlags.h"
#include "core/MachineMessages.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "link/ControllerIdentity.h"
#include "link/MachineStatus.h"
#include "core/Settings.h"

namespace {

// Exercises the accessory boxes of the parameter dialog and checks which tab pages, controls,
// machine flags and settings follow them. State reaches the dialog by two routes: SetBox changes a
// box from code and UpdateParamPageVisibility then derives the pages from it, while Click acts as
// the operator and runs the accessory handler. Much of what is read and written lives in shared
// objects such as ParamTable and the machine state, so the fixture puts its flags back before and
// after a test. Calls that enable main window items land in the fixture's map, where the tests
// look them up. Tests that need a fresh dialog per table row call TearDown and SetUp themselves.
const char* const kTechnologyPages[] = {
    "TSTechnologieRundachse", "TSTechnologieTangential", "TSTechnologieDosieren", "TSTechnologiePlasma",
    "TSTechnologie3DDruck",   "TSTechnologieLaser",      "TSTechnologieSchleifen", "TSTechnologieDigitalisieren",
};

class ParamAccessoriesTest : public ParamDialogTest {
public:
    // Gives each test the same start: no fourth axis, no length sensor, no pending accessory
    // change, dosing and plasma available. A test that needs something else changes it afterwards.
    void Prepare() override
    {
        TheMachineState().has4thAxis = TheMachineState().hasLengthSensor = false;
        ChangeSettings().Accessories(false);
        TheMachineState().techDosingOn = LinkMachineStatus().techPlasmaOn = true;
        TheMachineMessageBoxes().inputMessagesEnabled = false;
        // Every message slot gets a non-zero input, 181 for the first, so a test can zero one slot
        // and have only that one without an input.
        for (int k = 0; k < MACHINE_MESSAGE_COUNT; ++k)
            TheMachineMessageBoxes().machineMessages[k].input = 181 + k;
        // The main window is replaced by a recorder: the last state reported for an item stays in
        // the map under its name.
        TheParamDialog().mainWindow.setItemEnabled = [this](const char* name, bool on) { menu[name] = on; };
    }
    // Also called in the middle of tests that loop over cases, so it has to leave the shared state
    // ready for another SetUp.
    void TearDown() override
    {
        ParamDialogTest::TearDown();
        TheMachineState().has4thAxis = TheMachineState().hasLengthSensor = false;
        ChangeSettings().Accessories(false);
        TheMachineState().techDosingOn = LinkMachineStatus().techPlasmaOn = false;
        TheMachineMessageBoxes().inputMessagesEnabled = false;
        for (int k = 0; k < MACHINE_MESSAGE_COUNT; ++k)
            TheMachineMessageBoxes().machineMessages[k].input = 0;
    }
    QAbstractButton* Box(const char* name) const
    {
        auto* b = dialog->Find<QAbstractButton>(name);
        EXPECT_NE(b, nullptr) << name;
        return b;
    }
    bool Checked(const char* name) const { return Box(name)->isChecked(); }
    // Changes the box without a click, so the accessory handler does not run; pages follow only
    // after UpdateParamPageVisibility.
    void SetBox(const char* name, bool on) { dialog->CheckBox(name, on); }
    // The operator's click: the box toggles and reports the click.
    void Click(const char* name) { Box(name)->click(); }
    // Qt reports a widget as disabled when one of its parents is, so false may come from the
    // enclosing group box.
    bool Enabled(const char* name) const { return dialog->Control(name)->isEnabled(); }
    // Asks for an explicit hide rather than for visibility, which makes it usable while the dialog
    // itself has not been shown.
    bool Hidden(const char* name) const { return dialog->Control(name)->isHidden(); }
    // A tab page's direct parent is the stack inside the QTabWidget, so the tab widget is two
    // levels up. The tab's own visibility is asked because a page that is merely not the current
    // one is hidden as well.
    bool TabShown(const char* page) const
    {
        QWidget* sheet = dialog->Control(page);
        auto* tabs = qobject_cast<QTabWidget*>(sheet->parentWidget()->parentWidget());
        return tabs->isTabVisible(tabs->indexOf(sheet));
    }
    // Writes the committed value only and leaves the working copy alone; SetWorking does the
    // reverse. Tests use the difference to see which of the two a page is filled from.
    void SetCurrent(int index, int32_t v) { ParamTable[index].value = v; }
    void SetWorking(int index, int32_t v) { ParamTable[index].working = v; }

    // A missing key means the item was never reported, which is different from false. Use count()
    // to test for that, as operator[] would insert an entry.
    std::map<std::string, bool> menu;
};

// ---- Page visibility ----

TEST_F(ParamAccessoriesTest, WithNoAccessoryTheTechnologyPagesAreHiddenAndTheResetListDisabled)
{
    SetBox("cbUseMultipleZeroPoints", true);
    dialog->UpdateParamPageVisibility();
    for (const char* page : kTechnologyPages)
        EXPECT_FALSE(TabShown(page)) << page;
    for (const char* name : {"vKantenReduktion", "GroupBox44", "rbKeine", "cbKLMitAbfrage", "gbGrauStufen", "lProzentSchwarz"})
        EXPECT_FALSE(Enabled(name)) << name;
    EXPECT_TRUE(TabShown("TSDefinition"));
    EXPECT_FALSE(TabShown("TSAbtastPlatte"));
    EXPECT_FALSE(TabShown("TSMaschineAchse4"));
    EXPECT_TRUE(Hidden("gbMessOffsets"));
    EXPECT_TRUE(Enabled("CBMRundgravur"));
    EXPECT_TRUE(Enabled("CBMMakro"));
    // The laser tests keep their state (the zero-point box reaches the main
    // window's button, which is its own business).
    EXPECT_EQ(menu.count("Lasertest1"), 0u);
    EXPECT_EQ(menu.count("Laserschneidtest1"), 0u);
}

TEST_F(ParamAccessoriesTest, DosingOffKeepsTheCheckedBoxesPageButDisablesTheBox)
{
    SetBox("CBMDosieren", true);
    TheMachineState().techDosingOn = false;
    // Starts at 1 so that the update's reset to 0 can be seen.
    SetCurrent(P_MCD, 1);
    dialog->UpdateParamPageVisibility();
    EXPECT_FALSE(Enabled("CBMDosieren"));
    EXPECT_EQ(ParamTable[P_MCD].value, 0);
    // The page follows the box's check mark, which survives even though the box is disabled and
    // the parameter cleared.
    EXPECT_TRUE(TabShown("TSTechnologieDosieren"));
}

TEST_F(ParamAccessoriesTest, TangentialChecksTheFourthAxisAndChoosesTheToolSelection)
{
    struct Case {
        int family;
        int32_t schnena2;
        bool use;
        const char* checked;  // the one radio button checked afterwards
        bool radiosEnabled;
    };
    // With family 0, SCHNENA2 at 2 selects the even tools and 1 the odd ones; 7 is neither and
    // gives all. Family 2 gives all even at 2, where family 0 would give even. The last row has
    // the use box off and checks only the disabled controls.
    const Case cases[] = {
        {0, 2, true, "CBT2gerade", true},
        {0, 1, true, "CBT2ungerade", true},
        {3, 7, true, "CBT2alle", true},
        {2, 2, true, "CBT2alle", true},  // these families turn the knife for all tools
        {0, 0, false, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "family " << c.family << " SCHNENA2 " << c.schnena2);
        // The test framework has already run SetUp once, so each round first tears that dialog
        // down. Without this, the fourth axis checked in one round would break the ASSERT in the
        // next.
        TearDown();
        SetUp();
        TheMachineState().controllerFamily = c.family;
        SetCurrent(P_SCHNENA2, c.schnena2);
        // Enabled beforehand, so a disabled button afterwards must come from the update, and
        // family 2 can be seen to leave them untouched.
        for (const char* r : {"CBT2alle", "CBT2gerade", "CBT2ungerade"})
            dialog->Control(r)->setEnabled(true);
        SetBox("cbTechnologieTangential", c.use);
        SetBox("CBMTangential", true);
        SetBox("cbAutomatischerWechslerMitAchse4", true);
        ASSERT_FALSE(Checked("CBM4Achse"));
        dialog->UpdateParamPageVisibility();
        EXPECT_TRUE(Checked("CBM4Achse"));
        EXPECT_TRUE(TheMachineState().has4thAxis);
        EXPECT_TRUE(TabShown("TSMaschineAchse4"));
        EXPECT_FALSE(Hidden("x4man1"));
        EXPECT_TRUE(TabShown("TSTechnologieTangential"));
        // Tangential and the changer on the fourth axis exclude each other; here the update drops
        // the changer.
        EXPECT_FALSE(Checked("cbAutomatischerWechslerMitAchse4"));
        EXPECT_EQ(Enabled("TanW1"), c.use);
        if (c.checked) {
            for (const char* r : {"CBT2alle", "CBT2gerade", "CBT2ungerade"})
                EXPECT_EQ(Checked(r), std::string(r) == c.checked) << r;
        }
        if (c.family != 2)
            EXPECT_EQ(Enabled("CBT2gerade"), c.radiosEnabled);
        else
            EXPECT_TRUE(Enabled("CBT2gerade")) << "left as it was";
    }
}

TEST_F(ParamAccessoriesTest, MacrosTheControllerRefusesStayOffAndDisabled)
{
    // Checked first, so the test shows that the update removes an existing check mark and not just
    // that the box starts empty.
    SetBox("CBMMakro", true);
    SetCurrent(P_OMAK, 1);
    dialog->UpdateParamPageVisibility();
    EXPECT_FALSE(Checked("CBMMakro"));
    EXPECT_FALSE(Enabled("CBMMakro"));
}

TEST_F(ParamAccessoriesTest, TheLaserUseBoxSwitchesTheLaserControlsAndTheMainWindowTests)
{
    // Off comes first and on second with the same dialog, so the update must also enable again
    // what it disabled in the round before.
    for (bool use : {false, true}) {
        SCOPED_TRACE(use);
        SetBox("CBMLaser", true);
        SetBox("cbTechnologieLaser", use);
        dialog->UpdateParamPageVisibility();
        // Shown in both rounds: the page depends on the accessory box, and the use box only
        // governs the controls on it.
        EXPECT_TRUE(TabShown("TSTechnologieLaser"));
        for (const char* name : {"GroupBox44", "cbAutoLasGx", "gbKantenLeistunsreduktion", "gbGrauStufen"})
            EXPECT_EQ(Enabled(name), use) << name;
        EXPECT_EQ(menu["Lasertest1"], use);
        EXPECT_EQ(menu["Laserschneidtest1"], use);
    }
}

TEST_F(ParamAccessoriesTest, ASecondCallWithUnchangedInputsGivesTheSameState)
{
    for (const char* box : {"CBMTangential", "CBMLaser", "CBM3D", "CBMTaster", "cbKamera", "CBMSchleifen"})
        SetBox(box, true);
    SetBox("cbTechnologie3DDruck", true);
    SetCurrent(P_SCHNENA2, 1);
    // Writes each named widget as its name and three letters: enabled or disabled, hidden or
    // visible, checked or unchecked. An enabled, unhidden, checked CBMLaser gives "CBMLaserevc".
    // The technology tabs follow as a row of 1 and 0.
    auto snapshot = [this] {
        std::string s;
        for (QWidget* w : dialog->findChildren<QWidget*>())
            if (!w->objectName().isEmpty())
                s += w->objectName().toStdString() + (w->isEnabled() ? "e" : "d") + (w->isHidden() ? "h" : "v") +
                     (qobject_cast<QAbstractButton*>(w) && static_cast<QAbstractButton*>(w)->isChecked() ? "c" : "u");
        for (const char* page : kTechnologyPages)
            s += TabShown(page) ? "1" : "0";
        return s;
    };
    dialog->UpdateParamPageVisibility();
    const std::string first = snapshot();
    // Runs on the result of the first call, so a rule that undoes or extends an earlier one would
    // show as a different string.
    dialog->UpdateParamPageVisibility();
    EXPECT_EQ(snapshot(), first);
}

// ---- The accessory boxes ----

TEST_F(ParamAccessoriesTest, TangentialOnFillsItsPageFromTheCurrentValuesAndBringsTheFourthAxis)
{
    SetCurrent(P_SCHNW1, 30);
    // Differs from the current value of 30 on purpose: the field must show 30, so a fill from the
    // working copy would fail.
    ParamTable[P_SCHNW1].working = 99;
    SetCurrent(P_SCHNENA, 1);
    SetCurrent(P_DREH360, 1);
    SetCurrent(P_UT, 1);
    SetCurrent(P_SCHNENA2, 2);
    SetBox("cbAutomatischerWechslerMitAchse4", true);
    // The spy has to be attached before the click to catch a clicked signal that the handler might
    // cause on the other box.
    QSignalSpy fourthAxisClicks(Box("CBM4Achse"), &QAbstractButton::clicked);
    dialog->UpdateParamPageVisibility();  // all pages as the boxes say
    Click("CBMTangential");
    EXPECT_TRUE(Checked("CBM4Achse"));
    EXPECT_TRUE(TheMachineState().has4thAxis);
    EXPECT_TRUE(TabShown("TSMaschineAchse4"));
    EXPECT_TRUE(TabShown("TSTechnologieTangential"));
    EXPECT_EQ(dialog->Find<TVarEdit>("TanW1")->GetErgebnis().toDouble(), 30);
    EXPECT_TRUE(Checked("CBTangens"));
    EXPECT_TRUE(Checked("dreh360"));
    EXPECT_FALSE(Checked("aushebpupd"));
    EXPECT_TRUE(Checked("CBT2gerade"));
    EXPECT_FALSE(Checked("cbAutomatischerWechslerMitAchse4"));
    EXPECT_TRUE(AccessoriesChanged());
    EXPECT_TRUE(TheMachineSettings().On(Setting::Tangential));
    EXPECT_TRUE(TheMachineSettings().On(Setting::FourthAxis));
    EXPECT_EQ(fourthAxisClicks.count(), 0) << "a box checked from code never runs the accessory handler";
}

TEST_F(ParamAccessoriesTest, FourthAxisOffSwitchesOffTheTechnologiesThatNeedIt)
{
    for (const char* box : {"CBM4Achse", "CBMTangential", "CBMRundgravur", "CBM3D"})
        SetBox(box, true);
    dialog->UpdateParamPageVisibility();
    // The box is already on, so this click switches it off.
    Click("CBM4Achse");
    EXPECT_FALSE(TheMachineState().has4thAxis);
    EXPECT_FALSE(TabShown("TSMaschineAchse4"));
    for (const char* box : {"CBMTangential", "CBMRundgravur", "CBM3D"})
        EXPECT_FALSE(Checked(box)) << box;
    for (const char* page : {"TSTechnologieTangential", "TSTechnologieRundachse", "TSTechnologie3DDruck"})
        EXPECT_FALSE(TabShown(page)) << page;
    EXPECT_FALSE(Enabled("cbAutomatischerWechslerMitAchse4"));
}

TEST_F(ParamAccessoriesTest, TheChangerOnTheFourthAxisBringsMacrosAxisAndChanger)
{
    for (const char* box : {"CBMTangential", "CBMRundgravur", "CBM3D"})
        SetBox(box, true);
    dialog->UpdateParamPageVisibility();
    Click("cbAutomatischerWechslerMitAchse4");
    for (const char* box : {"CBMMakro", "CBM4Achse", "cbAutomatischerWechsler"})
        EXPECT_TRUE(Checked(box)) << box;
    // The changer claims the fourth axis, so the technologies that were checked for it are
    // dropped.
    for (const char* box : {"CBMTangential", "CBMRundgravur", "CBM3D"})
        EXPECT_FALSE(Checked(box)) << box;
    EXPECT_TRUE(TabShown("TSMakro"));
    EXPECT_TRUE(TabShown("TSWerkzeugWechsler"));
    EXPECT_FALSE(Hidden("gbWechslerMagazinPosition4"));
    EXPECT_FALSE(TabShown("TSTechnologieTangential"));
}

TEST_F(ParamAccessoriesTest, TechnologyBoxesFillTheirChoicesFromTheWorkingCopies)
{
    struct Case {
        const char* box;
        int param;
        int32_t working;
        const char* checked;
        const char* unchecked;
    };
    const Case cases[] = {
        {"CBMSchleifen", P_FARB3D, 3, "rbSchleifenGraustufenPWMInvertiert", "rbSchleifenGraustufenPWM"},
        {"CBMSchleifen", P_FARB3D, 2, "rbSchleifenGraustufenPWM", "rbSchleifenGraustufenPWMInvertiert"},
        {"CBMPlasma", P_ZHKENA, 9, "RBZHKKeine", "RBZHKAnalog"},
        {"CBMPlasma", P_ZHKENA, 3, "RBZHKAnalog", "RBZHKKeine"},
        {"CBMLaser", P_FARB3D, 0, "rbKeine", "rbLaserGraustufenPWM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box << " " << c.working);
        TearDown();
        SetUp();
        // The box first: a choice the operator makes writes its working copy.
        SetBox(c.unchecked, true);
        // The opposite button is checked at this point, so the expected result can only come from
        // the click reading this working copy.
        SetWorking(c.param, c.working);
        Click(c.box);
        EXPECT_TRUE(Checked(c.checked));
        EXPECT_FALSE(Checked(c.unchecked));
    }
}

TEST_F(ParamAccessoriesTest, InputMessagesDisableTheRowsOfSlotsWithoutAnInput)
{
    TheMachineMessageBoxes().inputMessagesEnabled = true;
    // Slots count from 0 and the controls from 1, so index 3 is the row of MEdit4. Its neighbours
    // MEdit3 and MEdit5 keep their inputs and must stay enabled.
    TheMachineMessageBoxes().machineMessages[3].input = 0;
    Click("CBMMeldung");
    EXPECT_TRUE(TabShown("TSMaschineMeldungen"));
    for (const char* name : {"Label224", "MEdit4", "MStop4", "MQuit4", "Image4", "Button38"})
        EXPECT_FALSE(Enabled(name)) << name;
    for (const char* name : {"Label223", "MEdit3", "Button37", "MEdit5"})
        EXPECT_TRUE(Enabled(name)) << name;
    Click("CBMMeldung");
    EXPECT_FALSE(TabShown("TSMaschineMeldungen"));
}

TEST_F(ParamAccessoriesTest, PilotLaserAndCameraExcludeEachOther)
{
    Click("cbKamera");
    EXPECT_FALSE(Hidden("gbMessOffsets"));
    Click("cbLaser");
    EXPECT_FALSE(Checked("cbKamera"));
    EXPECT_TRUE(Checked("cbLaser"));
    // Both devices use the offsets group, so it stays while one replaces the other and goes only
    // when the second is switched off too.
    EXPECT_FALSE(Hidden("gbMessOffsets"));
    Click("cbLaser");
    EXPECT_TRUE(Hidden("gbMessOffsets"));
}

TEST_F(ParamAccessoriesTest, OnlyARealToggleRunsTheAccessoryHandler)
{
    QWidget* box = Box("CBMLaenge");
    dialog->show();
    // Both levels of tabs are brought to the box's page, since a widget on a page that is not
    // showing cannot take the focus for the key press below.
    dialog->ParamFenster->setCurrentWidget(dialog->Control("TSMaschine"));
    dialog->Find<QTabWidget>("PCMaschine")->setCurrentWidget(dialog->Control("TSMaschineFunktionen"));
    // A Qt button reacts to the left mouse button only, so this must neither toggle the box nor
    // mark a change.
    QTest::mouseClick(box, Qt::RightButton);
    EXPECT_FALSE(Checked("CBMLaenge"));
    EXPECT_FALSE(AccessoriesChanged());
    box->setFocus();
    QTest::keyClick(box, Qt::Key_Space);
    EXPECT_TRUE(Checked("CBMLaenge"));
    EXPECT_TRUE(AccessoriesChanged());
    EXPECT_TRUE(TheMachineState().hasLengthSensor);
    EXPECT_TRUE(TabShown("TSWerkzeugLaengenKorrektur"));
    // Cleared so that a mark set by the next line would be noticed.
    ChangeSettings().Accessories(false);
    SetBox("CBMLaenge", false);  // from code
    EXPECT_FALSE(AccessoriesChanged());
    // Still true although the box is now off, which shows that the handler did not run.
    EXPECT_TRUE(TheMachineState().hasLengthSensor);
}

TEST_F(ParamAccessoriesTest, SmallSwitches)
{
    SetBox("GBFarbDreh", true);
    Click("rbKeine");
    EXPECT_TRUE(Checked("GBFarbAus"));
    EXPECT_FALSE(Checked("GBFarbDreh"));

    Click("cbUseGlobalBrakeAngle");
    EXPECT_TRUE(Hidden("gbBremswinkel"));
    EXPECT_TRUE(Enabled("vGlobalBrakeAngle"));
    Click("cbUseGlobalBrakeAngle");
    EXPECT_FALSE(Hidden("gbBremswinkel"));
    EXPECT_FALSE(Enabled("vGlobalBrakeAngle"));

    // A page number other than 2, so the jump made by the click can be told from no change.
    TheParamDialog().page = 20;
    SetBox("cbBasicSettings", true);
    EXPECT_EQ(TheParamDialog().page, 20);
    Click("cbBasicSettings");
    EXPECT_EQ(TheParamDialog().page, 2);
}

} // namespace

namespace {

// The active-function caption after an accessory click follows the dialog's
// boxes, not the committed parameters: OK has not been pressed yet.
TEST_F(ParamAccessoriesTest, TheCaptionAfterAnAccessoryClickFollowsTheDialog)
{
    ShippedTexts texts;
    // A starting text that is neither expected caption, so the final empty string proves that the
    // caption was really set.
    QString caption = QStringLiteral("unset");
    TheParamDialog().mainWindow.setItemCaption = [&](const char* name, const QString& text) {
        if (QLatin1String(name) == QLatin1String("sbActualFunction"))
            caption = text;
    };
    // The committed use is off, so a caption taken from the parameters could not name the function
    // expected below.
    ASSERT_EQ(ParamTable[P_UR].value, 0);
    SetBox("cbTechnologieRundachse", true);
    Click("CBMRundgravur");
    EXPECT_EQ(caption, GetText(3, 21));
    Click("CBMRundgravur");
    EXPECT_EQ(caption, QString());
}

} // namespace
