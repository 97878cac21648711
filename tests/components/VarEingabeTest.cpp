/*
 * Works the on-screen input forms of TVarEdit with mouse clicks and key presses and checks what
 * ends up in the edit. WithOpenForm is the hub: FormClick blocks while the form is up, so the
 * presses run from a timer inside it, and the result is read from the edit afterwards. Tests that
 * look only at keys, sizes and captions build TNumEingabe or TStringEingabe directly and do not
 * run them. Type, places and sign are set on the edit first, because the keypad takes its keys
 * from them.
 */
#include <QApplication>
#include <QDateEdit>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "ColorBut.h"
#include "TestHome.h"
#include "VarEdit.h"
#include "VarEingabe.h"

namespace {

// The forms scale to an 800 x 600 screen while it lives.
struct Screen800x600 {
    Screen800x600() { SetInputFormScreenSize(QSize(800, 600)); }
    // Runs at the end of the scope even when an ASSERT leaves the test early, so the size does not
    // leak into later tests.
    ~Screen800x600() { SetInputFormScreenSize(QSize()); }
};

// Opens the edit's on-screen form and lets `operate` work its keys while the
// form runs modally, as an operator would.
void WithOpenForm(TVarEdit& edit, const std::function<void(TVarEingabe*)>& operate)
{
    edit.show();
    TVarEingabe* seen = nullptr;
    // A zero timer fires only once an event loop runs, which here is the one inside FormClick, so
    // it must be armed before that call. `seen` is captured by reference and tells afterwards
    // whether a form came up.
    QTimer::singleShot(0, [&] {
        seen = OpenInputForm();
        if (seen)
            operate(seen);
        // Never leave a form open behind a failed expectation.
        if (seen && seen->isVisible())
            seen->BAbortClick();
    });
    edit.FormClick(&edit);
    // ASSERT_NE returns from this helper only; the calling test goes on with its own checks.
    ASSERT_NE(seen, nullptr) << "no form was opened";
    EXPECT_EQ(OpenInputForm(), nullptr);
    EXPECT_EQ(edit.Form(), nullptr);
}

void Press(TColorBut* key)
{
    ASSERT_NE(key, nullptr);
    QTest::mouseClick(key, Qt::LeftButton);
}

TColorBut* KeyCaptioned(TVarEingabe* form, const QString& caption)
{
    for (TColorBut* b : form->findChildren<TColorBut*>())
        if (b->Caption() == caption)
            return b;
    return nullptr;
}

class InputFormTest : public HomeTest {
protected:
    TVarEdit edit;
    void Numeric(TEditTyp typ, int vor, int nach, bool sign)
    {
        edit.SetTyp(typ);
        edit.SetVorKommaStellen(vor);
        edit.SetNachKommaStellen(nach);
        edit.SetVorzeichen(sign);
    }
};

TEST_F(InputFormTest, KeypadDigitsClearAndEnter)
{
    Numeric(typReal, 5, 2, true);
    edit.SetInitialWert(9.0);
    WithOpenForm(edit, [](TVarEingabe* f) {
        auto* pad = static_cast<TNumEingabe*>(f);
        Press(pad->Buttons[1]);
        Press(pad->Buttons[2]);
        // The 1 and 2 typed before BClear leave no trace, and neither does the opening 9.0: only
        // the 3 counts. The text is then the sign, five places padded with underscores, the point
        // and two decimals.
        Press(pad->BClear);
        Press(pad->Buttons[3]);
        Press(pad->BExit);
    });
    EXPECT_DOUBLE_EQ(edit.GetErgebnis().toDouble(), 3.0);
    EXPECT_EQ(edit.text(), "+____3.00");
}

TEST_F(InputFormTest, KeypadAbortHandsBackTheOpeningValueWithItsSign)
{
    Numeric(typInteger, 6, 0, true);
    edit.SetInitialWert(-5);
    WithOpenForm(edit, [](TVarEingabe* f) {
        auto* pad = static_cast<TNumEingabe*>(f);
        Press(pad->Buttons[7]);
        Press(pad->BVz);
        Press(pad->BAbort);
    });
    EXPECT_EQ(edit.GetErgebnis().toInt(), -5);
}

TEST_F(InputFormTest, KeypadSignBeforeTheFirstDigitAndThePoint)
{
    Numeric(typReal, 5, 2, true);
    WithOpenForm(edit, [](TVarEingabe* f) {
        auto* pad = static_cast<TNumEingabe*>(f);
        // The sign is pressed before there is any digit and must survive those that follow: minus,
        // 4, point, 2 shows as -4 with the second decimal filled up with 0.
        Press(pad->BVz);
        Press(pad->Buttons[4]);
        Press(pad->BPkt);
        Press(pad->Buttons[2]);
        EXPECT_EQ(pad->FDisplay->text(), "-____4.20");
        Press(pad->BExit);
    });
    EXPECT_DOUBLE_EQ(edit.GetErgebnis().toDouble(), -4.2);
}

TEST_F(InputFormTest, KeypadWithoutDecimalsAndSignHasNoPointOrSignKey)
{
    Numeric(typInteger, 6, 0, false);
    // The keys exist as soon as the constructor returns, so no modal run is needed. Keys that the
    // settings rule out are not created, and their pointers stay null.
    TNumEingabe pad(&edit, 0);
    EXPECT_EQ(pad.BPkt, nullptr);
    EXPECT_EQ(pad.BVz, nullptr);
    EXPECT_EQ(KeyCaptioned(&pad, "."), nullptr);
    EXPECT_NE(KeyCaptioned(&pad, "0"), nullptr);
    EXPECT_NE(KeyCaptioned(&pad, "Enter"), nullptr);
}

TEST_F(InputFormTest, KeypadGeometryOnAn800x600Screen)
{
    Screen800x600 screen;
    Numeric(typReal, 6, 2, true);
    TNumEingabe pad(&edit, 1.5);
    EXPECT_EQ(pad.size(), QSize(250, 300));
    EXPECT_EQ(pad.Buttons[7]->size(), QSize(59, 52));
    // A pitch of 54 with keys 52 high leaves 2 pixels between rows; 60 with keys 59 wide leaves 1
    // between columns.
    EXPECT_EQ(pad.Buttons[4]->y() - pad.Buttons[7]->y(), 54) << "row pitch";
    EXPECT_EQ(pad.Buttons[8]->x() - pad.Buttons[7]->x(), 60) << "column pitch";
    EXPECT_EQ(pad.FDisplay->size(), QSize(178, 36));
    EXPECT_EQ(pad.Buttons[7]->font().pointSize(), 16);
    EXPECT_EQ(pad.BClear->font().pointSize(), 12);
    EXPECT_EQ(pad.BPkt->Alignment(), alBottomCenter);
}

TEST_F(InputFormTest, TextKeyboardGeometryOnAn800x600Screen)
{
    Screen800x600 screen;
    edit.SetTyp(typString);
    TStringEingabe board(&edit, QString(), typString);
    EXPECT_EQ(board.size(), QSize(750, 400));
    ASSERT_EQ(board.Keys.size(), 43u);
    EXPECT_EQ(board.Keys[0]->size(), QSize(56, 53));
    EXPECT_EQ(board.Keys[10]->Caption(), "Q");
    EXPECT_EQ(board.Keys[20]->Caption(), QStringLiteral("\u00dc"));
    EXPECT_EQ(board.Keys[32]->Caption(), "#");
    EXPECT_EQ(board.Keys[42]->Caption(), "-");
}

TEST_F(InputFormTest, TextKeyboardCapsAndEditingKeys)
{
    edit.SetTyp(typString);
    edit.SetVorKommaStellen(6);
    edit.SetInitialWert("");
    WithOpenForm(edit, [](TVarEingabe* f) {
        auto* board = static_cast<TStringEingabe*>(f);
        Press(KeyCaptioned(board, "Q"));
        Press(KeyCaptioned(board, QStringLiteral("\u00d6")));
        Press(board->BCAPS);
        EXPECT_EQ(board->BCAPS->FontColor(), QColor(255, 0, 0));
        // The caption is upper case with caps off and on, so the same lookup finds the key both
        // times; only the typed letter changes, q before BCAPS and Q after it.
        Press(KeyCaptioned(board, "Q"));
        Press(KeyCaptioned(board, QStringLiteral("\u00d6")));
        Press(board->BSpace);
        Press(KeyCaptioned(board, "7"));
        Press(KeyCaptioned(board, "8")); // the text is full
        EXPECT_EQ(board->FDisplay->text(), QStringLiteral("q\u00f6Q\u00d6 7"));
        // The cursor stands after the 7. One step left puts it after the blank, which backspace
        // then removes, leaving five characters.
        Press(board->BLeft);
        Press(board->BBS);
        EXPECT_EQ(board->FDisplay->text(), QStringLiteral("q\u00f6Q\u00d67"));
        Press(board->BExit);
    });
    EXPECT_EQ(edit.GetErgebnis().toString(), QStringLiteral("q\u00f6Q\u00d67"));
}

TEST_F(InputFormTest, TextKeyboardDeleteAndBackspaceAtTheStart)
{
    edit.SetTyp(typString);
    edit.SetVorKommaStellen(10);
    edit.SetInitialWert("abc");
    WithOpenForm(edit, [](TVarEingabe* f) {
        auto* board = static_cast<TStringEingabe*>(f);
        board->FDisplay->setCursorPosition(0);
        Press(board->BBS);
        EXPECT_EQ(board->FDisplay->text(), "abc");
        // One press empties the whole text, not just the character at the cursor.
        Press(board->BDelete);
        EXPECT_EQ(board->FDisplay->text(), "");
        Press(board->BExit);
    });
    EXPECT_EQ(edit.GetErgebnis().toString(), "");
}

TEST_F(InputFormTest, ReturnAndEscapeTypedInTheDisplay)
{
    Numeric(typReal, 5, 2, false);
    edit.SetInitialWert(1.0);
    WithOpenForm(edit, [](TVarEingabe* f) {
        // The first typed digit replaces the opening 1.0 instead of being added to it.
        QTest::keyClick(f->FDisplay, '6');
        QTest::keyClick(f->FDisplay, Qt::Key_Return);
    });
    EXPECT_DOUBLE_EQ(edit.GetErgebnis().toDouble(), 6.0);
    WithOpenForm(edit, [](TVarEingabe* f) {
        QTest::keyClick(f->FDisplay, '8');
        QTest::keyClick(f->FDisplay, Qt::Key_Escape);
    });
    EXPECT_DOUBLE_EQ(edit.GetErgebnis().toDouble(), 6.0);
}

TEST_F(InputFormTest, OnlyOneFormAtATime)
{
    Numeric(typReal, 5, 2, false);
    TVarEdit other;
    other.show();
    WithOpenForm(edit, [&](TVarEingabe* f) {
        // Runs from inside the first form's modal loop; if a second form did open here, the call
        // would not return until that one was closed.
        other.FormClick(&other); // opens nothing while a form is open
        EXPECT_EQ(other.Form(), nullptr);
        EXPECT_EQ(OpenInputForm(), f);
        f->BExitClick();
    });
}

TEST_F(InputFormTest, DateFormStartsOnTheValueAndCancelKeepsIt)
{
    edit.SetTyp(typDate);
    edit.SetInitialWert(QDate(2023, 5, 17));
    WithOpenForm(edit, [](TVarEingabe* f) {
        EXPECT_EQ(f->FDatePicker->date(), QDate(2023, 5, 17));
        f->FDatePicker->setDate(QDate(2024, 1, 2));
        f->BAbortClick();
    });
    EXPECT_EQ(edit.text(), "17.05.2023");
    WithOpenForm(edit, [](TVarEingabe* f) {
        f->FDatePicker->setDate(QDate(2024, 1, 2));
        f->BExitClick();
    });
    EXPECT_EQ(edit.text(), "02.01.2024");
}

} // namespace
