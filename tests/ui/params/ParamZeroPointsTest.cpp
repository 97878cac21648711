// One zero point or six work offsets, applying the selected offset while its
// edits change, and the work-area limits.
#include <QAbstractButton>
#include <QComboBox>
#include <QFile>
#include <QTabWidget>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "TestHome.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "FakeViews.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/WorkOffsets.h"
#include "FakeViews.h"

namespace {

// Drives the zero-point and work-area controls of the parameter dialog and compares the results in
// the parameter table, the dialog's controls and the main-window item states. Prepare points
// global window and view entries at lambdas that use this fixture, and TearDown drops the view
// entries before the base class ends. The tests put the globals in place, fill the dialog and then
// change a control through SetAndFire so that its handlers run. Work offsets count from 0 in the
// code, so selected offset 2 is G56 and its edits are named vNull3.
class ParamZeroPointsTest : public ParamDialogTest {
public:
    void Prepare() override
    {
        TheWorkOffsets().selectedZeroPoint = 0;
        // Remembers the global flag, since a test may overwrite it and TearDown has to put back
        // what was there.
        wasShown = TheParamDialog().shown;
        TheParamDialog().mainWindow.setItemCaption = [this](const char* name, const QString& text) { items[name] = text; };
        TheParamDialog().mainWindow.setItemVisible = [this](const char* name, bool on) { visible[name] = on; };
        TheParamDialog().mainWindow.setItemEnabled = [this](const char* name, bool on) { enabled[name] = on; };
        ProtocolStart(home.file("KORVANT.PRO"), "1.0");
        // Core reaches the dialog's work-offset edits as the program's views carry it.
        TestViews().on.CopyWorkOffsetEditsToZeroEdits = [this](int n) {
            // Without a dialog the call is dropped, because the entry can be reached while no
            // dialog exists.
            if (dialog)
                dialog->CopyWorkOffsetEditsToZeroEdits(n);
        };
        TestViews().on.ShowWorkOffsetInDialog = [this](int n, double x, double y, double z, double u) {
            // The four loose values become one array in the order X, Y, Z, fourth axis, which is
            // the form the dialog's method takes.
            const double mm[4] = {x, y, z, u};
            if (dialog)
                dialog->ShowWorkOffsetInDialog(n, mm);
        };
    }
    void TearDown() override
    {
        // These entries hold this fixture and use its dialog, so they go before the base tear-down
        // runs.
        TestViews().on = FakeViews::Entries();
        ParamDialogTest::TearDown();
        TheParamDialog().shown = wasShown;
        TheWorkOffsets().selectedZeroPoint = 0;
        ProtocolStart(QString(), QString());
    }
    // Flushes before reading, because lines still held back by the protocol would be absent from
    // the file. A log that can't be opened reads as an empty string, so a contains() check on it
    // fails.
    QString Log()
    {
        ProtocolFlush();
        QFile log(home.file("KORVANT.PRO"));
        return log.open(QIODevice::ReadOnly) ? QString::fromLatin1(log.readAll()) : QString();
    }
    // Looks the key up on each call and uses the index unchecked, so the key must be one the table
    // has.
    int32_t Value(const char* key) const { return ParamTable[FindParamIndex(key)].value; }
    QAbstractButton* Box(const char* name) const { return dialog->Find<QAbstractButton>(name); }

    bool wasShown = false;
    std::map<std::string, QString> items;
    // Filled by the hooks from Prepare. Reading a name that was never reported adds it with the
    // value false.
    std::map<std::string, bool> visible, enabled;
};

TEST_F(ParamZeroPointsTest, TickingMultipleZeroPointsShowsTheOffsetsAndLocksTheSingleZero)
{
    dialog->FillParamDialog();
    // Offsets count from G54 at 0, so 2 must give the caption G56 and the protocol line further
    // down.
    TheWorkOffsets().selectedZeroPoint = 2;
    SetAndFire::SetChecked(Box("cbUseMultipleZeroPoints"), true);
    auto* tabs = dialog->Find<QTabWidget>("PCKoordinaten");
    EXPECT_TRUE(tabs->isTabVisible(tabs->indexOf(dialog->Control("TSDefinition"))));
    EXPECT_EQ(items["bMultipleZero"], "G56");
    EXPECT_TRUE(visible["bMultipleZero"]);
    EXPECT_TRUE(enabled["bMultipleZero"]);
    auto* reference = dialog->Find<QComboBox>("nullpunkt");
    // The combo's index and the stored value differ here: entry 1 goes with NP value 0.
    EXPECT_EQ(reference->currentIndex(), 1);
    EXPECT_FALSE(reference->isEnabled());
    EXPECT_EQ(Value("NP"), 0);
    for (const char* edit : {"nullx", "nully", "nullz", "x4null"})
        EXPECT_FALSE(dialog->Control(edit)->isEnabled()) << edit;
    EXPECT_TRUE(Box("cbDontSaveMultipleZeroPointsToProfil")->isEnabled());
    EXPECT_TRUE(Log().contains("(Nullpunkt-Button G56)"));

    // Ticked first so that the later untick of the main box has something to clear.
    SetAndFire::SetChecked(Box("cbDontSaveMultipleZeroPointsToProfil"), true);
    SetAndFire::SetChecked(Box("cbUseMultipleZeroPoints"), false);
    EXPECT_FALSE(tabs->isTabVisible(tabs->indexOf(dialog->Control("TSDefinition"))));
    EXPECT_FALSE(visible["bMultipleZero"]);
    EXPECT_FALSE(Box("cbDontSaveMultipleZeroPointsToProfil")->isChecked());
    EXPECT_FALSE(Box("cbDontSaveMultipleZeroPointsToProfil")->isEnabled());
    for (const char* edit : {"nullx", "nully", "nullz", "x4null", "nullpunkt"})
        EXPECT_TRUE(dialog->Control(edit)->isEnabled()) << edit;
}

TEST_F(ParamZeroPointsTest, TypingIntoAWorkOffsetAppliesTheSelectedOneOnlyWhenItShould)
{
    // The flags shown, multiple and storing describe the state while the edit is typed into;
    // applied and edited are the expected results.
    struct Case {
        const char* what;
        bool shown, multiple, storing;
        bool applied, edited;
    } cases[] = {
        {"multiple committed", true, true, false, true, true},
        {"one zero point", true, false, false, false, true},
        {"before the first showing", false, true, false, false, false},
        {"written by a store", true, true, true, false, false},
    };
    for (const Case& c : cases) {
        ResetParamTable();
        Set("USEMULTIPLE0", c.multiple ? 1 : 0);
        Set("N1X", 12000);
        Set("N1Y", -3500);
        Set("N1Z", 700);
        Set("N14", 45000);
        // The flag stays off while the dialog is filled, so that filling the edits doesn't count
        // as the operator's change. It gets the case's value afterwards.
        TheParamDialog().shown = false;
        dialog->FillParamDialog();
        dialog->ZeroPointsEdited = false;
        TheWorkOffsets().selectedZeroPoint = 0;
        TheParamDialog().shown = c.shown;
        TheWorkOffsets().storingNullpunkt = c.storing;
        // Starts from 0 so that an applied offset shows up as 12000, the N1X value set above.
        Set("UX", 0);
        // The edit belongs to the third offset while the first is selected. The handler must apply
        // the selected offset, so UX becomes 12000 and not the 99.5 typed here.
        SetAndFire::SetValue(dialog->Find<TVarEdit>("vNull3X"), 99.5);
        // Cleared at once because the flag is global and would otherwise change the next case's
        // fill.
        TheWorkOffsets().storingNullpunkt = false;
        EXPECT_EQ(Value("UX"), c.applied ? 12000 : 0) << c.what;
        EXPECT_EQ(dialog->ZeroPointsEdited, c.edited) << c.what;
        if (c.applied) {
            // The table holds micrometres and the edits show millimetres, so 12000 reads as 12.0.
            EXPECT_NEAR(Shown("nullx"), 12.0, 1e-9);
            EXPECT_NEAR(Shown("nully"), -3.5, 1e-9);
            EXPECT_NEAR(Shown("x4null"), 45.0, 1e-9);
            EXPECT_EQ(Value("X4U"), 45000);
            EXPECT_EQ(ParamTable[P_UY].working, -3500);
        }
    }
    // Looks at the protocol of the whole loop. Offset 0 is G54, and the first case is the one that
    // applies it.
    EXPECT_TRUE(Log().contains("(Setze neuen Nullpunkt G54)"));
}

TEST_F(ParamZeroPointsTest, AStoreShowsTheOffsetInItsEditsAndWorkingCopies)
{
    // Unit 2 is inches, so a stored 25400 micrometres must appear as 1.0 and -50800 as -2.0.
    Set("EINH", 2);
    dialog->FillParamDialog();
    Set("UX", 25400);
    Set("UZ", -50800);
    // Index 3 is the fourth offset: its edits are vNull4 and its parameters N4. The stored value
    // stays in micrometres whatever unit the edits show.
    StoreNullpunkt(3);
    EXPECT_NEAR(Shown("vNull4X"), 1.0, 1e-9);
    EXPECT_NEAR(Shown("vNull4Z"), -2.0, 1e-9);
    EXPECT_EQ(ParamTable[WorkOffsetParam(3, 0)].working, 25400);
    EXPECT_EQ(Value("N4Z"), -50800);
}

TEST_F(ParamZeroPointsTest, TheWorkpieceBoxSwitchesTheWorkAreaLimits)
{
    dialog->FillParamDialog();
    auto* limits = Box("cbDefiniereGrenzen");
    SetAndFire::SetChecked(limits, true);
    // Ticked while the limits are on, so that switching them off has to untick it as well as
    // disable it.
    SetAndFire::SetChecked(Box("abcheck"), true);
    SetAndFire::SetChecked(limits, false);
    EXPECT_FALSE(Box("abcheck")->isChecked());
    for (const char* name : {"abcheck", "minx", "maxz", "Label24", "lKoordWerkstueckBereichBisUnit"})
        EXPECT_FALSE(dialog->Control(name)->isEnabled()) << name;
    for (const char* button : {"acenterbtn", "a90btn", "a100btn"})
        EXPECT_FALSE(enabled[button]) << button;
    SetAndFire::SetChecked(limits, true);
    // Switching the limits on again enables the box but doesn't bring back its earlier tick.
    EXPECT_FALSE(Box("abcheck")->isChecked());
    for (const char* name : {"abcheck", "miny", "maxx", "Label17"})
        EXPECT_TRUE(dialog->Control(name)->isEnabled()) << name;
    EXPECT_TRUE(enabled["a90btn"]);
}

} // namespace
