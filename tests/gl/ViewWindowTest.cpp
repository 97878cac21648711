// The graphics view in the real main window draws into a native window of its
// own: the main window stays a plain raster window whatever the view shows (a
// window holding an OpenGL widget is put on the screen through OpenGL at every
// repaint of any control, which holds the event loop for tens of milliseconds
// under a software renderer), the view's context is ready before the first
// job although the view is hidden until then, and the operator's mouse on the
// view's window still drives the view while the keyboard stays with the
// main window.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include "../ui/main/MainWindowFixture.h"
#include "components/Koordinaten.h"
#include "components/OpenGl.h"
#include "ui/main/GraphicsView.h"
#include "ui/preview/JobView.h"

namespace {

class ViewWindow : public MainWindowTest {
protected:
    void SetUp() override
    {
        if (!OpenGlContextAvailable())
            GTEST_SKIP() << "no OpenGL context on this display";
        MainWindowTest::SetUp();
    }

    // Opens the window and a job, as the operator does, until its view is shown.
    void OpenWithJob()
    {
        Open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
        ASSERT_TRUE(RunUntil(CheckOver));
        ParamTable[P_AI].value = 1;
        OpenJobFile(form, Sample("hpgl/hp2xx_acad.hp"));
        ASSERT_TRUE(RunUntil([] { return TheModes().currentMode == MODE_JOB_LOADED && !JobReloadPending(); }));
        ASSERT_NE(form->OpenGl, nullptr);
        ASSERT_TRUE(RunUntil([&] { return form->View->State.JobLoaded && !form->View->State.GraphicsBusy; }));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form->View->PanelOpenGl->Surface()));
        RunFor(100);
    }
};

TEST_F(ViewWindow, TheViewsContextIsMadeAtStartWhileTheViewIsStillHidden)
{
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    ASSERT_NE(form->View, nullptr);
    ASSERT_NE(form->View->PanelOpenGl, nullptr);
    ASSERT_TRUE(RunUntil([&] { return form->View->PanelOpenGl->ContextReady(); }, 10000))
        << "the context waits for the first job";
    EXPECT_FALSE(form->View->isVisible()) << "no view is shown before a job";
    EXPECT_EQ(form->OpenGl, nullptr);
    EXPECT_NE(form->View->PanelOpenGl->Uploader(false), nullptr) << "the uploader's context is made too";
}

TEST_F(ViewWindow, TheViewsContextWaitsWhileTheStartupCheckTalksToTheController)
{
    // The check takes its steps in the main tick: a set-up of the view made
    // meanwhile would hold each of them up.
    Open();
    bool madeDuringTheCheck = false;
    const auto checkTalking = [] {
        return ModeOnStack(MODE_COMMANDS) && !ModeOnStack(MODE_ERROR_BOX) && !ModeOnStack(MODE_QUESTION);
    };
    ASSERT_TRUE(checkTalking()) << "the check starts with the window";
    ASSERT_TRUE(RunUntil([&] {
        if (checkTalking() && form->View->PanelOpenGl->ContextReady())
            madeDuringTheCheck = true;
        return CheckOver() && form->View->PanelOpenGl->ContextReady();
    }))
        << "the context is made once the check is over";
    EXPECT_FALSE(madeDuringTheCheck);
    EXPECT_FALSE(form->View->isVisible());
}

TEST_F(ViewWindow, ThePlotBehindTheViewHasItsPictureAtItsSizeBeforeTheFirstJob)
{
    // A load draws the job's axes into the plot the panel hides: a picture
    // of the whole view made then would hold the window mid-load.
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    ASSERT_TRUE(RunUntil([&] { return form->View->PanelOpenGl->ContextReady(); }, 10000));
    auto* plot = qobject_cast<TKoordinaten*>(form->View->Placeholder);
    ASSERT_NE(plot, nullptr);
    EXPECT_FALSE(plot->isVisible());
    EXPECT_GT(plot->width(), 250);
    EXPECT_EQ(plot->Image().size(), plot->size());
    EXPECT_EQ(plot->Image().size(), form->View->PanelOpenGl->size()) << "the plot keeps the view's place";
}

TEST_F(ViewWindow, AShownJobLeavesTheMainWindowARasterWindow)
{
    OpenWithJob();
    QWindow* main = form->windowHandle();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->surfaceType(), QSurface::RasterSurface)
        << "the whole window would be composed through OpenGL";
    QWindow* view = form->View->PanelOpenGl->Surface();
    EXPECT_NE(view, main);
    EXPECT_EQ(view->surfaceType(), QSurface::OpenGLSurface);
    EXPECT_EQ(view->size(), form->View->PanelOpenGl->size()) << "the view's window covers its panel";
    // The picture drawn through the view's window shows the job.
    const QImage img = form->View->GrabFrame();
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), form->View->PanelOpenGl->size());
}

TEST_F(ViewWindow, TheMouseOnTheViewsWindowDrivesTheViewAndTheKeyboardStaysWithTheWindow)
{
    OpenWithJob();
    QWindow* view = form->View->PanelOpenGl->Surface();
    TGraphicsViewState& s = form->View->State;
    const double panX = s.PanX, panY = s.PanY;
    const QPoint centre(view->width() / 2, view->height() / 2);
    // A drag with the right button pans the picture.
    QTest::mouseMove(view, centre);
    QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, centre);
    for (int step = 1; step <= 4; ++step)
        QTest::mouseMove(view, centre + QPoint(10 * step, 5 * step));
    QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, centre + QPoint(40, 20));
    RunFor(50);
    EXPECT_NE(s.PanX, panX) << "the drag reached the view";
    EXPECT_NE(s.PanY, panY);
    EXPECT_NE(QGuiApplication::focusWindow(), view) << "a click on the view takes no keyboard";
}

} // namespace
