// The units and number formats of the parameter dialog as the operator reads
// them after opening it from the menu on a fresh home: every length and
// speed column of the tool sheets, the spindle's offsets and the compact
// panel's rows name their unit and follow the unit system chosen with the
// keys; whole numbers (counts, revolutions, milliseconds, steps) show
// without a sign and without decimals, and a count typed is what OK keeps.
#include <QComboBox>
#include <QLineEdit>

#include "ParamDialogFixture.h"
#include "core/ParamTable.h"

namespace {

class ParamFieldUnits : public ParamDialogWindowTest {
protected:
    static void ChooseUnitSystem(int index)
    {
        auto* combo = static_cast<QComboBox*>(Named("einheit"));
        ShowSheetsOf(combo);
        ASSERT_TRUE(combo->isVisible());
        // The focus as Tab brings it; a click would open the list.
        combo->setFocus(Qt::TabFocusReason);
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
        QApplication::processEvents();
        ASSERT_EQ(combo->currentIndex(), index);
    }

    // The unit stands over its column (a heading) or after its field on
    // the field's line.
    static void ExpectBeside(const char* unitName, const char* fieldName, bool heading)
    {
        QWidget* unit = Named(unitName);
        QWidget* field = Named(fieldName);
        ShowSheetsOf(field);
        ASSERT_TRUE(unit->isVisible()) << unitName;
        const QRect u(unit->mapTo(TheForms().PagesDlg, QPoint()), unit->size());
        const QRect f(field->mapTo(TheForms().PagesDlg, QPoint()), field->size());
        if (heading) {
            EXPECT_GE(u.left(), f.left()) << unitName << " over " << fieldName;
            EXPECT_LT(u.left(), f.right()) << unitName << " over " << fieldName;
            EXPECT_LE(u.bottom(), f.top()) << unitName << " over " << fieldName;
        } else {
            EXPECT_GE(u.left(), f.right()) << unitName << " after " << fieldName;
            EXPECT_LT(u.top(), f.center().y()) << unitName << " on the line of " << fieldName;
            EXPECT_GT(u.bottom(), f.center().y()) << unitName << " on the line of " << fieldName;
        }
    }

    static QString ShownText(const char* name) { return static_cast<QLineEdit*>(Named(name))->text(); }
};

struct UnitCase {
    const char* unit;
    const char* field;
    bool speed;
    bool heading;  // the unit heads the field's column
};

const UnitCase kUnitCases[] = {
    {"lWegesUnit", "weges1", true, true},    {"lWvgesUnit", "wvges1", true, true},  {"lWausUnit", "waus1", true, true},
    {"lWtiefUnit", "wtief1", false, true},   {"lZustUnit", "zust1", false, true},    {"lWlenUnit", "wlen1", false, true},
    {"lWwxUnit", "wwx1", false, true},       {"lWwzUnit", "wwz1", false, true},     {"lWlenPosUnit", "wlenz", false, false},
    {"lMessOffsetUnit", "offsetz", false, false},
};

TEST_F(ParamFieldUnits, ToolColumnsAndSpindleOffsetsNameTheirUnitInEachUnitSystem)
{
    ParamTable[P_EINH].value = 0;
    ParamTable[P_ATW].value = 1;
    // The offsets to the spindle belong to the pilot laser.
    ParamTable[P_USEMESSG].value = 1;
    for (int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "German" : "English");
        CreateDialog(language);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            for (const UnitCase& c : kUnitCases) {
                ExpectBeside(c.unit, c.field, c.heading);
                EXPECT_EQ(TextOf(Named(c.unit)), QString::fromLatin1(c.speed ? "mm/s" : "mm")) << c.unit;
            }
            // The brake difference is an angle.
            EXPECT_EQ(TextOf(Named("lWbdUnit")), QStringLiteral("°"));
            ChooseUnitSystem(2);
            for (const UnitCase& c : kUnitCases)
                EXPECT_EQ(TextOf(Named(c.unit)), QString::fromLatin1(c.speed ? "inch/min" : "inch")) << c.unit;
        });
        DropDialog();
    }
}

struct WholeCase {
    const char* field;
    int record;
    int32_t value;
    const char* shown;  // without the mask's blanks
};

TEST_F(ParamFieldUnits, WholeNumbersShowWithoutSignOrDecimalsAndATypedCountIsKept)
{
    const WholeCase cases[] = {
        {"NutzenAnzX", P_NUANZX, 2, "2"},     {"progwied", P_PRGW, 3, "3"},       {"drehzahl", P_DREH, 24000, "24000"},
        {"wartspindel", P_SZEIT, 200, "200"}, {"rampx", P_RMPX, 250, "250"},      {"spielx", P_SPIELX, 7, "7"},
        {"vGlobalBrakeAngle", P_GWBD1, 30, "30"},
    };
    for (const WholeCase& c : cases)
        ParamTable[c.record].value = c.value;
    CreateDialog(1);
    WhileOpen(&TKorvant::Maschine1Click, [&] {
        for (const WholeCase& c : cases)
            EXPECT_EQ(ShownText(c.field).remove('_'), QString::fromLatin1(c.shown)) << c.field;
        TypeInto("NutzenAnzY", QStringLiteral("4"));
        EXPECT_EQ(ShownText("NutzenAnzY").remove('_'), QStringLiteral("4"));
        ClickOn("BitBtn1");
    });
    EXPECT_EQ(ParamTable[P_NUANZY].value, 4);
    EXPECT_EQ(ParamTable[P_NUANZX].value, 2) << "untouched";
    EXPECT_EQ(ParamTable[P_DREH].value, 24000) << "untouched";
}

// The compact panel of the built-in engine's family: its rows name their
// units, its spindle speed reads as words and shows whole revolutions.
TEST_F(ParamFieldUnits, TheCompactPanelNamesItsUnits)
{
    ParamTable[P_EINH].value = 1;
    struct Row {
        const char* unit;
        const char* field;
        const char* text;
    };
    const Row rows[] = {
        {"lP2TiefeUnit", "P2W2ET", "mm"},
        {"lP2EinstechUnit", "P2W2EG", "mm/min"},
        {"lP2VorschubUnit", "P2W2VG", "mm/min"},
        {"lP2SicherheitUnit", "P2Toollift", "mm"},
    };
    for (int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "German" : "English");
        CreateDialog(language, 4);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            ASSERT_TRUE(Named("ParamFenster2")->isVisible());
            for (const Row& r : rows) {
                ExpectBeside(r.unit, r.field, false);
                EXPECT_EQ(TextOf(Named(r.unit)), QString::fromLatin1(r.text)) << r.unit;
            }
            EXPECT_EQ(TextOf(Named("Label265")), language == 0 ? QStringLiteral("Drehzahl") : QStringLiteral("Spindle speed"));
            EXPECT_EQ(ShownText("P2Dreh1").remove('_'), QStringLiteral("1000"));
        });
        DropDialog();
    }
}

} // namespace
