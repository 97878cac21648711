/*
 * Tests TVarEdit, an input field that lays out its text by type, by the places before and after
 * the point and by an optional sign column. Most tests configure an edit, fill it through
 * SetInitialWert or key events, and compare both the shown text and the value GetErgebnis() reads
 * back. The mouse tests write REG_TASTATUR_PANEL first and create the edit afterwards, then watch
 * whether a press opens the on-screen form. That form is closed by a timer, so the tests run
 * without an operator.
 */
#include <QApplication>
#include <QKeyEvent>
#include <QLocale>
#include <QTest>
#include <QTimer>
#include <QWhatsThis>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

#include "Registry.h"
#include "TestHome.h"
#include "VarEdit.h"
#include "VarEingabe.h"

namespace {

// A numeric edit configured in code: type first, then places, sign, value.
void Configure(TVarEdit& e, TEditTyp typ, int vor, int nach, bool sign)
{
    // The type has to come first: SetTyp clears the sign, so a sign set before it would be lost.
    e.SetTyp(typ);
    e.SetVorKommaStellen(vor);
    e.SetNachKommaStellen(nach);
    e.SetVorzeichen(sign);
}

// Types characters the way a keyboard layout that has them would.
void TypeText(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        // With an unknown key the text is all the edit can go by. This also carries characters
        // outside ASCII, which QTest's character clicks do not take.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
    }
}

class VarEditTest : public HomeTest {
protected:
    // Googletest builds a new fixture for each test, so type, sign and value do not carry over.
    TVarEdit edit;
};

TEST_F(VarEditTest, TypingDigitsShiftsThemInFromTheRight)
{
    Configure(edit, typReal, 5, 2, true);
    edit.ClearValue(true);
    // The field is nine characters wide: sign, five integer places, point and two decimals. Unused
    // integer places show an underscore.
    EXPECT_EQ(edit.text(), "+____0.00");
    // The point leaves the text as it is but moves the entry on to the decimals, so the 5 gives
    // 12.50 and not 125.00.
    const struct { char key; const char* shown; } steps[] = {
        {'1', "+____1.00"}, {'2', "+___12.00"}, {'.', "+___12.00"}, {'5', "+___12.50"}};
    for (const auto& s : steps) {
        QTest::keyClick(&edit, s.key);
        EXPECT_EQ(edit.text(), s.shown) << "after " << s.key;
    }
    EXPECT_DOUBLE_EQ(edit.GetErgebnis().toDouble(), 12.5);
}

TEST_F(VarEditTest, MinusBeforeAndDuringTheEntry)
{
    Configure(edit, typReal, 5, 2, true);
    // A minus typed before the first digit is kept for the number that follows; a further one
    // during the entry turns the sign back.
    QTest::keyClick(&edit, Qt::Key_Minus);
    QTest::keyClick(&edit, '3');
    EXPECT_EQ(edit.text(), "-____3.00");
    EXPECT_DOUBLE_EQ(edit.GetErgebnis().toDouble(), -3.0);
    QTest::keyClick(&edit, Qt::Key_Minus, Qt::KeypadModifier);
    EXPECT_EQ(edit.text(), "+____3.00");
    EXPECT_DOUBLE_EQ(edit.GetErgebnis().toDouble(), 3.0);
}

TEST_F(VarEditTest, FullIntegerPlacesDropTheLeftmostDigit)
{
    Configure(edit, typReal, 5, 2, false);
    // Seven digits for five places: the 6 pushes out the 1 and the 7 pushes out the 2, leaving
    // 34567.
    QTest::keyClicks(&edit, "1234567");
    EXPECT_EQ(edit.text(), "34567.00");
}

TEST_F(VarEditTest, BackspaceLeavesTheDecimalsAndThenTheIntegerPlaces)
{
    Configure(edit, typReal, 5, 2, true);
    QTest::keyClicks(&edit, "12.5");
    // The first Backspace takes away the decimal 5 and leaves an underscore for the open second
    // place, which still reads as 12.0. With no typed decimals left, the next one removes the 2
    // and moves the 1 to the right.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "+___12.0_");
    EXPECT_DOUBLE_EQ(edit.GetErgebnis().toDouble(), 12.0);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "+____1.0_");
}

TEST_F(VarEditTest, FurtherDecimalsReplaceTheLastOne)
{
    Configure(edit, typReal, 3, 2, false);
    // The 5 and the 6 fill both decimals, then the 7 takes the place of the 6.
    QTest::keyClicks(&edit, "4.567");
    EXPECT_EQ(edit.text(), "__4.57");
}

TEST_F(VarEditTest, DeleteShowsZeroAndStartsANewEntry)
{
    Configure(edit, typReal, 4, 2, true);
    edit.SetInitialWert(-8.5);
    // Delete drops the sign as well: -8.50 becomes +0.00, and the 7 then starts a positive number.
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), "+___0.00");
    QTest::keyClick(&edit, '7');
    EXPECT_EQ(edit.text(), "+___7.00");
}

// result is kept apart from value because the display can change what is read back: 2.345 with two
// decimals is shown and read as 2.35.
struct ShowCase {
    TEditTyp typ;
    int vor, nach;
    bool sign;
    QVariant value;
    const char* shown;
    QVariant result;
};

TEST_F(VarEditTest, SetInitialWertShowsTheValueInTheField)
{
    // An integer with decimals is a scaled number: with two of them -1234 is shown as -__12.34 and
    // read back as -1234. With no decimals the point is left out too.
    const ShowCase cases[] = {
        {typReal, 5, 2, true, -12.5, "-___12.50", -12.5},
        {typReal, 5, 2, true, 0.0, "+____0.00", 0.0},
        {typReal, 4, 2, false, 0.05, "___0.05", 0.05},
        {typReal, 4, 2, false, 2.345, "___2.35", 2.35},
        // Without a sign column there is no sign to show or read back.
        {typReal, 6, 2, false, -5.0, "_____5.00", 5.0},
        {typReal, 3, 0, false, 42.0, "_42", 42.0},
        // Wider than the field: shown in full, read back unchanged.
        {typReal, 5, 2, false, 1234567.5, "1234567.50", 1234567.5},
        {typInteger, 4, 2, true, -1234, "-__12.34", -1234},
        {typInteger, 4, 2, false, 0, "___0.00", 0},
        {typInteger, 6, 0, true, 42, "+____42", 42},
        {typInteger, 6, 0, false, -5, "_____5", 5},
    };
    for (const ShowCase& c : cases) {
        TVarEdit e;
        Configure(e, c.typ, c.vor, c.nach, c.sign);
        e.SetInitialWert(c.value);
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(e.text(), c.shown);
        // Reals come back from decimal text and are compared with a tolerance; integers have to
        // match exactly.
        if (c.typ == typReal)
            EXPECT_NEAR(e.GetErgebnis().toDouble(), c.result.toDouble(), 1e-9);
        else
            EXPECT_EQ(e.GetErgebnis().toInt(), c.result.toInt());
    }
}

TEST_F(VarEditTest, NegativeIntegerKeepsItsMagnitudeAsInitialValue)
{
    Configure(edit, typInteger, 4, 2, true);
    edit.SetInitialWert(-1234);
    // InitialWert() gives the value without its sign; the minus is found again in the result.
    EXPECT_EQ(edit.InitialWert().toInt(), 1234);
    EXPECT_EQ(edit.GetErgebnis().toInt(), -1234);
}

TEST_F(VarEditTest, CommaLocaleStillReadsThePoint)
{
    // Holds the default locale in force so that it can be put back at the end. The checks in
    // between do not abort, so a failure still reaches that line. German would write this number
    // with a comma.
    const QLocale old;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    Configure(edit, typReal, 5, 2, false);
    edit.SetInitialWert(3.75);
    EXPECT_EQ(edit.text(), "____3.75");
    EXPECT_DOUBLE_EQ(edit.GetErgebnis().toDouble(), 3.75);
    QLocale::setDefault(old);
}

TEST_F(VarEditTest, TextThatDoesNotConvertKeepsTheLastValidValue)
{
    Configure(edit, typReal, 5, 2, true);
    edit.SetInitialWert(7.25);
    // setText bypasses the key handling, so unreadable text gets into the field. Reading the
    // result falls back to 7.25, and the text shows that value again.
    edit.setText("12abc"); // as a paste leaves it
    EXPECT_DOUBLE_EQ(edit.GetErgebnis().toDouble(), 7.25);
    EXPECT_EQ(edit.text(), "+____7.25");

    TVarEdit integer;
    Configure(integer, typInteger, 6, 0, false);
    integer.SetInitialWert(99);
    // "1e5" would pass as a real number but not as an integer. The field shows 99 again after each
    // round, so the strings are tried independently.
    for (const char* bad : {"", "x", "1e5"}) {
        integer.setText(bad);
        EXPECT_EQ(integer.GetErgebnis().toInt(), 99) << bad;
        EXPECT_EQ(integer.text(), "____99");
    }
}

TEST_F(VarEditTest, ReturnDoesNotClearTheShownValue)
{
    Configure(edit, typReal, 5, 2, false);
    edit.SetInitialWert(4.5);
    QTest::keyClick(&edit, Qt::Key_Return);
    EXPECT_EQ(edit.text(), "____4.50");
}

TEST_F(VarEditTest, ReadOnlyEditKeepsItsValue)
{
    Configure(edit, typReal, 5, 2, true);
    edit.SetInitialWert(6.0);
    edit.setReadOnly(true);
    // On a writable edit each of these keys would change the text: to zero, to a minus, to a new
    // number.
    QTest::keyClick(&edit, Qt::Key_Delete);
    QTest::keyClick(&edit, Qt::Key_Minus);
    QTest::keyClick(&edit, '9');
    EXPECT_EQ(edit.text(), "+____6.00");
}

TEST_F(VarEditTest, TextEditTakesLettersDigitsAndItsFewSigns)
{
    edit.SetTyp(typString);
    edit.SetVorKommaStellen(20);
    // Four of the six characters stay; the accented e and the exclamation mark are refused.
    TypeText(&edit, QStringLiteral("\u00e4#a1\u00e9!"));
    EXPECT_EQ(edit.text(), QStringLiteral("\u00e4#a1"));
    // Four places are taken, so 16 of the 26 letters fit.
    QTest::keyClicks(&edit, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ(edit.text().size(), 20);
    QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(edit.text(), "");

    TVarEdit none;
    none.SetTyp(typString);
    // Zero places means that no character is accepted, not that the length is unlimited.
    none.SetVorKommaStellen(0);
    QTest::keyClicks(&none, "abc");
    EXPECT_EQ(none.text(), "");
}

TEST_F(VarEditTest, TextBackspaceRemovesTheCharacterBeforeTheCaret)
{
    edit.SetTyp(typString);
    edit.SetVorKommaStellen(10);
    edit.SetInitialWert("abc");
    // Puts the caret between b and c, so Backspace removes the b. At the start of the text it has
    // nothing to remove.
    QTest::keyClick(&edit, Qt::Key_Left);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "ac");
    QTest::keyClick(&edit, Qt::Key_Home);
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), "ac");
}

TEST_F(VarEditTest, BooleanToggledByAClickReadsItsValue)
{
    edit.SetTyp(typBoolean);
    edit.SetInitialWert(false);
    edit.show();
    // Calls the click handler directly, with the edit as its own sender. False is shown as a
    // single blank, true as something else.
    edit.FormClick(&edit);
    EXPECT_TRUE(edit.GetErgebnis().toBool());
    EXPECT_NE(edit.text(), " ");
    edit.FormClick(&edit);
    EXPECT_FALSE(edit.GetErgebnis().toBool());
    EXPECT_EQ(edit.text(), " ");
}

TEST_F(VarEditTest, KeypadSettingChoosesSinglePressOrDoubleClick)
{
    // Each check makes a new edit after the setting has been written. A missing setting counts
    // like 0.
    EXPECT_FALSE(TVarEdit().OpensOnSinglePress()) << "missing setting";
    RegistryWrite(REG_TASTATUR_PANEL, 1);
    EXPECT_TRUE(TVarEdit().OpensOnSinglePress());
    RegistryWrite(REG_TASTATUR_PANEL, 0);
    EXPECT_FALSE(TVarEdit().OpensOnSinglePress());
}

// Whether a mouse action on the edit opened its on-screen form (closed again
// at once, so that a wrong opening fails instead of hanging).
bool OpensForm(TVarEdit& edit, const std::function<void()>& act)
{
    // The timer has to run before act(), since an opened form can hold act() in its own event
    // loop. The timeout still fires there, finds the form and aborts it, which lets act() return.
    bool opened = false;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (TVarEingabe* form = OpenInputForm()) {
            opened = true;
            form->BAbortClick();
        }
    });
    closer.start(1);
    act();
    // Gives a form whose opening was still queued its chance to appear before the answer is
    // returned.
    QApplication::processEvents();
    return opened;
}

// The setting as the parameter dialog leaves it in the settings store, and
// what the operator's mouse then does on an edit made afterwards.
TEST_F(VarEditTest, TheKeypadSettingDecidesWhichPressOpensTheForm)
{
    struct Case { std::optional<int> setting; bool singlePress; };
    // The case without a setting has to come first, as the later ones write to the store and
    // nothing removes the value again. The 3 shows that other values than 1 switch single press
    // on.
    for (const Case c : {Case {std::nullopt, false}, Case {0, false}, Case {1, true}, Case {3, true}}) {
        if (c.setting)
            RegistryWrite(REG_TASTATUR_PANEL, *c.setting);
        TVarEdit e;
        Configure(e, typReal, 5, 2, false);
        e.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&e));
        const QString label = c.setting ? QString::number(*c.setting) : QStringLiteral("missing");
        EXPECT_EQ(OpensForm(e, [&] { QTest::mousePress(&e, Qt::RightButton); QTest::mouseRelease(&e, Qt::RightButton); }),
                  c.singlePress) << qPrintable(label);
        EXPECT_EQ(OpensForm(e, [&] { QTest::mousePress(&e, Qt::LeftButton); QTest::mouseRelease(&e, Qt::LeftButton); }),
                  c.singlePress) << qPrintable(label);
        // A double click opens the form whatever the setting.
        EXPECT_TRUE(OpensForm(e, [&] { QTest::mouseDClick(&e, Qt::LeftButton); })) << qPrintable(label);
    }
}

// In context-help mode a click on the edit asks for its help and opens no form.
TEST_F(VarEditTest, AClickInContextHelpModeCallsForHelpInstead)
{
    Configure(edit, typReal, 5, 2, false);
    QObject* asked = nullptr;
    edit.OnHilfe = [&](QObject* sender) { asked = sender; };
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    QWhatsThis::enterWhatsThisMode();
    EXPECT_FALSE(OpensForm(edit, [&] { QTest::mouseClick(&edit, Qt::LeftButton); }));
    // The mode belongs to the whole application, so it is ended here even if the click has already
    // done so.
    QWhatsThis::leaveWhatsThisMode();
    EXPECT_EQ(asked, &edit);
}

TEST_F(VarEditTest, TypeSetsTheFormGeometryAndResetsTheSign)
{
    // Set before the type, to show that changing the type takes the sign away.
    edit.SetVorzeichen(true);
    edit.SetTyp(typString);
    EXPECT_FALSE(edit.Vorzeichen());
    EXPECT_EQ(edit.EingabeWidth(), 750);
    EXPECT_EQ(edit.EingabeHeight(), 400);
    EXPECT_EQ(edit.EingabeTop(), 100);
    EXPECT_EQ(edit.EingabeLeft(), 200);
    edit.SetTyp(typInteger);
    EXPECT_EQ(edit.EingabeWidth(), 250);
    EXPECT_EQ(edit.EingabeHeight(), 300);
}

TEST_F(VarEditTest, DateEntryOverwritesFromTheLeft)
{
    edit.SetTyp(typDate);
    edit.SetInitialWert(QDate(2024, 3, 9));
    EXPECT_EQ(edit.text(), "09.03.2024");
    // The four digits replace day and month, step over the point between them and leave the year.
    // Plain overwriting passes through 25.13.2024 after the third digit, so a half-finished entry
    // need not be a valid date.
    QTest::keyClicks(&edit, "2512");
    EXPECT_EQ(edit.text(), "25.12.2024");
    EXPECT_EQ(TVarEdit::DateOf(edit.GetErgebnis()), QDate(2024, 12, 25));
}

} // namespace
