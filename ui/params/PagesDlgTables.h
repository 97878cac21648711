// The parameter dialog as data: its sheets, the controls bound to parameter
// records (one row per control, walked by the fill, the exit check and the
// apply) and the unbound controls that the dialog's own rules name. The
// window is generated from these tables; nothing is placed by hand.
#pragma once

#include <cstdint>
#include <vector>

// Class of a bound control, made by its conversion.
enum class ControlClass : uint8_t { VarEdit, CheckBox, ComboBox, RadioButton, Edit, ColorBut, Image, TrackBar, MaskEdit };
inline constexpr int kControlClassCount = 9;

// Part of SetParam that fills a control: the common part (every call) or the
// part of the sheet passed in.
enum class FillGroup : uint8_t {
    Common,
    ParamFenster2,
    TSMaschineSignalAssistent,
    TSFormat,
    TSMaschine,
    TSKoord,
    TSWerk,
    TSSonst,
    TSSystem,
    TSMakro,
    TSMaschineMeldungen,
};

// How a stored integer becomes what the control shows.
enum class Conversion : uint8_t {
    Length,
    Speed,
    AngularSpeed,
    FourthAxisSpeed,  // angular with the letters A, B, C, else a speed
    Thousandths,
    Hundredths,
    Real,
    Integer,
    CheckNonZero,
    CheckPositive,
    Index,
    Option,  // one radio button of a set: checked when the value is `option`
    Equals,  // checked when the value is `option`
    Colour,
    Track,  // 100 - value
    Hex,
    Text,
    Picture,
};
inline constexpr int kConversionCount = 18;

// What a control mirrors.
enum class SourceKind : uint8_t {
    Param,           // ParamTable[index]
    ToolParam,       // the record of tool ToolBank + tool of a family (index = tool 1's record)
    ToolName,        // TheParamFiles().toolNames[ToolBank + tool - 1]
    ExternalEditor,  // TheParamFiles().externalEditorPath
    MessageText,     // TheMachineMessageBoxes().machineMessages[entry]
    MessagePicture,
    MessageStop,
    MessageQuit,
};

// The display format of a typed edit, set when the window is built.
struct EditFormat {
    bool sign = false;
    uint8_t integerPlaces = 6;
    uint8_t decimals = 2;
    bool integer = false;
};

// The changed-group mark the OK passes to the commit of a record: a group of
// the controller to send again, the controller set-up, or a mark the dialog's
// caller follows.
enum class ApplyFlag : uint8_t {
    None, Graphics, Setup, Homing, Speeds, Rapid, Plunge, Feed, Lift, Wbd, ToolParams, JobModified, PostPass,
};

struct BindingRow {
    const char* name;
    ControlClass cls;
    FillGroup group;
    SourceKind source;
    int index;     // parameter record (Param, ToolParam) or -1
    int entry;     // tool number 1..10 or message entry 0..9; 0 otherwise
    Conversion conversion;
    int option;    // Option, Equals: the value that checks the button
    EditFormat format;
    int tag;       // caption text (section * 10000 + id), 0: none
    const char* sheet;  // where the window lays it out
    // A second record the same control shows, filled after the first in its
    // own group (the 3D-printing box: MC3 in the common part, PRINT3D > 0 in
    // the machine part). -1: none.
    int secondIndex = -1;
    // From the layout tables below: the group box it sits in (null: the sheet
    // itself), the line whose caption names it, the unit label after it, and
    // the design caption of `tag`.
    const char* box = nullptr;
    const char* line = nullptr;
    const char* unit = nullptr;
    const char* caption = nullptr;
    // A field carries its own place instead of taking it from the layout
    // tables: its line (named after it) ends its sheet or group box, its unit
    // label follows from the conversion, the OK commits it with `apply` (or
    // the set-up mark its record carries) and a technology sheet switches it
    // with its sheet's controls.
    bool field = false;
    ApplyFlag apply = ApplyFlag::None;
};

// The whole table in fill order within each group.
const std::vector<BindingRow>& BindingTable();
// The rows of the table that carry their own place, in table order.
const std::vector<BindingRow>& FieldRows();
// The names of the fields on `sheet` and of their caption labels, in table
// order: what a technology switches with its sheet (the unit labels stay as
// they are, as beside the rotary axis' diameter).
std::vector<const char*> FieldControlsOn(const char* sheet);

// A field with everything it needs in one row: where it sits, what captions
// it, what the OK does with it beside committing it and which part of the
// fill shows it.
struct FieldSpec {
    const char* name;
    const char* key;
    Conversion conversion;
    const char* sheet;
    const char* box;  // null: the sheet itself
    int tag;          // caption text (section * 10000 + id)
    const char* caption;  // the design caption the language text replaces
    ApplyFlag apply = ApplyFlag::None;
    FillGroup group = FillGroup::Common;  // the part of the fill that shows it
    // The names of its caption and unit labels where they are older than the
    // fields (null: `<name>Caption` and `l<name>Unit`).
    const char* line = nullptr;
    const char* unit = nullptr;
};

// A field added to the dialog's tables after the built-in ones, for the
// dialogs made while it lives: it is laid out, filled, checked and committed
// by the same rows as a built-in field. Its strings must outlive it.
class AddedField {
public:
    explicit AddedField(const FieldSpec& field);
    ~AddedField();
    AddedField(const AddedField&) = delete;
    AddedField& operator=(const AddedField&) = delete;

private:
    const char* m_name;
};

// Counts the changes of the added fields: the tables derived from the fields
// are made again when it moved.
int FieldTableGeneration();

// One table derived from the fields, made on first use and again after a
// field was added or removed.
template <class Table>
class FieldTableCache {
public:
    template <class Make>
    const Table& Get(Make make)
    {
        if (m_generation != FieldTableGeneration()) {
            m_rows = make();
            m_generation = FieldTableGeneration();
        }
        return m_rows;
    }

private:
    Table m_rows;
    int m_generation = -1;
};

// A sheet of the dialog. Sheets with a number (1..37) are the pages the
// operator can land on; the containers and sub-sheets without one have 0.
struct PageRow {
    const char* name;
    const char* parent;  // the page control it sits in
    int number;
    int tag;
    const char* caption;  // design caption; the language text by tag replaces it
    // The tab's caption when it is another text than the help number `tag`
    // names (that text asks a question elsewhere); 0: `tag`.
    int captionTag = 0;
};
const std::vector<PageRow>& PageTable();
// The page controls: name and the sheet (or panel) they sit on.
struct PageControlRow {
    const char* name;
    const char* sheet;  // null: the dialog's top panel
};
const std::vector<PageControlRow>& PageControlTable();

// Unbound controls that the dialog's rules and its neighbours name: groups,
// labels, buttons and boxes whose handlers belong to the pages.
// ValueList: a two-column table of key and value rows.
enum class PlainKind : uint8_t { Label, Group, Button, CheckBox, RadioButton, Edit, VarEdit, ComboBox, ListBox, Panel, ValueList };
struct PlainControlRow {
    const char* name;
    PlainKind kind;
    const char* sheet;
    const char* caption;
    int tag;
};
const std::vector<PlainControlRow>& PlainControlTable();

// The layout of the sheets: every control sits on a line of its sheet or of
// a group box on it, the line's caption first, then its controls, each with
// its unit label. The window is built from these tables.
//
// A line, in the order the lines of a sheet or box are laid out. Its caption
// is the label of the tables named `key` or, when no control has that name and
// `tag` or `caption` is given, a label made with that name. A heading line
// (cells not null) holds ";"-separated cells instead: "@name" a label of the
// tables, "#tag|caption" a captioned label, anything else a label with that text.
struct LayoutLineRow {
    const char* key;
    const char* sheet;
    const char* box;  // null: the sheet itself
    int tag;
    const char* caption;
    const char* cells;
};
const std::vector<LayoutLineRow>& LayoutLineTable();
// Where a control sits: its line and the unit label after it. A check box or
// radio button carries its caption itself (`tag`, `caption`); another control
// is captioned by its line.
struct LayoutPlaceRow {
    const char* name;
    const char* line;
    const char* unit;  // null: none
    int tag;
    const char* caption;
};
const std::vector<LayoutPlaceRow>& LayoutPlaceTable();
// Group boxes of the layout beside those of the plain controls, and the
// captions of the plain ones. A box that holds its lines frames them; one
// that does not heads them (the pages switch it apart from its controls).
struct LayoutGroupRow {
    const char* name;
    const char* sheet;
    int tag;
    const char* caption;
    bool holds;
};
const std::vector<LayoutGroupRow>& LayoutGroupTable();
const LayoutLineRow* LayoutLineOf(const char* key);
const LayoutPlaceRow* LayoutPlaceOf(const char* name);

// The page number of a sheet, 0 when it has none.
int PageNumberOf(const char* sheet);
// The sheet of a page number, null when the number has none.
const char* SheetOfPage(int number);
