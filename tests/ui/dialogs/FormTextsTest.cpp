/*
 * Fills forms with captions, id hints and sizes and reads the results back from the widgets. A
 * widget's tag picks its text: the ten-thousands give the first table index and the rest the
 * second, so 30017 reads table[3][17]. Texts, startup switches and scaling state are shared by all
 * tests, so the fixture seeds them before each one.
 */
#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "CoreFixture.h"
#include "FormTexts.h"

namespace {

class FormTextsTest : public CoreTest {
protected:
    void SetUp() override
    {
        CoreTest::SetUp();
        TheTexts().lastLanguageIndex = 1;
        TheTexts().languageNames[0] = "Deutsch";
        TheTexts().languageNames[1] = "JaPaNiSch";
        // Both languages get the same strings, so a change of language can show only in the
        // charset. The text holds a backslash and an r as two characters, not a carriage return.
        for (int language : {0, 1}) {
            TheTexts().table[3][17][language] = QStringLiteral("Achse\\rX");
            TheTexts().table[0][0][language] = QStringLiteral("3306001");
        }
        // A busy flag left set by an earlier test would turn ScaleForm into a no-op here.
        TheStartup().showTextIdHints = false;
        TheFormScaling().busy = false;
    }
    void TearDown() override
    {
        LoadLanguageFilesFrom(QString());
        CoreTest::TearDown();
    }
};

// Builds a tagged child owned by its parent. Only labels and buttons get the caption, chosen at
// compile time because setText need not exist in every W; the word "design" shows later whether a
// caption was replaced.
template <typename W>
W* Make(QWidget* parent, int tag, const QString& caption = QStringLiteral("design"))
{
    auto* w = new W(parent);
    SetWidgetTag(w, tag);
    if constexpr (std::is_same_v<W, QLabel> || std::is_base_of_v<QAbstractButton, W>)
        w->setText(caption);
    return w;
}

// Only the push button turns the two characters into a line break; label, action and window title
// keep them. Tag 0 would point at table[0][0], the build number, so it has to mean "leave the
// caption alone".
TEST_F(FormTextsTest, CaptionsComeFromTheTagAndButtonsBreakAtBackslashR)
{
    QDialog form;
    auto* label = Make<QLabel>(&form, 30017);
    auto* untagged = Make<QLabel>(&form, 0);
    auto* button = Make<QPushButton>(&form, 30017);
    auto* action = new QAction(&form);
    SetWidgetTag(action, 30017);
    form.setWindowTitle(QStringLiteral("design"));
    LoadTexte(&form);
    EXPECT_EQ(form.windowTitle(), "design") << "a form without a tag keeps its design caption, not the build number";
    QDialog tagged;
    SetWidgetTag(&tagged, 30017);
    LoadTexte(&tagged);
    EXPECT_EQ(tagged.windowTitle(), "Achse\\rX");
    EXPECT_EQ(label->text(), "Achse\\rX");
    EXPECT_EQ(untagged->text(), "design");
    EXPECT_EQ(button->text(), "Achse\nX");
    EXPECT_EQ(action->text(), "Achse\\rX");
}

TEST_F(FormTextsTest, JapaneseInAnyCaseSelectsShiftJis)
{
    QDialog form;
    auto* label = Make<QLabel>(&form, 30017);
    for (auto [language, charset] : {std::pair{0, 1}, {1, 128}}) {
        SetLanguageIndex(language);
        LoadTexte(&form);
        EXPECT_EQ(label->property("charset").toInt(), charset);
    }
}

// The same box is asked twice, so the switch alone makes the difference; 60012 splits into 6 and
// 12.
TEST_F(FormTextsTest, IdHintsOnlyWithTheSwitch)
{
    QDialog form;
    auto* box = Make<QCheckBox>(&form, 60012);
    ShowTextIdHints(&form);
    EXPECT_TRUE(box->toolTip().isEmpty());
    TheStartup().showTextIdHints = true;
    ShowTextIdHints(&form);
    EXPECT_EQ(box->toolTip(), "( 6,12 )");
}

TEST_F(FormTextsTest, ScreenSetting2Scales800x600To1200x900)
{
    TheFormScaling().designWidth = 800;
    TheFormScaling().designHeight = 600;
    ParamTable[P_SCREEN].value = 2;
    ComputeScaleTarget();
    EXPECT_EQ(TheFormScaling().toWidth, 1200);
    EXPECT_EQ(TheFormScaling().toHeight, 900);

    QDialog form;
    form.resize(400, 300);
    auto* label = Make<QLabel>(&form, 0);
    // Odd sizes show the rounding: 101 * 1.5 = 151.5 becomes 151 and 21 * 1.5 = 31.5 becomes 31,
    // both cut off.
    label->setGeometry(101, 10, 50, 21);
    auto* button = new QPushButton(QIcon(QPixmap(4, 4)), "bmp", &form);
    button->setGeometry(10, 10, 10, 10);
    auto* edit = new QLineEdit(&form);
    edit->setGeometry(10, 10, 10, 10);
    const FormScaling& scaling = TheFormScaling();
    ScaleForm(&form, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
    EXPECT_EQ(form.width(), 600);
    EXPECT_EQ(label->geometry(), QRect(151, 15, 75, 31));
    EXPECT_EQ(label->font().family(), "Arial");
    EXPECT_EQ(button->geometry(), QRect(15, 15, 15, 15));  // scaled once, not twice
    EXPECT_EQ(edit->geometry(), QRect(15, 15, 15, 15));
    EXPECT_EQ(edit->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
}

TEST_F(FormTextsTest, ScaleFormWhileBusyChangesNothing)
{
    QDialog form;
    form.resize(400, 300);
    TheFormScaling().busy = true;
    // Without the busy flag the ratio 1200 / 800 would widen the form to 600.
    ScaleForm(&form, true, 1200, 900, 800, 600);
    EXPECT_EQ(form.width(), 400);
}

TEST_F(FormTextsTest, MissingFormIsReportedAndChangesNothing)
{
    LoadTexte(nullptr);
    ScaleForm(nullptr, true, 1, 1, 1, 1);
    // Stops the test before the indexing below if a report is absent. A busy flag still set after
    // the early exit would block later scaling.
    ASSERT_EQ(boxes.asked.size(), 2u);
    EXPECT_EQ(boxes.asked[0].text, "(LoadTexte) NULL-Pointer!");
    EXPECT_EQ(boxes.asked[1].text, "(ScaleForm) NULL-Pointer!");
    EXPECT_FALSE(TheFormScaling().busy);
}

} // namespace
