// Start from a marked line, as the operator does it in the main window over
// the built-in engine: the line is clicked in the listing, "Start ab..." is
// chosen with the marked line and OK. The lines the controller receives take
// the machine from where it stands to the job's first point, never first to a
// point the job reaches later.
#include <QAbstractItemModel>
#include <QRadioButton>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include "DialogBox.h"
#include "MainWindowFixture.h"
#include "MachineState.h"
#include "link/LinkState.h"
#include "ui/main/FileList.h"
#include "ui/operator/StartFrom.h"

namespace {

class StartFromLine : public MainWindowTest {
protected:
    // Every line sent to the controller since the protocol's text `from`.
    QStringList SentSince(const QString& from)
    {
        const QStringList log = ProtocolTexts();
        const int at = log.indexOf(from);
        return at < 0 ? QStringList() : log.mid(at + 1);
    }
    static void ClickRow(int row)
    {
        QTableView* view = TheForms().FileList->LBNCFile;
        const QRect r = view->visualRect(view->model()->index(row, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, r.center());
    }
};

TEST_F(StartFromLine, TheFirstLineStartsAtTheJobsFirstPointNotItsLast)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ParamTable[P_REGCONTROL].value = 1;
    ParamTable[P_AI].value = 1;          // the format from the file
    ParamTable[P_NCFENSTER].value = 1;   // with its listing
    ParamTable[P_NP].value = 1;          // the file's coordinates as they stand
    const QString job = home.file("frame.nc");
    WriteWholeFile(job, "G90 G21\n"
                        "G0 X20 Y30\n"
                        "G1 X40 Y30 F600\n"
                        "G0 X70 Y50\n"
                        "M30\n");
    // The controllers that can start from a point.
    const int family = TheMachineState().controllerFamily;
    TheMachineState().controllerFamily = 0;
    OpenJobFile(form, job);
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending() && TheFileListState().loaded; }));
    ASSERT_TRUE(RunUntil([&] { return form->Start1->isEnabled(); }));
    TheMachineState().controllerFamily = family;
    ASSERT_NE(TheForms().FileList, nullptr);
    ClickRow(2);
    ClickRow(0);  // line 1, "G90 G21": no element of its own
    ASSERT_EQ(GetFileListMarkedLine(), 0);

    bool offered = false;
    boxes.onAsk = [&](OperatorRequest& r) -> int {
        auto* shown = dynamic_cast<DialogBox*>(r.box);
        auto* dialog = shown ? qobject_cast<Tstartab*>(shown->dialog) : nullptr;
        if (!dialog)
            return OPERATOR_NONE;
        offered = dialog->RadioButton2->isEnabled();
        QTest::mouseClick(dialog->RadioButton2, Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QTest::mouseClick(dialog->BitBtn1, Qt::LeftButton);
        return OPERATOR_OK;
    };
    form->Startab1->trigger();
    EXPECT_TRUE(offered);
    EXPECT_EQ(JobStartFromKind(), 2);
    EXPECT_EQ(JobStartFromValue(), 1);
    ASSERT_TRUE(RunUntil([&] { return ProtocolTexts().contains("(Start from... (2) : 1)"); }, 60000));
    // The whole job has gone out once its last rapid has.
    ASSERT_TRUE(RunUntil([&] { return SentSince("(Start from... (2) : 1)").join('|').contains("X70000,Y50000"); }, 60000))
        << SentSince("(Start from... (2) : 1)").join('\n').toStdString();
    const QStringList sent = SentSince("(Start from... (2) : 1)");
    // The moves in X and Y the run sent, in order.
    QStringList xy;
    for (const QString& line : sent)
        if (line.startsWith('V') && line.contains(",X"))
            xy << line.trimmed();
    ASSERT_FALSE(xy.isEmpty()) << sent.join('\n').toStdString();
    // From where it stands straight to the first point: no detour.
    for (const QString& line : xy) {
        if (line.contains("X20000,Y30000"))
            break;
        EXPECT_TRUE(line.contains(",X0,Y0")) << "a move before the first point: " << xy.join(" | ").toStdString();
    }
    const int cut = xy.indexOf(QRegularExpression(".*X40000,Y30000.*"));
    ASSERT_GE(cut, 0) << xy.join(" | ").toStdString();
    for (int i = 0; i < cut; ++i)
        EXPECT_FALSE(xy[i].contains("X70000")) << "before the cut the machine went to the job's last point: "
                                               << xy.join(" | ").toStdString();
    CancelJob();
    RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }, 10000);
}

} // namespace
