// The dialog's choice lists: their entries in the current language, the
// selection from the working copies, the default tool names and the zero
// point of several work offsets.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <cstring>
#include <utility>
#include <gtest/gtest.h>

#include "PagesDlg.h"
#include "TestHome.h"
#include "core/MachineStatusView.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "link/MachineStatus.h"
#include "files/ParamFiles.h"

namespace {

// Every test gets a fresh dialog over parameter, settings and tool-name tables that were just
// reset. These tables are global and outlive the dialog, so SetUp saves what it changes and
// TearDown puts it back for the next test.
class ParamChoiceListsTest : public HomeTest {
public:
    void SetUp() override
    {
        ResetParamTable();
        TheMachineSettings().Reset();
        // The whole array is zeroed, so each tool starts unnamed; the default-name tests depend on
        // that.
        std::memset(TheParamFiles().toolNames, 0, sizeof TheParamFiles().toolNames);
        savedToolCount = TheMachineState().toolCount;
        savedAtc = TheMachineStatus().atcAvailable;
        // Without a changer the tool-change list has four entries, the count the list table below
        // expects. A test that wants the fifth sets the flag itself.
        LinkMachineStatus().atcAvailable = false;
        dialog = std::make_unique<TPagesDlg>();
    }
    void TearDown() override
    {
        dialog.reset();
        TheMachineSettings().Reset();
        ResetParamTable();
        std::memset(TheParamFiles().toolNames, 0, sizeof TheParamFiles().toolNames);
        TheMachineState().toolCount = savedToolCount;
        LinkMachineStatus().atcAvailable = savedAtc;
        // Some tests switch to language 1 and leave it loaded, so index 0 is put back here.
        SetLanguageIndex(0);
    }
    // Sets the working copy only and leaves the value in force alone, so a selection that follows
    // it must have been read from the working copy. The key has to exist, because the index found
    // is used unchecked.
    void Work(const char* key, int32_t value) { ParamTable[FindParamIndex(key)].working = value; }
    QComboBox* Combo(const char* name) const { return dialog->Find<QComboBox>(name); }

    std::unique_ptr<TPagesDlg> dialog;
    int32_t savedToolCount = 10;
    bool savedAtc = false;
};

// Loads the texts before the base fixture builds its dialog and frees them after the base has torn
// down, since that teardown still selects a language. Tests that need no language loaded use the
// base fixture directly.
class WithTexts : public ParamChoiceListsTest {
    void SetUp() override
    {
        texts = std::make_unique<ShippedTexts>();
        ParamChoiceListsTest::SetUp();
    }
    void TearDown() override
    {
        ParamChoiceListsTest::TearDown();
        texts.reset();
    }
    std::unique_ptr<ShippedTexts> texts;
};

TEST_F(WithTexts, EachListHoldsItsEntriesAndSelectsTheWorkingValue)
{
    struct Case {
        const char* combo;
        const char* key;
        int32_t working;
        int count;
        int selected;
        int entry;  // an entry checked against its text
        QString text;
    };
    // A working value is the entry's index: 17 entries run from 0 to 16, so WINST 17 selects
    // nothing (-1) while 3 selects the fourth. WW 4 likewise lies one past its four entries.
    const Case cases[] = {
        {"CBStyles", "WINST", 17, 17, -1, 16, "Copper"},
        {"CBStyles", "WINST", 3, 17, 3, 0, "Windows"},
        {"gameport", "JSTCK", 4, 5, 4, 0, GetText(4, 88)},
        {"keypad", "SS", 6, 9, 6, 6, "Keypad K2 X+ hoch"},
        {"USBKeypad", "USBKEYPAD", 1, 5, 1, 0, GetText(4, 452)},
        {"OvrReset", "OVRRESET", 3, 4, 3, 3, GetText(4, 205)},
        {"masseinheit", "MA", 6, 7, 6, 6, "1/72 mil"},
        {"refreihe", "RR", 7, 8, 7, 7, "y-x"},
        {"refrichty", "RRY", 1, 2, 1, 1, GetText(4, 46)},
        {"x4nullreihe", "X4NULLREIHE", 2, 3, 2, 2, GetText(4, 227)},
        {"startend", "SEP", 3, 4, 3, 3, GetText(4, 265)},
        {"CBWindowSize", "SCREEN", 5, 6, 5, 5, GetText(4, 376)},
        {"werkwech", "WW", 4, 4, -1, 0, GetText(4, 55)},
    };
    // All cases refill the same dialog, so filling must replace entries and not append them:
    // CBStyles is filled again on each pass and still has to count 17.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.combo);
        Work(c.key, c.working);
        dialog->FillParamComboLists();
        QComboBox* combo = Combo(c.combo);
        EXPECT_EQ(combo->count(), c.count);
        EXPECT_EQ(combo->currentIndex(), c.selected);
        // Stops the next comparison from passing on two empty strings.
        EXPECT_FALSE(c.text.isEmpty());
        EXPECT_EQ(combo->itemText(c.entry), c.text);
    }
}

// Value 4 is the fifth entry. Without a changer the list ends at index 3 and nothing is selected;
// with one, the same dialog refilled offers and selects it.
TEST_F(WithTexts, TheChangersChoiceIsOfferedOnlyWithAChanger)
{
    Work("WW", 4);
    for (bool changer : {false, true}) {
        SCOPED_TRACE(changer);
        LinkMachineStatus().atcAvailable = changer;
        dialog->FillParamComboLists();
        EXPECT_EQ(Combo("werkwech")->count(), changer ? 5 : 4);
        EXPECT_EQ(Combo("werkwech")->currentIndex(), changer ? 4 : -1);
        EXPECT_EQ(dialog->Find<QLabel>("werkwechsel")->text(), GetText(4, 54));
    }
}

// With several zero points the choice is forced to 1 and the list locked, even though 3 was set.
// The second case then frees the list again on the same dialog and keeps 3.
TEST_F(WithTexts, SeveralZeroPointsFixTheFilesOrigin)
{
    struct Case {
        int32_t multiple;
        int32_t np;
        int selected;
        bool enabled;
        int32_t npAfter;
    };
    for (const Case c : {Case{1, 3, 1, false, 1}, Case{0, 3, 3, true, 3}}) {
        SCOPED_TRACE(c.multiple);
        ParamTable[P_NP].value = c.np;
        Work("USEMULTIPLE0", c.multiple);
        Work("NP", c.np);
        dialog->FillParamComboLists();
        EXPECT_EQ(Combo("nullpunkt")->currentIndex(), c.selected);
        EXPECT_EQ(Combo("nullpunkt")->isEnabled(), c.enabled);
        // Filling the lists also writes the value in force here, not just the display, which is
        // why the loop sets both value and working copy beforehand.
        EXPECT_EQ(ParamTable[P_NP].value, c.npAfter);
    }
}

// Names are filled up to the tool count: with 10 tools, indexes 0 to 9 are named and index 10
// stays empty. Raising the count to 30 fills the rest, from text 550 for index 10 to 569 for index
// 29.
TEST_F(WithTexts, UnnamedToolsTakeTheirDefaultNames)
{
    TheMachineState().toolCount = 10;
    std::strcpy(TheParamFiles().toolNames[1], "Fräser");
    dialog->FillParamComboLists();
    EXPECT_STREQ(TheParamFiles().toolNames[0], ToCodePage(GetText(4, 207)).constData());
    EXPECT_EQ(dialog->Find<QLineEdit>("wbez1")->text(), GetText(4, 207));
    EXPECT_STREQ(TheParamFiles().toolNames[1], "Fräser") << "a named tool keeps its name";
    EXPECT_EQ(TheParamFiles().toolNames[10][0], 0) << "only the tools in use";

    TheMachineState().toolCount = 30;
    dialog->FillParamComboLists();
    // The cut comes after the conversion to the code page, so it counts bytes and not characters.
    const QByteArray expected = ToCodePage(GetText(4, 550)).left(19);
    EXPECT_EQ(QByteArray(TheParamFiles().toolNames[10]), expected);
    EXPECT_EQ(QByteArray(TheParamFiles().toolNames[29]), ToCodePage(GetText(4, 569)).left(19));
    // A string comparison stops at the first zero, so the rest of the field is checked byte by
    // byte.
    for (int b = expected.size(); b < TOOL_NAME_SIZE; ++b)
        EXPECT_EQ(TheParamFiles().toolNames[10][b], 0) << b;
}

// A tool still under the name the first start's language gave it was never
// named by the operator: it takes the name of the language now chosen. A name
// the operator gave stays, whatever the language.
TEST_F(WithTexts, DefaultToolNamesFollowTheLanguage)
{
    ASSERT_GE(GetLanguageCount(), 2);
    TheMachineState().toolCount = 30;
    std::strcpy(TheParamFiles().toolNames[1], "Fräser");
    dialog->FillParamComboLists();
    const QByteArray german = QByteArray(TheParamFiles().toolNames[0]);
    ASSERT_EQ(german, ToCodePage(GetText(4, 207)));
    SetLanguageIndex(1);
    dialog->FillParamComboLists();
    // The pairs are the ends of two text ranges: indexes 0 to 9 take 207 to 216, indexes 10 to 29
    // take 550 to 569.
    for (const auto& [tool, id] : {std::pair{0, 207}, std::pair{9, 216}, std::pair{10, 550}, std::pair{29, 569}}) {
        SCOPED_TRACE(tool);
        EXPECT_EQ(QByteArray(TheParamFiles().toolNames[tool]), ToCodePage(GetText(4, id)).left(TOOL_NAME_SIZE - 1));
    }
    // Shows that the two languages differ here, without which the loop above would prove nothing.
    EXPECT_NE(QByteArray(TheParamFiles().toolNames[0]), german);
    EXPECT_EQ(dialog->Find<QLineEdit>("wbez1")->text(), GetText(4, 207));
    EXPECT_STREQ(TheParamFiles().toolNames[1], "Fräser") << "a named tool keeps its name";
}

// The selections exist only as working copies, so refilling the lists in the new language has to
// select from those again.
TEST_F(WithTexts, ALanguageChangeKeepsEverySelection)
{
    ASSERT_GE(GetLanguageCount(), 2);
    Work("OVRRESET", 2);
    Work("RRX", 1);
    Work("TX", 1);
    dialog->FillParamComboLists();
    SetLanguageIndex(1);
    dialog->FillParamComboLists();
    EXPECT_EQ(Combo("OvrReset")->itemText(2), GetText(4, 204));
    EXPECT_EQ(Combo("OvrReset")->currentIndex(), 2);
    EXPECT_EQ(Combo("refrichtx")->itemText(1), GetText(4, 46));
    EXPECT_EQ(Combo("refrichtx")->currentIndex(), 1);
    EXPECT_EQ(Combo("texte")->count(), GetLanguageCount());
    EXPECT_EQ(Combo("texte")->currentIndex(), 1);
    auto* slotList = dialog->Find<QListWidget>("ListBox1");
    // Has to stop the test on a shorter list, because item() returns null past the end and the
    // result is dereferenced.
    ASSERT_EQ(slotList->count(), 36);
    EXPECT_EQ(slotList->item(14)->text(), GetText(4, 171));
    EXPECT_EQ(slotList->item(35)->text(), GetText(4, 325));
    auto* commands = dialog->Find<QListWidget>("ListBox3");
    ASSERT_EQ(commands->count(), 47);
    EXPECT_EQ(commands->item(13)->text(), GetText(4, 244));
    EXPECT_EQ(commands->item(18)->text(), GetText(4, 153));
    EXPECT_EQ(commands->item(44)->text(), GetText(4, 308));
    EXPECT_EQ(commands->item(46)->text(), GetText(4, 445));
    EXPECT_EQ(dialog->Control("NeuladenBtn")->toolTip(), GetText(7, 20));
}

// Uses the base fixture, which loads no texts. Working value 0 then has no entry to select.
TEST_F(ParamChoiceListsTest, NoLanguageLoadedLeavesTheLanguageListEmpty)
{
    ASSERT_EQ(GetLanguageCount(), 0);
    Work("TX", 0);
    dialog->FillParamComboLists();
    EXPECT_EQ(Combo("texte")->count(), 0);
    EXPECT_EQ(Combo("texte")->currentIndex(), -1);
}

} // namespace
