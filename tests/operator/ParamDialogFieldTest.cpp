// A field of the parameter dialog as the operator meets it: the rotary axis'
// diameter, which is laid out from its one binding row. Its unit label names
// the unit system chosen, a number typed into it is committed by OK in both
// languages, and the sheet's use box greys it with the sheet's other controls.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <string>

#include "ParamDialogFixture.h"
#include "core/ParamTable.h"
#include "ui/params/PagesDlgTables.h"
#include "ui/params/ParamUnits.h"

namespace {

class ParamDialogField : public ParamDialogWindowTest {};

TEST_F(ParamDialogField, TheRotaryDiameterFollowsTheUnitIsCommittedByOkAndGreysWithItsSheet)
{
    struct Case {
        int language;
        int einh;
        const char* typed;
        int32_t stored;
    } cases[] = {{0, 0, "12,5", 12500}, {1, 0, "12.5", 12500}, {0, 2, "0,5", 12700}, {1, 2, "0.5", 12700}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.language) + " " + c.typed);
        for (int p : {P_MCR, P_UR})
            ParamTable[p].value = 1;
        ParamTable[P_EINH].value = c.einh;
        ParamTable[P_RARAD].value = 1000;
        CreateDialog(c.language);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            auto* unit = static_cast<QLabel*>(Named("lRundAchseDurchmesserUnit"));
            ShowSheetsOf(Named("RADurchmesser"));
            EXPECT_TRUE(unit->isVisible());
            EXPECT_EQ(unit->text(), GetText(TEXT_PARAMETERS, UnitCaptionId(UnitGroup::Length, c.einh, false)));
            EXPECT_EQ(static_cast<QLabel*>(Named("lRundAchseDurchmesser"))->text(), GetText(4, 496));
            auto* edit = static_cast<QLineEdit*>(Named("RADurchmesser"));
            // The sheet's use box off greys the field and its caption, on brings them back.
            auto* use = static_cast<QAbstractButton*>(Named("cbTechnologieRundachse"));
            ASSERT_TRUE(use->isChecked());
            for (bool on : {false, true}) {
                ClickOn("cbTechnologieRundachse");
                ASSERT_EQ(use->isChecked(), on);
                EXPECT_EQ(edit->isEnabled(), on);
                EXPECT_EQ(Named("lRundAchseDurchmesser")->isEnabled(), on);
            }
            TypeInto("RADurchmesser", QString::fromLatin1(c.typed));
            ClickOn("BitBtn1");
        });
        EXPECT_EQ(ParamTable[P_RARAD].value, c.stored);
        DropDialog();
    }
}

// A field added to the tables, as a new one is added: nothing but its row
// names it, so it is laid out, taken from the operator and committed by OK
// through the field rows alone. A check box writes its working copy as it is
// clicked; a length is taken when typed.
TEST_F(ParamDialogField, AFieldAddedToTheTablesIsCommittedByOk)
{
    struct Case {
        const char* name;
        const char* key;
        Conversion conversion;
        const char* typed;  // null: clicked
        int32_t stored;
    } cases[] = {
        {"cbAddedFlag", "NOSTOP", Conversion::CheckPositive, nullptr, 1},
        {"vAddedLength", "TASTDIA", Conversion::Length, "7.25", 7250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int index = FindParamIndex(c.key);
        ASSERT_GE(index, 0);
        for (const BindingRow& row : BindingTable())
            ASSERT_NE(row.index, index) << "the case needs a record no control shows: " << row.name;
        ParamTable[index].value = 0;
        const AddedField field({.name = c.name, .key = c.key, .conversion = c.conversion, .sheet = "TSFormat",
                                .box = "gbDatenformat", .tag = 40068, .caption = "Zusatz", .group = FillGroup::TSFormat});
        CreateDialog(1);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            // Shown on its sheet, captioned by its text: a check box by itself,
            // another control by the label its row names.
            QWidget* control = Named(c.name);
            ShowSheetsOf(control);
            EXPECT_TRUE(control->isVisible());
            QWidget* caption = c.typed ? Named((std::string(c.name) + "Caption").c_str()) : control;
            ASSERT_NE(caption, nullptr);
            EXPECT_TRUE(caption->isVisible());
            EXPECT_EQ(c.typed ? static_cast<QLabel*>(caption)->text() : static_cast<QAbstractButton*>(caption)->text(),
                      GetText(4, 68));
            if (c.typed)
                TypeInto(c.name, QString::fromLatin1(c.typed));
            else
                ClickOn(c.name);
            ClickOn("BitBtn1");
        });
        EXPECT_EQ(ParamTable[index].value, c.stored);
        DropDialog();
    }
}

} // namespace
