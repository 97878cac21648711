/*
 * Keeps the panel's left and top edges as two separate integers in the settings.
 */
#include "PanelPosition.h"

#include "Registry.h"

namespace {

QString EdgeName(PanelEdge edge)
{
    return edge == PanelEdge::Left ? QStringLiteral("DralbexLeft") : QStringLiteral("DralbexTop");
}

} // namespace

bool WritePanelEdge(PanelEdge edge, int value) { return SettingsWriteInt(EdgeName(edge), value); }

// Both bounds are accepted: with limit 1000, a stored 1000 is returned, while 1001 or -1 gives 0
// and false.
bool ReadPanelEdge(PanelEdge edge, int limit, int* value)
{
    int32_t stored = 0;
    if (!SettingsReadInt(EdgeName(edge), &stored) || stored < 0 || stored > limit) {
        *value = 0;
        return false;
    }
    *value = stored;
    return true;
}

void StorePanelPosition(const QPoint& pos)
{
    WritePanelEdge(PanelEdge::Left, pos.x());
    WritePanelEdge(PanelEdge::Top, pos.y());
}
