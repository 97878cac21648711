/*
 * Turns probe contacts and offsets into plate corner, edge angle and travel distances by pure
 * calculation, with an empty result where a division by zero would follow.
 */
#include "TouchPlateGeometry.h"

#include <cmath>
#include <cstdlib>

std::optional<PlateCorner> PlateCornerFrom(PlatePoint hp0, PlatePoint hp1, PlatePoint hp2, long double angle,
                                           int32_t r)
{
    const long double c = std::cos(angle), s = std::sin(angle);
    PlateCorner k;
    k.p0 = {hp0.x + r * c, hp0.y + r * s};
    k.p1 = {hp1.x - r * s, hp1.y + r * c};
    k.p2 = {hp2.x - r * s, hp2.y + r * c};
    // Coinciding points would make the squared length dividing t zero.
    if (k.p1.x == k.p2.x && k.p1.y == k.p2.y)
        return std::nullopt;
    const long double dx = k.p2.x - k.p1.x, dy = k.p2.y - k.p1.y;
    // t scales the normal (-dy, dx) that leads from p0 to the line: p0 (5,3), p1 (0,0), p2 (0,10)
    // give t 0.5 and corner (0,3).
    k.t = (dx * (k.p1.y - k.p0.y) + dy * (k.p0.x - k.p1.x)) / (dx * dx + dy * dy);
    k.corner = {k.p0.x - dy * k.t, k.p0.y + dx * k.t};
    return k;
}

std::optional<PlateAngle> PlateAngleFrom(PlatePoint hp1, PlatePoint hp2)
{
    if (hp2.x == hp1.x)
        return std::nullopt;
    PlateAngle a;
    // Swapping the two contacts leaves the angle unchanged, as both differences change sign.
    a.radians = std::atan((hp2.y - hp1.y) / (hp2.x - hp1.x));
    // The shown and stored degrees have always been divided by 3.14159.
    a.degrees = a.radians * 180 * 0.31831015504887655L;
    return a;
}

// -9000 gives 18000; 7000 gives 15000.
int32_t PlateSideStep(int32_t offset)
{
    const int64_t twice = 2 * std::llabs(int64_t(offset));
    return int32_t(twice < 15000 ? 15000 : twice);
}

int32_t PlateDescentDepth(int32_t zOffset) { return zOffset < 5000 ? 5000 : zOffset; }

// Truncation is towards zero: -1.239 becomes -123.
int32_t PlateAngleHundredths(long double degrees) { return int32_t(std::trunc(degrees * 100)); }
