// The macro page: the lists of TheMacros().heads are edited in place, one command
// at a time, and the macro file follows with the next save of the parameter
// files (MarkMacrosModified).
//
// The macro executor walks the same lists from the main tick and keeps its
// current node between ticks, so while a macro runs nothing here frees or
// changes a node: delete, replace and reload are refused then; insert and
// append only link new nodes in.
#include "MacroEditor.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <cmath>
#include <cstring>

#include "PagesDlg.h"
#include "components/VarEdit.h"
#include "core/OperatorSeam.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/Texts.h"
#include "core/UnitConvert.h"
#include "files/MacroFiles.h"

namespace {

using Lay = MacroEditorLayout;

// A code may stand in several rows: MC_OUTPUT_ON has one with preset 0, whose number the operator
// types, and eight with a fixed number from 242 to 249. Preset -1 leaves the value to the editors.
// The letters string needs one character for each length editor of the layout. Rows and
// kMacroCatalogueSize have to change together, since missing rows would be filled with zeros and a
// null letters pointer.
const MacroCatalogueEntry kCatalogue[kMacroCatalogueSize] = {
    {140, MC_WAIT, -1, Lay::Integer5, ""},
    {141, MC_WAIT_INPUT_HIGH, 0, Lay::Integer3, ""},
    {142, MC_WAIT_INPUT_LOW, 0, Lay::Integer3, ""},
    {143, MC_OUTPUT_ON, 0, Lay::Integer3, ""},
    {144, MC_OUTPUT_OFF, 0, Lay::Integer3, ""},
    {145, MC_SPEED, -1, Lay::Speed, ""},
    {146, MC_MOVE_X, -1, Lay::Length1, "X"},
    {147, MC_MOVE_Y, -1, Lay::Length1, "Y"},
    {148, MC_MOVE_Z, -1, Lay::Length1, "Z"},
    {149, MC_MOVE_XY, -1, Lay::Length2, "XY"},
    {150, MC_MOVE_XZ, -1, Lay::Length2, "XZ"},
    {151, MC_MOVE_YZ, -1, Lay::Length2, "YZ"},
    {152, MC_MOVE_XYZ, -1, Lay::Length3, "XYZ"},
    {244, MC_MOVE_4, -1, Lay::Length1, "4"},
    {245, MC_MOVE_ABS_X, -1, Lay::Length1, "X"},
    {246, MC_MOVE_ABS_Y, -1, Lay::Length1, "Y"},
    {247, MC_MOVE_ABS_Z, -1, Lay::Length1, "Z"},
    {248, MC_MOVE_ABS_4, -1, Lay::Length1, "4"},
    {153, MC_OUTPUT_ON, 242, Lay::None, ""},
    {154, MC_OUTPUT_OFF, 242, Lay::None, ""},
    {155, MC_OUTPUT_ON, 243, Lay::None, ""},
    {156, MC_OUTPUT_OFF, 243, Lay::None, ""},
    {157, MC_OUTPUT_ON, 244, Lay::None, ""},
    {158, MC_OUTPUT_OFF, 244, Lay::None, ""},
    {159, MC_OUTPUT_ON, 245, Lay::None, ""},
    {160, MC_OUTPUT_OFF, 245, Lay::None, ""},
    {161, MC_OUTPUT_ON, 246, Lay::None, ""},
    {162, MC_OUTPUT_OFF, 246, Lay::None, ""},
    {163, MC_OUTPUT_ON, 247, Lay::None, ""},
    {164, MC_OUTPUT_OFF, 247, Lay::None, ""},
    {165, MC_OUTPUT_ON, 248, Lay::None, ""},
    {166, MC_OUTPUT_OFF, 248, Lay::None, ""},
    {167, MC_OUTPUT_ON, 249, Lay::None, ""},
    {168, MC_OUTPUT_OFF, 249, Lay::None, ""},
    {169, MC_WAIT_INPUT_HIGH, 219, Lay::None, ""},
    {170, MC_WAIT_INPUT_HIGH, 255, Lay::None, ""},
    {217, MC_HOME_X, 0, Lay::None, ""},
    {218, MC_HOME_Y, 0, Lay::None, ""},
    {219, MC_HOME_Z, 0, Lay::None, ""},
    {220, MC_HOME_4, 0, Lay::None, ""},
    {221, MC_OFFSET_X, -1, Lay::Length1, "X"},
    {222, MC_OFFSET_Y, -1, Lay::Length1, "Y"},
    {223, MC_OFFSET_Z, -1, Lay::Length1, "Z"},
    {224, MC_OFFSET_4, -1, Lay::Length1, "4"},
    {308, MC_ZERO_FIND, 0, Lay::None, ""},
    {92, MC_SPINDLE_SPEED, -1, Lay::Integer5, ""},
    {445, MC_OFFSET_DIALOG, 0, Lay::None, ""},
};

// The order in which a catalogue choice compares texts; of equal texts the
// later id decides.
std::vector<int> ChoiceOrder()
{
    // Every catalogue id has to appear in this order, since a choice is looked up only among these
    // ids.
    std::vector<int> ids = {244, 245, 246, 247, 248};
    for (int id = 146; id <= 152; ++id)
        ids.push_back(id);
    ids.push_back(145);
    for (int id = 140; id <= 144; ++id)
        ids.push_back(id);
    for (int id = 153; id <= 167; id += 2)
        ids.push_back(id);
    for (int id = 154; id <= 168; id += 2)
        ids.push_back(id);
    ids.push_back(169);
    ids.push_back(170);
    for (int id = 217; id <= 224; ++id)
        ids.push_back(id);
    for (int id : {308, 92, 445})
        ids.push_back(id);
    return ids;
}

QString T(int id) { return GetText(4, id); }
// Lengths and speeds are stored as whole thousandths: 12500 becomes 12.5, is converted to the
// display unit and padded to at least six characters.
QString L(int32_t v) { return QString::asprintf("%6.3f", LengthToDisplay(v / 1000.0)); }
// The same scaling without the unit conversion: 1500 shows as 1.500.
QString N(int32_t v) { return QString::asprintf("%6.3f", v / 1000.0); }
QString D(int32_t v) { return QString::number(v); }

// These codes share one path: up to three values, each converted between stored thousandths and
// the display unit. The range test relies on the codes from X to absolute Z being numbered in one
// run; axis 4 and the speed are tested apart.
bool IsMoveOrSpeed(uint32_t c) { return (c >= MC_MOVE_X && c <= MC_MOVE_ABS_Z) || c == MC_MOVE_4 || c == MC_MOVE_ABS_4 || c == MC_SPEED; }
bool IsOffset(uint32_t c) { return c >= MC_OFFSET_X && c <= MC_OFFSET_4; }
bool IsInOut(uint32_t c) { return c == MC_WAIT_INPUT_HIGH || c == MC_WAIT_INPUT_LOW || c == MC_OUTPUT_ON || c == MC_OUTPUT_OFF; }

int EditorCount(Lay layout)
{
    switch (layout) {
    case Lay::None: return 0;
    case Lay::Length2: return 2;
    case Lay::Length3: return 3;
    default: return 1;
    }
}

// The text id a node's command is chosen by when its line is loaded; 0: none.
int TextIdOfNode(const MacroCommandNode& n)
{
    for (int i = 0; i < kMacroCatalogueSize; ++i) {
        const MacroCatalogueEntry& e = kCatalogue[i];
        if (e.code != n.type)
            continue;
        // Output 244 switched on skips the numbered entry 143, because that one is not fixed, then
        // 153 and 155, whose presets differ, and ends at 157. Output 12 matches 143 at once.
        // MC_WAIT_INPUT_LOW has a single entry and needs no such choice.
        if (IsInOut(n.type) && n.type != MC_WAIT_INPUT_LOW) {
            // A fixed number names its own entry; any other the numbered one.
            const bool fixed = e.preset > 0;
            const bool nodeFixed = n.type == MC_WAIT_INPUT_HIGH ? (n.value1 == 219 || n.value1 == 255)
                                                                 : (n.value1 >= 242 && n.value1 <= 249);
            if (fixed != nodeFixed || (fixed && e.preset != n.value1))
                continue;
        }
        return e.textId;
    }
    return 0;
}

void Refuse(int textId)
{
    // OK is both the only button and the escape result, so the answer carries no information and
    // callers simply return.
    OperatorRequest request;
    request.kind = OperatorBoxKind::Message;
    request.text = T(textId);
    request.buttons = {{OPERATOR_OK, QStringLiteral("OK")}};
    request.escapeResult = OPERATOR_OK;
    AskOperator(request);
}

constexpr int kMacroRunningText = 590;
constexpr int kNoCommandText = 591;

} // namespace

const MacroCatalogueEntry* MacroCatalogue() { return kCatalogue; }

const MacroCatalogueEntry* MacroCatalogueEntryOf(int textId)
{
    for (const MacroCatalogueEntry& e : kCatalogue)
        if (e.textId == textId)
            return &e;
    return nullptr;
}

QString MacroLineText(const MacroCommandNode& n)
{
    const uint32_t c = n.type;
    auto line = [](QString name, std::initializer_list<QString> values) {
        for (const QString& v : values)
            name += QLatin1Char(' ') + v;
        return name;
    };
    if (c >= MC_MOVE_X && c <= MC_MOVE_Z)
        return line(T(146 + int(c) - 1), {L(n.value1)});
    if (c >= MC_MOVE_XY && c <= MC_MOVE_YZ)
        return line(T(149 + int(c) - 4), {L(n.value1), L(n.value2)});
    if (c == MC_MOVE_XYZ)
        return line(T(152), {L(n.value1), L(n.value2), L(n.value3)});
    // Text ids run parallel to the codes, so an offset finds them: code 8, absolute X, gives 245
    // and code 10 gives 247. The other ranges work alike, and renumbering either side would show
    // the wrong texts.
    if (c >= MC_MOVE_ABS_X && c <= MC_MOVE_ABS_Z)
        return line(T(245 + int(c) - 8), {L(n.value1)});
    if (c == MC_MOVE_4)
        return line(T(244), {L(n.value1)});
    if (c == MC_MOVE_ABS_4)
        return line(T(248), {L(n.value1)});
    if (c == MC_SPEED)
        return line(T(145), {L(n.value1)});
    // The line shows the stored wait divided by 1000, while the value editor holds the stored
    // whole number: 1500 in the editor reads 1.500 here. The spindle speed is treated the same
    // way.
    if (c == MC_WAIT)
        return line(T(140), {N(n.value1)});
    if (c == MC_WAIT_INPUT_HIGH)
        return n.value1 == 255 ? T(170) : n.value1 == 219 ? T(169) : line(T(141), {D(n.value1)});
    if (c == MC_WAIT_INPUT_LOW)
        return line(T(142), {D(n.value1)});
    if (c == MC_OUTPUT_ON || c == MC_OUTPUT_OFF) {
        const int first = c == MC_OUTPUT_ON ? 153 : 154;
        // On and off texts alternate, hence the step of two: output 244 gives 153 + 2 * 2 = 157
        // for on and 158 for off.
        if (n.value1 >= 242 && n.value1 <= 249)
            return T(first + 2 * (n.value1 - 242));
        return line(T(c == MC_OUTPUT_ON ? 143 : 144), {D(n.value1)});
    }
    if (c >= MC_HOME_X && c <= MC_HOME_4)
        return T(217 + int(c) - 37);
    if (IsOffset(c))
        return line(T(221 + int(c) - 41), {L(n.value1)});
    if (c == MC_ZERO_FIND)
        return T(308);
    if (c == MC_SPINDLE_SPEED)
        return line(T(92), {N(n.value1)});
    if (c == MC_OFFSET_DIALOG)
        return T(445);
    // Even a code without a text yields a line, because the rows on the page are counted as nodes.
    return QStringLiteral("dummy");
}

const std::vector<PlainControlRow>& MacroPagePlainControls()
{
    using P = PlainKind;
    // Editor and Letter build the names Wert1 to Wert3 and Label125 to Label127 from a number, so
    // renaming one of these rows means changing those lookups too.
    static const std::vector<PlainControlRow> rows = {
        {"Label120", P::Label, "TSMakro", "Makroausführung bei...", 40117},
        {"Label124", P::Label, "TSMakro", "Makros...", 40136},
        {"Label121", P::Label, "TSMakro", "Aktuelles Makro...", 40118},
        {"ListBox2", P::ListBox, "TSMakro", "", 0},
        {"LoeschBtn", P::Button, "TSMakro", "Löschen", 30014},
        {"EinfuegBtn", P::Button, "TSMakro", "Einfügen", 30015},
        {"ErsetzBtn", P::Button, "TSMakro", "Ersetzen", 30016},
        {"AnhaengBtn", P::Button, "TSMakro", "Anhängen", 30044},
        {"Label123", P::Label, "TSMakro", "Neuer Makrobefehl", 40119},
        {"Label122", P::Label, "TSMakro", "Makrobefehle...", 40120},
        {"BefehlPanel", P::Edit, "TSMakro", "", 0},
        {"Wert1", P::VarEdit, "TSMakro", "", 0},
        {"Label125", P::Label, "TSMakro", "", 0},
        {"Wert2", P::VarEdit, "TSMakro", "", 0},
        {"Label126", P::Label, "TSMakro", "", 0},
        {"Wert3", P::VarEdit, "TSMakro", "", 0},
        {"Label127", P::Label, "TSMakro", "", 0},
    };
    return rows;
}

// --- the page's handlers ------------------------------------------------------------------

namespace {

TVarEdit* Editor(TPagesDlg& d, int n)
{
    return d.Find<TVarEdit>(QByteArray("Wert" + QByteArray::number(n)).constData());
}
QLabel* Letter(TPagesDlg& d, int n)
{
    return d.Find<QLabel>(QByteArray("Label" + QByteArray::number(124 + n)).constData());
}

int SelectedSlot(TPagesDlg& d)
{
    // Rows 0 to 35 stand for slots 1 to 36; without a selection slot 1 is used, so callers never
    // get slot 0.
    const int row = d.Find<QListWidget>("ListBox1")->currentRow();
    return row >= 0 && row < 36 ? row + 1 : 1;
}

// Walks from the head. An index past the end yields null, a negative one the head, and an empty
// slot null.
MacroCommandNode* NodeAt(int slot, int index)
{
    MacroCommandNode* n = TheMacros().heads[slot];
    for (int i = 0; n && i < index; ++i)
        n = n->next;
    return n;
}

int NodeCount(int slot)
{
    int count = 0;
    for (MacroCommandNode* n = TheMacros().heads[slot]; n; n = n->next)
        ++count;
    return count;
}

// Links `node` in as line `row` of the slot's list (0 the head, the line
// count appends). Only links change: a running macro's current node stays
// valid.
void LinkNodeAt(int slot, int row, MacroCommandNode* node)
{
    if (row == 0) {
        PushMacroHead(slot, node);
        return;
    }
    // The row may be at most the line count; row - 1 then names the last node, whose null next
    // passes to the new one. The new node takes over its successor before it is linked in, so the
    // rest of the list is not lost.
    MacroCommandNode* before = NodeAt(slot, row - 1);
    node->next = before->next;
    before->next = node;
}

double EditorValue(TVarEdit* e) { return e->GetErgebnis().toDouble(); }

} // namespace

// Both callers reset MacroEdit first, because an entry with preset -1 leaves value1 and preset as
// they stand. An unknown id changes nothing.
void TPagesDlg::SetupMacroValueEditors(int textId)
{
    const MacroCatalogueEntry* e = MacroCatalogueEntryOf(textId);
    if (!e)
        return;
    MacroEdit.code = e->code;
    // A preset of 0 is stored as well: for an input or output it means that the number is still to
    // be read from the editor.
    if (e->preset >= 0) {
        MacroEdit.value1 = e->preset;
        MacroEdit.preset = e->preset;
    }
    Find<QLineEdit>("BefehlPanel")->setText(GetText(4, textId));
    const int editors = EditorCount(e->layout);
    for (int n = 1; n <= 3; ++n) {
        TVarEdit* w = Editor(*this, n);
        w->setVisible(n <= editors);
        Letter(*this, n)->setVisible(false);
    }
    TVarEdit* w1 = Editor(*this, 1);
    switch (e->layout) {
    case Lay::None: break;
    case Lay::Integer5:
    case Lay::Integer3:
        w1->SetTyp(typInteger);
        w1->SetVorKommaStellen(e->layout == Lay::Integer5 ? 5 : 3);
        w1->SetNachKommaStellen(0);
        w1->SetVorzeichen(false);
        w1->SetInitialWert(0);
        break;
    case Lay::Speed:
        // A speed has the digits of a length but takes no sign and shows no axis letter.
        w1->SetTyp(typReal);
        w1->SetNachKommaStellen(3);
        w1->SetVorKommaStellen(4);
        w1->SetVorzeichen(false);
        w1->SetInitialWert(0.0);
        break;
    default:
        for (int n = 1; n <= editors; ++n) {
            TVarEdit* w = Editor(*this, n);
            w->SetTyp(typReal);
            w->SetNachKommaStellen(3);
            w->SetVorKommaStellen(4);
            w->SetVorzeichen(true);
            w->SetInitialWert(0.0);
            Letter(*this, n)->setText(QString(QLatin1Char(e->letters[n - 1])));
            Letter(*this, n)->setVisible(true);
        }
        break;
    }
}

// Rebuilds the lines of the chosen slot, one row for each node in list order, so that a row number
// can serve as the index for NodeAt. The selection ends on row 0, so callers wanting another row
// set it afterwards.
void TPagesDlg::ListBox1Click(QObject*)
{
    auto* lines = Find<QListWidget>("ListBox2");
    lines->clear();
    const int slot = SelectedSlot(*this);
    // An empty slot gets a placeholder line. It can be selected like a real one, so a handler has
    // to test the slot's head before it takes a row for a node.
    if (!TheMacros().heads[slot])
        lines->addItem(GetText(4, 135));
    for (MacroCommandNode* n = TheMacros().heads[slot]; n; n = n->next)
        lines->addItem(MacroLineText(*n));
    lines->setCurrentRow(0);
}

void TPagesDlg::ListBox2Click(QObject*) { Control("LoeschBtn")->setEnabled(true); }

void TPagesDlg::ListBox3DblClick(QObject*)
{
    auto* catalogue = Find<QListWidget>("ListBox3");
    QListWidgetItem* chosen = catalogue->currentItem();
    if (!chosen)
        return;
    // Without this reset, values of the previous command would pass into the new one: a wait
    // chosen after a three-axis move would be stored with the move's value2 and value3.
    MacroEdit = MacroEditState{};
    for (int n = 1; n <= 3; ++n)
        Editor(*this, n)->SetInitialWert(0);
    // The entry is found by its text, so the row order of the list does not matter. Each match
    // runs the setup, and the last one stands.
    const QString text = chosen->text();
    for (int id : ChoiceOrder())
        if (GetText(4, id) == text)
            SetupMacroValueEditors(id);
    for (const char* button : {"ErsetzBtn", "EinfuegBtn", "AnhaengBtn"})
        Control(button)->setEnabled(true);
}

void TPagesDlg::ListBox2DblClick(QObject*)
{
    MacroEdit = MacroEditState{};
    const int slot = SelectedSlot(*this);
    if (!TheMacros().heads[slot])
        return;
    const int row = Find<QListWidget>("ListBox2")->currentRow();
    // Without a selection, or with a row past the end, the first line is loaded.
    const MacroCommandNode* n = NodeAt(slot, row < 0 ? 0 : row);
    if (!n)
        n = TheMacros().heads[slot];
    const uint32_t c = n->type;
    const int textId = TextIdOfNode(*n);
    if (textId) {
        SetupMacroValueEditors(textId);
        const int32_t values[3] = {n->value1, n->value2, n->value3};
        if (IsMoveOrSpeed(c)) {
            MacroEdit.value1 = n->value1;
            MacroEdit.value2 = n->value2;
            MacroEdit.value3 = n->value3;
            const int editors = EditorCount(MacroCatalogueEntryOf(textId)->layout);
            for (int i = 0; i < editors; ++i)
                Editor(*this, i + 1)->SetInitialWert(LengthToDisplay(values[i] / 1000.0));
        } else if (IsOffset(c)) {
            MacroEdit.value1 = n->value1;
            Editor(*this, 1)->SetInitialWert(LengthToDisplay(n->value1 / 1000.0));
        } else if (c == MC_WAIT || c == MC_SPINDLE_SPEED) {
            // The stored number goes into the editor unscaled, matching the plain read in
            // TakeMacroValues.
            MacroEdit.value1 = n->value1;
            Editor(*this, 1)->SetInitialWert(n->value1);
        } else if (IsInOut(c) && MacroEdit.preset == 0) {
            // Zero makes TakeMacroValues read the number from the editor, so it can be changed:
            // output 12 loads as value1 0 with 12 in the editor. A fixed number such as 244 has
            // its preset set and does not come here.
            MacroEdit.value1 = 0;
            Editor(*this, 1)->SetInitialWert(n->value1);
        }
    }
    // A line whose code has no catalogue entry leaves MacroEdit.code at 0, and a store then ends
    // in the refusal at the top of TakeMacroValues.
    for (const char* button : {"ErsetzBtn", "EinfuegBtn", "AnhaengBtn"})
        Control(button)->setEnabled(true);
}

// The values of the chosen command from the editors; false when nothing is
// chosen.
bool TPagesDlg::TakeMacroValues()
{
    const uint32_t c = MacroEdit.code;
    if (c == 0) {
        Refuse(kNoCommandText);
        return false;
    }
    if (IsMoveOrSpeed(c)) {
        const MacroCatalogueEntry* e = nullptr;
        // The first entry with the code supplies the layout; each move or speed code has only one
        // entry.
        for (const MacroCatalogueEntry& entry : kCatalogue)
            if (entry.code == c && !e)
                e = &entry;
        int32_t* values[3] = {&MacroEdit.value1, &MacroEdit.value2, &MacroEdit.value3};
        // Rounding is needed because decimal fractions are not exact in binary: 1.005 * 1000 falls
        // just below 1005, and a bare cast would store 1004.
        for (int i = 0; i < EditorCount(e->layout); ++i)
            *values[i] = static_cast<int32_t>(std::lround(LengthFromDisplay(EditorValue(Editor(*this, i + 1))) * 1000.0));
        // The limit is compared in stored thousandths, after the conversion, and written back to
        // the editor so that the operator sees the speed that is stored.
        if (c == MC_SPEED && MacroEdit.value1 > Param(P_GMX)) {
            MacroEdit.value1 = Param(P_GMX);
            Editor(*this, 1)->SetInitialWert(LengthToDisplay(MacroEdit.value1 / 1000.0));
        }
    } else if (IsOffset(c)) {
        MacroEdit.value1 = static_cast<int32_t>(std::lround(LengthFromDisplay(EditorValue(Editor(*this, 1))) * 1000.0));
    } else if (c == MC_WAIT || c == MC_SPINDLE_SPEED) {
        // Taken as the whole number typed, without the factor of 1000 that lengths get.
        MacroEdit.value1 = static_cast<int32_t>(EditorValue(Editor(*this, 1)));
    } else if (IsInOut(c) && MacroEdit.value1 == 0) {
        // Reached only when no number is fixed, since a preset such as 244 has already filled
        // value1. A typed 300 becomes 255 in the node and in the editor alike.
        MacroEdit.value1 = static_cast<int32_t>(EditorValue(Editor(*this, 1)));
        if (MacroEdit.value1 > 255) {
            MacroEdit.value1 = 255;
            Editor(*this, 1)->SetInitialWert(255);
        }
    }
    return true;
}

// The caller owns the node until it links it into a slot's list, where LoeschBtnClick may later
// free it. MacroEdit must already hold the values from TakeMacroValues.
MacroCommandNode* TPagesDlg::NewMacroNode() const
{
    auto* n = new MacroCommandNode;
    n->type = MacroEdit.code;
    n->value1 = MacroEdit.value1;
    n->value2 = MacroEdit.value2;
    n->value3 = MacroEdit.value3;
    return n;
}

void TPagesDlg::FinishMacroStore(int selectRow)
{
    // Back to the preset for the next store: a typed output number returns to 0, so the editor is
    // read again; left at 12, it would hide a newly typed 13. A fixed 244 stays 244.
    MacroEdit.value1 = MacroEdit.preset;
    ListBox1Click(this);
    // This has to follow the rebuild, which puts the selection on row 0.
    Find<QListWidget>("ListBox2")->setCurrentRow(selectRow);
    MarkMacrosModified();
}

// Insert puts the new line before the selected one (the first without a
// selection), which stays selected; append puts it after the last line and
// selects that one.
void TPagesDlg::EinfuegBtnClick(QObject*)
{
    // The values are taken before a node is made, so a refusal leaves nothing to free.
    if (!TakeMacroValues())
        return;
    const int slot = SelectedSlot(*this);
    const int count = NodeCount(slot);
    // With row 2 of 5 selected, the new node becomes row 2 and the old line moves to row 3, which
    // is selected again. No selection, -1, is raised to 0; an empty slot ignores the placeholder's
    // row.
    const int row = count == 0 ? 0 : qBound(0, Find<QListWidget>("ListBox2")->currentRow(), count - 1);
    LinkNodeAt(slot, row, NewMacroNode());
    FinishMacroStore(count == 0 ? 0 : row + 1);
}

void TPagesDlg::AnhaengBtnClick(QObject*)
{
    if (!TakeMacroValues())
        return;
    const int slot = SelectedSlot(*this);
    const int count = NodeCount(slot);
    // The count is both the position behind the last line and the row the new line gets: with 4
    // lines it becomes row 4, and in an empty slot the head.
    LinkNodeAt(slot, count, NewMacroNode());
    FinishMacroStore(count);
}

void TPagesDlg::ErsetzBtnClick(QObject*)
{
    if (ModeOnStack(MODE_MACRO)) {
        Refuse(kMacroRunningText);
        return;
    }
    if (!TakeMacroValues())
        return;
    const int slot = SelectedSlot(*this);
    // An empty slot has no node to overwrite, so the command becomes its first line.
    if (!TheMacros().heads[slot]) {
        PushMacroHead(slot, NewMacroNode());
        FinishMacroStore(0);
        return;
    }
    const int row = Find<QListWidget>("ListBox2")->currentRow();
    MacroCommandNode* n = NodeAt(slot, row < 0 ? 0 : row);
    if (!n)
        n = TheMacros().heads[slot];
    // The node is overwritten in place and keeps its next pointer, so its neighbours need no
    // relinking.
    n->type = MacroEdit.code;
    n->value1 = MacroEdit.value1;
    n->value2 = MacroEdit.value2;
    n->value3 = MacroEdit.value3;
    FinishMacroStore(row);
}

void TPagesDlg::LoeschBtnClick(QObject*)
{
    const int slot = SelectedSlot(*this);
    const int row = Find<QListWidget>("ListBox2")->currentRow();
    // Row 0 of an empty slot is the placeholder line, so the head is tested as well as the row.
    if (row < 0 || !TheMacros().heads[slot])
        return;
    if (ModeOnStack(MODE_MACRO)) {
        Refuse(kMacroRunningText);
        return;
    }
    MacroCommandNode* gone = nullptr;
    // The head has no predecessor whose link could be moved past it, so it is taken off through
    // the slot itself.
    if (row == 0) {
        gone = PopMacroHead(slot);
    } else {
        MacroCommandNode* before = NodeAt(slot, row - 1);
        if (!before || !before->next)
            return;
        gone = before->next;
        before->next = gone->next;
    }
    // The node is out of the list before it is freed, so the rebuild that follows walks only the
    // remaining nodes.
    delete gone;
    ListBox1Click(this);
    auto* lines = Find<QListWidget>("ListBox2");
    // The same row now holds the line that followed: after deleting row 2 of 5, the former row 3
    // is selected. After deleting the last row nothing is selected, so another press does nothing.
    // An emptied slot selects its placeholder.
    lines->setCurrentRow(TheMacros().heads[slot] ? (row < lines->count() ? row : -1) : 0);
    MarkMacrosModified();
}

void TPagesDlg::NeuladenBtnClick(QObject*)
{
    if (ModeOnStack(MODE_MACRO)) {
        Refuse(kMacroRunningText);
        return;
    }
    LoadMacroFiles(true);
    // The rows shown were made from the nodes before the reload, so they are rebuilt at once.
    // Unlike the edits above, a reload does not mark the macros as modified.
    ListBox1Click(this);
}

// To be called once, after the page's controls exist: a second call would connect every handler
// twice, and one press of the insert button would then add two lines.
void TPagesDlg::BindMacroHandlers()
{
    auto* slotList = Find<QListWidget>("ListBox1");
    connect(slotList, &QListWidget::currentRowChanged, this, [this] { ListBox1Click(this); });
    auto* lines = Find<QListWidget>("ListBox2");
    connect(lines, &QListWidget::itemClicked, this, [this] { ListBox2Click(this); });
    connect(lines, &QListWidget::itemDoubleClicked, this, [this] { ListBox2DblClick(this); });
    auto* catalogue = Find<QListWidget>("ListBox3");
    connect(catalogue, &QListWidget::currentRowChanged, this, [this] { ListBox3DblClick(this); });
    // A double click on the line that is already current changes no row, so it needs its own
    // connection; it resets the command and its editors.
    connect(catalogue, &QListWidget::itemDoubleClicked, this, [this] { ListBox3DblClick(this); });
    const std::pair<const char*, void (TPagesDlg::*)(QObject*)> buttons[] = {
        {"EinfuegBtn", &TPagesDlg::EinfuegBtnClick}, {"ErsetzBtn", &TPagesDlg::ErsetzBtnClick},
        {"AnhaengBtn", &TPagesDlg::AnhaengBtnClick}, {"LoeschBtn", &TPagesDlg::LoeschBtnClick},
        {"NeuladenBtn", &TPagesDlg::NeuladenBtnClick},
    };
    // The lambda keeps its own copy of the member pointer, because the loop's bindings are gone
    // when the button is clicked.
    for (auto [name, handler] : buttons)
        connect(Find<QAbstractButton>(name), &QAbstractButton::clicked, this,
                [this, handler = handler] { (this->*handler)(this); });
    // No command is chosen yet; choosing one in ListBox3 or loading a line from ListBox2 enables
    // these buttons.
    for (const char* name : {"EinfuegBtn", "ErsetzBtn", "AnhaengBtn"})
        Control(name)->setEnabled(false);
    Find<QLineEdit>("BefehlPanel")->setReadOnly(true);
    for (int n = 1; n <= 3; ++n) {
        // Until a command is chosen, one editor without a letter stands on the page;
        // SetupMacroValueEditors then shows as many as the layout needs.
        Editor(*this, n)->setVisible(n == 1);
        Letter(*this, n)->setVisible(false);
    }
}
