// A field of the parameter dialog as the operator meets it: the rotary axis'
// diameter, which is laid out from its one binding row. Its unit label names
// the unit system chosen, a number typed into it is committed by OK in both
// languages, and the sheet's use box greys it with the sheet's other controls.
#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "ParamDialogFixture.h"
#include "core/ParamTable.h"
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

} // namespace
