/*
 * Builds the manual-move dialog and turns its clicks, jog buttons and boxes into calls to the
 * manual-move engine. The constructor makes the controls, files them by name in a table, wires
 * them, applies a rule table to the machine's configuration and then fills in values; later code
 * finds a control again by its name string, so names in the tables and in the code must match. A
 * jog lives from the mouse press to the release, the pointer leaving or the loss of focus, as seen
 * by the event filter. Other parts of the program are reached through hooks that may be unset, and
 * page flags, step and lock states sit in a shared panel state that outlasts one dialog. The
 * dialog opens from a timer tick, runs its own modal loop and is deleted afterwards through the
 * factory installed here.
 */
#include "sequences/teachin/Teachin.h"
#include "ProgramRoot.h"
#include "ManuellPanel.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "ManualMode.h"
#include "SoftstickPad.h"
#include "ManualPanelKeys.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/CoreModes.h"
#include "core/MachineStatusView.h"
#include "core/ControllerFlags.h"
#include "core/ErrorReporter.h"
#include "core/KeyState.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/ServiceAccess.h"
#include "core/Texts.h"
#include "core/UnitConvert.h"
#include "core/WorkOffsets.h"
#include "core/Views.h"
#include "job/ZeroPoints.h"
#include "sequences/jobrun/JobPanel.h"
#include "sequences/jobrun/JobRun.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "sequences/manual/Manual.h"
#include "ui/dialogs/FormTexts.h"

namespace {
// Property of the buttons and menus whose click starts a move or zero setting.
const char* const kClickedByMouse = "korvantClickedByMouse";
} // namespace
ManualPanelHooks& TheManualPanelHooks()
{
    // The hooks are looked up in the current program root at each call, so they do not belong to
    // one panel and stay set when a panel goes.
    return ProgramRoot::Current().Part<ManualPanelHooks>();
}

// Shared by successive panels: FormCreate has to reset the page flags, locks and speed, or a new
// panel would start with those of the one before.
ManualPanelState& TheManualPanel()
{
    return ProgramRoot::Current().Part<ManualPanelState>();
}

namespace {

// An unset hook answers false, so a test such as Hook(pilotLaser) reads as "not fitted" when
// nobody has installed it.
bool Hook(const std::function<bool()>& f) { return f && f(); }
template <typename F, typename... Args>
void CallHook(const F& f, Args... args)
{
    // A hook nobody has set is passed over without a word; the caller gets no sign that nothing
    // ran.
    if (f)
        f(args...);
}

// Reads a parameter by its text key. An unknown key gives 0, which the caller cannot tell from a
// stored 0.
int ParamKey(const char* key)
{
    const int index = FindParamIndex(key);
    return index < 0 ? 0 : Param(index);
}

// ---- Jog buttons -------------------------------------------------------

struct AxisJogRow {
    const char* fast;
    const char* slow;
    // (axis, positive) for TO 0..3 and for TO 3 with PRELLO.
    int jog[5][2];
};
// The inner pairs turn the XY buttons with the TO parameter: BtnXPlusFast with TO 1 gives {1, 0},
// axis 1 in the negative direction. The last two columns differ just for the Y buttons: BtnYPlus
// drives axis 0 negative for TO 3, but positive for TO 3 with PRELLO.
constexpr AxisJogRow kXyJogs[] = {
    {"BtnXPlusFast", "BtnXPlusSlow", {{0, 1}, {1, 0}, {0, 0}, {1, 1}, {1, 1}}},
    {"BtnXMinusFast", "BtnXMinusSlow", {{0, 0}, {1, 1}, {0, 1}, {1, 0}, {1, 0}}},
    {"BtnYPlusFast", "BtnYPlusSlow", {{1, 1}, {0, 1}, {1, 0}, {0, 0}, {0, 1}}},
    {"BtnYMinusFast", "BtnYMinusSlow", {{1, 0}, {0, 0}, {1, 1}, {0, 1}, {0, 0}}},
};

struct DiagonalJogRow {
    const char* fast;
    const char* slow;
    int direction[4];  // by TO 0..3
};
// Each entry is (row - TO) modulo 4, so the four directions turn together: BtnXMYP is row 1 and
// with TO 2 gives (1 - 2) mod 4 = 3. There is no PRELLO column because the PRELLO rule hides the
// diagonal buttons.
constexpr DiagonalJogRow kDiagonalJogs[] = {
    {"BtnXPYPFast", "BtnXPYPSlow", {0, 3, 2, 1}},
    {"BtnXMYPFast", "BtnXMYPSlow", {1, 0, 3, 2}},
    {"BtnXMYMFast", "BtnXMYMSlow", {2, 1, 0, 3}},
    {"BtnXPYMFast", "BtnXPYMSlow", {3, 2, 1, 0}},
};

struct FixedJogRow {
    const char* name;
    int axis, positive, fast;
};
// The Z and fourth-axis buttons do not turn with TO. JogOfButton flips the direction of the axis 2
// rows when ZAXDIS is set; the axis 3 rows are used as they stand.
constexpr FixedJogRow kZ4Jogs[] = {
    {"BtnZPlusFast", 2, 1, 1},  {"BtnZMinusFast", 2, 0, 1}, {"BtnZPlusSlow", 2, 1, 0}, {"BtnZMinusSlow", 2, 0, 0},
    {"Btn4PlusFast", 3, 1, 1},  {"Btn4MinusFast", 3, 0, 1}, {"Btn4PlusSlow", 3, 1, 0}, {"Btn4MinusSlow", 3, 0, 0},
};

// The XY grid of the jog page: name, row, column.
struct GridCell {
    const char* name;
    int row, column;
};
// This table serves three readers: BuildPages places the buttons by it, XyJogs takes its names
// from it, and ArrowGlyphs works out each arrow from the distance to the empty centre cell (2, 2).
// Moving a button here therefore changes its arrow as well.
constexpr GridCell kJogGrid[] = {
    {"BtnXMYPSlow", 0, 0},   {"BtnYPlusSlow", 0, 2},  {"BtnXPYPSlow", 0, 4},  {"BtnXMYPFast", 1, 1},
    {"BtnYPlusFast", 1, 2},  {"BtnXPYPFast", 1, 3},   {"BtnXMinusSlow", 2, 0}, {"BtnXMinusFast", 2, 1},
    {"BtnXPlusFast", 2, 3},  {"BtnXPlusSlow", 2, 4},  {"BtnXMYMFast", 3, 1},  {"BtnYMinusFast", 3, 2},
    {"BtnXPYMFast", 3, 3},   {"BtnXMYMSlow", 4, 0},   {"BtnYMinusSlow", 4, 2}, {"BtnXPYMSlow", 4, 4},
};
// Pixel positions for columns and rows 0 to 4. The buttons are 34 wide, so the last column ends at
// 181 + 34 = 215, inside the 225 pixels of Panel4.
constexpr int kGridX[5] = {18, 59, 100, 141, 181};
constexpr int kGridY[5] = {10, 49, 88, 127, 166};

// The order counts in both lists: entries 0 and 1 are the minus side, 2 and 3 the plus side, and
// the middle two are the fast ones. ArrowGlyphs chooses direction and speed from the index alone.
const char* const kZJogNames[] = {"BtnZMinusSlow", "BtnZMinusFast", "BtnZPlusFast", "BtnZPlusSlow"};
const char* const k4JogNames[] = {"Btn4MinusSlow", "Btn4MinusFast", "Btn4PlusFast", "Btn4PlusSlow"};

// ---- Store and move-to -------------------------------------------------

struct ItemRow {
    const char* name;
    // Text number packed as section times 10000 plus id; ItemText takes it apart again.
    int tag;
    // Handed to SetZeropoint for the store menu and to MoveTo for the move menu. The button
    // columns use the same codes, so NullpunktX1 and b0SetzenX both store with code 2.
    int code;
    bool copiesToOffset;  // a stored zero point goes on into the selected work offset
};
// PopupClick finds the row by the item's object name, so these names must stay unique across this
// table and the move table.
constexpr ItemRow kStoreItems[] = {
    {"Nullpunkt1", 60006, 0, true},    {"NullpunktXY1", 60007, 1, true}, {"NullpunktX1", 60008, 2, true},
    {"NullpunktY1", 60009, 3, true},   {"NullpunktZ1", 60010, 4, true},  {"Nullpunkt4", 60062, 10, true},
    {"Parkposition1", 60011, 5, true}, {"ZTiefe", 60049, 6, false},      {"MaxZTiefe", 60050, 7, false},
};
// The last column is not read for move items; PopupClick looks at it just for stored zero points.
constexpr ItemRow kMoveItems[] = {
    {"Nullpunkt2", 60006, 0, false},    {"NullpunktXY2", 60007, 1, false}, {"NullpunktX2", 60008, 2, false},
    {"NullpunktY2", 60009, 3, false},   {"NullpunktZ2", 60010, 4, false},  {"Nullpunkt42", 60062, 10, false},
    {"Parkposition2", 60011, 5, false}, {"SBNullpunktZ", 60053, 20, false}, {"SBTiefeZ", 60054, 22, false},
    {"SBMaxZ", 60055, 21, false},
};

struct ButtonRow {
    const char* name;
    // Its meaning depends on the table: a store code, a move code or a page number. A value of -1
    // keeps the button out of the table-driven wiring, and WireHandlers connects it by name.
    int code;
    // Base name of the picture. Without one the button shows text instead, "XYZ" in the move
    // column and "G54" in the page row.
    const char* glyph;
};
// The zero-setting column, top to bottom.
constexpr ButtonRow kZeroButtons[] = {
    {"b0SetzenX", 2, "BM_POSSET0_X"},     {"b0SetzenY", 3, "BM_POSSET0_Y"},   {"b0SetzenZ", 4, "BM_POSSET0_Z"},
    {"b0Setzen4", 10, "BM_POSSET0_4"},    {"b0SetzenXY", 1, "BM_POSSET0_XY"}, {"b0SetzenXYZ", 0, "BM_POSSET0_XYZ"},
    {"b0SetzenP", 5, "BM_POSSET0_P"},
};
// The move-to column, top to bottom.
constexpr ButtonRow kMoveButtons[] = {
    {"bFahrenX", 2, "BM_POSFAHR0_X"},         {"bFahrenY", 3, "BM_POSFAHR0_Y"},   {"bFahrenZ", 4, "BM_POSFAHR0_Z"},
    {"bFahren4", 10, "BM_POSFAHR0_4"},        {"bFahrenXY", 1, "BM_POSFAHR0_XY"}, {"bFahrenP", 5, "BM_POSFAHR0_P"},
    {"bFahrenBlk", 20, "BM_POSFAHR0_Z_BLK"}, {"sbNulFahrenPic", -1, "BM_Posfahr0"}, {"bFahrenXYZ", 0, nullptr},
};
// Page buttons of the bottom row, left to right.
constexpr ButtonRow kPageButtons[] = {
    {"SoftstickBtn", 4, "BM_Softstick"}, {"KantenTasterBtn", 3, "BM_Kantentaster"},
    {"HandradBtn", 2, "BM_Handrad"},     {"GezFahrBtn", 1, "BM_GezieltFahren"},
    {"ManuellBtn", 0, "BM_Manuell"},     {"bAbtastPlatte", 5, "BM_Antastplatte"},
    {"bMultipleZero", -1, nullptr},
};

// ---- Hints ---------------------------------------------------------------

struct HintRow {
    const char* name;
    int section, id;
};
// Section and id of each tooltip text. SetPanelHints skips a name that no control carries.
constexpr HintRow kHints[] = {
    {"SpeichernButton", 7, 32}, {"b0SetzenX", 7, 32},   {"b0SetzenY", 7, 32},      {"b0SetzenZ", 7, 32},
    {"b0Setzen4", 7, 32},       {"b0SetzenXY", 7, 32},  {"b0SetzenXYZ", 7, 32},    {"b0SetzenP", 7, 32},
    {"AnfahrenButton", 7, 33},  {"bFahrenX", 7, 33},    {"bFahrenY", 7, 33},       {"bFahrenZ", 7, 33},
    {"bFahren4", 7, 33},        {"bFahrenXY", 7, 33},   {"bFahrenP", 7, 33},       {"bFahrenBlk", 7, 33},
    {"SoftstickBtn", 7, 40},    {"KantenTasterBtn", 4, 357}, {"HandradBtn", 4, 382}, {"GezFahrBtn", 7, 41},
    {"ManuellBtn", 1, 99},      {"KantenBtnLeft", 4, 353}, {"KantenBtnDown", 4, 354}, {"KantenBtnCenter", 4, 356},
    {"KantenBtnRight", 4, 352}, {"KantenBtnUp", 4, 355}, {"bMultipleZero", 4, 453}, {"bAbtastPlatte", 4, 434},
    {"RasterBox", 6, 470},
};

// ---- Construction rules ----------------------------------------------------

enum class When {
    Always,
    NoProbe,
    Probe,
    Oem67,
    Oem67Locked,
    Oem58,
    Oem5,
    Prello,
    Family4,
    NoEdgeFinder,
    GallHood,
};
enum class Aspect { Shown, Enabled };
enum class Value { Off, On, SurfaceBlock, TouchPlate, Has4th, FourthAxisActive, Handwheel };

// One rule sets one aspect, visibility or enabling, of its named controls to the given value,
// provided its condition holds. A rule that does not hold changes nothing, so an earlier setting
// stays.
struct Rule {
    When when;
    Aspect aspect;
    Value value;
    // Names of widgets or of menu items; ApplyConstructionRules tries the widgets first.
    std::vector<const char*> names;
};

// Tells whether a rule applies to this configuration. It looks at nothing but the configuration
// handed in, so the same input gives the same panel.
bool Holds(When w, const ManualPanelConfig& c)
{
    switch (w) {
    case When::Always: return true;
    case When::NoProbe: return c.NoProbe();
    case When::Probe: return !c.NoProbe();
    case When::Oem67: return c.oem == 6 || c.oem == 7;
    case When::Oem67Locked: return (c.oem == 6 || c.oem == 7) && !c.serviceUnlocked;
    case When::Oem58: return c.oem == 5 || c.oem == 8;
    case When::Oem5: return c.oem == 5;
    case When::Prello: return c.prello;
    case When::Family4: return c.family == 4;
    // Two separate reasons lead to the same result: a controller of family 1, 2 or 4, or one
    // without a probe input.
    case When::NoEdgeFinder: return c.family == 1 || c.family == 2 || c.family == 4 || !c.probeInput;
    case When::GallHood: return c.gallHood;
    }
    return false;
}

// Turns a rule's value into the boolean to set. Off and On are constants, the others are read from
// the configuration, which lets one unconditional rule both show and hide.
bool ValueOf(Value v, const ManualPanelConfig& c)
{
    switch (v) {
    case Value::Off: return false;
    case Value::On: return true;
    case Value::SurfaceBlock: return c.surfaceBlock;
    case Value::TouchPlate: return c.touchPlate;
    case Value::Has4th: return c.has4th;
    case Value::FourthAxisActive: return c.fourthAxisActive;
    case Value::Handwheel: return c.handwheel;
    }
    return false;
}

// Joins name lists by copying the pointers, not the texts, so the names must live as long as the
// result. String literals do.
std::vector<const char*> Join(std::initializer_list<std::vector<const char*>> parts)
{
    std::vector<const char*> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

const std::vector<const char*>& ProbeItems()
{
    static const std::vector<const char*> v = {"SBTiefeZ", "SBMaxZ", "SBNullpunktZ"};
    return v;
}
const std::vector<const char*>& ZJogs()
{
    static const std::vector<const char*> v(std::begin(kZJogNames), std::end(kZJogNames));
    return v;
}
const std::vector<const char*>& FourthJogs()
{
    static const std::vector<const char*> v(std::begin(k4JogNames), std::end(k4JogNames));
    return v;
}
// Holds the sixteen buttons of the grid, the diagonals included. Code that locks or watches this
// list therefore does not need DiagonalJogs as well.
const std::vector<const char*>& XyJogs()
{
    static const std::vector<const char*> v = [] {
        std::vector<const char*> n;
        for (const GridCell& c : kJogGrid)
            n.push_back(c.name);
        return n;
    }();
    return v;
}
// The diagonals by themselves, fast and slow, for the PRELLO rule, which takes them away and
// leaves the straight buttons.
const std::vector<const char*>& DiagonalJogs()
{
    static const std::vector<const char*> v = [] {
        std::vector<const char*> n;
        for (const DiagonalJogRow& r : kDiagonalJogs) {
            n.push_back(r.fast);
            n.push_back(r.slow);
        }
        return n;
    }();
    return v;
}
// The fourth axis's letters and values in both coordinate boxes.
const std::vector<const char*>& FourthValues()
{
    static const std::vector<const char*> v = {"lManuellAchsbezeichnungAchse4", "lManuellAchsbezeichnung2Achse4",
                                               "AbsPos4", "RelPos4"};
    return v;
}
const std::vector<const char*>& FourthDirectionLabels()
{
    static const std::vector<const char*> v = {"lManuellAchsbezeichnungPlusAchse4",
                                               "lManuellAchsbezeichnungMinusAchse4"};
    return v;
}
// The name holds a letter outside ASCII. Make and ApplyConstructionRules convert names with
// fromUtf8 for that reason; a lookup through fromLatin1 would turn the letter's two bytes into two
// characters and find nothing.
const char* const kFourthOffsetGroup = "gbMultipleNull4Áchse4";

// The construction rules in the order they apply: the later rows override
// the earlier ones.
const std::vector<Rule>& ConstructionRules()
{
    // Order decides when two rules name the same control. With has4th true and fourthAxisActive
    // false, b0Setzen4 is first shown by the controller's rule and then hidden by the closing one.
    // That closing rule is unconditional, so it also overrides what the OEM, PRELLO and family
    // rules did to the controls it names.
    static const std::vector<Rule> rules = {
        // Probe functions.
        {When::NoProbe, Aspect::Enabled, Value::Off, Join({ProbeItems(), {"KantenTasterBtn", "bAbtastPlatte"}})},
        {When::NoProbe, Aspect::Shown, Value::Off, {"bFahrenBlk"}},
        {When::Probe, Aspect::Enabled, Value::SurfaceBlock, Join({ProbeItems(), {"KantenTasterBtn"}})},
        {When::Probe, Aspect::Shown, Value::SurfaceBlock, {"bFahrenBlk"}},
        {When::Probe, Aspect::Enabled, Value::TouchPlate, {"bAbtastPlatte"}},
        // OEM 6 and 7.
        {When::Oem67, Aspect::Enabled, Value::Off, ProbeItems()},
        {When::Oem67, Aspect::Shown, Value::Off, {"bFahrenBlk"}},
        {When::Oem67Locked, Aspect::Enabled, Value::Off, {"SpeichernButton"}},
        // The controller's fourth axis.
        {When::Always, Aspect::Enabled, Value::Has4th, {"Nullpunkt4", "Nullpunkt42"}},
        {When::Always, Aspect::Shown, Value::Has4th, {"b0Setzen4", "bFahren4"}},
        // OEM 5 and 8.
        {When::Oem58, Aspect::Shown, Value::Off,
         Join({{"ZTiefe", "MaxZTiefe", "Parkposition1", "Nullpunkt4", "Nullpunkt42", "SBNullpunktZ", "SBTiefeZ",
                "SBMaxZ", kFourthOffsetGroup, "bFahrenBlk"},
               FourthValues(), FourthDirectionLabels(), FourthJogs()})},
        {When::Oem58, Aspect::Enabled, Value::Off, {"SoftstickBtn", "GezFahrBtn", "KantenTasterBtn"}},
        {When::Oem5, Aspect::Shown, Value::Off, Join({ZJogs(), {"Label5", "Label6"}})},
        // PRELLO: a machine without Z and fourth axis.
        {When::Prello, Aspect::Shown, Value::Off,
         Join({{"ZTiefe", "MaxZTiefe", "Nullpunkt4", "Nullpunkt42", "SBNullpunktZ", "bFahrenBlk", "SBTiefeZ", "SBMaxZ",
                "Nullpunkt1", "NullpunktZ1", "Nullpunkt2", "NullpunktZ2", "AbsPosZ", "RelPosZ", "lAbsLetterZ",
                "lRelLetterZ", kFourthOffsetGroup, "ManuellBtn", "Label5", "Label6", "SpindelSignal", "KuehlerSignal",
                "cbEndlosReset"},
               FourthValues(), FourthDirectionLabels(), ZJogs(), FourthJogs(), DiagonalJogs()})},
        {When::Prello, Aspect::Enabled, Value::Off, {"SoftstickBtn", "KantenTasterBtn", "GezFahrBtn"}},
        // From here on FormCreate's rules.
        {When::Always, Aspect::Shown, Value::Has4th, {"VarEdit4", "Label26", "Label27", "Panel2"}},
        {When::Always, Aspect::Enabled, Value::Handwheel, {"HandradBtn"}},
        {When::Family4, Aspect::Shown, Value::Off,
         Join({{"ZTiefe", "MaxZTiefe", "Nullpunkt42", "SBNullpunktZ", "bFahrenBlk", "SBTiefeZ", "SBMaxZ",
                kFourthOffsetGroup, "b0Setzen4", "bFahren4", "cbEndlosReset"},
               FourthValues(), FourthDirectionLabels(), FourthJogs()})},
        {When::Family4, Aspect::Enabled, Value::Off, {"SoftstickBtn", "GezFahrBtn", "KantenTasterBtn", "ManuellBtn"}},
        {When::Family4, Aspect::Shown, Value::On, {"SpindelSignal", "KuehlerSignal"}},
        {When::NoEdgeFinder, Aspect::Enabled, Value::Off, {"KantenTasterBtn"}},
        {When::GallHood, Aspect::Enabled, Value::Off,
         Join({{"SoftstickBtn", "GezFahrBtn", "Nullpunkt1", "NullpunktXY1", "NullpunktX1", "NullpunktY1", "Nullpunkt4",
                "Parkposition1", "ZTiefe", "MaxZTiefe", "Nullpunkt2", "NullpunktXY2", "NullpunktX2", "NullpunktY2",
                "Nullpunkt42", "Parkposition2", "SBTiefeZ", "SBMaxZ"},
               XyJogs(), FourthJogs()})},
        // The accessory setting of the fourth axis decides last.
        {When::Always, Aspect::Shown, Value::FourthAxisActive,
         Join({{kFourthOffsetGroup, "b0Setzen4", "bFahren4"}, FourthValues(), FourthDirectionLabels(), FourthJogs()})},
    };
    return rules;
}

// Splits the packed number: 60122 gives 60122 / 10000 = 6 and 60122 % 10000 = 122, so the text is
// GetText(6, 122).
QString ItemText(int tag) { return GetText(tag / 10000, tag % 10000); }

// Each jog button's arrow points the way its label on the panel lies (the
// grid's outer ring steps slowly, its inner ring and the inner Z and fourth
// buttons run fast: a double head); the edge finder's buttons point the way
// they lie around its centre button.
std::vector<std::pair<const char*, QString>> ArrowGlyphs()
{
    // Indexed by the sign of the row and column distance plus 1. The middle entry is null and must
    // not be reached, which holds as long as kJogGrid leaves cell (2, 2) empty.
    static const char* const kCompass[3][3] = {{"NW", "N", "NE"}, {"W", nullptr, "E"}, {"SW", "S", "SE"}};
    auto glyph = [](const char* direction, bool fast) {
        return QStringLiteral("BM_Jog_") + QLatin1String(direction) + (fast ? QStringLiteral("_Fast") : QString());
    };
    std::vector<std::pair<const char*, QString>> glyphs;
    for (const GridCell& c : kJogGrid) {
        // BtnXPYPSlow lies at row 0, column 4, so dr = -2 and dc = 2; the signs give
        // kCompass[0][2], "NE", and a distance of 2 makes it slow. BtnXPYPFast at (1, 3) has
        // distances -1 and 1 and gets the same arrow with "_Fast" added.
        const int dr = c.row - 2, dc = c.column - 2;
        glyphs.emplace_back(c.name, glyph(kCompass[(dr > 0) - (dr < 0) + 1][(dc > 0) - (dc < 0) + 1],
                                          std::abs(dr) < 2 && std::abs(dc) < 2));
    }
    // The Z column shows Z- at its top, the fourth-axis row 4- at its left.
    for (int i = 0; i < 4; ++i) {
        // Follows the order of kZJogNames and k4JogNames, where the two middle buttons are the
        // fast ones.
        const bool fast = i == 1 || i == 2;
        glyphs.emplace_back(kZJogNames[i], glyph(i < 2 ? "N" : "S", fast));
        glyphs.emplace_back(k4JogNames[i], glyph(i < 2 ? "W" : "E", fast));
    }
    // The edge finder's four buttons have one speed and always take the plain arrow; the centre
    // one has a picture of its own instead of an arrow.
    for (const auto& [name, direction] : {std::pair{"KantenBtnUp", "N"}, std::pair{"KantenBtnDown", "S"},
                                          std::pair{"KantenBtnLeft", "W"}, std::pair{"KantenBtnRight", "E"}})
        glyphs.emplace_back(name, glyph(direction, false));
    glyphs.emplace_back("KantenBtnCenter", QStringLiteral("BM_Kante_Mitte"));
    return glyphs;
}

} // namespace

// Takes a snapshot of parameters, machine status, settings and key state. The construction rules
// work from this copy alone, so a change made later does not reach a panel already built.
ManualPanelConfig ManualPanelConfig::Read()
{
    ManualPanelConfig c;
    c.family = TheMachineState().controllerFamily;
    c.oem = Param(P_OEM);
    c.probeInput = TheMachineStatus().hasProbeInput;
    c.surfaceProbe = TheMachineStatus().hasSurfaceProbe;
    c.has4th = TheMachineState().has4thAxis;
    c.prello = Param(P_PRELLO) != 0;
    c.gallHood = GuardHoodLocksJogs();
    const MachineSettings& s = TheMachineSettings();
    c.surfaceBlock = s.On(Setting::Probe);
    c.touchPlate = s.On(Setting::ProbePlate);
    c.fourthAxisActive = s.On(Setting::FourthAxis);
    c.serviceUnlocked = TheServiceAccess().serviceUnlocked != 0;
    c.handwheel = TheKeyState().handwheelPresent;
    return c;
}

// ---- Pure helpers ------------------------------------------------------------

PanelJog JogOfButton(const QString& name, int to, bool prello, bool zaxdis)
{
    // TO becomes an array index below, so a value outside 0 to 3 is taken as 0 before any table is
    // read.
    if (to < 0 || to > 3)
        to = 0;
    PanelJog j;
    for (const AxisJogRow& r : kXyJogs) {
        const bool fast = name == QLatin1String(r.fast);
        if (fast || name == QLatin1String(r.slow)) {
            // Column 4 holds the TO 3 directions for a PRELLO machine; for the other TO values
            // PRELLO makes no difference here.
            const int column = to == 3 && prello ? 4 : to;
            j.kind = PanelJog::Axis;
            j.axis = r.jog[column][0];
            j.positive = r.jog[column][1];
            j.fast = fast;
            return j;
        }
    }
    for (const DiagonalJogRow& r : kDiagonalJogs) {
        const bool fast = name == QLatin1String(r.fast);
        if (fast || name == QLatin1String(r.slow)) {
            j.kind = PanelJog::Diagonal;
            j.direction = r.direction[to];
            j.fast = fast;
            return j;
        }
    }
    for (const FixedJogRow& r : kZ4Jogs) {
        if (name == QLatin1String(r.name)) {
            j.kind = PanelJog::Axis;
            j.axis = r.axis;
            // With ZAXDIS the Z direction is turned round, so BtnZPlusFast gives 1 - 1 = 0,
            // negative. The test for axis 2 keeps the fourth axis out of it.
            j.positive = r.axis == 2 && zaxdis ? 1 - r.positive : r.positive;
            j.fast = r.fast;
            return j;
        }
    }
    // A name in none of the tables comes back as a PanelJog with nothing filled in. The event
    // filter relies on this to tell jog buttons from other widgets, and FahrenButton then starts
    // no move.
    return j;
}

// Reads a typed step width and returns it in micrometres, or 0 if the text is no usable width.
// "2,5 cm" becomes 2.5 with factor 100, and 2.5 x 100 x 100 = 25000.
int32_t ParseStepWidth(const QString& typed)
{
    QString text = typed.left(127);
    // The first unit found ends the number; without one the text is in mm.
    struct Unit {
        const char* mark;
        int factor;
    };
    // The order matters because "m" is also part of "mm" and "cm". Were "m" tried first, "5 cm"
    // would be read as 5 m, 5000000 instead of 50000. The mark "i" covers "inch" and "in": 1 x 100
    // x 254 = 25400.
    static constexpr Unit kUnits[] = {{"mm", 10}, {"cm", 100}, {"i", 254}, {"m", 10000}};
    int factor = 10;
    for (const Unit& u : kUnits) {
        const int at = text.indexOf(QLatin1String(u.mark));
        if (at >= 0) {
            factor = u.factor;
            text.truncate(at);
            break;
        }
    }
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text[comma] = QLatin1Char('.');
    // Blanks go before the number is matched, so "1 000" is read as 1000 and not as 1.
    text.remove(QLatin1Char(' '));
    text.remove(QLatin1Char('\t'));
    // Anchored at the start but not at the end, so text after the number is ignored. With no
    // number at all the value is 0, which the range test below turns down.
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)"));
    const QRegularExpressionMatch m = number.match(text);
    const double value = m.hasMatch() ? m.captured(0).toDouble() : 0.0;
    // Rounded: "0.29mm" is 290 um, though 0.29 x 1000 lies just below 290.
    const double width = std::round(value * 100.0 * factor);
    // Accepts 1 micrometre to 10 metres. Written as a negated range so that a value that is not a
    // number is refused too; negative input and widths that round to 0 fall out here as well.
    if (!(width >= 1.0 && width <= 10000000.0))
        return 0;
    return static_cast<int32_t>(width);
}

// ---- Construction --------------------------------------------------------------

template <typename T>
T* TManuellPanel::Make(const char* name, QWidget* parent, int x, int y, int w, int h, int tag, const char* caption)
{
    // Qt's parent owns the new control, and m_controls keeps a plain pointer to it under its name.
    // A name used twice would replace the earlier entry, and Control would no longer find the
    // first one.
    auto* c = new T(parent);
    const QString n = QString::fromUtf8(name);
    c->setObjectName(n);
    c->setGeometry(x, y, w, h);
    if (tag)
        SetWidgetTag(c, tag);
    if (caption) {
        // Chosen at compile time by what the type offers: setText for buttons and labels, setTitle
        // for group boxes. A caption given for a type with neither would be dropped.
        if constexpr (requires { c->setText(QString()); })
            c->setText(QString::fromUtf8(caption));
        else if constexpr (requires { c->setTitle(QString()); })
            c->setTitle(QString::fromUtf8(caption));
    }
    m_controls.insert(n, c);
    return c;
}

// Makes a menu entry whose text comes from the tag. The object name is what PopupClick later
// compares with its tables, so the entry must carry the same name as its row.
QAction* TManuellPanel::MakeItem(QMenu& menu, const char* name, int tag)
{
    QAction* a = menu.addAction(ItemText(tag));
    a->setObjectName(QString::fromLatin1(name));
    a->setData(tag);
    m_items.insert(a->objectName(), a);
    return a;
}

// An unknown name gives a null pointer. ApplyConstructionRules uses that to go on to the menu
// items, while many other callers use the result unchecked and so need names that exist.
QWidget* TManuellPanel::Control(const QString& name) const { return m_controls.value(name); }
QAction* TManuellPanel::MenuItem(const QString& name) const { return m_items.value(name); }

TManuellPanel::TManuellPanel(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ManuellPanel"));
    SetWidgetTag(this, 10201);
    setWindowTitle(QStringLiteral("Manuell Fahren"));
    resize(661, 440);
    // BuildForm comes first because BuildPages puts its pages into PAllFunctions, which BuildForm
    // makes. Wiring looks controls up by name and so needs both to be finished.
    BuildForm();
    BuildPages();
    WireHandlers();
    ApplyConstructionRules(ManualPanelConfig::Read());
    FormCreate();
    // Comes last because the key filter is put on the controls the panel holds at that moment; a
    // control made afterwards would not be covered.
    m_keys = InstallManualPanelKeys(this);
}

// Shows one value on the work-offset page. The edits are numbered from 1, so n = 2 with axis 3
// goes to vNull34; an offset or axis out of range is ignored.
void TManuellPanel::ShowWorkOffset(int n, int axis, double value)
{
    static const char* const kAxisSuffix[4] = {"X", "Y", "Z", "4"};
    if (n < 0 || n > 5 || axis < 0 || axis > 3)
        return;
    if (auto* e = ControlAs<TVarEdit>(QStringLiteral("vNull%1").arg(n + 1) + QLatin1String(kAxisSuffix[axis])))
        e->SetInitialWert(value);
}

TManuellPanel::~TManuellPanel()
{
    // The key filter goes first, after letting go of a held key: a panel
    // still shown is hidden by the dialog's own destructor, whose window
    // deactivation would otherwise reach the filter on a panel half gone.
    if (m_keys) {
        m_keys->PanelGoes();
        delete std::exchange(m_keys, nullptr);
    }
    // The position is kept for the next panel, which FormCreate moves to the same place.
    RegistryWrite(REG_MANUAL_LEFT, x());
    RegistryWrite(REG_MANUAL_TOP, y());
    ProtocolLog(QStringLiteral("Manual move dialog end"));
    // Clears the entry just when it still points here: the factory's release may have emptied it
    // before, or a newer panel may already stand in it.
    if (TheForms().ManuellPanel == this)
        TheForms().ManuellPanel = nullptr;
}

// Builds the fixed parts around the function area: coordinate boxes, zero and move columns, bottom
// rows and the two menus. Texts with a tag are filled in later by LoadTexte from FormCreate.
void TManuellPanel::BuildForm()
{
    // Coordinate boxes: letters and values of the four axes.
    struct Box {
        const char* name;
        int tag, y;
        const char* values[4];
        const char* letters[4];
    };
    const Box boxes[] = {
        {"Maschinenkoordinaten", 60004, 7, {"AbsPosX", "AbsPosY", "AbsPosZ", "AbsPos4"},
         {"lAbsLetterX", "lAbsLetterY", "lAbsLetterZ", "lManuellAchsbezeichnungAchse4"}},
        {"Werkstueckkoordinaten", 60005, 177, {"RelPosX", "RelPosY", "RelPosZ", "RelPos4"},
         {"lRelLetterX", "lRelLetterY", "lRelLetterZ", "lManuellAchsbezeichnung2Achse4"}},
    };
    static const char* const kLetters[4] = {"X", "Y", "Z", "4"};
    for (const Box& b : boxes) {
        auto* box = Make<QGroupBox>(b.name, this, 62, b.y, 176, 158, b.tag);
        for (int axis = 0; axis < 4; ++axis) {
            // The four axes stand 32 pixels apart, so axis 3 begins at 24 + 32 x 3 = 120 and ends
            // at 144, inside the box's 158.
            Make<QLabel>(b.letters[axis], box, 8, 24 + 32 * axis, 20, 24, 0, kLetters[axis]);
            auto* value = Make<QLabel>(b.values[axis], box, 30, 24 + 32 * axis, 138, 24);
            value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        }
    }

    auto* zeroColumn = Make<QWidget>("p0Setzen", this, 4, 12, 52, 321);
    int y = 2;
    for (const ButtonRow& r : kZeroButtons) {
        Make<QPushButton>(r.name, zeroColumn, 2, y, 48, 42);
        y += 45;
    }
    Control(QStringLiteral("b0SetzenP"))->hide();
    auto* moveColumn = Make<QWidget>("p0Fahren", this, 601, 12, 52, 321);
    y = 2;
    for (const ButtonRow& r : kMoveButtons) {
        Make<QPushButton>(r.name, moveColumn, 2, y, 48, 34, 0, r.glyph ? nullptr : "XYZ");
        y += 35;
    }
    Control(QStringLiteral("sbNulFahrenPic"))->hide();
    Control(QStringLiteral("bFahrenXYZ"))->hide();

    // Just a frame for the function pages; BuildPages fetches it again by its name, so the local
    // pointer is not used further.
    auto* functions = Make<QWidget>("PAllFunctions", this, 247, 12, 353, 325);
    (void)functions;

    auto* left = Make<QWidget>("Panel14", this, 4, 340, 234, 90);
    Make<QCheckBox>("SpindelSignal", left, 4, 2, 110, 20, 60002);
    Make<QCheckBox>("KuehlerSignal", left, 4, 22, 110, 20, 60003);
    Make<QCheckBox>("cbEndlosReset", left, 118, 2, 112, 20, 60122);
    Make<QCheckBox>("cbUseMessgeraet", left, 118, 22, 112, 20, 60471, "Messgerät aktivieren");
    auto* raster = Make<QComboBox>("RasterBox", left, 4, 50, 226, 24);
    raster->setEditable(true);
    // The entry's place in the list is the step index: 0 is this text for continuous movement and
    // 1 to 9 are the fixed steps below, so 3 is "1 mm". Adding or reordering entries shifts the
    // meaning of stored step indexes.
    raster->addItem(GetText(6, 12));
    for (const char* item :
         {"0.01 mm", "0.1 mm", "1 mm", "10 mm", "100 mm", "0.01 inch", "0.1 inch", "1 inch", "10 inch"})
        raster->addItem(QString::fromLatin1(item));

    auto* right = Make<QWidget>("Panel5", this, 247, 340, 406, 90);
    int x = 2;
    for (const ButtonRow& r : kPageButtons) {
        Make<QPushButton>(r.name, right, x, 2, 34, 34, 0, r.glyph ? nullptr : "G54");
        x += 36;
    }
    struct Bit {
        const char* name;
        int tag, x, y;
    };
    // Four buttons side by side within the panel's 406 pixels.
    for (const Bit& b : {Bit{"AnfahrenButton", 60014, 2, 50}, Bit{"SpeichernButton", 60013, 103, 50},
                         Bit{"BitBtn2", 30001, 204, 50}, Bit{"BitBtn1", 30004, 305, 50}})
        Make<QPushButton>(b.name, right, b.x, b.y, 99, 34, b.tag);

    Make<QPushButton>("bNullpunktData", this, 4, 4, 20, 20, 0, "D")->hide();

    // Filled from the same tables that PopupClick searches, so a new row gets both its entry and
    // its action.
    for (const ItemRow& r : kStoreItems)
        MakeItem(SpeichernMenu, r.name, r.tag);
    for (const ItemRow& r : kMoveItems)
        MakeItem(AnfahrenMenu, r.name, r.tag);
    SpeichernMenu.setObjectName(QStringLiteral("SpeichernMenu"));
    AnfahrenMenu.setObjectName(QStringLiteral("AnfahrenMenu"));

    Timer1.setObjectName(QStringLiteral("Timer1"));
    // A short tick that brings RunManualPanelModal into play from the event loop;
    // InstallManualPanel makes the connection and StartShowTimer starts it.
    Timer1.setInterval(10);
}

// Makes the six function pages on top of one another and the work-offset page that covers them.
// ShowFunctionPage later brings one to the front.
void TManuellPanel::BuildPages()
{
    QWidget* area = Control(QStringLiteral("PAllFunctions"));
    // The position in this list is the page number that ShowFunctionPage, the codes in
    // kPageButtons and the remembered last page all use.
    static const char* const kPages[6] = {"FahrPanel",   "GezFahrPanel", "HandradPanel",
                                          "KantenPanel", "SoftstickPanel", "pAbtastPplatte"};
    for (int p = 0; p < 6; ++p)
        m_pages[p] = Make<QWidget>(kPages[p], area, 0, 0, 347, 321);

    // Jog page: the XY grid, the Z column and the fourth-axis row.
    QWidget* jog = m_pages[0];
    auto* xy = Make<QWidget>("Panel4", jog, 0, 0, 225, 210);
    for (const GridCell& c : kJogGrid) {
        auto* b = Make<QPushButton>(c.name, xy, kGridX[c.column], kGridY[c.row], 34, 34);
        // The button can take the focus by a click but not by the Tab key. Losing the focus stops
        // a jog, so the focus matters for these buttons more than for others.
        b->setFocusPolicy(Qt::ClickFocus);
    }
    Make<QLabel>("Label1", xy, 2, 70, 30, 16, 0, "X-");
    Make<QLabel>("Label2", xy, 190, 70, 30, 16, 0, "X+");
    // Y+ and Y- beside the Y buttons, in the grid's free cells: above and
    // below the grid there is no room for a line of text.
    Make<QLabel>("Label3", xy, kGridX[3] + 4, kGridY[0] + 9, 30, 16, 0, "Y+");
    Make<QLabel>("Label4", xy, kGridX[3] + 4, kGridY[4] + 9, 30, 16, 0, "Y-");
    auto* z = Make<QWidget>("Panel3", jog, 235, 0, 60, 210);
    Make<QLabel>("Label5", z, 10, 0, 40, 16, 0, "Z-");
    for (int i = 0; i < 4; ++i)
        Make<QPushButton>(kZJogNames[i], z, 13, 16 + 42 * i, 34, 34)->setFocusPolicy(Qt::ClickFocus);
    Make<QLabel>("Label6", z, 10, 184, 40, 16, 0, "Z+");
    auto* fourth = Make<QWidget>("Panel2", jog, 0, 215, 295, 60);
    Make<QLabel>("lManuellAchsbezeichnungMinusAchse4", fourth, 0, 20, 24, 16, 0, "4-");
    for (int i = 0; i < 4; ++i)
        Make<QPushButton>(k4JogNames[i], fourth, 30 + 42 * i, 10, 34, 34)->setFocusPolicy(Qt::ClickFocus);
    Make<QLabel>("lManuellAchsbezeichnungPlusAchse4", fourth, 200, 20, 24, 16, 0, "4+");

    // Targeted move.
    QWidget* targeted = m_pages[1];
    Make<QLabel>("lNeuePosition", targeted, 8, 4, 200, 16, 60114);
    static const char* const kAxisLetters[4] = {"X", "Y", "Z", nullptr};
    static const char* const kUnitLabels[4] = {"Label14", "Label16", "Label19", "Label27"};
    for (int axis = 0; axis < 4; ++axis) {
        const QByteArray edit = "VarEdit" + QByteArray::number(axis + 1);
        auto* e = Make<TVarEdit>(edit.constData(), targeted, 40, 24 + 28 * axis, 120, 24);
        e->SetTyp(typReal);
        e->SetVorKommaStellen(5);
        e->SetNachKommaStellen(3);
        e->SetVorzeichen(true);
        // The fourth axis uses Label26 rather than an "lGez" name: the construction rules hide
        // that label without a fourth axis, and SetPanelCaptionsAndUnits can change its letter.
        if (kAxisLetters[axis])
            Make<QLabel>(QByteArray(QByteArray("lGez") + kAxisLetters[axis]).constData(), targeted, 8, 24 + 28 * axis,
                         28, 24, 0, kAxisLetters[axis]);
        else
            Make<QLabel>("Label26", targeted, 8, 24 + 28 * axis, 28, 24, 0, "4");
        Make<QLabel>(kUnitLabels[axis], targeted, 166, 24 + 28 * axis, 40, 24);
    }
    Make<QLabel>("lGezSpeed", targeted, 8, 140, 120, 16, 60100);
    auto* speed = Make<TVarEdit>("VarEdit5", targeted, 40, 158, 120, 24);
    speed->SetTyp(typReal);
    speed->SetVorKommaStellen(5);
    speed->SetNachKommaStellen(2);
    speed->SetVorzeichen(true);
    Make<QLabel>("Label20", targeted, 166, 158, 60, 24);
    Make<QLabel>("lGezSpindle", targeted, 8, 186, 120, 16, 60116);
    auto* spindle = Make<TVarEdit>("VarEdit6", targeted, 40, 204, 120, 24);
    spindle->SetTyp(typInteger);
    spindle->SetVorKommaStellen(5);
    Make<QLabel>("lGezRpm", targeted, 166, 204, 60, 24, 0, "U/min");
    // Qt lets one radio button per parent be on, so these three form a group of their own on this
    // page, apart from those on the softstick page.
    Make<QRadioButton>("RadioButton4", targeted, 220, 24, 125, 20, 60004)->setChecked(true);
    Make<QRadioButton>("RadioButton5", targeted, 220, 48, 125, 20, 60005);
    Make<QRadioButton>("RadioButton6", targeted, 220, 72, 125, 20, 60117);
    Make<QPushButton>("StartBtn", targeted, 220, 270, 101, 34, 30023);

    // Handwheel.
    QWidget* wheel = m_pages[2];
    static const char* const kAx[4][2] = {{"BtnAx1", "X"}, {"BtnAx2", "Y"}, {"BtnAx3", "Z"}, {"BtnAx4", "4"}};
    for (int i = 0; i < 4; ++i)
        Make<QPushButton>(kAx[i][0], wheel, 8 + 44 * i, 8, 40, 34, 0, kAx[i][1]);
    auto* mode = Make<QGroupBox>("gbHandradModus", wheel, 8, 50, 160, 110);
    // Disabling the box disables the radio buttons in it as well, so they start as a display the
    // user cannot click.
    mode->setEnabled(false);
    Make<QRadioButton>("RBCont", mode, 8, 20, 140, 20, 0, "Continous");
    Make<QRadioButton>("RBStep", mode, 8, 44, 140, 20, 0, "Step");
    Make<QRadioButton>("RBStep2", mode, 8, 68, 140, 20, 0, "Step")->hide();
    auto* dist = Make<QGroupBox>("gbHandradWeite", wheel, 176, 50, 160, 110);
    dist->setEnabled(false);
    int ry = 20;
    for (const auto& [name, caption] : {std::pair{"RBDist001", "0.01 mm"}, std::pair{"RBDist01", "0.1 mm"},
                                        std::pair{"RBDist1", "1.0 mm"}, std::pair{"RBDistX", "x.x mm"}}) {
        Make<QRadioButton>(name, dist, 8, ry, 140, 20, 0, caption);
        ry += 22;
    }
    int bx = 8;
    for (const auto& [name, caption] : {std::pair{"HRRefBtn", "Ref"}, std::pair{"Set0Btn", "Set0"},
                                        std::pair{"Set000Btn", "Set000"}, std::pair{"Goto0Btn", "Goto000"}}) {
        Make<QPushButton>(name, wheel, bx, 170, 80, 34, 0, caption);
        bx += 84;
    }
    // Twins of the spindle and coolant boxes in the lower left panel. TwinBoxClick keeps each pair
    // equal, even while these are hidden.
    Make<QCheckBox>("HRSpindelSignal", wheel, 8, 214, 120, 20, 0, "Spindel")->hide();
    Make<QCheckBox>("HRKuehlerSignal", wheel, 140, 214, 120, 20, 0, "Kühlung")->hide();

    // Edge finder.
    QWidget* edge = m_pages[3];
    Make<QLabel>("lKantenTitel", edge, 8, 4, 330, 16, 40357);
    Make<QLabel>("Image4", edge, 8, 24, 180, 180);
    for (const auto& [name, ex, ey] : {std::tuple{"KantenBtnUp", 240, 30}, std::tuple{"KantenBtnDown", 240, 110},
                                       std::tuple{"KantenBtnRight", 280, 70}, std::tuple{"KantenBtnLeft", 200, 70},
                                       std::tuple{"KantenBtnCenter", 240, 70}})
        Make<QPushButton>(name, edge, ex, ey, 34, 34);
    Make<QLabel>("lTastDia", edge, 8, 220, 160, 16, 40350);
    auto* dia = Make<TVarEdit>("VETastDia", edge, 170, 216, 110, 24);
    Make<QLabel>("Label35", edge, 286, 216, 50, 24);
    Make<QLabel>("lTastGes", edge, 8, 250, 160, 16, 40351);
    auto* ges = Make<TVarEdit>("VETastGes", edge, 170, 246, 110, 24);
    Make<QLabel>("Label37", edge, 286, 246, 50, 24);
    for (TVarEdit* e : {dia, ges}) {
        e->SetTyp(typReal);
        e->SetVorKommaStellen(5);
        e->SetNachKommaStellen(2);
        e->SetVorzeichen(true);
    }

    // Softstick: the X/Y pad, the Z bar and the fourth-axis bar.
    QWidget* stick = m_pages[4];
    Make<SoftstickPad>("Image1", stick, 8, 8, 193, 193);
    Make<SoftstickPad>("Image2", stick, 210, 8, 25, 193);
    Make<SoftstickPad>("Image3", stick, 8, 210, 193, 25);
    Make<QLabel>("Label30", stick, 250, 10, 40, 16, 0, "X");
    Make<QLabel>("Label31", stick, 250, 30, 40, 16, 0, "Y");
    Make<QLabel>("Label32", stick, 250, 50, 60, 16, 0, "lock");
    // Ticked to match the softstickSpeed of 0 that FormCreate sets; the three buttons stand for
    // speeds 0 to 2.
    Make<QRadioButton>("RadioButton1", stick, 250, 90, 95, 20, 60111)->setChecked(true);
    Make<QRadioButton>("RadioButton2", stick, 250, 112, 95, 20, 60112);
    Make<QRadioButton>("RadioButton3", stick, 250, 134, 95, 20, 60113);

    // Touch plate.
    QWidget* plate = m_pages[5];
    Make<QLabel>("lAbtastPlatteTitel", plate, 8, 4, 330, 16, 40434);
    Make<QLabel>("Image5", plate, 8, 24, 180, 160);
    Make<QLabel>("lMessungNichtUebernommen", plate, 8, 190, 330, 16, 40441)->hide();
    Make<QPushButton>("bStartAntastPlattenMessung", plate, 200, 30, 101, 34, 30023);
    Make<QPushButton>("bbUebernehmen", plate, 200, 70, 101, 34, 30050)->setEnabled(false);
    Make<QCheckBox>("cbMitWinkel", plate, 8, 214, 160, 20, 40437);
    auto* angle = Make<TVarEdit>("vWinkel", plate, 170, 212, 80, 24);
    angle->SetTyp(typReal);
    angle->SetVorKommaStellen(2);
    angle->SetNachKommaStellen(1);
    angle->SetVorzeichen(true);
    auto* plateDia = Make<TVarEdit>("vAbtastPlatteDia", plate, 170, 242, 110, 24);
    plateDia->SetTyp(typReal);
    plateDia->SetVorKommaStellen(5);
    plateDia->SetNachKommaStellen(2);

    // The work-offset page lies over the others while shown.
    auto* offsets = Make<QGroupBox>("gbNullpunktEinstellung", area, 0, 0, 347, 321);
    // It covers the function page below it: no jog arrow may show between its edits.
    offsets->setAutoFillBackground(true);
    // Lies inside the offset page but is a group of its own, so the rules can take the fourth axis
    // away without touching X, Y and Z.
    auto* fourthOffsets = Make<QGroupBox>(kFourthOffsetGroup, offsets, 262, 12, 80, 200, 0, "Achse4");
    static const char* const kHeads[3] = {"X", "Y", "Z"};
    for (int c = 0; c < 3; ++c)
        Make<QLabel>(QByteArray("lNullHead" + QByteArray(kHeads[c])).constData(), offsets, 60 + 66 * c, 22, 60, 16, 0,
                     kHeads[c]);
    Make<QLabel>("lNullUnit", offsets, 60, 212, 40, 16, 0, "mm");
    static const char* const kAxisSuffix[4] = {"X", "Y", "Z", "4"};
    for (int n = 0; n < 6; ++n) {
        const int rowY = 41 + 28 * n;
        const QByteArray caption = "G" + QByteArray::number(54 + n);
        const QByteArray button = "Button" + QByteArray::number(n + 1);
        auto* b = Make<QPushButton>(button.constData(), offsets, 8, rowY, 48, 24, 0, caption.constData());
        // n is captured by value, so each button keeps its own offset number, 0 for G54 up to 5
        // for G59.
        connect(b, &QPushButton::clicked, this, [this, n] { OffsetButtonClick(n); });
        for (int axis = 0; axis < 4; ++axis) {
            // Put together the same way as in ShowWorkOffset, which finds the edits again by this
            // name.
            const QByteArray name = "vNull" + QByteArray::number(n + 1) + kAxisSuffix[axis];
            TVarEdit* e = axis < 3 ? Make<TVarEdit>(name.constData(), offsets, 60 + 66 * axis, rowY, 62, 24)
                                   : Make<TVarEdit>(name.constData(), fourthOffsets, 36, rowY - 29, 40, 24);
            e->SetTyp(typReal);
            e->SetVorKommaStellen(5);
            e->SetNachKommaStellen(2);
            e->SetVorzeichen(true);
            // The edits just show the offsets; ShowWorkOffset fills them from code.
            e->setEnabled(false);
        }
        Make<QLabel>(QByteArray("lNull4G" + QByteArray::number(54 + n)).constData(), fourthOffsets, 4, rowY - 29, 30,
                     24, 0, caption.constData());
    }
    offsets->hide();

    // Page 0 is left out, so the jog page is the one visible until FormShow chooses another.
    for (int p = 1; p < 6; ++p)
        m_pages[p]->hide();
}

// Connects the controls to their handlers once, at construction. It changes no machine state
// itself; the lambdas run later, on a click or an edit.
void TManuellPanel::WireHandlers()
{
    // Jog buttons: the event filter sees the real mouse press and release,
    // leaving and focus loss (the buttons' own signals also fire when the
    // pointer is dragged back over a button, which is no new press).
    auto jogButtons = Join({XyJogs(), ZJogs(), FourthJogs()});
    for (const char* name : jogButtons) {
        auto* b = ControlAs<QPushButton>(QString::fromLatin1(name));
        b->installEventFilter(this);
    }
    connect(ControlAs<QPushButton>(QStringLiteral("BitBtn2")), &QPushButton::clicked, this, [this] { BtnStopClick(); });
    connect(ControlAs<QPushButton>(QStringLiteral("BitBtn1")), &QPushButton::clicked, this, [this] { BitBtn1Click(); });

    auto* raster = ControlAs<QComboBox>(QStringLiteral("RasterBox"));
    connect(raster, &QComboBox::activated, this, [this](int index) { RasterBoxChange(index); });
    // textEdited comes from the user's typing and not from text set by code, so the flag marks
    // real input. RasterBoxExit checks it before it reads the field.
    connect(raster->lineEdit(), &QLineEdit::textEdited, this, [] { TheManualPanel().stepWidthTyped = true; });
    connect(raster->lineEdit(), &QLineEdit::editingFinished, this, [this] { RasterBoxExit(); });
    raster->lineEdit()->installEventFilter(this);

    auto* endless = ControlAs<QCheckBox>(QStringLiteral("cbEndlosReset"));
    // Writes the setting when the box is clicked. SetEndlessReset changes the same box with its
    // signals blocked, so that way does not lead back here.
    SetAndFire::BindClick(endless, [endless](QObject*) {
        ChangeSettings().Value(P_ENDLESSRST, endless->isChecked() ? 1 : 0);
    });

    auto* store = ControlAs<QPushButton>(QStringLiteral("SpeichernButton"));
    auto* move = ControlAs<QPushButton>(QStringLiteral("AnfahrenButton"));
    connect(store, &QPushButton::clicked, this, [this, store] {
        SpeichernMenu.popup(store->mapToGlobal(QPoint(store->width(), store->height())));
    });
    store->setContextMenuPolicy(Qt::CustomContextMenu);
    // A right click on the store button opens the other menu, the move-to one. The drives are
    // checked when an entry is chosen, in PopupClick.
    connect(store, &QWidget::customContextMenuRequested, this,
            [this, store](const QPoint& at) { AnfahrenMenu.popup(store->mapToGlobal(at)); });
    connect(move, &QPushButton::clicked, this, [this, move] {
        // Checked before the menu opens and once more in PopupClick, because the state can change
        // while the menu stands open.
        if (TheMachineStatus().drivesNotReady) {
            ReportDrivesNotReady();
            return;
        }
        AnfahrenMenu.popup(move->mapToGlobal(QPoint(move->width(), move->height())));
    });
    connect(&SpeichernMenu, &QMenu::triggered, this, [this](QAction* a) { PopupClick(a); });
    connect(&AnfahrenMenu, &QMenu::triggered, this, [this](QAction* a) { PopupClick(a); });
    for (const ButtonRow& r : kZeroButtons) {
        QWidget* b = Control(QString::fromLatin1(r.name));
        connect(static_cast<QPushButton*>(b), &QPushButton::clicked, this, [this, b] { ZeroButtonClick(b); });
    }
    for (const ButtonRow& r : kMoveButtons) {
        QWidget* b = Control(QString::fromLatin1(r.name));
        // Leaves out sbNulFahrenPic, whose code is -1; it is connected further down and leads to
        // the jog page instead of a move.
        if (r.code >= 0)
            connect(static_cast<QPushButton*>(b), &QPushButton::clicked, this, [this, b] { MoveButtonClick(b); });
    }
    for (const char* name : {"bMultipleZero", "bNullpunktData"})
        connect(ControlAs<QPushButton>(QString::fromLatin1(name)), &QPushButton::clicked, this,
                [this] { bNullpunktDataClick(); });
    connect(ControlAs<QPushButton>(QStringLiteral("sbNulFahrenPic")), &QPushButton::clicked, this,
            [this] { ManuellBtnClick(); });
    for (const ButtonRow& r : kPageButtons) {
        // The function pages' own buttons are wired with their pages.
        if (r.code < 0 || (r.code != 0 && r.code != 2))
            continue;
        auto* b = ControlAs<QPushButton>(QString::fromLatin1(r.name));
        const int page = r.code;
        // page is a copy made for this button, so the lambda does not depend on the loop's
        // variable after the loop has ended.
        connect(b, &QPushButton::clicked, this, [this, page] {
            if (page == 0)
                ManuellBtnClick();
            else if (page == 2)
                HandradBtnClick();
            else
                ShowFunctionPage(page);
        });
    }

    auto* spindle = ControlAs<QCheckBox>(QStringLiteral("SpindelSignal"));
    auto* hrSpindle = ControlAs<QCheckBox>(QStringLiteral("HRSpindelSignal"));
    auto* coolant = ControlAs<QCheckBox>(QStringLiteral("KuehlerSignal"));
    auto* hrCoolant = ControlAs<QCheckBox>(QStringLiteral("HRKuehlerSignal"));
    // Bound through the set-and-fire helper, so that a box set from code runs
    // its handler as a click would.
    for (QCheckBox* box : {spindle, hrSpindle})
        SetAndFire::BindClick(box, [this, box](QObject*) { SpindelSignalClick(box); });
    for (QCheckBox* box : {coolant, hrCoolant})
        SetAndFire::BindClick(box, [this, box](QObject*) { KuehlerSignalClick(box); });
    SetAndFire::BindClick(ControlAs<QCheckBox>(QStringLiteral("cbUseMessgeraet")),
                          [this](QObject*) { cbUseMessgeraetClick(); });

    // Handwheel page: the axis buttons show the handwheel's axis; the four
    // command buttons act as the handwheel's own keys.
    static const char* const kAx[4] = {"BtnAx1", "BtnAx2", "BtnAx3", "BtnAx4"};
    for (const char* name : kAx)
        connect(ControlAs<QPushButton>(QString::fromLatin1(name)), &QPushButton::clicked, this, [this] {
            // Whichever of the four is clicked, the focus goes to the button of the handwheel's
            // present axis. The click does not select an axis.
            const int axis = Handwheel().axis;
            if (axis >= 0 && axis < 4)
                Control(QString::fromLatin1(kAx[axis]))->setFocus();
        });
    struct WheelKey {
        const char* name;
        // Points to the event member a button raises, so the four buttons can share one line of
        // wiring.
        bool HandwheelBlock::*event;
    };
    for (const WheelKey& k : {WheelKey{"HRRefBtn", &HandwheelBlock::homingEvent},
                              WheelKey{"Set0Btn", &HandwheelBlock::zeroAxisEvent},
                              WheelKey{"Set000Btn", &HandwheelBlock::zeroAllEvent},
                              WheelKey{"Goto0Btn", &HandwheelBlock::gotoZeroEvent}}) {
        // Copied out of the loop's item, which no longer exists when the button is clicked.
        auto event = k.event;
        connect(ControlAs<QPushButton>(QString::fromLatin1(k.name)), &QPushButton::clicked, this,
                [event] { RaiseHandwheelEvent(event); });
    }

    WireProbePages();

    // The store and move buttons and menus: whether the click came from the
    // mouse (see MoveOutlivesItsRelease).
    for (const char* name : {"bFahrenX", "bFahrenY", "bFahrenZ", "bFahren4", "bFahrenXY", "bFahrenP", "bFahrenBlk",
                             "bFahrenXYZ", "b0SetzenX", "b0SetzenY", "b0SetzenZ", "b0Setzen4", "b0SetzenXY",
                             "b0SetzenXYZ", "b0SetzenP", "KantenBtnUp", "KantenBtnDown", "KantenBtnRight",
                             "KantenBtnLeft", "KantenBtnCenter", "bStartAntastPlattenMessung"}) {
        QWidget* b = Control(QString::fromLatin1(name));
        // The mark tells the event filter to note for this widget whether a mouse release came
        // last. A button that starts a move but is missing from this list would leave the note of
        // an earlier click standing.
        b->setProperty(kClickedByMouse, true);
        b->installEventFilter(this);
    }
    for (QMenu* menu : {&SpeichernMenu, &AnfahrenMenu}) {
        menu->setProperty(kClickedByMouse, true);
        menu->installEventFilter(this);
    }

    // Softstick page: speed and the axis locks.
    for (int i = 0; i < 3; ++i)
        connect(ControlAs<QRadioButton>(QStringLiteral("RadioButton%1").arg(i + 1)), &QRadioButton::clicked, this,
                [i] { TheManualPanel().softstickSpeed = i; });
    for (const char* name : {"Label30", "Label31", "Label32"})
        Control(QString::fromLatin1(name))->installEventFilter(this);
    WireStepBoxDoubleClick();
}

// Walks the rules in table order and sets visibility or enabling as each one says, so the last
// rule that holds for a control wins. It runs once, from the constructor and before FormCreate,
// which may then change single controls further.
void TManuellPanel::ApplyConstructionRules(const ManualPanelConfig& config)
{
    for (const Rule& rule : ConstructionRules()) {
        if (!Holds(rule.when, config))
            continue;
        const bool value = ValueOf(rule.value, config);
        for (const char* n : rule.names) {
            const QString name = QString::fromUtf8(n);
            // A name is looked for among the controls first and then among the menu entries; one
            // found in neither is passed over.
            if (QWidget* w = Control(name))
                rule.aspect == Aspect::Shown ? w->setVisible(value) : w->setEnabled(value);
            else if (QAction* a = MenuItem(name))
                rule.aspect == Aspect::Shown ? a->setVisible(value) : a->setEnabled(value);
        }
    }
    if (config.gallHood)
        ShowFunctionPage(0);
}

// Fills the finished form with its starting values: step width, measuring device, texts, scaling,
// probe data and position. It ends before the panel is shown; what must be fresh at each showing
// is done in FormShow.
void TManuellPanel::FormCreate()
{
    // Stays set past the end of this method until FormShow clears it. Meanwhile the measuring
    // device's handler does not pull the focus to the spindle box.
    Initialising = true;

    // Step width: continuous with JOGENDLESS or when the user step (which has
    // no item) was chosen last; otherwise the table step stays.
    const int step = GetStepIndex();
    // Entries 0 to 9 exist in the step box, so a stored step of 3 selects "1 mm", while a value
    // outside that range falls back to entry 0.
    if (Param(P_JOGENDLESS) || step < 0 || step > 9) {
        SetStepItem(0);
        SetStepIndex(0);
    } else {
        SetStepItem(step);
    }
    // The text now in the box came from code, so leaving the box must not read it as a typed
    // width.
    TheManualPanel().stepWidthTyped = false;

    // Measuring device: offered with a pilot laser or a camera. Under
    // teach-in its form owns the device: the panel shows that form's choice,
    // and a zero point stored here takes the device's offset by it.
    auto* device = ControlAs<QCheckBox>(QStringLiteral("cbUseMessgeraet"));
    if (Hook(TheManualPanelHooks().teachinFormExists)) {
        device->setEnabled(false);
        // Set without signals, since the click handler could switch outputs or open the camera
        // view. The field useMeasuringDevice is therefore set by hand in the next line.
        SetBoxQuietly(device, TheTeachin().measuringDevice);
        useMeasuringDevice = TheTeachin().measuringDevice;
    } else {
        const bool laser = Hook(TheManualPanelHooks().pilotLaser), camera = Hook(TheManualPanelHooks().camera);
        // With both devices present the camera's text is used; with neither the box is hidden.
        device->setVisible(laser || camera);
        if (camera)
            device->setText(GetText(4, 398));
        else if (laser)
            device->setText(GetText(4, 395));
    }

    TheManualPanel().keypadShift = false;
    setMinimumSize(465, 340);
    SetFormFontName(this, QStringLiteral("Arial"));
    LoadTexte(this);
    ShowTextIdHints(this);
    SetPanelHints();

    const FormScaling& scaling = TheFormScaling();
    if (scaling.on) {
        static constexpr double kFactors[] = {1.0, 1.25, 1.5, 1.75, 2.0, 2.5};
        const int screen = Param(P_SCREEN);
        // The screen parameter picks the factor: negative values count as 1.0 and values above 5
        // as 5, so the index stays within the six entries.
        const double factor = screen < 0 ? 1.0 : kFactors[std::min(screen, 5)];
        // Must come before ScaleForm. scaling is a reference, so the sizes passed on are read
        // after this call.
        ComputeScaleTarget();
        ScaleForm(this, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
        // Cut down to whole pixels: a screen value of 1 gives 5 x 1.25 = 6.25, so 6.
        TheManualPanel().padCentreRadius = static_cast<int>(5 * factor);
    }
    DrawSoftstickPads();

    // These flags live in the shared panel state and could still hold what the previous panel
    // left, so each new panel sets them back.
    TheManualPanel().softstickPageOn = false;
    TheManualPanel().softstickSpeed = 0;
    TheManualPanel().softstickLockX = TheManualPanel().softstickLockY = false;
    SetLockColours();
    TheManualPanel().targetedMovePageOn = false;
    ControlAs<QRadioButton>(QStringLiteral("RadioButton4"))->setChecked(true);
    TheManualPanel().edgeFinderPageOn = false;

    // The position is scaled by 0.001 before it is turned into the display unit, so 12500 becomes
    // 12.5 mm. SetInitialWert fills the edit with the present position as the starting target.
    for (int axis = 0; axis < 4; ++axis)
        ControlAs<TVarEdit>(QStringLiteral("VarEdit%1").arg(axis + 1))
            ->SetInitialWert(LengthToDisplay(GetAxisPosition(axis) * 0.001));
    ControlAs<TVarEdit>(QStringLiteral("VETastDia"))->SetInitialWert(ParamKey("TASTDIA") * 0.001);
    ControlAs<TVarEdit>(QStringLiteral("vAbtastPlatteDia"))->SetInitialWert(ParamKey("TASTABDIA") * 0.001);
    // This parameter counts hundredths, unlike the thousandths around it: 4500 gives 45.0.
    ControlAs<TVarEdit>(QStringLiteral("vWinkel"))->SetInitialWert(ParamKey("WTAST") * 0.01);
    const bool withAngle = ParamKey("USEWTAST") != 0;
    ControlAs<QCheckBox>(QStringLiteral("cbMitWinkel"))->setChecked(withAngle);
    Control(QStringLiteral("vWinkel"))->setEnabled(withAngle);
    ControlAs<TVarEdit>(QStringLiteral("VETastGes"))->SetInitialWert(SpeedToDisplay(ParamKey("TASTGES") * 0.001));

    int32_t left = 0, top = 0;
    // Each coordinate is applied only if it was found in the registry; the other keeps its present
    // value, so a first start leaves the window where Qt puts it.
    if (RegistryRead(REG_MANUAL_LEFT, &left))
        move(left, y());
    if (RegistryRead(REG_MANUAL_TOP, &top))
        move(x(), top);
    ProtocolLog(QStringLiteral("Manual move dialog"));
    LoadPanelGlyphs();
}

void TManuellPanel::DrawSoftstickPads()
{
    // The pads paint themselves; their knobs start at their centres.
    for (const char* name : {"Image1", "Image2", "Image3"})
        ControlAs<SoftstickPad>(QString::fromLatin1(name))->ResetKnob();
}

// Shows a locked axis in grey and a free one in black. It must be called after each change of the
// lock flags, because nothing else updates the labels.
void TManuellPanel::SetLockColours()
{
    auto colour = [this](const char* name, bool grey) {
        Control(QString::fromLatin1(name))
            ->setStyleSheet(grey ? QStringLiteral("color: rgb(128,128,128)") : QStringLiteral("color: black"));
    };
    colour("Label30", TheManualPanel().softstickLockX);
    colour("Label31", TheManualPanel().softstickLockY);
}

void TManuellPanel::LoadPanelGlyphs()
{
    // The listed window styles take the dark set of pictures, every other value the normal one.
    const int style = Param(P_WINST);
    LoadPanelGlyphSet(style == 2 || style == 7 || style == 10 || style == 11 || style == 13);
}

// Loads the pictures of the button columns, the page row and the arrows. Dark ones have "_Neg"
// added to the name, so BM_Handrad is read from ":/manual/BM_Handrad_Neg.png".
void TManuellPanel::LoadPanelGlyphSet(bool dark)
{
    auto load = [this, dark](const ButtonRow& r) {
        if (!r.glyph)
            return;
        auto* b = ControlAs<QPushButton>(QString::fromLatin1(r.name));
        const QString name = QString::fromLatin1(r.glyph) + (dark ? QStringLiteral("_Neg") : QString());
        // The name is kept on the button whether or not the picture exists, so it can still be
        // asked for.
        b->setProperty("glyph", name);
        const QString file = QStringLiteral(":/manual/") + name + QStringLiteral(".png");
        // A missing picture gives an empty icon instead of leaving the one from the other set in
        // place.
        b->setIcon(QFile::exists(file) ? QIcon(file) : QIcon());
    };
    for (const ButtonRow& r : kZeroButtons)
        load(r);
    for (const ButtonRow& r : kMoveButtons)
        load(r);
    for (const ButtonRow& r : kPageButtons)
        load(r);
    for (const auto& [name, glyph] : ArrowGlyphs()) {
        auto* b = ControlAs<QPushButton>(QString::fromLatin1(name));
        const QString file = QStringLiteral(":/manual/") + glyph + (dark ? QStringLiteral("_Neg") : QString()) +
                             QStringLiteral(".png");
        b->setIcon(QFile::exists(file) ? QIcon(file) : QIcon());
    }
}

void TManuellPanel::SetPanelHints()
{
    for (const HintRow& h : kHints)
        if (QWidget* w = Control(QString::fromLatin1(h.name)))
            w->setToolTip(GetText(h.section, h.id));
}

// Sets the window title, the Z captions and the unit labels from the parameters. It writes whole
// texts rather than swapping old ones, so running it at each showing gives the same result.
void TManuellPanel::SetPanelCaptionsAndUnits()
{
    QString caption = GetText(5, 5);
    // Start of the title while a position is taught; the purpose, 1 to 4, adds what is being
    // taught. Any other purpose keeps the plain title.
    const QString taught = caption + QStringLiteral(" - ") + GetText(5, 22) + QStringLiteral(" - ");
    switch (TheTeachin().jogPurpose) {
    case 1: caption = taught + GetText(3, 31); break;
    case 2: caption = taught + GetText(3, 33); break;
    case 3: caption = taught + GetText(3, 34) + QStringLiteral(" -2"); break;
    case 4: caption = taught + GetText(3, 34) + QStringLiteral(" -3"); break;
    default: break;
    }
    setWindowTitle(caption);
    if (Param(P_ZTINVERT)) {
        ControlAs<QLabel>(QStringLiteral("Label5"))->setText(QStringLiteral("Z+"));
        ControlAs<QLabel>(QStringLiteral("Label6"))->setText(QStringLiteral("Z-"));
    }
    // Units by EINH: 0 mm and mm/s, 1 mm and mm/min, 2 inch and inch/s.
    const int unit = Param(P_EINH);
    // With EINH 1 the lengths show text 81 and the speeds text 83; with EINH 2 they show 84 and
    // 85.
    const int length = unit == 2 ? 84 : 81;
    const int speed = unit == 0 ? 82 : unit == 1 ? 83 : 85;
    for (const char* name : {"Label14", "Label16", "Label19", "Label27", "Label35"})
        ControlAs<QLabel>(QString::fromLatin1(name))->setText(GetText(4, length));
    for (const char* name : {"Label20", "Label37"})
        ControlAs<QLabel>(QString::fromLatin1(name))->setText(GetText(4, speed));
    // Without a fourth axis the letter and degree texts below stay untouched.
    if (!TheMachineState().has4thAxis)
        return;
    struct Letter {
        const char* control;
        const char* letter;
        bool degrees;
    };
    // Row number is the value of X4PROG. The first column names the label that takes the letter:
    // the one on the targeted-move page for U and E, the one in the machine coordinate box for the
    // rest.
    static constexpr Letter kLetters[] = {
        {"Label26", "U", false},
        {"lManuellAchsbezeichnungAchse4", "V", false},
        {"lManuellAchsbezeichnungAchse4", "W", false},
        {"lManuellAchsbezeichnungAchse4", "A", true},
        {"lManuellAchsbezeichnungAchse4", "B", true},
        {"lManuellAchsbezeichnungAchse4", "C", true},
        {"Label26", "E", false},
    };
    int program = Param(P_X4PROG);
    if (program < 0 || program > 6)
        program = 0;
    const Letter& l = kLetters[program];
    ControlAs<QLabel>(QString::fromLatin1(l.control))->setText(QString::fromLatin1(l.letter));
    // For the turning axes A, B and C the unit beside the target is degrees instead of the length
    // unit set above. X4PROG 3 therefore shows "A" and "° ".
    if (l.degrees)
        ControlAs<QLabel>(QStringLiteral("Label27"))->setText(QStringLiteral("° "));
}

// The base class runs first, then the panel is prepared again. This happens at each show event,
// not just at the first one.
void TManuellPanel::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Readies the panel for use: it opens a page, sets captions and units and, if several work offsets
// are in use, applies the selected one. Applying an offset also writes parameters, so showing the
// panel is more than a display matter.
void TManuellPanel::FormShow()
{
    Initialising = true;
    Control(QStringLiteral("bStartAntastPlattenMessung"))->setFocus();
    CallHook(TheManualPanelHooks().pointerOverDialog);
    setCursor(Qt::ArrowCursor);

    const bool multipleZeroPoints = Param(P_USEMULTIPLE0) != 0;
    if (multipleZeroPoints) {
        // Whether this button is hidden later serves as the test for several work offsets being in
        // use, in PopupClick, ZeroButtonClick and BitBtn1Click.
        Control(QStringLiteral("bMultipleZero"))->setEnabled(true);
        Control(QStringLiteral("gbNullpunktEinstellung"))->hide();
    } else {
        Control(QStringLiteral("bMultipleZero"))->hide();
        Control(QStringLiteral("bNullpunktData"))->hide();
    }

    // The page closed last opens again through its own button, so that its
    // function (the handwheel's, the softstick's) is switched on with it.
    const int last = TheManualPanelHooks().lastPage ? TheManualPanelHooks().lastPage() : -1;
    // No remembered page: the handwheel's page opens if one is connected, otherwise the jog page.
    // Page 5 is not stored by FormClose, so no branch is needed for it.
    if (last < 0 && TheKeyState().handwheelPresent)
        HandradBtnClick();
    else if (last < 0)
        ShowFunctionPage(0);
    else if (last == 0)
        ManuellBtnClick();
    else if (last == 1)
        GezFahrBtnClick();
    else if (last == 2)
        HandradBtnClick();
    else if (last == 3)
        KantenTasterBtnClick();
    else if (last == 4)
        SoftstickBtnClick();

    SetPanelCaptionsAndUnits();

    if (multipleZeroPoints) {
        // A paused job: the panel starts on the job's active offset.
        if (TheJobRun().panel)
            NoteSelectedWorkOffset(TheJobZeroPoints().activeZeroPoint);
        SetOffsetCaption(TheWorkOffsets().selectedZeroPoint);
        // Puts the selected offset into force and does not just show it, so the positions on the
        // panel match the caption.
        bMultipleZeroClick();
        ShowNullpunkteInManualPanel();
    }

    // While the points for angle scaling are taken, the panel goes to the jog page and the
    // controls for setting and storing zero points are disabled. The End button gets another text,
    // since BitBtn1Click then also takes the point.
    if (TheModes().angleScalingStep > 0) {
        ManuellBtnClick();
        for (const char* name : {"p0Setzen", "b0SetzenX", "b0SetzenY", "b0SetzenZ", "b0SetzenXY", "b0SetzenXYZ",
                                 "b0Setzen4", "bAbtastPlatte", "SpeichernButton"})
            Control(QString::fromLatin1(name))->setEnabled(false);
        ControlAs<QPushButton>(QStringLiteral("BitBtn1"))->setText(GetText(3, 0));
    }
    Initialising = false;
}

// Shows one page, hides the other five and sets the page flags to match. It does not switch off
// what the old page was running; callers such as ManuellBtnClick do that first. A number outside 0
// to 5 opens page 0.
void TManuellPanel::ShowFunctionPage(int page)
{
    if (page < 0 || page > 5)
        page = 0;
    for (int p = 0; p < 6; ++p)
        m_pages[p]->setVisible(p == page);
    m_pages[page]->raise();
    TheManualPanel().targetedMovePageOn = page == 1;
    TheManualPanel().edgeFinderPageOn = page == 3;
    TheManualPanel().softstickPageOn = page == 4;
    TheManualPanel().touchPlatePageOn = page == 5;
}

// Asks each page's own hidden flag instead of isVisible, which would also be false for the chosen
// page whenever the dialog itself is not on screen.
int TManuellPanel::VisiblePage() const
{
    for (int p = 0; p < 6; ++p)
        if (!m_pages[p]->isHidden())
            return p;
    return -1;
}

void TManuellPanel::ManuellBtnClick()
{
    // Has to come before the page changes, because ShowFunctionPage overwrites the flags that tell
    // which page was active.
    EndActivePageFunction();
    ShowFunctionPage(0);
}

// Ends manual mode from the End button, Esc or the close box. The point is taken and the job's
// offset put back before LeaveManual, since leaving takes the panel away.
void TManuellPanel::BitBtn1Click()
{
    TheManualPanel().keypadShift = false;
    if (ControlAs<QCheckBox>(QStringLiteral("cbUseMessgeraet"))->isChecked()) {
        // Angle scaling takes two points through the measuring device: step 1 reports the first
        // and step 3 the second. Other steps report nothing.
        if (TheModes().angleScalingStep == 1)
            CallHook(TheManualPanelHooks().pointTakenByDevice, 1);
        else if (TheModes().angleScalingStep == 3)
            CallHook(TheManualPanelHooks().pointTakenByDevice, 2);
    }
    if (Hook(TheManualPanelHooks().cameraViewOpen) && TheManualPanelHooks().cameraView)
        TheManualPanelHooks().cameraView(this, false);
    // Needed when a job is paused and several offsets are in use: the user may have chosen another
    // offset on this panel, and the job must not go on with that one.
    if (!Control(QStringLiteral("bMultipleZero"))->isHidden() && TheJobRun().panel) {
        // The paused job gets its own offsets back.
        NoteSelectedWorkOffset(TheJobZeroPoints().jobZeroPoint);
        // Applies the offset noted in the line before; without that line it would apply the one
        // chosen on the panel.
        bMultipleZeroClick();
        SelectZeroPoint(TheJobZeroPoints().activeZeroPoint);
        for (int axis = 0; axis < 4; ++axis)
            ShowAxisPosition(axis);
        // Work offsets are numbered 0 to 5 for G54 to G59, so an active number of 2 shows "G56";
        // outside that range the main window's button is left alone.
        if (TheJobZeroPoints().activeZeroPoint >= 0 && TheJobZeroPoints().activeZeroPoint <= 5)
            TheViews().ShowZeroPointButton(QStringLiteral("G%1").arg(54 + TheJobZeroPoints().activeZeroPoint));
        ProtocolLogF("Nullpunkt-Button G%d", 54 + TheWorkOffsets().selectedZeroPoint);
    }
    AnglePointReached();
    LeaveManual();
    CallHook(TheManualPanelHooks().suppressClicks);
}

// Esc comes here. It does what the End button does, and nothing while that button is disabled. The
// base class is not called, so the dialog does not close by itself but waits for CloseModal.
void TManuellPanel::reject()
{
    if (EndButtonEnabled())
        BitBtn1Click();
}

void TManuellPanel::closeEvent(QCloseEvent* event)
{
    // The close box does what Esc does: it stops what moves, and with
    // nothing moving it leaves as End does (manual mode's end then takes the
    // panel away).
    event->ignore();
    // Leaving takes all three: manual mode allows it, End is enabled and no jog button is held. If
    // one is missing, the close box acts as a stop.
    if (ManualMayLeave() && EndButtonEnabled() && !JogButtonHeld)
        reject();
    else
        StopManKey();
}

// The page has to be noted first, while the dialog is still open; after that the base class ends
// the modal loop with this result.
void TManuellPanel::done(int result)
{
    FormClose();
    QDialog::done(result);
}

void TManuellPanel::FormClose()
{
    const int page = VisiblePage();
    // The touch-plate page, number 5, is not remembered, so the next panel opens on the page
    // stored before it.
    if (page >= 0 && page <= 4 && TheManualPanelHooks().setLastPage)
        TheManualPanelHooks().setLastPage(page);
}

// ---- Jog buttons ------------------------------------------------------------------

void TManuellPanel::JogPressed(QWidget* sender, bool leftButton)
{
    // A second press while one is held only stops the held jog.
    if (JogButtonHeld) {
        ProtocolLog(QStringLiteral("MouseOnActivate Stoppen"));
        ManStoppen(sender);
        return;
    }
    // The focus moves before the jog is marked and started. If another jog button had it, that
    // button's FocusOut runs a stop, which must be over before this jog begins or it would stop
    // the new one.
    sender->setFocus();
    HeldJogControl = sender;
    JogButtonHeld = true;
    ProtocolLog(QStringLiteral("MouseOnActivate Fahren"));
    // Another mouse button marks the jog button as held but starts no move; its release goes
    // through ManStoppen like that of a left click.
    if (!leftButton) {
        ProtocolLog(QStringLiteral("Fahren - !mbLeft"));
        return;
    }
    FahrenButton(sender);
}

void TManuellPanel::FahrenButton(QWidget* sender)
{
    // This jog is the action started last: its release stops it, whatever
    // a move before it left behind.
    TheManualPanel().noStopOnRelease = false;
    HeldJogControl = sender;
    ProtocolLog(QStringLiteral("Fahren - ") + sender->objectName());
    // The direction depends on the parameters at the moment of the press, so a change of TO,
    // PRELLO or ZAXDIS takes effect at the next jog.
    const PanelJog j =
        JogOfButton(sender->objectName(), Param(P_TO), Param(P_PRELLO) != 0, Param(P_ZAXDIS) != 0);
    if (j.kind == PanelJog::Diagonal)
        JogDiagonal(j.direction, j.fast);
    else if (j.kind == PanelJog::Axis)
        j.fast ? JogFast(j.axis, j.positive) : JogSlow(j.axis, j.positive);
}

// Ends a held jog on release. Without one it does nothing, so the release that follows a pointer
// already dragged off the button causes no second stop.
void TManuellPanel::ManStoppen(QWidget* sender)
{
    if (!JogButtonHeld)
        return;
    ProtocolLog(QStringLiteral("ManStoppen - ") + sender->objectName());
    // Both marks are cleared before StopMan, so an event that arrives during the stop finds no
    // held jog.
    HeldJogControl = nullptr;
    JogButtonHeld = false;
    StopMan();
}

void TManuellPanel::JogLeft(QWidget* sender)
{
    // The pointer crosses these buttons all the time without a press; such a Leave must not stop
    // anything.
    if (!JogButtonHeld)
        return;
    JogButtonHeld = false;
    QString line = QStringLiteral("MouseLeave - ") + sender->objectName();
    if (HeldJogControl)
        line += QStringLiteral("LeaveFrom - ") + HeldJogControl->objectName();
    ProtocolLog(line);
    if (HeldJogControl == sender) {
        HeldJogControl = nullptr;
        StopMan();
    }
}

// Used by the stop button and by a jog button that loses the focus. Unlike ManStoppen it does not
// ask whether a button is held.
void TManuellPanel::BtnStopClick()
{
    ProtocolLog(QStringLiteral("Stop OnExit"));
    StopManKey();
}

// Watches the jog buttons, the lock labels and the widgets marked with kClickedByMouse. It ends in
// the base class and does not swallow the event, so the widgets still react as usual.
bool TManuellPanel::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    const QString name = watched->objectName();
    // The filter runs before the button handles the release and emits clicked, so the note is
    // already true when the click's handler asks for it. A click made by a key brings no mouse
    // release and leaves it false.
    if (watched->property(kClickedByMouse).toBool()) {
        if (event->type() == QEvent::MouseButtonPress)
            m_clickedByMouse = false;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_clickedByMouse = true;
    }
    // Only the kind matters here, so TO, PRELLO and ZAXDIS are given as neutral values;
    // FahrenButton asks again with the real ones.
    if (w && qobject_cast<QPushButton*>(w) && JogOfButton(name, 0, false, false).kind != PanelJog::None) {
        if (event->type() == QEvent::MouseButtonPress) {
            JogPressed(w, static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            ManStoppen(w);
        } else if (event->type() == QEvent::MouseMove) {
            // The pressed button keeps the pointer (it grabs the mouse), so
            // no Leave comes before the release: the pointer dragged off the
            // button ends the press here.
            const QPoint at = static_cast<QMouseEvent*>(event)->position().toPoint();
            // The position is relative to the button, so one outside its rectangle means the
            // pointer was dragged off. JogLeft then clears the mark, and further moves do nothing.
            if (JogButtonHeld && HeldJogControl == w && !w->rect().contains(at))
                JogLeft(w);
        } else if (event->type() == QEvent::Leave) {
            // Dragging off a held button: the press is over, the button
            // must not report a release on its own again.
            JogLeft(w);
        } else if (event->type() == QEvent::FocusOut) {
            BtnStopClick();
        }
    } else if (event->type() == QEvent::MouseButtonPress) {
        if (name == QLatin1String("Label30") || name == QLatin1String("Label31")) {
            // A click on one axis locks the other; a second click frees it.
            const bool x = name == QLatin1String("Label30");
            // Despite the name, own is the lock that this label sets, which is the other axis's: a
            // click on X sets softstickLockY and clears softstickLockX, a second click on X clears
            // softstickLockY again. Both locks are thus not on together.
            bool& own = x ? TheManualPanel().softstickLockY : TheManualPanel().softstickLockX;
            bool& other = x ? TheManualPanel().softstickLockX : TheManualPanel().softstickLockY;
            if (own) {
                own = false;
            } else {
                own = true;
                other = false;
            }
            SetLockColours();
        } else if (name == QLatin1String("Label32")) {
            // The third label frees both axes, whichever was locked.
            TheManualPanel().softstickLockX = TheManualPanel().softstickLockY = false;
            SetLockColours();
        }
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Step width -----------------------------------------------------------------------

namespace {

// Runs `action` on a double-click on the watched widgets and lets the
// widget have the click as well.
class DoubleClickWatch : public QObject {
public:
    // Becomes a child of owner, which deletes it, so nobody has to keep a pointer to it.
    DoubleClickWatch(QObject* owner, std::function<void()> action) : QObject(owner), m_action(std::move(action)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonDblClick)
            m_action();
        // The base class answers false, so the double-click goes on to the widget after the action
        // has run.
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_action;
};

} // namespace

void TManuellPanel::WireStepBoxDoubleClick()
{
    // The box's text field takes the clicks of an editable box, the box
    // itself those on its arrow.
    auto* raster = ControlAs<QComboBox>(QStringLiteral("RasterBox"));
    // A filter object of its own, so the panel's own eventFilter need not know about the step box.
    // Being the panel's child, it goes with the panel that its action uses.
    auto* watch = new DoubleClickWatch(this, [this] { RasterBoxDblClick(); });
    raster->installEventFilter(watch);
    raster->lineEdit()->installEventFilter(watch);
}

// Takes over an entry chosen by the user. The entry's place in the list is the step index; an
// index below 0, meaning no entry, is passed on as 0.
void TManuellPanel::RasterBoxChange(int index)
{
    stepItem = index;
    SetStepIndex(index < 0 ? 0 : index);
}

// A double-click goes straight back to entry 0, continuous movement, and sets both the box and the
// step in force.
void TManuellPanel::RasterBoxDblClick()
{
    SetStepItem(0);
    SetStepIndex(0);
}

void TManuellPanel::RasterBoxExit()
{
    // editingFinished also comes when the field is left without typing. Without this test the text
    // of a chosen entry would be read again and turned into a user step.
    if (!TheManualPanel().stepWidthTyped)
        return;
    TheManualPanel().stepWidthTyped = false;
    auto* raster = ControlAs<QComboBox>(QStringLiteral("RasterBox"));
    const int32_t width = ParseStepWidth(raster->currentText());
    if (width > 0) {
        SetUserStep(width);
        // One past the last list entry, 9, so it marks a typed width that the list does not hold.
        stepItem = 10;
        return;
    }
    // Text that gives no usable width falls back to continuous movement, and the field shows that
    // entry's text instead of the refused input.
    SetStepIndex(0);
    SetStepItem(0);
    raster->setEditText(GetText(6, 12));
}

// ---- Store and move-to ----------------------------------------------------------

void TManuellPanel::PopupClick(QAction* item)
{
    // Serves both menus. The check stands before any table is searched, so neither a zero point
    // nor a move gets through while the drives are not ready.
    if (TheMachineStatus().drivesNotReady) {
        ReportDrivesNotReady();
        return;
    }
    const QString name = item->objectName();
    for (const ItemRow& r : kStoreItems) {
        if (name != QLatin1String(r.name))
            continue;
        SetZeropoint(r.code);
        // Codes 0 and 4 are the zero points that include Z alone or with X and Y. With TLIFT set
        // they are treated like the start of a move, so the release of the key that chose the
        // entry does not stop it.
        if ((r.code == 0 || r.code == 4) && Param(P_TLIFT) != 0)
            MoveOutlivesItsRelease();
        // The button is hidden when a single zero point is used; then there is no selected offset
        // to copy to.
        if (r.copiesToOffset && !Control(QStringLiteral("bMultipleZero"))->isHidden())
            CopyZeroToSelectedOffset();
        return;
    }
    for (const ItemRow& r : kMoveItems) {
        if (name != QLatin1String(r.name))
            continue;
        MoveTo(r.code);
        MoveOutlivesItsRelease();
        return;
    }
}

// Sets the zero point whose code belongs to the clicked button. The button is found by its name,
// so the handler can serve the whole column.
void TManuellPanel::ZeroButtonClick(QWidget* sender)
{
    if (TheMachineStatus().drivesNotReady) {
        ReportDrivesNotReady();
    } else {
        for (const ButtonRow& r : kZeroButtons) {
            if (sender->objectName() != QLatin1String(r.name))
                continue;
            SetZeropoint(r.code);
            if ((r.code == 0 || r.code == 4) && Param(P_TLIFT) != 0)
                MoveOutlivesItsRelease();
        }
    }
    // As after a stored zero point: a refused store rewrites equal values.
    if (!Control(QStringLiteral("bMultipleZero"))->isHidden())
        CopyZeroToSelectedOffset();
}

// Serves the move column and also the start button of the touch-plate page, which is not in the
// table and has code 60 of its own.
void TManuellPanel::MoveButtonClick(QWidget* sender)
{
    for (const ButtonRow& r : kMoveButtons)
        if (r.code >= 0 && sender->objectName() == QLatin1String(r.name))
            MoveTo(r.code);
    if (sender->objectName() == QLatin1String("bStartAntastPlattenMessung"))
        MoveTo(60);
    MoveOutlivesItsRelease();
}

void TManuellPanel::MoveOutlivesItsRelease()
{
    // The key that clicked the button is still down and its release must
    // not stop the move. A mouse click came with its release, so nothing of
    // it is left to outlive.
    TheManualPanel().noStopOnRelease = !m_clickedByMouse;
    // Used up by this click; otherwise a following click by key would still count as one by mouse.
    m_clickedByMouse = false;
}

// ---- Spindle, coolant, measuring device ---------------------------------------------------

void TManuellPanel::SetBoxQuietly(QCheckBox* box, bool checked)
{
    // Blocks the box's signals until the end of the method, so its click handler does not run.
    // Used where the display must follow without switching an output.
    const QSignalBlocker block(box);
    box->setChecked(checked);
}

// Every box that code sets as if clicked goes through here.
void TManuellPanel::SetBoxFromCode(QCheckBox* box, bool checked) { SetAndFire::SetChecked(box, checked); }

// Keeps the two boxes of a pair equal and switches their output once. sender is the box clicked,
// or null when the engine or a key asks for a change.
void TManuellPanel::TwinBoxClick(QCheckBox* sender, QCheckBox* main, QCheckBox* twin, bool& busy, int output)
{
    // Setting the other box from code runs its handler too, which comes back here. Without this
    // guard the output would be toggled a second time and end where it began.
    if (busy)
        return;
    busy = true;
    if (TheMachineStatus().drivesNotReady) {
        // Drives not ready: a tick is taken back from both boxes and reported. Unticking passes
        // without a message, and in both cases the output is left alone.
        if (main->isChecked()) {
            SetBoxQuietly(main, false);
            SetBoxQuietly(twin, false);
            ReportDrivesNotReady();
        }
    } else if (TheMachineStatus().guardHoodOpen) {
        if (main->isChecked()) {
            SetBoxQuietly(main, false);
            SetBoxQuietly(twin, false);
            ShowErrorMessage(12, 0, QString());
        }
    } else {
        // The clicked box already has its new state, so just the other one follows. With no sender
        // both have to change: if main is off, twin is set on and main then copies it.
        if (sender == main) {
            SetBoxFromCode(twin, main->isChecked());
        } else if (sender == twin) {
            SetBoxFromCode(main, twin->isChecked());
        } else {
            SetBoxFromCode(twin, !main->isChecked());
            SetBoxFromCode(main, twin->isChecked());
        }
        // This toggles the output and is not told a state, so it must run exactly once for each
        // change of the boxes.
        ToggleOutput(output);
    }
    busy = false;
}

void TManuellPanel::SpindelSignalClick(QCheckBox* sender)
{
    auto* main = ControlAs<QCheckBox>(QStringLiteral("SpindelSignal"));
    TwinBoxClick(sender, main, ControlAs<QCheckBox>(QStringLiteral("HRSpindelSignal")),
                 TheManualPanel().spindleBoxBusy, 1);
    // Read after TwinBoxClick, which may have taken the tick back, so the field holds the state
    // that really stands.
    spindleBoxChecked = main->isChecked();
}

void TManuellPanel::KuehlerSignalClick(QCheckBox* sender)
{
    auto* main = ControlAs<QCheckBox>(QStringLiteral("KuehlerSignal"));
    TwinBoxClick(sender, main, ControlAs<QCheckBox>(QStringLiteral("HRKuehlerSignal")),
                 TheManualPanel().coolantBoxBusy, 2);
    coolantBoxChecked = main->isChecked();
}

// Switches the measuring device with its box: output 3 for the pilot laser and the camera view for
// a camera. While the teach-in form exists it does nothing, as the device is that form's.
void TManuellPanel::cbUseMessgeraetClick()
{
    if (Hook(TheManualPanelHooks().teachinFormExists))
        return;
    if (!Initialising)
        Control(QStringLiteral("SpindelSignal"))->setFocus();
    // Guards against being entered again while the camera view or an output is being switched.
    if (MeasuringDeviceBusy)
        return;
    MeasuringDeviceBusy = true;
    auto* box = ControlAs<QCheckBox>(QStringLiteral("cbUseMessgeraet"));
    // As with the spindle and coolant boxes, a tick is taken back with a message while the drives
    // are not ready or the hood is open, and unticking switches nothing then.
    if (TheMachineStatus().drivesNotReady) {
        if (box->isChecked()) {
            SetBoxQuietly(box, false);
            ReportDrivesNotReady();
        }
    } else if (TheMachineStatus().guardHoodOpen) {
        if (box->isChecked()) {
            SetBoxQuietly(box, false);
            ShowErrorMessage(12, 0, QString());
        }
    } else if (box->isChecked()) {
        if (Hook(TheManualPanelHooks().pilotLaser))
            ToggleOutput(3);
        if (Hook(TheManualPanelHooks().camera) && TheManualPanelHooks().cameraView)
            TheManualPanelHooks().cameraView(this, true);
    } else if (Hook(TheManualPanelHooks().cameraViewOpen)) {
        if (TheManualPanelHooks().cameraView)
            TheManualPanelHooks().cameraView(this, false);
        // Ticking switched the pilot laser on as well: it goes off with the box.
        if (Hook(TheManualPanelHooks().pilotLaser))
            ToggleOutput(3);
    } else {
        // No camera view is open, so the laser alone was switched on by the tick and is switched
        // off here.
        ToggleOutput(3);
    }
    // Taken at the end, because the box may have been unticked again above.
    useMeasuringDevice = box->isChecked();
    MeasuringDeviceBusy = false;
}

// ---- The engine's view ------------------------------------------------------------------------

namespace {
// What DisableFunctionButtons locks. The stop button BitBtn2 is not in it and so can still be
// used; p0Fahren and p0Setzen are frames, and disabling them disables the buttons inside.
const char* const kFunctionButtons[] = {
    "SpeichernButton", "AnfahrenButton", "RasterBox",    "SpindelSignal", "KuehlerSignal",  "HRSpindelSignal",
    "HRKuehlerSignal", "BitBtn1",        "cbEndlosReset", "KantenTasterBtn", "SoftstickBtn", "GezFahrBtn",
    "ManuellBtn",      "HandradBtn",     "cbUseMessgeraet", "p0Fahren",     "p0Setzen",      "bMultipleZero",
    "bAbtastPlatte",
};
} // namespace

void TManuellPanel::DisableFunctionButtons()
{
    for (const char* name : kFunctionButtons)
        Control(QString::fromLatin1(name))->setEnabled(false);
    ShowTouchPlateResult();
}

// Not a plain reversal of DisableFunctionButtons: the edge finder, touch plate and handwheel
// buttons are enabled if the caller says so and otherwise stay as they are, while the store button
// is set either way.
void TManuellPanel::EnableFunctionButtons(const ManualOptionalButtons& optional)
{
    for (const char* name : {"AnfahrenButton", "RasterBox", "SpindelSignal", "KuehlerSignal", "HRSpindelSignal",
                             "HRKuehlerSignal", "BitBtn1", "cbEndlosReset", "p0Fahren", "p0Setzen", "bMultipleZero",
                             "SoftstickBtn", "GezFahrBtn", "ManuellBtn", "cbUseMessgeraet"})
        Control(QString::fromLatin1(name))->setEnabled(true);
    Control(QStringLiteral("SpeichernButton"))->setEnabled(optional.store);
    if (optional.edgeFinder)
        Control(QStringLiteral("KantenTasterBtn"))->setEnabled(true);
    if (optional.touchPlate)
        Control(QStringLiteral("bAbtastPlatte"))->setEnabled(true);
    if (optional.handwheel)
        Control(QStringLiteral("HandradBtn"))->setEnabled(true);
    // Teach-in's form keeps the measuring device (see FormCreate).
    if (Hook(TheManualPanelHooks().teachinFormExists))
        Control(QStringLiteral("cbUseMessgeraet"))->setEnabled(false);
    ShowTouchPlateResult();
}

void TManuellPanel::SetEndButtonEnabled(bool enabled) { Control(QStringLiteral("BitBtn1"))->setEnabled(enabled); }
bool TManuellPanel::EndButtonEnabled() const { return Control(QStringLiteral("BitBtn1"))->isEnabled(); }

// Shows both positions of one axis; an axis outside 0 to 3 is ignored.
void TManuellPanel::ShowAxisTexts(int axis, const QString& machine, const QString& workpiece)
{
    static const char* const kAbs[4] = {"AbsPosX", "AbsPosY", "AbsPosZ", "AbsPos4"};
    static const char* const kRel[4] = {"RelPosX", "RelPosY", "RelPosZ", "RelPos4"};
    if (axis < 0 || axis > 3)
        return;
    auto* a = ControlAs<QLabel>(QString::fromLatin1(kAbs[axis]));
    auto* r = ControlAs<QLabel>(QString::fromLatin1(kRel[axis]));
    a->setText(machine);
    r->setText(workpiece);
    // repaint draws at once instead of waiting for the event loop, so the numbers also follow
    // while the caller keeps the loop busy.
    a->repaint();
    r->repaint();
}

// The four texts go to Label1 to Label4, which lie on the X- side, the X+ side, and beside the
// upper and the lower Y buttons.
void TManuellPanel::SetXyCaptions(const char* l1, const char* l2, const char* l3, const char* l4)
{
    const char* captions[4] = {l1, l2, l3, l4};
    for (int i = 0; i < 4; ++i)
        ControlAs<QLabel>(QStringLiteral("Label%1").arg(i + 1))->setText(QString::fromLatin1(captions[i]));
}

// Exchanges whatever the two labels show, so a second call puts the old captions back.
void TManuellPanel::SwapZCaptions()
{
    auto* five = ControlAs<QLabel>(QStringLiteral("Label5"));
    auto* six = ControlAs<QLabel>(QStringLiteral("Label6"));
    const QString text = five->text();
    five->setText(six->text());
    six->setText(text);
}

// Sets the letter in both coordinate boxes and beside the jog row; "A" gives "A+" and "A-" there.
void TManuellPanel::SetFourthAxisLetter(const QString& letter)
{
    ControlAs<QLabel>(QStringLiteral("lManuellAchsbezeichnungAchse4"))->setText(letter);
    ControlAs<QLabel>(QStringLiteral("lManuellAchsbezeichnung2Achse4"))->setText(letter);
    ControlAs<QLabel>(QStringLiteral("lManuellAchsbezeichnungPlusAchse4"))->setText(letter + QLatin1Char('+'));
    ControlAs<QLabel>(QStringLiteral("lManuellAchsbezeichnungMinusAchse4"))->setText(letter + QLatin1Char('-'));
}

// Hides the fourth axis's jog buttons, values and direction labels. The buttons for its zero point
// and move are not touched here.
void TManuellPanel::HideFourthAxis()
{
    for (const char* name : Join({FourthJogs(), FourthValues(), FourthDirectionLabels()}))
        Control(QString::fromLatin1(name))->hide();
}

// Shows a step in the box without changing the step in force; SetStepIndex does that. For an item
// without an entry, such as 10 for a typed width, the box shows entry 0 while stepItem keeps the
// 10.
void TManuellPanel::SetStepItem(int item)
{
    stepItem = item;
    auto* raster = ControlAs<QComboBox>(QStringLiteral("RasterBox"));
    const QSignalBlocker block(raster);
    raster->setCurrentIndex(item >= 0 && item < raster->count() ? item : 0);
    raster->repaint();
}

// Shows the setting without writing it back, since the box's click handler does not run.
void TManuellPanel::SetEndlessReset(bool checked)
{
    SetBoxQuietly(ControlAs<QCheckBox>(QStringLiteral("cbEndlosReset")), checked);
}

void TManuellPanel::SetBusyCursor(bool busy) { setCursor(busy ? Qt::WaitCursor : Qt::ArrowCursor); }

// Leaves the Z buttons as the ones still usable. The diagonals are locked too, as XyJogs contains
// them.
void TManuellPanel::LockAllButZ()
{
    for (const char* name : Join({XyJogs(), FourthJogs()}))
        Control(QString::fromLatin1(name))->setEnabled(false);
}

// Changes the display and its field but not the output, so it suits a spindle that has already
// been switched off elsewhere.
void TManuellPanel::UncheckSpindleBoxes()
{
    SetBoxQuietly(ControlAs<QCheckBox>(QStringLiteral("SpindelSignal")), false);
    SetBoxQuietly(ControlAs<QCheckBox>(QStringLiteral("HRSpindelSignal")), false);
    spindleBoxChecked = false;
}

void TManuellPanel::UncheckCoolantBoxes()
{
    SetBoxQuietly(ControlAs<QCheckBox>(QStringLiteral("KuehlerSignal")), false);
    SetBoxQuietly(ControlAs<QCheckBox>(QStringLiteral("HRKuehlerSignal")), false);
    coolantBoxChecked = false;
}

// The engine's and the keys' toggle: both boxes change, the output follows.
void TManuellPanel::ToggleSpindleBox() { SpindelSignalClick(nullptr); }
// No sender means a change of state rather than a click: both boxes flip, and the drive and hood
// checks in TwinBoxClick still apply.
void TManuellPanel::ToggleCoolantBox() { KuehlerSignalClick(nullptr); }

// The panel is not opened in this call but at the next tick, so the caller returns before the
// modal loop begins.
void TManuellPanel::StartShowTimer() { Timer1.start(); }

// Ends the loop started by exec in RunManualPanelModal. Going through done also makes FormClose
// remember the page.
void TManuellPanel::CloseModal()
{
    done(1);
    update();
}

// True when a jog is held and its button no longer has the focus. With no held control it is
// false, so it cannot be read as "nothing has the focus".
bool TManuellPanel::HeldJogControlLostFocus() const { return HeldJogControl && !HeldJogControl->hasFocus(); }

void RunManualPanelModal()
{
    auto* panel = dynamic_cast<TManuellPanel*>(ManualPanelView());
    // The panel is tested first, so a pending request is not taken when there is no panel to show.
    // A tick with nothing pending ends here.
    if (!panel || !TakeManualPanelPending())
        return;
    // Does not return until the dialog has been closed; the engine is told afterwards, in the next
    // line.
    panel->exec();
    ManualPanelClosed();
}

// Hands the engine a way to make and release the panel, so that it works with a ManualView and
// need not know this class.
void InstallManualPanel()
{
    ManualPanelFactory f;
    f.create = [] {
        // Made without a parent, so no other widget deletes it; the release function below does.
        auto* panel = new TManuellPanel;
        TheForms().ManuellPanel = panel;
        QObject::connect(&panel->Timer1, &QTimer::timeout, panel, [] { RunManualPanelModal(); });
        return static_cast<ManualView*>(panel);
    };
    // The panel goes once its modal loop has returned to the event loop.
    f.release = [](ManualView* view) {
        auto* panel = dynamic_cast<TManuellPanel*>(view);
        if (!panel)
            return;
        // Stopped before the deletion is queued, so no tick tries to open a panel that is about to
        // go.
        panel->Timer1.stop();
        if (TheForms().ManuellPanel == panel)
            TheForms().ManuellPanel = nullptr;
        panel->deleteLater();
    };
    SetManualPanelFactory(std::move(f));
}

// An empty factory takes the place of the installed one, so its functions are no longer reachable
// from the engine.
void RemoveManualPanel() { SetManualPanelFactory(ManualPanelFactory()); }

// ---- Work offsets G54 to G59 ---------------------------------------------------------

namespace {
const char* const kOffsetPageButtons[] = {"HandradBtn", "KantenTasterBtn", "SoftstickBtn",
                                          "GezFahrBtn", "ManuellBtn",      "bAbtastPlatte"};
} // namespace

// Opens or closes the work-offset page. While it is open the page buttons are disabled, so no
// function page can be changed beneath it.
void TManuellPanel::bNullpunktDataClick()
{
    QWidget* page = Control(QStringLiteral("gbNullpunktEinstellung"));
    const bool open = page->isHidden();
    page->setVisible(open);
    if (open)
        page->raise();
    for (const char* name : kOffsetPageButtons)
        Control(QString::fromLatin1(name))->setEnabled(!open);
}

// Chooses one of the six offsets, puts it into force and closes the page. The page buttons are
// enabled again one by one, by what the machine has, instead of all at once.
void TManuellPanel::OffsetButtonClick(int n)
{
    NoteSelectedWorkOffset(n);
    bMultipleZeroClick();
    Control(QStringLiteral("gbNullpunktEinstellung"))->hide();
    Control(QStringLiteral("HandradBtn"))->setEnabled(TheKeyState().handwheelPresent);
    for (const char* name : {"SoftstickBtn", "GezFahrBtn", "ManuellBtn"})
        Control(QString::fromLatin1(name))->setEnabled(true);
    const int family = TheMachineState().controllerFamily;
    // Without a usable probe the edge finder and touch-plate buttons are left as
    // bNullpunktDataClick disabled them.
    if (family == 1 || family == 2 || family == 4 || !TheMachineStatus().hasProbeInput)
        return;
    const MachineSettings& s = TheMachineSettings();
    const bool block = TheMachineStatus().hasSurfaceProbe && s.On(Setting::Probe);
    for (const char* name : {"SBTiefeZ", "SBMaxZ", "SBNullpunktZ"})
        MenuItem(QString::fromLatin1(name))->setEnabled(block);
    Control(QStringLiteral("bFahrenBlk"))->setVisible(block);
    Control(QStringLiteral("KantenTasterBtn"))->setEnabled(block);
    Control(QStringLiteral("bAbtastPlatte"))->setEnabled(TheMachineStatus().hasSurfaceProbe && s.On(Setting::ProbePlate));
}

// Shows the offset on the panel's button and in the main window, so n = 3 reads "G57" in both. A
// number outside 0 to 5 leaves both captions as they were.
void TManuellPanel::SetOffsetCaption(int n)
{
    if (n < 0 || n > 5)
        return;
    const QString caption = QStringLiteral("G%1").arg(54 + n);
    ControlAs<QPushButton>(QStringLiteral("bMultipleZero"))->setText(caption);
    TheViews().ShowZeroPointButton(caption);
}

// Puts the selected work offset into force: it stores the choice, sets the zero point, marks it
// for sending and shows the positions again. It is not the click handler of the bMultipleZero
// button, which opens the offset page; other methods call it after noting a selection.
void TManuellPanel::bMultipleZeroClick()
{
    const int n = TheWorkOffsets().selectedZeroPoint;
    ChangeSettings().Value(P_NULLC, n);
    ChangeSettings().Changed();
    SetNullpunkt(n);
    // The new zero point goes to the controller with the next exchange.
    for (int index : {P_UX, P_UY, P_UZ})
        ChangeSettings().Unsent(index);
    CallHook(TheManualPanelHooks().zeroPointApplied);
    SetOffsetCaption(n);
    ProtocolLogF("Nullpunkt-Button G%d", 54 + n);
    // The positions shown below depend on the zero point, so it is taken over before they are
    // written.
    TakeZeroFromParameters();
    for (int axis = 0; axis < 4; ++axis)
        ShowAxisPosition(axis);
}

// Writes the zero point just set into the selected offset, so that choosing this offset again
// brings it back.
void TManuellPanel::CopyZeroToSelectedOffset()
{
    ChangeSettings().Changed();
    StoringZeroPoint = true;
    // Has to come before bMultipleZeroClick, which applies the selected offset; the other way
    // round the offset's old values would be applied over the new zero point. The flag around the
    // call marks the time of storing.
    StoreNullpunkt(TheWorkOffsets().selectedZeroPoint);
    StoringZeroPoint = false;
    bMultipleZeroClick();
    TakeZeroFromParameters();
    for (int axis = 0; axis < 4; ++axis)
        ShowAxisPosition(axis);
    ShowNullpunkteInManualPanel();
}
