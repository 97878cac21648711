// The technology use boxes, the active-technology caption, the technology
// pages' rules and the grey levels, on the dialog built from its tables.
#include <QAbstractButton>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "TestHome.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "link/ControllerIdentity.h"
#include "link/MachineStatus.h"
#include "core/Settings.h"

namespace {

// Checks that clicks on the technology boxes, mode buttons, sliders and edits give the right
// caption, enabled controls and runtime flags. A test usually writes keys to the parameter table,
// fills the dialog from it, then acts on controls and reads the result. What the dialog tells the
// main window arrives in callbacks, which store it in the fixture's caption, visible and items
// members. The machine status and state objects are shared by all tests, so the flags used here
// are cleared both before and after each one.
class ParamTechnologyTest : public ParamDialogTest {
public:
    void Prepare() override
    {
        ResetFlags();
        // The callbacks capture the fixture itself, so they may only run while it exists. Captions
        // for other names are ignored; the write count lets a test show that no caption was sent
        // at all.
        TheParamDialog().mainWindow.setItemCaption = [this](const char* name, const QString& text) {
            if (QLatin1String(name) == QLatin1String("sbActualFunction")) {
                caption = text;
                ++captionWrites;
            }
        };
        TheParamDialog().mainWindow.setItemVisible = [this](const char* name, bool on) {
            if (QLatin1String(name) == QLatin1String("sbActualFunction"))
                visible = on;
        };
        // Keeps the last state reported for each name. A name not reported has no entry, so tests
        // expecting false read it with a default of true and fail if the report is missing.
        TheParamDialog().mainWindow.setItemEnabled = [this](const char* name, bool on) { items[QString::fromLatin1(name)] = on; };
    }
    void TearDown() override
    {
        // The base tears down first, so the flags end up cleared whatever the base does to them.
        ParamDialogTest::TearDown();
        ResetFlags();
    }
    static void ResetFlags()
    {
        // The flags are spread over two shared objects; a technology added to one of them needs
        // its flag cleared here too, or its state leaks into the next test.
        LinkMachineStatus().techRotaryOn = TheMachineState().techTangentialOn = TheMachineState().techDosingOn = LinkMachineStatus().techPlasmaOn = false;
        LinkMachineStatus().torchHeightControlOn = false;
        LinkMachineStatus().hasProbeInput = false;
    }
    void SetAll(std::initializer_list<const char*> keys)
    {
        for (const char* key : keys)
            Set(key, 1);
    }
    QAbstractButton* Box(const char* name) const { return dialog->Find<QAbstractButton>(name); }
    bool Checked(const char* name) const { return Box(name)->isChecked(); }
    bool Enabled(const char* name) const { return dialog->Control(name)->isEnabled(); }
    // Goes through SetAndFire because the tests depend on the box's click handling running, not
    // just on the check mark changing.
    void Check(const char* name, bool on) { SetAndFire::SetChecked(Box(name), on); }
    // Reads the edit's InitialWert as a whole number, not the text on display.
    int Stored(const char* edit) const { return dialog->Find<TVarEdit>(edit)->InitialWert().toInt(); }
    int Position(const char* bar) const { return dialog->Find<QSlider>(bar)->value(); }

    ShippedTexts texts;
    // Differs from every expected caption, the empty one included, so the case with nothing active
    // fails unless an empty caption is really written. In the same way visible starts as true, so
    // the hiding must be reported.
    QString caption = QStringLiteral("unset");
    int captionWrites = 0;
    bool visible = true;
    QHash<QString, bool> items;
};

// These are functions because the texts are read at the call. A namespace constant would be
// initialised before any fixture, and so before its texts member, exists.
const QString Rotary() { return GetText(3, 21); }
const QString Dosing() { return GetText(4, 106); }
const QString Laser() { return GetText(1, 116); }

// Rotary may stand beside laser or dosing, but dosing pushes the laser out: with all three set the
// caption is rotary and dosing, and with dosing and laser only, the laser box ends up unchecked.
// An empty caption goes with a hidden button.
TEST_F(ParamTechnologyTest, TheCaptionNamesTheActiveTechnologiesFromTheCommittedParameters)
{
    struct Case {
        const char* what;
        std::initializer_list<const char*> set;
        const char* uncheckAfterFill;  // a use box the operator unchecked, or null
        QString caption;
        std::initializer_list<const char*> checked;
        std::initializer_list<const char*> unchecked;
    };
    const Case cases[] = {
        {"nothing active", {}, nullptr, QString(), {}, {}},
        {"rotary and laser", {"UR", "MCR", "UL", "MCL"}, nullptr, Rotary() + '/' + Laser(),
         {"cbTechnologieRundachse", "cbTechnologieLaser"}, {}},
        {"rotary, dosing and laser", {"UR", "MCR", "UD", "MCD", "UL", "MCL"}, nullptr, Rotary() + '/' + Dosing(),
         {"cbTechnologieRundachse", "cbTechnologieDosieren"}, {}},
        {"dosing and laser without rotary", {"UD", "MCD", "UL", "MCL"}, nullptr, Dosing(), {"cbTechnologieDosieren"},
         {"cbTechnologieLaser"}},
        {"grinding unchecked, digitizer present", {"US", "MCS", "MDG"}, "cbTechnologieSchleifen", QStringLiteral("DIG"),
         {"cbTechnologieDigitalisieren"}, {"cbTechnologieSchleifen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the reset the keys of earlier rows would stay set; UR from the second row, for
        // example, would spoil the row without rotary.
        ResetParamTable();
        for (const char* key : c.set)
            Set(key, 1);
        dialog->FillParamDialog();
        // Has to follow the fill, which sets the boxes from the parameters and would check this
        // one again.
        if (c.uncheckAfterFill)
            Check(c.uncheckAfterFill, false);
        dialog->UpdateTechnologyButton();
        EXPECT_EQ(caption, c.caption);
        EXPECT_EQ(visible, !c.caption.isEmpty());
        for (const char* box : c.checked)
            EXPECT_TRUE(Checked(box)) << box;
        for (const char* box : c.unchecked)
            EXPECT_FALSE(Checked(box)) << box;
    }
}

// Runs the two update functions on the same state, rotary and laser both checked. The plain update
// clears the rotary box, the one after a load leaves it, and the laser stays checked in both.
TEST_F(ParamTechnologyTest, AfterALoadTheLaserLeavesRotaryAndTangentialBoxesAlone)
{
    // UR is left out, so the rotary box is checked by hand rather than by its use parameter.
    SetAll({"UL", "MCL", "MCR"});
    dialog->FillParamDialog();
    Check("cbTechnologieRundachse", true);
    for (bool afterLoad : {false, true}) {
        SCOPED_TRACE(afterLoad);
        // The first pass ends with the rotary box cleared, so both boxes are checked again to give
        // the second pass the same start.
        Check("cbTechnologieRundachse", true);
        Check("cbTechnologieLaser", true);
        if (afterLoad)
            UpdateTechnologyButtonAfterLoad(dialog.get());
        else
            UpdateTechnologyButton(dialog.get());
        // The loop variable is also the expected value: false after the plain update, true after
        // the one for a load.
        EXPECT_EQ(Checked("cbTechnologieRundachse"), afterLoad);
        EXPECT_TRUE(Checked("cbTechnologieLaser"));
    }
}

TEST_F(ParamTechnologyTest, CheckingDosingSwitchesTheLaserOffAndSetsTheRuntimeFlags)
{
    SetAll({"UL", "MCL", "MCD", "MCR"});
    dialog->FillParamDialog();
    // The fill has already checked the laser through UL and MCL. Going off and on again makes a
    // real change, so the laser's own handling has run before dosing is clicked.
    Check("cbTechnologieLaser", false);
    Check("cbTechnologieLaser", true);
    // The laser controls must be open at this point, otherwise the later checks that dosing closes
    // them would prove nothing.
    ASSERT_TRUE(Enabled("vFocusZHoehe"));
    ASSERT_TRUE(items.value("Lasertest1"));
    // Raised by hand so that their clearing by the dosing click can be seen.
    LinkMachineStatus().techRotaryOn = TheMachineState().techTangentialOn = true;

    Check("cbTechnologieDosieren", true);
    EXPECT_FALSE(Checked("cbTechnologieLaser"));
    EXPECT_FALSE(Enabled("vFocusZHoehe"));
    EXPECT_FALSE(Enabled("rbLaserGraustufenPWM"));
    // The default of true makes the check fail if the dialog reports nothing for the name.
    EXPECT_FALSE(items.value("Lasertest1", true));
    EXPECT_FALSE(items.value("Laserschneidtest1", true));
    EXPECT_TRUE(TheMachineState().techDosingOn);
    EXPECT_FALSE(LinkMachineStatus().techRotaryOn);
    EXPECT_FALSE(TheMachineState().techTangentialOn);
    EXPECT_TRUE(Enabled("dosvorlauf"));
    EXPECT_EQ(caption, Dosing());

    // Rotary beside dosing: both boxes stay, the dosing flag drops.
    Check("cbTechnologieRundachse", true);
    EXPECT_TRUE(Checked("cbTechnologieDosieren"));
    EXPECT_TRUE(LinkMachineStatus().techRotaryOn);
    // The box and the runtime flag part here: dosing stays checked and named in the caption while
    // techDosingOn is false. Code that needs the operator's choice must not read it from the flag.
    EXPECT_FALSE(TheMachineState().techDosingOn);
    EXPECT_EQ(caption, Rotary() + '/' + Dosing());
    EXPECT_TRUE(visible);
}

// A group is disabled only when the click really switches its technology off. In the last row
// grinding is already off, so the laser leaves the grinding shading buttons enabled.
TEST_F(ParamTechnologyTest, SwitchingOnDisablesTheGroupsOfWhatItSwitchesOff)
{
    struct Case {
        const char* what;
        bool grindingOn;
        const char* clicked;
        bool grindingShadingEnabled;
    };
    const Case cases[] = {
        {"digitizing over grinding", true, "cbTechnologieDigitalisieren", false},
        {"laser over grinding", true, "cbTechnologieLaser", false},
        {"laser alone", false, "cbTechnologieLaser", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetParamTable();
        SetAll({"MCS", "MCL", "MDG"});
        dialog->FillParamDialog();
        // Laser and digitizer are cleared first, so the click below is a real change from off to
        // on. The second row leaves the shading buttons disabled and the third expects them
        // enabled, so the steps from the reset to here must also open them again.
        Check("cbTechnologieLaser", false);
        Check("cbTechnologieDigitalisieren", false);
        Check("cbTechnologieSchleifen", c.grindingOn);
        Check(c.clicked, true);
        // Holds in all rows: grinding was either switched off by the click or not on to begin
        // with.
        EXPECT_FALSE(Checked("cbTechnologieSchleifen"));
        EXPECT_EQ(Enabled("rbSchleifenGraustufenPWM"), c.grindingShadingEnabled);
        EXPECT_EQ(Enabled("rbSchleifenGraustufenPWMInvertiert"), c.grindingShadingEnabled);
    }
}

TEST_F(ParamTechnologyTest, AClickWhileFillingChangesNothing)
{
    SetAll({"MCD", "MCL", "UL"});
    dialog->FillParamDialog();
    // Taken after the fill, so the test compares with the state found and doesn't assume which one
    // it is.
    const bool focusEnabled = Enabled("vFocusZHoehe");
    // Writes made before this point must not count; only those caused by the guarded click matter.
    captionWrites = 0;
    LinkMachineStatus().techRotaryOn = true;
    // Imitates a click arriving in the middle of a fill. Without the guard, checking dosing would
    // switch the laser off, clear the rotary flag and write a caption, as the dosing test shows.
    dialog->Filling = true;
    Check("cbTechnologieDosieren", true);
    dialog->Filling = false;
    EXPECT_TRUE(Checked("cbTechnologieLaser"));
    EXPECT_TRUE(LinkMachineStatus().techRotaryOn);
    EXPECT_FALSE(TheMachineState().techDosingOn);
    EXPECT_EQ(Enabled("vFocusZHoehe"), focusEnabled);
    EXPECT_EQ(captionWrites, 0);
}

// Each row picks a mode and asks for the sensor, then compares the resulting groups. The sensor
// survives only with analog mode, plasma on and a probe input; keypad mode without a probe loses
// it, and analog with plasma off behaves like no mode at all.
TEST_F(ParamTechnologyTest, TheTorchHeightModeOpensItsSettings)
{
    struct Case {
        const char* what;
        bool plasmaBox;
        // The runtime flag, separate from the plasma box: in the second row the box is checked but
        // the flag is off, and the flag decides.
        bool plasmaOn;
        const char* mode;
        bool probe;
        bool sensorWanted;
        bool torchOn;
        bool sensorBox;      // CBZHKOSEna checked and enabled
        bool keypadGroup;    // GBZHKTE
        bool analogGroup;    // GBZHKAnalog
        bool surfaceGroup;   // VEZHKOSMess
    };
    const Case cases[] = {
        {"keypad without probe", true, true, "RBZHKTast", false, true, true, false, true, false, false},
        {"analog with plasma off acts as none", true, false, "RBZHKAnalog", true, true, false, false, false, false, false},
        {"analog with sensor and probe", true, true, "RBZHKAnalog", true, true, true, true, false, true, true},
        {"none", true, true, "RBZHKKeine", true, true, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetParamTable();
        SetAll({"MCP", "UP"});
        dialog->FillParamDialog();
        ASSERT_EQ(Checked("cbTechnologiePlasma"), c.plasmaBox);
        // The status is set after the fill, so nothing done while filling can change what the row
        // asks for.
        LinkMachineStatus().techPlasmaOn = c.plasmaOn;
        LinkMachineStatus().hasProbeInput = c.probe;
        // Starts as the opposite of the expected value, so the handler has to write the flag in
        // every row to pass.
        LinkMachineStatus().torchHeightControlOn = !c.torchOn;
        Check(c.mode, true);
        // The row before may have left this box disabled and unchecked. Opening and ticking it
        // again means that a cleared box is the handler's work.
        Box("CBZHKOSEna")->setEnabled(true);
        Check("CBZHKOSEna", c.sensorWanted);
        // One handler serves all the modes: it is called here whichever mode button is checked and
        // works out the state from the controls and the status.
        dialog->RBZHKKeineClick();
        EXPECT_EQ(LinkMachineStatus().torchHeightControlOn, c.torchOn);
        EXPECT_EQ(Checked("CBZHKOSEna"), c.sensorBox);
        EXPECT_EQ(Enabled("CBZHKOSEna"), c.sensorBox);
        EXPECT_EQ(Enabled("GBZHKTE"), c.keypadGroup);
        EXPECT_EQ(Enabled("olzkorr"), c.keypadGroup);
        EXPECT_EQ(Enabled("GBZHKAnalog"), c.analogGroup);
        EXPECT_EQ(Enabled("VEZHKAEOff"), c.analogGroup);
        EXPECT_EQ(Enabled("VEZHKOSMess"), c.surfaceGroup);
        EXPECT_TRUE(Enabled(c.mode)) << "the mode buttons keep their state";
    }
}

TEST_F(ParamTechnologyTest, WithoutThePlasmaBoxTheWholePageIsDisabled)
{
    SetAll({"MCP", "UP"});
    dialog->FillParamDialog();
    LinkMachineStatus().techPlasmaOn = true;
    Check("RBZHKTast", true);
    // Shows that the page is open, so the disabled controls below are an effect of unchecking the
    // box.
    ASSERT_TRUE(Enabled("olzkorr"));
    LinkMachineStatus().torchHeightControlOn = true;
    Check("cbTechnologiePlasma", false);
    for (const char* name : {"RBZHKKeine", "RBZHKTast", "GroupBox68", "olzkorr", "GBZHKOS", "CBZHKOSEna", "Label250"})
        EXPECT_FALSE(Enabled(name)) << name;
    // Unchecking plasma clears only the plasma flag. Torch height control keeps its flag, so the
    // two have to be read separately.
    EXPECT_TRUE(LinkMachineStatus().torchHeightControlOn);
    EXPECT_FALSE(LinkMachineStatus().techPlasmaOn);
}

// The laser pair, the grinding pair and the display pair are one choice shown three times. The
// rows alternate between inverted and normal, so from the second row on each click must turn all
// three pairs round.
TEST_F(ParamTechnologyTest, TheShadingButtonsMirrorTheDisplayChoice)
{
    struct Case {
        const char* clicked;
        bool inverted;
    };
    const Case cases[] = {
        {"rbLaserGraustufenPWMInvertiert", true},
        {"rbLaserGraustufenPWM", false},
        {"rbSchleifenGraustufenPWMInvertiert", true},
        {"rbSchleifenGraustufenPWM", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clicked);
        Check(c.clicked, true);
        EXPECT_EQ(Checked("GBFarbDrehNeg"), c.inverted);
        EXPECT_EQ(Checked("GBFarbDreh"), !c.inverted);
        EXPECT_EQ(Checked("rbLaserGraustufenPWMInvertiert"), c.inverted);
        EXPECT_EQ(Checked("rbSchleifenGraustufenPWMInvertiert"), c.inverted);
        EXPECT_EQ(Checked("rbLaserGraustufenPWM"), !c.inverted);
        EXPECT_EQ(Checked("rbSchleifenGraustufenPWM"), !c.inverted);
    }
}

TEST_F(ParamTechnologyTest, ThePagesSetTheirNumberAndStateWhenShown)
{
    SetAll({"MCL", "MCS"});
    dialog->FillParamDialog();
    auto* inputs = dialog->Find<QTableWidget>("VLEEingang");
    // The captions read rows 23 and 32, counted from zero, so the table needs at least 33 rows.
    // The table widget takes ownership of the items set below.
    inputs->setRowCount(40);
    for (int row = 0; row < 40; ++row) {
        inputs->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Signal %1").arg(row)));
        inputs->setItem(row, 1, new QTableWidgetItem(QStringLiteral("n/a")));
    }
    dialog->TSTechnologiePlasmaShow(nullptr);
    EXPECT_EQ(TheParamDialog().page, 16);
    // The label joins the two columns of its row with an equals sign.
    EXPECT_EQ(dialog->Find<QLabel>("lTasterText")->text(), "Signal 23=n/a");
    EXPECT_EQ(dialog->Find<QLabel>("lArcGoodText")->text(), "Signal 32=n/a");

    // The laser page without its box: the bars keep their state, the edits
    // still follow the bars.
    Check("cbTechnologieLaser", false);
    dialog->Control("tbGrau")->setEnabled(true);
    // With signals blocked the bar moves without its rule running, so the edit can only catch up
    // when the page is shown.
    dialog->Find<QSlider>("tbGrau")->blockSignals(true);
    dialog->Find<QSlider>("tbGrau")->setValue(37);
    dialog->Find<QSlider>("tbGrau")->blockSignals(false);
    dialog->TSTechnologieLaserShow(nullptr);
    EXPECT_EQ(TheParamDialog().page, 35);
    EXPECT_TRUE(Enabled("tbGrau"));
    EXPECT_FALSE(Enabled("vGrau"));
    EXPECT_FALSE(Enabled("cbGrauStufen"));
    // The level is 100 minus the bar position: 100 - 37 = 63. The edit follows although it is
    // disabled.
    EXPECT_EQ(Stored("vGrau"), 63);

    Check("cbTechnologieSchleifen", true);
    dialog->TSTechnologieSchleifenShow(nullptr);
    EXPECT_EQ(TheParamDialog().page, 36);
    EXPECT_TRUE(Enabled("rbSchleifenGraustufenPWM"));
}

// Bars run against the levels, position = 100 - level, and white <= grey <= black must hold within
// the limits 10 and 90. Moving white to 40 asks for 60, which is over grey at 50, so it stops at
// 50. Position 95 asks for 5 and is raised to 10, which puts the bar at 90.
TEST_F(ParamTechnologyTest, TheGreyLevelBarsKeepTheLevelsInOrder)
{
    struct Case {
        const char* what;
        int white, grey, black;  // stored before the move
        const char* bar;
        int position;
        const char* edit;
        int shown;
        int barAfter;
    };
    const Case cases[] = {
        {"white up to grey", 30, 50, 80, "tbWeiss", 40, "vWeiss", 50, 50},
        {"white below the lowest", 30, 50, 80, "tbWeiss", 95, "vWeiss", 10, 90},
        {"white equal to grey", 50, 50, 80, "tbWeiss", 30, "vWeiss", 49, 51},
        {"grey above black", 30, 50, 80, "tbGrau", 10, "vGrau", 80, 20},
        {"black above the highest", 30, 50, 80, "tbSchwarz", 0, "vSchwarz", 90, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetParamTable();
        Set("LASERB0", 30);
        Set("LASERB50", 50);
        Set("LASERB100", 80);
        Set("LASERMINPWM", 10);
        Set("LASERMAXPWM", 90);
        dialog->FillParamDialog();
        ASSERT_EQ(Stored("vWeiss"), 30);
        ASSERT_EQ(Position("tbWeiss"), 70);
        ASSERT_EQ(Stored("vSchwarz"), 80);
        // The row's own levels replace those from the fill before the bar moves, because the rule
        // depends on what is stored at that moment.
        SetAndFire::SetValue(dialog->Find<TVarEdit>("vWeiss"), c.white);
        SetAndFire::SetValue(dialog->Find<TVarEdit>("vGrau"), c.grey);
        SetAndFire::SetValue(dialog->Find<TVarEdit>("vSchwarz"), c.black);
        SetAndFire::SetPosition(dialog->Find<QSlider>(c.bar), c.position);
        EXPECT_EQ(Stored(c.edit), c.shown);
        EXPECT_EQ(Position(c.bar), c.barAfter);
        // The flag must be down again after each move, also when the rule has corrected the bar.
        EXPECT_FALSE(dialog->GreyBarsUpdating);
    }
}

// The operator's own hands on the laser page: keys on a bar, typing into an
// edit and leaving it. Typing moves no bar; leaving the edit moves its bar,
// whose rule then settles the order against the levels stored before.
TEST_F(ParamTechnologyTest, KeysOnTheGreyLevelsKeepTheLevelsInOrder)
{
    struct Case {
        const char* what;
        const char* control;  // the bar keyed or the edit typed into
        Qt::Key key;          // on the bar; Qt::Key_unknown: "60" typed and left
        const char* edit;
        int shown;
        const char* bar;
        int barAfter;
    };
    // Home takes a slider to its minimum, which is the highest level: white is then held at grey,
    // 50, and black at the limit, 90. The typed 60 ends at 49, one below grey, and not at 50 as
    // the bar move does.
    const Case cases[] = {
        {"white bar to the top", "tbWeiss", Qt::Key_Home, "vWeiss", 50, "tbWeiss", 50},
        {"white bar to the bottom", "tbWeiss", Qt::Key_End, "vWeiss", 10, "tbWeiss", 90},
        {"black bar to the top", "tbSchwarz", Qt::Key_Home, "vSchwarz", 90, "tbSchwarz", 10},
        {"white typed above grey", "vWeiss", Qt::Key_unknown, "vWeiss", 49, "tbWeiss", 51},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The framework has set up once before the first row and tears down once after the last,
        // so the pair inside the loop must stay in this order to remain balanced.
        TearDown();
        SetUp();
        for (auto [key, value] : {std::pair{"LASERB0", 30}, {"LASERB50", 50}, {"LASERB100", 80}, {"LASERMINPWM", 10},
                                  {"LASERMAXPWM", 90}, {"MCL", 1}, {"UL", 1}, {"LASERUGRAY", 1}})
            Set(key, value);
        dialog->FillParamDialog();
        dialog->UpdateParamPageVisibility();
        dialog->show();
        // Both the outer and the inner tab must be current, since Qt gives keyboard focus only to
        // a visible widget.
        dialog->ParamFenster->setCurrentWidget(dialog->Control("TSTechnologie"));
        dialog->Find<QTabWidget>("PCTechnologie")->setCurrentWidget(dialog->Control("TSTechnologieLaser"));
        dialog->activateWindow();
        // Focus also needs an active window; without one the key steps would fail for reasons that
        // have nothing to do with the levels.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        ASSERT_TRUE(Enabled(c.control));
        ASSERT_EQ(Position("tbWeiss"), 70);
        if (c.key != Qt::Key_unknown) {
            QTest::keyClick(dialog->Control(c.control), c.key);
        } else {
            QWidget* edit = dialog->Control(c.control);
            edit->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), edit);
            QTest::keyClicks(edit, QStringLiteral("60"));
            // Underscores are unfilled places in the edit's text and are dropped before comparing.
            EXPECT_EQ(dialog->Find<TVarEdit>(c.control)->text().remove('_'), QStringLiteral("60")) << "no sign";
            EXPECT_EQ(Position(c.bar), 70) << "typing moves no bar";
            dialog->Control("vGrau")->setFocus();  // the operator leaves the edit
        }
        EXPECT_EQ(Stored(c.edit), c.shown);
        EXPECT_EQ(Position(c.bar), c.barAfter);
        EXPECT_FALSE(dialog->GreyBarsUpdating);
    }
}

TEST_F(ParamTechnologyTest, TheGreyLevelSwitchOpensAllThirteenControls)
{
    static const char* const kControls[] = {"gbGrauStufen", "Label130", "Label135", "Label142", "lProzentWeiss",
                                            "lProzentGrau", "lProzentSchwarz", "vWeiss", "vGrau", "vSchwarz",
                                            "tbWeiss", "tbGrau", "tbSchwarz"};
    // On comes before off, so each control has to be seen in both states.
    for (bool on : {true, false}) {
        Check("cbGrauStufen", on);
        for (const char* name : kControls)
            EXPECT_EQ(Enabled(name), on) << name;
    }
    // Clears the pending mark first, so the one seen after typing into the speed edit comes from
    // that input. It is cleared again at the end because the settings outlast this test.
    ChangeSettings().Resend(Resend::Speeds, false);
    dialog->Find<TVarEdit>("vAbtastSpeedX")->insert(QStringLiteral("1"));
    EXPECT_EQ(ResendPending(Resend::Speeds), 1);
    ChangeSettings().Resend(Resend::Speeds, false);
}

} // namespace
