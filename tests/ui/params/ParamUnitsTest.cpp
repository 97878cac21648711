// Unit captions, the fourth axis' letter and the speed and length edits
// written again after the dialog's unit system or letter changed.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <algorithm>
#include <cmath>
#include <tuple>
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "PagesDlgTables.h"
#include "ParamUnits.h"
#include "components/SetAndFire.h"
#include "FakeViews.h"
#include "core/Texts.h"

namespace {

// Checks how the dialog rewrites its captions and numbers when the unit system or the fourth axis'
// letter changes. A parameter has a stored value and a working value; captions are made from the
// working unit and letter, and edits are converted from their records. Most tests set records,
// fill the dialog, pick a combo entry and read what is shown. Unit 0 stands for mm and mm/s, 1 for
// mm and mm/min, 2 for inch and inch/min.
class ParamUnitsTest : public ParamDialogTest {
public:
    void TearDown() override
    {
        ParamDialogTest::TearDown();
        TheMachineState().posInfoOpen = false;
        // The callback may hold a reference to a local of the test that set it, so it must not
        // outlive that test.
        TestViews().on.PosInfoUpdate = nullptr;
    }
    int32_t Value(const char* key) const { return ParamTable[FindParamIndex(key)].value; }
    int32_t Working(const char* key) const { return ParamTable[FindParamIndex(key)].working; }
    QString Caption(const char* name) const { return dialog->Find<QLabel>(name)->text(); }
    // The operator picks an entry of a combo box.
    void Choose(const char* name, int entry)
    {
        auto* combo = dialog->Find<QComboBox>(name);
        combo->setCurrentIndex(entry);
        // setCurrentIndex doesn't emit activated, which Qt keeps for a choice by the user, so it
        // is emitted here to run the dialog's handling.
        emit combo->activated(entry);
    }

    ShippedTexts texts;
};

TEST_F(ParamUnitsTest, CaptionsFollowTheUnitSystemAndTheLetter)
{
    // The travel per revolution is shown in millimetres in every unit system.
    const QString mmPerRev = GetText(TEXT_PARAMETERS, 80);
    // An empty text would let the rows that expect it pass against a blank caption.
    ASSERT_FALSE(mmPerRev.isEmpty());
    struct Case {
        int einh;
        // Letters 3, 4 and 5 make the fourth axis angular, so its speeds read in degrees, per
        // second under unit 0 and per minute under the others. The G55 and G59 labels stay in
        // lengths even then.
        int letter;
        const char* label;
        QString text;
    } cases[] = {
        {2, 4, "lEilGeschwindigkeitUnitAchseY", "inch/min"},
        {2, 4, "lAbtastGeshcwindigkeitUnit", "inch/min"},
        {2, 4, "lKoordParkPositionUnit", "inch"},
        {2, 4, "lWegProUmDrehungAchseZUnit", mmPerRev},
        {2, 4, "lMaxGeschwindigkeitAchse4Unit", QString::fromUtf8("°/min")},
        {2, 4, "lOffsetAchse4Unit", QString::fromUtf8("°")},
        {2, 4, "lWegProUmDrehungAchse4Unit", QString::fromUtf8("°/U")},
        {2, 4, "l4UnitG55", "inch"},
        {0, 3, "lReferenzFreifahrenAchse4Unit", QString::fromUtf8("°/s")},
        {0, 3, "l4UnitG59", "mm"},
        {1, 5, "lManuellFahrenLangsamAchse4Unit", QString::fromUtf8("°/min")},
        {1, 2, "lManuellFahrenSchnellUnit", "mm/min"},
        {0, 6, "lEilGeschwindigkeitUnitAchse4", "mm/s"},
        {0, 6, "lReferenfahrtPositionUnit", "mm"},
        {0, 6, "lWegProUmDrehungAchse4Unit", "mm/U"},
        {2, 0, "lReferenfahrtPositionUnit", "inch"},
        {2, 0, "lWegProUmDrehungAchse4Unit", mmPerRev},
    };
    for (const Case& c : cases) {
        // The working values are written directly, since the captions are made from them without a
        // fill.
        ParamTable[P_EINH].working = c.einh;
        ParamTable[P_X4PROG].working = c.letter;
        dialog->UpdateUnitCaptions();
        EXPECT_EQ(Caption(c.label), c.text) << c.label << " EINH " << c.einh << " letter " << c.letter;
    }
    // A unit system outside the three relabels nothing.
    ParamTable[P_EINH].working = 7;
    ParamTable[P_X4PROG].working = 0;
    dialog->UpdateUnitCaptions();
    EXPECT_EQ(Caption("lWegProUmDrehungAchse4Unit"), mmPerRev);
}

// Under inch the travel per revolution still shows micrometres / 1000, and
// its caption names the unit of that number.
TEST_F(ParamUnitsTest, TheTravelPerRevolutionCaptionNamesTheUnitOfItsNumber)
{
    // 5000 must show as 5.0 under inch as well; converted it would be about 0.2, and the
    // millimetre caption would be wrong.
    Set("ANX", 5000);
    Set("X4AN", 4000);
    Set("X4PROG", 0);  // U: a linear fourth axis
    dialog->FillParamDialog();
    Choose("einheit", 2);
    EXPECT_NEAR(Shown("auflwx"), 5.0, 1e-9);
    EXPECT_NEAR(Shown("x4auflw"), 4.0, 1e-9);
    EXPECT_EQ(Caption("lWegProUmDrehungAchseXUnit"), GetText(TEXT_PARAMETERS, 80));
    EXPECT_EQ(Caption("lWegProUmDrehungAchse4Unit"), GetText(TEXT_PARAMETERS, 80));
    EXPECT_EQ(Caption("lKoordParkPositionUnit"), GetText(TEXT_PARAMETERS, 84)) << "lengths do follow the inch";
    // Revolutions are "U" in German only.
    for (auto [language, text] : {std::pair{1, "mm/rev"}, std::pair{0, "mm/U"}}) {
        SetLanguageIndex(language);
        dialog->UpdateUnitCaptions();
        EXPECT_EQ(Caption("lWegProUmDrehungAchseXUnit"), text) << language;
    }
    Set("X4PROG", 3);
    // The captions read the working letter, so it is set explicitly before they are updated.
    ParamTable[P_X4PROG].working = 3;
    SetLanguageIndex(1);
    dialog->UpdateUnitCaptions();
    EXPECT_EQ(Caption("lWegProUmDrehungAchse4Unit"), QString::fromUtf8("°/rev"));
    // The language is shared by all tests, so it goes back to index 0.
    SetLanguageIndex(0);
}

TEST_F(ParamUnitsTest, EveryUnitLabelExistsOnceAndGetsACaption)
{
    ParamTable[P_EINH].working = 1;
    dialog->UpdateUnitCaptions();
    for (const UnitLabelRow& row : UnitLabelTable()) {
        // Labels are found by name. With two of the same name only one would be sure to get its
        // caption.
        EXPECT_EQ(dialog->findChildren<QLabel*>(row.name).size(), 1) << row.name;
        EXPECT_FALSE(Caption(row.name).isEmpty()) << row.name;
    }
}

TEST_F(ParamUnitsTest, AUnitChangeShowsSpeedsAndLengthsInTheNewUnitAndBackWithoutLoss)
{
    Set("GMX", 10000);
    Set("GABZ", 5000);
    Set("UX", 25400);
    dialog->FillParamDialog();
    struct Case {
        int einh;
        // A record of 10000 is 10 mm/s, thus 600 mm/min or 600 / 25.4 = 23.62 inch/min. A length
        // of 25400 is 25.4 mm or 1 inch. The last row goes back to the first unit, to show that
        // nothing was lost on the way.
        double gmaxx, abtastZ, nullx;
    } cases[] = {{1, 600.0, 300.0, 25.4}, {2, 23.62, 11.81, 1.0}, {0, 10.0, 5.0, 25.4}};
    for (const Case& c : cases) {
        Choose("einheit", c.einh);
        EXPECT_EQ(Working("EINH"), c.einh);
        EXPECT_NEAR(Shown("gmaxx"), c.gmaxx, 1e-9) << c.einh;
        EXPECT_NEAR(Shown("vAbtastSpeedZ"), c.abtastZ, 1e-9) << c.einh;
        EXPECT_NEAR(Shown("nullx"), c.nullx, 1e-9) << c.einh;
        const FilledUnit unit = dialog->FilledUnitOf(dialog->Control("gmaxx"));
        EXPECT_EQ(unit.unitSystem, c.einh);
        EXPECT_FALSE(unit.angular);
        EXPECT_EQ(dialog->FilledUnitOf(dialog->Control("nullx")).unitSystem, c.einh);
    }
    // The record is not recalculated from the display: 23.62 inch/min taken back would give about
    // 9999.
    EXPECT_EQ(Working("GMX"), 10000);
    EXPECT_EQ(Value("EINH"), 0);
}

TEST_F(ParamUnitsTest, EverySpeedEditIsWrittenInTheNewUnitFromItsRecord)
{
    Set("X4PROG", 3);  // A: the fourth axis' speeds are angular
    std::vector<std::tuple<QByteArray, int, bool>> edits;
    // Collects each speed edit with its record and whether it belongs to the fourth axis, as
    // listed for the first bank.
    ForEachSpeedEdit(0, [&](const char* edit, int record, bool fourth) { edits.emplace_back(edit, record, fourth); });
    // The designed edits, then every speed field of the tables: a field added
    // later is rewritten like the others.
    size_t speedFields = 0;
    for (const BindingRow& field : FieldRows())
        speedFields += field.conversion == Conversion::Speed || field.conversion == Conversion::FourthAxisSpeed;
    // A guard on the size of the list: 62 designed edits plus the speed fields counted from the
    // tables. Adding a designed edit means raising the number.
    ASSERT_EQ(edits.size(), 62u + speedFields);
    for (int i = 0; i < static_cast<int>(edits.size()); ++i)
        ParamTable[std::get<1>(edits[i])].value = 1000 * (i + 1);
    dialog->FillParamDialog();
    Choose("einheit", 2);
    for (int i = 0; i < static_cast<int>(edits.size()); ++i) {
        const auto& [edit, record, fourth] = edits[i];
        // Angular speeds change only from seconds to minutes, a factor of 60; linear ones also go
        // to inches, 60 / 25.4 = 2.3622. The third edit, if linear, is expected at 7.0866 and may
        // show 7.09, which is why half of the last decimal is allowed.
        const double expected = (i + 1) * (fourth ? 60.0 : 2.3622);
        EXPECT_NEAR(Shown(edit.constData()), expected, 0.005 + 1e-9) << edit.constData();  // two decimals
        EXPECT_EQ(dialog->FilledUnitOf(dialog->Control(edit.constData())).angular, fourth) << edit.constData();
    }
    // The hidden probing edits are among them.
    EXPECT_TRUE(std::any_of(edits.begin(), edits.end(), [](const auto& e) { return std::get<0>(e) == "vAbtastSpeedY"; }));
}

TEST_F(ParamUnitsTest, AnEditedSpeedKeepsItsValueThroughAUnitChange)
{
    Set("GMY", 10000);
    dialog->FillParamDialog();
    // An edit changed by hand is converted from what it shows, 25 * 60 = 1500, and not from its
    // record of 10000. The record stays as it is until the edit is confirmed.
    SetAndFire::SetValue(dialog->Find<TVarEdit>("gmaxy"), 25.0);  // typed, not yet confirmed
    Choose("einheit", 1);
    EXPECT_NEAR(Shown("gmaxy"), 1500.0, 1e-9);
    EXPECT_EQ(Working("GMY"), 10000);
}

TEST_F(ParamUnitsTest, FourthAxisSpeedsFollowTheLetter)
{
    Set("X4GM", 12345);
    Set("X4GR2", 2000);
    dialog->FillParamDialog();
    struct Case {
        int einh, letter;
        double factor;
        // The second and third rows share the inch unit and differ only in the letter, so the
        // change from 2.3622 to 60 is the letter's doing. For x4ref2 that is 4.72 against 120.
        bool angular;
    } cases[] = {{1, 4, 60.0, true}, {2, 2, 2.3622, false}, {2, 3, 60.0, true}, {0, 6, 1.0, false}};
    for (const Case& c : cases) {
        Choose("einheit", c.einh);
        Choose("x4prog", c.letter);
        const double x4gmax = 12.345 * c.factor, x4ref2 = 2.0 * c.factor;
        EXPECT_NEAR(Shown("x4gmax"), std::round(x4gmax * 100) / 100, 1e-9) << c.letter;
        EXPECT_NEAR(Shown("x4ref2"), std::round(x4ref2 * 100) / 100, 1e-9) << c.letter;
        EXPECT_EQ(dialog->FilledUnitOf(dialog->Control("x4gmax")).angular, c.angular);
        // The other speeds stay linear.
        EXPECT_FALSE(dialog->FilledUnitOf(dialog->Control("gmaxx")).angular);
    }
}

TEST_F(ParamUnitsTest, ToolSpeedsShowTheBankOnDisplay)
{
    // The three speeds use different multiples of the tool number, so neither a wrong tool nor a
    // wrong column can show the expected value.
    for (int n = 1; n <= 30; ++n) {
        ParamTable[P_WE1 + n - 1].value = n * 1000;
        ParamTable[P_WV1 + n - 1].value = n * 2000;
        ParamTable[P_WAU1 + n - 1].value = n * 3000;
    }
    Set("WERK30", 1);
    dialog->FillParamDialog();
    // Bank buttons fill the rows only once the preparing phase is over.
    dialog->Preparing = false;
    dialog->Find<QAbstractButton>("rbGes11bis20")->click();
    ASSERT_EQ(dialog->ToolBank, 10);
    Choose("einheit", 1);
    for (int k = 1; k <= 10; ++k) {
        const QByteArray n = QByteArray::number(k);
        // Row 3 of the second bank is tool 13, so its plunge speed of 13 mm/s must show as 780
        // mm/min. Rows rewritten from the first bank would show 180.
        EXPECT_NEAR(Shown("weges" + n), (10 + k) * 60.0, 1e-9) << k;
        EXPECT_NEAR(Shown("wvges" + n), (10 + k) * 120.0, 1e-9) << k;
        EXPECT_NEAR(Shown("waus" + n), (10 + k) * 180.0, 1e-9) << k;
    }
}

TEST_F(ParamUnitsTest, ALetterTakesEffectAtOnceInBothCombosAndThePositionWindow)
{
    std::vector<std::pair<int, int32_t>> updates;
    TestViews().on.PosInfoUpdate = [&](int item, int32_t value) { updates.emplace_back(item, value); };
    TheMachineState().posInfoOpen = true;
    dialog->FillParamDialog();
    Choose("x4prog", 4);
    // The letter goes into the stored value as well as the working one, without waiting for the
    // dialog to be confirmed.
    EXPECT_EQ(Value("X4PROG"), 4);
    EXPECT_EQ(Working("X4PROG"), 4);
    EXPECT_EQ(dialog->Find<QComboBox>("cbx4progLink")->currentIndex(), 4);
    Choose("cbx4progLink", 0);
    EXPECT_EQ(Value("X4PROG"), 0);
    EXPECT_EQ(dialog->Find<QComboBox>("x4prog")->currentIndex(), 0);
    EXPECT_EQ(Caption("lOffsetAchse4Unit"), "mm");
    // One update for each choice: bringing the other combo box into line must not send a second
    // one. The value sent is the character of the letter, not its list index.
    const std::vector<std::pair<int, int32_t>> expected = {{4, 'B'}, {4, 'U'}};
    EXPECT_EQ(updates, expected);
    // With the window closed nothing is sent.
    TheMachineState().posInfoOpen = false;
    Choose("x4prog", 5);
    EXPECT_EQ(updates.size(), 2u);
}

TEST(FourthAxisLetter, EntriesOutsideTheListHideTheRows)
{
    // An entry outside the list, below or above, gives the null character and not a letter.
    const std::pair<int, char> cases[] = {{0, 'U'}, {2, 'W'}, {3, 'A'}, {5, 'C'}, {6, 'E'}, {7, 0}, {-1, 0}};
    for (auto [entry, letter] : cases)
        EXPECT_EQ(FourthAxisLetter(entry), letter) << entry;
}

TEST_F(ParamUnitsTest, TangentialToolChoiceFollowsTheBoxExceptOnSomeControllers)
{
    struct Case {
        int family;
        // In the rows that expect a change, before is the opposite of after, so the handler has to
        // act. Families 0 and 3 follow the box; for 1, 2 and 4 the choice stays disabled even when
        // it is checked.
        bool before, checked, after;
    } cases[] = {{0, false, true, true}, {3, false, true, true}, {1, false, true, false}, {2, false, true, false},
                 {4, false, true, false}, {0, true, false, false}, {4, true, false, false}};
    for (const Case& c : cases) {
        TheMachineState().controllerFamily = c.family;
        for (const char* name : {"CBT2alle", "CBT2gerade", "CBT2ungerade"})
            dialog->Control(name)->setEnabled(c.before);
        auto* box = dialog->Find<QAbstractButton>("CBTangens");
        box->setChecked(c.checked);
        // The handler is called directly after the state is set, so it must read the box as it now
        // stands.
        dialog->CBTangensClick(box);
        for (const char* name : {"CBT2alle", "CBT2gerade", "CBT2ungerade"})
            EXPECT_EQ(dialog->Control(name)->isEnabled(), c.after) << name << " family " << c.family;
    }
}

} // namespace
