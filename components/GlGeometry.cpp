/*
 * Computes projection bounds, helper lines and the pixel format choice from plain numbers. The
 * functions hold no state and call no OpenGL, so each result depends on the arguments alone.
 * AxisTickLines takes its tick lengths from a box such as WorldWindowBox returns, and
 * ChoosePixelFormat ranks its candidates through ScorePixelFormat.
 */
#include "GlGeometry.h"

#include <algorithm>
#include <cmath>

GlOrthoBox WorldWindowBox(double maxX, double minX, double maxY, double minY, double maxZ,
                          double minZ)
{
    double hi = std::max(maxX, maxY);
    double lo = std::min(minX, minY);
    // The depth bounds are settled first because hi and lo may borrow them below. X 0..300, Y
    // 0..200, Z -5..0 gives maxZ = 1, hi = 300 and lo = -5: a square from -5 to 300 with depth
    // -5000 to 1000.
    if (maxZ == 0)
        maxZ = 1.0;
    if (minZ == 0)
        minZ = -1.0;
    // After squaring both maxima (and both minima) are equal, so a zero bound
    // has no other bound to borrow from and takes the depth bound of its side.
    if (hi == 0)
        hi = maxZ;
    if (lo == 0)
        lo = minZ;
    return {lo, hi, lo, hi, minZ * 1000, maxZ * 1000};
}

GlProjectionInfo ProjectionFor(int w, int h)
{
    GlProjectionInfo p{};
    p.aspect = h > 0 ? double(w) / h : 1.0;
    // A percentage of the longer side: 800 x 600 gives correctionX = 75 and leaves correctionY at
    // 0. Equal sides take the other branch, with correctionY = 100.
    if (h < w)
        p.correctionX = w > 0 ? 100.0 * h / w : 0;
    else
        p.correctionY = h > 0 ? 100.0 * w / h : 0;
    return p;
}

std::vector<GlLine> AxisCrossLines(double x, double y, double z, bool withZ)
{
    std::vector<GlLine> l;
    l.push_back({x, 0, 0, x, -100000, 0, 1, 1, 0});
    l.push_back({x, 0, 0, x, 100000, 0, 1, 1, 0});
    l.push_back({0, y, 0, -100000, y, 0, 1, 0, 1});
    l.push_back({0, y, 0, 100000, y, 0, 1, 0, 1});
    if (withZ) {
        l.push_back({x, y, z, x, y, -100000, 0, 1, 1});
        l.push_back({x, y, z, x, y, 100000, 0, 1, 1});
    }
    return l;
}

std::vector<GlLine> AxisTickLines(const GlOrthoBox& box, double x0, double y0, double stepX,
                                  double stepY, double divisor)
{
    if (divisor == 0)
        divisor = 1;
    // X axis ticks are vertical, so their length follows the box height, and Y axis ticks follow
    // the width. With a height of 300 and a divisor of 4, even X ticks reach 2 either way and odd
    // ones 0.5.
    const double tX = std::fabs(box.right - box.left) / 150;
    const double tY = std::fabs(box.top - box.bottom) / 150;
    std::vector<GlLine> l;
    l.reserve(4 * 99);
    for (int i = 1; i <= 99; ++i) {
        const double t = (i % 2) ? tY / divisor : tY;
        for (double x : {x0 + i * stepX, x0 - i * stepX})
            l.push_back({x, y0 - t, 0, x, y0 + t, 0, 1, 0, 1});
    }
    for (int i = 1; i <= 99; ++i) {
        const double t = tX / divisor;
        for (double y : {y0 + i * stepY, y0 - i * stepY})
            l.push_back({x0 - t, y, 0, x0 + t, y, 0, 1, 1, 0});
    }
    return l;
}

std::vector<GlLine> GridLines(double x0, double y0, double stepX, double stepY)
{
    std::vector<GlLine> l;
    // 100 steps of four lines. At i = 0 both signs coincide, so each centre line is in the list
    // twice.
    l.reserve(400);
    for (int i = 0; i <= 99; ++i) {
        for (double x : {x0 + i * stepX, x0 - i * stepX})
            l.push_back({x, -20000, 0, x, 20000, 0, 0.4f, 0.4f, 0.4f});
        for (double y : {y0 + i * stepY, y0 - i * stepY})
            l.push_back({-20000, y, 0, 20000, y, 0, 0.4f, 0.4f, 0.4f});
    }
    return l;
}

std::vector<double> DashedRectStrip(double x1, double x2, double y1, double y2)
{
    return {x2, y2, x2, y1, x1, y1, x1, y2, x2, y2, x2, y1};
}

// A generic format scores 0 in every mode and reports its fitness through usableGeneric instead.
// From 16 depth bits up, fewer bits score higher: double-buffered hardware gets 1024 + 2 + 112 =
// 1138 with 16 bits and 1130 with 24. With 9 to 15 bits it gets no depth bonus, hence 1026.
int ScorePixelFormat(const GlPixelFormatDesc& f, int wantedBits, int mode, bool& usableGeneric)
{
    usableGeneric = false;
    if (f.colorBits != wantedBits || !f.supportsOpenGl || !f.drawToWindow || f.depthBits < 9 ||
        !f.rgba)
        return 0;
    int v = f.doubleBuffer ? 2 : 1;
    if (f.depthBits >= 16)
        v += 128 - f.depthBits;
    if (!f.generic)
        return mode == 0 ? 1024 + v : 0;
    usableGeneric = f.depthBits >= 16 && f.doubleBuffer;
    return 0;
}

int ChoosePixelFormat(const std::vector<GlPixelFormatDesc>& formats, int systemChoice,
                      int wantedBits, int mode)
{
    if (systemChoice == 0)
        return 0;
    int chosen = systemChoice;
    int best = 0;
    int genericTaken = 0;
    // Counting down with a strict comparison lets the highest index keep a tie. Outside mode 0
    // each fit generic format replaces the previous one until the third: fit indices 9, 7, 4 and 2
    // yield 4, while 9 and 7 alone yield 7.
    for (int i = int(formats.size()); i >= 1; --i) {
        bool generic = false;
        const int s = ScorePixelFormat(formats[size_t(i - 1)], wantedBits, mode, generic);
        if (mode == 0) {
            if (s > best) {
                best = s;
                chosen = i;
            }
        } else if (best == 0 && generic) {
            chosen = i;
            if (++genericTaken == 3)
                break;
        }
    }
    return chosen;
}
