// The dialog's OK: every dialog parameter is committed in one fixed order
// with its change-log line and its changed-group flag, the side effects that
// single parameters ask for run beside their rows, and the controller side is
// handed to the command sequencer through the command queue.
#include "PagesDlg.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>
#include <cmath>
#include <optional>
#include <cstring>

#include "components/ColorBut.h"
#include "components/VarEdit.h"
#include "core/CommandRequest.h"
#include "core/ControllerFlags.h"
#include "core/ErrorReporter.h"
#include "core/Views.h"
#include "core/ConnectionStatus.h"
#include "core/MachineState.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Registry.h"
#include "core/SignalTables.h"
#include "core/UiHelpers.h"
#include "core/WorkOffsets.h"
#include "core/ZeroPoint.h"
#include "files/AxisLimits.h"
#include "files/KeyFiles.h"
#include "job/JobLoader.h"
#include "job/JobPostPasses.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/MachineFacts.h"
#include "core/MachineStatusView.h"
#include "core/MachineMessages.h"
#include "files/ParamFiles.h"
#include "sequences/manual/Manual.h"

namespace {

// The changed-group flag a row passes to the commit; a field names its own.
using Flag = ApplyFlag;

// Which control writes a key's working copy, and when. The apply itself
// reads no control: it commits the working copies as the controls left them.
enum class Read : uint8_t {
    Working,  // the exit check of its control
    Box,      // the bound check box, or the set of radio buttons of the named one, when it changes
    Integer,  // the integer edit when its text changes, limited to the record's range
};

// One parameter of a row. The control name matters to BindWorkingCopies alone, which connects it;
// the apply uses just the index. With Read::Working there is no control to name.
struct ApplyKey {
    int index;
    const char* control = nullptr;
    Read read = Read::Working;
};

// Declared ahead so that a hook can take the running apply, whose Run in turn calls the hooks.
class Apply;
using Hook = void (*)(Apply&);

struct ApplyRow {
    int number;
    // Committed in list order, all with the row's one flag and refresh setting. An empty list is
    // allowed: the row then exists for its hooks.
    std::vector<ApplyKey> keys;
    Flag flag;
    bool refresh;
    // Hooks that compare the working copy with the value belong here, because the commit makes the
    // two equal and the change can no longer be seen.
    Hook before = nullptr;  // before the commits
    // Hooks that need the new value in force, or that prepare working copies for a later row,
    // belong here.
    Hook after = nullptr;
};

// The resend group a row's flag names, if it names one.
std::optional<Resend> ResendGroupOf(Flag f)
{
    // Seven flags stand for a group of parameters sent to the controller again. The rest yield
    // nothing and are handled by the other branches of Commit.
    switch (f) {
    case Flag::Homing: return Resend::HomingParams;
    case Flag::Speeds: return Resend::Speeds;
    case Flag::Rapid: return Resend::RapidSpeeds;
    case Flag::Plunge: return Resend::ToolPlungeSpeeds;
    case Flag::Feed: return Resend::ToolFeedSpeeds;
    case Flag::Lift: return Resend::ToolLiftSpeeds;
    case Flag::Wbd: return Resend::ToolWbd;
    default: return std::nullopt;
    }
}

// Gives the byte of the apply's result that a flag raises, or null for flags that are marked by a
// call instead. Commit asks for a byte only after the flags with a call of their own are dealt
// with, which leaves Graphics and PostPass, and both have one.
uint8_t* FlagByte(Flag f, ApplyChanges& raised)
{
    static uint8_t setup = 0;
    switch (f) {
    case Flag::None: return nullptr;
    case Flag::Graphics: return &raised.graphicsDirty;
    case Flag::Setup: return &setup;
    case Flag::Homing:
    case Flag::Speeds:
    case Flag::Rapid:
    case Flag::Plunge:
    case Flag::Feed:
    case Flag::Lift:
    case Flag::Wbd: return nullptr;
    case Flag::ToolParams: return nullptr;  // MarkToolParamsChanged
    case Flag::JobModified: return nullptr;  // MarkJobModified
    case Flag::PostPass: return &raised.jobPostPassPending;
    }
    return nullptr;
}

// The technology use boxes: each use record, its accessory and its box.
struct TechnologyUse {
    // Record that says whether the technology is used; TechnologySwitches writes its working copy.
    int use;
    // Record of the accessory that must be present for the use to count.
    int accessory;
    // The use box, whose changes collect in UseBoxEdits and not in the working copy.
    const char* box;
};
// Walked twice: by BindWorkingCopies to connect the boxes and by TechnologySwitches to work out
// the seven use records.
const TechnologyUse kTechnologyUses[] = {
    {P_UR, P_MCR, "cbTechnologieRundachse"}, {P_UT, P_MCT, "cbTechnologieTangential"},
    {P_UD, P_MCD, "cbTechnologieDosieren"},  {P_UP, P_MCP, "cbTechnologiePlasma"},
    {P_U3, P_MC3, "cbTechnologie3DDruck"},   {P_US, P_MCS, "cbTechnologieSchleifen"},
    {P_UL, P_MCL, "cbTechnologieLaser"},
};

// One apply in progress.
class Apply {
public:
    // Lives on the stack of one ParamFormOK call and keeps a plain reference to the dialog, so it
    // must not outlast that call.
    explicit Apply(TPagesDlg& d) : d(d) {}
    TPagesDlg& d;
    // What started the apply: an OK button, or the dialog itself when SaveParam does. LinkSettings
    // passes it on to the port address' exit handler.
    QObject* sender = nullptr;

    const ParamEntry& E(int index) { return ParamTable[index]; }
    void Commit(int index, Flag flag, bool refresh)
    {
        // The commit reports a change through this byte. With Flag::None it gets a null pointer
        // instead, so the byte stays 0 and nothing is marked.
        uint8_t raised = 0;
        CommitParam(index, flag == Flag::None ? nullptr : &raised, refresh);
        if (raised) {
            // Exactly one mark is set for each raised commit. The order of the tests matters for
            // the last branch, which dereferences the pointer of FlagByte and must not be reached
            // by a flag that has none.
            if (flag == Flag::Setup)
                ChangeSettings().ControllerSetup();
            else if (flag == Flag::JobModified)
                MarkJobModified();
            else if (const std::optional<Resend> group = ResendGroupOf(flag))
                ChangeSettings().Resend(*group);
            else if (flag == Flag::ToolParams)
                MarkToolParamsChanged();
            else
                *FlagByte(flag, d.LastApply) = 1;
        }
    }
    // Before hook, commits, after hook. A hook may write working copies of this or a later row and
    // have them committed in the same OK, as RepeatNeedsStart and TechnologySwitches do.
    void Run(const ApplyRow& row)
    {
        if (row.before)
            row.before(*this);
        for (const ApplyKey& k : row.keys)
            Commit(k.index, row.flag, row.refresh);
        if (row.after)
            row.after(*this);
    }
};

const PagesDlgMainWindow& Main() { return TheParamDialog().mainWindow; }

// True just for the step from zero to non-zero: working 1 over value 0 counts, working 2 over
// value 1 does not. Meaningful only before the record's commit, after which the two are equal.
bool SwitchedOn(int index) { return ParamTable[index].working != 0 && ParamTable[index].value == 0; }
// The opposite step, non-zero to zero, with the same need to be asked before the commit.
bool SwitchedOff(int index) { return ParamTable[index].working == 0 && ParamTable[index].value != 0; }

// A before hook, since the difference it looks for is gone once row 13 has committed NP.
void NpChanged(Apply& a)
{
    if (a.E(P_NP).working != a.E(P_NP).value)
        MarkZeroPointChanged();
}

// The main window is called on a real change alone, so an OK that leaves the switch as it was does
// not open or close the stopwatch.
void StopwatchFollows(Apply&)
{
    if (!Main().showStopwatch)
        return;
    if (SwitchedOn(P_STOPUHR))
        Main().showStopwatch(true);
    else if (SwitchedOff(P_STOPUHR))
        Main().showStopwatch(false);
}

void PositionWindowFollows(Apply&)
{
    if (!Main().showPositionWindow)
        return;
    if (SwitchedOn(P_POSANZ))
        Main().showPositionWindow(true);
    else if (SwitchedOff(P_POSANZ))
        Main().showPositionWindow(false);
}

// Stored as a plain 0 or 1, whatever positive number the record holds. Runs on every OK, changed
// or not.
void KeypadPanelSetting(Apply& a) { RegistryWrite(116, a.E(P_TASTPANEL).working > 0 ? 1 : 0); }

// Needs a chosen torch-height method and controller family 0; with another family it is noted as
// off whatever the record says.
void TorchHeightControl(Apply&) { NoteTorchHeightControl(Param(P_ZHKENA) > 0 && TheMachineState().controllerFamily == 0); }

void MacrosEnabled(Apply& a)
{
    // The tab's visibility stands for the macro accessory, since the accessory handler shows and
    // hides TSMakro with its box. A page that is not in the tab control gives -1 and counts as
    // macros off.
    const int tab = a.d.ParamFenster->indexOf(a.d.Control("TSMakro"));
    NoteMacrosEnabled(tab >= 0 && a.d.ParamFenster->isTabVisible(tab) && a.E(P_MAKIA).working == 0);
}

// Automatic repeat only together with waiting for the start signal.
void RepeatNeedsStart(Apply& a)
{
    // Row 28 has dealt with WST just before, and this runs before row 29 commits AW, so the 0
    // written here is what that row commits. The box is cleared too, so that it does not show a
    // repeat that is off.
    if (a.E(P_WST).working == 0) {
        if (auto* box = a.d.Find<QAbstractButton>("wiederholung"))
            box->setChecked(false);
        ChangeSettings().Working(P_AW, 0);
    }
}

// Acts on switching off alone; switching the listing on opens nothing here.
void ListingFollows(Apply&)
{
    if (SwitchedOff(P_NCFENSTER) && Main().closeFileList)
        Main().closeFileList();
}

// A technology is in use only with its accessory. Its box shows what the
// fill showed until it is changed: the fill switches a use off without its
// accessory in the current value alone, which the apply commits only later.
void TechnologySwitches(Apply& a)
{
    // Runs after row 41 and fills the working copies that row 44 commits, so the two rows must
    // keep this order.
    for (const TechnologyUse& t : kTechnologyUses) {
        const bool filled = a.E(t.use).value != 0;
        // A box the operator did not touch has no entry and falls back to the committed use.
        // Example: accessory on, use 1, box untouched gives 1; the same with the accessory off
        // gives 0, even if the box was checked.
        const bool on = a.d.UseBoxEdits.value(t.use, filled);
        ChangeSettings().Working(t.use, a.E(t.accessory).working != 0 && on ? 1 : 0);
    }
}

void LaserMenus(Apply& a)
{
    if (!Main().setItemEnabled)
        return;
    // Row 43 comes after the uses were worked out but before row 44 commits them, so the working
    // copy has to be read here and not the value.
    const bool laser = a.E(P_UL).working != 0;
    Main().setItemEnabled("Lasertest1", laser);
    Main().setItemEnabled("Laserschneidtest1", laser);
}

// Remembers the change for AccelerationAfter, which could not detect it after the commit. With no
// job loaded there is no view to rebuild.
void AccelerationBefore(Apply& a)
{
    if (a.E(P_GRAFACC).working != a.E(P_GRAFACC).value && Main().jobLoaded && Main().jobLoaded())
        a.d.ViewRebuildPending = true;
}

void AccelerationAfter(Apply& a)
{
    if (!a.d.ViewRebuildPending)
        return;
    // Cleared ahead of the rebuild, so that one change leads to one rebuild.
    a.d.ViewRebuildPending = false;
    if (Main().rebuildGraphicsView)
        Main().rebuildGraphicsView();
}

// Placed after row 52, so it sees the set-up marks that rows 47 to 52 raised for the axis
// parameters and works with their committed values.
void AxisLimits(Apply&)
{
    if (ControllerSetupChanged())
        ComputeCommonAxisLimits();
}

// Without the probing plate the dependent switch is forced to 0 directly in the value, without
// waiting for a commit.
void ProbingPlate(Apply&)
{
    if (Param(P_USEABTAST) == 0)
        ChangeSettings().Value(P_USEWTAST, 0);
}

void ToolCount(Apply& a)
{
    // Noted before the commit of WERK30 and used at the end of ParamFormOK, where a changed count
    // reloads the job.
    a.d.ToolCountChanged = a.E(P_WERK30).working != a.E(P_WERK30).value;
    if (a.d.ToolCountChanged)
        ChangeSettings().Changed();
    // The tool count must be in force before ParamFormOK reaches the tools: its loop runs to this
    // count and would otherwise commit too few or too many of them.
    NoteToolCount(a.E(P_WERK30).working != 0 ? 30 : 10);
    if (Main().setToolGroupButton)
        Main().setToolGroupButton(TheMachineState().toolCount == 30);
}

// Runs before the row's own commit, which then finds nothing left: after it
// the switch would no longer count as changed.
void RotaryAxis(Apply& a)
{
    // An unchanged switch leaves the circumference and the edit alone.
    if (a.E(P_RAENA).working == a.E(P_RAENA).value)
        return;
    // Committed here, ahead of the row, because the circumference update after it is to follow the
    // new switch setting.
    a.Commit(P_RAENA, Flag::Setup, true);
    UpdateRotaryCircumference();
    ChangeSettings().ControllerSetup();
    // The edit is set again from the record after the update. The record counts in thousandths:
    // 36000 shows as 36.0.
    if (auto* edit = a.d.Find<TVarEdit>("x4auflw"))
        edit->SetInitialWert(Param(P_X4AN) / 1000.0);
}

// Switching the tangential knife on voids the reference, so the machine has to be homed again.
// Switching it off does not.
void KnifeNeedsHoming(Apply&)
{
    if (SwitchedOn(P_SCHNENA))
        NoteMachineReferenced(false);
}

// The link settings: each only when it changed; the baud-rate index and the
// port address are taken over without a change-log line.
void LinkSettings(Apply& a)
{
    // Row 86 lists no keys, so this hook makes the commits itself and can tie an action to each
    // single change.
    auto changed = [&](int index) { return a.E(index).working != a.E(index).value; };
    auto takeOver = [&](int index) {
        ChangeSettings().TakeQuietly(index).Send(index);
        // A new link or port layout: a job part-run starts again from its beginning.
        TheViews().ResetJobPosition();
    };
    // The record is committed before the link is reopened, so that reopening meets the new
    // setting.
    if (changed(P_CC)) {
        CommitParam(P_CC, nullptr, true);
        if (Main().reopenLink)
            Main().reopenLink();
        ChangeSettings().Changed();
    }
    // The key file is read again after the commit, and the controller set-up is marked by hand
    // because the commit gets no flag to raise.
    if (changed(P_SS)) {
        CommitParam(P_SS, nullptr, true);
        ReadKeysFile();
        ChangeSettings().Changed();
        ChangeSettings().ControllerSetup();
    }
    // Changing both this and CC in one OK reopens the link once for each.
    if (changed(P_CB)) {
        takeOver(P_CB);
        if (Main().reopenLink)
            Main().reopenLink();
        ChangeSettings().Changed();
    }
    if (changed(P_JSTCK)) {
        CommitParam(P_JSTCK, nullptr, true);
        if (Main().setupJoystick)
            Main().setupJoystick();
        ChangeSettings().Changed();
    }
    // Leaving an address edit has taken its address already; the rebuild
    // here follows an address given on the interface page.
    if (changed(P_LPT1PORT)) {
        // Comes before the address is taken over, while working copy and value still differ.
        a.d.LPT1EditExit(a.sender);
        takeOver(P_LPT1PORT);
        ChangeSettings().Changed();
    }
}

// When the parameters move to the controller it needs every one of them, not just those changed in
// this OK. The walk ends at the table entry whose key is null.
void ControllerStorageBefore(Apply&)
{
    if (SwitchedOn(P_PCC))
        for (int i = 0; ParamTable[i].key; ++i)
            ChangeSettings().Send(i);
}

void ControllerStorageAfter(Apply& a)
{
    // The controller counts as the store only with the switch on and a link present; offline the
    // parameters stay with the files.
    a.d.LastApply.paramsAtController = Param(P_PCC) != 0 && !TheConnectionStatus().linkOffline;
    const bool files = !a.d.LastApply.paramsAtController;
    // BitBtn4 is the dialog's save button. It and the three file items of the main window are
    // offered only while the files are the store.
    a.d.Control("BitBtn4")->setEnabled(files);
    if (Main().setItemEnabled)
        for (const char* item : {"ParamSichern", "ParamSichernals", "Laden1"})
            Main().setItemEnabled(item, files);
}

// Tool lengths are typed by hand only while the service setting allows it,
// and the tool page's colours, enables and names are taken before the tools.
void ToolLengthsAndPage(Apply& a)
{
    // The page has edits for ten tools. The lock follows the setting that row 90 has just
    // committed, so it takes effect without reopening the dialog.
    for (int n = 1; n <= 10; ++n)
        if (auto* e = a.d.Find<QLineEdit>(QByteArray("wlen" + QByteArray::number(n)).constData()))
            e->setReadOnly(Param(P_EDTL) == 0);
    // Controls that were never filled do not show the records, and taking them would overwrite
    // tool data with their initial state.
    if (!TheParamDialog().toolPageFilled)
        return;
    // Colour, activity and name of each tool go into the working copies here; the tool loop of
    // ParamFormOK commits them later.
    for (int n = 1; n <= 10; ++n)
        for (const char* prefix : {"wfarb", "wakt", "wbez"})
            a.d.CheckParam(a.d.Control(QByteArray(prefix + QByteArray::number(n)).constData()));
    // The page is taken once per fill; another OK without a new fill leaves the records alone.
    TheParamDialog().toolPageFilled = false;
}

// Writes working copies for all 30 tools, whatever the tool count. The tool loop after the table
// commits them for the tools in use and marks their group for sending.
void GlobalBrakeAngle(Apply&)
{
    if (Param(P_USEGLBRAKEA) != 0)
        for (int t = 0; t < 30; ++t)
            ChangeSettings().Working(P_WBD1 + t, Param(P_GWBD1));
}

// The three short builders fix who writes the working copy. K leaves it to the control's exit
// check or to a hook.
ApplyKey K(const char* key) { return {FindParamIndex(key)}; }
// For check boxes and radio sets. For a set the name of one of its buttons is enough, as
// BindWorkingCopies finds the others.
ApplyKey B(const char* key, const char* box) { return {FindParamIndex(key), box, Read::Box}; }
// For integer edits that are taken while typing, limited to the record's range.
ApplyKey I(const char* key, const char* edit) { return {FindParamIndex(key), edit, Read::Integer}; }

// For rows whose keys all have exit checks of their own.
std::vector<ApplyKey> Keys(std::initializer_list<const char*> keys)
{
    std::vector<ApplyKey> out;
    for (const char* k : keys)
        out.push_back(K(k));
    return out;
}

using F = Flag;

// The row order is part of the behaviour. Row 28 must precede 29, row 41 must precede 44, row 43
// reads what 41 prepared, and rows 55 and 93 prepare the tool count and brake angles that the tool
// loop after the table relies on. A hook must stay beside the commit it watches, on the proper
// side of it.
std::vector<ApplyRow> BuildRows()
{
    // Four axes for each of six zero points give 24 keys in the order N1X, N1Y, N1Z, N14, N2X and
    // so on.
    std::vector<ApplyKey> offsets;
    for (int n = 1; n <= 6; ++n)
        for (const char* axis : {"X", "Y", "Z", "4"})
            offsets.push_back(K(("N" + std::to_string(n) + axis).c_str()));
    // Nine fixed keys, followed by the 24 offsets, make up the 33 keys of row 72.
    std::vector<ApplyKey> row72 = Keys({"EZ", "SDREH", "OVRRESET", "NX", "NY", "NZ", "MX", "MY", "MZ"});
    row72.insert(row72.end(), offsets.begin(), offsets.end());
    return {
        {1, {I("STARTVOR", "vVorschubGeschwindigkeit"), I("STARTSPIN", "vSpindelGeschwindigkeit")}, F::None, false},
        {2, Keys({"KLFOCUSZH"}), F::None, true},
        {3, Keys({"GESLASER"}), F::Feed, true},
        {4, {B("KLREDUKTION", "cbKantenLeistundreduktion"), B("KLHOEHENERM", "cbHoehenErmittlung"), B("AUTOLASGX", "cbAutoLasGx")}, F::None, true},
        {5, {B("LASERTOOLPAR", "cbLaserToolPar")}, F::Feed, true},
        {6, {B("KLABFRAGE", "cbKLMitAbfrage"), B("DOREDUKTION", "cbDosierenLeistungsreduktion")}, F::None, true},
        {7, {B("AL", "autoload")}, F::None, false},
        {8, {B("DJ", "drilljob")}, F::Graphics, false},
        {9, {B("ZCL", "zclipping")}, F::None, true},
        {10, {B("PWAK", "pwaktiv"), B("SKLF", "skipfile"), B("POSSPEICH", "posspeich"), B("CLOSECONFIRM", "cbBeendenMitSicherheitsAbfrage"),
              B("MOVEBCONFIRM", "cbFahrButtonMitSicherheitsAbfrage"), B("CLOSEANDSAVE", "cbParameterImmerSpeichern")}, F::None, false},
        {11, {B("RESUME", "resume"), B("REFJOB", "refjob")}, F::None, true},
        {12, Keys({"SEP", "WW"}), F::None, false},
        {13, Keys({"NP"}), F::Graphics, true, NpChanged},
        {14, Keys({"DSEIN"}), F::None, true},
        {15, Keys({"DSAUS"}), F::PostPass, true},
        {16, {B("STOPUHR", "stopuhr")}, F::None, false, StopwatchFollows},
        {17, Keys({"PWDA", "TO"}), F::None, false},
        {18, Keys({"PRGW"}), F::None, true},
        {19, Keys({"CVMIN"}), F::JobModified, true},
        {20, {B("POSANZ", "PosAnzeige")}, F::Setup, false, PositionWindowFollows},
        {21, {B("PROFILVERW", "cbProfil"), B("TASTPANEL", "cbTastaturPanel")}, F::None, false, nullptr, KeypadPanelSetting},
        {22, {B("ENDLESSRST", "cbendless"), B("NOMB", "cbnomb"), B("ATCZN0", "cbatcnz0")}, F::None, false},
        {23, {B("FARB3D", "GBFarbAus")}, F::Graphics, false},
        {24, {B("ZHKENA", "RBZHKKeine")}, F::None, true, nullptr, TorchHeightControl},
        {25, {B("ZHKZOSENA", "CBZHKOSEna")}, F::None, true},
        {26, Keys({"ZHKOSZEIT", "ZHKZOSMESS", "ZHKZOSDICK", "ZHKZOSRUECK", "ZHKZOSSCHNITT", "ZHKZAEOFF", "ZHKZAETOT", "ZHKZVERST",
                   "OLZKORR", "ZHKSCHNITTGES"}), F::None, false},
        {27, {B("IGSIG", "CBIgnoreSignals")}, F::None, false},
        {28, {B("MAKIA", "CBMakroInaktiv"), B("MAKJOBENDCANCEL", "CBMakroJobendeAbbruch"), B("WZ", "wartenaufz"),
              B("WZO", "wartenaufzoben"), B("WSP", "wartenaufspindel"), B("WST", "wartenaufstart")}, F::None, false, MacrosEnabled},
        {29, {K("AW")}, F::None, true, RepeatNeedsStart},
        {30, {B("WAS", "wartenaufspannung"), B("SENSAUTO", "sensorautomatik"), B("SENSREF", "sensorreferenzfahrt"), K("WNH"),
              K("WNS"), K("SZEIT")}, F::None, false},
        {31, Keys({"NCDREHEN"}), F::JobModified, true},
        {32, {B("AI", "autoident")}, F::None, true},
        {33, {B("NCFENSTER", "CBNCFile")}, F::JobModified, false, ListingFollows},
        {34, {B("SPX", "xspieg"), B("SPY", "yspieg")}, F::JobModified, true},
        {35, {B("GI", "gesignore")}, F::None, true},
        {36, {B("PA00", "pa00ignore")}, F::JobModified, true},
        {37, {B("DI", "drehignore")}, F::None, true},
        {38, {B("ZINV", "zinvert"), B("KAVEL", "ijabsolut")}, F::JobModified, true},
        {39, {B("NOAO", "noautoout")}, F::None, true},
        {40, {B("SP", "rbHPGL")}, F::Graphics, true},
        {41, {B("AUTOSORT", "RBAutoSortNie"), B("MCR", "CBMRundgravur"), B("MCT", "CBMTangential"), B("MCD", "CBMDosieren"),
              B("MCP", "CBMPlasma"), B("MC3", "CBM3D"), B("MCL", "CBMLaser"), B("MCS", "CBMSchleifen"), B("MDG", "CBMDigitalisieren")},
         F::None, true, nullptr, TechnologySwitches},
        {42, {I("KANTENREDUK", "vKantenReduktion"), I("LASERB0", "vWeiss"), I("LASERB50", "vGrau"), I("LASERB100", "vSchwarz"),
              I("LASERMINPWM", "vGraustufenMin"), I("LASERMAXPWM", "vGraustufenMax"), I("LASERPILPWM", "vLeistungPilotLaser"),
              B("LASERUGRAY", "cbGrauStufen")}, F::None, true},
        {43, {B("NORMGREY", "cbNormierungGreyScale")}, F::JobModified, true, nullptr, LaserMenus},
        {44, Keys({"UR", "UT", "UD", "UP", "U3", "UL", "US"}), F::None, true},
        {45, {B("SZDZ", "szangedefzu")}, F::None, true},
        {46, {B("REFFREI", "reffrei"), B("ZWEIRAMP", "CBZweiRamp"), B("GRAFACC", "cbGrafikBeschleunigungInactive")}, F::None, false,
         AccelerationBefore, AccelerationAfter},
        {47, Keys({"AZX", "AZY", "AZZ", "ANX", "ANY", "ANZ"}), F::Setup, true},
        {48, Keys({"GMX", "GMY", "GMZ", "GSX", "GSY", "GSZ", "RMPX", "RMPY", "RMPZ"}), F::Setup, false},
        {49, Keys({"FX", "FY", "FZ"}), F::Setup, true},
        {50, Keys({"RRX", "RRY", "RRZ"}), F::Homing, true},
        {51, Keys({"RR", "DREH", "MINDREH"}), F::None, false},
        {52, Keys({"TAKTLAENGE"}), F::Setup, true, nullptr, AxisLimits},
        {53, Keys({"ABMX", "ABMY", "ABMZ", "ABNX", "ABNY", "ABNZ", "XNULLOFFS", "YNULLOFFS"}), F::None, true},
        {54, {B("USEMESSG", "cbLaser"), B("USECAMG", "cbKamera"), B("USEABTAST", "cbAbtastPlatte")}, F::None, true, nullptr, ProbingPlate},
        {55, {B("NOGRAFIKECHTZ", "cbNoGrafikEchtzeit"), B("WERK30", "cb30Werkzeuge"), B("ATW", "cbAutomatischerWechsler"),
              B("ATW4", "cbAutomatischerWechslerMitAchse4"), B("LKMESS", "CBMLaenge"), B("USETASTBL", "CBMTaster")}, F::None, true,
         ToolCount},
        {56, Keys({"XABOFFS", "YABOFFS", "ZABOFFS", "ATKANTENL", "TASTABDIA", "GABX", "GABY", "GABZ"}), F::None, true},
        {57, Keys({"REFPOSX", "REFPOSY", "REFPOSZ", "OFFSETX", "OFFSETY", "OFFSETZ"}), F::Homing, true},
        {58, Keys({"SPIELX", "SPIELY", "SPIELZ", "SPIELU"}), F::Setup, true},
        {59, {K("BAHNFAKTOR"), B("MBC", "mbcheck"), B("USEMULTIPLE0", "cbUseMultipleZeroPoints"),
              B("MNPNOT2PROF", "cbDontSaveMultipleZeroPointsToProfil")}, F::None, true},
        {60, Keys({"X4AZ", "X4AN", "X4F"}), F::Setup, true},
        {61, Keys({"X4RR", "X4OFF"}), F::Homing, true},
        {62, Keys({"X4GE", "X4GM", "X4GS", "X4RMP"}), F::Rapid, true},
        {63, Keys({"X4GM1", "X4GM2"}), F::Speeds, true},
        {64, Keys({"X4GR1", "X4GR2"}), F::Homing, true},
        {65, Keys({"X4RF", "X4NULLREIHE", "X4U"}), F::None, true},
        {66, Keys({"X4PROG"}), F::JobModified, true},
        {67, Keys({"HANDRAD"}), F::None, false},
        {68, {B("TAKTINV", "taktinv"), B("PRINT3D", "CBM3D")}, F::None, true},
        {69, Keys({"GEX", "GEY", "GEZ"}), F::Rapid, false},
        {70, Keys({"GM1X", "GM1Y", "GM1Z", "GM2X", "GM2Y", "GM2Z"}), F::Speeds, false},
        {71, Keys({"GR1X", "GR1Y", "GR1Z", "GR2X", "GR2Y", "GR2Z"}), F::Homing, false},
        {72, row72, F::None, false},
        {73, Keys({"WTAST"}), F::JobModified, true},
        {74, Keys({"PX", "PY", "PZ", "TLIFT"}), F::None, false},
        {75, Keys({"SX", "SY", "SZ"}), F::Graphics, true},
        {76, Keys({"MA"}), F::JobModified, true},
        {77, Keys({"EINH"}), F::Graphics, true},
        {78, Keys({"SURBL"}), F::None, false},
        {79, {B("AC", "abcheck"), B("AD", "cbDefiniereGrenzen"), K("RARAD")}, F::None, true},
        {80, {B("RAENA", "RAEna")}, F::Setup, true, RotaryAxis},
        {81, {B("SCHNENA", "CBTangens")}, F::Setup, true, KnifeNeedsHoming},
        {82, {B("SCHNENA2", "CBT2alle")}, F::None, true},
        {83, {K("SCHNW1"), K("SCHNW2"), K("SCHNH"), B("AUSHEBPUPD", "aushebpupd")}, F::None, false},
        {84, {B("DREH360", "dreh360")}, F::None, true},
        {85, Keys({"NUANZX", "NUANZY", "NUDIFFX", "NUDIFFY"}), F::Graphics, true},
        {86, {}, F::None, true, nullptr, LinkSettings},
        {87, {K("LPT2PORT"), K("USBKEYPAD"), B("USLAYOUT", "CBUSLayout"), B("BASICSET", "cbBasicSettings")}, F::None, false},
        {88, Keys({"KR"}), F::Graphics, false},
        {89, {K("TOP"), K("TOF"), K("TOB"), K("OEM"), K("GUPD1"), K("GUPD2"), B("NNL", "nonumlock"), B("PCC", "paramcc")}, F::None, true,
         ControllerStorageBefore, ControllerStorageAfter},
        {90, {B("REL", "relkoord"), B("RRM", "refremain"), B("LVZ", "leavez"), B("LOG", "logfile"), B("EDTL", "edittoollen"),
              B("TP2P", "toolpar2prj"), B("DM2", "dynamicm2"), B("NOZD", "notzdown"), B("ZAXDIS", "zaxdis"), B("ATCNOSTOP", "noatcstop"),
              B("FORCEHOM", "ForceHoming"), B("JOGENDLESS", "JogEndless"), B("NOPRJPAR", "noprojectparams"), B("NO3DATG0", "no3datg0"),
              B("NOAMHP", "noautomasshp"), B("NOAMAI", "noautomassai"), B("OMAK", "ohnemakro"), B("MAK2P", "makro2prj")},
         F::None, true, nullptr, ToolLengthsAndPage},
        {91, {B("WLENA", "wlenanaus"), B("LAUTOMESS", "wlautomess"), B("LSCHNELL", "wlschnell"), B("WLNULL", "wlnull")}, F::None, true},
        {92, {B("WLSICHERN", "wlsichern")}, F::None, false},
        {93, {K("WLENX"), K("WLENY"), K("WLENZ"), B("USEGLBRAKEA", "cbUseGlobalBrakeAngle"), K("GWBD1")}, F::None, true, nullptr,
         GlobalBrakeAngle},
    };
}

// Row 94: everything of one tool before the next.
struct ToolKey {
    // Record of tool 1. Tool t, counted from 0, is at first + t, so the records of one kind must
    // lie next to each other in tool order.
    int first;
    Flag flag;
    bool refresh;
};
// Each speed kind has its own flag, so a changed feed sends the feeds again and not the plunge or
// lift speeds.
const ToolKey kToolKeys[] = {
    {P_WT1, F::ToolParams, false}, {P_WPW1, F::ToolParams, true}, {P_WZK1, F::ToolParams, false}, {P_WE1, F::Plunge, false},
    {P_WV1, F::Feed, false},       {P_WAU1, F::Lift, false},      {P_WBD1, F::Wbd, false},        {P_WA1, F::Graphics, true},
    {P_WF1, F::Graphics, false},   {P_WD1, F::None, false},       {P_WWX1, F::None, false},       {P_WWY1, F::None, false},
    {P_WWZ1, F::None, false},      {P_WWU1, F::None, false},      {P_WLEN1, F::None, true},
};

const std::vector<ApplyRow>& ApplyTable()
{
    // Built on first use and kept. BindWorkingCopies and ParamFormOK walk the same rows, so a
    // control connected for a key and the commit of that key cannot drift apart.
    static const std::vector<ApplyRow> rows = BuildRows();
    return rows;
}

} // namespace

namespace {

constexpr int kErrorSignalPinsUnsent = 123;

// True as soon as one assigned entry of either table is marked as changed; entries with number 0
// are passed over.
bool SignalPinsUnsent()
{
    for (const EZSignalTyp* table : {TheSignalTables().inputs, TheSignalTables().outputs})
        for (int i = 0; i < SignalTableLength(table); ++i)
            if (table[i].number != 0 && table[i].changed)
                return true;
    return false;
}

} // namespace


// Runs the whole apply: the table, the added fields, the tools, the messages, then the request to
// the controller and last the zero point. It neither closes the dialog nor saves a file; its
// callers do that. An OK while a zero point is being stored leaves early, before the zero-point
// part.
void TPagesDlg::ParamFormOK(QObject* sender)
{
    Apply a(*this);
    a.sender = sender;
    // Both marks describe one apply, so those of the previous one are dropped before any row can
    // raise them.
    LastApply.graphicsDirty = 0;
    LastApply.jobPostPassPending = 0;
    // Each row is finished, hooks included, before the next starts.
    for (const ApplyRow& row : ApplyTable())
        a.Run(row);
    // A new stop distance moves the loaded job's dosing stop points.
    if (LastApply.jobPostPassPending)
        RequestDosingPass();
    // Every field is committed; what its record needs sent again its own
    // flags say, anything else the field names. One the table already
    // committed has nothing left to commit.
    for (const BindingRow& field : FieldRows())
        if (field.source == SourceKind::Param)
            a.Commit(field.index, field.apply, false);
    // Fifteen records per tool: 150 commits with 10 tools and 450 with 30. The count is the one
    // ToolCount set in row 55, so a change of it already applies here.
    for (int t = 0; t < TheMachineState().toolCount; ++t)
        for (const ToolKey& k : kToolKeys)
            a.Commit(k.first + t, k.flag, k.refresh);
    // The machine messages: what the operator changed since the fill.
    for (int k = 0; k < 10; ++k) {
        // Text, stop and quit are kept apart, so changing one leaves the other two of the message
        // as they are.
        MessageEdit& edit = MessageEdits[k];
        if (edit.textChanged)
            SetMachineMessageText(k, edit.text);
    }
    // A negative entry means that the box was not touched since the fill; 0 is a real choice and
    // is written.
    for (int k = 0; k < 10; ++k)
        if (MessageEdits[k].stop >= 0)
            SetMachineMessageStop(k, static_cast<uint8_t>(MessageEdits[k].stop));
    for (int k = 0; k < 10; ++k)
        if (MessageEdits[k].quit >= 0)
            SetMachineMessageQuit(k, static_cast<uint8_t>(MessageEdits[k].quit));
    // Everything collected is written by now. Left in place, it would be written again by the next
    // OK of a dialog that stays open after saving.
    ForgetControlEdits();

    // The signal tables are the assignment's only copy and the controller's
    // own map replaces them when it connects: pins taken with no controller
    // to send them to would otherwise vanish without a word.
    if (TheConnectionStatus().linkOffline && SignalPinsUnsent())
        ShowErrorMessage(kErrorSignalPinsUnsent);
    // The controller side goes to the command sequencer.
    RequestCommand(CMD_PARAMETER_SYNC);
    // The mark is cleared before the main window is told, so one change is reported once.
    if (SetupChanged()) {
        ChangeSettings().SetupChanged(false);
        if (Main().markSetupModified)
            Main().markSetupModified();
    }
    if (Main().setStatusPanels) {
        // The tangential knife takes precedence: with both records on, the panel shows T and not
        // R.
        const QString rotary = Param(P_SCHNENA) != 0 ? QStringLiteral("T") : Param(P_RAENA) != 0 ? QStringLiteral("R") : QString();
        Main().setStatusPanels(QStringLiteral("%1:%2").arg(Param(P_NUANZX)).arg(Param(P_NUANZY)), rotary);
    }
    // Follows the commits of the rotary and knife switches in rows 80 and 81.
    TakeRotaryAxisMode();
    // With several zero points in use, the selected one has to be put in force before the work
    // zero is committed below.
    if (Param(P_USEMULTIPLE0) != 0) {
        if (Main().storingZeroPoint && Main().storingZeroPoint()) {
            // The zero point being stored wins; the work zero stays as it was.
            ProtocolLog(QStringLiteral("Parameter UX UY UZ not taken: zero point being stored"));
            // Everything below is skipped too, including the commit of UX, UY and UZ.
            return;
        }
        SetNullpunkt(TheWorkOffsets().selectedZeroPoint);
        // Edited zero points mean that a loaded job has to be read again.
        if (ZeroPointsEdited) {
            if (Main().jobLoaded && Main().jobLoaded())
                RequestJobReload();
            ZeroPointsEdited = false;
            // Brought up to date here so that the comparison below finds no difference. Switching
            // the option on and editing the points in one OK therefore asks for one reload, not
            // two.
            MultipleZeroAtFill = Param(P_USEMULTIPLE0) != 0;
        }
    }
    // Catches the option being switched on or off without edited points; switching it off passes
    // here only, as the block above is skipped then.
    if (MultipleZeroAtFill != (Param(P_USEMULTIPLE0) != 0)) {
        MultipleZeroAtFill = Param(P_USEMULTIPLE0) != 0;
        if (Main().jobLoaded && Main().jobLoaded())
            RequestJobReload();
    }
    // Set by ToolCount in row 55 and held until now, so that the job is reloaded after all tool
    // records are committed.
    if (ToolCountChanged) {
        if (Main().reloadCurrentJob)
            Main().reloadCurrentJob();
        ToolCountChanged = false;
    }
    if (Param(P_USEMULTIPLE0) != 0)
        SetCurrentZero(Param(P_UX), Param(P_UY), Param(P_UZ));
    // Must come before the commits of the work zero, which remove the difference. On a machine
    // that is not referenced the change is not marked.
    if (TheMachineState().machineReferenced)
        for (int index : {P_UX, P_UY, P_UZ, P_X4U})
            if (ParamTable[index].working != ParamTable[index].value)
                MarkZeroPointChanged();
    // Committed last and outside the table, because the zero-point handling above may still decide
    // that they are not taken.
    for (int index : {P_UX, P_UY, P_UZ})
        a.Commit(index, F::Graphics, true);
    // The next opening starts on the page the operator left.
    TheParamDialog().startPage = TheParamDialog().page;
    if (Main().suppressClicks)
        Main().suppressClicks();
}

// Applies first, then writes the file, then asks the controller to store; each step needs the one
// before it. Unlike the OK buttons it leaves the dialog open.
void TPagesDlg::SaveParam(QObject*)
{
    // The sender is the dialog here, not the button that was clicked.
    ParamFormOK(this);
    if (Main().saveParameters)
        Main().saveParameters();
    // The apply's sync request holds the command mode by now, which the file
    // save takes for the sequencer saving itself; the queue runs the store
    // after the sync, so the dialog asks for it.
    CommandQueue& commands = ControllerCommands();
    // Asked for only with storage at the controller and firmware from 10010 on, and not when the
    // same command is running or waiting, which would store twice.
    if (Param(P_PCC) != 0 && TheMachineStatus().controllerFirmwareVersion >= 10010 && commands.Running() != CMD_WRITE_PARAMETERS &&
        !commands.IsWaiting(CMD_WRITE_PARAMETERS))
        RequestCommand(CMD_WRITE_PARAMETERS);
    raise();
    activateWindow();
}

// Commits nothing. The collected message and use-box edits are dropped so that a later apply
// cannot pick them up.
void TPagesDlg::CancelClick(QObject*)
{
    ForgetControlEdits();
    TheParamDialog().startPage = TheParamDialog().page;
}

// Empties the two stores of edits that bypass the working copies. With no entry left,
// TechnologySwitches falls back to the committed uses.
void TPagesDlg::ForgetControlEdits()
{
    for (MessageEdit& edit : MessageEdits)
        edit = MessageEdit{};
    UseBoxEdits.clear();
}

namespace {

// A typed whole number, or nothing while the text is not one (the record
// keeps its last value).
std::optional<int64_t> TypedInteger(const QString& text)
{
    bool ok = false;
    // A comma is accepted as decimal sign, so "12,5" reads as 12.5 and is rounded to 13 below.
    const double v = QString(text).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 1e15)
        return std::nullopt;
    return static_cast<int64_t>(std::llround(v));
}

} // namespace

// The controls the apply commits without an exit check of their own write
// their working copies the moment they change; changes made by the fill are
// the working copies themselves and are not taken back.
void TPagesDlg::BindWorkingCopies()
{
    // Connects the box, or the whole radio set, that belongs to one record. The lambdas take the
    // index and the set by value, because they run long after this function has returned.
    auto followBox = [this](int index, const char* name) {
        // A control without a binding row has no known conversion and is not followed.
        const int row = BindingRowOf(Control(name));
        if (row < 0)
            return;
        const BindingRow& named = BindingTable()[row];
        if (named.cls != ControlClass::RadioButton) {
            connect(static_cast<QAbstractButton*>(Control(name)), &QAbstractButton::toggled, this, [this, index](bool on) {
                if (!Filling)
                    ChangeSettings().Working(index, on ? 1 : 0);
            });
            return;
        }
        // A radio button stands for its whole set on its sheet.
        std::vector<QAbstractButton*> set;
        // Runs parallel to the set: options[i] is the value that button i stands for.
        std::vector<int> options;
        // The record alone is not enough to find the set, because another sheet may show the same
        // record with buttons of its own.
        for (const BindingRow& other : BindingTable())
            if (other.cls == ControlClass::RadioButton && other.index == named.index && !std::strcmp(other.sheet, named.sheet))
                if (auto* b = Find<QAbstractButton>(other.name)) {
                    set.push_back(b);
                    options.push_back(other.option);
                }
        for (size_t i = 0; i < set.size(); ++i)
            connect(set[i], &QAbstractButton::toggled, this, [this, index, set, option = options[i]](bool on) {
                if (Filling)
                    return;
                // Moving from one button to another raises an off signal and an on signal; the on
                // signal carries the new value, so the off signal normally has nothing to write.
                if (on) {
                    ChangeSettings().Working(index, option);
                    return;
                }
                // The colour mode has no "keep": with none of its buttons checked it is off.
                if (index == P_FARB3D &&
                    std::none_of(set.begin(), set.end(), [](QAbstractButton* b) { return b->isChecked(); }))
                    ChangeSettings().Working(index, 0);
            });
    };
    // Goes by how each key is read; keys with Read::Working need no connection here.
    for (const ApplyRow& row : ApplyTable())
        for (const ApplyKey& k : row.keys) {
            if (k.read == Read::Box) {
                followBox(k.index, k.control);
            } else if (k.read == Read::Integer) {
                auto* edit = Find<QLineEdit>(k.control);
                // Copied out of the loop's key, so that the lambda holds a plain number.
                const int index = k.index;
                connect(edit, &QLineEdit::textChanged, this, [this, index](const QString& text) {
                    if (Filling)
                        return;
                    // Taken at every keystroke. Text that is no number, such as an empty edit,
                    // leaves the last good value in the working copy.
                    if (const std::optional<int64_t> typed = TypedInteger(text)) {
                        // The limit is applied in 64 bits, before the value is narrowed: with a
                        // range of 0 to 100 a typed 250 is kept as 100, and a number too large for
                        // 32 bits cannot wrap around.
                        const ParamEntry& e = ParamTable[index];
                        ChangeSettings().Working(index, static_cast<int32_t>(std::clamp<int64_t>(*typed, e.minValue, e.maxValue)));
                    }
                });
            }
        }
    // A field's check box or set of radio buttons writes its working copy as
    // it changes; its edits and choice boxes have their exit checks.
    std::vector<int> followed;
    // The records the table already follows, so that a field showing one of them does not get a
    // second connection.
    for (const ApplyRow& row : ApplyTable())
        for (const ApplyKey& k : row.keys)
            if (k.read == Read::Box)
                followed.push_back(k.index);
    for (const BindingRow& field : FieldRows())
        if ((field.cls == ControlClass::CheckBox || field.cls == ControlClass::RadioButton) &&
            std::find(followed.begin(), followed.end(), field.index) == followed.end()) {
            followBox(field.index, field.name);
            // Also stops the other buttons of the same radio set: the first one has connected them
            // all.
            followed.push_back(field.index);
        }
    // The box goes to its own store, because the use also depends on the accessory, which may
    // still change before the OK. TechnologySwitches joins the two.
    for (const TechnologyUse& t : kTechnologyUses)
        connect(Find<QAbstractButton>(t.box), &QAbstractButton::toggled, this, [this, use = t.use](bool on) {
            if (!Filling)
                UseBoxEdits[use] = on;
        });
    // Message slots count from 0 and their controls from 1, as on the messages page.
    for (int k = 0; k < 10; ++k) {
        const QByteArray n = QByteArray::number(k + 1);
        connect(Find<QLineEdit>(QByteArray("MEdit" + n).constData()), &QLineEdit::textChanged, this,
                [this, k](const QString& text) {
                    if (Filling)
                        return;
                    // Kept apart from the text, so that clearing a message counts as a change and
                    // not as no edit.
                    MessageEdits[k].textChanged = true;
                    // Stored as Latin-1 and cut to 99 characters; a character outside Latin-1 is
                    // lost in the conversion.
                    MessageEdits[k].text = text.toLatin1().left(99);
                });
        // Writes 0 or 1 and so lifts the entry from its untouched state.
        connect(Find<QAbstractButton>(QByteArray("MStop" + n).constData()), &QAbstractButton::toggled, this,
                [this, k](bool on) {
                    if (!Filling)
                        MessageEdits[k].stop = on ? 1 : 0;
                });
        connect(Find<QAbstractButton>(QByteArray("MQuit" + n).constData()), &QAbstractButton::toggled, this,
                [this, k](bool on) {
                    if (!Filling)
                        MessageEdits[k].quit = on ? 1 : 0;
                });
    }
}

// Needs the controls to exist, since it looks them up by name and connects them. It must run once
// per dialog; a second run would double every connection and apply twice per click.
void TPagesDlg::BindApply()
{
    BindWorkingCopies();
    // Three buttons on different places of the dialog do the same OK.
    for (const char* ok : {"BitBtn1", "SpeedButton1", "Button1"}) {
        auto* button = Find<QPushButton>(ok);
        connect(button, &QPushButton::clicked, this, [this, button] {
            // The apply comes before accept, as it still works with the dialog's controls.
            ParamFormOK(button);
            // Set before the dialog closes, so that code run by the closing can tell that the
            // changes were applied.
            AppliedByButton = true;
            accept();
        });
    }
    auto* cancel = Find<QPushButton>("BitBtn2");
    // Closes with a result code of its own, after the collected edits are dropped.
    connect(cancel, &QPushButton::clicked, this, [this, cancel] {
        CancelClick(cancel);
        done(kCancelResult);
    });
    // No accept here: the dialog stays open after saving.
    auto* save = Find<QPushButton>("BitBtn4");
    connect(save, &QPushButton::clicked, this, [this, save] { SaveParam(save); });
}
