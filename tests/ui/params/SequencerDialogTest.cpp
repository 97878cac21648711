// What the start-up check and the configuration download decide about the
// machine's choices: held by the machine settings whether or not a window shows
// them, and shown by the parameter dialog whenever it is built.
#include <QCheckBox>
#include <QComboBox>
#include <QTabWidget>

#include "SequencerFixture.h"
#include "core/MachineSettings.h"
#include "ui/params/PagesDlg.h"
#include "link/MachineStatus.h"
#include "core/Settings.h"

namespace {

// A controller without changer and macros, with a fourth axis and its
// reference switch, of the family that talks over its own interface.
FakeController ControllerWithoutChangerAndMacros()
{
    FakeController fake;
    // Answers are looked up by the query text. For the settings the reply repeats the number and
    // adds 0 or 1: 495 is the tool changer, 492 the macros and 489 the fourth axis, the same
    // numbers the download writes with #C.
    fake.answers["@V1"] = "@V1.80/63X";
    fake.answers["&C495"] = "&C495,0";
    fake.answers["&C492"] = "&C492,0";
    fake.answers["&C489"] = "&C489,1";
    // Input 238 is reported with a port, 378h, and bit 6. Having a port is what makes the
    // reference switch count as present.
    fake.answers["&I238"] = "&I238,378h,6,0";
    return fake;
}

} // namespace

// Runs the start-up check or the parameter download against a scripted controller and compares the
// settings model with the dialog. Tests build the dialog before or after that run, or not at all,
// because the settings must hold the result either way and a dialog built later has to pick it up
// from them.
class SequencerDialogTest : public SequencerTest {
protected:
    void BuildDialog() { dialog = std::make_unique<TPagesDlg>(); }
    // Finds a child by object name and by type. A name that isn't there, or one with another type,
    // records a failure and returns null, but the test itself runs on with that pointer.
    template <typename T = QWidget>
    T* Control(const char* name)
    {
        T* c = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    // Takes the first tab widget found in the dialog, so the page must belong to that one; indexOf
    // gives -1 for a page it doesn't hold.
    bool TabVisible(const char* page)
    {
        auto* tabs = dialog->findChild<QTabWidget*>();
        return tabs->isTabVisible(tabs->indexOf(Control(page)));
    }
    // Loads the script before asking for the reconnect, so the answers are there when the first
    // query goes out. The check counts as finished once the command mode has left the mode stack.
    void RunCheck()
    {
        UseScript(fake);
        RequestReconnect();
        ASSERT_TRUE(RunUntil([] { return !ModeOnStack(MODE_COMMANDS); }));
    }
    // What the dialog shows after the check against ControllerWithoutChangerAndMacros.
    void ExpectDialogShowsTheCheck()
    {
        EXPECT_EQ(Control<QComboBox>("werkwech")->count(), 4) << "the changer's choice is withdrawn";
        EXPECT_FALSE(Control<QCheckBox>("cbAutomatischerWechsler")->isChecked());
        EXPECT_FALSE(Control<QCheckBox>("CBMMakro")->isChecked());
        EXPECT_FALSE(TabVisible("TSMakro"));
        EXPECT_TRUE(Control<QCheckBox>("CBM4Achse")->isChecked());
        EXPECT_TRUE(Control("x4refricht")->isEnabled());
        EXPECT_FALSE(Control("lComSchnittstelle")->isEnabled()) << "family 4 talks over its own interface";
    }
    // A read-only reference to the live global model, so it shows changes without being fetched
    // again. Tests that write go through TheMachineSettings().
    const MachineSettings& settings = TheMachineSettings();
    std::unique_ptr<TPagesDlg> dialog;
    FakeController fake = ControllerWithoutChangerAndMacros();
};

TEST_F(SequencerDialogTest, AControllerWithoutChangerAndMacrosTakesThemOutOfTheDialog)
{
    // Here the dialog already stands when the check runs, so the check has to change controls that
    // are on show. The next test takes the opposite order.
    BuildDialog();
    RunCheck();
    ExpectDialogShowsTheCheck();
    EXPECT_FALSE(TheMachineState().macrosEnabled);
    EXPECT_TRUE(TheMachineState().has4thAxisReference);
}

TEST_F(SequencerDialogTest, TheCheckLandsInTheSettingsWithoutADialogAndADialogBuiltLaterShowsIt)
{
    RunCheck();
    EXPECT_FALSE(settings.Shown(Setting::ChangerToolChoice));
    EXPECT_FALSE(settings.On(Setting::ToolChanger));
    EXPECT_FALSE(settings.On(Setting::Macros));
    EXPECT_FALSE(settings.Shown(Setting::MacroPage));
    EXPECT_FALSE(settings.Shown(Setting::MacroCommand));
    EXPECT_TRUE(settings.On(Setting::FourthAxis));
    EXPECT_TRUE(settings.Enabled(Setting::FourthAxisReference));
    EXPECT_FALSE(settings.Enabled(Setting::OwnInterfacePorts));
    EXPECT_TRUE(settings.Enabled(Setting::HomingCommand)) << "the reference switch on input 238";

    BuildDialog();
    ExpectDialogShowsTheCheck();
}

TEST_F(SequencerDialogTest, TheDialogsChoicesGoIntoTheDownload)
{
    BuildDialog();
    // No check runs in this test, so the link state, controller family and firmware version that
    // it would have found are set by hand.
    TheConnectionStatus().linkOffline = false;
    TheMachineState().controllerFamily = 4;
    LinkMachineStatus().controllerFirmwareVersion = 18063;
    for (const char* box : {"CBMMakro", "CBMDigitalisieren", "cbAutomatischerWechsler", "cbAutomatischerWechslerMitAchse4"})
        Control<QCheckBox>(box)->setChecked(true);  // as the operator clicks them
    EXPECT_TRUE(settings.On(Setting::Macros));
    // Comes between the choice and the synchronisation in each download test here, to report the
    // accessory settings as changed.
    ChangeSettings().Accessories();
    UseScript(fake);
    ASSERT_TRUE(RunRequest(CMD_PARAMETER_SYNC));
    const QStringList sent = Sent();
    EXPECT_TRUE(sent.contains("#C492,1"));
    // The position matters as well as the presence: #C35,7 must follow directly after the
    // digitizing record. value() gives an empty string past the end, so a record in last place
    // fails the comparison without a crash.
    const int digitizing = sent.indexOf("#C486,1");
    ASSERT_GE(digitizing, 0);
    EXPECT_EQ(sent.value(digitizing + 1), "#C35,7");
    EXPECT_TRUE(sent.contains("#C495,1")) << "the changer on the fourth axis is for family 0 only";
}

// Without a dialog the download sends what the settings hold, where a missing
// control used to read as off.
TEST_F(SequencerDialogTest, TheDownloadSendsTheSettingsWithNoDialogBuilt)
{
    // Pairs a setting with the record expected for its on state and for its off state.
    struct Case {
        Setting setting;
        const char* on;
        const char* off;
    };
    const Case cases[] = {
        {Setting::Tangential, "#C497,1", "#C497,0"},   {Setting::DoubleHead, "#C487,1", "#C487,0"},
        {Setting::LengthSensor, "#C490,1", "#C490,0"}, {Setting::Probe, "#C491,1", "#C491,0"},
        {Setting::FourthAxis, "#C489,1", "#C489,0"},   {Setting::ToolChanger, "#C495,1", "#C495,0"},
        {Setting::Plasma, "#C483,1", "#C483,0"},
    };
    TheConnectionStatus().linkOffline = false;
    TheMachineState().controllerFamily = 4;
    LinkMachineStatus().controllerFirmwareVersion = 18063;
    UseScript(fake);
    for (const Case& c : cases) {
        // On comes before off, so the off record follows a real change from 1 to 0.
        for (bool on : {true, false}) {
            TheMachineSettings().SetOn(c.setting, on);
            ChangeSettings().Accessories();
            // The script keeps lines from earlier passes. Counting them first and taking the rest
            // afterwards stops an old record from meeting this pass's expectation.
            const qsizetype before = Sent().size();
            ASSERT_TRUE(RunRequest(CMD_PARAMETER_SYNC));
            const QStringList sent = Sent().mid(before);
            EXPECT_TRUE(sent.contains(on ? c.on : c.off)) << c.on << " on=" << on;
        }
    }
}

TEST_F(SequencerDialogTest, AnUnassignedProbeInputTakesTheProbeChoicesAway)
{
    // Both choices start on, so their loss below can come from nothing but the synchronisation.
    TheMachineSettings().SetOn(Setting::Probe, true);
    TheMachineSettings().SetOn(Setting::ProbePlate, true);
    TheConnectionStatus().linkOffline = false;
    TheMachineState().controllerFamily = 4;
    LinkMachineStatus().controllerFirmwareVersion = 18063;
    TheSignalTables().inputs[0].number = 221;  // the probe input, now without a port
    // Marks the input as changed, so that the synchronisation treats it as a fresh assignment.
    TheSignalTables().inputs[0].changed = 1;
    ChangeSettings().Accessories();
    UseScript(fake);
    ASSERT_TRUE(RunRequest(CMD_PARAMETER_SYNC));
    EXPECT_FALSE(settings.On(Setting::Probe));
    EXPECT_FALSE(settings.Enabled(Setting::ProbePlate));
    // Built after the download, so its controls can know the outcome from the settings alone.
    BuildDialog();
    EXPECT_FALSE(Control<QCheckBox>("CBMTaster")->isChecked());
    EXPECT_FALSE(Control("cbAbtastPlatte")->isEnabled());
}
