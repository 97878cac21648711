// What the two laser test fixtures share: the special functions installed
// afresh with the common laser model, and ticking until a state.
#pragma once

#include <cstdint>

#include "sequences/special/Sonder.h"
#include "sequences/special/SonderViews.h"

// The focus, no free travel in Y, and white, grey and black at 1, 50 and
// 100; each fixture sets its speeds and distances over it.
inline LaserTestModel& StartLaserModel()
{
    ResetSonder();
    InstallSonder();
    LaserModel() = LaserTestModel();
    LaserTestModel& m = LaserModel();
    m.vFokusDurchmesser = 0.1;
    m.vFreiFahrWegY = 0;
    m.vWeiss = 1;
    m.vGrau = 50;
    m.vSchwarz = 100;
    return m;
}

// Calls `tick` until the sequence rests in `state`; false at the limit.
template <class Tick>
bool TickUntilSonderState(Tick tick, int32_t state, int limit)
{
    for (int i = 0; i < limit; ++i) {
        tick();
        if (GetSonderState() == state)
            return true;
    }
    return false;
}
