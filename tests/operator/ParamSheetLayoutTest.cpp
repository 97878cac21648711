// Sheets of the parameter dialog laid out as the operator reads them after
// clicking to them from the menu: the repeat counts and offsets of an axis
// in the columns of their headings, each macro list beside its caption, and
// the headings of the laser and tool sheets as words, not empty bars.
#include <QGroupBox>

#include "ParamDialogFixture.h"
#include "core/ParamTable.h"

namespace {

class ParamSheetLayout : public ParamDialogWindowTest {
protected:
    void SetUp() override
    {
        ParamDialogWindowTest::SetUp();
        // The laser technology shows its sheet; the macro sheet is shown
        // with the accessories' macro box.
        ParamTable[P_MCL].value = 1;
        ParamTable[P_UL].value = 1;
    }
    static QRect Where(const char* name)
    {
        QWidget* w = Named(name);
        return QRect(w->mapTo(TheForms().PagesDlg, QPoint()), w->size());
    }
};

TEST_F(ParamSheetLayout, TheRepeatsOfEachAxisStandInTheColumnsOfTheirHeadings)
{
    for (int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "German" : "English");
        CreateDialog(language);
        WhileOpen(&TKorvant::Technologie1Click, [&] {
            ShowSheetsOf(Named("NutzenAnzX"));
            for (const char* name : {"NutzenAnzX", "NutzenAnzY", "NutzenDiffX", "NutzenDiffY"})
                ASSERT_TRUE(Named(name)->isVisible()) << name;
            EXPECT_EQ(Where("NutzenAnzY").left(), Where("NutzenAnzX").left()) << "the counts share a column";
            EXPECT_EQ(Where("NutzenDiffY").left(), Where("NutzenDiffX").left()) << "the offsets share a column";
            EXPECT_GT(Where("NutzenDiffX").left(), Where("NutzenAnzX").right());
            // Each offset's unit ends its line.
            for (auto [field, unit] : {std::pair{"NutzenDiffX", "lNutzenVersatzXNullUnit"}, std::pair{"NutzenDiffY", "lNutzenVersatzYNullUnit"}}) {
                EXPECT_GE(Where(unit).left(), Where(field).right()) << unit;
                EXPECT_LT(Where(unit).top(), Where(field).center().y()) << unit;
                EXPECT_GT(Where(unit).bottom(), Where(field).center().y()) << unit;
            }
        });
        DropDialog();
    }
}

TEST_F(ParamSheetLayout, EachMacroListStandsBesideItsCaption)
{
    const std::pair<const char*, const char*> captions[] = {
        {"Label120", "ListBox1"}, {"Label124", "NeuladenBtn"}, {"Label121", "ListBox2"},
        {"Label123", "BefehlPanel"}, {"Label122", "ListBox3"},
    };
    for (int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "German" : "English");
        CreateDialog(language);
        WhileOpen(&TKorvant::Maschine1Click, [&] {
            // The macros are an accessory of the machine.
            if (!static_cast<QAbstractButton*>(Named("CBMMakro"))->isChecked())
                ClickOn("CBMMakro");
            ShowSheetsOf(Named("ListBox1"));
            for (auto [caption, control] : captions) {
                ASSERT_TRUE(Named(caption)->isVisible()) << caption;
                ASSERT_TRUE(Named(control)->isVisible()) << control;
                const QRect c = Where(caption), w = Where(control);
                EXPECT_LE(c.right(), w.left()) << caption << " left of " << control;
                EXPECT_LT(c.top(), w.top() + w.height() / 2 + 1) << caption << " at the top of " << control;
                EXPECT_GE(c.bottom(), w.top()) << caption << " at the top of " << control;
            }
            // The lists in the order of their captions, the buttons under the macro's lines.
            EXPECT_LT(Where("ListBox1").bottom(), Where("ListBox2").top());
            EXPECT_LT(Where("ListBox2").bottom(), Where("LoeschBtn").top());
            EXPECT_LT(Where("LoeschBtn").bottom(), Where("ListBox3").top());
        });
        DropDialog();
    }
}

TEST_F(ParamSheetLayout, HeadingsAreWordsNotEmptyBars)
{
    ParamTable[P_USEGLBRAKEA].value = 0;
    struct Heading {
        const char* box;
        const char* field;  // a field of the same sheet, one line high
    };
    const Heading headings[] = {
        {"GroupBox27", "vLasergeschwindigkeit"},
        {"GroupBox44", "vLasergeschwindigkeit"},
        {"gbGrauStufen", "vLasergeschwindigkeit"},
        {"gbKantenLeistunsreduktion", "vLasergeschwindigkeit"},
        {"gbBremswinkel", "weges1"},
    };
    for (int language : {0, 1}) {
        SCOPED_TRACE(language == 0 ? "German" : "English");
        CreateDialog(language);
        WhileOpen(&TKorvant::Technologie1Click, [&] {
            for (const Heading& h : headings) {
                ShowSheetsOf(Named(h.box));
                auto* box = qobject_cast<QGroupBox*>(Named(h.box));
                ASSERT_NE(box, nullptr);
                ASSERT_TRUE(box->isVisible()) << h.box;
                EXPECT_FALSE(box->title().isEmpty()) << h.box;
                // Nothing is framed: the heading is no higher than a field's line.
                EXPECT_LE(box->height(), Named(h.field)->height() + 2) << h.box;
                EXPECT_GE(box->height(), box->fontMetrics().height()) << h.box << " shows its whole title";
            }
        });
        DropDialog();
    }
}

} // namespace
