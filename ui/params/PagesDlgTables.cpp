/*
 * Supplies the tables that describe the parameter dialog: which control shows which record and
 * how, which sheets exist, and which controls carry no record. Build writes the binding rows group
 * by group and appends the fields registered at run time. Placed then lets the layout tables
 * override sheet, box and caption, except for rows that bring their own place. The page and
 * plain-control tables are built once on first use, while the binding tables go through a cache
 * and the field list keeps a generation count. Rows hold bare character pointers, so composed
 * names must go through Keep.
 */
#include "PagesDlgTables.h"
#include "ParamUnits.h"
#include <algorithm>

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>

#include "MacroEditor.h"
#include "ParamTechnology.h"
#include "core/ParamTable.h"

namespace {

using C = ControlClass;
using G = FillGroup;
using K = Conversion;

// Names made from a family prefix live as long as the table.
const char* Keep(const std::string& s)
{
    // Each string sits in its own allocation, so the pointers handed out stay valid when the
    // vector grows. With plain strings in the vector, a reallocation could move short names and
    // leave rows pointing at freed memory. Nothing is removed or shared: another build of the rows
    // adds new copies, and pointers in older rows still hold.
    static std::vector<std::unique_ptr<std::string>> names;
    names.push_back(std::make_unique<std::string>(s));
    return names.back()->c_str();
}

EditFormat FormatOf(Conversion k)
{
    // The four values are sign, places, decimals and whole-number flag. Lengths and offsets may be
    // negative and so have a sign column, while the three speed conversions have none. Conversions
    // without a number field, such as check boxes and combo boxes, get the default format.
    switch (k) {
    case K::Length: return {true, 5, 2, false};
    case K::Speed:
    case K::AngularSpeed:
    case K::FourthAxisSpeed: return {false, 6, 2, false};
    case K::Thousandths: return {true, 4, 3, false};
    case K::Hundredths: return {true, 4, 2, false};
    case K::Real: return {true, 6, 2, false};
    case K::Integer: return {true, 7, 0, true};
    default: return {};
    }
}

// A record shown unscaled holds whole numbers (counts, revolutions,
// milliseconds, degrees, steps): no decimals, and a sign column only where
// the record can be negative.
EditFormat FormatOf(Conversion k, int record)
{
    // Starts from the conversion's format and changes only Real and Integer. A Real begins as
    // signed, 6 places and 2 decimals; for a record whose minimum is 0 it ends as unsigned, 6
    // places, no decimals and whole numbers. The check on `record` keeps a negative index, as used
    // by rows without a record, away from ParamDefault.
    EditFormat format = FormatOf(k);
    if ((k == Conversion::Real || k == Conversion::Integer) && record >= 0) {
        format.integer = true;
        format.decimals = 0;
        format.sign = ParamDefault(record).minValue < 0;
    }
    return format;
}

ControlClass ClassOf(Conversion k)
{
    // The conversion alone decides the control class for rows made by Add, Family, CompactTool and
    // Field, so changing a row's conversion can also change the kind of control. Whatever is not
    // named here, such as Length, Speed or Integer, is a number field.
    switch (k) {
    case K::CheckNonZero:
    case K::CheckPositive: return C::CheckBox;
    case K::Index: return C::ComboBox;
    case K::Option:
    case K::Equals: return C::RadioButton;
    case K::Colour: return C::ColorBut;
    case K::Track: return C::TrackBar;
    case K::Hex: return C::MaskEdit;
    case K::Text: return C::Edit;
    case K::Picture: return C::Image;
    default: return C::VarEdit;
    }
}

int Index(const char* key)
{
    // Rows store the record's index instead of its key, so the search by name happens while a
    // table is built and not each time a row is used.
    const int i = FindParamIndex(key);
    return i;  // a test checks that every key names a record
}

// A key may appear in several pairs. P2Startend on the compact panel and startend on
// TSSonstigeJobausfuehrung both name SEP, so the table holds two rows for that one record.
struct Pair {
    const char* name;
    const char* key;
};


// Used for two decisions that must agree: Field names the row's line by it, and FieldControlsOn
// reports a separate caption label by it.
bool CarriesOwnCaption(ControlClass c) { return c == ControlClass::CheckBox || c == ControlClass::RadioButton; }

// Collects rows strictly in the order of the calls. Placed keeps that order, and Build itself
// relies on it when it reaches back to a row by position, so new calls belong after the first one.
class Builder {
public:
    std::vector<BindingRow> rows;

    // Rows of one conversion in one group, laid out on one sheet.
    void Add(G group, const char* sheet, K k, std::initializer_list<Pair> pairs)
    {
        // The format is worked out for each pair separately, because the sign column depends on
        // the minimum of that record. Two pairs in one call can therefore get different formats.
        for (const Pair& p : pairs)
            Add(group, sheet, k, FormatOf(k, Index(p.key)), {p});
    }
    void Add(G group, const char* sheet, K k, EditFormat format, std::initializer_list<Pair> pairs)
    {
        // The values are name, class, group, source, record index, entry, conversion, option
        // value, format, text tag and sheet, in that order. Several neighbours are plain integers,
        // so a swapped pair would still compile.
        for (const Pair& p : pairs)
            rows.push_back({p.name, ClassOf(k), group, SourceKind::Param, Index(p.key), 0, k, 0, format, 0, sheet});
    }
    // A set of radio buttons over one record.
    void Options(G group, const char* sheet, const char* key, std::initializer_list<std::pair<int, const char*>> set,
                 K k = K::Option)
    {
        // Makes one row per button, all with the same record index; the option value tells them
        // apart. For key SP, the pair {3, rbDinIso} gives the row that stands for the value 3.
        // Buttons show no number, so the format stays empty.
        for (auto [value, name] : set)
            rows.push_back({name, C::RadioButton, group, SourceKind::Param, Index(key), 0, k, value, {}, 0, sheet});
    }
    // A tool family: controls prefix1..prefix10 for the records key1..key30.
    void Family(const char* sheet, const char* prefix, const char* key, K k)
    {
        // The format comes from the first tool's record and is used for all ten rows, so the
        // records of one family should agree on whether they can be negative.
        Family(sheet, prefix, key, k, FormatOf(k, Index((std::string(key) + "1").c_str())));
    }
    void Family(const char* sheet, const char* prefix, const char* key, K k, EditFormat format)
    {
        // All ten rows carry the index of the first record plus their position from 1 to 10. For
        // prefix wtief and key WT, wtief3 holds the index of WT1 and entry 3. The bank is not part
        // of the row, so the same ten controls can serve tools 1 to 30.
        const int first = Index((std::string(key) + "1").c_str());
        for (int n = 1; n <= 10; ++n)
            rows.push_back({Keep(prefix + std::to_string(n)), ClassOf(k), G::TSWerk, SourceKind::ToolParam, first, n, k,
                            0, format, 0, sheet});
    }
    // A compact-panel row of tool 1 or 2 of the bank.
    void CompactTool(const char* name, const char* key, int tool, K k)
    {
        // Expects the full key of the first tool, such as WT1, while Family appends the 1 itself.
        // The second tool's row still names WT1 and is told apart by `tool`: P2W2ET is WT1 with
        // entry 2.
        rows.push_back({name, ClassOf(k), G::ParamFenster2, SourceKind::ToolParam, Index(key), tool, k, 0, FormatOf(k, Index(key)), 0,
                        "ParamFenster2"});
    }
    void Other(const char* name, C cls, G group, SourceKind source, int entry, K k, const char* sheet)
    {
        // For values that do not live in a parameter record: the index is -1, and source and entry
        // together say what is meant. With no record to ask for a minimum, the format comes from
        // the conversion alone, and the class is passed in by the caller.
        rows.push_back({name, cls, group, source, -1, entry, k, 0, FormatOf(k), 0, sheet});
    }
    // A field on its own line at the end of its sheet or group box: a check box captions itself, another control is
    // captioned by a label before it and followed by its unit label when its
    // conversion has a unit.
    void Field(const FieldSpec& f)
    {
        // Takes over the caller's sheet, group and text tag, and the lines below add box and
        // caption, since Placed skips such rows and no layout entry fills the gaps.
        BindingRow row{f.name, ClassOf(f.conversion), f.group, SourceKind::Param, Index(f.key), 0, f.conversion,
                       0, FormatOf(f.conversion, Index(f.key)), f.tag, f.sheet};
        row.box = f.box;
        row.caption = f.caption;
        const std::string name(f.name);
        // Without a name from the caller, the line is called after the control. The check box
        // autoident gets autoidentLine, and the combo box masseinheit gets masseinheitCaption.
        // Composed names pass through Keep because `name` ends with this call.
        row.line = f.line ? f.line : Keep(name + (CarriesOwnCaption(row.cls) ? "Line" : "Caption"));
        // A conversion without a unit leaves row.unit at its default, even if the caller gave a
        // unit name. Otherwise a field called abc would get labcUnit unless the caller names
        // another label.
        if (HasUnitLabel(f.conversion))
            row.unit = f.unit ? f.unit : Keep("l" + name + "Unit");
        // This mark has two effects: Placed leaves the row alone, and FieldRows picks it out.
        row.field = true;
        row.apply = f.apply;
        rows.push_back(row);
    }
};

// The fields added while the program runs, in the order they came.
struct AddedFields {
    std::vector<FieldSpec> fields;
    // Raised on each add and each removal, so a changed list is noticed even when the number of
    // fields ends up the same as before.
    int generation = 0;
};
// The list is created on first use, so an AddedField built during static initialization in another
// source file still finds it ready.
AddedFields& Added()
{
    static AddedFields added;
    return added;
}

// The sheet given in these calls is a starting value: for rows that are not fields, Placed
// replaces it wherever the layout knows the control. Group and sheet are independent, so a control
// may belong to the group of one top-level sheet and lie on another.
std::vector<BindingRow> Build()
{
    Builder b;
    // --- common part --------------------------------------------------------
    b.Add(G::Common, "TSMaschineFunktionen", K::CheckNonZero,
          {{"CBMRundgravur", "MCR"}, {"CBMTangential", "MCT"}, {"CBMDosieren", "MCD"}, {"CBMPlasma", "MCP"},
           {"CBM3D", "MC3"}, {"CBMLaser", "MCL"}, {"CBMSchleifen", "MCS"}, {"CBMDigitalisieren", "MDG"}});
    // Row 4 is CBM3D, the fifth pair of the call above, which thereby refers to PRINT3D besides
    // MC3. The position counts from the start of the whole table, so this line breaks if rows are
    // put before that call or its pairs are reordered.
    b.rows[4].secondIndex = Index("PRINT3D");
    b.Add(G::Common, "TSTechnologieNutzen", K::CheckNonZero,
          {{"cbTechnologieRundachse", "UR"}, {"cbTechnologieTangential", "UT"}, {"cbTechnologieDosieren", "UD"},
           {"cbTechnologiePlasma", "UP"}, {"cbTechnologie3DDruck", "U3"}, {"cbTechnologieSchleifen", "US"},
           {"cbTechnologieLaser", "UL"}});
    b.Add(G::Common, "TSTechnologieLaser", K::CheckNonZero,
          {{"cbKantenLeistundreduktion", "KLREDUKTION"}, {"cbGrauStufen", "LASERUGRAY"}, {"cbNormierungGreyScale", "NORMGREY"}});
    b.Add(G::Common, "TSTechnologieDosieren", K::CheckNonZero, {{"cbDosierenLeistungsreduktion", "DOREDUKTION"}});
    b.Add(G::Common, "TSTechnologieLaser", K::Integer,
          {{"vKantenReduktion", "KANTENREDUK"}, {"vGraustufenMin", "LASERMINPWM"}, {"vGraustufenMax", "LASERMAXPWM"}});
    // The grey levels are percentages: three places, no sign.
    b.Add(G::Common, "TSTechnologieLaser", K::Integer, EditFormat{false, 3, 0, true},
          {{"vWeiss", "LASERB0"}, {"vGrau", "LASERB50"}, {"vSchwarz", "LASERB100"}});
    b.Add(G::Common, "TSTechnologieLaser", K::Integer,
          {{"vLeistungPilotLaser", "LASERPILPWM"}, {"vVorschubGeschwindigkeit", "STARTVOR"},
           {"vSpindelGeschwindigkeit", "STARTSPIN"}});
    // The sliders name the same records as the number fields above: tbWeiss and vWeiss both stand
    // for LASERB0, so each grey level has two controls.
    b.Add(G::Common, "TSTechnologieLaser", K::Track, {{"tbWeiss", "LASERB0"}, {"tbGrau", "LASERB50"}, {"tbSchwarz", "LASERB100"}});
    b.Add(G::Common, "TSWerkzeugGeschwindigkeiten", K::CheckNonZero, {{"cbUseGlobalBrakeAngle", "USEGLBRAKEA"}});
    b.Add(G::Common, "TSTechnologieLaser", K::CheckNonZero,
          {{"cbHoehenErmittlung", "KLHOEHENERM"}, {"cbAutoLasGx", "AUTOLASGX"}, {"cbLaserToolPar", "LASERTOOLPAR"},
           {"cbKLMitAbfrage", "KLABFRAGE"}});
    b.Add(G::Common, "TSTechnologieLaser", K::Length, {{"vFocusZHoehe", "KLFOCUSZH"}});
    b.Add(G::Common, "TSTechnologieLaser", K::Speed, {{"vLasergeschwindigkeit", "GESLASER"}});

    // --- compact panel ------------------------------------------------------
    b.Add(G::ParamFenster2, "ParamFenster2", K::Length, {{"P2Toollift", "TLIFT"}});
    // Both tools name the first tool's key; the third argument selects the tool. Writing WT2 for
    // the second tool would count the offset twice.
    b.CompactTool("P2W1ET", "WT1", 1, K::Length);
    b.CompactTool("P2W2ET", "WT1", 2, K::Length);
    b.CompactTool("P2W1EG", "WE1", 1, K::Speed);
    b.CompactTool("P2W2EG", "WE1", 2, K::Speed);
    b.CompactTool("P2W1VG", "WV1", 1, K::Speed);
    b.CompactTool("P2W2VG", "WV1", 2, K::Speed);
    // The format is derived here, so a sign column depends on the minimum of WD1. The wdreh family
    // on the tool sheets shows the same records with a fixed unsigned format.
    b.CompactTool("P2Dreh1", "WD1", 1, K::Real);
    b.CompactTool("P2Dreh2", "WD1", 2, K::Real);
    b.Add(G::ParamFenster2, "ParamFenster2", K::Thousandths, {{"P2Skalierung", "SX"}});
    b.Add(G::ParamFenster2, "ParamFenster2", K::Integer, {{"P2SpielX", "SPIELX"}, {"P2SpielY", "SPIELY"}, {"P2SpielZ", "SPIELZ"}});
    // The same direction records appear on the machine sheet as combo boxes: FX is a check box
    // here and the combo box richtx there. The conversion differs while the record is the same.
    b.Add(G::ParamFenster2, "ParamFenster2", K::CheckNonZero, {{"P2CBInvertX", "FX"}, {"P2CBInvertY", "FY"}, {"P2CBInvertZ", "FZ"}});
    b.Add(G::ParamFenster2, "ParamFenster2", K::Index, {{"P2Startend", "SEP"}, {"P2Nullpunkt", "NP"}, {"P2Texte", "TX"}});

    // --- signal page --------------------------------------------------------
    b.Add(G::TSMaschineSignalAssistent, "TSMaschineSignalAssistent", K::Hex, {{"LPT1Edit", "LPT1PORT"}, {"LPT2Edit", "LPT2PORT"}});

    // --- format page --------------------------------------------------------
    b.Field({.name = "autoident", .key = "AI", .conversion = K::CheckPositive, .sheet = "TSFormat", .box = "gbDatenformat",
             .tag = 40068, .caption = "Format automatisch erkennen", .group = G::TSFormat});
    b.Add(G::TSFormat, "TSFormat", K::CheckPositive,
          {{"CBNCFile", "NCFENSTER"}, {"xspieg", "SPX"}, {"yspieg", "SPY"}, {"gesignore", "GI"},
           {"pa00ignore", "PA00"}, {"drehignore", "DI"}, {"zinvert", "ZINV"}, {"ijabsolut", "KAVEL"}, {"noautoout", "NOAO"}});
    b.Add(G::TSFormat, "TSFormat", K::Hundredths, {{"vWinkel", "WTAST"}});
    b.Add(G::TSFormat, "TSFormat", K::Index, {{"drehen", "NCDREHEN"}});
    // The numbers are the values stored in SP and the names are existing controls, so the order of
    // the pairs carries no meaning but each number must stay with its button. RadioButton5, for
    // instance, stands for 4.
    b.Options(G::TSFormat, "TSFormat", "SP",
              {{0, "rbHPGL"}, {1, "RadioButton2"}, {2, "RadioButton3"}, {3, "rbDinIso"}, {4, "RadioButton5"},
               {5, "rbMulticam2d"}, {6, "rbIsel"}, {7, "RadioButton8"}, {8, "RadioButton9"}, {9, "RadioButton10"}});
    b.Options(G::TSFormat, "TSFormat", "AUTOSORT", {{0, "RBAutoSortNie"}, {1, "RBAutoSortImmer"}, {2, "RBAutoSortFrage"}});

    // --- machine sheet, first part: speeds ------------------------------------
    b.Add(G::Common, "TSAbtastPlatte", K::Speed, {{"vAbtastSpeedX", "GABX"}, {"vAbtastSpeedY", "GABY"}, {"vAbtastSpeedZ", "GABZ"}});
    b.Add(G::TSMaschine, "TSMaschineManuellFahren", K::Speed,
          {{"geilx", "GEX"}, {"geily", "GEY"}, {"geilz", "GEZ"}, {"man1x", "GM1X"}, {"man1y", "GM1Y"}, {"man1z", "GM1Z"},
           {"man2x", "GM2X"}, {"man2y", "GM2Y"}, {"man2z", "GM2Z"}});
    b.Add(G::TSMaschine, "TSMaschineReferenzfahrt", K::Speed,
          {{"ref1x", "GR1X"}, {"ref1y", "GR1Y"}, {"ref1z", "GR1Z"}, {"ref2x", "GR2X"}, {"ref2y", "GR2Y"}, {"ref2z", "GR2Z"}});
    b.Add(G::TSMaschine, "TSMaschineBahnSteuerung", K::Integer, {{"uzeit", "EZ"}});
    b.Add(G::TSMaschine, "TSMaschinenAnzeige", K::Index, {{"OvrReset", "OVRRESET"}});
    // Although the conversion is Real, the field shows whole numbers, because FormatOf drops the
    // decimals for any known record of that kind.
    b.Add(G::TSMaschine, "TSMaschineSpindel", K::Real, {{"stddrehzahl", "SDREH"}});

    // --- coordinates --------------------------------------------------------
    b.Add(G::TSKoord, "TSDefinition", K::Length,
          {{"minx", "NX"}, {"miny", "NY"}, {"minz", "NZ"}, {"maxx", "MX"}, {"maxy", "MY"}, {"maxz", "MZ"}});
    b.Add(G::TSKoord, "TSAktKoordinaten", K::Length, {{"nullx", "UX"}, {"nully", "UY"}, {"nullz", "UZ"}});
    // Gives 24 rows, four for each of six zero points. With n = 2 the inner loop binds vNull2X,
    // vNull2Y and vNull2Z to N2X, N2Y and N2Z, and the row after it binds vNull24 to N24. Names
    // and keys are both composed, so a renamed control or record has to follow this pattern.
    for (int n = 1; n <= 6; ++n) {
        const std::string s = std::to_string(n);
        for (const char* axis : {"X", "Y", "Z"})
            b.rows.push_back({Keep("vNull" + s + axis), C::VarEdit, G::TSKoord, SourceKind::Param,
                              Index(("N" + s + axis).c_str()), 0, K::Length, 0, FormatOf(K::Length), 0, "TSAktKoordinaten"});
        b.rows.push_back({Keep("vNull" + s + "4"), C::VarEdit, G::TSKoord, SourceKind::Param, Index(("N" + s + "4").c_str()),
                          0, K::Length, 0, FormatOf(K::Length), 0, "TSAktKoordinaten"});
    }
    b.Add(G::TSKoord, "TSAktKoordinaten", K::Length,
          {{"parkx", "PX"}, {"parky", "PY"}, {"parkz", "PZ"}, {"tlift", "TLIFT"}});
    b.Add(G::TSKoord, "TSDefinition", K::Thousandths, {{"skalx", "SX"}, {"skaly", "SY"}, {"skalz", "SZ"}});
    // Lies on TSFormat but stays in group TSKoord. Changing the sheet of a field moves its place
    // only; the group has to be changed separately if that is wanted.
    b.Field({.name = "masseinheit", .key = "MA", .conversion = K::Index, .sheet = "TSFormat", .box = "gbEinheiten",
             .tag = 40071, .caption = "Auflösung der Datei", .group = G::TSKoord});
    b.Add(G::TSKoord, "TSDefinition", K::Index, {{"einheit", "EINH"}});
    b.Add(G::TSKoord, "TSAktKoordinaten", K::Length, {{"surfaceblock", "SURBL"}});
    b.Add(G::TSKoord, "TSDefinition", K::CheckPositive, {{"abcheck", "AC"}, {"cbDefiniereGrenzen", "AD"}});
    b.Add(G::TSKoord, "TSTechnologieRundachse", K::CheckPositive, {{"RAEna", "RAENA"}});
    // Names its caption and unit label itself, because the controls are listed in BuildPlain as
    // lRundAchseDurchmesser and lRundAchseDurchmesserUnit. The derived names would be
    // RADurchmesserCaption and lRADurchmesserUnit.
    b.Field({.name = "RADurchmesser", .key = "RARAD", .conversion = K::Length, .sheet = "TSTechnologieRundachse",
             .box = "GBRundachse", .tag = 40496, .caption = "Durchmesser", .group = G::TSKoord,
             .line = "lRundAchseDurchmesser", .unit = "lRundAchseDurchmesserUnit"});
    b.Add(G::TSKoord, "TSTechnologieTangential", K::CheckPositive, {{"CBTangens", "SCHNENA"}});
    b.Add(G::TSKoord, "TSTechnologieTangential", K::Real, {{"TanW1", "SCHNW1"}, {"TanW2", "SCHNW2"}});
    b.Add(G::TSKoord, "TSTechnologieTangential", K::Length, {{"TanH", "SCHNH"}});
    b.Add(G::TSKoord, "TSTechnologieTangential", K::CheckPositive, {{"aushebpupd", "AUSHEBPUPD"}, {"dreh360", "DREH360"}});
    b.Options(G::TSKoord, "TSTechnologieTangential", "SCHNENA2", {{0, "CBT2alle"}, {1, "CBT2ungerade"}, {2, "CBT2gerade"}});
    b.Add(G::TSKoord, "TSTechnologieNutzen", K::Real, {{"NutzenAnzX", "NUANZX"}, {"NutzenAnzY", "NUANZY"}});
    b.Add(G::TSKoord, "TSTechnologieNutzen", K::Length, {{"NutzenDiffX", "NUDIFFX"}, {"NutzenDiffY", "NUDIFFY"}});

    // --- machine sheet, further ---------------------------------------------
    b.Add(G::TSMaschine, "TSMaschineSchnittstellen", K::Index,
          {{"com", "CC"}, {"keypad", "SS"}, {"USBKeypad", "USBKEYPAD"}, {"gameport", "JSTCK"}, {"CBHandrad", "HANDRAD"}});
    b.Add(G::TSMaschine, "TSMaschineSchnittstellen", K::Hex, {{"stepport", "LPT1PORT"}});
    b.Add(G::TSMaschine, "TSMaschineSchnittstellen", K::CheckPositive, {{"CBUSLayout", "USLAYOUT"}});
    b.Add(G::TSMaschine, "TSMaschinenAnzeige", K::CheckNonZero, {{"cbBasicSettings", "BASICSET"}});
    // The records of all three linear axes are listed under the X sheet here. Where richty or
    // refrichtz finally appears is decided by its layout entry in Placed, and this sheet remains
    // only for a control without one.
    b.Add(G::TSMaschine, "TSMaschineAchseX", K::Index,
          {{"richtx", "FX"}, {"richty", "FY"}, {"richtz", "FZ"}, {"refrichtx", "RRX"}, {"refrichty", "RRY"},
           {"refrichtz", "RRZ"}, {"refreihe", "RR"}});
    b.Add(G::TSMaschine, "TSMaschineAchseX", K::Thousandths, {{"auflwx", "ANX"}, {"auflwy", "ANY"}, {"auflwz", "ANZ"}});
    b.Add(G::TSMaschine, "TSMaschineAchseX", K::Integer,
          {{"auflx", "AZX"}, {"aufly", "AZY"}, {"auflz", "AZZ"}, {"rampx", "RMPX"}, {"rampy", "RMPY"}, {"rampz", "RMPZ"},
           {"taktlaenge", "TAKTLAENGE"}});
    b.Add(G::TSMaschine, "TSMaschineAchseY", K::Speed,
          {{"gmaxx", "GMX"}, {"gmaxy", "GMY"}, {"gmaxz", "GMZ"}, {"gssx", "GSX"}, {"gssy", "GSY"}, {"gssz", "GSZ"}});
    b.Add(G::TSMaschine, "TSMaschineSpindel", K::Real, {{"drehzahl", "DREH"}, {"mindrehzahl", "MINDREH"}});
    // X4PROG is named twice, by x4prog and by cbx4progLink, which makes two combo boxes for one
    // record.
    b.Add(G::TSMaschine, "TSMaschineAchse4", K::Index,
          {{"x4richt", "X4F"}, {"x4refricht", "X4RR"}, {"x4refreihe", "X4RF"}, {"x4nullreihe", "X4NULLREIHE"},
           {"x4prog", "X4PROG"}, {"cbx4progLink", "X4PROG"}});
    b.Add(G::TSMaschine, "TSMaschineAchse4", K::Length, {{"x4null", "X4U"}, {"x4offset", "X4OFF"}});
    b.Add(G::TSMaschine, "TSMaschineAchse4", K::Thousandths, {{"x4auflw", "X4AN"}});
    b.Add(G::TSMaschine, "TSMaschineAchse4", K::Integer, {{"x4aufl", "X4AZ"}, {"x4ramp", "X4RMP"}});
    b.Add(G::TSMaschine, "TSMaschineAchse4", K::FourthAxisSpeed,
          {{"x4gmax", "X4GM"}, {"x4gss", "X4GS"}, {"x4geil", "X4GE"}, {"x4man1", "X4GM1"}, {"x4man2", "X4GM2"},
           {"x4ref1", "X4GR1"}, {"x4ref2", "X4GR2"}});
    b.Add(G::TSMaschine, "TSMaschineMasseDimension", K::Length,
          {{"abmaxx", "ABMX"}, {"abmaxy", "ABMY"}, {"abmaxz", "ABMZ"}, {"abminx", "ABNX"}, {"abminy", "ABNY"}, {"abminz", "ABNZ"}});
    // Some of these boxes are also driven from the dialog's own methods: TabShow enables or
    // disables CBMTaster and cbAbtastPlatte by the probe input, and FormCreate unchecks
    // cb30Werkzeuge when its record WERK30 is 0.
    b.Add(G::TSMaschine, "TSMaschineFunktionen", K::CheckPositive,
          {{"cbLaser", "USEMESSG"}, {"cbKamera", "USECAMG"}, {"cbAbtastPlatte", "USEABTAST"}, {"cb30Werkzeuge", "WERK30"},
           {"CBMTaster", "USETASTBL"}, {"cbAutomatischerWechsler", "ATW"}, {"cbAutomatischerWechslerMitAchse4", "ATW4"},
           {"CBMLaenge", "LKMESS"}, {"szangedefzu", "SZDZ"}, {"CBZweiRamp", "ZWEIRAMP"}});
    b.Add(G::TSMaschine, "TSMaschineReferenzfahrt", K::Length, {{"refposx", "REFPOSX"}, {"refposy", "REFPOSY"}, {"refposz", "REFPOSZ"}});
    b.Add(G::TSMaschine, "TSMaschineReferenzfahrt", K::CheckPositive, {{"reffrei", "REFFREI"}, {"mbcheck", "MBC"}});
    b.Add(G::TSMaschine, "TSMaschineReferenzfahrt", K::Thousandths, {{"vNullOffsetX", "XNULLOFFS"}, {"vNullOffsetY", "YNULLOFFS"}});
    b.Add(G::TSMaschine, "TSAbtastPlatte", K::Length,
          {{"vAbtastOffsetX", "XABOFFS"}, {"vAbtastOffsetY", "YABOFFS"}, {"vAbtastOffsetZ", "ZABOFFS"},
           {"vAbtastKantenLaenge", "ATKANTENL"}, {"vAbtastPlatteDia", "TASTABDIA"}});
    b.Add(G::TSMaschine, "TSMaschineFunktionen", K::Length, {{"offsetx", "OFFSETX"}, {"offsety", "OFFSETY"}, {"offsetz", "OFFSETZ"}});
    b.Add(G::TSMaschine, "TSMaschineAchseZ", K::Integer,
          {{"spielx", "SPIELX"}, {"spiely", "SPIELY"}, {"spielz", "SPIELZ"}, {"x4spiel", "SPIELU"}});
    b.Add(G::TSMaschine, "TSMaschinenAnzeige", K::CheckPositive,
          {{"cbUseMultipleZeroPoints", "USEMULTIPLE0"}, {"cbDontSaveMultipleZeroPointsToProfil", "MNPNOT2PROF"}});
    b.Add(G::TSMaschine, "TSMaschineUeberwachung", K::CheckPositive,
          {{"wartenaufz", "WZ"}, {"wartenaufzoben", "WZO"}, {"wartenaufspindel", "WSP"}, {"wartenaufstart", "WST"},
           {"wiederholung", "AW"}, {"wartenaufspannung", "WAS"}, {"sensorautomatik", "SENSAUTO"},
           {"sensorreferenzfahrt", "SENSREF"}});
    b.Add(G::TSMaschine, "TSMaschineSpindel", K::Real, {{"wartheb", "WNH"}, {"wartsenk", "WNS"}, {"wartspindel", "SZEIT"}});
    b.Add(G::TSMaschine, "TSMaschineBahnSteuerung", K::CheckPositive, {{"taktinv", "TAKTINV"}});

    // --- tools --------------------------------------------------------------
    b.Family("TSWerkzeugMasse", "wtief", "WT", K::Length);
    b.Family("TSWerkzeugMasse", "zust", "WZK", K::Length);
    // Counts, degrees and revolutions are whole numbers without a sign.
    constexpr EditFormat kTwoDigits{false, 2, 0, true}, kSixDigits{false, 6, 0, true};
    // The fixed format replaces the derived one, which would give six places and a sign column if
    // the record's minimum were negative.
    b.Family("TSWerkzeugMasse", "wied", "WPW", K::Real, kTwoDigits);
    b.Family("TSWerkzeugGeschwindigkeiten", "weges", "WE", K::Speed);
    b.Family("TSWerkzeugGeschwindigkeiten", "wvges", "WV", K::Speed);
    b.Family("TSWerkzeugGeschwindigkeiten", "waus", "WAU", K::Speed);
    b.Family("TSWerkzeugGeschwindigkeiten", "wbd", "WBD", K::Real, kTwoDigits);
    // One value for all tools, hence a single row with its own record instead of a family of ten
    // with a bank offset.
    b.Add(G::TSWerk, "TSWerkzeugGeschwindigkeiten", K::Real, {{"vGlobalBrakeAngle", "GWBD1"}});
    // Tool names are not parameter records, so these rows have index -1 and the tool's position in
    // the bank, from 1 to 10, as entry.
    for (int n = 1; n <= 10; ++n)
        b.Other(Keep("wbez" + std::to_string(n)), C::Edit, G::TSWerk, SourceKind::ToolName, n, K::Text, "TSWerkzeugAktivierung");
    b.Family("TSWerkzeugAktivierung", "wakt", "WA", K::CheckNonZero);
    b.Family("TSWerkzeugAktivierung", "wfarb", "WF", K::Colour);
    b.Family("TSWerkzeugGeschwindigkeiten", "wdreh", "WD", K::Real, kSixDigits);
    b.Family("TSWerkzeugWechsler", "wwx", "WWX", K::Length);
    b.Family("TSWerkzeugWechsler", "wwy", "WWY", K::Length);
    b.Family("TSWerkzeugWechsler", "wwz", "WWZ", K::Length);
    b.Family("TSWerkzeugWechsler", "wwu", "WWU", K::Length);
    // FormShow makes the ten fields wlen1 to wlen10 read-only while EDTL is 0, so their names are
    // used there as well as here.
    b.Family("TSWerkzeugLaengenKorrektur", "wlen", "WLEN", K::Length);
    b.Add(G::TSWerk, "TSWerkzeugLaengenKorrektur", K::Length, {{"wlenx", "WLENX"}, {"wleny", "WLENY"}, {"wlenz", "WLENZ"}});
    b.Add(G::TSWerk, "TSWerkzeugLaengenKorrektur", K::CheckPositive,
          {{"wlenanaus", "WLENA"}, {"wlautomess", "LAUTOMESS"}, {"wlschnell", "LSCHNELL"}, {"wlnull", "WLNULL"},
           {"wlsichern", "WLSICHERN"}});

    // --- others -------------------------------------------------------------
    b.Add(G::TSSonst, "TSSonstigeJobausfuehrung", K::Index, {{"startend", "SEP"}, {"werkwech", "WW"}});
    // NP is also bound to P2Nullpunkt on the compact panel. The row belongs to group TSSonst
    // although the field is shown among the coordinates.
    b.Field({.name = "nullpunkt", .key = "NP", .conversion = K::Index, .sheet = "TSAktKoordinaten", .box = "gbKoordNullpunkt",
             .tag = 40061, .caption = "Nullpunkt in Datei", .group = G::TSSonst});
    b.Add(G::TSSonst, "TSSonstigeJobausfuehrung", K::Index, {{"texte", "TX"}});
    b.Add(G::TSSonst, "TSSonstigeAnzeige", K::Index, {{"CBStyles", "WINST"}, {"CBWindowSize", "SCREEN"}});
    b.Add(G::TSSonst, "TSSonstigeJobausfuehrung", K::CheckPositive,
          {{"autoload", "AL"}, {"drilljob", "DJ"}, {"skipfile", "SKLF"}, {"posspeich", "POSSPEICH"},
           {"cbBeendenMitSicherheitsAbfrage", "CLOSECONFIRM"}, {"cbFahrButtonMitSicherheitsAbfrage", "MOVEBCONFIRM"},
           {"cbParameterImmerSpeichern", "CLOSEANDSAVE"}, {"zclipping", "ZCL"}, {"pwaktiv", "PWAK"}, {"resume", "RESUME"},
           {"refjob", "REFJOB"}, {"stopuhr", "STOPUHR"}});
    b.Add(G::TSSonst, "TSTechnologieDosieren", K::Real, {{"dosvorlauf", "DSEIN"}, {"dosnachlauf", "DSAUS"}});

    // --- machine sheet, last: display and miscellaneous ---------------------
    b.Add(G::TSMaschine, "TSMaschinenAnzeige", K::Real,
          {{"tastenorient", "TO"}, {"pwda", "PWDA"}, {"progwied", "PRGW"}, {"olzkorr", "OLZKORR"}});
    b.Add(G::TSMaschine, "TSMaschinenAnzeige", K::Integer, {{"bahnfaktor", "BAHNFAKTOR"}, {"CVmin", "CVMIN"}});
    b.Add(G::TSMaschine, "TSMaschinenAnzeige", K::CheckPositive,
          {{"cbNoGrafikEchtzeit", "NOGRAFIKECHTZ"}, {"cbGrafikBeschleunigungInactive", "GRAFACC"}, {"PosAnzeige", "POSANZ"},
           {"cbendless", "ENDLESSRST"}, {"cbnomb", "NOMB"}, {"cbatcnz0", "ATCZN0"}, {"cbProfil", "PROFILVERW"}});
    b.Other("ExtEdit", C::Edit, G::TSMaschine, SourceKind::ExternalEditor, 0, K::Text, "TSMaschinenAnzeige");
    // Three sets of buttons on three sheets stand for the one record FARB3D, which is why they use
    // Equals in place of Option. The sets overlap only partly: 2 has a button in each of them,
    // while 4 has one here alone, so a stored 4 matches no button of the laser or grinding set.
    b.Options(G::TSMaschine, "TSMaschinenAnzeige", "FARB3D",
              {{0, "GBFarbAus"}, {1, "GBFarbZ"}, {2, "GBFarbDreh"}, {3, "GBFarbDrehNeg"}, {4, "GBFarbZ2"}}, K::Equals);
    b.Options(G::TSMaschine, "TSTechnologieLaser", "FARB3D",
              {{0, "rbKeine"}, {2, "rbLaserGraustufenPWM"}, {3, "rbLaserGraustufenPWMInvertiert"}}, K::Equals);
    b.Options(G::TSMaschine, "TSTechnologieSchleifen", "FARB3D",
              {{2, "rbSchleifenGraustufenPWM"}, {3, "rbSchleifenGraustufenPWMInvertiert"}}, K::Equals);
    b.Add(G::TSMaschine, "TSMaschinenAnzeige", K::CheckPositive, {{"cbTastaturPanel", "TASTPANEL"}});

    // --- others, last: torch-height control ---------------------------------
    b.Options(G::TSSonst, "TSTechnologiePlasma", "ZHKENA",
              {{0, "RBZHKKeine"}, {1, "RBZHKTast"}, {2, "RBZHKEing"}, {3, "RBZHKAnalog"}, {4, "RBZHKBrannow"},
               {5, "RBZHKBrannowPro"}});
    b.Add(G::TSSonst, "TSTechnologiePlasma", K::Integer,
          {{"VEZHKOSZeit", "ZHKOSZEIT"}, {"VEZHKAEVerst", "ZHKZVERST"}, {"VEZHKAEOff", "ZHKZAEOFF"}, {"VEZHKAETot", "ZHKZAETOT"}});
    b.Add(G::TSSonst, "TSTechnologiePlasma", K::Length, {{"VEZHKOSRueck", "ZHKZOSRUECK"}, {"VEZHKOSSchnitt", "ZHKZOSSCHNITT"}});
    b.Add(G::TSSonst, "TSTechnologiePlasma", K::Speed,
          {{"VEZHKOSMess", "ZHKZOSMESS"}, {"VEZHKOSDick", "ZHKZOSDICK"}, {"VEZHKSchnittGes", "ZHKSCHNITTGES"}});
    b.Add(G::TSSonst, "TSTechnologiePlasma", K::CheckNonZero, {{"CBZHKOSEna", "ZHKZOSENA"}});

    // --- service page -------------------------------------------------------
    b.Add(G::TSSystem, "TSSystem", K::Integer,
          {{"kreis", "KR"}, {"toparam", "TOP"}, {"tofahren", "TOF"}, {"tobremsen", "TOB"}, {"oemvers", "OEM"},
           {"GrafUpd1", "GUPD1"}, {"GrafUpd2", "GUPD2"}});
    b.Add(G::TSSystem, "TSSystem", K::Index, {{"combaud", "CB"}});
    // The edittoollen box stands for EDTL, the record FormShow reads to decide whether tool
    // lengths can be typed.
    b.Add(G::TSSystem, "TSSystem", K::CheckPositive,
          {{"nonumlock", "NNL"}, {"paramcc", "PCC"}, {"relkoord", "REL"}, {"refremain", "RRM"}, {"leavez", "LVZ"},
           {"logfile", "LOG"}, {"ohnemakro", "OMAK"}, {"makro2prj", "MAK2P"}, {"toolpar2prj", "TP2P"},
           {"edittoollen", "EDTL"}, {"dynamicm2", "DM2"}, {"notzdown", "NOZD"}, {"zaxdis", "ZAXDIS"},
           {"noatcstop", "ATCNOSTOP"}, {"ForceHoming", "FORCEHOM"}, {"JogEndless", "JOGENDLESS"},
           {"noprojectparams", "NOPRJPAR"}, {"no3datg0", "NO3DATG0"}, {"noautomasshp", "NOAMHP"}, {"noautomassai", "NOAMAI"}});

    // --- macros and machine messages ----------------------------------------
    b.Add(G::TSMakro, "TSMakro", K::CheckPositive,
          {{"CBIgnoreSignals", "IGSIG"}, {"CBMakroInaktiv", "MAKIA"}, {"CBMakroJobendeAbbruch", "MAKJOBENDCANCEL"}});
    // The entry counts from 0 while the control names count from 1: MEdit1, MStop1, MQuit1 and
    // Image1 all carry entry 0. The tool names above count their entries from 1, so the two loops
    // cannot share a convention.
    for (int k = 0; k < 10; ++k) {
        const std::string n = std::to_string(k + 1);
        b.Other(Keep("MEdit" + n), C::Edit, G::TSMaschineMeldungen, SourceKind::MessageText, k, K::Text, "TSMaschineMeldungen");
        b.Other(Keep("MStop" + n), C::CheckBox, G::TSMaschineMeldungen, SourceKind::MessageStop, k, K::CheckPositive,
                "TSMaschineMeldungen");
        b.Other(Keep("MQuit" + n), C::CheckBox, G::TSMaschineMeldungen, SourceKind::MessageQuit, k, K::CheckPositive,
                "TSMaschineMeldungen");
        b.Other(Keep("Image" + n), C::Image, G::TSMaschineMeldungen, SourceKind::MessagePicture, k, K::Picture,
                "TSMaschineMeldungen");
    }

    // Fields registered at run time go through the same Field call as the built-in ones and come
    // last, so they do not shift the positions of the rows above.
    for (const FieldSpec& f : Added().fields)
        b.Field(f);
    return b.rows;
}

// The table as built, before the layout tables place the rows that do not
// carry their own place.
const std::vector<BindingRow>& BuiltRows()
{
    // BindingTable and FieldRows both start from these rows, so the placed table and the list of
    // fields describe the same set of controls.
    static FieldTableCache<std::vector<BindingRow>> rows;
    return rows.Get(Build);
}

} // namespace

// Each row takes its place from the layout: sheet, group box, line, unit
// label and caption text. A check box or radio button carries its caption
// itself; another control's caption is its line's.
static std::vector<BindingRow> Placed(std::vector<BindingRow> rows)
{
    // Works on its own copy of the rows, so the built rows that FieldRows reads stay unplaced.
    for (BindingRow& row : rows) {
        if (row.field)
            continue;
        // Two lookups are needed: the control's name leads to its place, and the place names the
        // line that knows sheet and box. If either is missing, the row keeps the sheet Build gave
        // it and has no caption from the layout.
        const LayoutPlaceRow* place = LayoutPlaceOf(row.name);
        if (!place)
            continue;
        const LayoutLineRow* line = LayoutLineOf(place->line);
        if (!line)
            continue;
        row.sheet = line->sheet;
        row.box = line->box;
        row.line = place->line;
        row.unit = place->unit;
        const bool ownCaption = row.cls == C::CheckBox || row.cls == C::RadioButton;
        // A tool row's caption is its column's heading, which the place names.
        const bool byLine = !ownCaption && line->tag != 0;
        // A number field or combo box takes the caption of its line if the line has a text tag. A
        // check box or radio button always takes the one of its place, and so does a tool row,
        // whose line has tag 0. Tag and caption come from the same source so that they cannot
        // disagree.
        row.tag = byLine ? line->tag : place->tag;
        row.caption = byLine ? line->caption : place->caption;
        // A field alone in its group box is captioned by the box.
        if (!ownCaption && !row.tag && row.box)
            for (const LayoutGroupRow& group : LayoutGroupTable())
                if (!std::strcmp(group.name, row.box)) {
                    // Reached only when neither line nor place gave a tag. It also replaces a
                    // caption text taken over without a tag; if no group has the box's name, the
                    // row keeps what it had.
                    row.tag = group.tag;
                    row.caption = group.caption;
                }
    }
    return rows;
}

const std::vector<BindingRow>& BindingTable()
{
    static FieldTableCache<std::vector<BindingRow>> table;
    // The placing runs inside the cache's builder, on a copy of the built rows, so callers receive
    // the finished table and never a half-placed one.
    return table.Get([] { return Placed(BuiltRows()); });
}

const std::vector<BindingRow>& FieldRows()
{
    static FieldTableCache<std::vector<BindingRow>> fields;
    // Reads the built rows and not the placed ones. For fields the two are the same, because
    // Placed skips them, and this way the list needs no layout lookup.
    return fields.Get([] {
        std::vector<BindingRow> out;
        for (const BindingRow& row : BuiltRows())
            if (row.field)
                out.push_back(row);
        return out;
    });
}

int FieldTableGeneration() { return Added().generation; }

// Registers a field for as long as this object lives. The specification is copied, but its texts
// are bare pointers that Build puts into the rows, so the strings must outlive those rows.
AddedField::AddedField(const FieldSpec& field) : m_name(field.name)
{
    Added().fields.push_back(field);
    ++Added().generation;
}

AddedField::~AddedField()
{
    std::vector<FieldSpec>& fields = Added().fields;
    // Removes every entry with this name, not just the one this object added, so fields registered
    // at the same time need different names.
    fields.erase(std::remove_if(fields.begin(), fields.end(), [this](const FieldSpec& f) { return f.name == m_name; }),
                 fields.end());
    // Counts up here too instead of back down; going back would make the list without the field
    // look like an earlier state.
    ++Added().generation;
}

// Lists what the fields put on one sheet, in table order. For TSFormat, autoident yields its own
// name only, whereas masseinheit is followed by masseinheitCaption. Unit labels are not included.
std::vector<const char*> FieldControlsOn(const char* sheet)
{
    std::vector<const char*> names;
    for (const BindingRow& row : FieldRows()) {
        if (std::strcmp(row.sheet, sheet) != 0)
            continue;
        names.push_back(row.name);
        if (!CarriesOwnCaption(row.cls))
            names.push_back(row.line);
    }
    return names;
}

const std::vector<PageRow>& PageTable()
{
    // Each row gives a sheet, the page control it lies in, its page number, text tag and caption.
    // A number of 0 means that the sheet has none: TSWerk has 0 because its inner sheets carry 3
    // to 7, while TSKoord has 2 itself and its inner sheets have 0. Numbers other than 0 must be
    // unique, since SheetOfPage returns the first match. They are also repeated in the restore
    // lists of the dialog, which must follow any change.
    static const std::vector<PageRow> pages = {
        // The top-level sheets of ParamFenster, in tab order.
        {"TSKoord", "ParamFenster", 2, 40004, "Koord"},
        {"TSWerk", "ParamFenster", 0, 40001, "Werkzeuge"},
        {"TSSonst", "ParamFenster", 0, 40007, "Sonstige"},
        {"TSTechnologie", "ParamFenster", 0, 10074, "Technologie"},
        {"TSMakro", "ParamFenster", 32, 40116, "Makro"},
        {"TSSystem", "ParamFenster", 0, 0, "System"},
        {"TSFormat", "ParamFenster", 1, 40005, "Format"},
        {"TSMaschine", "ParamFenster", 0, 10076, "Grundeinstellungen"},
        {"TSAktKoordinaten", "PCKoordinaten", 0, 40421, "Aktuell"},
        {"TSDefinition", "PCKoordinaten", 0, 40422, "Definition"},
        {"TSWerkzeugAktivierung", "PCWerkzeuge", 3, 10077, "Aktivierung"},
        {"TSWerkzeugGeschwindigkeiten", "PCWerkzeuge", 4, 10078, "Geschwindigkeiten"},
        {"TSWerkzeugMasse", "PCWerkzeuge", 5, 10079, "Maße"},
        {"TSWerkzeugLaengenKorrektur", "PCWerkzeuge", 6, 10080, "LängenKorrektur"},
        {"TSWerkzeugWechsler", "PCWerkzeuge", 7, 10082, "Wechsler"},
        {"TSSonstigeAnzeige", "PCSonstige", 9, 10083, "Anzeige"},
        {"TSSonstigeJobausfuehrung", "PCSonstige", 11, 10085, "Jobausführung"},
        {"TSTechnologieNutzen", "PCTechnologie", 12, 40195, "Nutzen"},
        {"TSTechnologieRundachse", "PCTechnologie", 13, 30021, "Rundachse"},
        {"TSTechnologieTangential", "PCTechnologie", 14, 40190, "Tangential"},
        {"TSTechnologieDosieren", "PCTechnologie", 15, 40106, "Dosieren"},
        {"TSTechnologiePlasma", "PCTechnologie", 16, 30045, "Plasma"},
        {"TSTechnologie3DDruck", "PCTechnologie", 34, 10115, "3D Druck"},
        {"TSTechnologieLaser", "PCTechnologie", 35, 10116, "Laser"},
        {"TSTechnologieSchleifen", "PCTechnologie", 36, 10117, "Schleifen"},
        {"TSTechnologieDigitalisieren", "PCTechnologie", 0, 0, "Digitalisieren"},
        {"TSMaschinenAnzeige", "PCMaschine", 33, 40390, "Anzeige"},
        {"TSMaschineSchnittstellen", "PCMaschine", 17, 10091, "Schnittstellen"},
        {"TSMaschineAchseX", "PCMaschine", 18, 10092, "AchseX"},
        {"TSMaschineAchseY", "PCMaschine", 19, 10093, "AchseY"},
        {"TSMaschineAchseZ", "PCMaschine", 20, 10094, "AchseZ"},
        {"TSMaschineAchse4", "PCMaschine", 21, 10095, "Achse4"},
        {"TSMaschineFunktionen", "PCMaschine", 22, 10096, "Zubehör"},
        {"TSMaschineMasseDimension", "PCMaschine", 23, 10097, "Maße/Dimension"},
        {"TSMaschineReferenzfahrt", "PCMaschine", 24, 10098, "Referenzfahrt", 40191},
        {"TSMaschineManuellFahren", "PCMaschine", 25, 10099, "Manuell Fahren"},
        {"TSMaschineSignalAssistent", "PCMaschine", 26, 10100, "Signal Assistent"},
        {"TSMaschineSpindel", "PCMaschine", 27, 60002, "Spindel"},
        {"TSMaschineBahnSteuerung", "PCMaschine", 28, 10102, "Bahnsteuerung"},
        {"TSMaschineMeldungen", "PCMaschine", 29, 10103, "Meldungen"},
        {"TSMaschineUeberwachung", "PCMaschine", 30, 10104, "Überwachung"},
        {"TSAbtastPlatte", "PCMaschine", 37, 40439, "Abtast"},
    };
    return pages;
}

const std::vector<PageControlRow>& PageControlTable()
{
    // Pairs each page control with the sheet that contains it; the outermost has none. Together
    // with the page table this gives the nesting: TSWerkzeugMasse lies in PCWerkzeuge, that in
    // TSWerk, and that in ParamFenster.
    static const std::vector<PageControlRow> controls = {
        {"ParamFenster", nullptr},   {"PCKoordinaten", "TSKoord"},     {"PCWerkzeuge", "TSWerk"},
        {"PCSonstige", "TSSonst"},   {"PCTechnologie", "TSTechnologie"}, {"PCMaschine", "TSMaschine"},
    };
    return controls;
}

namespace {

using P = PlainKind;

// Puts together the controls that have no binding row, starting with a fixed list and adding
// repeated rows by loops. A unit label is added only if its name is not there yet, so one listed
// by hand keeps its own caption. The layout groups come last because they correct rows that are
// already present.
std::vector<PlainControlRow> BuildPlain()
{
    std::vector<PlainControlRow> rows = {
        // Bottom bar.
        {"BitBtn1", P::Button, "Panel2", "OK", 30000},
        {"BitBtn4", P::Button, "Panel2", "&Sichern", 30007},
        {"BitBtn2", P::Button, "Panel2", "&Abbruch", 30003},
        {"SpeedButton1", P::Button, "Panel2", "", 0},
        {"Button1", P::Button, "Panel2", "", 0},
        {"bTexteEdit", P::Button, "Panel2", "Texte", 0},
        // Work area.
        {"lKoordWerkstueckBereichVonUnit", P::Label, "TSDefinition", "mm", 0},
        {"lKoordWerkstueckBereichBisUnit", P::Label, "TSDefinition", "mm", 0},
        {"Label17", P::Label, "TSDefinition", "X", 0},
        {"Label18", P::Label, "TSDefinition", "Y", 0},
        {"lKoordinatenZ", P::Label, "TSDefinition", "Z", 0},
        {"Label24", P::Label, "TSDefinition", "von", 0},
        {"Label20", P::Label, "TSDefinition", "bis", 0},
        // Probe and probing plate.
        {"gbTasterBlock", P::Group, "TSAktKoordinaten", "Taster", 0},
        {"lTastermass", P::Label, "TSAktKoordinaten", "Tastermaß", 0},
        {"lKoordTasterMassUnit", P::Label, "TSAktKoordinaten", "mm", 0},
        {"gbAbtastplatte", P::Group, "TSAbtastPlatte", "Abtastplatte", 0},
        // Grey scale and brake angle.
        {"gbGrauStufen", P::Group, "TSTechnologieLaser", "Graustufen", 0},
        {"Label130", P::Label, "TSTechnologieLaser", "Weiß", 0},
        {"Label135", P::Label, "TSTechnologieLaser", "Grau", 0},
        {"Label142", P::Label, "TSTechnologieLaser", "Schwarz", 0},
        {"lProzentWeiss", P::Label, "TSTechnologieLaser", "%", 0},
        {"lProzentGrau", P::Label, "TSTechnologieLaser", "%", 0},
        {"lProzentSchwarz", P::Label, "TSTechnologieLaser", "%", 0},
        {"gbBremswinkel", P::Group, "TSWerkzeugGeschwindigkeiten", "Bremswinkel", 0},
        {"lUnitGlobalBrakeAngle", P::Label, "TSWerkzeugGeschwindigkeiten", "°", 0},
        {"lWbdUnit", P::Label, "TSWerkzeugGeschwindigkeiten", "°", 0},
        {"lGlobalBrakeAngle", P::Label, "TSWerkzeugGeschwindigkeiten", "Bremswinkel", 0},
        // Rotary axis and tangential knife.
        {"lRundAchseDurchmesser", P::Label, "TSTechnologieRundachse", "Durchmesser", 0},
        {"GBRundachse", P::Group, "TSTechnologieRundachse", "Rundachse", 0},
        {"lRundAchseDurchmesserUnit", P::Label, "TSTechnologieRundachse", "mm", 0},
        {"lTangentialWinkelStop", P::Label, "TSTechnologieTangential", "Winkel Stop", 0},
        {"lTangentialWinkelAusheben", P::Label, "TSTechnologieTangential", "Winkel Ausheben", 0},
        {"lTangentialHoeheAusheben", P::Label, "TSTechnologieTangential", "Höhe Ausheben", 0},
        {"lTangentialHoeheAushebenUnit", P::Label, "TSTechnologieTangential", "mm", 0},
        {"GBTangens", P::Group, "TSTechnologieTangential", "Tangential", 0},
        {"GBTangens2", P::Group, "TSTechnologieTangential", "Werkzeugwahl", 0},
        // Machine sheets.
        {"gbTaktSignale", P::Group, "TSMaschineBahnSteuerung", "Taktsignale", 0},
        {"lLPTAdresseUndPort", P::Label, "TSMaschineSchnittstellen", "LPT Adresse", 0},
        {"Label239", P::Label, "TSMaschineSchnittstellen", "", 0},
        {"lComSchnittstelle", P::Label, "TSMaschineSchnittstellen", "Schnittstelle", 0},
        {"lKeypadProf", P::Label, "TSMaschineSchnittstellen", "Keypad", 0},
        {"lOffsetAchse4Unit", P::Label, "TSMaschineAchse4", "mm", 0},
        {"lReferenfahrtPositionUnit", P::Label, "TSMaschineAchse4", "mm", 0},
        {"lReferenzFreifahrenAchse4Unit", P::Label, "TSMaschineAchse4", "mm/s", 0},
        {"lReferenzFahrtSuchenAchse4Unit", P::Label, "TSMaschineAchse4", "mm/s", 0},
        {"lReferenzfahrtEnde", P::Label, "TSMaschineAchse4", "", 0},
        {"refpos4", P::VarEdit, "TSMaschineAchse4", "", 0},
        {"lAchsbezeichnungWechslerAchse4", P::Label, "TSWerkzeugWechsler", "Achse 4", 0},
        {"gbWechslerMagazinPosition4", P::Group, "TSWerkzeugWechsler", "Magazinposition Achse 4", 0},
        {"gbDosierenDosieren", P::Group, "TSTechnologieDosieren", "Dosieren", 0},
        {"Label242", P::Label, "TSMaschinenAnzeige", "Bahnfaktor", 0},
        {"Label245", P::Label, "TSMaschinenAnzeige", "Höhenkorrektur", 0},
        // Accessory boxes and I/O configuration kept in the settings model.
        {"CBMMakro", P::CheckBox, "TSMaschineFunktionen", "Makro", 0},
        {"CBM4Achse", P::CheckBox, "TSMaschineFunktionen", "4. Achse", 0},
        {"CBMDoppelkopf", P::CheckBox, "TSMaschineFunktionen", "Doppelkopf", 0},
        {"CBMMeldung", P::CheckBox, "TSMaschineFunktionen", "Meldungen", 0},
        {"cbTechnologieDigitalisieren", P::CheckBox, "TSTechnologieNutzen", "Digitalisieren", 0},
        // Macros.
        {"ListBox1", P::ListBox, "TSMakro", "", 0},
        // Signal page: the two value lists with their pin lists and buttons,
        // the controller model and the I/O configuration, the port addresses,
        // and the captions on other pages that show a signal row.
        {"VLEEingang", P::ValueList, "TSMaschineSignalAssistent", "", 0},
        {"cbeingang", P::ComboBox, "TSMaschineSignalAssistent", "", 0},
        {"Button47", P::Button, "TSMaschineSignalAssistent", "Übernehmen", 40283},
        {"VLEAusgang", P::ValueList, "TSMaschineSignalAssistent", "", 0},
        {"cbausgang", P::ComboBox, "TSMaschineSignalAssistent", "", 0},
        {"Button45", P::Button, "TSMaschineSignalAssistent", "Übernehmen", 40283},
        {"RBUSB", P::RadioButton, "TSMaschineSignalAssistent", "USB", 0},
        {"RBUSBSC", P::RadioButton, "TSMaschineSignalAssistent", "USB ST", 0},
        {"RBUSB100", P::RadioButton, "TSMaschineSignalAssistent", "USB Pelto", 0},
        {"RBCPU", P::RadioButton, "TSMaschineSignalAssistent", "CPU", 0},
        {"RBQB731905", P::RadioButton, "TSMaschineSignalAssistent", "CPU+QB731905", 0},
        {"RBLPT2", P::RadioButton, "TSMaschineSignalAssistent", "CPU+LPT2", 0},
        {"RBLPT2BIDI", P::RadioButton, "TSMaschineSignalAssistent", "CPU+LPT2 BiDi", 0},
        {"EATestBtn", P::Button, "TSMaschineSignalAssistent", "Signalpins testen", 40284},
        {"Label235", P::Label, "TSMaschineSignalAssistent", "Portadressen", 40282},
        {"Label231", P::Label, "TSMaschineSignalAssistent", "LPT1", 0},
        {"Label236", P::Label, "TSMaschineSignalAssistent", "hex", 0},
        {"Label233", P::Label, "TSMaschineSignalAssistent", "LPT2", 0},
        {"Label237", P::Label, "TSMaschineSignalAssistent", "hex", 0},
        {"lWerkzeugTasterText", P::Label, "TSWerkzeugWechsler", "", 0},
        {"lI221Taster", P::Label, "TSAbtastPlatte", "", 0},
        {"lTasterSignalText", P::Label, "TSAktKoordinaten", "", 0},
        {"lSpindleDrehzahlErreicht", P::Label, "TSMaschineSpindel", "", 0},
        {"lSpindelEinAus", P::Label, "TSMaschineSpindel", "", 0},
        {"lDrehzahlPWM", P::Label, "TSMaschineSpindel", "", 0},
        {"lDosierAusgangText", P::Label, "TSTechnologieDosieren", "", 0},
        {"lLaserAusgangText", P::Label, "TSTechnologieLaser", "", 0},
        {"lQ218PWM", P::Label, "TSTechnologieLaser", "", 0},
        {"lCameraPointerAusgangsText", P::Label, "TSMaschinenAnzeige", "", 0},
        // Labels of the compact panel.
        {"GroupBox40", P::Group, "ParamFenster2", "Werkzeuge", 0},
        {"Label253", P::Label, "ParamFenster2", "Eintauchtiefe", 0},
        {"Label254", P::Label, "ParamFenster2", "Eintauchgeschwindigkeit", 0},
        {"Label255", P::Label, "ParamFenster2", "Vorschubgeschwindigkeit", 0},
        {"Label260", P::Label, "ParamFenster2", "Start-/Endposition", 0},
        {"Label261", P::Label, "ParamFenster2", "Nullpunkt in Datei", 0},
        {"Label75", P::Label, "ParamFenster2", "Sprache", 0},
        {"Label241", P::Label, "ParamFenster2", "Skalierung", 0},
        {"Label262", P::Label, "ParamFenster2", "Sicherheitsabstand", 0},
        {"Label265", P::Label, "ParamFenster2", "Drehzahl", 0},
        {"Label268", P::Label, "ParamFenster2", "Umkehrspiel", 0},
        {"Label269", P::Label, "ParamFenster2", "Motor-Drehrichtung invertiert", 0},
        // Service commands.
        {"storenow", P::Button, "TSSystem", "store all params", 0},
        {"loadnow", P::Button, "TSSystem", "load all params", 0},
        {"logfiledelete", P::Button, "TSSystem", "Clear", 0},
        // Groups and labels that the accessory switches show, hide or enable.
        {"gbMessOffsets", P::Group, "TSMaschineMasseDimension", "Offsets", 0},
        {"gbMultipleNull4Achse4", P::Group, "TSAktKoordinaten", "Achse 4", 0},
        {"lUnitFZHoehe", P::Label, "TSTechnologieLaser", "mm", 0},
        {"lUnitLasergeschwindigkeit", P::Label, "TSTechnologieLaser", "mm/s", 0},
        {"lReferenzAchsBezeichnungAchse4", P::Label, "TSMaschineAchse4", "Achse 4", 0},
        {"gbKoordinatenAchse4", P::Group, "TSMaschineAchse4", "Koordinaten", 0},
        {"lReferenzfahrtAchse4", P::Label, "TSMaschineAchse4", "Referenzfahrt", 0},
        {"lManuellBezeichnungAchse4", P::Label, "TSMaschineAchse4", "Achse 4", 0},
        {"lManuellFahrenSchnellAchse4Unit", P::Label, "TSMaschineAchse4", "mm/s", 0},
        {"lManuellFahrenLangsamAchse4Unit", P::Label, "TSMaschineAchse4", "mm/s", 0},
        {"Label79", P::Label, "TSFormat", "Achse 4", 0},
        // The compact panel's service button and the captions of its service controls.
        {"StSysBnt", P::Button, "ParamFenster2", "Service", 0},
        {"Button49", P::Button, "TSMaschinenAnzeige", "..", 0},
        {"Label270", P::Label, "ParamFenster2", "X", 0},
        {"Label271", P::Label, "ParamFenster2", "Y", 0},
        {"Label272", P::Label, "ParamFenster2", "Z", 0},
    };
    // Tool-bank selectors of the five tool sheets.
    const std::pair<const char*, const char*> banks[] = {
        {"rb", "TSWerkzeugAktivierung"}, {"rbGes", "TSWerkzeugGeschwindigkeiten"}, {"rbMass", "TSWerkzeugMasse"},
        {"rbLaengeK", "TSWerkzeugLaengenKorrektur"}, {"rbWechsler", "TSWerkzeugWechsler"}};
    // The first part goes into the control name and the second is the visible caption. FormCreate
    // composes the same fifteen names to find these buttons, so a changed prefix or range has to
    // be changed there too.
    const std::pair<const char*, const char*> ranges[] = {{"1bis10", "1-10"}, {"11bis20", "11-20"}, {"21bis30", "21-30"}};
    for (auto [prefix, sheet] : banks)
        for (auto [range, caption] : ranges)
            rows.push_back({Keep(std::string(prefix) + range), P::RadioButton, sheet, caption, 0});
    // Two labels for each of the six zero points, one for the linear axes and one for the fourth
    // axis, beside the vNull fields that Build makes with the same numbers.
    for (int n = 1; n <= 6; ++n) {
        rows.push_back({Keep("lNullpunkt" + std::to_string(n)), P::Label, "TSAktKoordinaten", "Nullpunkt", 0});
        rows.push_back({Keep("lAchse4Nullpunkt" + std::to_string(n)), P::Label, "TSAktKoordinaten", "Nullpunkt", 0});
    }
    // The unit labels beside the length and speed fields.
    for (const UnitLabelRow& unit : UnitLabelTable())
        if (std::none_of(rows.begin(), rows.end(), [&](const PlainControlRow& r) { return !std::strcmp(r.name, unit.name); }))
            rows.push_back({unit.name, P::Label, unit.sheet, "", 0});
    // The tool number of each row on the five tool sheets.
    for (auto [prefix, sheet] : {std::pair{"lAkt", "TSWerkzeugAktivierung"}, std::pair{"lGes", "TSWerkzeugGeschwindigkeiten"},
                                 std::pair{"lMass", "TSWerkzeugMasse"}, std::pair{"lLaengeK", "TSWerkzeugLaengenKorrektur"},
                                 std::pair{"lAutoW", "TSWerkzeugWechsler"}})
        for (int k = 1; k <= 10; ++k)
            rows.push_back({Keep(prefix + std::to_string(k)), P::Label, sheet, Keep(std::to_string(k)), 0});
    // One row of the machine-messages page per input message.
    const char* labels[10] = {"Label221", "Label222", "Label223", "Label224", "Label225",
                              "Label226", "Label227", "Label273", "Label274", "Label275"};
    // The control names do not run evenly, so they are listed and tied to the labels by position:
    // message 2 has Label222 and Button28. Both lists must keep ten entries in message order.
    const char* buttons[10] = {"Button26", "Button28", "Button37", "Button38", "Button39",
                               "Button40", "Button41", "Button42", "Button43", "Button44"};
    for (int k = 0; k < 10; ++k) {
        rows.push_back({labels[k], P::Label, "TSMaschineMeldungen", Keep("Meldung " + std::to_string(k + 1)), 0});
        rows.push_back({buttons[k], P::Button, "TSMaschineMeldungen", "...", 0});
    }
    // These three tables are appended without a check for duplicates, so their names must not
    // repeat rows above. They come before the group loop so that it can find their group boxes as
    // well.
    for (const PlainControlRow& row : TechnologyPlainControls())
        rows.push_back(row);
    for (const PlainControlRow& row : ChoiceListPlainControls())
        rows.push_back(row);
    for (const PlainControlRow& row : MacroPagePlainControls())
        rows.push_back(row);
    for (const LayoutGroupRow& group : LayoutGroupTable()) {
        // The search starts anew for each group, because an append may move the rows and make
        // earlier iterators invalid.
        auto same = std::find_if(rows.begin(), rows.end(), [&](const PlainControlRow& r) { return !std::strcmp(r.name, group.name); });
        if (same == rows.end()) {
            rows.push_back({group.name, P::Group, group.sheet, group.caption, group.tag});
        } else {
            // A group already listed keeps its position, kind and sheet, and only its caption and
            // tag are taken from the layout. The captions written in the fixed list therefore
            // count only for groups the layout does not name.
            same->caption = group.caption;
            same->tag = group.tag;
        }
    }
    return rows;
}

} // namespace

const std::vector<PlainControlRow>& PlainControlTable()
{
    // Built on the first call and kept unchanged afterwards. Fields registered at run time do not
    // appear here; they reach the dialog through the binding rows.
    static const std::vector<PlainControlRow> rows = BuildPlain();
    return rows;
}

// The result is 0 both for an unknown name and for a sheet listed without a number, such as
// TSWerk, so callers cannot tell the two apart. For TSWerkzeugMasse it is 5.
int PageNumberOf(const char* sheet)
{
    for (const PageRow& p : PageTable())
        if (std::strcmp(p.name, sheet) == 0)
            return p.number;
    return 0;
}

const char* SheetOfPage(int number)
{
    // Without this check 0 would match TSWerk, the first row without a number, although 0 stands
    // for no page.
    if (number <= 0)
        return nullptr;
    for (const PageRow& p : PageTable())
        if (p.number == number)
            return p.name;
    // An unknown number gives a null pointer. The dialog passes the result straight to Control,
    // which works because each number in its restore lists has a row in the page table.
    return nullptr;
}
