// The view's panel draws each frame into a picture of its own and a thread of
// its own puts it on the window. A software renderer's swap copies the frame
// into the X server and waits for the server's answer; the GUI thread must not
// wait for that, and the window must show exactly the frame drawn.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QImage>
#include <QTest>
#include <QWidget>
#include <QWindow>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <GL/gl.h>

#include "components/OpenGl.h"

namespace {

// A connection of its own to the display the tests run on.
struct OtherClient {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~OtherClient() { xcb_disconnect(c); }
    bool Ok() const { return !xcb_connection_has_error(c); }
    void RoundTrip() { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
};

// What the X server holds in the window, as 0xRRGGBB per pixel.
QImage OnScreen(xcb_connection_t* c, QWindow* w)
{
    const QSize size = w->size() * w->devicePixelRatio();
    xcb_get_image_reply_t* r = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, xcb_window_t(w->winId()), 0, 0, uint16_t(size.width()),
                      uint16_t(size.height()), ~0u),
        nullptr);
    if (!r)
        return {};
    QImage img(size, QImage::Format_RGB32);
    const int length = xcb_get_image_data_length(r);
    if (r->depth == 24 && length >= size.width() * size.height() * 4) {
        const int stride = length / size.height();
        const uint8_t* data = xcb_get_image_data(r);
        for (int y = 0; y < size.height(); ++y) {
            auto* line = reinterpret_cast<uint32_t*>(img.scanLine(y));
            std::memcpy(line, data + size_t(y) * stride, size_t(size.width()) * 4);
            for (int x = 0; x < size.width(); ++x)
                line[x] |= 0xff000000u;
        }
    } else {
        img = QImage();
    }
    std::free(r);
    return img;
}

class GlPanelFrames : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!OpenGlContextAvailable())
            GTEST_SKIP() << "no OpenGL context on this display";
        host.resize(320, 240);
        panel = new TGlPanel(&host);
        panel->setGeometry(0, 0, 320, 240);
        panel->PrepareFirstFrame();
        ASSERT_TRUE(panel->ContextReady());
        ASSERT_TRUE(panel->ShowsFramesOffThread()) << "this display's contexts cannot draw from a thread";
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->Surface()));
    }
    QWidget host;
    TGlPanel* panel = nullptr;
};

TEST_F(GlPanelFrames, AFrameIsDrawnWhileAnotherClientHoldsTheXServer)
{
    float green = 0;
    panel->OnPaint = [&] {
        glClearColor(0, green, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };
    panel->repaint();
    panel->WaitUntilShown();
    OtherClient other;
    ASSERT_TRUE(other.Ok());
    // While grabbed, the server answers no other client.
    xcb_grab_server(other.c);
    other.RoundTrip();
    // The grab ends when the frame is drawn, or after a while at the latest:
    // a frame that waits for the server would otherwise wait for ever.
    std::mutex m;
    std::condition_variable cv;
    bool drawn = false;
    std::atomic<bool> released{false};
    std::thread releaser([&] {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return drawn; });
        xcb_ungrab_server(other.c);
        xcb_flush(other.c);
        released = true;
    });
    green = 1;
    panel->repaint();
    const bool waited = released.load();
    {
        std::lock_guard<std::mutex> lock(m);
        drawn = true;
    }
    cv.notify_all();
    releaser.join();
    EXPECT_FALSE(waited) << "the frame waited for the X server";
    // Once the server serves everyone again, the frame reaches the window.
    panel->WaitUntilShown();
    const QImage shown = OnScreen(other.c, panel->Surface());
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixel(160, 120) & 0xffffffu, 0x00ff00u);
}

TEST_F(GlPanelFrames, TheWindowShowsTheFrameAsDrawn)
{
    // Blended lines of several widths, a stippled line, smooth points and
    // polygons over each other in depth: what the view's frames hold.
    panel->OnPaint = [] {
        glClearColor(0.9f, 0.9f, 0.9f, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glEnable(GL_DEPTH_TEST);
        glBegin(GL_TRIANGLES);
        glColor3f(0.8f, 0.1f, 0.1f);
        glVertex3f(-0.9f, -0.9f, 0.2f), glVertex3f(0.9f, -0.8f, -0.6f), glVertex3f(0, 0.9f, 0.1f);
        glColor3f(0.1f, 0.2f, 0.9f);
        glVertex3f(-0.9f, 0.8f, -0.3f), glVertex3f(0.9f, 0.9f, 0.4f), glVertex3f(0.1f, -0.9f, 0.0f);
        glEnd();
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        for (int i = 0; i < 12; ++i) {
            glLineWidth(1.0f + float(i % 4));
            glColor4f(0.1f * float(i % 10), 0.6f, 0.2f, 0.3f + 0.05f * float(i));
            glBegin(GL_LINE_STRIP);
            glVertex2f(-0.95f, -0.8f + 0.13f * float(i));
            glVertex2f(0.37f, -0.7f + 0.11f * float(i));
            glVertex2f(0.95f, 0.9f - 0.07f * float(i));
            glEnd();
        }
        glEnable(GL_LINE_STIPPLE);
        glLineStipple(1, 0x0F0F);
        glColor4f(0, 0, 0, 0.5f);
        glBegin(GL_LINE_LOOP);
        glVertex2f(-0.5f, -0.5f), glVertex2f(0.5f, -0.5f), glVertex2f(0.5f, 0.5f);
        glEnd();
        glDisable(GL_LINE_STIPPLE);
        glEnable(GL_POINT_SMOOTH);
        glPointSize(5);
        glBegin(GL_POINTS);
        glColor4f(1, 1, 0, 0.7f);
        glVertex2f(0.2f, 0.3f), glVertex2f(-0.33f, 0.61f);
        glEnd();
        glDisable(GL_POINT_SMOOTH);
        glPointSize(1);
        glLineWidth(1);
        glDisable(GL_BLEND);
    };
    const QImage drawn = panel->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
    panel->WaitUntilShown();
    OtherClient other;
    ASSERT_TRUE(other.Ok());
    const QImage shown = OnScreen(other.c, panel->Surface());
    ASSERT_EQ(shown.size(), drawn.size());
    int differ = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            differ += (drawn.pixel(x, y) & 0xffffffu) != (shown.pixel(x, y) & 0xffffffu);
    EXPECT_EQ(differ, 0);
    // Something of each kind was drawn.
    EXPECT_NE(drawn.pixel(160, 200) & 0xffffffu, 0xe6e6e6u);
}

// Counts the exposures a window gets.
struct Exposures : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Expose)
            ++count;
        return false;
    }
};

// The window is exposed twice in a row when the view first shows, and again
// whenever it is uncovered: the frame already drawn goes back on the window,
// without drawing it again on the window's thread, unless a new one is due.
TEST_F(GlPanelFrames, AnExposureShowsTheLastFrameUnlessANewOneIsDue)
{
    int frames = 0;
    uint32_t colour = 0x00ff00u;
    panel->OnPaint = [&] {
        ++frames;
        glClearColor(float((colour >> 16) & 0xff) / 255, float((colour >> 8) & 0xff) / 255,
                     float(colour & 0xff) / 255, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    };
    panel->repaint();
    panel->WaitUntilShown();
    OtherClient other;
    ASSERT_TRUE(other.Ok());
    Exposures exposures;
    panel->Surface()->installEventFilter(&exposures);
    const auto settle = [&] {
        QTest::qWait(100);
        panel->WaitUntilShown();
    };
    // Another window over the view and gone again: the X server asks for
    // what it covered.
    const auto uncover = [&] {
        QWidget cover;
        cover.setWindowFlag(Qt::FramelessWindowHint);
        cover.setGeometry(QRect(host.mapToGlobal(QPoint(0, 0)), host.size()));
        cover.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
        other.RoundTrip();
        cover.hide();
        settle();
    };
    const auto centre = [&] {
        const QImage shown = OnScreen(other.c, panel->Surface());
        return shown.isNull() ? 0xdeadu : shown.pixel(shown.width() / 2, shown.height() / 2) & 0xffffffu;
    };

    const int before = frames;
    uncover();
    ASSERT_GT(exposures.count, 0) << "the window was not exposed";
    EXPECT_EQ(frames, before) << "the same frame was drawn again";
    EXPECT_EQ(centre(), 0x00ff00u);

    // A frame asked for is drawn, also where an exposure comes first.
    colour = 0x0000ffu;
    panel->update();
    uncover();
    EXPECT_GT(frames, before);
    EXPECT_EQ(centre(), 0x0000ffu);

    // While hidden the view is asked for nothing: shown again, it is drawn.
    int drawn = frames;
    host.hide();
    QTest::qWait(50);
    colour = 0xff0000u;
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->Surface()));
    settle();
    EXPECT_GT(frames, drawn);
    EXPECT_EQ(centre(), 0xff0000u);

    // At a new size the last frame does not fit: a new one is drawn.
    drawn = frames;
    host.resize(300, 200);
    panel->setGeometry(0, 0, 300, 200);
    uncover();
    EXPECT_GT(frames, drawn);
    const QImage shown = OnScreen(other.c, panel->Surface());
    ASSERT_EQ(shown.size(), QSize(300, 200));
    EXPECT_EQ(shown.pixel(299, 199) & 0xffffffu, 0xff0000u);
    panel->Surface()->removeEventFilter(&exposures);
}

} // namespace
