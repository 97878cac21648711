// The tool sheets: banks, the 10/30-tool switch and the rows of the tools
// the loaded job uses.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "components/SetAndFire.h"
#include "core/SharedState.h"

namespace {

const char* const kRowControls[] = {"wvges", "weges", "waus", "wbd",  "wtief", "zust", "wied",  "wwx",
                                    "wwy",   "wwz",   "wwu",  "wlen", "wbez",  "wakt", "wfarb", "wdreh"};
const char* const kBankPrefixes[] = {"rb", "rbGes", "rbMass", "rbLaengeK", "rbWechsler"};

class ParamToolsTest : public ParamDialogTest {
public:
    // The dialog as its opening leaves it.
    void Open()
    {
        dialog->FillParamDialog();
        dialog->Preparing = false;
        dialog->FillToolTable(dialog->ToolBank);
    }
    QAbstractButton* Button(const QByteArray& name) const { return dialog->Find<QAbstractButton>(name.constData()); }
    QString Label(const QByteArray& name) const { return dialog->Find<QLabel>(name.constData())->text(); }
    bool RowEnabled(int k) const
    {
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
    Set("WT13", 5000);
    Set("WPW13", 7);
    Set("WBD13", 45);
    Set("WD13", 24000);
    Set("WE13", 2000);
    std::strcpy(TheSharedState().toolNames[12], "Fraeser 3mm");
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
        Button("rbWechsler1bis10")->click();
    }
}

TEST_F(ParamToolsTest, AnEditedValueSurvivesASwitchToAnotherBankAndBack)
{
    Set("WERK30", 1);
    Set("WT3", 1000);
    Open();
    ParamTable[P_WT1 + 2].working = 4500;  // taken from the edit on leaving it
    Button("rb21bis30")->click();
    EXPECT_EQ(Label("lMass3"), "23");
    Button("rbGes1bis10")->click();
    EXPECT_NEAR(Shown("wtief3"), 4.5, 1e-9);
    EXPECT_EQ(ParamTable[P_WT1 + 2].value, 1000);
}

TEST_F(ParamToolsTest, RowsFollowTheJobsToolsWhileAJobIsLoaded)
{
    bool loaded = true;
    TheParamDialog().mainWindow.jobLoaded = [&] { return loaded; };
    TheParamDialog().mainWindow.toolUsedInJob = [](int tool) { return tool == 2 || tool == 5; };
    Set("WERK30", 1);
    Open();
    for (int k = 1; k <= 10; ++k)
        EXPECT_EQ(RowEnabled(k), k == 2 || k == 5) << k;
    Button("rb11bis20")->click();
    for (int k = 1; k <= 10; ++k)
        EXPECT_FALSE(RowEnabled(k)) << k;
    // Without a job the rows keep what they were last given.
    loaded = false;
    Button("rb1bis10")->click();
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
    Button("rbGes11bis20")->setChecked(true);
    SetAndFire::SetChecked(box, true);
    EXPECT_EQ(dialog->ToolBank, 0);
    for (const char* prefix : kBankPrefixes) {
        EXPECT_TRUE(Button(QByteArray(prefix) + "1bis10")->isChecked()) << prefix;
        EXPECT_FALSE(Button(QByteArray(prefix) + "21bis30")->isHidden()) << prefix;
    }
}

TEST_F(ParamToolsTest, AFillDuringSetUpChangesNothingAndAnOddBankOnlyRenumbers)
{
    Set("WT1", 3000);
    Open();
    ASSERT_NEAR(Shown("wtief1"), 3.0, 1e-9);
    ParamTable[P_WT1].working = 9000;
    ParamTable[P_WT1 + 5].working = 9000;
    dialog->Preparing = true;
    dialog->FillToolTable(10);
    EXPECT_EQ(Label("lAkt1"), "1");
    EXPECT_NEAR(Shown("wtief1"), 3.0, 1e-9);
    dialog->Preparing = false;
    dialog->FillToolTable(5);
    EXPECT_EQ(Label("lAkt1"), "6");
    EXPECT_EQ(Label("lLaengeK10"), "15");
    EXPECT_NEAR(Shown("wtief1"), 3.0, 1e-9);
}

} // namespace
