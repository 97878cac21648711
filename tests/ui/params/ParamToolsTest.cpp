// The tool sheets: banks, the 10/30-tool switch and the rows of the tools
// the loaded job uses.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "components/SetAndFire.h"
#include "core/MachineState.h"
#include "core/Texts.h"
#include "files/ParamFiles.h"
#include <cstring>

namespace {

// Checks the tool sheets, where ten rows of controls show one bank of tools at a time. Row k shows
// tool ToolBank + k, with ToolBank at 0, 10 or 20, and control names are a prefix from these lists
// plus a row number or a range. The tests open the dialog, change bank with a button on one of the
// sheets and read the rows. Values come from the parameter table, names from the parameter files,
// and both are shared with the dialog.
const char* const kRowControls[] = {"wvges", "weges", "waus", "wbd",  "wtief", "zust", "wied",  "wwx",
                                    "wwy",   "wwz",   "wwu",  "wlen", "wbez",  "wakt", "wfarb", "wdreh"};
// Each sheet has its own set of bank buttons, but they stand for one common choice, so a click on
// one sheet must show on all five.
const char* const kBankPrefixes[] = {"rb", "rbGes", "rbMass", "rbLaengeK", "rbWechsler"};

class ParamToolsTest : public ParamDialogTest {
public:
    // The dialog as its opening leaves it.
    void Open()
    {
        dialog->FillParamDialog();
        // Has to be cleared before the table is filled, because FillToolTable does nothing while
        // Preparing is set.
        dialog->Preparing = false;
        dialog->FillToolTable(dialog->ToolBank);
    }
    QAbstractButton* Button(const QByteArray& name) const { return dialog->Find<QAbstractButton>(name.constData()); }
    QString Label(const QByteArray& name) const { return dialog->Find<QLabel>(name.constData())->text(); }
    bool RowEnabled(int k) const
    {
        // The first control stands for the row. The others must agree with it, and one that
        // differs is reported by name, so the result is meaningful only if no such failure
        // appears.
        const bool first = dialog->Control((QByteArray(kRowControls[0]) + QByteArray::number(k)).constData())->isEnabled();
        for (const char* prefix : kRowControls)
            EXPECT_EQ(dialog->Control((QByteArray(prefix) + QByteArray::number(k)).constData())->isEnabled(), first)
                << prefix << k;
        return first;
    }
};

TEST_F(ParamToolsTest, ABankShowsItsToolsInTheDialogsUnits)
{
    Set("WERK30", 1);
    // Tool 13 is row 3 of the second bank. Its depth of 5000 shows as 5.0 mm or, divided by 25.4,
    // as 0.2 inch; its plunge speed of 2000 shows as 2.0 mm/s, 120.0 mm/min or 4.72 inch/min.
    Set("WT13", 5000);
    Set("WPW13", 7);
    Set("WBD13", 45);
    Set("WD13", 24000);
    Set("WE13", 2000);
    // Names are indexed from zero, so index 12 belongs to tool 13.
    std::strcpy(TheParamFiles().toolNames[12], "Fraeser 3mm");
    struct Case {
        int einh;
        double depth, plunge;
    } cases[] = {{0, 5.0, 2.0}, {1, 5.0, 120.0}, {2, 0.2, 4.72}};
    for (const Case& c : cases) {
        Set("EINH", c.einh);
        Open();
        Button("rbMass11bis20")->click();
        EXPECT_EQ(dialog->ToolBank, 10);
        EXPECT_NEAR(Shown("wtief3"), c.depth, 1e-9) << c.einh;
        EXPECT_NEAR(Shown("weges3"), c.plunge, 1e-9) << c.einh;
        EXPECT_EQ(Shown("wied3"), 7);
        EXPECT_EQ(Shown("wbd3"), 45);
        EXPECT_EQ(Shown("wdreh3"), 24000);
        EXPECT_EQ(dialog->Find<QLineEdit>("wbez3")->text(), "Fraeser 3mm");
        EXPECT_EQ(dialog->FilledUnitOf(dialog->Control("wtief3")).unitSystem, c.einh);
        EXPECT_EQ(Label("lAkt3"), "13");
        EXPECT_EQ(Label("lAutoW10"), "20");
        // The same bank on all five sheets.
        for (const char* prefix : kBankPrefixes)
            EXPECT_TRUE(Button(QByteArray(prefix) + "11bis20")->isChecked()) << prefix;
        // Back to the first bank, so that the next unit's click on the second bank is a change
        // again.
        Button("rbWechsler1bis10")->click();
    }
}

TEST_F(ParamToolsTest, AnEditedValueSurvivesASwitchToAnotherBankAndBack)
{
    Set("WERK30", 1);
    Set("WT3", 1000);
    Open();
    // Offset 2 from the first tool is tool 3. Only the working value changes, and the rows must be
    // filled from it: 4500 shows as 4.5.
    ParamTable[P_WT1 + 2].working = 4500;  // taken from the edit on leaving it
    Button("rb21bis30")->click();
    EXPECT_EQ(Label("lMass3"), "23");
    Button("rbGes1bis10")->click();
    EXPECT_NEAR(Shown("wtief3"), 4.5, 1e-9);
    // Changing banks must not commit the edit; the stored value keeps its 1000.
    EXPECT_EQ(ParamTable[P_WT1 + 2].value, 1000);
}

TEST_F(ParamToolsTest, RowsFollowTheJobsToolsWhileAJobIsLoaded)
{
    // Captured by reference, so changing it later also changes what the callback answers.
    bool loaded = true;
    TheParamDialog().mainWindow.jobLoaded = [&] { return loaded; };
    TheParamDialog().mainWindow.toolUsedInJob = [](int tool) { return tool == 2 || tool == 5; };
    Set("WERK30", 1);
    Open();
    for (int k = 1; k <= 10; ++k)
        EXPECT_EQ(RowEnabled(k), k == 2 || k == 5) << k;
    Button("rb11bis20")->click();
    // Rows 2 and 5 now hold tools 12 and 15. They are disabled too, which shows that the tool
    // number is asked for and not the row.
    for (int k = 1; k <= 10; ++k)
        EXPECT_FALSE(RowEnabled(k)) << k;
    // Without a job the rows keep what they were last given.
    loaded = false;
    Button("rb1bis10")->click();
    // Tools 2 and 5 are back on display, yet their rows stay disabled as the second bank left
    // them, because nothing is decided without a job.
    for (int k = 1; k <= 10; ++k)
        EXPECT_FALSE(RowEnabled(k)) << k;
}

TEST_F(ParamToolsTest, TheThirtyToolSwitchShowsTheBankButtonsAndReturnsToTheFirstBank)
{
    Set("WERK30", 1);
    Open();
    Button("rbLaengeK21bis30")->click();
    ASSERT_EQ(dialog->ToolBank, 20);
    auto* box = Button("cb30Werkzeuge");
    SetAndFire::SetChecked(box, false);
    EXPECT_EQ(dialog->ToolBank, 0);
    EXPECT_EQ(Label("lGes1"), "1");
    for (const char* prefix : kBankPrefixes)
        for (const char* range : {"1bis10", "11bis20", "21bis30"})
            EXPECT_TRUE(Button(QByteArray(prefix) + range)->isHidden()) << prefix << range;
    // setChecked doesn't emit clicked, so this button now disagrees with the bank. Ticking the box
    // must bring the buttons of all sheets back to the first range.
    Button("rbGes11bis20")->setChecked(true);
    SetAndFire::SetChecked(box, true);
    EXPECT_EQ(dialog->ToolBank, 0);
    for (const char* prefix : kBankPrefixes) {
        EXPECT_TRUE(Button(QByteArray(prefix) + "1bis10")->isChecked()) << prefix;
        EXPECT_FALSE(Button(QByteArray(prefix) + "21bis30")->isHidden()) << prefix;
    }
}

// The bank buttons read as tool ranges; counts, angles and revolutions show
// as whole numbers without a sign.
TEST_F(ParamToolsTest, BankCaptionsAndWholeNumberColumns)
{
    Set("WERK30", 1);
    Set("WPW1", 2);
    Set("WBD1", 45);
    Set("WD1", 24000);
    Open();
    const char* const captions[] = {"1-10", "11-20", "21-30"};
    const char* const ranges[] = {"1bis10", "11bis20", "21bis30"};
    for (const char* prefix : kBankPrefixes)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Button(QByteArray(prefix) + ranges[i])->text(), captions[i]) << prefix << ranges[i];
    const struct {
        const char* edit;
        int value;
        // Places before the decimal point: six leave room for the five digits of 24000.
        int places;
    } columns[] = {{"wied1", 2, 2}, {"wbd1", 45, 2}, {"wdreh1", 24000, 6}};
    for (const auto& c : columns) {
        auto* edit = dialog->Find<TVarEdit>(c.edit);
        EXPECT_EQ(edit->VorKommaStellen(), c.places) << c.edit;
        EXPECT_EQ(edit->NachKommaStellen(), 0) << c.edit;
        EXPECT_FALSE(edit->text().contains('.')) << c.edit << " " << edit->text().toStdString();
        EXPECT_FALSE(edit->text().contains('+')) << c.edit << " " << edit->text().toStdString();
        EXPECT_EQ(edit->GetErgebnis().toInt(), c.value) << c.edit;
    }
}

// Ticking the thirty tools shows tools 11 to 30 each with its default name,
// as the first ten have theirs.
TEST_F(ParamToolsTest, TheThirtyToolsComeWithTheirDefaultNames)
{
    ShippedTexts texts;
    Set("WERK30", 0);
    TheMachineState().toolCount = 10;
    // The names are shared between tests, so all are cleared before one is given. The loop
    // variable is a reference to an array, so sizeof covers the whole name.
    for (auto& slot : TheParamFiles().toolNames)
        std::memset(slot, 0, sizeof slot);
    // Tool 15, which is row 5 of the second bank; it is named before the switch to show that
    // defaults fill only empty names.
    std::strcpy(TheParamFiles().toolNames[14], "Fraeser 3mm");
    Open();
    dialog->FillParamComboLists();
    EXPECT_EQ(dialog->Find<QLineEdit>("wbez1")->text(), GetText(4, 207));
    EXPECT_EQ(TheParamFiles().toolNames[10][0], 0) << "ten tools: the others are left alone";
    Button("cb30Werkzeuge")->click();
    Button("rbGes11bis20")->click();
    ASSERT_EQ(dialog->ToolBank, 10);
    EXPECT_EQ(dialog->Find<QLineEdit>("wbez1")->text(), GetText(4, 550));
    EXPECT_EQ(dialog->Find<QLineEdit>("wbez5")->text(), "Fraeser 3mm") << "a name given stays";
    // If the texts were missing, the comparison with an empty name would pass without a default
    // having been set.
    EXPECT_FALSE(GetText(4, 550).isEmpty());
    Button("rb21bis30")->click();
    // The default names run on by tool: tool 11 has text 550, so tool 30 has 550 + 19 = 569.
    EXPECT_EQ(dialog->Find<QLineEdit>("wbez10")->text(), GetText(4, 569));
}

TEST_F(ParamToolsTest, AFillDuringSetUpChangesNothingAndAnOddBankOnlyRenumbers)
{
    Set("WT1", 3000);
    Open();
    ASSERT_NEAR(Shown("wtief1"), 3.0, 1e-9);
    // Tools 1 and 6 both get 9000, so a fill that rewrote the first row would show 9.0, with
    // either tool, in place of 3.0.
    ParamTable[P_WT1].working = 9000;
    ParamTable[P_WT1 + 5].working = 9000;
    dialog->Preparing = true;
    dialog->FillToolTable(10);
    EXPECT_EQ(Label("lAkt1"), "1");
    EXPECT_NEAR(Shown("wtief1"), 3.0, 1e-9);
    dialog->Preparing = false;
    // A bank of 5 is not one of the three. The labels become 5 + 1 = 6 to 5 + 10 = 15, but the
    // values stay those of the last proper bank.
    dialog->FillToolTable(5);
    EXPECT_EQ(Label("lAkt1"), "6");
    EXPECT_EQ(Label("lLaengeK10"), "15");
    EXPECT_NEAR(Shown("wtief1"), 3.0, 1e-9);
}

} // namespace
