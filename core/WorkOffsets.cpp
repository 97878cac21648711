/*
 * Copies zero points between the UX, UY, UZ and X4U parameters, the six stored rows in the same
 * table, and the position window's own copy in WorkOffsetState. SetNullpunkt and StoreNullpunkt do
 * not write currentZero themselves; TakeZeroFromParameters or SetCurrentZero does that.
 */
#include "WorkOffsets.h"
#include "ProgramRoot.h"

#include "Views.h"
#include "ParamChangeLog.h"
#include "ParamTable.h"
#include "ProtocolLog.h"

WorkOffsetState& TheWorkOffsets()
{
    return ProgramRoot::Current().Part<WorkOffsetState>();
}

const AxisZero& CurrentZero() { return TheWorkOffsets().currentZero; }

void SetCurrentZero(int32_t x, int32_t y, int32_t z) { TheWorkOffsets().currentZero = {x, y, z}; }

void TakeZeroFromParameters() { SetCurrentZero(Param(P_UX), Param(P_UY), Param(P_UZ)); }

void NoteSelectedWorkOffset(int32_t n) { TheWorkOffsets().selectedZeroPoint = n; }

namespace {
// The current zero point, axis by axis in the order of a work offset's row.
constexpr int kZeroParams[4] = {P_UX, P_UY, P_UZ, P_X4U};

bool ValidOffset(int n) { return n >= 0 && n <= 5; }
} // namespace

void SetNullpunkt(int n)
{
    if (ValidOffset(n)) {
        TheViews().CopyWorkOffsetEditsToZeroEdits(n);
        // For n = 2 (G56) and axis 1 the source is P_N1X + 9, and its value goes to UY.
        for (int axis = 0; axis < 4; ++axis)
            ParamTable[kZeroParams[axis]].value = Param(WorkOffsetParam(n, axis));
    }
    ProtocolLog(QStringLiteral("Setze neuen Nullpunkt G%1").arg(54 + n));
    for (int index : kZeroParams)
        LogParameterChange(index, 0, Param(index));
}

void StoreNullpunkt(int n)
{
    TheWorkOffsets().storingNullpunkt = true;
    if (ValidOffset(n)) {
        // The dialog gets thousandths as fractions, 12500 as 12.5, while the table below takes the
        // whole numbers unchanged.
        TheViews().ShowWorkOffsetInDialog(n, Param(P_UX) / 1000.0,
                    Param(P_UY) / 1000.0, Param(P_UZ) / 1000.0, Param(P_X4U) / 1000.0);
        for (int axis = 0; axis < 4; ++axis)
            ParamTable[WorkOffsetParam(n, axis)].value = Param(kZeroParams[axis]);
    }
    TheWorkOffsets().storingNullpunkt = false;
}

void ShowNullpunkteInManualPanel()
{
    for (int n = 0; n < 6; ++n)
        for (int axis = 0; axis < 4; ++axis)
            TheViews().ShowManualPanelWorkOffset(n, axis, Param(WorkOffsetParam(n, axis)) * 0.001);
}
