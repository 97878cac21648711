// The built program with the G-code demo loaded, on a display of its own, seen
// as the operator sees it: a screenshot of the display must show the job in
// the view, and a second start must show the window where the first left it.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>

#include "KorvantProcess.h"
#include "TestHome.h"

namespace {

bool Green(QRgb c) { return qGreen(c) > 200 && qRed(c) < 80 && qBlue(c) < 80; }
// The view's dark background (0, 0.1, 0.3); nothing else on the window is this colour.
bool ViewBackground(QRgb c) { return qRed(c) < 12 && std::abs(qGreen(c) - 25) < 12 && std::abs(qBlue(c) - 76) < 12; }

// The box around the pixels that match within `area`, and how many there are.
QRect FindPixels(const QImage& img, const QRect& area, bool (*match)(QRgb), int* count)
{
    const QRect r = area.intersected(img.rect());
    int minX = img.width(), minY = img.height(), maxX = -1, maxY = -1;
    *count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = r.left(); x <= r.right(); ++x) {
            if (!match(line[x]))
                continue;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
            ++*count;
        }
    }
    return *count ? QRect(QPoint(minX, minY), QPoint(maxX, maxY)) : QRect();
}

// The main window's place and size as the program stored them at its end.
QRect StoredGeometry()
{
    return {StatusNumber("MainLeft"), StatusNumber("MainTop"), StatusNumber("MainWidth"), StatusNumber("MainHeight")};
}

bool GreenNear(const QImage& img, double x, double y, int radius)
{
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            const QPoint p(qRound(x) + dx, qRound(y) + dy);
            if (img.rect().contains(p) && Green(img.pixel(p)))
                return true;
        }
    return false;
}

class MainWindowScreen : public ::testing::Test {
protected:
    TestHome home{true};
};

TEST_F(MainWindowScreen, TheViewShowsTheLoadedJob)
{
    if (!QGuiApplication::primaryScreen() || QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    // Every tool drawn in pure green on the dark background, without grid and
    // axes, so that green pixels in the view are the job's own. The rest is
    // the shipped machine.
    WriteParameterFile(home, "korvant.KVI",
                       {{"REGCONTROL", "1"}, {"BACKGRND", "0"}, {"GRID", "1"}, {"SHOWAXIS", "-1"}});
    ParameterValues green;
    for (int t = 1; t <= 30; ++t)
        green.append({"WF" + QByteArray::number(t), QByteArray::number(0x00FF00)});
    WriteParameterFile(home, "korvant.KVW", green);

    const QString job = home.file("demo/demo.nc");
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    QRect firstView;
    QRect firstWindow;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start == 1 ? "first start" : "second start");
        KorvantProcess program({job}, QStringLiteral("xcb"));
        ASSERT_TRUE(program.waitForStarted());
        ASSERT_TRUE(ReachJobLoaded(program, job, 120000)) << ProtocolTail(home);

        // The view draws on its own timer: look at the display until the job
        // shows inside the view (the tool bar's colour buttons are green too).
        QImage shot;
        QRect view, drawn;
        int pixels = 0;
        const bool shown = WaitUntil([&] {
            shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
            int background = 0;
            view = FindPixels(shot, shot.rect(), ViewBackground, &background);
            if (background < 10000)
                return false;
            drawn = FindPixels(shot, view, Green, &pixels);
            return pixels > 300 && drawn.width() > 100;
        }, 60000);
        const QString saved = TestHome::buildDir() + QStringLiteral("/test_app_screen%1.png").arg(start);
        shot.save(saved);
        ASSERT_TRUE(shown) << "no job in the view; screenshot in " << saved.toStdString() << "\n"
                           << ProtocolTail(home);
        EXPECT_TRUE(screen.contains(view)) << "the view lies on the screen";

        // demo.nc draws a frame from (10, 10) to (90, 60) mm around everything
        // else, so the green pixels span the frame, seen from above.
        const double w = drawn.right() - drawn.left(), h = drawn.bottom() - drawn.top();
        EXPECT_NEAR(w / h, 80.0 / 50.0, 0.1) << w << " x " << h;
        const auto px = [&](double x) { return drawn.left() + (x - 10) / 80 * w; };
        const auto py = [&](double y) { return drawn.bottom() - (y - 10) / 50 * h; };
        // The round pocket: a ring of radius 15 mm around (50, 35), empty inside.
        for (const auto& [x, y] : {std::pair{65.0, 35.0}, {35.0, 35.0}, {50.0, 50.0}, {50.0, 20.0}})
            EXPECT_TRUE(GreenNear(shot, px(x), py(y), 3)) << "ring point " << x << ", " << y;
        EXPECT_FALSE(GreenNear(shot, px(50), py(35), 2)) << "the pocket's centre";
        // The frame's sides, half way along.
        for (const auto& [x, y] : {std::pair{50.0, 10.0}, {50.0, 60.0}, {10.0, 35.0}, {90.0, 35.0}})
            EXPECT_TRUE(GreenNear(shot, px(x), py(y), 3)) << "frame point " << x << ", " << y;
        // Between frame and ring there is nothing but the drill holes.
        EXPECT_FALSE(GreenNear(shot, px(30), py(35), 2));

        program.Quit();
        EXPECT_EQ(program.exitCode(), 0);

        // The window the program stored lies on the screen; a second start
        // opens it there with the same size and stores it unchanged.
        const QRect window = StoredGeometry();
        EXPECT_TRUE(screen.contains(window)) << window.x() << "," << window.y() << " " << window.width()
                                             << " x " << window.height();
        if (start == 1) {
            firstView = view;
            firstWindow = window;
        } else {
            EXPECT_EQ(window, firstWindow);
            EXPECT_EQ(view.size(), firstView.size());
        }
    }
}

} // namespace
