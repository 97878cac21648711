/*
 * Drives the numeric edit field and checks its masked text against the number it returns. The mask
 * has a sign position for signed types, then the digit positions, then a point and the fraction if
 * there are fraction places; '_' marks an unfilled position. The early tests call KeyPress and
 * KeyDown directly and need no window. The later ones show a form and send real key and mouse
 * events, because focus changes, neighbours and the keypad depend on them. Type and places are set
 * before a value is given or typed.
 */
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "BLEdit.h"
#include "Eingabe.h"
#include "OperatorSeam.h"
#include "VirtualKeys.h"

namespace {

// Feeds characters straight to KeyPress, without focus or key events. A '-' sent this way is
// swallowed; the sign is toggled through KeyDown.
void Type(TBLEdit& edit, const char* keys)
{
    for (const char* k = keys; *k; ++k)
        edit.KeyPress(QChar(*k));
}

TEST(BLEdit, TheMaskHasSignDigitPointAndFractionPositions)
{
    struct Case {
        int typ, vor, nach;
        const char* shown;
    };
    // Signed with 3 and 2 places gives 1 + 3 positions, the point and 2 more: "____.__". The
    // unsigned type drops the first, and with no fraction places the point goes too.
    const Case cases[] = {
        {typrmVZ, 3, 2, "____.__"},
        {typroVZ, 3, 2, "___.__"},
        {typlmVZ, 4, 0, "_____"},
        {typloVZ, 2, 0, "__"},
        {9, 1, 1, "__._"},  // a type above 5 is 5
        {typrmVZ, 12, 11, "___________.__________"},  // at most ten each
    };
    for (const Case& c : cases) {
        TBLEdit edit;
        edit.SetTyp(c.typ);
        edit.SetVorKommaStellen(c.vor);
        edit.SetNachKommaStellen(c.nach);
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown)) << c.typ << " " << c.vor << " " << c.nach;
        // At least 8 pixels for each character and 2 over: the seven characters of "____.__" need
        // 58.
        EXPECT_GE(edit.width(), 8 * int(edit.text().size()) + 2);
    }
}

TEST(BLEdit, DigitsShiftInFromTheRightAndFillTheFractionAfterThePoint)
{
    TBLEdit edit;
    edit.SetTyp(typrmVZ);
    edit.SetVorKommaStellen(3);
    edit.SetNachKommaStellen(2);
    // 1 gives "___1.__", 2 shifts it to "__12.__", the point moves the entry to the fraction, and
    // 5 lands in its first place.
    Type(edit, "12.5");
    EXPECT_EQ(edit.text(), QStringLiteral("__12.5_"));
    EXPECT_DOUBLE_EQ(edit.rErgebnis(), 12.5);
    // The integer result counts in the last fraction place, with the blank one read as 0: 12.50
    // becomes 1250.
    EXPECT_EQ(edit.lErgebnis(), 1250);
    // Blank, CR, '-' and letters are swallowed; the fraction takes no more than its places.
    Type(edit, " \r-x678");
    EXPECT_EQ(edit.text(), QStringLiteral("__12.56"));
    // ',' works as the point too; digits beyond the places push the first out.
    TBLEdit other;
    // Type and fraction places keep their defaults, signed with two places. In three digit
    // positions 6 pushes out the 9 and 1 pushes out the 8, which leaves 761.
    other.SetVorKommaStellen(3);
    Type(other, "98761,2");
    EXPECT_EQ(other.text(), QStringLiteral("_761.2_"));
}

TEST(BLEdit, InitialValuesFillTheDigitPositionsFromTheRight)
{
    struct Case {
        int typ, vor, nach;
        bool real;
        double value;
        const char* shown;
    };
    // Integer values are whole units, so fraction places show zeros: -42 becomes "-_42.00". Real
    // values are rounded to the places: 2.26 with one place shows 2.3. Zero is shown as a digit,
    // unlike an empty field.
    const Case cases[] = {
        {typlmVZ, 3, 0, false, -42, "-_42"},
        {typlmVZ, 3, 2, false, -42, "-_42.00"},
        {typloVZ, 3, 2, false, 42, "_42.00"},
        {typlmVZ, 3, 0, false, 0, "___0"},
        // Wider than the digit positions: every digit is shown.
        {typlmVZ, 3, 0, false, 123456, "_123456"},
        {typrmVZ, 4, 2, true, -3.14159, "-___3.14"},
        {typroVZ, 3, 1, true, 2.26, "__2.3"},
        {typrmVZ, 2, 3, true, 987.5, "_987.500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        TBLEdit edit;
        edit.SetTyp(c.typ);
        edit.SetVorKommaStellen(c.vor);
        edit.SetNachKommaStellen(c.nach);
        if (c.real) {
            edit.SetrInitialWert(c.value);
            // Rounding to the places moves these values by 0.04 at most (2.26 to 2.3), so the
            // limit accepts the value as given or as shown.
            EXPECT_NEAR(edit.rErgebnis(), c.value, 0.06);
        } else {
            edit.SetlInitialWert(static_cast<int>(c.value));
        }
        EXPECT_EQ(edit.text(), QString::fromLatin1(c.shown));
    }
    // The value given is the value read back, however wide.
    TBLEdit wide;
    wide.SetTyp(typlmVZ);
    wide.SetVorKommaStellen(3);
    wide.SetNachKommaStellen(0);
    wide.SetlInitialWert(-123456);
    EXPECT_EQ(wide.lErgebnis(), -123456);
    // An integer type shows no real value and a real type no integer one.
    TBLEdit real;
    real.SetlInitialWert(7);
    EXPECT_EQ(real.text(), QStringLiteral("_______.__"));
    // The number is kept even though the mask stays empty.
    EXPECT_EQ(real.lInitialWert(), 7);
}

TEST(BLEdit, TheMinusKeyTogglesTheSignShownOnlyBySignedTypes)
{
    for (int typ : {typloVZ, typlmVZ}) {
        TBLEdit edit;
        edit.SetTyp(typ);
        edit.SetVorKommaStellen(3);
        edit.SetNachKommaStellen(0);
        edit.SetlInitialWert(5);
        const QString before = edit.text();
        // One press of each minus key cancels out, which shows that both toggle the same sign; the
        // third press below leaves it negative.
        for (unsigned short minus : {VK_SUBTRACT, VK_OEM_MINUS}) {
            unsigned short key = minus;
            edit.KeyDown(key, Qt::NoModifier);
        }
        unsigned short key = VK_SUBTRACT;
        edit.KeyDown(key, Qt::NoModifier);
        EXPECT_TRUE(edit.Negative());
        if (typ == typloVZ) {
            // The unsigned type remembers the toggle, but neither its text nor its result follows
            // it.
            EXPECT_EQ(edit.text(), before);
            EXPECT_EQ(edit.lErgebnis(), 5);
        } else {
            EXPECT_EQ(edit.text(), QStringLiteral("-__5"));
            EXPECT_EQ(edit.lErgebnis(), -5);
        }
    }
}

TEST(BLEdit, ASignChosenBeforeTheFirstDigitStays)
{
    TBLEdit edit;
    edit.SetTyp(typrmVZ);
    edit.SetVorKommaStellen(3);
    edit.SetNachKommaStellen(1);
    unsigned short key = VK_SUBTRACT;
    // The sign is set on a still empty mask; the first digit must not reset it. The blank fraction
    // place then counts as 0, giving -7.0.
    edit.KeyDown(key, Qt::NoModifier);
    Type(edit, "7");
    EXPECT_EQ(edit.text(), QStringLiteral("-__7._"));
    EXPECT_DOUBLE_EQ(edit.rErgebnis(), -7.0);
}

TEST(BLEdit, KeysHandTheFocusToTheNeighbours)
{
    QWidget form;
    auto* edit = new TBLEdit(&form);
    QWidget* targets[7];
    for (QWidget*& t : targets) {
        t = new QLineEdit(&form);
    }
    edit->KUp = targets[0];
    edit->KDown = targets[1];
    edit->KLeft = targets[2];
    edit->KRight = targets[3];
    edit->KHome = targets[4];
    edit->KEnd = targets[5];
    edit->KEnter = targets[6];
    int entered = 0;
    edit->OnKyEnter = [&](QObject*) { ++entered; };
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    // Focus events need an active window, so without one the checks below would say nothing about
    // the field.
    if (!QTest::qWaitForWindowActive(&form, 2000))
        GTEST_SKIP() << "this platform does not activate windows";
    const Qt::Key keys[7] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_Left, Qt::Key_Right,
                             Qt::Key_Home, Qt::Key_End, Qt::Key_Return};
    for (int i = 0; i < 7; ++i) {
        // The key before has moved the focus to a neighbour, so it is fetched back for each round.
        edit->setFocus();
        QTest::keyClick(edit, keys[i]);
        EXPECT_EQ(form.focusWidget(), targets[i]) << i;
    }
    // Of the seven keys, Return alone may fire the callback.
    EXPECT_EQ(entered, 1);
    // Without neighbours the arrows move the caret and Enter still fires.
    edit->KLeft = nullptr;
    edit->KEnter = nullptr;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Left);
    // Key_Enter is the keypad's key, Key_Return the main one used above; both must count as Enter.
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(form.focusWidget(), edit);
    EXPECT_EQ(entered, 2);
}

TEST(BLEdit, FocusShowsTheStoredValueAndTheFirstKeyStartsAfresh)
{
    QWidget form;
    auto* edit = new TBLEdit(&form);
    auto* other = new QLineEdit(&form);
    edit->SetTyp(typlmVZ);
    edit->SetVorKommaStellen(4);
    edit->SetNachKommaStellen(0);
    edit->SetlInitialWert(77);
    edit->SetSelColor(Qt::cyan);
    // Taken before the field gets the focus, to compare with once the focus has left again.
    const QColor before = edit->palette().color(QPalette::Base);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.activateWindow();
    if (!QTest::qWaitForWindowActive(&form, 2000))
        GTEST_SKIP() << "this platform does not activate windows";
    edit->setFocus();
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::cyan));
    EXPECT_EQ(edit->text(), QStringLiteral("___77"));
    // The 3 clears the stored 77 and the 1 shifts in behind it; appending would have given
    // "_7731".
    QTest::keyClicks(edit, QStringLiteral("31"));
    EXPECT_EQ(edit->text(), QStringLiteral("___31"));
    // Backspace and Delete set the value to 0.
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(edit->text(), QStringLiteral("____0"));
    // The 9 takes the place of the 0 that Backspace left, so no leading zero remains.
    QTest::keyClicks(edit, QStringLiteral("9"));
    other->setFocus();
    EXPECT_EQ(edit->palette().color(QPalette::Base), before);
    // Checked after the focus has moved away: the typed 9 has replaced 77 as the stored value.
    EXPECT_EQ(edit->lInitialWert(), 9);
    EXPECT_EQ(edit->text(), QStringLiteral("____9"));
}

// The keypad goes through the operator seam; the script works its buttons
// as an operator's finger would.
TEST(BLEdit, AClickOpensTheKeypadAndItsValueComesBack)
{
    QWidget form;
    auto* edit = new TBLEdit(&form);
    edit->SetTyp(typrmVZ);
    edit->SetVorKommaStellen(3);
    edit->SetNachKommaStellen(2);
    edit->SetrInitialWert(1.5);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    ScriptedOperatorSeam seam;
    // The seam must be in place before the click, since the keypad's answer comes from onAsk.
    ScopedOperatorSeam scoped(&seam);
    QString opened;
    seam.onAsk = [&](OperatorRequest& request) {
        EXPECT_NE(request.box, nullptr);
        TEingabe* shown = nullptr;
        // The test holds no pointer to the keypad, so it is looked up by type among the open
        // top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* k = qobject_cast<TEingabe*>(w))
                shown = k;
        // ASSERT_NE returns without a value and does not compile in a lambda that returns int,
        // hence the expectation and a separate exit.
        EXPECT_NE(shown, nullptr);
        if (!shown)
            return int(OPERATOR_OK);
        opened = shown->Edit->text();
        EXPECT_EQ(shown->size(), QSize(225, 282));
        EXPECT_EQ(shown->Edit->pos(), QPoint(16, 16));
        EXPECT_EQ(shown->B[7]->geometry(), QRect(16, 56, 57, 41));
        EXPECT_EQ(shown->BEnter->geometry(), QRect(144, 8, 57, 41));
        // 4, 2, point, 7, then the sign last: the first digit replaces the 1.50 on show, and the
        // sign may follow the number, giving -42.7.
        for (QToolButton* b : {shown->B[4], shown->B[2], shown->BPkt, shown->B[7], shown->BVz})
            b->click();
        return int(OPERATOR_OK);
    };
    QTest::mouseClick(edit, Qt::LeftButton);
    // Copied while the keypad was open, this shows that it started with the field's own value in
    // the same mask.
    EXPECT_EQ(opened, QStringLiteral("___1.50"));
    EXPECT_EQ(edit->text(), QStringLiteral("-_42.70"));
    EXPECT_DOUBLE_EQ(edit->rInitialWert(), -42.7);

    // A read-only edit opens nothing.
    edit->setReadOnly(true);
    // The seam has already been asked once, so the check is that the count does not grow.
    const size_t asked = seam.asked.size();
    QTest::mouseClick(edit, Qt::LeftButton);
    EXPECT_EQ(seam.asked.size(), asked);
}

} // namespace
