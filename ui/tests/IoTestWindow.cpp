// The I/O board test's three windows as one class over a per-variant table:
// rows of LEDs under their pin numbers, input LEDs following the inputs,
// output LEDs recording a click for the sequence. The LED state lives in the
// test's tables; a refresh paints only what changed since the last one.
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <vector>

#include "SonderWindows.h"
#include "components/AutoLed.h"
#include "core/ControllerFlags.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "core/Texts.h"
#include "sequences/special/SonderViews.h"
#include "ui/dialogs/FormTexts.h"
#include "core/MachineStatusView.h"

namespace {

// When a row's output LEDs take a click, or when its pin group is there.
enum class Cond { Always, Never, Lpt2Plain, NotLpt2Plain, ExtensionBoard, Lpt1Present, Lpt2Present };

// Reads the configuration, port addresses and serial number afresh at each call. The constructor
// uses it once per row for the greying, while an output LED asks again at every click.
bool Holds(Cond c)
{
    switch (c) {
    case Cond::Always: return true;
    case Cond::Never: return false;
    case Cond::Lpt2Plain: return IoTestConfiguration() == IoConfig::Lpt2;
    case Cond::NotLpt2Plain: return IoTestConfiguration() != IoConfig::Lpt2;
    case Cond::ExtensionBoard: return IoTestConfiguration() == IoConfig::ExtensionBoard;
    case Cond::Lpt1Present: return IoTestLpt1Address() != 0;
    // Both parts must hold: serial 49999 with an address set gives true, serial 50000 gives false
    // whatever the address.
    case Cond::Lpt2Present: return TheMachineStatus().controllerSerial < 50000 && IoTestLpt2Address() != 0;
    }
    return false;
}

// Also fixes the grid: column 0 holds the titles, columns 1 to 8 the LEDs and column 9 the remarks
// beside a row.
constexpr int kMaxRowLeds = 8;
constexpr int kInputTitleTag = 40279, kOutputTitleTag = 40280;

// One line of LEDs. The first `count` entries of leds, numbers and pins belong together by index.
// Entries left out become null names and number 0, which is a valid signal, so count must not
// exceed what is filled in.
struct RowDef {
    const char* group;  // the group title that starts here (null: none)
    const char* groupText;
    const char* title;  // the row title's control name
    bool output;
    int count;
    const char* leds[kMaxRowLeds];
    // Index into the test's output or input table, depending on `output`; the two count
    // separately, so 0 occurs in both.
    int numbers[kMaxRowLeds];  // -1: a fixed lamp without a signal
    const char* pins[kMaxRowLeds];
    Cond click;      // outputs: when a click is recorded
    Cond available;  // otherwise grey, off and its labels disabled
    // Such LEDs are never entered in m_outputs or m_inputs, which is what Refresh goes by.
    bool lpt2Board;  // left out of the refresh on boards numbered 50000 or more
};

// What differs between the windows; the constructor of TSigTestWindow builds everything else
// alike.
struct VariantDef {
    const char* objectName;
    int tag;
    int height;
    const char* statusLabel;
    std::vector<RowDef> rows;
};

// Macros because a braced list cannot be kept in a constant and then used to initialise an array
// member.
#define PINS_LPT_IN {"10", "11", "12", "13", "15"}
#define PINS_LPT_OUT {"1", "14", "16", "17"}
#define PINS_DATA {"2", "3", "4", "5", "6", "7", "8", "9"}

// Label63 and Label40 stand for the same pins 2 to 9, once as inputs and once as outputs. Their
// conditions are opposites, so exactly one of the two rows is available. In the Label58 row pin 14
// has no signal, and the outputs go on with 5 at pin 16.
const VariantDef kQN2 = {
    "Sigtestqn2form", 10203, 331, "Label21",
    {
        {"Label231", "LPT", "Label2", false, 5, {"AutoLed1", "AutoLed2", "AutoLed3", "AutoLed4", "AutoLed5"},
         {0, 1, 2, 3, 4}, PINS_LPT_IN, Cond::Never, Cond::Always, false},
        {nullptr, nullptr, "Label1", true, 4, {"AutoLed6", "AutoLed7", "AutoLed8", "AutoLed9"}, {0, 1, 2, 3},
         PINS_LPT_OUT, Cond::Always, Cond::Always, false},
        {"Label233", "LPT2", "Label57", false, 5,
         {"AutoLed10", "AutoLed11", "AutoLed12", "AutoLed13", "AutoLed14"}, {5, 6, 7, 8, 9}, PINS_LPT_IN,
         Cond::Never, Cond::Always, false},
        {nullptr, nullptr, "Label63", false, 8,
         {"AutoLed18", "AutoLed19", "AutoLed20", "AutoLed21", "AutoLed22", "AutoLed23", "AutoLed24", "AutoLed25"},
         {10, 11, 12, 13, 14, 15, 16, 17}, PINS_DATA, Cond::Never, Cond::NotLpt2Plain, false},
        {nullptr, nullptr, "Label58", true, 4, {"AutoLed26", "AutoLed27", "AutoLed28", "AutoLed29"},
         {4, -1, 5, 6}, PINS_LPT_OUT, Cond::Always, Cond::Always, false},
        {nullptr, nullptr, "Label40", true, 8,
         {"AutoLed15", "AutoLed16", "AutoLed17", "AutoLed30", "AutoLed31", "AutoLed32", "AutoLed33", "AutoLed34"},
         {7, 8, 9, 10, 11, 12, 13, 14}, PINS_DATA, Cond::Lpt2Plain, Cond::Lpt2Plain, false},
    }};

// Has the highest number of the three tables, input 20, so kIoTestSignals must be at least 21.
// Pins follow the order of the signals, not their own: input 17 is pin 13, between 25 and 1.
const VariantDef kQN = {
    "Sigtestqnform", 10204, 293, "Label21",
    {
        {"Label231", "LPT", "Label2", false, 5, {"AutoLed1", "AutoLed2", "AutoLed3", "AutoLed4", "AutoLed5"},
         {0, 1, 2, 3, 4}, PINS_LPT_IN, Cond::Never, Cond::Always, false},
        {nullptr, nullptr, "Label1", true, 4, {"AutoLed6", "AutoLed7", "AutoLed8", "AutoLed9"}, {0, 1, 2, 3},
         PINS_LPT_OUT, Cond::Always, Cond::Always, false},
        {"Label233", "EA25", "Label57", false, 8,
         {"AutoLed10", "AutoLed11", "AutoLed12", "AutoLed13", "AutoLed14", "AutoLed15", "AutoLed16", "AutoLed17"},
         {5, 6, 7, 8, 9, 10, 11, 12}, {"14", "15", "16", "17", "18", "19", "20", "21"}, Cond::Never,
         Cond::ExtensionBoard, false},
        {nullptr, nullptr, "Label63", false, 8,
         {"AutoLed18", "AutoLed19", "AutoLed20", "AutoLed21", "AutoLed22", "AutoLed23", "AutoLed24", "AutoLed25"},
         {13, 14, 15, 16, 17, 18, 19, 20}, {"22", "23", "24", "25", "13", "1", "2", "3"}, Cond::Never,
         Cond::ExtensionBoard, false},
        {"Label20", "EA15", "Label58", true, 8,
         {"AutoLed26", "AutoLed27", "AutoLed28", "AutoLed29", "AutoLed30", "AutoLed31", "AutoLed32", "AutoLed33"},
         {4, 5, 6, 7, 8, 9, 10, 11}, {"9", "10", "11", "12", "13", "14", "15", "8"}, Cond::ExtensionBoard,
         Cond::ExtensionBoard, false},
    }};

// The first output row stays lit up as available even without an LPT1 address; only its clicks
// depend on that. The LPT2 rows depend on Lpt2Present for both.
const VariantDef kZT = {
    "Sigtestztform", 10205, 293, "Label17",
    {
        {"Label231", "LPT1", "Label2", false, 5, {"AutoLed1", "AutoLed2", "AutoLed3", "AutoLed4", "AutoLed5"},
         {0, 1, 2, 3, 4}, PINS_LPT_IN, Cond::Never, Cond::Always, false},
        {nullptr, nullptr, "Label1", true, 4, {"AutoLed11", "AutoLed12", "AutoLed13", "AutoLed14"}, {0, 1, 2, 3},
         PINS_LPT_OUT, Cond::Lpt1Present, Cond::Always, false},
        {"Label233", "LPT2", "Label3", false, 5, {"AutoLed6", "AutoLed7", "AutoLed8", "AutoLed9", "AutoLed10"},
         {5, 6, 7, 8, 9}, PINS_LPT_IN, Cond::Never, Cond::Lpt2Present, true},
        {nullptr, nullptr, "Label14", true, 4, {"AutoLed15", "AutoLed16", "AutoLed17", "AutoLed18"}, {4, 5, 6, 7},
         PINS_LPT_OUT, Cond::Lpt2Present, Cond::Lpt2Present, true},
    }};

// ZT leaves the switch and shares the final return, so a value outside the enum gets that table as
// well.
const VariantDef& Variant(IoTestWindowKind kind)
{
    switch (kind) {
    case IoTestWindowKind::QN2: return kQN2;
    case IoTestWindowKind::QN: return kQN;
    case IoTestWindowKind::ZT: break;
    }
    return kZT;
}

// The sequence sees this window only as a SonderWindow: ShowModal blocks in exec(), Refresh paints
// in the meantime and EndModal ends it. The two LED arrays, filled in the constructor, link signal
// numbers to widgets.
class TSigTestWindow : public QDialog, public SonderWindow {
public:
    explicit TSigTestWindow(IoTestWindowKind kind) : m_def(Variant(kind))
    {
        setObjectName(QString::fromLatin1(m_def.objectName));
        SetWidgetTag(this, m_def.tag);  // also its help page
        setWindowTitle(QStringLiteral("Signaltest"));
        // No close box: the test closes the window once its end list is out.
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        auto* outer = new QVBoxLayout(this);
        auto* panel = new QFrame(this);
        panel->setObjectName(QStringLiteral("Panel1"));
        panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        outer->addWidget(panel);
        auto* grid = new QGridLayout(panel);
        int line = 0;
        const bool bigBoard = TheMachineStatus().controllerSerial >= 50000;
        for (const RowDef& row : m_def.rows) {
            // Settled once, here: a configuration that changes while the window is open does not
            // alter the greying.
            const bool available = Holds(row.available);
            QLabel* group = nullptr;
            if (row.group) {
                group = new QLabel(QString::fromUtf8(row.groupText), panel);
                group->setObjectName(QString::fromLatin1(row.group));
                grid->addWidget(group, line++, 0, 1, kMaxRowLeds + 1);
            }
            auto* title = new QLabel(panel);
            title->setObjectName(QString::fromLatin1(row.title));
            SetWidgetTag(title, row.output ? kOutputTitleTag : kInputTitleTag);
            title->setText(row.output ? QStringLiteral("Ausgänge") : QStringLiteral("Eingänge"));
            grid->addWidget(title, line, 0);
            auto* pin = new QLabel(QStringLiteral("Pin"), panel);
            pin->setObjectName(QStringLiteral("Pin_%1").arg(QString::fromLatin1(row.title)));
            grid->addWidget(pin, line + 1, 0);
            // Collected so that the title, the word Pin and the pin numbers can be disabled
            // together below.
            std::vector<QLabel*> rowLabels{title, pin};
            for (int i = 0; i < row.count; ++i) {
                auto* led = new TAutoLed(panel);
                led->setObjectName(QString::fromLatin1(row.leds[i]));
                led->setFixedSize(22, 22);
                led->ChangeBlink(false);
                led->SetTrueColor(row.output ? QColor(Qt::green) : QColor(Qt::red));
                led->SetFalseColor(row.output ? QColor(Qt::blue) : QColor(Qt::black));
                auto* number = new QLabel(QString::fromLatin1(row.pins[i]), panel);
                number->setObjectName(QStringLiteral("Pin_%1").arg(QString::fromLatin1(row.leds[i])));
                rowLabels.push_back(number);
                grid->addWidget(number, line, 1 + i, Qt::AlignHCenter);
                grid->addWidget(led, line + 1, 1 + i, Qt::AlignHCenter);
                const int signal = row.numbers[i];
                // A fixed lamp has no place in the arrays, as -1 would write in front of them.
                // Rows marked lpt2Board are left out on big boards, so their entries stay null and
                // Refresh passes over them.
                if (signal >= 0 && !(row.lpt2Board && bigBoard)) {
                    (row.output ? m_outputs : m_inputs)[signal] = led;
                }
                if (row.output && signal >= 0) {
                    // Copied out so that the handler holds its own values. The condition is tested
                    // at the click, and the click is passed on even when it fails, with false as
                    // the second argument.
                    const Cond click = row.click;
                    led->OnClick = [signal, click](QObject*) { IoTestOutputClick(signal, Holds(click)); };
                }
                if (signal < 0)
                    led->ChangeValue(true);  // the pin carries 5 V
                // Comes after the fixed lamp has been switched on, so that an unavailable row
                // starts with all its LEDs off and grey.
                if (!available) {
                    led->SetFalseColor(Qt::gray);
                    led->ChangeValue(false);
                }
            }
            if (!available) {
                for (QLabel* l : rowLabels)
                    l->setEnabled(false);
                // Only the row that opens a group knows its title. In kQN2 a greyed Label40 row
                // therefore leaves the LPT2 title as it is, since Label57 opens that group.
                if (group)
                    group->setEnabled(false);
            }
            // m_hint doubles as the mark that the hint exists, so it appears once, beside the
            // first output row.
            if (row.output && !m_hint) {
                m_hint = new QLabel(QStringLiteral("...auf Ausgang klicken"), panel);
                m_hint->setObjectName(QStringLiteral("Label22"));
                SetWidgetTag(m_hint, 40285);
                grid->addWidget(m_hint, line, kMaxRowLeds + 1);
            }
            // Looks for the fixed lamp after the row is laid out and puts its remark in column 9,
            // level with the LEDs.
            for (int i = 0; i < row.count; ++i)
                if (row.numbers[i] < 0) {
                    auto* fixed = new QLabel(QStringLiteral("Pin14 = 5V"), panel);
                    fixed->setObjectName(QStringLiteral("Label41"));
                    grid->addWidget(fixed, line + 1, kMaxRowLeds + 1);
                }
            // Moves on past both grid lines of the row, the pin numbers and the LEDs.
            line += 2;
        }
        // A greyed group's title goes grey with it.
        for (const RowDef& row : m_def.rows)
            if (row.group && !Holds(row.available))
                if (auto* g = findChild<QLabel*>(QString::fromLatin1(row.group)))
                    g->setEnabled(false);
        auto* status = new QLabel(QStringLiteral("Test läuft"), this);
        status->setObjectName(QString::fromLatin1(m_def.statusLabel));
        SetWidgetTag(status, 40286);
        status->setStyleSheet(QStringLiteral("background: red; font-weight: bold"));
        fertigbtn = new QPushButton(QStringLiteral("Fertig"), this);
        fertigbtn->setObjectName(QStringLiteral("fertigbtn"));
        SetWidgetTag(fertigbtn, 30039);
        // Enter also presses Fertig, because keyPressEvent hands that key on to QDialog.
        fertigbtn->setDefault(true);
        auto* bottom = new QHBoxLayout;
        bottom->addWidget(status);
        bottom->addStretch();
        bottom->addWidget(fertigbtn);
        outer->addLayout(bottom);
        // Does not close the window itself: it only reports the wish to finish, and the window
        // stays until EndModal is called.
        connect(fertigbtn, &QPushButton::clicked, this, [] {
            TheViews().MarkDialogClick();
            IoTestFinish();
        });
        setMinimumSize(442, m_def.height);
        PrepareForm(this);
        // Replaces the title set at the top only if there is a text, so a missing one does not
        // leave the window without a title. It comes after PrepareForm, so this text has the last
        // word.
        const QString caption = GetText(4, 284);
        if (!caption.isEmpty())
            setWindowTitle(caption);
    }

    // Returns only after EndModal, whose done(1) ends the loop that exec() runs.
    void ShowModal() override { exec(); }
    void EndModal() override { done(1); }
    // Outputs first, then inputs, each only when its entry changed.
    void Refresh() override
    {
        // Signals without an LED in this window have a null entry and are skipped; kZT, for
        // instance, fills outputs 0 to 7 only.
        for (int n = 0; n < kIoTestSignals; ++n)
            if (m_outputs[n] && TheSonder().io.outputs[n] != TheSonder().io.outputsShown[n]) {
                m_outputs[n]->ChangeValue(TheSonder().io.outputs[n] != 0);
                // Reports the value as painted. Without this the entry would go on counting as
                // changed and be painted again at every refresh.
                NoteIoTestOutputShown(n);
            }
        for (int n = 0; n < kIoTestSignals; ++n)
            if (m_inputs[n] && TheSonder().io.inputs[n] != TheSonder().io.inputsShown[n]) {
                m_inputs[n]->ChangeValue(TheSonder().io.inputs[n] != 0);
                NoteIoTestInputShown(n);
            }
    }

    QPushButton* fertigbtn = nullptr;

protected:
    // Esc is caught here because QDialog would answer it with reject() and end exec() while the
    // test is still running.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F1) {
            OpenFormHelp(m_def.tag);
            return;
        }
        if (event->key() == Qt::Key_Escape)
            return;  // only Fertig ends the test
        QDialog::keyPressEvent(event);
    }
    // Refuses closing by the system too, such as by a key combination, which needs no close box.
    // EndModal is not affected, as it goes through done().
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

private:
    // Refers to one of the constant tables above, which last as long as the program, so no copy is
    // needed.
    const VariantDef& m_def;
    // Indexed by signal number. The LEDs belong to the panel and are deleted with it; null means
    // no LED to refresh.
    TAutoLed* m_outputs[kIoTestSignals] = {};
    TAutoLed* m_inputs[kIoTestSignals] = {};
    QLabel* m_hint = nullptr;
};

} // namespace

// The caller owns the window and gets it built but not yet shown; it appears with ShowModal.
std::unique_ptr<SonderWindow> NewIoTestWindow(IoTestWindowKind kind)
{
    return std::make_unique<TSigTestWindow>(kind);
}
