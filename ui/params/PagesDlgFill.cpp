// Filling the dialog from the parameter table: every fill first copies each
// current value into its working copy, then shows the current values through
// the conversions of the binding table. Controls are set through the
// set-and-fire helper, so their handlers run as after the operator's change;
// `Filling` keeps the technology boxes' handler quiet meanwhile.
#include "PagesDlg.h"
#include "NamedControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QSlider>
#include <cstring>

#include "components/ColorBut.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/PathHelpers.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/MachineState.h"
#include "core/Texts.h"
#include "core/UnitConvert.h"
#include "core/WorkOffsets.h"
#include "link/ControllerIdentity.h"
#include "core/MachineStatusView.h"
#include "core/MachineMessages.h"
#include "files/ParamFiles.h"
#include "sequences/manual/Manual.h"

namespace {

// What one fill step has at hand for a row.
struct FillContext {
    TPagesDlg& dialog;
    QWidget* control;
    const BindingRow& row;
    int32_t value;
    // Refers to the dialog's own entry for this row, so the unit a converter notes here outlives
    // the fill. Converters of unconverted kinds leave the entry as it was.
    FilledUnit& filled;
};

// The working copy, as opposed to Param(), which the converters below use for the unit system.
int32_t Working(int index) { return ParamTable[index].working; }

// The display number of a real kind; the product is taken in extended
// precision, as the stored integers are scaled by 0.001, not divided.
void ShowReal(FillContext& c, double shown) { SetAndFire::SetValue(static_cast<TVarEdit*>(c.control), shown); }

// Stored integers are thousandths: 12345 becomes 12.345.
long double Milli(int32_t v) { return static_cast<long double>(v) * 0.001L; }

// The unit system is noted together with the shown number. The exit later converts back with
// exactly this unit, even if the operator has changed the unit choice in between.
void FillLength(FillContext& c)
{
    ShowReal(c, LengthToDisplay(static_cast<double>(Milli(c.value))));
    c.filled = {Param(P_EINH), false};
}

void FillSpeed(FillContext& c)
{
    ShowReal(c, SpeedToDisplay(static_cast<double>(Milli(c.value))));
    c.filled = {Param(P_EINH), false};
}

// Differs from FillSpeed in the conversion and in the angular mark, which tells the exit to read
// degrees-type speed back rather than a linear one.
void FillAngularSpeed(FillContext& c)
{
    ShowReal(c, AngularSpeedToDisplay(static_cast<double>(Milli(c.value))));
    c.filled = {Param(P_EINH), true};
}

// The fourth axis turns (letters A, B, C) or moves, by the dialog's letter.
void FillFourthAxisSpeed(FillContext& c)
{
    const int32_t letter = Working(P_X4PROG);
    // Values 3, 4 and 5 take the angular conversion; any other value, 0 and negatives included, is
    // shown as a linear speed. The branch taken also decides the angular mark kept for the exit.
    if (letter > 2 && letter < 6)
        FillAngularSpeed(c);
    else
        FillSpeed(c);
}

void FillThousandths(FillContext& c) { ShowReal(c, static_cast<double>(Milli(c.value))); }
// Stored as hundredths: 250 is shown as 2.5. No unit is noted, as the number does not depend on
// the unit system.
void FillHundredths(FillContext& c) { ShowReal(c, static_cast<double>(static_cast<long double>(c.value) * 0.01L)); }
void FillReal(FillContext& c) { ShowReal(c, static_cast<double>(c.value)); }
void FillInteger(FillContext& c) { SetAndFire::SetValue(static_cast<TVarEdit*>(c.control), c.value); }
// Any value but 0 checks the box, so -1 counts as on here, while FillCheckPositive below leaves
// its box unchecked for -1.
void FillCheckNonZero(FillContext& c) { SetAndFire::SetChecked(static_cast<QAbstractButton*>(c.control), c.value != 0); }
void FillCheckPositive(FillContext& c) { SetAndFire::SetChecked(static_cast<QAbstractButton*>(c.control), c.value > 0); }
// An index beyond the list selects nothing.
void FillIndex(FillContext& c)
{
    auto* combo = static_cast<QComboBox*>(c.control);
    // With three entries, the values 0 to 2 select and 3 or -1 gives -1, no selection. The list
    // must therefore be filled before the row is, or an empty list swallows the value.
    SetAndFire::SetIndex(combo, c.value >= 0 && c.value < combo->count() ? c.value : -1);
}

// The button of the set whose value the record holds; a value no button has
// checks the set's first button (value 0).
void FillOption(FillContext& c)
{
    // Runs once for each button of a set, so each one has to find out by itself whether some
    // button of the same record matches. With options 0, 1 and 2, the value 7 matches none and the
    // button with option 0 gets checked.
    bool known = false;
    for (const BindingRow& r : BindingTable())
        if (r.conversion == Conversion::Option && r.index == c.row.index && r.option == c.value)
            known = true;
    const bool on = known ? c.value == c.row.option : c.row.option == 0;
    // A button that does not match is left alone, never unchecked here; clearing the others is up
    // to the button set itself.
    if (on)
        SetAndFire::SetChecked(static_cast<QAbstractButton*>(c.control), true);
}

// Unlike FillOption, this also unchecks on a mismatch and has no fallback for an unknown value.
void FillEquals(FillContext& c) { SetAndFire::SetChecked(static_cast<QAbstractButton*>(c.control), c.value == c.row.option); }

// A colour value holds red in its low byte.
void FillColour(FillContext& c)
{
    // For 0x00FF8000 the bytes give red 0, green 128 and blue 255. Bits above the third byte are
    // ignored.
    const QColor colour(c.value & 0xFF, (c.value >> 8) & 0xFF, (c.value >> 16) & 0xFF);
    auto* button = static_cast<TColorBut*>(c.control);
    if (button->Color() != colour)
        button->SetColor(colour);
}

// The slider runs opposite to the stored value: 30 puts it at 70, and 100 puts it at 0.
void FillTrack(FillContext& c) { SetAndFire::SetPosition(static_cast<QSlider*>(c.control), 100 - c.value); }

void FillHex(FillContext& c)
{
    // The unsigned cast makes a negative value print as its 32-bit pattern instead of with a minus
    // sign. Four digits are a minimum, not a limit: 888 gives "0378", while -1 gives "FFFFFFFF".
    const QString text = QString::number(static_cast<uint32_t>(c.value), 16).toUpper().rightJustified(4, QLatin1Char('0'));
    SetAndFire::SetText(static_cast<QLineEdit*>(c.control), text);
}

// The bank matters for tool names alone; the other sources ignore it, which is why FillPicture can
// pass 0.
QString SourceText(const BindingRow& row, int bank)
{
    switch (row.source) {
    // Tool entries count from 1 and the array from 0: bank 10 with entry 1 reads name 10. Message
    // entries below are used as indexes directly.
    case SourceKind::ToolName: return QString::fromLatin1(TheParamFiles().toolNames[bank + row.entry - 1]);
    case SourceKind::ExternalEditor: return TheParamFiles().externalEditorPath;
    case SourceKind::MessageText: return QString::fromLatin1(TheMachineMessageBoxes().machineMessages[row.entry].text);
    case SourceKind::MessagePicture: return QString::fromLatin1(TheMachineMessageBoxes().machineMessages[row.entry].picture);
    default: return QString();
    }
}

void FillText(FillContext& c)
{
    SetAndFire::SetText(static_cast<QLineEdit*>(c.control), SourceText(c.row, c.dialog.ToolBank));
}

// An empty or unreadable path leaves the picture as it was.
void FillPicture(FillContext& c)
{
    const QString path = SourceText(c.row, 0);
    if (path.isEmpty() || !FileReadable(path))
        return;
    // A readable file that is no picture loads as a null pixmap, and then the old picture stays
    // too.
    QPixmap picture(path);
    if (!picture.isNull())
        static_cast<QLabel*>(c.control)->setPixmap(picture);
}

// The fill direction of each conversion kind; the exit direction of the
// numeric kinds is ParamCheck.cpp's table.
struct Converter {
    Conversion kind;
    void (*fill)(FillContext&);
};

// ConverterOf indexes this array with the enum's number, so the rows must stand in the order of
// the Conversion enum. A new kind needs its row at the matching place.
constexpr Converter kConverters[] = {
    {Conversion::Length, FillLength},
    {Conversion::Speed, FillSpeed},
    {Conversion::AngularSpeed, FillAngularSpeed},
    {Conversion::FourthAxisSpeed, FillFourthAxisSpeed},
    {Conversion::Thousandths, FillThousandths},
    {Conversion::Hundredths, FillHundredths},
    {Conversion::Real, FillReal},
    {Conversion::Integer, FillInteger},
    {Conversion::CheckNonZero, FillCheckNonZero},
    {Conversion::CheckPositive, FillCheckPositive},
    {Conversion::Index, FillIndex},
    {Conversion::Option, FillOption},
    {Conversion::Equals, FillEquals},
    {Conversion::Colour, FillColour},
    {Conversion::Track, FillTrack},
    {Conversion::Hex, FillHex},
    {Conversion::Text, FillText},
    {Conversion::Picture, FillPicture},
};
// Catches a missing or surplus row at compile time, but not two rows in the wrong order.
static_assert(std::size(kConverters) == kConversionCount);

const Converter& ConverterOf(Conversion k)
{
    return kConverters[static_cast<int>(k)];
}

bool Named(const BindingRow& row, const char* name) { return std::strcmp(row.name, name) == 0; }

// The technology use boxes and the option record each stands against.
struct Technology {
    const char* box;
    // A record whose value 0 means that the machine lacks the option; FillCommon then forces the
    // box off.
    int option;
};
const Technology kTechnologies[] = {
    {"cbTechnologieRundachse", P_MCR}, {"cbTechnologieTangential", P_MCT}, {"cbTechnologieDosieren", P_MCD},
    {"cbTechnologiePlasma", P_MCP},    {"cbTechnologie3DDruck", P_MC3},    {"cbTechnologieSchleifen", P_MCS},
    {"cbTechnologieLaser", P_MCL},
};

// FillSheet fills these only while the box is enabled, so whatever enables or disables them has to
// run before the fill.
const char* const kMonitoringBoxes[] = {"wartenaufz",   "wartenaufzoben", "wartenaufspindel", "wartenaufstart",
                                        "wiederholung", "wartenaufspannung", "sensorautomatik", "sensorreferenzfahrt"};

// Rows that the rotary and tangential block fills on its own terms.
const char* const kRotaryTangentialRows[] = {"RAEna", "RADurchmesser", "CBTangens", "TanW1", "TanW2", "TanH",
                                             "aushebpupd", "dreh360", "CBT2alle", "CBT2ungerade", "CBT2gerade"};
// Rows that the whole-dialog fill leaves alone.
const char* const kNotFilledByWholeFill[] = {"cbx4progLink",
                                             "rbKeine",
                                             "rbLaserGraustufenPWM",
                                             "rbSchleifenGraustufenPWM",
                                             "rbLaserGraustufenPWMInvertiert",
                                             "rbSchleifenGraustufenPWMInvertiert",
                                             "vFocusZHoehe",
                                             "vLasergeschwindigkeit"};

template <size_t N>
bool In(const char* const (&names)[N], const char* name)
{
    for (const char* n : names)
        if (std::strcmp(n, name) == 0)
            return true;
    return false;
}

// A name without a control, or one that is no button, counts as unchecked.
bool Checked(TPagesDlg& d, const char* name)
{
    auto* b = d.Find<QAbstractButton>(name);
    return b && b->isChecked();
}

} // namespace

// Unknown names are skipped, so labels, edits and group boxes can be mixed freely in one list; a
// misspelt name goes unnoticed.
void TPagesDlg::EnableNamed(std::initializer_list<const char*> names, bool on)
{
    for (const char* name : names)
        if (QWidget* w = Control(name))
            w->setEnabled(on);
}

void TPagesDlg::CopyWorkingValues()
{
    // The table ends at the first entry without a key. Every working copy is overwritten, so edits
    // not yet committed are dropped by each fill, including one for a single sheet.
    for (int i = 0; ParamTable[i].key; ++i)
        ChangeSettings().Working(i, ParamTable[i].value);
    // Edits held outside the table, such as the machine messages, count from the last fill and so
    // must not survive this one.
    ForgetControlEdits();
}

// One row forwards: the record's current value through the row's conversion.
void TPagesDlg::FillRow(int index, bool wholeDialog)
{
    // `index` is the row in the binding table, which also numbers m_filled; `row.index` is the
    // parameter record. The two must not be mixed up.
    const BindingRow& row = BindingTable()[index];
    // Filling a single sheet through SetParam does not skip these rows.
    if (wholeDialog && In(kNotFilledByWholeFill, row.name))
        return;
    // The converters cast this pointer without a check, so each bound row must have its control,
    // of the class its conversion expects.
    QWidget* control = m_controls.value(QString::fromLatin1(row.name));
    int32_t value = 0;
    switch (row.source) {
    case SourceKind::Param:
        // Takes the current value, not the working copy, at the moment the row is filled. Changes
        // made earlier in the same fill are therefore shown.
        value = ParamTable[row.index].value;
        // The stored angle becomes a list index: 270 / 90 selects entry 3.
        if (Named(row, "drehen"))
            value /= 90;  // the entries are the angles 0, 90, 180, 270
        break;
    case SourceKind::ToolParam:
    case SourceKind::ToolName:
        // The bank selects the tools; a bank other than 0, 10, 20 fills no tool.
        if (ToolBank != 0 && ToolBank != 10 && ToolBank != 20)
            return;
        // The records of the thirty tools lie one after the other. Bank 20 with entry 3 reads the
        // record 22 places after the first, that of tool 23.
        if (row.source == SourceKind::ToolParam)
            value = ParamTable[row.index + ToolBank + row.entry - 1].value;
        break;
    case SourceKind::MessageStop: value = TheMachineMessageBoxes().machineMessages[row.entry].stopFlag; break;
    case SourceKind::MessageQuit: value = TheMachineMessageBoxes().machineMessages[row.entry].quitFlag; break;
    // Text and picture sources keep the value 0; their converters fetch the content through
    // SourceText.
    default: break;
    }
    FillContext context{*this, control, row, value, m_filled[index]};
    ConverterOf(row.conversion).fill(context);
    // Has to follow the conversion: it notes the text the control now shows, and leaving an edit
    // with that same text takes nothing. A note made earlier would make an untouched edit look
    // changed.
    NoteShownRow(index);
}

// Walks the binding table in its own order and acts on the dependent controls right after certain
// rows. The boxes those steps read must therefore stand earlier in the table than the row that
// triggers them.
void TPagesDlg::FillCommon(bool wholeDialog)
{
    const std::vector<BindingRow>& table = BindingTable();
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        const BindingRow& row = table[i];
        if (row.group != FillGroup::Common)
            continue;
        bool technology = false;
        for (const Technology& t : kTechnologies) {
            if (!Named(row, t.box))
                continue;
            technology = true;
            // An option the machine lacks unchecks its technology and switches it off.
            if (Param(t.option) != 0) {
                FillRow(i, wholeDialog);
            } else {
                SetAndFire::SetChecked(Find<QAbstractButton>(t.box), false);
                // This changes the setting itself, not just the box, so merely filling the dialog
                // switches the technology off for the whole program.
                ChangeSettings().Value(row.index, 0);
            }
        }
        if (!technology)
            FillRow(i, wholeDialog);
        if (Named(row, "tbSchwarz")) {
            // The grey-level controls follow cbGrauStufen in both directions, so a later fill
            // enables again what an earlier one disabled.
            EnableNamed({"vWeiss", "vSchwarz", "vGrau", "tbWeiss", "tbSchwarz", "tbGrau", "gbGrauStufen",
                         "vGraustufenMax", "Label130", "Label135", "Label142", "lProzentWeiss", "lProzentGrau",
                         "lProzentSchwarz"},
                        Checked(*this, "cbGrauStufen"));
            // Calling an empty std::function would throw, and the main window may not have
            // installed its entries yet.
            if (TheParamDialog().mainWindow.setItemEnabled) {
                const bool laser = Checked(*this, "cbTechnologieLaser");
                TheParamDialog().mainWindow.setItemEnabled("Lasertest1", laser);
                TheParamDialog().mainWindow.setItemEnabled("Laserschneidtest1", laser);
            }
        }
        if (Named(row, "cbUseGlobalBrakeAngle")) {
            const bool global = Checked(*this, "cbUseGlobalBrakeAngle");
            // One angle for all and the group of single angles exclude each other: the group is
            // hidden, while the controls of the global angle stay visible and are only greyed.
            Control("gbBremswinkel")->setVisible(!global);
            EnableNamed({"lUnitGlobalBrakeAngle", "lGlobalBrakeAngle", "vGlobalBrakeAngle"}, global);
        }
    }
}

// Fills the rows of one group in table order. Rows with a special rule either finish with
// `continue` or do their extra work and fall through to the plain FillRow.
void TPagesDlg::FillSheet(FillGroup group, bool wholeDialog)
{
    const std::vector<BindingRow>& table = BindingTable();
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        const BindingRow& row = table[i];
        if (row.group != group)
            continue;
        // FillRotaryTangential fills these when the loop reaches the row NutzenAnzX; filling them
        // here as well would bypass its conditions.
        if (In(kRotaryTangentialRows, row.name))
            continue;
        if (In(kMonitoringBoxes, row.name)) {
            // A monitoring box the controller does not offer stays unchecked.
            auto* box = Find<QAbstractButton>(row.name);
            // In Qt a widget also reports itself disabled when one of its parents is, so a greyed
            // group unchecks its monitoring boxes too.
            if (box->isEnabled())
                FillRow(i, wholeDialog);
            else
                SetAndFire::SetChecked(box, false);
            continue;
        }
        if (Named(row, "nullpunkt") || Named(row, "P2Nullpunkt")) {
            auto* combo = Find<QComboBox>(row.name);
            // With multiple zero points in use the choice is fixed to entry 1 and locked. Both
            // combos show this, but the setting is written once, by the row of the first one.
            if (Param(P_USEMULTIPLE0) != 0) {
                SetAndFire::SetIndex(combo, 1);
                combo->setEnabled(false);
                if (Named(row, "nullpunkt"))
                    ChangeSettings().Value(P_NP, 1);
            } else {
                FillRow(i, wholeDialog);
                // An earlier fill may have locked the combo, so it has to be released here
                // explicitly.
                combo->setEnabled(true);
            }
            continue;
        }
        if (Named(row, "texte")) {
            auto* combo = Find<QComboBox>(row.name);
            // A stored language beyond the last one known is replaced by the last. With 4 as the
            // last index, a stored 7 selects entry 4, or nothing if the list is shorter than five
            // entries.
            if (Param(P_TX) > TheTexts().lastLanguageIndex) {
                SetAndFire::SetIndex(combo, TheTexts().lastLanguageIndex < combo->count() ? TheTexts().lastLanguageIndex : -1);
                // The whole fill corrects the setting itself; filling one sheet changes just the
                // working copy, which an OK still has to commit.
                if (wholeDialog)
                    ChangeSettings().Value(P_TX, TheTexts().lastLanguageIndex);
                else
                    ChangeSettings().Working(P_TX, TheTexts().lastLanguageIndex);
            } else {
                FillRow(i, wholeDialog);
            }
            continue;
        }
        if (Named(row, "cbTastaturPanel")) {
            int32_t panel = 0;
            // The registry, not the parameter table, decides this box: a failed read, 0 or a
            // negative number all mean off.
            const int32_t on = RegistryRead(116, &panel) && panel > 0 ? 1 : 0;
            ChangeSettings().Value(P_TASTPANEL, on);
            // CopyWorkingValues has already run, so the working copy must be set along with the
            // value. The plain FillRow below then shows it.
            ChangeSettings().Working(P_TASTPANEL, on);
        }
        if (Named(row, "NutzenAnzX"))
            FillRotaryTangential(wholeDialog);
        // Repeats the bank test of FillRow, which fills no tool for other banks. Apply must not
        // take names and colours back from tool pages that were never filled.
        if (Named(row, "wbez1"))
            TheParamDialog().toolPageFilled = ToolBank == 0 || ToolBank == 10 || ToolBank == 20;
        FillRow(i, wholeDialog);
        // Comes after FillRow because it reads the box just filled. Without the plate, its use is
        // switched off in the settings as well.
        if (Named(row, "cbAbtastPlatte") && wholeDialog && !Checked(*this, "cbAbtastPlatte"))
            ChangeSettings().Value(P_USEWTAST, 0);
        // Comes after FillRow as well, since it may uncheck and lock the very box that was just
        // filled.
        if (Named(row, "cbDontSaveMultipleZeroPointsToProfil"))
            FillMultipleZeroPoints(wholeDialog);
        // The group is only hidden here; nothing in the fill shows it again for another
        // controller.
        if (Named(row, "taktinv") && TheMachineStatus().controllerUsb)
            Control("gbTaktSignale")->hide();
    }
    // No row of the loop stands for this rule, so the box is set last, once the rest of its sheet
    // is filled.
    if (group == FillGroup::TSMaschine)
        SetAndFire::SetChecked(Find<QAbstractButton>("CBM3D"), Param(P_PRINT3D) > 0);
}

void TPagesDlg::FillRotaryTangential(bool wholeDialog)
{
    // Everything starts out disabled and the branches below enable what the machine and the chosen
    // technologies allow, so nothing stays enabled from an earlier fill.
    EnableNamed({"RAEna", "lRundAchseDurchmesser", "RADurchmesser", "GBRundachse", "lRundAchseDurchmesserUnit", "CBTangens",
                 "lTangentialWinkelStop", "lTangentialWinkelAusheben", "lTangentialHoeheAusheben",
                 "lTangentialHoeheAushebenUnit", "TanW1", "TanW2", "TanH", "aushebpupd", "dreh360", "CBT2alle",
                 "CBT2gerade", "CBT2ungerade"},
                false);
    auto fill = [&](std::initializer_list<const char*> names) {
        // BindingRowOf gives -1 for an unbound control and FillRow does not check it, so the names
        // passed must be rows of the binding table.
        for (const char* name : names)
            FillRow(BindingRowOf(Control(name)), wholeDialog);
    };
    if (TheMachineStatus().techRotaryOn) {
        Control("CBMRundgravur")->setEnabled(true);
        // The values are filled whenever the machine has the rotary option; the technology box
        // decides just whether they can be edited.
        if (Checked(*this, "cbTechnologieRundachse"))
            EnableNamed({"RAEna", "lRundAchseDurchmesser", "RADurchmesser", "GBRundachse", "lRundAchseDurchmesserUnit"}, true);
        fill({"RADurchmesser", "RAEna"});
    }
    if (TheMachineState().techTangentialOn) {
        Control("CBMTangential")->setEnabled(true);
        // Stricter than the rotary branch: with this box unchecked, the tangential values are not
        // even filled and keep what they showed.
        if (Checked(*this, "CBMTangential")) {
            if (Checked(*this, "cbTechnologieTangential"))
                EnableNamed({"CBTangens", "lTangentialWinkelStop", "lTangentialWinkelAusheben", "lTangentialHoeheAusheben",
                             "lTangentialHoeheAushebenUnit", "TanW1", "TanW2", "TanH", "aushebpupd", "dreh360"},
                            true);
            fill({"CBTangens", "TanW1", "TanW2", "TanH", "aushebpupd", "dreh360"});
            if (Param(P_UT) != 0) {
                fill({"CBT2alle", "CBT2ungerade", "CBT2gerade"});
                // Controller families 0 and 3 let the operator choose among the tools. For the
                // others the choice stays disabled and is set to all tools, whatever the record
                // says.
                if (TheMachineState().controllerFamily == 0 || TheMachineState().controllerFamily == 3)
                    EnableNamed({"CBT2alle", "CBT2gerade", "CBT2ungerade"}, true);
                else
                    SetAndFire::SetChecked(Find<QAbstractButton>("CBT2alle"), true);
            }
        }
    }
}

void TPagesDlg::FillMultipleZeroPoints(bool wholeDialog)
{
    // Remembers the state for a single-sheet fill; the whole fill leaves the mark untouched.
    if (!wholeDialog)
        MultipleZeroAtFill = Param(P_USEMULTIPLE0) != 0;
    // Must come before the code below reads selectedZeroPoint.
    NoteSelectedWorkOffset(Param(P_NULLC));
    if (Checked(*this, "cbUseMultipleZeroPoints")) {
        if (wholeDialog && TheWorkOffsets().selectedZeroPoint >= 0 && TheWorkOffsets().selectedZeroPoint <= 5) {
            // Zero points 0 to 5 map to G54 to G59, so index 2 gives G56. Other indexes leave the
            // button's caption alone.
            const QString caption = QStringLiteral("G%1").arg(54 + TheWorkOffsets().selectedZeroPoint);
            if (TheParamDialog().mainWindow.setItemCaption)
                TheParamDialog().mainWindow.setItemCaption("bMultipleZero", caption);
            ProtocolLog(QStringLiteral("Nullpunkt-Button G%1").arg(54 + TheWorkOffsets().selectedZeroPoint));
        }
        // The zero edits are locked while multiple zero points are in use, and free again in the
        // other branch.
        EnableNamed({"nullx", "nully", "nullz", "x4null"}, false);
        SetNullpunkt(TheWorkOffsets().selectedZeroPoint);
        Control("cbDontSaveMultipleZeroPointsToProfil")->setEnabled(true);
    } else {
        EnableNamed({"nullx", "nully", "nullz", "x4null"}, true);
        auto* box = Find<QAbstractButton>("cbDontSaveMultipleZeroPointsToProfil");
        box->setEnabled(false);
        // The option has no meaning without multiple zero points, so it is cleared as well as
        // locked.
        SetAndFire::SetChecked(box, false);
    }
}

// Runs after the sheets because it reads boxes that their rows may set.
void TPagesDlg::FillCommonEnd()
{
    const bool probe = Checked(*this, "CBMTaster");
    EnableNamed({"gbTasterBlock", "lTastermass", "lKoordTasterMassUnit", "surfaceblock"}, probe);
    EnableNamed({"gbAbtastplatte"}, Checked(*this, "cbAbtastPlatte"));
}

// Refreshes the common rows and the one sheet given as sender. With a null sender or any other
// object, the common rows alone are filled.
void TPagesDlg::SetParam(QObject* sender)
{
    Filling = true;
    // Comes first, because the fourth axis speed chooses its conversion by a working copy.
    CopyWorkingValues();
    FillCommon(false);
    // The order is free here, as one sender matches at most one sheet; in FillParamDialog the
    // order counts.
    static const std::pair<const char*, FillGroup> kSheets[] = {
        {"ParamFenster2", FillGroup::ParamFenster2}, {"TSMaschineSignalAssistent", FillGroup::TSMaschineSignalAssistent},
        {"TSFormat", FillGroup::TSFormat},           {"TSMaschine", FillGroup::TSMaschine},
        {"TSKoord", FillGroup::TSKoord},             {"TSWerk", FillGroup::TSWerk},
        {"TSSonst", FillGroup::TSSonst},             {"TSSystem", FillGroup::TSSystem},
        {"TSMakro", FillGroup::TSMakro},             {"TSMaschineMeldungen", FillGroup::TSMaschineMeldungen},
    };
    for (auto [name, group] : kSheets)
        if (sender && sender == Control(name)) {
            FillSheet(group, false);
            // Rebuilds the port addresses and pin lists, which needs the addresses that FillSheet
            // has just put into the edits.
            if (group == FillGroup::TSMaschineSignalAssistent)
                LPT1EditExit(sender);
        }
    FillCommonEnd();
    TakeRotaryAxisMode();
    Filling = false;
}

void TPagesDlg::FillParamDialog()
{
    // Hundreds of controls are switched by name: one index of them for the fill.
    NamedControlsBatch batch;
    Filling = true;
    CopyWorkingValues();
    // Both zero point calls come before the first row is filled. FillRow reads the table when it
    // runs, so it shows whatever these calls changed there.
    if (Param(P_USEMULTIPLE0) != 0)
        SetNullpunkt(Param(P_NULLC));
    SetCurrentZero(Param(P_UX), Param(P_UY), Param(P_UZ));
    FillCommon(true);
    // The sheets in the order of the table, which is the fill order.
    for (FillGroup group : {FillGroup::ParamFenster2, FillGroup::TSMaschineSignalAssistent, FillGroup::TSFormat,
                            FillGroup::TSKoord, FillGroup::TSMaschine, FillGroup::TSWerk, FillGroup::TSSonst,
                            FillGroup::TSSystem, FillGroup::TSMakro, FillGroup::TSMaschineMeldungen})
        FillSheet(group, true);
    // Needs the filled probe and plate boxes, and still runs under `Filling`, which is lowered
    // last.
    FillCommonEnd();
    Filling = false;
}
