// The macro page: the line each command shows as and the edits, checked in
// the lists and in the macro file written.
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "MacroEditor.h"
#include "PagesDlg.h"
#include "TestHome.h"
#include "components/VarEdit.h"
#include "core/MachineSettings.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Texts.h"
#include "files/MacroFiles.h"

namespace {

// Looks captions up through the same GetText call, so expected lines follow the loaded texts
// instead of repeating their wording here.
QString T(int id) { return GetText(4, id); }

// Drives the macro page through its widgets, found by object name, and checks the shared macro
// store behind it. Slot 3 is selected for the tests, so they append to macro 3 and read heads[3].
// The parameter table, settings, macros, operator seam and program modes are shared beyond one
// test, which is why SetUp and TearDown both reset state.
class MacroEditorTest : public HomeTest {
public:
    void SetUp() override
    {
        ResetParamTable();
        TheMachineSettings().Reset();
        ClearAllMacros();
        TheMacros().modified = 0;
        // The scripted seam takes the page's messages and records them in `asked`, so a test can
        // count them. The previous seam is kept for TearDown.
        previousSeam = SetOperatorSeam(&seam);
        dialog = std::make_unique<TPagesDlg>();
        dialog->FillParamComboLists();
        SelectSlot(3);
    }
    // The dialog goes first, while the macros and the seam it works with are still in place. The
    // old seam must be back before the member `seam` is destroyed, or the shared pointer would
    // dangle. ResetProgramModes undoes the mode pushed by the running-macro test.
    void TearDown() override
    {
        dialog.reset();
        SetOperatorSeam(previousSeam);
        ClearAllMacros();
        TheMacros().modified = 0;
        ResetProgramModes();
        ResetParamTable();
        TheMachineSettings().Reset();
    }
    // Slots count from 1 and list rows from 0, so slot 3 is row 2.
    void SelectSlot(int slot) { dialog->Find<QListWidget>("ListBox1")->setCurrentRow(slot - 1); }
    QListWidget* Lines() const { return dialog->Find<QListWidget>("ListBox2"); }
    // Chooses the catalogue entry with text id `id`.
    void Choose(int id)
    {
        auto* catalogue = dialog->Find<QListWidget>("ListBox3");
        // QListWidget signals only a change of the current row. Dropping the selection first makes
        // choosing the same entry twice count as a new choice.
        catalogue->setCurrentRow(-1);
        for (int i = 0; i < catalogue->count(); ++i)
            if (catalogue->item(i)->text() == T(id))
                catalogue->setCurrentRow(i);
        // A failed ASSERT leaves only this helper; the failure is recorded, but the calling test
        // runs on.
        ASSERT_EQ(catalogue->currentItem()->text(), T(id));
    }
    // A click on the page's button, which does nothing while it is disabled.
    void Press(const char* button) { QTest::mouseClick(dialog->Find<QPushButton>(button), Qt::LeftButton); }
    // Editors are numbered from 1, so editor 1 is "Wert1". The value is given in the unit the
    // editor shows, not in stored units.
    void Type(int editor, double value)
    {
        dialog->Find<TVarEdit>(QByteArray("Wert" + QByteArray::number(editor)).constData())->SetInitialWert(value);
    }
    QStringList LineTexts() const
    {
        QStringList texts;
        for (int i = 0; i < Lines()->count(); ++i)
            texts << Lines()->item(i)->text();
        return texts;
    }

    ShippedTexts texts;
    ScriptedOperatorSeam seam;
    OperatorSeam* previousSeam = nullptr;
    // Declared last, so even without TearDown it would be destroyed before the seam and the texts.
    std::unique_ptr<TPagesDlg> dialog;
};

TEST_F(MacroEditorTest, EachCommandShowsAsItsLine)
{
    struct Case {
        uint32_t code;
        int32_t v1, v2, v3;
        int32_t einh;
        QString line;
    };
    // Stored values are thousandths: 1000 shows as 1.000, padded to six characters after a space.
    // With EINH 2 a length is also divided by 25.4, so 25400 shows as 1.000, while a wait of 500
    // stays 0.500. Some input and output numbers, such as 255 and 245, have a caption of their
    // own; others are appended as plain numbers. An unknown code shows as "dummy".
    const Case cases[] = {
        {MC_MOVE_X, 1000, 0, 0, 0, T(146) + "  1.000"},
        {MC_MOVE_X, 25400, 0, 0, 2, T(146) + "  1.000"},
        {MC_WAIT, 500, 0, 0, 2, T(140) + "  0.500"},
        {MC_SPINDLE_SPEED, 12000, 0, 0, 0, T(92) + " 12.000"},
        {MC_MOVE_XYZ, 10000, -2500, 0, 0, T(152) + " 10.000 -2.500  0.000"},
        {MC_WAIT_INPUT_HIGH, 255, 0, 0, 0, T(170)},
        {MC_WAIT_INPUT_HIGH, 219, 0, 0, 0, T(169)},
        {MC_WAIT_INPUT_HIGH, 7, 0, 0, 0, T(141) + " 7"},
        {MC_OUTPUT_OFF, 245, 0, 0, 0, T(160)},
        {MC_OUTPUT_OFF, 12, 0, 0, 0, T(144) + " 12"},
        {MC_MOVE_4, 3000, 0, 0, 0, T(244) + "  3.000"},
        {11, 1, 0, 0, 0, "dummy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // The unit is read when the line is formatted, so it must be set before MacroLineText is
        // called.
        ParamTable[P_EINH].value = c.einh;
        MacroCommandNode node;
        node.type = c.code;
        node.value1 = c.v1;
        node.value2 = c.v2;
        node.value3 = c.v3;
        EXPECT_EQ(MacroLineText(node), c.line);
    }
}

TEST_F(MacroEditorTest, AnEmptyMacroShowsOneSelectedLine)
{
    // The single line is a placeholder: the list has one row although the macro has no node.
    dialog->ListBox1Click(nullptr);
    EXPECT_EQ(LineTexts(), QStringList{T(135)});
    EXPECT_EQ(Lines()->currentRow(), 0);
}

// Showing the page selects slot 1 and lists what its macro holds now, also
// when slot 1 was selected already.
TEST_F(MacroEditorTest, ShowingThePageListsTheFirstSlotAnew)
{
    SelectSlot(1);
    // Added straight to the macro after the slot was selected, so that earlier selection cannot
    // account for the line found below.
    AppendMacroCommand(1, MC_HOME_X);
    dialog->TabShow(dialog->Control("TSMakro"));
    EXPECT_EQ(dialog->Find<QListWidget>("ListBox1")->currentRow(), 0);
    EXPECT_EQ(LineTexts(), QStringList{T(217)});
}

TEST_F(MacroEditorTest, InsertAndAppendWriteTheMacroFile)
{
    Choose(153);  // SpindelAn
    Press("EinfuegBtn");
    Choose(146);  // FahreX
    Type(1, 1.0);
    Press("AnhaengBtn");
    EXPECT_EQ(LineTexts(), (QStringList{T(153), T(146) + "  1.000"}));
    EXPECT_EQ(Lines()->currentRow(), 1);
    EXPECT_EQ(TheMacros().modified, 1);
    SaveMacroFile();
    // P3 names the slot, and 1,1000 is the X move with its 1.0 mm stored as 1000 µm. A single 0
    // ends the macro.
    EXPECT_EQ(ReadWholeFile(home.file("korvant.MAC")), "P3\n35,242\n1,1000\n0\n");
}

TEST_F(MacroEditorTest, StoresLimitTheirValues)
{
    ParamTable[P_GMX].value = 50000;
    struct Case {
        int textId;
        double typed;
        int32_t stored;
        double shown;
    };
    // The limit applies to the stored value and is written back to the editor. A typed 80.0 would
    // be 80000, is cut to the 50000 in P_GMX, and the editor then shows 50.0.
    const Case cases[] = {
        {143, 300, 255, 255},     // SetzeAusgangHigh: outputs end at 255
        {145, 80.0, 50000, 50.0}, // Geschwindigkeit: at most GMX
        {221, 1.0, 1000, 1.0},    // OffsetX
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.textId);
        // With the slot empty, the appended command becomes the head node, which the checks below
        // read.
        ClearAllMacros();
        Choose(c.textId);
        Type(1, c.typed);
        Press("AnhaengBtn");
        ASSERT_NE(TheMacros().heads[3], nullptr);
        EXPECT_EQ(TheMacros().heads[3]->value1, c.stored);
        EXPECT_DOUBLE_EQ(dialog->Find<TVarEdit>("Wert1")->GetErgebnis().toDouble(), c.shown);
    }
}

// Lengths typed are stored to the nearest micrometre and come back as typed:
// 1.001 mm times 1000 is 1000.9999… in binary, which cutting off would store
// as 1000 µm (and 0.175 inch as 4444 µm).
TEST_F(MacroEditorTest, ATypedLengthIsStoredToTheNearestMicrometreAndComesBackAsTyped)
{
    struct Case {
        int32_t einh;
        double typed;
        int32_t stored;
    };
    for (const Case c : {Case{0, 1.001, 1001}, Case{2, 0.175, 4445}, Case{2, 7.0, 177800}}) {
        SCOPED_TRACE(c.typed);
        ClearAllMacros();
        ParamTable[P_EINH].value = c.einh;
        Choose(146);  // FahreX
        Type(1, c.typed);
        Press("AnhaengBtn");
        ASSERT_NE(TheMacros().heads[3], nullptr);
        EXPECT_EQ(TheMacros().heads[3]->value1, c.stored);
        EXPECT_EQ(LineTexts(), QStringList{T(146) + QString::asprintf(" %6.3f", c.typed)});
        // The editor is zeroed so that the value read after the double click can only have come
        // from the stored command.
        Type(1, 0.0);
        dialog->ListBox2DblClick(nullptr);
        EXPECT_DOUBLE_EQ(dialog->Find<TVarEdit>("Wert1")->GetErgebnis().toDouble(), c.typed);
    }
}

TEST_F(MacroEditorTest, InsertTakesTheSelectedLinesPlace)
{
    for (int32_t v = 1; v <= 5; ++v)
        AppendMacroCommand(3, MC_WAIT, v);
    dialog->ListBox1Click(nullptr);
    // Row 2 holds the wait of 3. The insert pushes it to row 3 and the selection moves along with
    // it, so a further insert would land after the first one.
    Lines()->setCurrentRow(2);
    Choose(217);  // ReferenzX
    Press("EinfuegBtn");
    ASSERT_EQ(Lines()->count(), 6);
    EXPECT_EQ(Lines()->item(2)->text(), T(217));
    EXPECT_EQ(Lines()->currentRow(), 3);
    EXPECT_EQ(Lines()->item(3)->text(), T(140) + "  0.003");
}

// The chosen command is stored as chosen until another is chosen.
TEST_F(MacroEditorTest, ASecondInsertStoresTheSameCommand)
{
    Choose(153);
    Press("EinfuegBtn");
    Press("EinfuegBtn");
    EXPECT_EQ(LineTexts(), (QStringList{T(153), T(153)}));
}

TEST_F(MacroEditorTest, AStoreWithoutACommandIsRefused)
{
    // Enabled by hand, because a click on a disabled button would never reach the refusal being
    // tested.
    dialog->Find<QPushButton>("AnhaengBtn")->setEnabled(true);
    Press("AnhaengBtn");
    EXPECT_EQ(TheMacros().heads[3], nullptr);
    ASSERT_EQ(seam.asked.size(), 1u);
    EXPECT_EQ(seam.asked[0].text, T(591));
    EXPECT_EQ(TheMacros().modified, 0);
}

TEST_F(MacroEditorTest, WhileAMacroRunsItsNodesAreNeitherFreedNorChanged)
{
    AppendMacroCommand(3, MC_WAIT, 1);
    AppendMacroCommand(3, MC_WAIT, 2);
    // Keeping the pointer lets the test notice a chain that was freed and rebuilt with equal
    // contents.
    MacroCommandNode* first = TheMacros().heads[3];
    dialog->ListBox1Click(nullptr);
    // Pushing the macro mode makes the program count as running one. Replace, delete and reload
    // must then each be refused with a message, hence three entries in `asked`.
    Zustand(ZUSTAND_PUSH, MODE_MACRO);
    Choose(217);
    Press("ErsetzBtn");
    Press("LoeschBtn");
    Press("NeuladenBtn");
    EXPECT_EQ(TheMacros().heads[3], first);
    EXPECT_EQ(first->type, MC_WAIT);
    EXPECT_EQ(first->next->value1, 2);
    EXPECT_EQ(seam.asked.size(), 3u);
    // Adding nodes leaves the running ones alone.
    Press("AnhaengBtn");
    EXPECT_EQ(first->next->next->type, MC_HOME_X);
}

TEST_F(MacroEditorTest, DeleteSelectsTheFollowingLine)
{
    for (int32_t v = 1; v <= 3; ++v)
        AppendMacroCommand(3, MC_WAIT, v);
    dialog->ListBox1Click(nullptr);
    // Deleting row 1 of 1, 2, 3 leaves the selection on row 1, now the wait of 3. Deleting that
    // last line leaves nothing selected, so row 0 is selected by hand before the final delete.
    Lines()->setCurrentRow(1);
    Press("LoeschBtn");
    EXPECT_EQ(LineTexts(), (QStringList{T(140) + "  0.001", T(140) + "  0.003"}));
    EXPECT_EQ(Lines()->currentRow(), 1);
    Press("LoeschBtn");
    EXPECT_EQ(Lines()->currentRow(), -1);
    Lines()->setCurrentRow(0);
    Press("LoeschBtn");
    EXPECT_EQ(LineTexts(), QStringList{T(135)});
    EXPECT_EQ(TheMacros().heads[3], nullptr);
}

TEST_F(MacroEditorTest, ALoadedLineComesBackIntoTheEditors)
{
    ParamTable[P_EINH].value = 2;
    AppendMacroCommand(3, MC_MOVE_XYZ, 12345, 0, -500);
    AppendMacroCommand(3, MC_WAIT_INPUT_LOW, 5);
    AppendMacroCommand(3, MC_OFFSET_X, 25400);
    dialog->ListBox1Click(nullptr);
    dialog->ListBox2DblClick(nullptr);
    auto shown = [this](int n) {
        return dialog->Find<TVarEdit>(QByteArray("Wert" + QByteArray::number(n)).constData())->GetErgebnis().toDouble();
    };
    // 12345 µm is 12.345 mm, about 0.486 inch.
    EXPECT_NEAR(shown(1), 12.345 / 25.4, 0.001);
    EXPECT_NEAR(shown(3), -0.5 / 25.4, 0.001);
    EXPECT_EQ(dialog->MacroEdit.code, MC_MOVE_XYZ);

    Lines()->setCurrentRow(1);
    dialog->ListBox2DblClick(nullptr);
    Type(1, 6);
    Press("ErsetzBtn");
    // An input number is not a length: 6 is stored as 6 although the unit is inch.
    EXPECT_EQ(TheMacros().heads[3]->next->value1, 6);

    // Offsets follow the display unit in the editor as in the list.
    EXPECT_EQ(Lines()->item(2)->text(), T(221) + "  1.000");
    Lines()->setCurrentRow(2);
    dialog->ListBox2DblClick(nullptr);
    EXPECT_DOUBLE_EQ(shown(1), 1.0);
    // Replacing without typing must return the loaded 1.0 inch to exactly 25400 µm.
    Press("ErsetzBtn");
    EXPECT_EQ(TheMacros().heads[3]->next->next->value1, 25400);
}

} // namespace
