/*
 * Lowers committed parameter values that exceed their axis maximum and gathers one shared speed
 * set from the per-axis values. The clamps read the maxima as they stand at the call, so they have
 * to run again after a maximum changes.
 */
#include "AxisLimits.h"
#include "ProgramRoot.h"

#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/MachineStatusView.h"

#include <algorithm>

CommonAxisLimits& TheCommonAxisLimits()
{
    return ProgramRoot::Current().Part<CommonAxisLimits>();
}

namespace {
// A value at or below the limit is left alone, so it causes no settings change.
void LowerTo(int index, int32_t limit)
{
    if (ParamTable[index].value > limit)
        ChangeSettings().Value(index, limit);
}

struct AxisSpeeds {
    int maxSpeed;
    int start;
    int limited[5];
};

constexpr AxisSpeeds kAxes[] = {
    {P_GMX, P_GSX, {P_GR1X, P_GR2X, P_GM1X, P_GM2X, P_GEX}},
    {P_GMY, P_GSY, {P_GR1Y, P_GR2Y, P_GM1Y, P_GM2Y, P_GEY}},
    {P_GMZ, P_GSZ, {P_GR1Z, P_GR2Z, P_GM1Z, P_GM2Z, P_GEZ}},
};
} // namespace

void ClampAxisSpeeds()
{
    for (const AxisSpeeds& a : kAxes) {
        const int32_t max = Param(a.maxSpeed);
        for (int index : a.limited)
            LowerTo(index, max);
        // Integer division rounds down: a maximum of 20004 allows a start speed of 4000.
        LowerTo(a.start, max / 5);
    }
}

void ClampToolSpeeds()
{
    const int32_t z = Param(P_GMZ);
    const int32_t xy = std::max(Param(P_GMX), Param(P_GMY));
    for (int t = 0; t < 10; ++t) {
        LowerTo(P_WE1 + t, z);
        LowerTo(P_WAU1 + t, z);
        LowerTo(P_WV1 + t, xy);
    }
}

void ComputeCommonAxisLimits()
{
    TheCommonAxisLimits().maxSpeed = Param(P_GMX);
    TheCommonAxisLimits().ramp = Param(P_RMPX);
    TheCommonAxisLimits().startSpeed = Param(P_GSX);
    // Below 16000 the X values give way to the highest maximum and ramp but the lowest start
    // speed: 500, 400 and 300 give 300.
    if (TheMachineStatus().controllerFirmwareVersion < 16000) {
        TheCommonAxisLimits().maxSpeed = std::max({Param(P_GMX), Param(P_GMY), Param(P_GMZ)});
        TheCommonAxisLimits().ramp = std::max({Param(P_RMPX), Param(P_RMPY), Param(P_RMPZ)});
        TheCommonAxisLimits().startSpeed = std::min({Param(P_GSX), Param(P_GSY), Param(P_GSZ)});
    }
}
