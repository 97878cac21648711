// The parameter dialog's small commands: the tool colours, the service
// buttons that store or load every parameter at the controller, the switch
// that keeps parameters at the controller and the deletion of the operating
// log.
#include "PagesDlg.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QFile>
#include <QPushButton>

#include "components/ColorBut.h"
#include "components/SetAndFire.h"
#include "core/CommandRequest.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "link/CommandQueue.h"

// Serves every wfarb button: the sender's binding row names the parameter, and ToolBank shifts the
// access to the matching parameter of another bank. Only the working copy and the button change
// here, not the value in force.
void TPagesDlg::wfarb1Click(QObject* sender)
{
    // The test for a negative row must come first, because the row then indexes the binding table.
    const int row = BindingRowOf(sender);
    if (row < 0 || BindingTable()[row].conversion != Conversion::Colour)
        return;
    // ToolBank is added directly to a table index, so any other value would reach a parameter that
    // does not belong to this button.
    if (ToolBank != 0 && ToolBank != 10 && ToolBank != 20)
        return;
    const BindingRow& r = BindingTable()[row];
    // The entry counts from 1, hence the minus one: index 100, bank 10 and entry 3 give parameter
    // 112.
    const ParamEntry& e = ParamTable[r.index + ToolBank + r.entry - 1];
    // The choice starts from what the button shows: an earlier change not yet
    // applied survives a cancel.
    const int32_t shown = e.working;
    // Red sits in the lowest byte, then green, then blue: 0x00FF8000 gives red 0, green 128, blue
    // 255.
    QColor colour(shown & 0xFF, (shown >> 8) & 0xFF, (shown >> 16) & 0xFF);
    // A ChooseColour that is set decides instead of the dialog. On cancel the dialog returns an
    // invalid colour, and nothing is written.
    const bool chosen = ChooseColour ? ChooseColour(colour) : [&] {
        const QColor c = QColorDialog::getColor(colour, this);
        if (c.isValid())
            colour = c;
        return c.isValid();
    }();
    if (!chosen)
        return;
    // Packs in the byte order unpacked above; swapping red and blue here would change the colour
    // at each visit.
    ChangeSettings().Working(r.index + ToolBank + r.entry - 1, colour.red() | (colour.green() << 8) | (colour.blue() << 16));
    auto* button = static_cast<TColorBut*>(sender);
    button->SetColor(colour);
    NoteShownRow(row);
}

// Both service buttons arrive here and are told apart by pointer; any other sender does nothing.
void TPagesDlg::storenowClick(QObject* sender)
{
    if (sender == Control("storenow")) {
        ProtocolLog(QStringLiteral("Store parameters at controller"));
        // The table is walked up to the entry with a null key, and each parameter is passed to
        // Send before the write command is requested.
        for (int i = 0; ParamTable[i].key; ++i)
            ChangeSettings().Send(i);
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
        ChangeSettings().Value(P_PCC, box->isChecked() ? 1 : 0);
}

void TPagesDlg::logfiledeleteClick(QObject*)
{
    QFile log(OperatingLogPath());
    // Opening only tests that the log exists and can be read. If not, no protocol line is written
    // and nothing is deleted.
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
        // The clicked signal does not pass its button, so the lambda captures it for the
        // comparison in storenowClick.
        auto* button = Find<QPushButton>(name);
        connect(button, &QPushButton::clicked, this, [this, button] { storenowClick(button); });
    }
    SetAndFire::BindClick(Find<QAbstractButton>("paramcc"), [this](QObject* s) { paramccClick(s); });
    auto* clear = Find<QPushButton>("logfiledelete");
    connect(clear, &QPushButton::clicked, this, [this, clear] { logfiledeleteClick(clear); });
}

namespace {

struct TextTarget {
    const char* control;  // null: the dialog's caption
    int section, id;
};
const TextTarget kCompactTexts[] = {
    {nullptr, 4, 0},        {"BitBtn1", 3, 0},      {"BitBtn2", 3, 3},      {"BitBtn4", 3, 7},
    {"GroupBox40", 4, 1},   {"Label253", 4, 430},   {"Label254", 4, 358},   {"Label255", 4, 359},
    {"Label260", 4, 50},    {"Label261", 4, 61},    {"Label75", 4, 43},     {"Label241", 4, 28},
    {"Label262", 4, 91},    {"Label265", 4, 92},    {"Label268", 4, 275},   {"Label269", 4, 39},
    {"P2ToolHead_0", 4, 207}, {"P2ToolHead_1", 4, 208},
};
// The position in the array is the item's index in the combo: item 0 shows text 51, item 3 text
// 265.
const int kEndPositionTexts[] = {51, 52, 53, 265};
const int kFileZeroTexts[] = {62, 63, 64, 302, 303, 304};

void SetCaption(QWidget* w, const QString& text)
{
    // The widget's class picks the setter; a null pointer or another kind of widget is passed
    // over.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(text);
}

// Items are replaced in place: their number and order stay the list's.
template <size_t N>
void SetItems(QComboBox* combo, const int (&ids)[N])
{
    // The shorter side ends the loop: four ids on a combo of three items set three texts.
    for (int i = 0; i < static_cast<int>(N) && i < combo->count(); ++i)
        combo->setItemText(i, GetText(4, ids[i]));
}

} // namespace

void TPagesDlg::LoadParamDialogTexts()
{
    // The list is filled on the first call only, since clearing it later would drop the selection.
    // The captions below are set on every call, so they follow a language change.
    if (!LanguagesListed) {
        auto* languages = Find<QComboBox>("P2Texte");
        languages->clear();
        for (int i = 0; i < GetLanguageCount(); ++i)
            languages->addItem(QString::fromLatin1(TheTexts().languageNames[i]));
        LanguagesListed = true;
    }
    for (const TextTarget& t : kCompactTexts) {
        if (!t.control)
            setWindowTitle(GetText(t.section, t.id));
        else
            SetCaption(Control(t.control), GetText(t.section, t.id));
    }
    SetItems(Find<QComboBox>("P2Startend"), kEndPositionTexts);
    SetItems(Find<QComboBox>("P2Nullpunkt"), kFileZeroTexts);
}
