// Choosing and combining the technologies: the use boxes' click table, the
// caption of the main window's active-technology button, and the control
// groups of the technology pages that both switch as a whole.
//
// A click on a use box switches other technologies off by unchecking their
// boxes through the set-and-fire helper, so each of them runs its own
// switched-off row (and caption update) before the outer row goes on.
#include "PagesDlg.h"

#include <QAbstractButton>
#include <QListWidget>
#include <cstring>

#include "ParamTechnology.h"
#include "components/SetAndFire.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Texts.h"
#include "link/ControllerIdentity.h"
#include "link/MachineFacts.h"

namespace {

// --- the control groups -------------------------------------------------------------------

struct ControlGroup {
    // GroupNamed and WithFields compare this by its characters, so a row's group name must match
    // exactly, including case.
    const char* name;
    // Only pointers are kept, so the names must live as long as the static table that holds them.
    std::vector<const char*> controls;
};

// The group of each technology sheet that its fields (PagesDlgTables.h) join.
constexpr std::pair<const char*, const char*> kGroupOfSheet[] = {
    {"TSTechnologieRundachse", "RotaryControls"},   {"TSTechnologieTangential", "TangentialControls"},
    {"TSTechnologieDosieren", "DosingControls"},    {"TSTechnologiePlasma", "PlasmaControls"},
    {"TSTechnologie3DDruck", "PrintControls"},      {"TSTechnologieLaser", "LaserSettingControls"},
    {"TSTechnologieSchleifen", "GrindingControls"},
};

// Takes the groups by value, appends to each the field controls of the sheet paired with it, and
// hands the result back. A group without a sheet, such as LaserShadingControls or
// GreyLevelControls, keeps just the names written out for it. A control that is both written out
// and found on the sheet appears twice, which only repeats the same setEnabled call.
std::vector<ControlGroup> WithFields(std::vector<ControlGroup> groups)
{
    for (auto [sheet, name] : kGroupOfSheet)
        for (ControlGroup& g : groups)
            if (!std::strcmp(g.name, name))
                for (const char* control : FieldControlsOn(sheet))
                    g.controls.push_back(control);
    return groups;
}

// The table is built on the first call and shared afterwards, so the pointers GroupNamed hands out
// stay valid and FieldControlsOn is asked once per sheet.
const std::vector<ControlGroup>& ControlGroups()
{
    static const std::vector<ControlGroup> groups = WithFields({
        {"RotaryControls", {"RAEna", "lRundAchseDurchmesser", "RADurchmesser", "GBRundachse"}},
        {"TangentialControls",
         {"CBTangens", "lTangentialWinkelStop", "lTangentialWinkelAusheben", "lTangentialHoeheAusheben",
          "lTangentialHoeheAushebenUnit", "TanW1", "TanW2", "TanH", "aushebpupd", "dreh360", "CBT2alle", "CBT2gerade",
          "CBT2ungerade"}},
        {"DosingControls",
         {"dosvorlauf", "dosnachlauf", "Label104", "Label105", "gbDosierenDosieren", "cbDosierenLeistungsreduktion"}},
        {"PlasmaControls",
         {"Label245",    "olzkorr",        "Label12",      "VEZHKSchnittGes", "LZHKAEOff",     "VEZHKAEOff",
          "LZHKAETot",   "VEZHKAETot",     "LZHKAEVerst",  "VEZHKAEVerst",    "LZHKOSMess",    "VEZHKOSMess",
          "LZHKOSDick",  "VEZHKOSDick",    "LZHKOSSchnitt", "VEZHKOSSchnitt", "LZHKOSRueck",   "VEZHKOSRueck",
          "LZHKOSZeit",  "VEZHKOSZeit",    "RBZHKKeine",   "RBZHKTast",       "RBZHKEing",     "RBZHKAnalog",
          "RBZHKBrannow", "RBZHKBrannowPro", "CBZHKOSEna", "GBZHKTE",         "GBZHKAnalog",   "GBZHKOS",
          "GroupBox68",  "Label250"}},
        {"PrintControls", {"vKantenReduktion", "Label81", "Label96", "GroupBox76", "GroupBox77"}},
        {"LaserShadingControls",
         {"GroupBox44", "GroupBox27", "rbLaserGraustufenPWM", "rbLaserGraustufenPWMInvertiert", "rbKeine"}},
        {"GrindingControls", {"GroupBox73", "GroupBox74", "rbSchleifenGraustufenPWM", "rbSchleifenGraustufenPWMInvertiert"}},
        {"LaserSettingControls",
         {"gbKantenLeistunsreduktion", "cbKantenLeistundreduktion", "cbHoehenErmittlung", "cbAutoLasGx", "cbLaserToolPar",
          "cbKLMitAbfrage", "vFocusZHoehe", "lUnitFZHoehe", "lFocusZHoehe", "vLasergeschwindigkeit",
          "lLaserGeschwindigkeit", "lUnitLasergeschwindigkeit", "lProzentLeistungPilotLaser", "vLeistungPilotLaser",
          "lLeistungPilotLaser", "vGraustufenMax", "lGraustufenMax", "lProzentMax", "vGraustufenMin", "lGraustufenMin",
          "lProzentMin", "cbGrauStufen", "cbNormierungGreyScale"}},
        {"GreyLevelControls",
         {"gbGrauStufen", "Label130", "Label135", "Label142", "lProzentWeiss", "lProzentGrau", "lProzentSchwarz", "vWeiss",
          "vGrau", "vSchwarz", "tbWeiss", "tbGrau", "tbSchwarz"}},
    });
    return groups;
}

// A linear search by exact name; an unknown name gives null. EnableTechnologyGroup uses the result
// directly, so a group name passed there must be one from ControlGroups().
const ControlGroup* GroupNamed(const char* name)
{
    for (const ControlGroup& g : ControlGroups())
        if (!std::strcmp(g.name, name))
            return &g;
    return nullptr;
}

// These three belong to GreyLevelControls but are left as they are when the laser is switched off,
// through Target::GroupButBars.
const char* const kGreyBars[] = {"tbWeiss", "tbGrau", "tbSchwarz"};

bool IsGreyBar(const char* name)
{
    for (const char* bar : kGreyBars)
        if (!std::strcmp(bar, name))
            return true;
    return false;
}

// --- the technologies ---------------------------------------------------------------------

enum Tech { kRotary, kTangential, kDosing, kPlasma, kPrint, kLaser, kGrinding, kDigitizing, kTechCount };
// Sets of technologies are bit masks with one bit for each enum value: kPlasma is 3, so its bit is
// 8.
constexpr unsigned Bit(Tech t) { return 1u << t; }
// With eight technologies this is (1 << 8) - 1 = 255. It follows kTechCount, which must therefore
// stay the last enumerator.
constexpr unsigned kAllTechs = (1u << kTechCount) - 1;
// For example AllBut(kPlasma) is 255 & ~8 = 247: all the others, but never the technology itself,
// so a row built with it cannot uncheck its own box.
constexpr unsigned AllBut(Tech t) { return kAllTechs & ~Bit(t); }

// Ties a technology to its two check boxes, the two parameters that stand for the same facts
// outside the dialog, and its caption text.
struct TechnologyRow {
    // CheckTechnologieClick also recognises the clicked technology by this box.
    const char* useBox;
    // Read only for CaptionSource::Dialog, where it takes the place of presentParam; digitizing
    // looks at its working parameter value instead.
    const char* accessoryBox;
    int useParam;  // -1: digitizing has none
    int presentParam;
    int section, id;  // caption text; 0, 0: the fixed "DIG"
};
// Indexed by Tech, as are the switched-on rows, the switched-off rows and kCaptionUnchecks. A new
// or moved technology needs the same position in all four tables.
const TechnologyRow kTechnologies[kTechCount] = {
    {"cbTechnologieRundachse", "CBMRundgravur", P_UR, P_MCR, 3, 21},
    {"cbTechnologieTangential", "CBMTangential", P_UT, P_MCT, 4, 190},
    {"cbTechnologieDosieren", "CBMDosieren", P_UD, P_MCD, 4, 106},
    {"cbTechnologiePlasma", "CBMPlasma", P_UP, P_MCP, 3, 45},
    {"cbTechnologie3DDruck", "CBM3D", P_U3, P_MC3, 1, 115},
    {"cbTechnologieLaser", "CBMLaser", P_UL, P_MCL, 1, 116},
    {"cbTechnologieSchleifen", "CBMSchleifen", P_US, P_MCS, 1, 117},
    {"cbTechnologieDigitalisieren", "CBMDigitalisieren", -1, P_MDG, 0, 0},
};

// The runtime flags a click sets at once: rotary, tangential, dosing, plasma.
enum : int8_t { kKeep = -1 };
// The index is the position in a row's flags array. The default branch serves index 3, plasma, so
// a fifth flag would need a case of its own.
void SetRuntimeFlag(int flag, bool on)
{
    switch (flag) {
    case 0: NoteRotaryTechnology(on); break;
    case 1: NoteTangentialTechnology(on); break;
    case 2: NoteDosingTechnology(on); break;
    default: NotePlasmaTechnology(on); break;
    }
}

// What a row switches: a named group, one control, or a menu item of the
// main window; some only while the grey levels are (not) in use.
enum class Target : uint8_t { Group, Control, MainItem, GroupButBars };
// Judged against the cbGrauStufen box at the moment the item is switched, not when the tables are
// built.
enum class When : uint8_t { Always, GreyOn, GreyOff };
struct Item {
    Target target;
    const char* name;
    When when = When::Always;
};
Item Grp(const char* name, When when = When::Always) { return {Target::Group, name, when}; }
Item Ctl(const char* name) { return {Target::Control, name}; }
Item Menu(const char* name) { return {Target::MainItem, name}; }

// One row per technology, carried out by SwitchedOn in the order enables, flags, unchecks,
// disables.
struct SwitchedOnRow {
    // Bit mask of the technologies that cannot run beside this one. Rotary and tangential leave
    // dosing and laser out of theirs, because either head can work together with the axis or the
    // knife.
    unsigned unchecks;
    // In SetRuntimeFlag's order: 1 sets, 0 clears, kKeep leaves the flag untouched.
    int8_t flags[4];
    std::vector<Item> enables;
    std::vector<Item> disables;
};
struct SwitchedOffRow {
    int8_t flags[4];
    std::vector<Item> disables;
};

// Rows stand in Tech order. The laser row lists GreyLevelControls on both sides with opposite
// conditions, so exactly one of the two takes effect: the group is enabled with the grey levels in
// use and disabled otherwise.
const std::vector<SwitchedOnRow>& SwitchedOnRows()
{
    static const std::vector<SwitchedOnRow> rows = {
        {Bit(kTangential) | Bit(kPlasma) | Bit(kPrint) | Bit(kGrinding) | Bit(kDigitizing),
         {1, 0, 0, 0},
         {Grp("RotaryControls")},
         {Grp("TangentialControls"), Grp("PlasmaControls"), Grp("PrintControls"), Grp("GrindingControls"), Ctl("rbKeine")}},
        {Bit(kRotary) | Bit(kPlasma) | Bit(kPrint) | Bit(kGrinding) | Bit(kDigitizing),
         {0, 1, 0, 0},
         {Grp("TangentialControls")},
         {Grp("RotaryControls"), Grp("PlasmaControls"), Grp("PrintControls"), Grp("GrindingControls"), Ctl("rbKeine")}},
        {Bit(kPlasma) | Bit(kPrint) | Bit(kLaser) | Bit(kGrinding) | Bit(kDigitizing),
         {0, 0, 1, 0},
         {Grp("DosingControls")},
         {Grp("PlasmaControls"), Grp("PrintControls"), Grp("LaserShadingControls"), Grp("GrindingControls")}},
        {AllBut(kPlasma),
         {0, 0, 0, 1},
         {Grp("PlasmaControls")},
         {Grp("PrintControls"), Grp("LaserShadingControls"), Grp("GrindingControls")}},
        {AllBut(kPrint), {0, 0, 0, 0}, {Grp("PrintControls")}, {Grp("LaserShadingControls"), Grp("GrindingControls")}},
        {Bit(kDosing) | Bit(kPlasma) | Bit(kPrint) | Bit(kGrinding) | Bit(kDigitizing),
         {kKeep, kKeep, 0, 0},
         {Grp("LaserShadingControls"), Grp("LaserSettingControls"), Ctl("rbSchleifenGraustufenPWM"),
          Ctl("rbSchleifenGraustufenPWMInvertiert"), Grp("GreyLevelControls", When::GreyOn), Menu("Lasertest1"),
          Menu("Laserschneidtest1")},
         {Grp("PrintControls"), Ctl("GroupBox73"), Ctl("GroupBox74"), Grp("GreyLevelControls", When::GreyOff)}},
        {AllBut(kGrinding), {0, 0, 0, 0}, {Grp("GrindingControls")}, {Grp("PrintControls"), Grp("LaserShadingControls")}},
        {AllBut(kDigitizing),
         {0, 0, 0, 0},
         {},
         {Grp("PrintControls"), Grp("LaserShadingControls"), Grp("GrindingControls")}},
    };
    return rows;
}

// Rows stand in Tech order. Each clears at most its own technology's flag and keeps the other
// three. SwitchedOn relies on that, since these rows run nested inside it while it unchecks other
// boxes.
const std::vector<SwitchedOffRow>& SwitchedOffRows()
{
    static const std::vector<SwitchedOffRow> rows = {
        {{0, kKeep, kKeep, kKeep}, {Grp("RotaryControls")}},
        {{kKeep, 0, kKeep, kKeep}, {Grp("TangentialControls")}},
        {{kKeep, kKeep, 0, kKeep}, {Grp("DosingControls")}},
        {{kKeep, kKeep, kKeep, 0}, {Grp("PlasmaControls")}},
        {{kKeep, kKeep, kKeep, kKeep}, {Grp("PrintControls")}},
        {{kKeep, kKeep, kKeep, kKeep},
         {Grp("LaserShadingControls"), Grp("LaserSettingControls"), {Target::GroupButBars, "GreyLevelControls"},
          Menu("Lasertest1"), Menu("Laserschneidtest1")}},
        {{kKeep, kKeep, kKeep, kKeep}, {Ctl("rbSchleifenGraustufenPWM"), Ctl("rbSchleifenGraustufenPWMInvertiert")}},
        {{kKeep, kKeep, kKeep, kKeep}, {}},
    };
    return rows;
}

// The caption's steps: each technology's boxes to uncheck when it names the
// button. Grinding checks no box of its own.
const unsigned kCaptionUnchecks[kTechCount] = {
    Bit(kTangential) | Bit(kPlasma) | Bit(kPrint) | Bit(kGrinding),
    Bit(kRotary) | Bit(kPlasma) | Bit(kPrint) | Bit(kGrinding),
    Bit(kPlasma) | Bit(kPrint) | Bit(kLaser) | Bit(kGrinding),
    AllBut(kPlasma) & ~Bit(kDigitizing),
    AllBut(kPrint) & ~Bit(kDigitizing),
    AllBut(kLaser) & ~Bit(kDigitizing),
    AllBut(kGrinding) & ~Bit(kDigitizing),
    AllBut(kDigitizing),
};

// Where the caption reads what is active.
enum class CaptionSource { Committed, AfterLoad, Dialog };

// Section 0 marks the fixed text and occurs only in the digitizing row; the others fetch theirs
// through GetText.
QString CaptionText(Tech t)
{
    const TechnologyRow& row = kTechnologies[t];
    return row.section ? GetText(row.section, row.id) : QStringLiteral("DIG");
}

class Technologies {
public:
    explicit Technologies(TPagesDlg& dialog) : d(dialog) {}

    // A box that is not found counts as unchecked.
    bool BoxChecked(const char* name) const
    {
        auto* box = d.Find<QAbstractButton>(name);
        return box && box->isChecked();
    }
    QAbstractButton* UseBox(Tech t) const { return d.Find<QAbstractButton>(kTechnologies[t].useBox); }

    // In general a technology is active when it is both chosen and present on the machine. The
    // dialog source takes this from the boxes, so changes not yet committed count; the other two
    // sources take it from the parameters, except that grinding is still judged by its use box.
    bool Active(Tech t, CaptionSource source) const
    {
        const TechnologyRow& row = kTechnologies[t];
        if (source == CaptionSource::Dialog) {
            // Digitizing has no use parameter, and its presence is read from the working value
            // rather than from the accessory box.
            if (t == kDigitizing)
                return BoxChecked(row.useBox) && ParamTable[P_MDG].working != 0;
            return BoxChecked(row.useBox) && BoxChecked(row.accessoryBox);
        }
        if (t == kGrinding)
            return BoxChecked(row.useBox) && Param(P_MCS) != 0;
        if (t == kDigitizing)
            return Param(P_US) != 0 && Param(P_MDG) != 0;
        // Digitizing has already returned above, so its useParam of -1 never reaches Param.
        return Param(row.useParam) != 0 && Param(row.presentParam) != 0;
    }

    // Goes through the mask in Tech order. Each uncheck fires the click handler, so
    // CheckTechnologieClick is re-entered from here and the dialog's state may have changed when
    // this returns.
    void Uncheck(unsigned techs)
    {
        for (int t = 0; t < kTechCount; ++t)
            if (techs & Bit(static_cast<Tech>(t)))
                SetAndFire::SetChecked(UseBox(static_cast<Tech>(t)), false);
    }

    // Applies one table item. An item whose grey-level condition does not hold is skipped
    // altogether: it is neither enabled nor disabled.
    void Switch(const Item& item, bool on)
    {
        const bool grey = BoxChecked("cbGrauStufen");
        if ((item.when == When::GreyOn && !grey) || (item.when == When::GreyOff && grey))
            return;
        switch (item.target) {
        case Target::Control:
            if (QWidget* w = d.Control(item.name))
                w->setEnabled(on);
            break;
        case Target::MainItem:
            // The main window's callbacks are optional; without this one, menu items are passed
            // over.
            if (TheParamDialog().mainWindow.setItemEnabled)
                TheParamDialog().mainWindow.setItemEnabled(item.name, on);
            break;
        case Target::Group:
        case Target::GroupButBars:
            EnableTechnologyGroup(d, item.name, on, item.target == Target::GroupButBars);
            break;
        }
    }

    static void SetFlags(const int8_t (&flags)[4])
    {
        for (int i = 0; i < 4; ++i)
            if (flags[i] != kKeep)
                SetRuntimeFlag(i, flags[i] != 0);
    }

    // Must run after the box itself is checked, because the nested caption updates read the boxes.
    void SwitchedOn(Tech t)
    {
        const SwitchedOnRow& row = SwitchedOnRows()[t];
        for (const Item& item : row.enables)
            Switch(item, true);
        // Setting the flags before the unchecks works because the nested switched-off rows clear
        // only their own flags. With plasma switched on, unchecking dosing clears flag 2 again,
        // while the 1 in flag 3 stays.
        SetFlags(row.flags);
        Uncheck(row.unchecks);
        // Comes last so that these disables have the final word over whatever the nested click
        // handlers did, for instance RBZHKKeineClick when plasma was unchecked.
        for (const Item& item : row.disables)
            Switch(item, false);
    }

    void SwitchedOff(Tech t)
    {
        const SwitchedOffRow& row = SwitchedOffRows()[t];
        SetFlags(row.flags);
        for (const Item& item : row.disables)
            Switch(item, false);
    }

    // Names the button after the first active technology in Tech order, then unchecks those that
    // do not go with it. The enum order is therefore also the order of precedence.
    void Caption(CaptionSource source)
    {
        const PagesDlgMainWindow& main = TheParamDialog().mainWindow;
        auto show = [&](bool on) {
            if (main.setItemVisible)
                main.setItemVisible("sbActualFunction", on);
        };
        auto caption = [&](const QString& text) {
            if (main.setItemCaption)
                main.setItemCaption("sbActualFunction", text);
        };
        // Hiding and clearing first means that with no technology active the loop falls through
        // and the button stays hidden and empty.
        show(false);
        caption(QString());
        for (int i = 0; i < kTechCount; ++i) {
            const Tech t = static_cast<Tech>(i);
            if (!Active(t, source))
                continue;
            // Brings the use box into line with the parameters. For the dialog source the box was
            // the evidence and is already checked, and the same holds for grinding. This precedes
            // the text below because the fired click may write a caption of its own.
            if (source != CaptionSource::Dialog && t != kGrinding)
                SetAndFire::SetChecked(UseBox(t), true);
            QString text = CaptionText(t);
            // Rotary axis and tangential knife name a dosing or laser head beside them.
            if (t == kRotary || t == kTangential) {
                // Only one companion is named, with dosing ahead of laser: rotary with both active
                // shows the rotary and dosing texts joined by a slash.
                if (Active(kDosing, source))
                    text += QLatin1Char('/') + CaptionText(kDosing);
                else if (Active(kLaser, source))
                    text += QLatin1Char('/') + CaptionText(kLaser);
            }
            caption(text);
            show(true);
            unsigned unchecks = kCaptionUnchecks[t];
            // Reaching laser means rotary and tangential are not active, yet their use boxes may
            // still be checked, for instance with the accessory absent. Only the committed source
            // clears them; otherwise the mask drops from 95 to 92 and those two boxes stay as they
            // are.
            if (t == kLaser && source != CaptionSource::Committed)
                unchecks &= ~(Bit(kRotary) | Bit(kTangential));
            // Unless Filling is set, each fired click ends in another caption update from the
            // dialog, so the text finally shown can come from such a nested run.
            Uncheck(unchecks);
            return;
        }
    }

private:
    TPagesDlg& d;
};

} // namespace

// --- the enable routines --------------------------------------------------------------------

void EnableTechnologyGroup(TPagesDlg& dialog, const char* group, bool on, bool keepBars)
{
    // With keepBars the three grey bars retain their present state, whichever way the rest is
    // switched. Names without a control are skipped.
    for (const char* name : GroupNamed(group)->controls)
        if (!keepBars || !IsGreyBar(name))
            if (QWidget* w = dialog.Control(name))
                w->setEnabled(on);
}

void TPagesDlg::EnableRotaryControls(bool on) { EnableTechnologyGroup(*this, "RotaryControls", on); }
void TPagesDlg::EnableTangentialControls(bool on) { EnableTechnologyGroup(*this, "TangentialControls", on); }
void TPagesDlg::EnableDosingControls(bool on) { EnableTechnologyGroup(*this, "DosingControls", on); }
void TPagesDlg::EnablePlasmaControls(bool on) { EnableTechnologyGroup(*this, "PlasmaControls", on); }

// --- the use boxes and the caption ------------------------------------------------------------

void TPagesDlg::CheckTechnologieClick(QObject* sender)
{
    // While the dialog is being filled, box changes neither switch controls nor touch the caption,
    // and this also stops the clicks fired by SetAndFire.
    if (Filling)
        return;
    Technologies technologies(*this);
    for (int i = 0; i < kTechCount; ++i) {
        const Tech t = static_cast<Tech>(i);
        QAbstractButton* box = technologies.UseBox(t);
        if (!box || box != sender)
            continue;
        // The box already shows its new state here, so it tells which of the two rows to run.
        if (box->isChecked())
            technologies.SwitchedOn(t);
        else
            technologies.SwitchedOff(t);
        // Runs for plasma in both directions, after the row has switched the whole group.
        if (t == kPlasma)
            RBZHKKeineClick();
    }
    // Reached even when the sender is no use box, so such a caller simply gets the caption brought
    // up to date.
    UpdateTechnologyButtonFromDialog();
}

void TPagesDlg::UpdateTechnologyButton() { Technologies(*this).Caption(CaptionSource::Committed); }
void TPagesDlg::UpdateTechnologyButtonAfterLoad() { Technologies(*this).Caption(CaptionSource::AfterLoad); }
void TPagesDlg::UpdateTechnologyButtonFromDialog() { Technologies(*this).Caption(CaptionSource::Dialog); }

// Lets callers ask for an update whether or not the dialog exists; a null pointer does nothing.
void UpdateTechnologyButton(TPagesDlg* dialog)
{
    if (dialog)
        dialog->UpdateTechnologyButton();
}

void UpdateTechnologyButtonAfterLoad(TPagesDlg* dialog)
{
    if (dialog)
        dialog->UpdateTechnologyButtonAfterLoad();
}
