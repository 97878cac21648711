// The signal page of the parameter dialog: the rows of the logical signals,
// built from the signal texts of the current language, the captions on other
// pages that show a row, and the page's own wiring. The rows stand for the
// records of core's signal tables by position; these tables are the only
// copy of the assignment, so what the page changes is in force at once.
#include "PagesDlg.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <cstring>

#include "core/ProtocolLog.h"
#include "core/SignalTables.h"
#include "core/Texts.h"
#include "sequences/special/SonderViews.h"

namespace {

constexpr int kSignalTexts = 118;
constexpr int kFirstOutputReplacement = 73;

// The signal number after the first character: leading blanks, an optional
// sign, then decimal digits up to the first other character.
int32_t SignalNumberOf(const QString& text)
{
    const QByteArray bytes = text.mid(1).toLatin1();
    const char* p = bytes.constData();
    while (*p == ' ')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    int64_t n = 0;
    while (*p >= '0' && *p <= '9' && n < 100000000)
        n = n * 10 + (*p++ - '0');
    return static_cast<int32_t>(negative ? -n : n);
}

void FillRecord(const EZSignalTyp* table, int row, const QString& languageText, const QString& rowText)
{
    NameSignal(table, row, languageText.isEmpty() ? 0 : SignalNumberOf(rowText), ToCodePage(languageText));
}

void AppendRow(QTableWidget* list, const QString& key, const QString& value)
{
    const int row = list->rowCount();
    list->insertRow(row);
    list->setItem(row, 0, new QTableWidgetItem(key));
    list->setItem(row, 1, new QTableWidgetItem(value));
}

// Runs the page's show handler whenever the sheet is shown.
class SignalPageShow : public QObject {
public:
    explicit SignalPageShow(TPagesDlg* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Show)
            m_dialog->TSMaschineSignalAssistentShow();
        return false;
    }

private:
    TPagesDlg* m_dialog;
};

// The configuration buttons act on the press of any mouse button, and the
// handler alone decides which of them ends up checked.
class ConfigButtonPress : public QObject {
public:
    explicit ConfigButtonPress(TPagesDlg* dialog) : QObject(dialog), m_dialog(dialog) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (auto* w = qobject_cast<QWidget*>(watched); w && w->isEnabled())
                m_dialog->RBCPUMouseDown(watched);
            return true;
        case QEvent::MouseButtonRelease:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            // The space bar chooses like a press; the arrows would move the
            // check past the handler.
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Select) {
                if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
                    m_dialog->RBCPUMouseDown(watched);
                return true;
            }
            return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right;
        }
        default:
            return false;
        }
    }

private:
    TPagesDlg* m_dialog;
};

} // namespace

void TPagesDlg::BuildSignalPage()
{
    auto* inputs = Find<QTableWidget>("VLEEingang");
    auto* outputs = Find<QTableWidget>("VLEAusgang");
    for (QTableWidget* list : {inputs, outputs}) {
        list->horizontalHeader()->setStretchLastSection(true);
        list->setMinimumHeight(200);
    }
    // Two sets of radio buttons: the controller model, shown only, and the
    // I/O configuration.
    auto* models = new QButtonGroup(this);
    for (const char* name : {"RBUSB", "RBUSBSC", "RBUSB100"}) {
        models->addButton(Find<QRadioButton>(name));
        Control(name)->setEnabled(false);
    }
    auto* configs = new QButtonGroup(this);
    auto* press = new ConfigButtonPress(this);
    for (const char* name : {"RBCPU", "RBQB731905", "RBLPT2", "RBLPT2BIDI"}) {
        configs->addButton(Find<QRadioButton>(name));
        Control(name)->installEventFilter(press);
    }
    connect(Find<QPushButton>("Button45"), &QPushButton::clicked, this, [this] { Button45Click(); });
    connect(Find<QPushButton>("Button47"), &QPushButton::clicked, this, [this] { Button47Click(); });
    connect(Find<QPushButton>("EATestBtn"), &QPushButton::clicked, this, [this] { EATestBtnClick(); });
    Control("TSMaschineSignalAssistent")->installEventFilter(new SignalPageShow(this));
}

QString TPagesDlg::PadSignalRowText(const QString& text)
{
    QString padded = text;
    int at = padded.indexOf(QLatin1Char('='));
    padded.insert(at < 0 ? 0 : at, QLatin1Char(' '));
    at = padded.indexOf(QLatin1Char('='));
    padded.insert(at < 0 ? 0 : at + 1, QLatin1Char(' '));
    return padded;
}

QString TPagesDlg::SignalRowText(const char* list, int row) const
{
    auto* table = Find<QTableWidget>(list);
    if (!table || row < 0 || row >= table->rowCount())
        return {};
    const QTableWidgetItem* key = table->item(row, 0);
    const QTableWidgetItem* value = table->item(row, 1);
    return (key ? key->text() : QString()) + QLatin1Char('=') + (value ? value->text() : QString());
}

// The rows are rebuilt from the texts every time; each record keeps its pin
// by position. A missing text gives a replacement row whose record has no
// signal number; the row count recorded beside the tables keeps the records
// after it in every walk.
void TPagesDlg::CBEinAusAlleClick()
{
    auto* inputs = Find<QTableWidget>("VLEEingang");
    auto* outputs = Find<QTableWidget>("VLEAusgang");
    // The column headings in the language in force; the design's without texts.
    auto heading = [](int id, const char* design) {
        const QString text = GetText(4, id);
        return text.isEmpty() ? QString::fromUtf8(design) : text;
    };
    const QString line = heading(281, "Leitung");
    inputs->setHorizontalHeaderLabels({heading(279, "Eingang"), line});
    outputs->setHorizontalHeaderLabels({heading(280, "Ausgang"), line});
    const int oldInputs = inputs->rowCount();
    const int oldOutputs = outputs->rowCount();
    int in = 0, out = 0;
    QStringList missing;
    for (int id = 0; id < kSignalTexts; ++id) {
        const QString languageText = GetText(TEXT_SIGNALS, id);
        QString text = languageText;
        if (text.isEmpty()) {
            text = QString::fromLatin1(id < kFirstOutputReplacement ? "I - Line " : "Q - Line ") +
                   QStringLiteral("9,%1 No Text").arg(id);
            missing << QString::number(id);
        }
        const QString row = text + QStringLiteral("=n/a");
        if (text.startsWith(QLatin1Char('I'))) {
            if (in >= SIGNAL_TABLE_SIZE - 1)
                continue;
            AppendRow(inputs, text, QStringLiteral("n/a"));
            if (id == 23)
                Find<QLabel>("lTasterText")->setText(row);
            if (id == 32)
                Find<QLabel>("lArcGoodText")->setText(row);
            FillRecord(TheSignalTables().inputs, in++, languageText, text);
        } else {
            if (out >= SIGNAL_TABLE_SIZE - 1)
                continue;
            AppendRow(outputs, text, QStringLiteral("n/a"));
            FillRecord(TheSignalTables().outputs, out++, languageText, text);
        }
    }
    for (int i = 0; i < oldInputs; ++i)
        inputs->removeRow(0);
    for (int i = 0; i < oldOutputs; ++i)
        outputs->removeRow(0);
    EndSignalTable(TheSignalTables().inputs, in);
    EndSignalTable(TheSignalTables().outputs, out);
    if (!missing.isEmpty()) {
        // A language without any signal texts would fill a line with ids.
        const QString which = missing.size() <= 10 ? QStringLiteral("ids ") + missing.join(QLatin1Char(','))
                                                   : QStringLiteral("%1 ids").arg(missing.size());
        ProtocolLog(QStringLiteral("Warning: signal texts missing (section 9, %1); built %2 input and %3 output rows")
                        .arg(which)
                        .arg(in)
                        .arg(out));
    }
    for (QTableWidget* list : {inputs, outputs})
        if (list->currentRow() < 0 && list->rowCount() > 0)
            list->setCurrentCell(0, 0);
}

void TPagesDlg::TSMaschineSignalAssistentShow()
{
    IoTestResetTables();
    Control("VLEEingang")->setFocus();
    TheParamDialog().page = 26;
}

void TPagesDlg::RefreshInputSignalLabel(int row)
{
    const QString text = SignalRowText("VLEEingang", row);
    const QString padded = text.isEmpty() ? QString() : PadSignalRowText(text);
    if (row == 23) {
        for (const char* label : {"lTasterText", "lWerkzeugTasterText", "lI221Taster"})
            Find<QLabel>(label)->setText(padded);
        Find<QLabel>("lTasterSignalText")->setText(Find<QLabel>("lI221Taster")->text());
    } else if (row == 21) {
        Find<QLabel>("lSpindleDrehzahlErreicht")->setText(padded);
    }
}

void TPagesDlg::RefreshOutputSignalLabels()
{
    static const std::pair<int, const char*> kLabels[] = {
        {6, "lDosierAusgangText"}, {6, "lLaserAusgangText"}, {4, "lSpindelEinAus"},
        {29, "lDrehzahlPWM"},      {29, "lQ218PWM"},          {34, "lCameraPointerAusgangsText"},
    };
    for (auto [row, label] : kLabels) {
        const QString text = SignalRowText("VLEAusgang", row);
        Find<QLabel>(label)->setText(text.isEmpty() ? QString() : PadSignalRowText(text));
    }
}

void TPagesDlg::RefreshSignalLabels()
{
    RefreshInputSignalLabel(23);
    RefreshInputSignalLabel(21);
    RefreshOutputSignalLabels();
}

void TPagesDlg::EATestBtnClick() { IoTestStart(); }
