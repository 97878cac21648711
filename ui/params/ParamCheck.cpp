// Leaving a control of the parameter dialog: its value goes into the working
// copy (or model field) it is bound to, converted back with exactly the unit
// system and kind the control was last written in, rounded, limited by the
// edit takers and shown again. A control the operator did not change gives
// nothing back, so tabbing through a page never moves a value.
#include "PagesDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSlider>
#include <cmath>
#include <cstring>
#include <optional>

#include "components/ColorBut.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/ControllerFlags.h"
#include "core/KeyState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProtocolLog.h"
#include "core/TextHelpers.h"
#include "core/UiHelpers.h"
#include "core/UnitConvert.h"
#include "files/EditFieldTransfer.h"
#include "files/KeypadKeys.h"
#include "files/ParamFiles.h"

class ExitCheck;

namespace {

// What leaving a control does.
enum class ExitAction : uint8_t {
    None,    // bound, but leaving it takes nothing
    Index,   // a combo box: its selection
    Check,   // a check box: 1 or 0
    Colour,  // a tool colour button
    Take,    // an edit through one of the edit takers
    Hook,    // more than one step
};

struct ExitRule {
    ExitAction action = ExitAction::None;
    EditKind kind = EditKind::Integer;
    void (*hook)(ExitCheck&) = nullptr;
};

// The edits of each taker, fixed records first, then the tool families
// (prefix1 .. prefix10 address tool ToolBank + n).
struct TakerNames {
    EditKind kind;
    std::initializer_list<const char*> names;
};

const TakerNames kFixedTakers[] = {
    {EditKind::Length,
     {"vFocusZHoehe", "P2Toollift", "tlift", "VEZHKOSRueck", "VEZHKOSSchnitt", "parkx", "parky", "parkz", "surfaceblock",
      "TanH", "NutzenDiffX", "NutzenDiffY", "x4null", "x4offset", "wlenx", "wleny", "wlenz"}},
    {EditKind::WorkArea,
     {"minz", "maxx", "maxy", "maxz", "nullx", "nully", "nullz", "vNull1X", "vNull1Y", "vNull1Z", "vNull14", "vNull2X",
      "vNull2Y", "vNull2Z", "vNull24", "vNull3X", "vNull3Y", "vNull3Z", "vNull34", "vNull4X", "vNull4Y", "vNull4Z",
      "vNull44", "vNull5X", "vNull5Y", "vNull5Z", "vNull54", "vNull6X", "vNull6Y", "vNull6Z", "vNull64", "vNullOffsetX",
      "vNullOffsetY", "vAbtastOffsetX", "vAbtastOffsetY", "vAbtastOffsetZ", "vAbtastKantenLaenge", "vAbtastPlatteDia"}},
    {EditKind::TableLimit,
     {"abmaxx", "abmaxy", "abmaxz", "abminx", "abminy", "abminz", "refposx", "refposy", "refposz", "offsetx", "offsety",
      "offsetz"}},
    {EditKind::SpeedX, {"gssx", "geilx", "man1x", "man2x", "ref1x", "ref2x", "vAbtastSpeedX"}},
    {EditKind::SpeedY, {"gssy", "geily", "man1y", "man2y", "ref1y", "ref2y", "vAbtastSpeedY"}},
    {EditKind::SpeedZ, {"gssz", "geilz", "man1z", "man2z", "ref1z", "ref2z", "vAbtastSpeedZ", "VEZHKOSMess", "VEZHKOSDick"}},
    {EditKind::SpeedXY, {"vLasergeschwindigkeit", "VEZHKSchnittGes"}},
    {EditKind::Axis4Speed, {"x4gss", "x4gmax", "x4geil", "x4man1", "x4man2", "x4ref1", "x4ref2"}},
    {EditKind::MaxSpeed, {"gmaxx", "gmaxy", "gmaxz", "skalx", "skaly", "skalz", "auflwx", "auflwy", "auflwz", "x4auflw"}},
    {EditKind::Hundredths, {"vWinkel"}},
    {EditKind::Integer,
     {"P2SpielX", "spielx", "P2SpielY", "spiely", "P2SpielZ", "spielz", "x4spiel", "dosvorlauf", "dosnachlauf",
      "tastenorient", "pwda", "progwied", "CVmin", "VEZHKOSZeit", "VEZHKAEOff", "VEZHKAETot", "VEZHKAEVerst", "olzkorr",
      "TanW1", "TanW2", "NutzenAnzX", "NutzenAnzY", "auflx", "aufly", "auflz", "x4aufl", "rampx", "rampy", "rampz",
      "x4ramp", "taktlaenge", "bahnfaktor", "uzeit", "stddrehzahl", "wartheb", "wartsenk", "wartspindel",
      "vVorschubGeschwindigkeit", "vSpindelGeschwindigkeit", "vGlobalBrakeAngle", "kreis", "toparam", "tofahren",
      "tobremsen", "oemvers", "GrafUpd1", "GrafUpd2"}},
    {EditKind::SpindleLimit, {"drehzahl", "mindrehzahl"}},
    // The compact panel's rows of tools 1 and 2 of the bank.
    {EditKind::Length, {"P2W1ET", "P2W2ET"}},
    {EditKind::SpeedZ, {"P2W1EG", "P2W2EG"}},
    {EditKind::SpeedXY, {"P2W1VG", "P2W2VG"}},
    {EditKind::SpindleSpeed, {"P2Dreh1", "P2Dreh2"}},
};

const TakerNames kToolFamilyTakers[] = {
    {EditKind::Length, {"wtief", "zust", "wwx", "wwy", "wwz", "wwu", "wlen"}},
    {EditKind::SpeedZ, {"weges", "waus"}},
    {EditKind::SpeedXY, {"wvges"}},
    {EditKind::SpindleSpeed, {"wdreh"}},
    {EditKind::Integer, {"wied", "wbd"}},
};

// Check boxes that leaving takes (the others are taken by the apply).
const char* const kCheckNames[] = {"P2CBInvertX",   "P2CBInvertY", "P2CBInvertZ", "CBMRundgravur", "CBMTangential",
                                   "CBMDosieren",   "CBMPlasma",   "CBM3D",       "CBMLaser",      "CBMSchleifen",
                                   "CBMDigitalisieren"};

// Bound controls whose exit takes nothing.
const char* const kNoAction[] = {"vLeistungPilotLaser", "cbx4progLink"};

bool NoAction(const char* name)
{
    for (const char* n : kNoAction)
        if (!std::strcmp(n, name))
            return true;
    return false;
}

} // namespace

// One exit in progress: the dialog, the control left and its binding row.
class ExitCheck {
public:
    ExitCheck(TPagesDlg& d, QObject* control, int row) : d(d), control(control), row(row) {}

    TPagesDlg& d;
    QObject* control;
    int row;

    const BindingRow& Row() const { return BindingTable()[row]; }
    int Record() const
    {
        const BindingRow& r = Row();
        return r.source == SourceKind::ToolParam ? r.index + d.ToolBank + r.entry - 1 : r.index;
    }
    bool ToolOutOfBank() const
    {
        return (Row().source == SourceKind::ToolParam || Row().source == SourceKind::ToolName) && d.ToolBank != 0 &&
               d.ToolBank != 10 && d.ToolBank != 20;
    }
    // The number the operator left in the edit, in the unit the edit shows.
    double Typed() const { return static_cast<TVarEdit*>(control)->GetErgebnis().toDouble(); }

    // Takes the edit into `record` through `kind`; false when it was left
    // as the dialog wrote it.
    void Take(EditKind kind, int record);
    // Shows `row`'s working value again in the unit it was written in.
    void Show(int otherRow, int32_t working) { d.ShowWorking(otherRow, working); }
    int RowOf(const char* name) const { return d.BindingRowOf(d.Control(name)); }
    void Note(int otherRow) { d.NoteShownRow(otherRow); }

    static const ExitRule& RuleOf(const char* name);
};

namespace {

// The unit a converted edit was written in; an edit never written counts as
// written in the committed unit system (and the dialog's fourth-axis kind).
FilledUnit UnitOf(const BindingRow& row, FilledUnit filled)
{
    if (filled.unitSystem >= 0)
        return filled;
    const int32_t letter = ParamTable[P_X4PROG].working;
    return {Param(P_EINH), row.conversion == Conversion::AngularSpeed ||
                               (row.conversion == Conversion::FourthAxisSpeed && letter > 2 && letter < 6)};
}

// The exit direction of each numeric conversion kind: the shown number to
// the internal base unit (mm, mm/s, or the record's own number before its
// scale), and back for showing the stored value again.
struct ExitConverter {
    Conversion kind;
    double scale;  // base units per stored integer
    double (*toBase)(FilledUnit, double);
    double (*fromBase)(FilledUnit, double);
};

double Plain(FilledUnit, double v) { return v; }
double LengthIn(FilledUnit u, double v) { return LengthFromUnitSystem(u.unitSystem, v); }
double LengthOut(FilledUnit u, double v) { return LengthToUnitSystem(u.unitSystem, v); }
double SpeedIn(FilledUnit u, double v)
{
    return u.angular ? AngularSpeedFromUnitSystem(u.unitSystem, v) : SpeedFromUnitSystem(u.unitSystem, v);
}
double SpeedOut(FilledUnit u, double v)
{
    return u.angular ? AngularSpeedToUnitSystem(u.unitSystem, v) : SpeedToUnitSystem(u.unitSystem, v);
}

constexpr ExitConverter kExitConverters[] = {
    {Conversion::Length, 0.001, LengthIn, LengthOut},
    {Conversion::Speed, 0.001, SpeedIn, SpeedOut},
    {Conversion::AngularSpeed, 0.001, SpeedIn, SpeedOut},
    {Conversion::FourthAxisSpeed, 0.001, SpeedIn, SpeedOut},
    {Conversion::Thousandths, 0.001, Plain, Plain},
    {Conversion::Hundredths, 0.01, Plain, Plain},
    {Conversion::Real, 1.0, Plain, Plain},
    {Conversion::Integer, 1.0, Plain, Plain},
};

const ExitConverter* ExitConverterOf(Conversion k)
{
    for (const ExitConverter& c : kExitConverters)
        if (c.kind == k)
            return &c;
    return nullptr;
}

bool IsAxisMaxSpeed(int record) { return record == P_GMX || record == P_GMY || record == P_GMZ; }

// A base value in the unit the taker reads.
double InTakerUnit(EditKind kind, int record, double base)
{
    switch (kind) {
    case EditKind::Length:
    case EditKind::WorkArea:
    case EditKind::TableLimit: return LengthToDisplay(base);
    case EditKind::SpeedX:
    case EditKind::SpeedY:
    case EditKind::SpeedZ:
    case EditKind::SpeedXY: return SpeedToDisplay(base);
    case EditKind::Axis4Speed: return SpeedToDialogUnit(base);
    case EditKind::MaxSpeed: return IsAxisMaxSpeed(record) ? SpeedToDialogUnit(base) : base;
    default: return base;
    }
}

bool Same(double a, double b) { return std::fabs(a - b) <= 1e-9 * std::max(1.0, std::fabs(a)); }

QString StateOf(QObject* control)
{
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        return edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        return button->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    if (auto* combo = qobject_cast<QComboBox*>(control))
        return QString::number(combo->currentIndex());
    if (auto* colour = qobject_cast<TColorBut*>(control))
        return colour->Color().name();
    if (auto* bar = qobject_cast<QSlider*>(control))
        return QString::number(bar->value());
    return QString();
}

} // namespace

void ExitCheck::Take(EditKind kind, int record)
{
    const BindingRow& r = Row();
    double typed = Typed();
    if (const ExitConverter* c = ExitConverterOf(r.conversion)) {
        const double inTaker = InTakerUnit(kind, record, c->toBase(UnitOf(r, d.m_filled[row]), typed));
        if (!Same(inTaker, typed))
            typed = inTaker;
    }
    // The hundredths are truncated; a shown 0.29 is 28.999... in binary.
    if (kind == EditKind::Hundredths)
        typed += std::copysign(1e-9, typed);
    TakeEditValue(kind, record, typed);
    d.ShowWorking(row, ParamTable[record].working);
}

void TPagesDlg::NoteShownRow(int row)
{
    if (row >= 0 && row < static_cast<int>(m_shownText.size()))
        m_shownText[row] = StateOf(m_controls.value(QString::fromLatin1(BindingTable()[row].name)));
}

void TPagesDlg::NoteShown(QObject* control, FilledUnit unit)
{
    const int row = BindingRowOf(control);
    if (row < 0)
        return;
    m_filled[row] = unit;
    NoteShownRow(row);
}

void TPagesDlg::WriteBound(QWidget* control, const QVariant& value, FilledUnit unit)
{
    auto* edit = qobject_cast<TVarEdit*>(control);
    const int row = BindingRowOf(control);
    if (!edit)
        return;
    SetAndFire::SetValue(edit, value);
    if (row < 0)
        return;
    m_filled[row] = unit;
    NoteShownRow(row);
}

void TPagesDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The working value in the unit the edit was last written in.
void TPagesDlg::ShowWorking(int row, int32_t working)
{
    const BindingRow& r = BindingTable()[row];
    auto* edit = qobject_cast<TVarEdit*>(m_controls.value(QString::fromLatin1(r.name)));
    const ExitConverter* c = ExitConverterOf(r.conversion);
    if (!edit || !c)
        return;
    const FilledUnit unit = UnitOf(r, m_filled[row]);
    const double shown = c->fromBase(unit, static_cast<double>(static_cast<long double>(working) * c->scale));
    const QVariant value = r.format.integer ? QVariant(static_cast<int>(std::lround(shown))) : QVariant(shown);
    WriteBound(edit, value, c->fromBase != Plain ? unit : m_filled[row]);
}

namespace {

void TakeRecord(ExitCheck& x) { x.Take(ExitCheck::RuleOf(x.Row().name).kind, x.Record()); }

// The scale of the compact panel sets X and Y alike.
void TakeCompactScale(ExitCheck& x)
{
    x.Take(EditKind::MaxSpeed, P_SX);
    ChangeSettings().Working(P_SY, ParamTable[P_SX].working);
}

// The work area keeps its applied width: its maximum moves with its minimum.
void TakeAreaMinimum(ExitCheck& x)
{
    const int minimum = x.Record();
    const int maximum = minimum == P_NX ? P_MX : P_MY;
    x.Take(EditKind::WorkArea, minimum);
    const ParamEntry& m = ParamTable[maximum];
    ChangeSettings().Working(maximum, m.value - ParamTable[minimum].value + ParamTable[minimum].working);
    x.Show(x.RowOf(minimum == P_NX ? "maxx" : "maxy"), m.working);
}

// The rotary diameter acts at once: the circumference factor follows it.
void TakeRotaryDiameter(ExitCheck& x)
{
    x.Take(EditKind::Length, P_RARAD);
    const ParamEntry& e = ParamTable[P_RARAD];
    if (e.value != e.working)
        ChangeSettings().ControllerSetup();
    ChangeSettings().Value(P_RARAD, e.working);
    UpdateRotaryCircumference();
    if (auto* edit = x.d.Find<TVarEdit>("x4auflw")) {
        edit->SetInitialWert(ParamTable[P_X4AN].value * 0.001);
        x.Note(x.RowOf("x4auflw"));
    }
}

int SelectedIndex(ExitCheck& x) { return static_cast<QComboBox*>(x.control)->currentIndex(); }

void TakeRotation(ExitCheck& x)
{
    const int index = SelectedIndex(x);
    if (index >= 0)
        ChangeSettings().Working(P_NCDREHEN, index * 90);
}

// A USB keypad type loads its default keys with the type just chosen.
void TakeKeypad(ExitCheck& x)
{
    const int index = SelectedIndex(x);
    if (index < 0)
        return;
    ChangeSettings().Working(P_USBKEYPAD, index);
    if (index > 2)
        SetDefaultKeypadKeys(index);
}

// A handwheel model replaces the handwheel form; none drops it.
void TakeHandwheel(ExitCheck& x)
{
    const int index = SelectedIndex(x);
    if (index < 0)
        return;
    ChangeSettings().Working(P_HANDRAD, index);
    if (index == 0) {
        if (TheParamDialog().mainWindow.dropHandwheelForm && TheParamDialog().mainWindow.dropHandwheelForm()) {
            SetHandwheelPresent(false);
            ProtocolLog(QStringLiteral("Parameter close HidForm"));
        }
        return;
    }
    if (TheParamDialog().mainWindow.dropHandwheelForm)
        TheParamDialog().mainWindow.dropHandwheelForm();
    if (TheParamDialog().mainWindow.openHandwheelForm)
        TheParamDialog().mainWindow.openHandwheelForm();
    SetHandwheelPresent(true);
    ProtocolLog(QStringLiteral("Parameter open HidForm"));
}

// The port address of the interface page, also shown on the signal page.
void TakePortAddress(ExitCheck& x)
{
    const QString text = static_cast<QLineEdit*>(x.control)->text();
    ChangeSettings().Working(P_LPT1PORT, static_cast<int32_t>(HexToInt(text.toLatin1().constData())));
    if (auto* other = x.d.Find<QLineEdit>("LPT1Edit")) {
        SetAndFire::SetText(other, text);
        x.Note(x.RowOf("LPT1Edit"));
    }
}

// The two address edits of the signal page are taken together: an address
// given twice swaps the ports, and the signals follow their port. Both edits
// then show what was taken, so leaving the other one untouched takes nothing.
void TakeSignalPortAddresses(ExitCheck& x)
{
    x.d.LPT1EditExit(x.control);
    x.Note(x.RowOf("LPT1Edit"));
    x.Note(x.RowOf("LPT2Edit"));
}

// Tool names change at once; they have no working copy.
void TakeToolName(ExitCheck& x)
{
    if (x.ToolOutOfBank())
        return;
    const int slot = x.d.ToolBank + x.Row().entry - 1;
    const QByteArray typed = static_cast<QLineEdit*>(x.control)->text().toLatin1().left(TOOL_NAME_SIZE - 1);
    if (std::strncmp(TheParamFiles().toolNames[slot], typed.constData(), TOOL_NAME_SIZE - 1) == 0)
        return;
    SetToolName(slot, typed);
    ChangeSettings().Changed();
}

// The grey levels: each edit, its record and its track bar.
struct GreyLevel {
    const char* edit;
    int record;
    const char* bar;
};
constexpr GreyLevel kWhite{"vWeiss", P_LASERB0, "tbWeiss"};
constexpr GreyLevel kGrey{"vGrau", P_LASERB50, "tbGrau"};
constexpr GreyLevel kBlack{"vSchwarz", P_LASERB100, "tbSchwarz"};

// Holds a level at `limit`, value and working copy, and shows it.
void HoldLevel(ExitCheck& x, const GreyLevel& level, int32_t limit)
{
    ChangeSettings().Value(level.record, limit);
    ChangeSettings().Working(level.record, limit);
    x.Show(x.RowOf(level.edit), limit);
}

void MoveBar(ExitCheck& x, const GreyLevel& level, bool quiet)
{
    x.d.TrackBarSync = quiet;
    if (auto* bar = x.d.Find<QSlider>(level.bar)) {
        SetAndFire::SetPosition(bar, 100 - ParamTable[level.record].working);
        x.Note(x.RowOf(level.bar));
    }
    x.d.TrackBarSync = false;
}

void TakeGreyMaximum(ExitCheck& x)
{
    x.Take(EditKind::Integer, P_LASERMAXPWM);
    const int32_t maximum = ParamTable[P_LASERMAXPWM].working;
    for (const GreyLevel& level : {kBlack, kGrey, kWhite})
        if (ParamTable[level.record].working > maximum) {
            HoldLevel(x, level, maximum);
            MoveBar(x, level, true);
        }
}

void TakeGreyMinimum(ExitCheck& x)
{
    x.Take(EditKind::Integer, P_LASERMINPWM);
    const int32_t minimum = ParamTable[P_LASERMINPWM].working;
    for (const GreyLevel& level : {kWhite, kGrey, kBlack})
        if (ParamTable[level.record].working < minimum) {
            HoldLevel(x, level, minimum);
            MoveBar(x, level, true);
        }
}

void TakeGreyLevel(ExitCheck& x)
{
    const GreyLevel& level = x.Record() == P_LASERB0 ? kWhite : x.Record() == P_LASERB50 ? kGrey : kBlack;
    x.Take(EditKind::Integer, level.record);
    const int32_t minimum = ParamTable[P_LASERMINPWM].working;
    const int32_t maximum = ParamTable[P_LASERMAXPWM].working;
    const int32_t taken = ParamTable[level.record].working;
    if (level.record != P_LASERB100 && taken < minimum)
        HoldLevel(x, level, minimum);
    else if (level.record != P_LASERB0 && taken > maximum)
        HoldLevel(x, level, maximum);
    // Without the guard: the bar's own handler keeps the three bars in order.
    MoveBar(x, level, false);
}

struct HookRow {
    const char* name;
    void (*hook)(ExitCheck&);
};
const HookRow kHooks[] = {
    {"P2Skalierung", TakeCompactScale}, {"minx", TakeAreaMinimum},       {"miny", TakeAreaMinimum},
    {"RADurchmesser", TakeRotaryDiameter}, {"drehen", TakeRotation},    {"USBKeypad", TakeKeypad},
    {"CBHandrad", TakeHandwheel},       {"stepport", TakePortAddress},  {"vGraustufenMax", TakeGreyMaximum},
    {"vGraustufenMin", TakeGreyMinimum}, {"vWeiss", TakeGreyLevel},     {"vGrau", TakeGreyLevel},
    {"vSchwarz", TakeGreyLevel},        {"LPT1Edit", TakeSignalPortAddresses}, {"LPT2Edit", TakeSignalPortAddresses},
};

std::optional<EditKind> TakerOf(Conversion k)
{
    switch (k) {
    case Conversion::Length: return EditKind::Length;
    case Conversion::Speed: return EditKind::SpeedXY;
    case Conversion::FourthAxisSpeed: return EditKind::Axis4Speed;
    case Conversion::Thousandths: return EditKind::MaxSpeed;  // below the axes' maxima: the plain thousandths
    case Conversion::Hundredths: return EditKind::Hundredths;
    case Conversion::Real:
    case Conversion::Integer: return EditKind::Integer;
    default: return std::nullopt;
    }
}

QHash<QString, ExitRule> BuildRules()
{
    QHash<QString, ExitRule> rules;
    for (const BindingRow& row : BindingTable()) {
        if (row.cls == ControlClass::ComboBox)
            rules.insert(QString::fromLatin1(row.name), {ExitAction::Index, EditKind::Integer, nullptr});
    }
    for (const char* name : kCheckNames)
        rules.insert(QString::fromLatin1(name), {ExitAction::Check, EditKind::Integer, nullptr});
    for (const TakerNames& t : kFixedTakers)
        for (const char* name : t.names)
            rules.insert(QString::fromLatin1(name), {ExitAction::Take, t.kind, nullptr});
    for (int n = 1; n <= 10; ++n) {
        const QString number = QString::number(n);
        for (const TakerNames& t : kToolFamilyTakers)
            for (const char* prefix : t.names)
                rules.insert(QString::fromLatin1(prefix) + number, {ExitAction::Take, t.kind, nullptr});
        rules.insert(QStringLiteral("wakt") + number, {ExitAction::Check, EditKind::Integer, nullptr});
        rules.insert(QStringLiteral("wfarb") + number, {ExitAction::Colour, EditKind::Integer, nullptr});
        rules.insert(QStringLiteral("wbez") + number, {ExitAction::Hook, EditKind::Integer, TakeToolName});
    }
    // A field's edit takes what its conversion shows.
    for (const BindingRow& field : FieldRows())
        if (field.cls == ControlClass::VarEdit)
            if (const std::optional<EditKind> kind = TakerOf(field.conversion))
                rules.insert(QString::fromLatin1(field.name), {ExitAction::Take, *kind, nullptr});
    for (const HookRow& h : kHooks) {
        ExitRule& rule = rules[QString::fromLatin1(h.name)];
        rule.action = ExitAction::Hook;
        rule.hook = h.hook;
    }
    for (const char* name : kNoAction)
        rules[QString::fromLatin1(name)] = ExitRule{};
    return rules;
}

} // namespace

const ExitRule& ExitCheck::RuleOf(const char* name)
{
    static FieldTableCache<QHash<QString, ExitRule>> table;
    const QHash<QString, ExitRule>& rules = table.Get(BuildRules);
    static const ExitRule none;
    auto it = rules.constFind(QString::fromLatin1(name));
    return it == rules.constEnd() ? none : *it;
}

void TPagesDlg::CheckParam(QObject* sender)
{
    const int row = BindingRowOf(sender);
    if (row < 0)
        return;
    const BindingRow& r = BindingTable()[row];
    const ExitRule& rule = ExitCheck::RuleOf(r.name);
    if (rule.action == ExitAction::None)
        return;
    // What the dialog wrote last comes back as it was.
    if (StateOf(sender) == m_shownText[row])
        return;
    ExitCheck x(*this, sender, row);
    if (x.ToolOutOfBank())
        return;
    switch (rule.action) {
    case ExitAction::None: break;
    case ExitAction::Index: {
        // A combo box without a selection stores nothing.
        const int index = static_cast<QComboBox*>(sender)->currentIndex();
        if (index >= 0)
            ChangeSettings().Working(x.Record(), index);
        break;
    }
    case ExitAction::Check:
        ChangeSettings().Working(x.Record(), static_cast<QAbstractButton*>(sender)->isChecked() ? 1 : 0);
        break;
    case ExitAction::Colour: {
        const QColor c = static_cast<TColorBut*>(sender)->Color();
        ChangeSettings().Working(x.Record(), c.red() | (c.green() << 8) | (c.blue() << 16));
        break;
    }
    case ExitAction::Take: TakeRecord(x); break;
    case ExitAction::Hook: rule.hook(x); break;
    }
    NoteShownRow(row);
}

namespace {

// Leaving a control that has no exit handler of its own (combo boxes, check
// boxes, plain edits, colour buttons).
class ExitFilter : public QObject {
public:
    explicit ExitFilter(TPagesDlg* dialog) : QObject(dialog), m_dialog(dialog) {}
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusOut)
            m_dialog->CheckParam(watched);
        return false;
    }

private:
    TPagesDlg* m_dialog;
};

} // namespace

void TPagesDlg::BindCheckParam()
{
    auto* filter = new ExitFilter(this);
    for (const BindingRow& row : BindingTable()) {
        QWidget* control = Control(row.name);
        const ExitRule& rule = ExitCheck::RuleOf(row.name);
        if (rule.action == ExitAction::None && !NoAction(row.name))
            continue;
        if (!std::strcmp(row.name, "CBHandrad")) {
            SetAndFire::BindChange(static_cast<QComboBox*>(control), [this](QObject* s) { CheckParam(s); });
        } else if (!std::strncmp(row.name, "P2CBInvert", 10)) {
            SetAndFire::BindClick(static_cast<QAbstractButton*>(control), [this](QObject* s) { CheckParam(s); });
        } else if (auto* edit = qobject_cast<TVarEdit*>(control)) {
            edit->OnExit = [this](QObject* s) { CheckParam(s); };
        } else if (auto* colour = qobject_cast<TColorBut*>(control)) {
            colour->OnExit = [this](QObject* s) { CheckParam(s); };
        } else {
            control->installEventFilter(filter);
        }
    }
}
