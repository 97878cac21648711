// The touch plate's geometry, free of any state: the probe radius moves each
// contact onto the plate's edge, and the corner is the foot of the
// perpendicular from the X edge's contact onto the line of the Y edge.
// Lengths in micrometres; long double throughout.
#pragma once

#include <cstdint>
#include <optional>

struct PlatePoint {
    long double x = 0, y = 0;
};

struct PlateCorner {
    PlatePoint p0, p1, p2;  // the contacts moved onto the edges
    long double t = 0;      // foot-point parameter along p1 -> p2
    PlatePoint corner;
};

// The corner from the X-edge contact hp0 and the Y-edge contacts hp1, hp2 for
// an edge turned by `angle` (radians) and a probe of radius r; none when the
// two Y-edge points coincide after the compensation.
std::optional<PlateCorner> PlateCornerFrom(PlatePoint hp0, PlatePoint hp1, PlatePoint hp2, long double angle,
                                           int32_t r);

// The angle of the Y edge through hp1 and hp2: radians, and degrees as the
// plate's angle is shown and stored (divided by 3.14159). None when both have
// the same X.
struct PlateAngle {
    long double radians = 0;
    long double degrees = 0;
};
std::optional<PlateAngle> PlateAngleFrom(PlatePoint hp1, PlatePoint hp2);

// The side step beside the plate: twice the offset's amount, at least 15 mm.
int32_t PlateSideStep(int32_t offset);
// How far below the plate top the side contacts are taken: ZABOFFS, at least 5 mm.
int32_t PlateDescentDepth(int32_t zOffset);
// The probe's radius from its diameter (halved towards zero).
inline int32_t PlateRadius(int32_t diameter) { return diameter / 2; }
// 90 % of the Y edge's length (integer).
inline int32_t PlateEdgeRun(int32_t edgeLength) { return edgeLength * 90 / 100; }
// The angle as WTAST stores it: hundredths of a degree, truncated.
int32_t PlateAngleHundredths(long double degrees);
// The largest angle WTAST holds, in hundredths of a degree.
constexpr int32_t kPlateAngleLimit = 2000;
