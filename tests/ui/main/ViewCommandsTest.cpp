// The window's view buttons drive the graphics view through one handler each,
// which keeps the window's own rules: no click while a dialog's closing click
// is under way, no point mode while the job panel is up.
#include <QFile>
#include <QTest>
#include <QToolButton>
#include <cmath>
#include <vector>

#include "GraphicsView.h"
#include "MainWindowFixture.h"
#include "components/Koordinaten.h"
#include "ui/preview/JobView.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "MoveToPosition.h"

namespace {

class ViewCommands : public MainWindowTest {};

TEST_F(ViewCommands, WindowButtonsDriveTheViewWithinTheWindowsRules)
{
    Open();
    ASSERT_NE(form->View, nullptr);
    TGraphicsViewState& s = form->View->State;
    EXPECT_EQ(form->Koordinaten, form->View->Placeholder) << "no OpenGL here: the plot stands in";

    const bool grid = s.GridVisible;
    form->SuppressClicks = true;
    form->sbGitter->click();
    EXPECT_EQ(s.GridVisible, grid) << "suppressed click";
    form->SuppressClicks = false;
    form->sbGitter->click();
    EXPECT_NE(s.GridVisible, grid);
    EXPECT_EQ(form->sbGitter->isChecked(), s.buttons.gridDown) << "the window's button shows the view's state";

    form->posbtn->setEnabled(true);
    form->JobPanelShown = true;
    form->posbtnClick();
    EXPECT_FALSE(s.PinMode) << "no pin while the job panel is up";
    form->JobPanelShown = false;
    form->posbtnClick();
    EXPECT_TRUE(s.PinMode);
    EXPECT_TRUE(form->posbtn->isChecked());

    form->zoombtnClick();
    EXPECT_TRUE(s.ZoomMode);
    EXPECT_FALSE(s.PinMode) << "zoom mode ends the pin mode";
    form->zoombtnClick();
    EXPECT_FALSE(s.ZoomMode);
}

// Without OpenGL the 2-D plot takes the point modes' clicks: the plot sets
// the zero point in the mode the window's pin button shows, and the click
// that used the mode brings the button up.
TEST_F(ViewCommands, ThePlotSetsTheZeroPointOnlyWhileThePinButtonIsDown)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    // The point modes need a homed machine.
    form->Referenz1Click(SENDER_MENU);
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_IDLE && TheMachineState().machineReferenced; }));
    ParamTable[P_AI].value = 1;
    const QString path = home.file("square.kdt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("* KORVANT DATA\nT 1\nM 1000 1000\nL 30000 1000\nL 30000 30000\nT 0\n");
    f.close();
    OpenJobFile(form, path);
    ASSERT_TRUE(RunUntil([&] {
        return TheModes().currentMode == MODE_JOB_LOADED && form->posbtn->isEnabled() && form->Panel2->isVisible();
    }));
    auto* plot = dynamic_cast<TKoordinaten*>(form->Koordinaten);
    ASSERT_NE(plot, nullptr) << "no OpenGL here: the plot stands in";
    const QPoint at(plot->width() / 2, plot->height() / 2);
    auto clickPlot = [&] {
        const int32_t ux = Param(P_UX);
        QTest::mouseClick(plot, Qt::LeftButton, {}, at);
        return Param(P_UX) != ux;
    };

    QTest::mouseClick(form->posbtn, Qt::LeftButton);
    ASSERT_TRUE(form->posbtn->isChecked());
    const int32_t clicked = int32_t(std::trunc(plot->LogX(at.x()) * 1000));
    const int32_t ux = Param(P_UX);
    ASSERT_TRUE(clickPlot());
    EXPECT_EQ(Param(P_UX), ux + TheMachineState().machinePosX - clicked);
    EXPECT_FALSE(form->posbtn->isChecked()) << "the click used the pin mode up";
    EXPECT_FALSE(form->View->State.PinMode);
    EXPECT_FALSE(clickPlot()) << "a second click sets nothing";

    // Switched off by its own button, or by another mode: no click sets the zero.
    QTest::mouseClick(form->posbtn, Qt::LeftButton);
    QTest::mouseClick(form->posbtn, Qt::LeftButton);
    EXPECT_FALSE(form->posbtn->isChecked());
    EXPECT_FALSE(clickPlot());
    QTest::mouseClick(form->posbtn, Qt::LeftButton);
    QTest::mouseClick(form->zoombtn, Qt::LeftButton);
    EXPECT_FALSE(form->posbtn->isChecked());
    EXPECT_FALSE(clickPlot());

    // Move to point: the click starts the move there once and brings the
    // button up; the next click starts nothing.
    QTest::mouseClick(form->movebtn, Qt::LeftButton);
    ASSERT_TRUE(form->movebtn->isChecked());
    EXPECT_FALSE(clickPlot());
    EXPECT_EQ(TheModes().currentMode, MODE_MOVE_TO_POSITION);
    EXPECT_FALSE(form->movebtn->isChecked());
    EXPECT_FALSE(form->View->State.MoveToPointMode);
    EXPECT_EQ(ThePositionMove().target, 7);
    RunFor(200);
    clickPlot();
    RunFor(200);
    EXPECT_EQ(ProtocolTexts().count("(Position move, beliebige Position)"), 1) << "one click, one move";
}

// A job without depth cannot be turned or fitted: each load decides the
// turning and fitting buttons by the job's pen-down depth.
TEST_F(ViewCommands, AFlatJobDisablesTheTurningAndFittingButtons)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ParamTable[P_AI].value = 1;
    ParamTable[P_AD].value = 1;  // a workpiece is defined
    auto load = [&](const char* name, const char* text) {
        const QString path = home.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
        f.close();
        OpenJobFile(form, path);
        return RunUntil([&] {
            return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending() &&
                   form->Start1->isEnabled() && TheJobPreview().listsReady && !JobViewBuildRunning();
        });
    };
    const std::vector<QToolButton*> turning = {form->sbDrehenOben, form->sbOrbit, form->sbZAxis};
    const std::vector<QToolButton*> fitting = {form->acenterbtn, form->a90btn, form->a100btn};

    ASSERT_TRUE(load("flat.nc", "G90\nG0 X1 Y1\nG1 X20 Y1 F300\nG1 X20 Y20\nM30\n"));
    RunFor(300);
    for (QToolButton* b : turning)
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
    for (QToolButton* b : fitting)
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();

    ASSERT_TRUE(load("deep.nc", "G90\nG0 X1 Y1 Z2\nG1 Z-1 F300\nG1 X20 Y1\nG1 X20 Y20\nG0 Z2\nM30\n"));
    // The turning buttons come back with the deep job's build.
    ASSERT_TRUE(RunUntil([&] { return form->sbOrbit->isEnabled(); }));
    for (QToolButton* b : turning)
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
    for (QToolButton* b : fitting)
        EXPECT_TRUE(b->isEnabled()) << b->objectName().toStdString();
}

// The window's tool buttons switch a tool of the job off and on: its enable
// parameter turns over and is marked for the controller, the button shows
// the tool's colour as its face or as its text, and tool 0 switches nothing.
TEST_F(ViewCommands, AToolButtonSwitchesItsToolOffAndOn)
{
    Open();
    ASSERT_TRUE(RunUntil(CheckOver));
    ParamTable[P_AI].value = 1;
    ParamTable[P_WA2].value = 1;
    ParamTable[P_WF2].value = 0x0000FF;  // red
    const QString path = home.file("two.kdt");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("* KORVANT DATA\nT 1\nM 1000 1000\nL 3000 1000\nT 2\nM 5000 5000\nL 8000 5000\nT 0\n");
    f.close();
    OpenJobFile(form, path);
    ASSERT_TRUE(RunUntil([&] {
        return TheModes().currentMode == MODE_JOB_LOADED && form->Start1->isEnabled() && form->Panel2->isVisible() &&
               TheJobPreview().listsReady && !JobViewBuildRunning();
    }));
    QToolButton* two = form->werk[2];
    ASSERT_TRUE(two->styleSheet().contains("background:#ff0000")) << two->styleSheet().toStdString();
    ParamTable[P_WA2].sendFlag = 0;

    QTest::mouseClick(two, Qt::LeftButton);
    EXPECT_EQ(Param(P_WA2), 0);
    EXPECT_NE(ParamTable[P_WA2].sendFlag, 0) << "the switch goes to the controller";
    EXPECT_TRUE(two->styleSheet().contains("color:#ff0000")) << two->styleSheet().toStdString();
    EXPECT_TRUE(two->styleSheet().contains("outset"));
    QTest::mouseClick(two, Qt::LeftButton);
    EXPECT_EQ(Param(P_WA2), 1);
    EXPECT_TRUE(two->styleSheet().contains("background:#ff0000")) << two->styleSheet().toStdString();

    int32_t enables[30];
    for (int t = 0; t < 30; ++t)
        enables[t] = Param(P_WA1 + t);
    QTest::mouseClick(form->werk[0], Qt::LeftButton);
    for (int t = 0; t < 30; ++t)
        EXPECT_EQ(Param(P_WA1 + t), enables[t]) << "tool 0 switches no tool";
}

TEST_F(ViewCommands, IdleMovesButtonWaitsForAJobViewAndSharesTheViewsSwitch)
{
    Open();
    EXPECT_EQ(&form->ShowIdleMoves, &TheJobPreview().view.idlePaths);
    EXPECT_EQ(&form->ToolBankOffset, &TheJobPreview().view.toolPage);
    const bool before = TheJobPreview().view.idlePaths;
    form->SuppressClicks = form->SuppressStopClicks = false;
    form->CBLeerWege->click();
    EXPECT_EQ(TheJobPreview().view.idlePaths, before) << "no job view yet";
    form->JobLoaded = true;
    form->CBLeerWege->click();
    EXPECT_NE(TheJobPreview().view.idlePaths, before);
    form->JobLoaded = false;
}

TEST_F(ViewCommands, NamesLeadToTheWindowsButtonsOnly)
{
    Open();
    for (const char* name : {"posbtn", "zoombtn", "sbGitter", "werk3", "cbNextWerkzeugGroup", "CBLeerWege"})
        EXPECT_EQ(form->findChildren<QWidget*>(QString::fromLatin1(name)).size(), 1) << name;
}

} // namespace
