// The dialogs' edit helpers: what the edit shows after a value is taken.
#include "EditTransferFixture.h"

#include "EditFieldTakers.h"
#include "files/ParamFiles.h"
#include "components/VarEdit.h"

TEST_F(EditTransfer, EditShowsTheStoredValue)
{
    TVarEdit edit;
    edit.SetTyp(typReal);
    edit.SetVorKommaStellen(6);
    edit.SetNachKommaStellen(3);
    // With P_EINH at 2 the typed 1.0 is stored as 25400, and the edit, filled again from the
    // stored value, still reads 1.0.
    ParamTable[P_EINH].value = 2;
    edit.SetInitialWert(1.0);
    TakeLengthEdit(&edit, P_UX);
    EXPECT_EQ(ParamTable[P_UX].working, 25400);
    EXPECT_NEAR(edit.GetErgebnis().toDouble(), 1.0, 1e-9);

    // P_EINH at 0 counts 1000 to the unit, so 400.0 would be 400000; P_ABMX caps it at 300000 and
    // the edit is rewritten to 300.0.
    ParamTable[P_ABMX].value = 300000;
    edit.SetInitialWert(400.0);
    ParamTable[P_EINH].value = 0;
    TakeWorkAreaEdit(&edit, P_MX);
    EXPECT_EQ(ParamTable[P_MX].working, 300000);
    EXPECT_NEAR(edit.GetErgebnis().toDouble(), 300.0, 1e-9);
}

TEST_F(EditTransfer, TextThatIsNoNumberKeepsTheOldValue)
{
    TVarEdit edit;
    edit.SetTyp(typString);
    edit.SetInitialWert(QStringLiteral("12a"));
    // A known old value makes an unwanted write visible; the failed conversion only raises
    // valueErrors.
    ParamTable[P_UX].working = 5000;
    TakeLengthEdit(&edit, P_UX);
    EXPECT_EQ(ParamTable[P_UX].working, 5000);
    EXPECT_EQ(TheParamFiles().valueErrors, 1);
}
