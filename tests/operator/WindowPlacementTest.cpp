// Where the running program puts its windows: the position window and the
// stopwatch at their design sizes, owned by the main window (a window manager
// keeps them above it) and still shown after a job start brought the main
// window to the front; the main window's whole frame on the screen.
#include <QGuiApplication>
#include <QScreen>
#include <QStatusBar>
#include <QWindow>

#include "MainWindowFixture.h"
#include "TestHome.h"
#include "core/MachineState.h"
#include "ui/operator/PosInfo.h"
#include "ui/operator/Stopwatch.h"

namespace {

class WindowPlacementTest : public MainWindowTest {
protected:
    void OpenAndWaitForCheck()
    {
        Open();
        ASSERT_TRUE(RunUntil(CheckOver));
        ParamTable[P_REGCONTROL].value = 1;
        ParamTable[P_AI].value = 1;
    }
    bool Logged(const QString& text) { return ProtocolTexts().contains(QLatin1Char('(') + text + QLatin1Char(')')); }

    // Shown at its design size, and owned by the main window: above it.
    void ExpectFloatingAbove(QWidget* w, QSize design)
    {
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isWindow());
        EXPECT_EQ(w->size(), design.expandedTo(w->minimumSizeHint()));
        EXPECT_EQ(w->parentWidget(), form) << "owned by the main window";
        ASSERT_NE(w->windowHandle(), nullptr);
        EXPECT_EQ(w->windowHandle()->transientParent(), form->windowHandle());
    }
};

TEST_F(WindowPlacementTest, PositionWindowAndStopwatchStayAboveTheMainWindowAcrossAJobStart)
{
    WriteWholeFile(home.file("korvant.KVI"), "POSANZ=1\nSTOPUHR=1\n");
    OpenAndWaitForCheck();
    {
        SCOPED_TRACE("opened by the start-up check");
        ExpectFloatingAbove(TheForms().PosInfo, QSize(234, 353));
        ExpectFloatingAbove(TheForms().uhrform, QSize(248, 124));
    }
    const QString job = home.file("short.kdt");
    WriteWholeFile(job, "* KORVANT DATA\nT 1\nM 1000 1000\nL 3000 1000\nL 3000 3000\nT 0\n");
    OpenJobFile(form, job);
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
    ASSERT_TRUE(RunUntil([&] { return form->Start1->isEnabled(); }));
    form->Start1->trigger();
    ASSERT_TRUE(RunUntil([] { return TheForms().uhrform && TheForms().uhrform->Running(); }, 60000)) << "the run starts the stopwatch";
    {
        SCOPED_TRACE("while the job runs");
        ExpectFloatingAbove(TheForms().PosInfo, QSize(234, 353));
        ExpectFloatingAbove(TheForms().uhrform, QSize(248, 124));
    }
    ASSERT_TRUE(RunUntil([&] { return Logged("End job"); }, 60000));
    ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED; }));
    SCOPED_TRACE("after the run");
    ExpectFloatingAbove(TheForms().PosInfo, QSize(234, 353));
    ExpectFloatingAbove(TheForms().uhrform, QSize(248, 124));
}

// A first start (SCREEN 5) makes the client area as large as the screen; the
// frame a window manager puts around it afterwards must not push the bottom
// (the status bar) off the screen. The frame is played: the test screen has
// no window manager.
TEST_F(WindowPlacementTest, TheMainWindowsFrameLiesOnTheScreen)
{
    OpenAndWaitForCheck();
    const QRect free = form->screen()->availableGeometry();
    ASSERT_EQ(Param(P_SCREEN), 5);
    const QMargins frame(3, 24, 3, 3);
    form->FitFrameToScreenArea(frame);
    const QRect outer = form->geometry().marginsAdded(frame);
    EXPECT_TRUE(free.contains(outer)) << outer.x() << "," << outer.y() << " " << outer.width() << "x" << outer.height();
    EXPECT_EQ(outer.height(), free.height()) << "as tall as the screen allows";
    EXPECT_TRUE(free.contains(form->StatusBar->mapTo(form, QPoint(0, form->StatusBar->height() - 1)) +
                              form->geometry().topLeft()))
        << "the status bar's bottom row shows";
}

} // namespace
