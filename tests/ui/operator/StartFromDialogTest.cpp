// The start-from dialog: how it opens, what its edits give, its help key and
// the bookkeeping of its buttons.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "CoreFixture.h"
#include "components/VarEdit.h"
#include "ui/operator/StartFrom.h"

namespace {

// Exercises the start-from dialog on its own, without a job run behind it. Each case builds a
// fresh Tstartab, so nothing typed or clicked carries over. Input goes in as key events or button
// clicks, and the outcome is read from GetErgebnis, Choice and the dialog's result. Calls that
// would leave the dialog, such as opening a help file, are caught by hooks in TestViews.
class StartFromDialog : public CoreTest {};

void Type(TVarEdit* edit, const char* keys)
{
    // The keys arrive as single key events, so the edit's own key handling decides what is kept;
    // setting the text directly would bypass it.
    edit->setFocus();
    QTest::keyClicks(edit, keys);
}

TEST_F(StartFromDialog, OpensOnThePercentageWithAllValuesZero)
{
    // Must exist before the dialog is built, since the captions checked below come from it.
    ShippedTexts texts;
    Tstartab dialog;
    EXPECT_TRUE(dialog.RadioButton1->isChecked());
    EXPECT_EQ(dialog.Choice(), 1);
    for (TVarEdit* e : {dialog.VarEdit1, dialog.VarEdit2, dialog.VarEdit3})
        EXPECT_EQ(e->GetErgebnis().toInt(), 0) << e->objectName().toStdString();
    // Underscores stand for unfilled places, yet GetErgebnis still reads the field as 0.
    EXPECT_EQ(dialog.VarEdit1->text(), "__0.00");
    EXPECT_EQ(dialog.VarEdit2->text(), "__0.00");
    EXPECT_EQ(dialog.VarEdit3->text(), "_____0");
    EXPECT_EQ(dialog.windowTitle(), "Start ab...");
    EXPECT_EQ(dialog.RadioButton1->text(), "Prozent %");
    EXPECT_EQ(dialog.RadioButton4->text(), "Abbruchstelle minus Zeilen");
    EXPECT_EQ(dialog.BitBtn1->text(), "Start");
    EXPECT_GE(dialog.width(), 392);
    EXPECT_GE(dialog.height(), 229);
}

// The percentages are typed with two decimals and read as hundredths; the
// lines as they are.
TEST_F(StartFromDialog, TheEditsGiveHundredthsOfAPercentAndLines)
{
    struct Case {
        const char* edit;
        const char* typed;
        int result;
    };
    // The result does not depend on how many decimals are typed: 50 and 50.00 both give 5000, and
    // 12.5 gives 1250. The smallest step, .01, gives 1.
    for (const Case& c : {Case{"VarEdit1", "50", 5000}, Case{"VarEdit1", "50.00", 5000},
                          Case{"VarEdit1", ".01", 1}, Case{"VarEdit2", "12.5", 1250},
                          Case{"VarEdit3", "42", 42}}) {
        Tstartab dialog;
        // Shown first, because a widget takes the keyboard focus only once its window is visible.
        dialog.show();
        auto* edit = dialog.findChild<TVarEdit*>(QLatin1String(c.edit));
        ASSERT_NE(edit, nullptr);
        Type(edit, c.typed);
        EXPECT_EQ(edit->GetErgebnis().toInt(), c.result) << c.edit << " " << c.typed;
    }
}

TEST_F(StartFromDialog, TheHelpKeyOpensTheFirstHelpFileThereIsAndKeepsTheDialogOpen)
{
    QStringList opened;
    // Stands in for the system's file opener: it notes the path and reports success, so no viewer
    // starts.
    TestViews().on.ShellOpen = [&](const QString& path) {
        opened << path;
        return true;
    };
    // The closing slash matters, as file names are appended to both folders directly.
    TheStartup().helpDir = home.file("help/");
    TheStartup().programDir = home.file("prog/");
    QDir().mkpath(TheStartup().helpDir);
    QDir().mkpath(TheStartup().programDir);
    const QString page = TheStartup().helpDir + "50023.pdf";
    const QString manual = TheStartup().programDir + "Korvant.pdf";
    struct Case {
        bool page, manual;
        QString opened;  // empty: question 17
    };
    // The page in the help folder wins over the manual in the program folder; the last case has
    // both files and expects the page alone.
    for (const Case& c : {Case{false, false, QString()}, Case{false, true, manual}, Case{true, true, page}}) {
        // The files outlast a pass, so both are removed before this case's own are written.
        QFile::remove(page);
        QFile::remove(manual);
        if (c.page)
            WriteWholeFile(page, "%PDF-1.4\n");
        if (c.manual)
            WriteWholeFile(manual, "%PDF-1.4\n");
        opened.clear();
        boxes.asked.clear();
        Tstartab dialog;
        dialog.show();
        dialog.VarEdit1->setFocus();
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // Sent to the edit, not to the dialog, because F1 is pressed while a field has the focus.
        // sendEvent returns after the key has been handled, so the checks can follow at once.
        QApplication::sendEvent(dialog.VarEdit1, &f1);
        if (c.opened.isEmpty()) {
            // Stops the test here if nothing was asked, since the next line reads the first entry.
            ASSERT_EQ(boxes.asked.size(), 1u);
            EXPECT_EQ(boxes.asked[0].number, 17);
            EXPECT_TRUE(opened.isEmpty());
        } else {
            EXPECT_TRUE(boxes.asked.empty());
            EXPECT_EQ(opened, QStringList{c.opened});
        }
        EXPECT_TRUE(dialog.isVisible());
        // 0 means that neither button has closed the dialog.
        EXPECT_EQ(dialog.result(), 0);
        EXPECT_EQ(dialog.VarEdit1->GetErgebnis().toInt(), 0) << "F1 types nothing";
    }
    TheStartup().helpDir.clear();
    TheStartup().programDir.clear();
}

TEST_F(StartFromDialog, ItsButtonsCloseItAndMarkTheClick)
{
    struct Case {
        const char* button;
        int result;
    };
    int marks = 0;
    TestViews().on.MarkDialogClick = [&] { ++marks; };
    for (const Case& c : {Case{"BitBtn1", 1}, Case{"BitBtn2", 2}}) {
        // Counted afresh for each button, so the check below demands exactly one mark per click.
        marks = 0;
        Tstartab dialog;
        dialog.show();
        // The dialog is shown rather than run with exec, so the test keeps control; click() runs
        // the button's handler before it returns.
        dialog.findChild<QPushButton*>(QLatin1String(c.button))->click();
        EXPECT_EQ(dialog.result(), c.result) << c.button;
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(marks, 1);
    }
}

} // namespace
