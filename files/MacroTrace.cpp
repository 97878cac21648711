// The protocol trace of the macros just read: one heading per macro, one line
// per command with its name in the current language and its values.
#include "MacroFiles.h"

#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"

namespace {

// How a command's values appear: Milli1 to Milli3 print that many values times 0.001, Number1
// prints the first as it is.
enum class Shown { Nothing, Milli1, Milli2, Milli3, Number1 };

struct CommandTrace {
    uint32_t first, last;
    int textId;  // of the first type; the following types take the following ids
    Shown shown;
};

// Types 31, 35 and 36 have no row because MacroTraceLine handles them before it searches here.
// Type 43 lies two past 41 and so takes text 221 + 2 = 223.
constexpr CommandTrace kCommands[] = {
    {1, 3, 146, Shown::Milli1},   {4, 6, 149, Shown::Milli2},   {7, 7, 152, Shown::Milli3},
    {8, 10, 245, Shown::Milli1},  {18, 18, 244, Shown::Milli1}, {19, 19, 248, Shown::Milli1},
    {20, 20, 145, Shown::Milli1},
    {30, 30, 140, Shown::Milli1}, {32, 32, 142, Shown::Number1}, {37, 40, 217, Shown::Nothing},
    {41, 44, 221, Shown::Milli1}, {45, 45, 308, Shown::Nothing}, {48, 48, 92, Shown::Milli1},
    {49, 49, 445, Shown::Nothing},
};

// v x 0.001 in the display's length unit, "%6.3f".
QString Milli(int32_t v)
{
    double mm = v * 0.001;
    // With EINH at 2 the result is in inches: 25400 becomes 25.4 and then 1.000.
    if (Param(P_EINH) == 2)
        mm /= 25.4;
    return QString::asprintf("%6.3f", mm);
}

QString Number(int32_t n) { return ' ' + QString::number(n); }

QString Values(Shown shown, const MacroCommandNode& n)
{
    switch (shown) {
    case Shown::Milli1:
        return Milli(n.value1);
    case Shown::Milli2:
        return Milli(n.value1) + Milli(n.value2);
    case Shown::Milli3:
        return Milli(n.value1) + Milli(n.value2) + Milli(n.value3);
    case Shown::Number1:
        return Number(n.value1);
    case Shown::Nothing:
        break;
    }
    return QString();
}

// Outputs 35 and 36 name the special outputs 242..249 by their own texts.
QString OutputLine(const MacroCommandNode& n, int specialBase, int otherId)
{
    // On and off texts alternate, hence the step of 2: output 244 gives 153 + 4 = 157 when
    // switched on and 154 + 4 = 158 when switched off.
    if (n.value1 >= 242 && n.value1 <= 249)
        return GetText(4, specialBase + 2 * (n.value1 - 242));
    return GetText(4, otherId) + Number(n.value1);
}

QString SlotName(int slot, bool secondFile)
{
    static const char* const kFixed[] = {
        "session start", "session end", "job start", "job end", "before homing",
        "after homing", "before PD", "after PD", "before PU", "after PU",
        "before tool change", "after tool change", "ATC release", "ATC grab",
        "before tool length check", "after tool length check",
    };
    // The table starts at slot 1, so its order and length must match slots 1 to 16.
    if (slot >= MAKRO_SESSION_START && slot <= MAKRO_AFTER_TOOL_LENGTH_CHECK)
        return QStringLiteral("- Macro ") + kFixed[slot - 1];
    if (slot >= MAKRO_TOOL_1 && slot < MAKRO_PROG_1)
        return QStringLiteral("- Macro tool %1").arg(slot - MAKRO_TOOL_1 + 1);
    // Slot 38 is prog 12 after the first file but unknown after the second, where the names end at
    // slot 36.
    if (slot >= MAKRO_PROG_1 && slot < MAKRO_PROG_1 + (secondFile ? 10 : 12))
        return QStringLiteral("- Macro prog %1").arg(slot - MAKRO_PROG_1 + 1);
    return QStringLiteral("- Macro unknown");
}

} // namespace

QString MacroTraceLine(const MacroCommandNode& n)
{
    // Inputs 255 and 219 have texts of their own; others get text 141 followed by the input
    // number.
    if (n.type == 31) {
        if (n.value1 == 255)
            return GetText(4, 170);
        if (n.value1 == 219)
            return GetText(4, 169);
        return GetText(4, 141) + Number(n.value1);
    }
    if (n.type == 35)
        return OutputLine(n, 153, 143);
    if (n.type == 36)
        return OutputLine(n, 154, 144);
    for (const CommandTrace& c : kCommands)
        if (n.type >= c.first && n.type <= c.last)
            return GetText(4, c.textId + int(n.type - c.first)) + Values(c.shown, n);
    // Reached by types with no row, such as 46.
    return QStringLiteral("dummy");
}

// Walks the lists in memory, not the file, so the trace after the second file also shows macros
// kept from the first.
void TraceMacros(bool secondFile)
{
    if (TheProtocolLog().fileName.isEmpty())
        return;
    for (int slot = 0; slot < MAKRO_SLOT_COUNT; ++slot) {
        if (!TheMacros().heads[slot])
            continue;
        ProtocolLog(SlotName(slot, secondFile));
        for (const MacroCommandNode* n = TheMacros().heads[slot]; n; n = n->next)
            ProtocolLog(MacroTraceLine(*n));
    }
}
