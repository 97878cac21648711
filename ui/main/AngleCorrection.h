// The two-point measurement's computation: from a machine point and the
// drawing point clicked for it, twice, the rotation between drawing and
// machine (parameter WTAST) and the zero point that puts drawing point 2 at
// the machine's present position. Everything is in micrometres, the machine
// points as the controller reports them, so the result does not depend on the
// display unit.
#pragma once

#include <cstdint>

// Machine point 1 or 2 was taken with the measuring device: it is corrected by
// the device's offset (XNULLOFFS, YNULLOFFS). Cleared at every tick of the
// first jog; set by the manual panel's confirmation.
struct AnglePointSource {
    bool point1ByDevice = false;
    bool point2ByDevice = false;
};
AnglePointSource& TheAnglePoints();

// The factor that turns the angle difference (hundredths of a radian) into
// WTAST's hundredths of a degree.
constexpr double kAngleHundredthsFactor = 57.295827908797776;

// False (and nothing changed, "2Punkte,Messung ungültig" logged) when the
// points of a pair lie closer than 10 mm or the new rotation would leave
// WTAST's range.
bool ComputeAngleCorrection(bool point1ByDevice, bool point2ByDevice, double m1x, double m1y, double g1x, double g1y,
                            double m2x, double m2y, double g2x, double g2y);
