// The signal page's pins: the rebuild of the two pin lists for the layout in
// force (with the port addresses and the records that follow an address
// change), the assignment of a chosen pin, and the I/O configuration.
#include "PagesDlg.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>
#include <array>
#include <cstring>

#include "core/MachineStatusView.h"
#include "core/ControllerFlags.h"
#include "core/ErrorReporter.h"
#include "core/Frage.h"
#include "core/MachineSettings.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/PinLayouts.h"
#include "core/SignalTables.h"
#include "core/TextHelpers.h"
#include "link/ControllerIdentity.h"
#include "link/MachineStatus.h"

namespace {

constexpr auto kIn = PinDirection::Input;
constexpr auto kOut = PinDirection::Output;

// The second-port configurations need this firmware.
constexpr int32_t kSecondPortFirmware = 16056;

struct Side {
    PinDirection dir;
    const EZSignalTyp* (*table)();  // the program's table of this side
    const char* list;
    const char* combo;
};
constexpr Side kInputs{kIn, []() -> const EZSignalTyp* { return TheSignalTables().inputs; }, "VLEEingang", "cbeingang"};
constexpr Side kOutputs{kOut, []() -> const EZSignalTyp* { return TheSignalTables().outputs; }, "VLEAusgang", "cbausgang"};

QString Hex4(int32_t value) { return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')).toUpper(); }

int32_t ConfigOfButtons(const TPagesDlg& d)
{
    if (d.Find<QAbstractButton>("RBLPT2BIDI")->isChecked())
        return kIoConfigLpt2Bidi;
    if (d.Find<QAbstractButton>("RBLPT2")->isChecked())
        return kIoConfigLpt2;
    if (d.Find<QAbstractButton>("RBQB731905")->isChecked())
        return kIoConfigBoard;
    return kIoConfigCpu;
}

const char* ButtonOfConfig(int32_t eaKarte)
{
    switch (NormalIoConfig(eaKarte)) {
    case kIoConfigBoard: return "RBQB731905";
    case kIoConfigLpt2: return "RBLPT2";
    case kIoConfigLpt2Bidi: return "RBLPT2BIDI";
    default: return "RBCPU";
    }
}

// The configuration is in force at once: current value and working copy
// alike, so that the pin test and the next configuration send see it.
void SetIoConfig(int32_t value)
{
    ChangeSettings().Value(P_EAKARTE, value);
    ChangeSettings().Working(P_EAKARTE, value);
}

PinContext ContextOf(const TPagesDlg& d)
{
    return {PinListLayoutFor(TheMachineState().controllerFamily, TheMachineStatus().controllerUsb != 0), ConfigOfButtons(d), SignalPortAddress(0),
            SignalPortAddress(1)};
}

int Rows(const TPagesDlg& d, const Side& side)
{
    return std::min(SignalTableLength(side.table()), d.Find<QTableWidget>(side.list)->rowCount());
}

void SetRowValue(const TPagesDlg& d, const Side& side, int row, const QString& value)
{
    auto* list = d.Find<QTableWidget>(side.list);
    if (QTableWidgetItem* item = list->item(row, 1))
        item->setText(value);
    else
        list->setItem(row, 1, new QTableWidgetItem(value));
}

void FillCombo(const TPagesDlg& d, const Side& side, const PinContext& ctx)
{
    auto* combo = d.Find<QComboBox>(side.combo);
    combo->clear();
    for (const PinListEntry& e : BuildPinList(side.dir, ctx, {TheMachineState().controllerFamily, TheMachineStatus().controllerSerial}))
        combo->addItem(QString::fromStdString(e.text), e.position);
}

// The list entry that stands for a table position; -1 when the list as built
// does not offer it.
int EntryOf(const TPagesDlg& d, const Side& side, int position)
{
    return d.Find<QComboBox>(side.combo)->findData(position);
}

// Each row shows its record's pin as the lists offer it; a pin they do not
// offer shows the marker.
void PlaceRecords(const TPagesDlg& d, const Side& side, const PinContext& ctx)
{
    auto* combo = d.Find<QComboBox>(side.combo);
    const int rows = Rows(d, side);
    for (int i = 0; i < rows; ++i) {
        const EZSignalTyp& rec = side.table()[i];
        const int position = PositionOfPin(side.dir, ctx, {rec.port, rec.bit, rec.inverted});
        if (position >= 0)
            PlaceSignal(side.table(), i, position);
        const int entry = position < 0 ? -1 : EntryOf(d, side, rec.position);
        SetRowValue(d, side, i, entry < 0 ? QString::fromLatin1(TPagesDlg::kUnknownPin) : combo->itemText(entry));
    }
}

void SelectCurrent(const TPagesDlg& d, const Side& side, const PinContext& ctx)
{
    const int row = d.Find<QTableWidget>(side.list)->currentRow();
    int entry = -1;
    if (row >= 0 && row < Rows(d, side)) {
        const EZSignalTyp& rec = side.table()[row];
        if (PositionOfPin(side.dir, ctx, {rec.port, rec.bit, rec.inverted}) >= 0)
            entry = EntryOf(d, side, rec.position);
    }
    d.Find<QComboBox>(side.combo)->setCurrentIndex(entry);
}

void PlaceAndSelect(const TPagesDlg& d, const PinContext& ctx)
{
    for (const Side& side : {kInputs, kOutputs}) {
        PlaceRecords(d, side, ctx);
        SelectCurrent(d, side, ctx);
    }
}

void FillLists(const TPagesDlg& d, const PinContext& ctx)
{
    FillCombo(d, kInputs, ctx);
    FillCombo(d, kOutputs, ctx);
}

void EnableNamedControls(const TPagesDlg& d, std::initializer_list<const char*> names, bool on)
{
    for (const char* name : names)
        d.Control(name)->setEnabled(on);
}

void DisableAddressGroup(const TPagesDlg& d)
{
    EnableNamedControls(d, {"LPT1Edit", "LPT2Edit", "Label231", "Label233", "Label235", "Label236", "Label237"},
                        false);
}

// The record takes the pin at list position `position`; the setup counts as changed.
void AssignPin(const EZSignalTyp* table, int row, const PinRef& pin, int position)
{
    AssignSignalPin(table, row, {pin.port, pin.bit, pin.inverted}, position);
    ChangeSettings().ControllerSetup();
}

// The records on the old registers of a connector follow its new address.
void FollowAddress(int32_t address, int32_t oldAddress)
{
    if (address == oldAddress)
        return;
    MoveSignalPort(TheSignalTables().inputs, oldAddress + 1, address == 0 ? 0 : address + 1);
    MoveSignalPort(TheSignalTables().outputs, oldAddress + 2, address == 0 ? 0 : address + 2);
    ChangeSettings().ControllerSetup();
}

// A parallel port of the address layout: its edit, its parameter, its
// connector in the signal tables (which keep the address it has and the one
// its records were last moved to), and where its records park while the two
// ports swap addresses (inputs one above, outputs two above).
struct ParallelPort {
    const char* edit;
    int param;
    int connector;
    int32_t parking;
};

std::array<ParallelPort, 2> ParallelPorts()
{
    return {{{"LPT1Edit", P_LPT1PORT, 0, 900}, {"LPT2Edit", P_LPT2PORT, 1, 910}}};
}

} // namespace

void TPagesDlg::LPT1EditExit(QObject* sender)
{
    // The hand-over below may reach a control whose exit rewrites the port
    // edits; a rebuild asked for from inside the rebuild is this one.
    if (m_portRebuildRunning)
        return;
    m_portRebuildRunning = true;
    RebuildPortLists();
    CheckParam(sender);
    m_portRebuildRunning = false;
}

void TPagesDlg::RebuildPortLists()
{
    const std::array<ParallelPort, 2> ports = ParallelPorts();
    const PinListLayout layout = PinListLayoutFor(TheMachineState().controllerFamily, TheMachineStatus().controllerUsb != 0);
    switch (layout) {
    case PinListLayout::Connectors: {
        for (int i = 0; i < 2; ++i)
            SetSignalPortAddress(ports[i].connector, i + 1);  // the connectors' own codes
        const PinContext ctx = ContextOf(*this);
        FillLists(*this, ctx);
        PlaceAndSelect(*this, ctx);
        for (const ParallelPort& port : ports)
            Find<QLineEdit>(port.edit)->setText(QStringLiteral("000"));
        DisableAddressGroup(*this);
        const char* model = TheMachineStatus().controllerSerial > 90000 ? "RBUSB100" : TheMachineStatus().controllerSerial > 50000 ? "RBUSBSC" : "RBUSB";
        for (const char* name : {"RBUSB", "RBUSBSC", "RBUSB100"})
            Control(name)->setEnabled(std::strcmp(name, model) == 0);
        Find<QAbstractButton>(model)->setChecked(true);
        EnableNamedControls(*this, {"RBCPU", "RBQB731905", "RBLPT2", "RBLPT2BIDI"}, false);
        RefreshSignalLabels();
        const QString arc = SignalRowText("VLEEingang", 32);
        Find<QLabel>("lArcGoodText")->setText(arc.isEmpty() ? QString() : PadSignalRowText(arc));
        break;
    }
    case PinListLayout::Addresses: {
        Find<QLineEdit>("stepport")->setText(Find<QLineEdit>(ports[0].edit)->text());
        int32_t entered[2];
        for (int i = 0; i < 2; ++i)
            entered[i] = static_cast<int32_t>(HexToInt(Find<QLineEdit>(ports[i].edit)->text().toLatin1().constData()));
        if (entered[0] == entered[1]) {
            // The two ports swap their addresses: the port still showing its
            // own address takes the other's, and the records are parked on
            // codes of their own so that the moves below take each to the
            // address its port now has.
            const int32_t current[2] = {ParamTable[ports[0].param].value, ParamTable[ports[1].param].value};
            const int kept = entered[0] == current[0] ? 0 : 1;
            entered[kept] = current[1 - kept];
            Find<QLineEdit>(ports[kept].edit)->setText(Hex4(entered[kept]));
            for (int i = 0; i < 2; ++i) {
                SetSignalPortOldAddress(ports[i].connector, ports[i].parking);
                MoveSignalPort(TheSignalTables().inputs, current[i] + 1, ports[i].parking + 1);
                MoveSignalPort(TheSignalTables().outputs, current[i] + 2, ports[i].parking + 2);
            }
        }
        for (int i = 0; i < 2; ++i) {
            ChangeSettings().Working(ports[i].param, entered[i]);
            SetSignalPortAddress(ports[i].connector, entered[i]);
        }
        const PinContext ctx = ContextOf(*this);
        FillLists(*this, ctx);
        NoteExtendedIo(AddressListsHaveLpt2(ctx, TheMachineState().controllerFamily) || TheMachineStatus().output218Assigned);
        for (const ParallelPort& port : ports)
            FollowAddress(SignalPortAddress(port.connector), SignalPortOldAddress(port.connector));
        PlaceAndSelect(*this, ctx);
        for (const ParallelPort& port : ports)
            SetSignalPortOldAddress(port.connector, SignalPortAddress(port.connector));
        EnableNamedControls(*this, {"RBUSB", "RBUSBSC", "RBCPU", "RBQB731905", "RBLPT2", "RBLPT2BIDI"}, false);
        RefreshSignalLabels();
        break;
    }
    case PinListLayout::Controller: {
        const bool secondPort = TheMachineStatus().controllerFirmwareVersion >= kSecondPortFirmware;
        if (!secondPort && Param(P_EAKARTE) > kIoConfigBoard)
            SetIoConfig(0);
        Find<QAbstractButton>(ButtonOfConfig(Param(P_EAKARTE)))->setChecked(true);
        const PinContext ctx = ContextOf(*this);
        FillLists(*this, ctx);
        PlaceAndSelect(*this, ctx);
        DisableAddressGroup(*this);
        RefreshSignalLabels();
        EnableNamedControls(*this, {"RBUSBSC", "RBUSB"}, false);
        EnableNamedControls(*this, {"RBCPU", "RBQB731905"}, true);
        EnableNamedControls(*this, {"RBLPT2", "RBLPT2BIDI"}, secondPort);
        break;
    }
    }
}

void TPagesDlg::Button45Click()
{
    auto* list = Find<QTableWidget>(kOutputs.list);
    auto* combo = Find<QComboBox>(kOutputs.combo);
    const int r = list->currentRow();
    const int rows = Rows(*this, kOutputs);
    if (r >= 0 && r < rows) {
        const int entry = combo->currentIndex();
        if (entry < 0)
            return;
        const int p = combo->itemData(entry).toInt();
        if (p > 0) {
            // An output pin belongs to one signal: whoever holds it, plain
            // or inverted, lets go.
            const int k = (p - 1) / 2;
            for (int i = 0; i < rows; ++i) {
                const EZSignalTyp& other = TheSignalTables().outputs[i];
                if (other.position == 2 * k + 1 || other.position == 2 * k + 2) {
                    ClearSignalPin(TheSignalTables().outputs, i);
                    SetRowValue(*this, kOutputs, i, combo->itemText(0));
                }
            }
        }
        const EZSignalTyp& rec = TheSignalTables().outputs[r];
        SetRowValue(*this, kOutputs, r, combo->itemText(entry));
        AssignPin(TheSignalTables().outputs, r, PinAtPosition(kOut, ContextOf(*this), p), p);
        // The USB controllers drive these two outputs on some first-port
        // pins only.
        if (TheMachineStatus().controllerUsb && (r == 28 || r == 29) && rec.port != 0) {
            const bool ok = rec.port == 1 && (rec.bit == 3 || rec.bit == (r == 28 ? 2 : 1));
            if (!ok) {
                ShowErrorMessage(r == 28 ? 51 : 52, 0, 0);
                ClearSignalPin(TheSignalTables().outputs, r);
                SetRowValue(*this, kOutputs, r, combo->itemText(0));
            }
        }
    }
    RefreshOutputSignalLabels();
}

void TPagesDlg::Button47Click()
{
    auto* list = Find<QTableWidget>(kInputs.list);
    auto* combo = Find<QComboBox>(kInputs.combo);
    const int r = list->currentRow();
    if (r >= 0 && r < Rows(*this, kInputs)) {
        const int entry = combo->currentIndex();
        if (entry < 0)
            return;
        const int p = combo->itemData(entry).toInt();
        const EZSignalTyp& rec = TheSignalTables().inputs[r];
        SetRowValue(*this, kInputs, r, combo->itemText(entry));
        AssignPin(TheSignalTables().inputs, r, PinAtPosition(kIn, ContextOf(*this), p), p);
        // The drives-ready input re-wired: its old state no longer holds.
        if (rec.number == 247)
            NoteDrivesReady();
    }
    RefreshInputSignalLabel(23);
    const bool probe = !SignalRowText(kInputs.list, 23).contains(QStringLiteral("n/a"));
    if (!probe) {
        auto* pages = Find<QTabWidget>("PCMaschine");
        pages->setTabVisible(pages->indexOf(Control("TSAbtastPlatte")), false);
        TheMachineSettings().SetOn(Setting::Probe, false);
        TheMachineSettings().SetOn(Setting::ProbePlate, false);
    }
    TheMachineSettings().SetEnabled(Setting::Probe, probe);
    TheMachineSettings().SetEnabled(Setting::ProbePlate, probe);
    NoteProbeInput(probe);
    RefreshInputSignalLabel(21);
}

void TPagesDlg::RBCPUMouseDown(QObject* sender)
{
    static const std::pair<const char*, int32_t> kTargets[] = {
        {"RBCPU", kIoConfigCpu}, {"RBQB731905", kIoConfigBoard}, {"RBLPT2", kIoConfigLpt2},
        {"RBLPT2BIDI", kIoConfigLpt2Bidi}};
    int32_t target = -1;
    for (auto [name, value] : kTargets)
        if (sender == Control(name))
            target = value;
    const int32_t current = Param(P_EAKARTE);
    if (target < 0 || target == current)
        return;
    int maxIn = 0, maxOut = 0;
    for (int i = 0; i < Rows(*this, kInputs); ++i)
        maxIn = std::max(maxIn, static_cast<int>(TheSignalTables().inputs[i].position));
    for (int i = 0; i < Rows(*this, kOutputs); ++i)
        maxOut = std::max(maxOut, static_cast<int>(TheSignalTables().outputs[i].position));
    {
        TFrage frage(this);
        // Between the two second-port configurations only the data pins
        // change their list.
        const bool betweenSecondPorts = (target == kIoConfigLpt2 && current == kIoConfigLpt2Bidi) ||
                                        (target == kIoConfigLpt2Bidi && current == kIoConfigLpt2);
        const int limIn = betweenSecondPorts ? 20 : 10;
        const int limOut = betweenSecondPorts ? 14 : 8;
        bool change = maxIn <= limIn && maxOut <= limOut;
        if (!change && frage.Frage(8) == 1) {
            change = true;
            for (int i = 0; i < Rows(*this, kOutputs); ++i)
                if (TheSignalTables().outputs[i].position > limOut)
                    ClearSignalPin(TheSignalTables().outputs, i);
            for (int i = 0; i < Rows(*this, kInputs); ++i)
                if (TheSignalTables().inputs[i].position > limIn)
                    ClearSignalPin(TheSignalTables().inputs, i);
        }
        if (change) {
            SetIoConfig(target);
            // The new configuration and the cleared records go out with the
            // next parameter synchronisation.
            ChangeSettings().ControllerSetup();
        }
        Find<QAbstractButton>(ButtonOfConfig(Param(P_EAKARTE)))->setChecked(true);
    }
    LPT1EditExit(this);
}
