/*
 * Checks that a component finds the edits on a form, sorts them into rows and columns by their
 * centres, and moves the focus between them with the arrow keys, Home, End and Enter. Switching
 * auto select on collects the edits already there, so they are created first; later ones are
 * handed over with AddComponent. Tests that press keys need an active window and skip where the
 * platform gives none, after checking the grid without it.
 */
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#include "BLEdit.h"
#include "CompNav.h"

namespace {

class CompNavTest : public ::testing::Test {
protected:
    QWidget form;
    TCompNav* nav = new TCompNav(&form);

    QLineEdit* Edit(int left, int top, int width = 60, int height = 20)
    {
        auto* edit = new QLineEdit(&form);
        edit->setGeometry(left, top, width, height);
        return edit;
    }

    // False means the window was not exposed or not active in time; callers then skip, because key
    // and focus results would say nothing.
    bool ShowActive()
    {
        form.resize(600, 400);
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            return false;
        form.activateWindow();
        return QTest::qWaitForWindowActive(&form, 2000);
    }

    // The focused edit after `key` on `from`.
    QWidget* After(QLineEdit* from, Qt::Key key)
    {
        from->setFocus();
        QTest::keyClick(from, key);
        return form.focusWidget();
    }
};

TEST_F(CompNavTest, EditsSideBySideFormOneRowAndRightWraps)
{
    QLineEdit* a = Edit(10, 100);
    // All heights are 20, so the centres lie at 110, 120 and 129: c is 19 away from a and still in
    // its row.
    QLineEdit* b = Edit(100, 110);  // centre 10 pixels lower
    QLineEdit* c = Edit(200, 119);  // centre 19 pixels lower than a's
    nav->SetAutoSelect(true);
    ASSERT_EQ(nav->Elements().size(), 3u);
    const int row = nav->ElementOf(a)->Row;
    EXPECT_EQ(nav->ElementOf(b)->Row, row);
    EXPECT_EQ(nav->ElementOf(c)->Row, row);
    EXPECT_LT(nav->ElementOf(a)->Column, nav->ElementOf(b)->Column);
    EXPECT_LT(nav->ElementOf(b)->Column, nav->ElementOf(c)->Column);
    if (!ShowActive())
        GTEST_SKIP() << "this platform does not activate windows";
    struct Case {
        QLineEdit* from;
        Qt::Key key;
        QLineEdit* to;
    };
    const Case cases[] = {
        {a, Qt::Key_Right, b}, {b, Qt::Key_Right, c}, {c, Qt::Key_Right, a},
        {a, Qt::Key_Left, c},  {c, Qt::Key_Left, b},  {b, Qt::Key_Home, a},
        {a, Qt::Key_End, c},   {b, Qt::Key_Up, b},    {c, Qt::Key_Return, a},
    };
    for (const Case& k : cases)
        EXPECT_EQ(After(k.from, k.key), k.to) << k.from->x() << " key " << k.key;
}

TEST_F(CompNavTest, CentresTwentyPixelsApartShareAColumn)
{
    struct Case {
        int dx;
        bool shared;
    };
    for (const Case& c : {Case{20, true}, Case{-20, true}, Case{21, false}, Case{-21, false}}) {
        // A new component per pass keeps one pair's columns out of the next. It outlives both
        // edits, so it has to cope with elements that are deleted first.
        TCompNav local(&form);
        QLineEdit* upper = Edit(100, 10);
        // Both edits are 60 wide, so their centres lie exactly dx apart: 20 still shares a column,
        // 21 does not.
        QLineEdit* lower = Edit(100 + c.dx, 100);
        local.AddComponent(upper);
        local.AddComponent(lower);
        EXPECT_EQ(local.ElementOf(upper)->Column == local.ElementOf(lower)->Column, c.shared) << c.dx;
        EXPECT_LT(local.ElementOf(upper)->Row, local.ElementOf(lower)->Row);
        delete upper;
        delete lower;
    }
}

// Two columns of two edits: up, down and Enter follow the grid.
TEST_F(CompNavTest, ColumnsWrapAndEnterGoesToTheNextRow)
{
    QLineEdit* tl = Edit(10, 10);
    QLineEdit* tr = Edit(200, 10);
    QLineEdit* bl = Edit(10, 100);
    QLineEdit* br = Edit(200, 100);
    auto* number = new TBLEdit(&form);  // the own numeric edits take part too
    // The centre of tl is at 10 + 60 / 2 = 40, so number joins the left column, in a third row of
    // its own.
    number->move(40 - number->width() / 2, 200);  // centred under tl
    nav->SetAutoSelect(true);
    ASSERT_EQ(nav->Elements().size(), 5u);
    if (!ShowActive())
        GTEST_SKIP() << "this platform does not activate windows";
    struct Case {
        QLineEdit* from;
        Qt::Key key;
        QLineEdit* to;
    };
    // Down from br passes over the third row, which has nothing in its column, and wraps to tr;
    // Return from br does enter that row and lands on number.
    const Case cases[] = {
        {tl, Qt::Key_Down, bl}, {bl, Qt::Key_Down, number}, {number, Qt::Key_Down, tl},
        {tl, Qt::Key_Up, number}, {br, Qt::Key_Up, tr}, {tr, Qt::Key_Down, br}, {br, Qt::Key_Down, tr},
        {tr, Qt::Key_Return, br}, {br, Qt::Key_Return, number}, {number, Qt::Key_Return, tl},
    };
    for (const Case& k : cases)
        EXPECT_EQ(After(k.from, k.key), k.to) << k.from->pos().x() << "," << k.from->pos().y() << " key " << k.key;
    // Other keys reach the edit.
    tl->setFocus();
    QTest::keyClicks(tl, QStringLiteral("ab"));
    EXPECT_EQ(tl->text(), QStringLiteral("ab"));
}

// Edits handed over one by one before the component is switched on navigate
// with the keys like those it finds itself.
TEST_F(CompNavTest, EditsAddedBeforeSwitchingOnNavigateToo)
{
    QLineEdit* a = Edit(10, 100);
    QLineEdit* b = Edit(100, 100);
    nav->AddComponent(a);
    nav->AddComponent(b);
    nav->SetAutoSelect(true);
    // Still 2: the scan that auto select runs must not add a and b a second time.
    ASSERT_EQ(nav->Elements().size(), 2u);
    if (!ShowActive())
        GTEST_SKIP() << "this platform does not activate windows";
    EXPECT_EQ(After(a, Qt::Key_Right), b);
    EXPECT_EQ(After(b, Qt::Key_Right), a);
}

TEST_F(CompNavTest, WithNoEditFocusedTheArrowsDoNothing)
{
    QLineEdit* a = Edit(10, 10);
    Edit(100, 10);
    nav->SetAutoSelect(true);
    for (unsigned short key : {37, 38, 39, 40, 36, 35, 13})
        EXPECT_FALSE(nav->OnKeyDown(key)) << key;
    EXPECT_FALSE(a->hasFocus());
}

TEST_F(CompNavTest, DebugInfoShowsRowAndColumnAsTheHint)
{
    QLineEdit* a = Edit(10, 10);
    nav->SetAutoSelect(true);
    nav->SetDebugInfo(true);
    EXPECT_EQ(a->toolTip(), QStringLiteral("R:100,C:100"));
    QLineEdit* b = Edit(200, 10);
    nav->AddComponent(b);
    // Adding b on the right renumbers the grid: a drops from column 100 to 99 and b takes 100, so
    // a's hint has to be rewritten too.
    EXPECT_EQ(a->toolTip(), QStringLiteral("R:100,C:99"));
    EXPECT_EQ(b->toolTip(), QStringLiteral("R:100,C:100"));
}

TEST_F(CompNavTest, OnlyEditsThatTakeTheFocusAreAddedAndAutoSelectOffForgetsThem)
{
    Edit(10, 10);
    Edit(100, 10)->setEnabled(false);
    Edit(200, 10)->setFocusPolicy(Qt::NoFocus);
    // The form is not shown, so isVisible() is false even for the first edit, which is accepted;
    // an edit hidden on purpose must be told from one whose window is not up yet.
    Edit(300, 10)->setVisible(false);
    nav->SetAutoSelect(true);
    EXPECT_EQ(nav->Elements().size(), 1u);
    nav->SetAutoSelect(false);
    EXPECT_TRUE(nav->Elements().empty());
}

} // namespace
