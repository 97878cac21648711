#include <gtest/gtest.h>
#include <cstdlib>

#include <QImage>
#include <limits>

#include "components/Koordinaten.h"

namespace {
int CountColour(const QImage& img, QRgb c)
{
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += (img.pixel(x, y) & 0xFFFFFF) == (c & 0xFFFFFF);
    return n;
}
} // namespace

TEST(Koordinaten, WindowSettersKeepMinimumBelowMaximum)
{
    TKoordinaten k;
    k.SetMaxX(10);
    k.SetMinX(20);
    EXPECT_EQ(k.MinX(), -10.0f);
    k.SetMaxX(30);
    k.SetMinX(20);
    EXPECT_EQ(k.MinX(), 20.0f);
    EXPECT_EQ(k.MaxX(), 30.0f);
    k.SetValues(5, 1, 0, 1, 1, 1);  // refused as a whole
    EXPECT_EQ(k.MinX(), 20.0f);
}

TEST(Koordinaten, ZeroOrNegativeStepIsRefused)
{
    TKoordinaten k;
    k.SetScalX(0);
    k.SetScalY(-1);
    EXPECT_EQ(k.ScalX(), 1.0f);
    EXPECT_EQ(k.ScalY(), 1.0f);
    k.SetValues(-10, 10, -10, 10, 0, 1);
    EXPECT_EQ(k.ScalX(), 1.0f);
    k.Redraw();  // ends: no endless grid loop
}

// A window no screen can show (a job out at 1e30, infinite extents, a step
// lost in the size of the numbers) draws no grid instead of never ending.
TEST(Koordinaten, GridOfAnyWindowEnds)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { float lo, hi, step; } cases[] = {
        {-1e30f, 1e30f, 1}, {1e30f, 1e30f + 1e24f, 1}, {-inf, inf, 1000}, {0, 1e9f, 0.01f},
    };
    for (const auto& c : cases) {
        TKoordinaten k;
        k.resize(200, 150);
        k.SetGitterStyle(gsLinie);
        k.SetValues(c.lo, c.hi, c.lo, c.hi, c.step, c.step);
        k.Redraw();
        EXPECT_LE(k.TickValues(true).size(), 4001u) << c.lo;
        // A point of such a window lies in it or far outside, never at a
        // pixel the conversion made up (an infinite span gives no scale).
        EXPECT_LT(std::abs(k.PhysX(0)), 1 << 21) << c.lo;
        EXPECT_LT(std::abs(k.PhysY(c.hi)), 1 << 21) << c.lo;
    }
}

TEST(Koordinaten, TicksRunFromTheMinimumInFullSteps)
{
    TKoordinaten k;
    k.SetValues(-10, 10, -10, 10, 3, 2.5f);
    EXPECT_EQ(k.TickValues(true), (std::vector<double>{-10, -7, -4, -1, 2, 5, 8}));
    const std::vector<double> y = k.TickValues(false);
    EXPECT_EQ(std::count(y.begin(), y.end(), 0.0), 0);  // the tick at 0 is skipped
    EXPECT_EQ(y.size(), 8u);
}

TEST(Koordinaten, LabelFormatByRange)
{
    TKoordinaten k;
    const struct { float lo, hi; int decimals; } cases[] = {
        {0, 100, 0}, {0, 20, 0}, {0, 5, 1}, {0, 0.5f, 2}, {0, 0.05f, -1},
    };
    for (const auto& c : cases) {
        k.SetValues(c.lo, c.hi, -1, 1, 1, 1);
        EXPECT_EQ(k.GetFltFormat(true), c.decimals) << c.hi;
    }
}

TEST(Koordinaten, PixelAndWorldMapBothWays)
{
    TKoordinaten k;
    k.resize(400, 300);
    k.SetValues(0, 200, 0, 100, 10, 10);
    EXPECT_EQ(k.PhysX(0), k.HMargin());
    EXPECT_EQ(k.PhysY(0), 300 - k.VMargin());
    EXPECT_EQ(k.PhysY(100), k.VMargin());
    for (int px : {k.HMargin(), 100, 257, 400 - k.HMargin()}) {
        const float w = k.LogX(px);
        EXPECT_LE(std::abs(k.PhysX(w) - px), 1) << px;
    }
    for (int py : {20, 150, 277}) {
        const float w = k.LogY(py);
        EXPECT_LE(std::abs(k.PhysY(w) - py), 1) << py;
    }
}

TEST(Koordinaten, DrawnLinesAreClippedToTheInnerWindowAndRedrawErasesThem)
{
    TKoordinaten k;
    k.resize(300, 300);
    k.SetGitterStyle(gsLeer);
    k.SetAchsenKreuz(false);
    k.SetValues(0, 100, 0, 100, 10, 10);
    k.SetPenColor(Qt::red);
    k.Line(-50, 50, 150, 50);  // runs far outside the window
    QImage img = k.Image();
    const int y = k.PhysY(50);
    EXPECT_EQ(img.pixel(150, y) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(img.pixel(2, y) & 0xFFFFFF, 0xFFFFFFu);  // in the margin: clipped
    k.Redraw();
    EXPECT_EQ(CountColour(k.Image(), qRgb(255, 0, 0)), 0);
}

TEST(Koordinaten, XorDrawingTwiceRestoresThePicture)
{
    TKoordinaten k;
    k.resize(200, 200);
    k.SetValues(0, 100, 0, 100, 10, 10);
    const QImage before = k.Image();
    k.SetPenMode(pmNotXor);
    k.SetPen(QPen(Qt::black, 3));
    k.Line(10, 10, 90, 90);
    EXPECT_NE(k.Image(), before);
    k.Line(10, 10, 90, 90);
    EXPECT_EQ(k.Image(), before);
}

TEST(Koordinaten, AutoPaintOffDrawsNothing)
{
    TKoordinaten k;
    k.resize(200, 200);
    k.SetValues(0, 100, 0, 100, 10, 10);
    k.SetPenColor(Qt::blue);
    k.Line(10, 50, 90, 50);
    k.AutoPaint = false;
    k.SetAchsenKreuz(false);  // would redraw and erase the line
    EXPECT_GT(CountColour(k.Image(), qRgb(0, 0, 255)), 0);
}
