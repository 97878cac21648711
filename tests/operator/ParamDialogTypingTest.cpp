// Typing into the parameter dialog as the operator does: the mouse puts the
// caret into a field, the keys type the number, Tab or a click leaves it, and
// OK commits. What counts is the value the parameter table holds afterwards,
// in both languages a fresh home offers.
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <utility>
#include <vector>

#include "ParamDialogFixture.h"

namespace {

// The decimal comma is what a German operator types; both are taken.
struct LanguageCase {
    int language;
    const char* point;
    const char* number;  // the word for a number in its texts
};
const LanguageCase kLanguages[] = {{0, ",", "Zahl"}, {1, ".", "number"}};

QString Decimal(const LanguageCase& c, const char* whole, const char* fraction)
{
    return QLatin1String(whole) + QLatin1String(c.point) + QLatin1String(fraction);
}

// A committed value a case expects after OK, within `tolerance`.
struct Committed {
    int param;
    int32_t value;
    int32_t tolerance = 0;
};

// A case: the committed values the dialog is created over, what the operator
// does while it is up (the dialog is opened from the machine menu, and the
// case ends it with a button), the values committed then, and the message box
// the operator was shown (none: no box at all).
struct TypingCase {
    const char* name;
    std::vector<std::pair<int, int32_t>> before;
    std::function<void(const LanguageCase&)> act;
    std::vector<Committed> after;
    int message = 0;  // text id in section 2
};

class ParamDialogTyping : public ParamDialogWindowTest, public ::testing::WithParamInterface<TypingCase> {
protected:
    static void PressOk() { ClickOn("BitBtn1"); }

    // What a number field shows, without the mask's blanks and the sign.
    static QString Shown(const char* name)
    {
        return static_cast<QLineEdit*>(Named(name))->text().remove('_').remove('+');
    }

    // Chooses entry `index` of a combo box with the arrow keys.
    static void ChooseWithKeys(const char* name, int index)
    {
        auto* combo = static_cast<QComboBox*>(Named(name));
        ShowSheetsOf(combo);
        ASSERT_TRUE(combo->isVisible()) << name;
        // The focus as Tab brings it; a click would open the list.
        combo->setFocus(Qt::TabFocusReason);
        while (combo->currentIndex() < index)
            QTest::keyClick(combo, Qt::Key_Down);
        while (combo->currentIndex() > index)
            QTest::keyClick(combo, Qt::Key_Up);
        QApplication::processEvents();
    }

    static void TabThroughInchSpeeds()
    {
        for (const char* f : {"geilx", "geily", "man1x", "man1y"}) {
            ClickOn(f);
            QTest::keyClick(Named(f), Qt::Key_Tab);
        }
    }

public:
    static std::vector<TypingCase> Cases();
};

std::vector<TypingCase> ParamDialogTyping::Cases()
{
    using T = ParamDialogTyping;
    return {
        // Enter does nothing in the dialog: it neither closes it nor loses
        // the number being typed, which OK then commits.
        {"EnterKeepsTheDialogOpenAndTheTypedNumber",
         {{P_PX, 0}},
         [](const LanguageCase& c) {
             T::ClickOn("parkx");
             QTest::keyClicks(T::Named("parkx"), Decimal(c, "12", "5"));
             QTest::keyClick(T::Named("parkx"), Qt::Key_Return);
             QApplication::processEvents();
             ASSERT_TRUE(TheForms().PagesDlg->isVisible());
             EXPECT_EQ(T::Shown("parkx"), "12.50");
             T::PressOk();
         },
         {{P_PX, 12500}}},
        // A depth typed for tool 11 on the second bank is tool 11's,
        // committed by OK, also when it reads as tool 1's depth did on the
        // first bank.
        {"AToolValueTypedAfterABankSwitchIsCommitted",
         {{P_WERK30, 1}, {P_WT1, 2750}, {P_WT1 + 10, 1000}},
         [](const LanguageCase& c) {
             T::ClickOn("rbMass1bis10");
             T::ClickOn("rbMass11bis20");
             T::TypeInto("wtief1", Decimal(c, "2", "75"));
             T::PressOk();
         },
         {{P_WT1 + 10, 2750}, {P_WT1, 2750}}},
        // After the unit system was changed to mm/min in the dialog, 40
        // typed into the maximum speed means 40 mm/min (0.667 mm/s), even
        // though it reads as the number the field showed before the change
        // (40 mm/s are 2400 mm/min). The sheet of the unit system shows with
        // several zero points.
        {"ASpeedTypedAfterAUnitChangeIsCommitted",
         {{P_EINH, 0}, {P_USEMULTIPLE0, 1}, {P_GMX, 40000}},
         [](const LanguageCase&) {
             T::ChooseWithKeys("einheit", 1);
             T::TypeInto("gmaxx", QStringLiteral("40"));
             T::PressOk();
         },
         {{P_EINH, 1}, {P_GMX, 667, 1}}},
        // Tabbing through speed fields shown in inch/min leaves every value
        // as it was, whether the unit system was committed or chosen in the
        // dialog.
        {"TabbingThroughInchSpeedsChangesNothing",
         {{P_EINH, 2}, {P_USEMULTIPLE0, 1}, {P_GEX, 10000}, {P_GEX + 1, 10000}, {P_GM1X, 10000}, {P_GM1X + 1, 10000}},
         [](const LanguageCase&) {
             T::TabThroughInchSpeeds();
             T::PressOk();
         },
         {{P_EINH, 2}, {P_GEX, 10000}, {P_GEX + 1, 10000}, {P_GM1X, 10000}, {P_GM1X + 1, 10000}}},
        {"TabbingThroughInchSpeedsChosenInTheDialogChangesNothing",
         {{P_EINH, 0}, {P_USEMULTIPLE0, 1}, {P_GEX, 10000}, {P_GEX + 1, 10000}, {P_GM1X, 10000}, {P_GM1X + 1, 10000}},
         [](const LanguageCase&) {
             T::ChooseWithKeys("einheit", 2);
             T::TabThroughInchSpeeds();
             T::PressOk();
         },
         {{P_EINH, 2}, {P_GEX, 10000}, {P_GEX + 1, 10000}, {P_GM1X, 10000}, {P_GM1X + 1, 10000}}},
        // Letters typed into a number field are refused: the value stays,
        // and the operator is told why, in the language of the interface.
        {"LettersInANumberFieldKeepTheValueAndSayWhy",
         {{P_TLIFT, 10000}},
         [](const LanguageCase&) {
             T::TypeInto("tlift", QStringLiteral("abc"));
             EXPECT_EQ(T::Shown("tlift"), "10.00");
             T::PressOk();
         },
         {{P_TLIFT, 10000}},
         92},
    };
}

TEST_P(ParamDialogTyping, TypedValuesAreCommittedByOk)
{
    const TypingCase& t = GetParam();
    for (const LanguageCase& c : kLanguages) {
        SCOPED_TRACE(c.language);
        for (const auto& [param, value] : t.before)
            ParamTable[param].value = value;
        CreateDialog(c.language);
        WhileOpen(&TKorvant::Maschine1Click, [&] { t.act(c); });
        for (const Committed& v : t.after)
            EXPECT_NEAR(ParamTable[v.param].value, v.value, v.tolerance) << ParamTable[v.param].key;
        if (t.message) {
            ASSERT_EQ(messages.size(), 1) << "one box for the entry";
            EXPECT_EQ(messages[0], GetText(2, t.message));
            EXPECT_TRUE(messages[0].contains(QLatin1String(c.number))) << messages[0].toStdString();
        } else {
            EXPECT_EQ(messages, QStringList());
        }
        DropDialog();
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ParamDialogTyping, ::testing::ValuesIn(ParamDialogTyping::Cases()),
                         [](const ::testing::TestParamInfo<TypingCase>& info) { return std::string(info.param.name); });

} // namespace
