// The macro page of the parameter dialog: the catalogue of macro commands,
// the line each command shows as, and the command being edited.
#pragma once

#include <QString>
#include <cstdint>

#include "PagesDlgTables.h"

struct MacroCommandNode;

// The chosen command. `preset` is the output or input number a catalogue
// entry (or a loaded line) fixes; a store keeps it for the next store, so a
// command is stored again as it was chosen until another is chosen.
struct MacroEditState {
    uint32_t code = 0;  // 0: no command chosen
    int32_t value1 = 0;
    int32_t value2 = 0;
    int32_t value3 = 0;
    int32_t preset = 0;
};

// The value editors a catalogue entry shows.
enum class MacroEditorLayout : uint8_t { None, Integer5, Integer3, Speed, Length1, Length2, Length3 };

struct MacroCatalogueEntry {
    int textId;  // section 4
    uint32_t code;
    int32_t preset;  // -1: the entry sets no value
    MacroEditorLayout layout;
    const char* letters;  // the axis letters beside the length editors
};

// The 47 entries in list order.
const MacroCatalogueEntry* MacroCatalogue();
constexpr int kMacroCatalogueSize = 47;
const MacroCatalogueEntry* MacroCatalogueEntryOf(int textId);

// The line a command shows as on the macro page, lengths in the display unit.
QString MacroLineText(const MacroCommandNode& node);

// The page's controls that the tables do not bind.
const std::vector<PlainControlRow>& MacroPagePlainControls();
