// The view's panel is prepared while hidden, and the window around it can
// change its size before the first job shows it. A software renderer makes
// new buffers for a new size (allocating and clearing megabytes on the GUI
// thread); that must happen while preparing, not in the first frames a job
// draws. New buffers show as the GUI thread touching fresh pages.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QOpenGLContext>
#include <QTest>
#include <QWidget>

#include <GL/gl.h>

#include "components/OpenGl.h"

namespace {

long ThreadMinorFaults()
{
    rusage r{};
    getrusage(RUSAGE_THREAD, &r);
    return r.ru_minflt;
}

TEST(GlPanelSize, ASizeChangedWhileHiddenIsNotLeftToTheFirstFrames)
{
    if (!OpenGlContextAvailable())
        GTEST_SKIP() << "no OpenGL context on this display";
    QWidget host;
    host.resize(1000, 800);
    auto* panel = new TGlPanel(&host);
    // Prepared at one size, then the window's layout settles on another
    // while nothing is shown yet.
    panel->setGeometry(0, 0, 900, 703);
    panel->PrepareFirstFrame();
    ASSERT_TRUE(panel->ContextReady());
    panel->setGeometry(0, 0, 900, 700);
    panel->PrepareFirstFrame();

    int frames = 0;
    long faults = 0;
    panel->OnPaint = [&] {
        const long before = ThreadMinorFaults();
        glClearColor(0.9f, 0.9f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glFinish();
        faults += ThreadMinorFaults() - before;
        ++frames;
    };
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->Surface()));
    // A frame shown marks the window's size as read again; the frames after
    // it are where new buffers would be made.
    for (int i = 0; i < 3; ++i)
        panel->repaint();
    ASSERT_GE(frames, 3);
    EXPECT_EQ(panel->grabFramebuffer().size(), QSize(900, 700));
    // One set of 900 x 700 buffers (colour and depth) is over 600 pages.
    EXPECT_LT(faults, 300) << "the first frames made the window's buffers anew";
}

} // namespace
