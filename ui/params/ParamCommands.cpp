// The parameter dialog's small commands: the tool colours, the service
// buttons that store or load every parameter at the controller, the switch
// that keeps parameters at the controller and the deletion of the operating
// log.
#include "PagesDlg.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QFile>
#include <QPushButton>

#include "components/ColorBut.h"
#include "components/SetAndFire.h"
#include "core/CommandRequest.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/ProtocolLog.h"
#include "link/CommandQueue.h"

void TPagesDlg::wfarb1Click(QObject* sender)
{
    const int row = BindingRowOf(sender);
    if (row < 0 || BindingTable()[row].conversion != Conversion::Colour)
        return;
    if (ToolBank != 0 && ToolBank != 10 && ToolBank != 20)
        return;
    const BindingRow& r = BindingTable()[row];
    ParamEntry& e = ParamTable[r.index + ToolBank + r.entry - 1];
    // The choice starts from what the button shows: an earlier change not yet
    // applied survives a cancel.
    const int32_t shown = e.working;
    QColor colour(shown & 0xFF, (shown >> 8) & 0xFF, (shown >> 16) & 0xFF);
    const bool chosen = ChooseColour ? ChooseColour(colour) : [&] {
        const QColor c = QColorDialog::getColor(colour, this);
        if (c.isValid())
            colour = c;
        return c.isValid();
    }();
    if (!chosen)
        return;
    e.working = colour.red() | (colour.green() << 8) | (colour.blue() << 16);
    auto* button = static_cast<TColorBut*>(sender);
    button->SetColor(colour);
    NoteShownRow(row);
}

void TPagesDlg::storenowClick(QObject* sender)
{
    if (sender == Control("storenow")) {
        ProtocolLog(QStringLiteral("Store parameters at controller"));
        for (int i = 0; ParamTable[i].key; ++i)
            ParamTable[i].sendFlag = 1;
        RequestCommand(CMD_WRITE_PARAMETERS);
    } else if (sender == Control("loadnow")) {
        ProtocolLog(QStringLiteral("Load parameters from controller"));
        RequestCommand(CMD_READ_SPECIAL_PARAMETERS);
    }
}

// Straight into the current value: no working copy, no change line.
void TPagesDlg::paramccClick(QObject* sender)
{
    if (auto* box = qobject_cast<QAbstractButton*>(sender))
        ParamTable[P_PCC].value = box->isChecked() ? 1 : 0;
}

void TPagesDlg::logfiledeleteClick(QObject*)
{
    QFile log(OperatingLogPath());
    if (!log.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    ProtocolLog(QStringLiteral("Delete log file"));
    log.close();
    log.remove();
}

void TPagesDlg::BindSmallCommands()
{
    for (int n = 1; n <= 10; ++n) {
        auto* button = Find<TColorBut>(QByteArray("wfarb" + QByteArray::number(n)).constData());
        button->OnClick = [this](QObject* s) { wfarb1Click(s); };
    }
    for (const char* name : {"storenow", "loadnow"}) {
        auto* button = Find<QPushButton>(name);
        connect(button, &QPushButton::clicked, this, [this, button] { storenowClick(button); });
    }
    SetAndFire::BindClick(Find<QAbstractButton>("paramcc"), [this](QObject* s) { paramccClick(s); });
    auto* clear = Find<QPushButton>("logfiledelete");
    connect(clear, &QPushButton::clicked, this, [this, clear] { logfiledeleteClick(clear); });
}
