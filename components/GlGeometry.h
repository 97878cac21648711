// The numbers behind the OpenGL wrapper's projection and decorations, kept free
// of any rendering context so that they are checked on their own.
#pragma once

#include <cstdint>
#include <vector>

// The orthographic box that SetWorldWindow sets up.
struct GlOrthoBox {
    double left, right, bottom, top, nearZ, farZ;
};
// The window is made square (the larger maximum, the smaller minimum), a depth
// bound of 0 becomes ±1 and is taken × 1000, and a window bound of exactly 0
// takes the unscaled depth bound of its side, so a flat or origin-bound job
// still gets a usable projection.
GlOrthoBox WorldWindowBox(double maxX, double minX, double maxY, double minY, double maxZ,
                          double minZ);

// Viewport numbers of SetupProjection: aspect = w / h (1 for a zero height, so
// a collapsed panel never divides by zero) and the correction of the shorter side.
struct GlProjectionInfo {
    double aspect, correctionX, correctionY;
};
GlProjectionInfo ProjectionFor(int w, int h);

// One straight line with its look.
struct GlLine {
    double x1, y1, z1, x2, y2, z2;
    float r, g, b;
};

// Axis cross through (x, y, z): yellow along Y, magenta along X, cyan along Z.
std::vector<GlLine> AxisCrossLines(double x, double y, double z, bool withZ);
// 99 ticks each way along both axes through (x0, y0); tick half-length is
// 1/150 of the box's extent, every odd tick on the X axis divided by `divisor`
// (and every tick of the Y axis). A divisor of 0 counts as 1.
std::vector<GlLine> AxisTickLines(const GlOrthoBox& box, double x0, double y0, double stepX,
                                  double stepY, double divisor);
// Grid lines at x0 ± i·stepX and y0 ± i·stepY, i = 0..99.
std::vector<GlLine> GridLines(double x0, double y0, double stepX, double stepY);
// The closed strip of a dashed rectangle (first side drawn twice): 6 points x, y.
std::vector<double> DashedRectStrip(double x1, double x2, double y1, double y2);

// Pixel-format choice. A format as the system describes it.
struct GlPixelFormatDesc {
    int colorBits, depthBits;
    bool supportsOpenGl, drawToWindow, rgba, doubleBuffer, generic;
};
// Score of one format for the wanted colour depth and mode; `usableGeneric`
// tells whether a generic (software) format is fit to be taken in the
// software-only mode.
int ScorePixelFormat(const GlPixelFormatDesc& f, int wantedBits, int mode, bool& usableGeneric);
// Index (1-based, as the system counts) of the chosen format: in mode 0 the
// best-scoring hardware format, the highest index winning a tie; in any other
// mode the third fit generic format counted from the top (or the last one
// found); the system's own choice when nothing scored; 0 when there is none.
int ChoosePixelFormat(const std::vector<GlPixelFormatDesc>& formats, int systemChoice,
                      int wantedBits, int mode);
