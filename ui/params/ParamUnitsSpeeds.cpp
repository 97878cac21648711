// The speed edits written again in the dialog's unit system.
#include <QByteArray>

#include "PagesDlg.h"
#include "PagesDlgTables.h"
#include "ParamUnits.h"
#include "core/ParamTable.h"

namespace {

enum class SpeedKind : uint8_t {
    Linear,
    Fourth,  // angular when the fourth axis turns
    Tool,    // record of tool 1; the row shows tool ToolBank + k
};

struct SpeedEditRow {
    const char* edit;  // for tools: the prefix of the ten edits
    int record;
    SpeedKind kind;
};

// Row order is visiting order. The X, Y and Z edits of one speed use three consecutive records
// counted from the X record, so gmaxz shows P_GMX + 2.
constexpr SpeedEditRow kSpeedEdits[] = {
    {"gmaxx", P_GMX, SpeedKind::Linear},     {"gmaxy", P_GMX + 1, SpeedKind::Linear}, {"gmaxz", P_GMX + 2, SpeedKind::Linear},
    {"gssx", P_GSX, SpeedKind::Linear},      {"gssy", P_GSX + 1, SpeedKind::Linear},  {"gssz", P_GSX + 2, SpeedKind::Linear},
    {"geilx", P_GEX, SpeedKind::Linear},     {"geily", P_GEX + 1, SpeedKind::Linear}, {"geilz", P_GEX + 2, SpeedKind::Linear},
    {"man1x", P_GM1X, SpeedKind::Linear},    {"man1y", P_GM1X + 1, SpeedKind::Linear}, {"man1z", P_GM1X + 2, SpeedKind::Linear},
    {"man2x", P_GM2X, SpeedKind::Linear},    {"man2y", P_GM2X + 1, SpeedKind::Linear}, {"man2z", P_GM2X + 2, SpeedKind::Linear},
    {"ref1x", P_GR1X, SpeedKind::Linear},    {"ref1y", P_GR1X + 1, SpeedKind::Linear}, {"ref1z", P_GR1X + 2, SpeedKind::Linear},
    {"ref2x", P_GR2X, SpeedKind::Linear},    {"ref2y", P_GR2X + 1, SpeedKind::Linear}, {"ref2z", P_GR2X + 2, SpeedKind::Linear},
    {"vAbtastSpeedX", P_GABX, SpeedKind::Linear}, {"vAbtastSpeedY", P_GABX + 1, SpeedKind::Linear},
    {"vAbtastSpeedZ", P_GABX + 2, SpeedKind::Linear},
    {"weges", P_WE1, SpeedKind::Tool},       {"wvges", P_WV1, SpeedKind::Tool},       {"waus", P_WAU1, SpeedKind::Tool},
    {"vLasergeschwindigkeit", P_GESLASER, SpeedKind::Linear},
    {"x4gmax", P_X4GM, SpeedKind::Fourth},   {"x4gss", P_X4GS, SpeedKind::Fourth},    {"x4geil", P_X4GE, SpeedKind::Fourth},
    {"x4man1", P_X4GM1, SpeedKind::Fourth},  {"x4man2", P_X4GM1 + 1, SpeedKind::Fourth},
    {"x4ref1", P_X4GR1, SpeedKind::Fourth},  {"x4ref2", P_X4GR1 + 1, SpeedKind::Fourth},
};

} // namespace

// Calls visit for the table's rows first and for the dialog's speed fields after them. A bank
// other than 0, 10 or 20 drops only the tool rows; everything else is still visited.
void ForEachSpeedEdit(int bank, const std::function<void(const char* edit, int record, bool fourthAxis)>& visit)
{
    for (const SpeedEditRow& row : kSpeedEdits) {
        if (row.kind != SpeedKind::Tool) {
            visit(row.edit, row.record, row.kind == SpeedKind::Fourth);
            continue;
        }
        // Only the three banks have tools to show.
        if (bank != 0 && bank != 10 && bank != 20)
            continue;
        // With bank 10 and k = 3 the weges row gives the edit weges3 and the record P_WE1 + 12,
        // which is tool 13. The name is a temporary that ends with the call, so visit must not
        // keep the pointer.
        for (int k = 1; k <= 10; ++k)
            visit((QByteArray(row.edit) + QByteArray::number(k)).constData(), row.record + bank + k - 1, false);
    }
    // Fields with one of the two speed conversions bring their name and record from their own
    // rows, so they need no entry in kSpeedEdits.
    for (const BindingRow& field : FieldRows())
        if (field.conversion == Conversion::Speed || field.conversion == Conversion::FourthAxisSpeed)
            visit(field.name, field.index, field.conversion == Conversion::FourthAxisSpeed);
}

void TPagesDlg::SetNewSpeeds()
{
    // The kind is settled once for the whole pass: the entries 3 to 5 of P_X4PROG make it angular,
    // any other value leaves it linear. Only edits visited with fourthAxis set use it.
    const ShownKind fourth = FourthAxisRotary(ParamTable[P_X4PROG].value) ? ShownKind::AngularSpeed : ShownKind::Speed;
    ForEachSpeedEdit(ToolBank, [&](const char* edit, int record, bool fourthAxis) {
        RewriteConverted(Control(edit), record, fourthAxis ? fourth : ShownKind::Speed);
    });
}
