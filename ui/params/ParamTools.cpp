// The five tool sheets: ten rows of one bank of tools at a time, the bank
// buttons that keep all five sheets on the same bank, the 10/30-tool switch
// and the rows greyed by the loaded job's use of the tools.
#include <QAbstractButton>
#include <QByteArray>
#include <QLabel>
#include <QLineEdit>

#include "PagesDlg.h"
#include "ParamTechnology.h"
#include "components/ColorBut.h"
#include "components/SetAndFire.h"
#include "components/VarEdit.h"
#include "core/ParamTable.h"
#include "files/ParamFiles.h"

namespace {

enum class ToolShow : uint8_t { Length, Speed, Plain, Name, Active, Colour };

// One column of the tool rows: the edits are `prefix`1..10, the records
// start with tool 1's. In the order the rows are filled.
struct ToolColumn {
    const char* prefix;
    int record;  // -1: the name, kept in TheParamFiles().toolNames
    ToolShow show;
};

constexpr ToolColumn kToolColumns[] = {
    {"wwx", P_WWX1, ToolShow::Length},  {"wwy", P_WWY1, ToolShow::Length},   {"wwz", P_WWZ1, ToolShow::Length},
    {"wwu", P_WWU1, ToolShow::Length},  {"wlen", P_WLEN1, ToolShow::Length}, {"wtief", P_WT1, ToolShow::Length},
    {"zust", P_WZK1, ToolShow::Length}, {"wied", P_WPW1, ToolShow::Plain},   {"weges", P_WE1, ToolShow::Speed},
    {"wvges", P_WV1, ToolShow::Speed},  {"waus", P_WAU1, ToolShow::Speed},   {"wbd", P_WBD1, ToolShow::Plain},
    {"wbez", -1, ToolShow::Name},       {"wakt", P_WA1, ToolShow::Active},   {"wfarb", P_WF1, ToolShow::Colour},
    {"wdreh", P_WD1, ToolShow::Plain},
};

// The tool-number labels, one per row on each sheet.
constexpr const char* kNumberLabels[] = {"lLaengeK", "lMass", "lGes", "lAkt", "lAutoW"};
// The bank buttons of the five sheets; the columns are the banks.
constexpr const char* kBankPrefixes[] = {"rb", "rbGes", "rbMass", "rbLaengeK", "rbWechsler"};
constexpr const char* kBankRanges[] = {"1bis10", "11bis20", "21bis30"};

QByteArray RowName(const char* prefix, int k) { return QByteArray(prefix) + QByteArray::number(k); }

// A stored colour holds red in its low byte.
QColor ColourOf(int32_t value) { return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF); }

} // namespace

QAbstractButton* TPagesDlg::BankButton(int sheet, int column) const
{
    return Find<QAbstractButton>((QByteArray(kBankPrefixes[sheet]) + kBankRanges[column]).constData());
}

void TPagesDlg::FillToolTable(int bank)
{
    if (Preparing)
        return;
    for (const char* prefix : kNumberLabels)
        for (int k = 1; k <= 10; ++k)
            if (auto* label = Find<QLabel>(RowName(prefix, k).constData()))
                label->setText(QString::asprintf("%i", bank + k));
    if (bank != 0 && bank != 10 && bank != 20)
        return;
    // The working copies, so that the rows show what OK will commit, in the
    // unit system the dialog shows.
    const int einh = ParamTable[P_EINH].working;
    for (const ToolColumn& column : kToolColumns)
        for (int k = 1; k <= 10; ++k) {
            const int n = bank + k;
            QWidget* control = Control(RowName(column.prefix, k).constData());
            const int32_t stored = column.record >= 0 ? ParamTable[column.record + n - 1].working : 0;
            switch (column.show) {
            case ToolShow::Length:
            case ToolShow::Speed: {
                const ShownKind kind = column.show == ToolShow::Length ? ShownKind::Length : ShownKind::Speed;
                WriteBound(control, StoredToShown(kind, einh, stored), {einh, false});
                break;
            }
            case ToolShow::Plain: WriteBound(control, stored, FilledUnit{}); break;
            case ToolShow::Name:
                SetAndFire::SetText(static_cast<QLineEdit*>(control), QString::fromLatin1(TheParamFiles().toolNames[n - 1]));
                break;
            case ToolShow::Active: SetAndFire::SetChecked(static_cast<QAbstractButton*>(control), stored != 0); break;
            case ToolShow::Colour: {
                auto* button = static_cast<TColorBut*>(control);
                if (button->Color() != ColourOf(stored))
                    button->SetColor(ColourOf(stored));
                break;
            }
            }
            // The rows now show another tool: leaving one untouched takes nothing.
            NoteShownRow(BindingRowOf(control));
        }
    const PagesDlgMainWindow& main = TheParamDialog().mainWindow;
    if (!main.jobLoaded || !main.jobLoaded() || !main.toolUsedInJob)
        return;
    for (int k = 1; k <= 10; ++k) {
        const bool used = main.toolUsedInJob(bank + k);
        for (const ToolColumn& column : kToolColumns)
            Control(RowName(column.prefix, k).constData())->setEnabled(used);
    }
}

void TPagesDlg::BankClick(int column, QObject* sender)
{
    if (BankSyncActive)
        return;
    ToolBank = column * 10;
    bool ours = false;
    for (int sheet = 0; sheet < 5; ++sheet)
        ours = ours || sender == BankButton(sheet, column);
    if (ours) {
        BankSyncActive = true;
        for (int sheet = 0; sheet < 5; ++sheet)
            SetAndFire::SetChecked(BankButton(sheet, column), true);
        BankSyncActive = false;
    }
    FillToolTable(ToolBank);
}

void TPagesDlg::rb1bis10Click(QObject* sender) { BankClick(0, sender); }
void TPagesDlg::rb11bis20Click(QObject* sender) { BankClick(1, sender); }
void TPagesDlg::rb21bis30Click(QObject* sender) { BankClick(2, sender); }

void TPagesDlg::cb30WerkzeugeClick(QObject*)
{
    const bool thirty = Find<QAbstractButton>("cb30Werkzeuge")->isChecked();
    ToolBank = 0;
    for (int sheet = 0; sheet < 5; ++sheet)
        for (int column = 0; column < 3; ++column)
            BankButton(sheet, column)->setVisible(thirty);
    if (thirty) {
        for (int sheet = 0; sheet < 5; ++sheet)
            SetAndFire::SetChecked(BankButton(sheet, 0), true);
        // Tools 11 to 30 show up now: each with a name, as the first ten.
        NameUnnamedTools(*this, 30);
    }
    FillToolTable(ToolBank);
}

void TPagesDlg::BindToolHandlers()
{
    for (int sheet = 0; sheet < 5; ++sheet)
        for (int column = 0; column < 3; ++column)
            SetAndFire::BindClick(BankButton(sheet, column), [this, column](QObject* s) { BankClick(column, s); });
    SetAndFire::BindClick(Find<QAbstractButton>("cb30Werkzeuge"), [this](QObject* s) { cb30WerkzeugeClick(s); });
}
