#include "AngleCorrection.h"
#include "ProgramRoot.h"

#include <QString>
#include <cmath>

#include "core/MachineStatusView.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProtocolLog.h"
#include "core/WorkOffsets.h"
#include "core/ZeroPoint.h"
#include "job/JobLoader.h"
#include "job/RunCursor.h"
#include "core/ProgramMode.h"

AnglePointSource& TheAnglePoints()
{
    return ProgramRoot::Current().Part<AnglePointSource>();
}

namespace {

constexpr double kMinimumDistance = 10000.0;  // µm
constexpr double kPi = 3.14159265358979323846;
constexpr int32_t kRotationLimit = 2000;       // WTAST's range

void Log(const char* format, double a, double b)
{
    ProtocolLogF(format, long(a), long(b));
}

// The direction of (dx, dy) in hundredths of a radian.
double Direction(double dx, double dy, double length)
{
    const double w = 100.0 * std::acos(dx / length);
    return dy < 0 ? -w : w;
}

// The machine's present position becomes drawing point (x, y): the view's
// set-zero rule.
void MoveZeroPointTo(double x, double y)
{
    const int32_t oldX = Param(P_UX), oldY = Param(P_UY);
    ChangeSettings().Value(P_UX, int32_t(std::trunc(TheMachineStatus().livePosX - x + oldX)));
    ChangeSettings().Value(P_UY, int32_t(std::trunc(TheMachineStatus().livePosY - y + oldY)));
    if (Param(P_USEMULTIPLE0)) {
        StoreNullpunkt(TheWorkOffsets().selectedZeroPoint);
        RequestJobReload();
    }
    LogParameterChange(P_UX, oldX, Param(P_UX));
    LogParameterChange(P_UY, oldY, Param(P_UY));
    MarkZeroPointChanged();
}

} // namespace

bool ComputeAngleCorrection(bool point1ByDevice, bool point2ByDevice, double m1x, double m1y, double g1x, double g1y,
                            double m2x, double m2y, double g2x, double g2y)
{
    const double offX = Param(P_XNULLOFFS), offY = Param(P_YNULLOFFS);
    if (point1ByDevice) {
        m1x -= offX;
        m1y -= offY;
    }
    if (point2ByDevice) {
        m2x -= offX;
        m2y -= offY;
    }
    ProtocolLog(QStringLiteral("Messung m 2 Punkten"));
    Log("2Punkte,dM1: %ld , %ld", m1x, m1y);
    Log("2Punkte,dG1: %ld , %ld", g1x, g1y);
    Log("2Punkte,dM2: %ld , %ld", m2x, m2y);
    Log("2Punkte,dG2: %ld , %ld", g2x, g2y);

    const double dmx = m2x - m1x, dmy = m2y - m1y;
    const double dgx = g2x - g1x, dgy = g2y - g1y;
    const double lm = std::sqrt(dmx * dmx + dmy * dmy);
    const double lg = std::sqrt(dgx * dgx + dgy * dgy);
    if (lm < kMinimumDistance || lg < kMinimumDistance) {
        ProtocolLog(QStringLiteral("2Punkte,Messung ungültig"));
        return false;
    }
    const double wm = Direction(dmx, dmy, lm);
    const double wg = Direction(dgx, dgy, lg);
    ProtocolLogF("2Punkte,wM: %4.7f", wm);
    ProtocolLogF("2Punkte,wG: %4.7f", wg);
    // A pair measured across ±180° differs by nearly a full turn: the
    // rotation is the short way round.
    double turn = wm - wg;
    while (turn > 100.0 * kPi)
        turn -= 200.0 * kPi;
    while (turn < -100.0 * kPi)
        turn += 200.0 * kPi;
    // The clicked drawing points already show the job turned by the previous
    // rotation, so the measured difference adds to it unchanged.
    const double rotation = std::trunc(turn * kAngleHundredthsFactor + Param(P_WTAST));
    if (std::fabs(rotation) > kRotationLimit) {
        ProtocolLog(QStringLiteral("2Punkte,Messung ungültig"));
        return false;
    }
    const double scale = 1.0;
    ProtocolLogF("2Punkte,skalXY: %4.7f", lm / lg);
    SetJobScaleXY(scale);
    const int32_t oldRotation = Param(P_WTAST);
    ChangeSettings().Value(P_WTAST, int32_t(rotation));
    LogParameterChange(P_WTAST, oldRotation, Param(P_WTAST));
    MarkZeroPointChanged();
    MarkJobModified();

    const double ux = Param(P_UX), uy = Param(P_UY);
    const double nx = (g2x - ux) * scale, ny = (g2y - uy) * scale;
    const double r = std::sqrt(nx * nx + ny * ny);
    double phi = r > 0 ? std::acos(nx / r) : 0.0;
    if (ny < 0)
        phi = -phi;
    Log("2Punkte,NG2_X_Y: %ld, %ld", g2x - ux, g2y - uy);
    Log("2Punkte,NG2_Sk_X_Y: %ld, %ld", nx, ny);
    ProtocolLogF("2Punkte,NG2_Sk_Betrag: %ld", long(r));
    ProtocolLogF("2Punkte,NG2_Wink: %4.7f", phi);
    const double theta = turn * 0.01 + phi;
    // cos and sin of a right angle are not exactly 0: without this a zero
    // point truncated to whole µm would come out one µm short.
    auto clean = [](double v) { return std::round(v * 1e6) / 1e6; };
    const double px = clean(r * std::cos(theta)), py = clean(r * std::sin(theta));
    double qx = ux + px, qy = uy + py;
    Log("2Punkte,params16/17: %ld, %ld", ux, uy);
    Log("2Punkte,NG2_Neu_X_Y: %ld, %ld", px, py);
    Log("2Punkte,xy: %ld, %ld", qx, qy);
    ProtocolLogF("2Punkte,Wink: %4.7f", double(Param(P_WTAST)));
    if (point2ByDevice) {
        qx += offX;
        qy += offY;
    }
    MoveZeroPointTo(qx, qy);
    ChangeSettings().Changed();
    return true;
}
