/*
 * Converts between the stored thousandths and the numbers shown in three unit systems, and keeps
 * the dialog's unit captions and length edits in step with the chosen system. A table pairs each
 * unit label with a group; the group, the unit system and whether the fourth axis is rotary
 * together pick the caption text. The handlers write the new choice to the working parameters
 * first, because the captions and conversions read it from there. Edits are converted from the
 * stored value unless the operator has typed something else. Two combo boxes offer the fourth
 * axis' letter and are kept on the same entry.
 */
#include "ParamUnits.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <cmath>

#include "PagesDlg.h"
#include "PagesDlgTables.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/Views.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/Texts.h"

namespace {
using G = UnitGroup;
// Millimetres per inch.
constexpr long double kInch = 25.4L;
// 60 / 25.4 rounded to four places: it takes millimetres per second straight to inches per minute.
// Both directions of the conversion use this same figure, so the rounding cancels out on the way
// back.
constexpr long double kInchSpeed = 2.3622L;
} // namespace

// Returns false for a conversion that has no unit caption and then leaves `group` unset, so a
// caller must look at the result before using it.
bool UnitGroupOf(Conversion k, UnitGroup& group)
{
    switch (k) {
    case Conversion::Length: group = G::Length; return true;
    case Conversion::Speed: group = G::Speed; return true;
    case Conversion::FourthAxisSpeed: group = G::FourthSpeed; return true;
    default: return false;
    }
}

namespace {

// Takes the rows by value and appends to that copy, so the designed table stays as it is. Fields
// without a unit label, or with a conversion that has no group, add nothing.
std::vector<UnitLabelRow> WithFieldUnits(std::vector<UnitLabelRow> rows)
{
    for (const BindingRow& field : FieldRows()) {
        UnitGroup group;
        // The order of the tests matters: `group` has a value only once UnitGroupOf has returned
        // true.
        if (field.unit && UnitGroupOf(field.conversion, group))
            rows.push_back({field.unit, group, field.sheet});
    }
    return rows;
}

} // namespace

const std::vector<UnitLabelRow>& UnitLabelTable()
{
    // The labels that are listed by hand. Those belonging to a bound field are added from the
    // field table by WithFieldUnits.
    static const std::vector<UnitLabelRow> designed = {
        {"lEilGeschwindigkeitUnitAchseX", G::Speed, "TSMaschineAchseX"},
        {"lEilGeschwindigkeitUnitAchseY", G::Speed, "TSMaschineAchseY"},
        {"lEilGeschwindigkeitUnitAchseZ", G::Speed, "TSMaschineAchseZ"},
        {"lManuellFahrenSchnellUnit", G::Speed, "TSMaschineManuellFahren"},
        {"lManuellFahrenLangsamUnit", G::Speed, "TSMaschineManuellFahren"},
        {"lReferenzFahrtSuchenUnit", G::Speed, "TSMaschineReferenzfahrt"},
        {"lReferenzFreifahrenUnit", G::Speed, "TSMaschineReferenzfahrt"},
        {"lAbtastGeshcwindigkeitUnit", G::Speed, "TSAbtastPlatte"},
        {"lUnitLasergeschwindigkeit", G::Speed, "TSTechnologieLaser"},
        {"lMaxGeschwindigkeitAchseXUnit", G::Speed, "TSMaschineAchseX"},
        {"lMaxGeschwindigkeitAchseYUnit", G::Speed, "TSMaschineAchseY"},
        {"lMaxGeschwindigkeitAchseZUnit", G::Speed, "TSMaschineAchseZ"},
        {"lMaxStartStopGesAchseXUnit", G::Speed, "TSMaschineAchseX"},
        {"lMaxStartStopGesAchseYUnit", G::Speed, "TSMaschineAchseY"},
        {"lMaxStartStopGesAchseZUnit", G::Speed, "TSMaschineAchseZ"},

        {"lKoordWerkstueckBereichVonUnit", G::Length, "TSDefinition"},
        {"lKoordWerkstueckBereichBisUnit", G::Length, "TSDefinition"},
        {"lKoordNullpunktUnit", G::Length, "TSAktKoordinaten"},
        {"lKoordParkPositionUnit", G::Length, "TSDefinition"},
        {"lKoordSicherheitsAbstandUnit", G::Length, "TSDefinition"},
        {"lKoordTasterMassUnit", G::Length, "TSAktKoordinaten"},
        {"lAbtastOffsetUnit", G::Length, "TSAbtastPlatte"},
        {"lAbtastKantenLaengeUnit", G::Length, "TSAbtastPlatte"},
        {"lAbtastTasterDiaUnit", G::Length, "TSAbtastPlatte"},
        {"lNutzenVersatzXNullUnit", G::Length, "TSTechnologieNutzen"},
        {"lNutzenVersatzYNullUnit", G::Length, "TSTechnologieNutzen"},
        {"lTangentialHoeheAushebenUnit", G::Length, "TSTechnologieTangential"},
        {"lUnitArbeitsbereichVon", G::Length, "TSMaschineMasseDimension"},
        {"lUnitArbeitsbereichBis", G::Length, "TSMaschineMasseDimension"},
        {"lUnitReferenzPosition", G::Length, "TSMaschineReferenzfahrt"},
        {"lUnitReferenzOffset", G::Length, "TSMaschineReferenzfahrt"},
        {"lUnitFZHoehe", G::Length, "TSTechnologieLaser"},
        {"lUnitG54", G::Length, "TSAktKoordinaten"},
        {"lUnitG55", G::Length, "TSAktKoordinaten"},
        {"lUnitG56", G::Length, "TSAktKoordinaten"},
        {"lUnitG57", G::Length, "TSAktKoordinaten"},
        {"lUnitG58", G::Length, "TSAktKoordinaten"},
        {"lUnitG59", G::Length, "TSAktKoordinaten"},
        // The fourth axis' work offsets are lengths whatever its letter.
        {"l4UnitG54", G::Length, "TSAktKoordinaten"},
        {"l4UnitG55", G::Length, "TSAktKoordinaten"},
        {"l4UnitG56", G::Length, "TSAktKoordinaten"},
        {"l4UnitG57", G::Length, "TSAktKoordinaten"},
        {"l4UnitG58", G::Length, "TSAktKoordinaten"},
        {"l4UnitG59", G::Length, "TSAktKoordinaten"},

        // The tool sheets' columns, the spindle's offset to the tool and
        // the compact panel's rows.
        {"lWegesUnit", G::Speed, "TSWerkzeugGeschwindigkeiten"},
        {"lWvgesUnit", G::Speed, "TSWerkzeugGeschwindigkeiten"},
        {"lWausUnit", G::Speed, "TSWerkzeugGeschwindigkeiten"},
        {"lWtiefUnit", G::Length, "TSWerkzeugMasse"},
        {"lZustUnit", G::Length, "TSWerkzeugMasse"},
        {"lWlenUnit", G::Length, "TSWerkzeugLaengenKorrektur"},
        {"lWlenPosUnit", G::Length, "TSWerkzeugLaengenKorrektur"},
        {"lWwxUnit", G::Length, "TSWerkzeugWechsler"},
        {"lWwyUnit", G::Length, "TSWerkzeugWechsler"},
        {"lWwzUnit", G::Length, "TSWerkzeugWechsler"},
        // The changer's fourth-axis positions are converted as lengths.
        {"lWwuUnit", G::Length, "TSWerkzeugWechsler"},
        {"lMessOffsetUnit", G::Length, "TSMaschineMasseDimension"},
        {"lP2TiefeUnit", G::Length, "ParamFenster2"},
        {"lP2EinstechUnit", G::Speed, "ParamFenster2"},
        {"lP2VorschubUnit", G::Speed, "ParamFenster2"},
        {"lP2SicherheitUnit", G::Length, "ParamFenster2"},

        {"lWegProUmDrehungAchseXUnit", G::TravelPerRevolution, "TSMaschineAchseX"},
        {"lWegProUmDrehungAchseYUnit", G::TravelPerRevolution, "TSMaschineAchseY"},
        {"lWegProUmDrehungAchseZUnit", G::TravelPerRevolution, "TSMaschineAchseZ"},

        {"lWegProUmDrehungAchse4Unit", G::FourthTravel, "TSMaschineAchse4"},
        {"lOffsetAchse4Unit", G::FourthPosition, "TSMaschineAchse4"},
        {"lReferenfahrtPositionUnit", G::FourthPosition, "TSMaschineAchse4"},
        {"lMaxGeschwindigkeitAchse4Unit", G::FourthSpeed, "TSMaschineAchse4"},
        {"lMaxStartStopGesAchse4Unit", G::FourthSpeed, "TSMaschineAchse4"},
        {"lEilGeschwindigkeitUnitAchse4", G::FourthSpeed, "TSMaschineAchse4"},
        {"lManuellFahrenSchnellAchse4Unit", G::FourthSpeed, "TSMaschineManuellFahren"},
        {"lManuellFahrenLangsamAchse4Unit", G::FourthSpeed, "TSMaschineManuellFahren"},
        {"lReferenzFahrtSuchenAchse4Unit", G::FourthSpeed, "TSMaschineAchse4"},
        {"lReferenzFreifahrenAchse4Unit", G::FourthSpeed, "TSMaschineAchse4"},
    };
    static FieldTableCache<std::vector<UnitLabelRow>> rows;
    // Each build starts again from the designed rows, so the field rows cannot pile up if the
    // table is built more than once. The lambda needs no capture because `designed` is static.
    return rows.Get([] { return WithFieldUnits(designed); });
}

// Returns the text number of a unit caption, or 0 for a unit system outside 0 to 2. `rotary`
// matters only to the fourth-axis groups.
int UnitCaptionId(UnitGroup group, int einh, bool rotary)
{
    if (einh < 0 || einh > 2)
        return 0;
    // Columns: unit systems 0, 1, 2.
    static constexpr int kLinear[][3] = {
        {82, 83, 85},    // Speed
        {81, 81, 84},    // Length
        // The travel per revolution is a calibration the edits show in
        // millimetres whatever the unit system; the caption says so.
        {80, 80, 80},    // TravelPerRevolution
        {80, 80, 80},    // FourthTravel
        {81, 81, 84},    // FourthPosition
        {82, 83, 85},    // FourthSpeed
    };
    // Holds only the fourth-axis groups, so its first row belongs to FourthTravel. Both tables are
    // indexed by the enum's value: a new or moved UnitGroup needs its row at the same place here
    // and in kLinear.
    static constexpr int kRotary[][3] = {
        {298, 298, 298},  // FourthTravel
        {295, 295, 295},  // FourthPosition
        {296, 297, 297},  // FourthSpeed
    };
    const int g = static_cast<int>(group);
    // FourthSpeed in unit system 1 gives 297 from the third row of kRotary when the axis is
    // rotary, and 83 from kLinear when it is not.
    if (rotary && g >= static_cast<int>(UnitGroup::FourthTravel))
        return kRotary[g - static_cast<int>(UnitGroup::FourthTravel)][einh];
    return kLinear[g][einh];
}

char FourthAxisLetter(int entry)
{
    static constexpr char kLetters[] = "UVWABCE";
    // Entry 3 gives A. An entry outside the list, such as the -1 of a combo box with no selection,
    // gives 0. The bound must grow with the letters.
    return entry >= 0 && entry < 7 ? kLetters[entry] : 0;
}

namespace {

// The multiplier from the base unit, millimetres or units per second, to the shown one. Lengths
// change only in system 2. Angular speeds have no inch form, so systems 1 and 2 both just turn
// seconds into minutes.
long double Factor(ShownKind kind, int einh)
{
    switch (kind) {
    case ShownKind::Length: return einh == 2 ? 1.0L / kInch : 1.0L;
    case ShownKind::Speed: return einh == 1 ? 60.0L : einh == 2 ? kInchSpeed : 1.0L;
    case ShownKind::AngularSpeed: return einh == 1 || einh == 2 ? 60.0L : 1.0L;
    }
    return 1.0L;
}

} // namespace

// A stored length of 25400 is 25.4 mm and shows as 1 in system 2. A stored speed of 10000 shows as
// 10, 600 or 23.622 in systems 0, 1 and 2.
double StoredToShown(ShownKind kind, int einh, int32_t stored)
{
    return static_cast<double>(static_cast<long double>(stored) * 0.001L * Factor(kind, einh));
}

int32_t ShownToStored(ShownKind kind, int einh, double shown)
{
    // Rounds to the nearest thousandth, because cutting off would lose one whenever the division
    // lands just below a whole number. A speed of 600 in system 1 comes back as 10000. The result
    // has to fit into 32 bits.
    return static_cast<int32_t>(std::llround(static_cast<long double>(shown) / Factor(kind, einh) * 1000.0L));
}

// ---- The dialog's handlers -------------------------------------------------

void TPagesDlg::UpdateUnitCaptions()
{
    const int einh = ParamTable[P_EINH].working;
    // With an unknown unit system the captions keep their present text instead of all being set to
    // text 0.
    if (einh < 0 || einh > 2)
        return;
    // The working letter decides, so the captions follow a choice that has not been confirmed yet.
    const bool rotary = FourthAxisRotary(ParamTable[P_X4PROG].working);
    for (const UnitLabelRow& row : UnitLabelTable())
        if (auto* label = Find<QLabel>(row.name))
            label->setText(GetText(TEXT_PARAMETERS, UnitCaptionId(row.group, einh, rotary)));
}

// Shows one edit in the present unit system. The number comes from the working copy, or from the
// edit itself if the operator has changed it since it was filled. Controls that are not a TVarEdit
// or have no binding row are left alone.
void TPagesDlg::RewriteConverted(QWidget* control, int record, ShownKind kind)
{
    auto* edit = qobject_cast<TVarEdit*>(control);
    const int row = BindingRowOf(control);
    if (!edit || row < 0)
        return;
    const int einh = ParamTable[P_EINH].working;
    // A number the operator typed but has not yet confirmed stays what it
    // means; an untouched edit shows the working copy without rounding loss.
    int32_t stored = ParamTable[record].working;
    // Tells in which unit the edit's present number was written. It is copied before WriteBound is
    // handed the new unit; a negative unit system means there is nothing to compare, and the
    // working copy is used.
    const FilledUnit was = m_filled[row];
    if (was.unitSystem >= 0) {
        // The typed number has to be read in its old kind. A fourth axis that was rotary until now
        // shows an angular speed, whose factor in system 2 is 60 and not 2.3622.
        const ShownKind wasKind = kind == ShownKind::Length ? kind : was.angular ? ShownKind::AngularSpeed : ShownKind::Speed;
        const int decimals = edit->NachKommaStellen();
        const double shown = edit->GetErgebnis().toDouble();
        const double expected = StoredToShown(wasKind, was.unitSystem, stored);
        // Compared as text at the edit's own decimals, since that is all the edit can show. With
        // three decimals a stored 10000 shows as 0.394 inch; the texts match and 10000 is kept,
        // whereas converting 0.394 back would give 10008. A typed 0.5 differs and becomes 12700.
        if (QString::number(shown, 'f', decimals) != QString::number(expected, 'f', decimals))
            stored = ShownToStored(wasKind, was.unitSystem, shown);
    }
    WriteBound(edit, StoredToShown(kind, einh, stored), {einh, kind == ShownKind::AngularSpeed});
}

void TPagesDlg::RewriteLengths()
{
    const std::vector<BindingRow>& table = BindingTable();
    for (int i = 0; i < static_cast<int>(table.size()); ++i) {
        const BindingRow& row = table[i];
        // Speeds are not handled here, and a row that was never filled has no number to convert.
        // The index `i` serves both the binding table and m_filled, which must run in parallel.
        if (row.conversion != Conversion::Length || m_filled[i].unitSystem < 0)
            continue;
        // A tool row stands for a different record in each bank. With ToolBank at 20, entry 3 is
        // 22 records after the first, which is tool 23, the same sum FillToolTable uses.
        const int record = row.source == SourceKind::ToolParam ? row.index + ToolBank + row.entry - 1 : row.index;
        RewriteConverted(Control(row.name), record, ShownKind::Length);
    }
}

void TPagesDlg::einheitChange(QObject*)
{
    // Must come first, since the three calls below work with the new unit system. The old one is
    // not lost: m_filled still knows it for each edit.
    ChangeSettings().Working(P_EINH, Find<QComboBox>("einheit")->currentIndex());
    UpdateUnitCaptions();
    SetNewSpeeds();
    RewriteLengths();
}

void TPagesDlg::ShowFourthAxisLetter()
{
    // Reads the committed value and not the working one, so it has to be called after
    // TakeFourthAxisLetter, which sets both.
    if (TheMachineState().posInfoOpen)
        TheViews().PosInfoUpdate(4, FourthAxisLetter(ParamTable[P_X4PROG].value));
}

void TPagesDlg::TakeFourthAxisLetter(QComboBox* from, QComboBox* twin)
{
    // The letter takes effect at once, also when the dialog is cancelled.
    const int entry = from->currentIndex();
    ChangeSettings().Value(P_X4PROG, entry);
    ChangeSettings().Working(P_X4PROG, entry);
    // The comparison ends the exchange between the two boxes: if moving the twin raises its change
    // handler, that call finds both on the same entry and moves nothing back.
    if (twin->currentIndex() != entry)
        SetAndFire::SetIndex(twin, entry);
    UpdateUnitCaptions();
}

// Besides the captions, a new letter can turn linear speeds into angular ones or back, so the
// speeds are set again before the letter is shown.
void TPagesDlg::x4progChange(QObject*)
{
    TakeFourthAxisLetter(Find<QComboBox>("x4prog"), Find<QComboBox>("cbx4progLink"));
    SetNewSpeeds();
    ShowFourthAxisLetter();
}

void TPagesDlg::cbx4progLinkChange(QObject*)
{
    TakeFourthAxisLetter(Find<QComboBox>("cbx4progLink"), Find<QComboBox>("x4prog"));
    ShowFourthAxisLetter();
}

// Runs on the operator's pick even if the entry stays the same, which raises no change event. It
// reads x4prog whichever of the two boxes was used, relying on TakeFourthAxisLetter to keep them
// equal.
void TPagesDlg::x4progClick(QObject*)
{
    ChangeSettings().Working(P_X4PROG, Find<QComboBox>("x4prog")->currentIndex());
    UpdateUnitCaptions();
    SetNewSpeeds();
}

void TPagesDlg::CBTangensClick(QObject*)
{
    const bool on = Find<QAbstractButton>("CBTangens")->isChecked();
    // These controllers choose the tangential tools themselves.
    if (on && (TheMachineState().controllerFamily == 1 || TheMachineState().controllerFamily == 2 || TheMachineState().controllerFamily == 4))
        return;
    EnableNamed({"CBT2alle", "CBT2gerade", "CBT2ungerade"}, on);
}

void TPagesDlg::BindUnitHandlers()
{
    auto* einheit = Find<QComboBox>("einheit");
    auto* x4prog = Find<QComboBox>("x4prog");
    auto* link = Find<QComboBox>("cbx4progLink");
    SetAndFire::BindChange(einheit, [this](QObject* s) { einheitChange(s); });
    SetAndFire::BindChange(x4prog, [this](QObject* s) { x4progChange(s); });
    SetAndFire::BindChange(link, [this](QObject* s) { cbx4progLinkChange(s); });
    // Bound in addition to the change handlers. Naming the dialog as context ends the connections
    // together with it.
    for (QComboBox* combo : {x4prog, link})
        connect(combo, &QComboBox::activated, this, [this, combo] { x4progClick(combo); });
    SetAndFire::BindClick(Find<QAbstractButton>("CBTangens"), [this](QObject* s) { CBTangensClick(s); });
}
