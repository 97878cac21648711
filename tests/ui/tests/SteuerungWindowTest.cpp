// The status window as the operator meets it: shown modally from the status
// function's last step, its controls named as the sequencer fills them, the
// counter editors, F1 and the controller-number double-click.
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "MotionFixture.h"
#include "components/VarEdit.h"
#include "core/RecentFiles.h"
#include "core/Startup.h"
#include "sequences/special/Sonder.h"
#include "ui/tests/SonderWindows.h"

namespace {

// Shows the status window through its special function: RunStatus sets function 1, enters the mode
// and waits until it is idle, while a queued callback works on the modal dialog. SetUp scripts the
// controller's version replies and replaces ShellOpen with a recorder, so tests can compare the
// labels with known texts and the opened help pages with paths. Each callback must lead to the
// window closing, since RunStatus waits for the mode to end.
class SteuerungWindowTest : public MotionTest {
protected:
    void SetUp() override
    {
        MotionTest::SetUp();
        ResetSonder();
        InstallSonder();
        InstallSonderWindows();
        // The first reply is split for display: without @V, the part up to the blank, 2.10/33A,
        // lands in Label6 and the date 01.02.2024 in Label7. The second leaves 99 in Label8.
        controller->answer = [this](const QByteArray& line) -> QByteArray {
            if (line == "@V")
                return "@V2.10/33A 01.02.2024\r";
            if (line == "@V4")
                return "@V99\r";
            return controller->DefaultAnswer(line);
        };
        TestViews().on.ShellOpen = [this](const QString& path) {
            opened << path;
            return true;
        };
    }
    void TearDown() override
    {
        SetSonderViews({});
        ResetSonder();
        MotionTest::TearDown();
    }
    // Runs the status function; `act` runs once the window is up.
    void RunStatus(std::function<void(QDialog*)> act)
    {
        // Queued before the mode starts, the zero timer fires once an event loop runs and expects
        // the dialog to be modal by then. A failed ASSERT in the lambda leaves just the lambda, so
        // act is skipped.
        QTimer::singleShot(0, [act] {
            auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(w, nullptr);
            act(w);
        });
        TheSonder().function = 1;
        Zustand(ZUSTAND_PUSH, MODE_SPECIAL_FUNCTION);
        ASSERT_TRUE(RunUntilMode(MODE_IDLE));
    }
    static QString Text(QDialog* w, const char* name)
    {
        auto* l = w->findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label gives a text no test expects, so the comparison fails instead of a null
        // pointer being followed.
        return l ? l->text() : QStringLiteral("<none>");
    }
    static void DoubleClick(QWidget* w)
    {
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    QStringList opened;
};

TEST_F(SteuerungWindowTest, ShowsTheAnswersAndClosesWithOk)
{
    // 360000 seconds are 100 hours, which lbwzg shows as 100:00:00: the hours run on past 24.
    SetOperatingCounter(900, 360000);
    QString seen[4];
    bool hiddenRow = true;
    RunStatus([&](QDialog* w) {
        EXPECT_EQ(w->objectName(), "Steuerung");
        seen[0] = Text(w, "Label6");
        seen[1] = Text(w, "Label7");
        seen[2] = Text(w, "Label8");
        seen[3] = Text(w, "lbwzg");
        hiddenRow = w->findChild<QLabel*>("Label1")->isVisibleTo(w);
        w->findChild<QPushButton*>("BitBtn1")->click();
    });
    EXPECT_EQ(seen[0], "2.10/33A");
    EXPECT_EQ(seen[1], "01.02.2024");
    EXPECT_EQ(seen[2], "99");
    EXPECT_EQ(seen[3], "100:00:00");
    EXPECT_FALSE(hiddenRow);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(requests.empty());
}

TEST_F(SteuerungWindowTest, EditingAStartCounterShowsItInTheSecondsFieldAlone)
{
    SetOperatingCounter(906, 42);
    QString fields[3];
    bool editorsShown = false;
    RunStatus([&](QDialog* w) {
        DoubleClick(w->findChild<QLabel*>("lbksg"));
        editorsShown = w->findChild<TVarEdit*>("editSec")->isVisibleTo(w);
        int i = 0;
        for (const char* n : {"editHour", "editMin", "editSec"})
            fields[i++] = w->findChild<TVarEdit*>(n)->text().trimmed();
        w->findChild<TVarEdit*>("editSec")->setText("50");
        // EditYes takes the new text into counter 906; BitBtn1 afterwards closes the window.
        w->findChild<QPushButton*>("EditYes")->click();
        w->findChild<QPushButton*>("BitBtn1")->click();
    });
    EXPECT_TRUE(editorsShown);
    EXPECT_EQ(fields[0], "");
    EXPECT_EQ(fields[1], "");
    EXPECT_EQ(fields[2], "42");
    EXPECT_EQ(GetOperatingCounter(906), 50u);
}

TEST_F(SteuerungWindowTest, F1OpensTheHelpPageAndTheNumberRestartsTheController)
{
    QTemporaryDir help;
    TheStartup().helpDir = help.path() + '/';
    QFile page(TheStartup().helpDir + QString::number(kSteuerungHelpPage) + ".pdf");
    ASSERT_TRUE(page.open(QIODevice::WriteOnly));
    page.close();
    RunStatus([&](QDialog* w) {
        QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        QApplication::sendEvent(w, &f1);
        // In a counter editor F1 opens the same page, once.
        DoubleClick(w->findChild<QLabel*>("lbwzg"));
        auto* hours = w->findChild<TVarEdit*>("editHour");
        ASSERT_NE(hours, nullptr);
        ASSERT_TRUE(hours->isVisible());
        hours->setFocus();
        QKeyEvent f1InEditor(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
        // Sent to the editor, the key must open the page once. With the F1 to the window that
        // makes two entries in opened; a third would mean that the dialog had handled this key as
        // well.
        QApplication::sendEvent(hours, &f1InEditor);
        // No button is clicked in this test, so the double-click itself has to end the window for
        // RunStatus to reach idle.
        DoubleClick(w->findChild<QLabel*>("Label8"));
    });
    EXPECT_EQ(opened, QStringList(2, page.fileName()));
    EXPECT_EQ(requests, std::vector<int32_t>{CMD_RESTART});
}

} // namespace
