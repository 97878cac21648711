// The real main window on a real OpenGL context: a job opened through the
// window's own open path shows in the window's graphics view.
#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QToolButton>

#include "../ui/main/MainWindowFixture.h"
#include "components/OpenGl.h"
#include "ui/preview/JobView.h"
#include "ui/main/GraphicsView.h"
#include "job/JobLoader.h"
#include "core/MachineStatusView.h"

namespace {

class MainWindowView : public MainWindowTest {
protected:
    void SetUp() override
    {
        if (!OpenGlContextAvailable())
            GTEST_SKIP() << "no OpenGL context on this display";
        MainWindowTest::SetUp();
    }
};

int CountPixels(const QImage& img, const std::function<bool(QColor)>& match)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += match(img.pixelColor(x, y)) ? 1 : 0;
    return n;
}

TEST_F(MainWindowView, ALoadedJobShowsInTheWindowsView)
{
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    ASSERT_TRUE(RunUntil(CheckOver));
    ASSERT_NE(form->View, nullptr);
    EXPECT_EQ(form->OpenGl, nullptr) << "no view before a job";
    ParamTable[P_AI].value = 1;
    for (int t = 0; t < 30; ++t) {
        ParamTable[P_WF1 + t].value = 0x00FF00;  // every tool green
        ParamTable[P_WA1 + t].value = 1;
    }
    ParamTable[P_GRID].value = 1;
    ParamTable[P_SHOWAXIS].value = -1;
    OpenJobFile(form, Sample("hpgl/hp2xx_acad.hp"));
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
    ASSERT_NE(form->OpenGl, nullptr);
    EXPECT_EQ(form->OpenGl, form->View->OpenGl);
    ASSERT_TRUE(RunUntil([&] { return form->View->State.JobLoaded && !form->View->State.GraphicsBusy; }));
    RunFor(200);
    const QImage img = form->View->GrabFrame();
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(img.width(), 100);
    const int green = CountPixels(img, [](QColor c) { return c.green() > 200 && c.red() < 60 && c.blue() < 60; });
    EXPECT_GT(green, 200) << "the job's lines in the tool's colour";
    // The window's buttons drive the view: the background button turns it light.
    const int darkBlue = CountPixels(img, [](QColor c) { return c.blue() > 60 && c.red() < 20 && c.green() < 40; });
    EXPECT_GT(darkBlue, img.width() * img.height() / 2);
    form->sbBackColor->click();
    const QImage light = form->View->GrabFrame();
    EXPECT_GT(CountPixels(light, [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; }),
              light.width() * light.height() / 2);
}

// Started with "-ptest", every frame puts the view's centre point (as it is and
// from the work zero), the grid step and the marker's view position into the
// status bar, so that a service engineer can check the view's arithmetic.
TEST_F(MainWindowView, TheTestSwitchReadsOutTheViewCentreGridAndMarker)
{
    struct Restore {
        ~Restore() { TheStartup().pTestSwitch = false; }
    } restore;
    TheStartup().pTestSwitch = true;
    // The controller's set-up as shipped, reporting one axis every 100 ms.
    QByteArray setup = ReadWholeFile(TestHome::sourceDir() + QStringLiteral("/data/DRALBEX.SYS"));
    ASSERT_FALSE(setup.isEmpty());
    setup.replace("POSSEND=53", "POSSEND=100");
    WriteWholeFile(home.file("DRALBEX.SYS"), setup);
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    ASSERT_TRUE(RunUntil(CheckOver));
    ParamTable[P_AI].value = 1;
    ParamTable[P_UX].value = 2000;
    ParamTable[P_UY].value = 1000;
    OpenJobFile(form, Sample("hpgl/hp2xx_acad.hp"));
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
    ASSERT_TRUE(RunUntil([&] { return form->View->State.JobLoaded && !form->View->State.GraphicsBusy; }));
    // Reported while the machine moves: the park position.
    ParamTable[P_PX].value = 20000;
    ParamTable[P_PY].value = 10000;
    form->Parken1Click(SENDER_MENU);
    ASSERT_TRUE(RunUntil([] { return TheMachineStatus().liveReportSeen != 0; }, 60000));
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }, 60000));
    ASSERT_TRUE(RunUntil([&] { return form->StatusText(6).startsWith(QLatin1Char('X')); }));
    RunFor(200);
    const TGraphicsViewState& s = form->View->State;
    const QString text = form->StatusText(6);
    const double mx = 0.001 * TheMachineStatus().livePosX, my = 0.001 * TheMachineStatus().livePosY;
    const QString expected = QString::asprintf(
        "X%5.3f : Y%5.3f  |  X%5.3f : Y%5.3f   |   GX%6.1f : GY%6.1f|   PX%6.3f : PY%6.3f", s.ViewCentre.x,
        s.ViewCentre.y, s.ViewCentre.x - 0.001 * Param(P_UX), s.ViewCentre.y - 0.001 * Param(P_UY), s.GridStepX,
        s.GridStepY, MachineToViewX(mx), MachineToViewY(my));
    EXPECT_EQ(text.toStdString(), expected.toStdString());
}

// What the screen shows where the view sits, not what a widget would draw.
QImage ScreenAt(QWidget* w)
{
    QApplication::processEvents();
    const QPoint at = w->mapToGlobal(QPoint(0, 0));
    return w->screen()->grabWindow(0, at.x(), at.y(), w->width(), w->height()).toImage();
}

TEST_F(MainWindowView, TheSimulationReplayDrawsOnThePlotInFrontOfTheView)
{
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    ASSERT_TRUE(RunUntil(CheckOver));
    for (int t = 0; t < 30; ++t) {
        ParamTable[P_WF1 + t].value = 0x00FF00;  // every tool green
        ParamTable[P_WA1 + t].value = 1;
    }
    OpenJobFile(form, Sample("hpgl/hp2xx_acad.hp"));
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
    ASSERT_TRUE(RunUntil([&] { return form->View->State.JobLoaded && !form->View->State.GraphicsBusy; }));
    RunFor(200);
    QWidget* area = form->View->Placeholder->parentWidget();
    auto isWhite = [](QColor c) { return c.red() > 200 && c.green() > 200 && c.blue() > 200; };
    auto isGreen = [](QColor c) { return c.green() > 150 && c.red() < 100 && c.blue() < 100; };
    // The view's frames reach the screen from a thread of their own: each
    // look waits for what it expects to see, not for a time.
    auto whiteShare = [&](const QImage& img) { return double(CountPixels(img, isWhite)) / (img.width() * img.height()); };
    QImage before;
    ASSERT_TRUE(RunUntil([&] {
        before = ScreenAt(area);
        return whiteShare(before) < 0.25;
    })) << "the OpenGL view is in front (white " << whiteShare(before) << ")";

    // Six clicks: the fastest speed, the whole job in the loader's next tick.
    QToolButton* sim = form->findChild<QToolButton*>("SimBtn");
    ASSERT_NE(sim, nullptr);
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(sim, Qt::LeftButton);
    ASSERT_TRUE(RunUntil([] { return TheJobLoader().simulationSpeed == 0; }));
    QImage replay;
    RunUntil([&] {
        replay = ScreenAt(area);
        return whiteShare(replay) > 0.5 && CountPixels(replay, isGreen) > 100;
    });
    EXPECT_GT(CountPixels(replay, isWhite), replay.width() * replay.height() / 2) << "the plot's white page is on the screen";
    EXPECT_GT(CountPixels(replay, isGreen), 100) << "with the job drawn on it";

    // The replay over, the next click gives the job's own view back.
    QTest::mouseClick(sim, Qt::LeftButton);
    RunFor(100);
    EXPECT_FALSE(form->View->PlotInFront());
    QImage after;
    RunUntil([&] {
        after = ScreenAt(area);
        return whiteShare(after) < 0.25;
    });
    EXPECT_LT(CountPixels(after, isWhite), after.width() * after.height() / 4);
}

} // namespace
