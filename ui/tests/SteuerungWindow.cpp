// The controller status window: draws the status model of program mode 8 and
// passes the counter edits and the controller-number double-click back.
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>

#include "SonderWindows.h"
#include "components/VarEdit.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "sequences/special/SonderViews.h"
#include "ui/dialogs/FormTexts.h"

namespace {

// The counter rows in the window's order: caption control and tag, the total
// and session controls, and the counter (900 + n) they show.
struct CounterRow {
    const char* caption;
    int tag;
    const char* total;
    const char* session;
    // Index into the model's total and session arrays, not the row's place in the window: the
    // first row shows counter 1 and the second counter 0.
    int counter;
};
// Each counter below kOperatingCounters needs exactly one row here. Refresh() walks the counters
// by number, and one without a row would leave a null label in m_totals and m_sessions.
constexpr CounterRow kCounterRows[] = {
    {"Label24", 80028, "lbmzg", "lbmz", 1}, {"Label25", 80061, "lbwzg", "lbwz", 0},
    {"Label26", 80029, "lbszg", "lbsz", 2}, {"Label29", 80062, "lbkzg", "lbkz", 3},
    {"Label30", 80063, "lbdzg", "lbdz", 4}, {"Label31", 80064, "lbssg", "lbss", 5},
    {"Label32", 80065, "lbksg", "lbks", 6}, {"Label33", 80066, "lbdsg", "lbds", 7},
};

// The value rows: caption control and tag, the value control, the model's
// field, and whether the layout shows the row.
struct ValueRow {
    const char* caption;
    int tag;
    const char* value;
    // A pointer to member, so that Refresh() can read the text of any row with one expression
    // instead of a branch for each label.
    QString StatusWindowModel::*field;
    bool visible;
};
// The order matters beyond the layout: m_values has one label for each entry in the same order,
// and the constructor picks the controller number's label by its index 2. Rows with visible =
// false are still built and filled, which keeps the indexes in step.
const ValueRow kValueRows[] = {
    {"Label3", 80018, "Label6", &StatusWindowModel::Label6, true},
    {"Label4", 80019, "Label7", &StatusWindowModel::Label7, true},
    {"Label5", 80022, "Label8", &StatusWindowModel::Label8, true},
    {"Label15", 80020, "Label17", &StatusWindowModel::Label17, true},
    {"Label16", 80021, "Label18", &StatusWindowModel::Label18, true},
    {"Label21", 80033, "Label22", &StatusWindowModel::Label22, true},
    {"Label2", 80028, "Label1", &StatusWindowModel::Label1, false},
    {"Label9", 80029, "Label12", &StatusWindowModel::Label12, false},
    {"Label10", 80030, "Label13", &StatusWindowModel::Label13, false},
    {"Label19", 80031, "Label20", &StatusWindowModel::Label20, false},
};

// A label that reports double-clicks.
class ClickLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Left empty for labels that don't react; the event handler tests it before the call, so a
    // double-click there does nothing.
    std::function<void()> doubleClicked;

protected:
    void mouseDoubleClickEvent(QMouseEvent*) override
    {
        if (doubleClicked)
            doubleClicked();
    }
};

// Two tables drive the window: the constructor makes the labels from them, and Refresh() fills the
// same labels from m_model. Double-clicks and the edit buttons go out through the Status
// functions; the model's editing flag decides whether the counter editors show. The model is held
// by reference and must outlive the window.
class TSteuerung : public QDialog, public SonderWindow {
public:
    explicit TSteuerung(StatusWindowModel& model) : m_model(model)
    {
        setObjectName(QStringLiteral("Steuerung"));
        setWindowTitle(QStringLiteral("Statusinformationen"));
        SetWidgetTag(this, 50006);
        auto* grid = new QGridLayout(this);
        int row = 0;
        for (const ValueRow& v : kValueRows) {
            auto* caption = MakeLabel(v.caption, v.tag);
            auto* value = new ClickLabel(this);
            value->setObjectName(QString::fromLatin1(v.value));
            m_values.push_back(value);
            caption->setVisible(v.visible);
            value->setVisible(v.visible);
            grid->addWidget(caption, row, 0);
            grid->addWidget(value, row, 1, 1, 2);
            ++row;
        }
        // Index 2 is the kValueRows entry with Label8. An entry put in before it would move the
        // restart to another label.
        m_values[2]->doubleClicked = [] { StatusRestartController(); };

        grid->addWidget(MakeLabel("Label27", 80067), row, 1);
        grid->addWidget(MakeLabel("Label28", 80068), row, 2);
        ++row;
        for (const CounterRow& c : kCounterRows) {
            grid->addWidget(MakeLabel(c.caption, c.tag), row, 0);
            auto* total = new ClickLabel(this);
            total->setObjectName(QString::fromLatin1(c.total));
            // The lambda keeps its own copy of the number, and the labels are filed under it: the
            // first row, lbmzg, goes to m_totals[1] and begins an edit of counter 1.
            const int n = c.counter;
            total->doubleClicked = [n] { StatusBeginCounterEdit(n); };
            auto* session = new QLabel(this);
            session->setObjectName(QString::fromLatin1(c.session));
            m_totals[n] = total;
            m_sessions[n] = session;
            grid->addWidget(total, row, 1);
            grid->addWidget(session, row, 2);
            ++row;
        }

        auto* editors = new QHBoxLayout;
        // The list holds the addresses of the member pointers, so the loop can create each editor
        // and store it in its member. Hours, minutes and seconds get the same settings: whole
        // numbers of up to five places.
        for (auto [edit, name] : {std::pair{&editHour, "editHour"}, {&editMin, "editMin"}, {&editSec, "editSec"}}) {
            *edit = new TVarEdit(this);
            (*edit)->setObjectName(QString::fromLatin1(name));
            (*edit)->SetTyp(typInteger);
            (*edit)->SetVorKommaStellen(5);
            (*edit)->SetNachKommaStellen(0);
            (*edit)->SetOpensInputForm(false);
            editors->addWidget(*edit);
        }
        EditYes = new QPushButton(QStringLiteral("OK"), this);
        EditYes->setObjectName(QStringLiteral("EditYes"));
        EditNo = new QPushButton(QStringLiteral("X"), this);
        EditNo->setObjectName(QStringLiteral("EditNo"));
        editors->addWidget(EditYes);
        editors->addWidget(EditNo);
        grid->addLayout(editors, row++, 0, 1, 3);
        // The fields are read at the click and passed on as numbers; the window itself neither
        // checks nor stores the new counter value.
        connect(EditYes, &QPushButton::clicked, this, [this] {
            StatusCounterEditYes(Number(editHour), Number(editMin), Number(editSec));
        });
        connect(EditNo, &QPushButton::clicked, this, [] { StatusCounterEditNo(); });

        BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
        BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
        SetWidgetTag(BitBtn1, 30000);
        BitBtn1->setDefault(true);
        grid->addWidget(BitBtn1, row, 0, 1, 3, Qt::AlignCenter);
        connect(BitBtn1, &QPushButton::clicked, this, [this] {
            TheViews().MarkDialogClick();
            done(1);
        });
        setMinimumSize(331, 281);
        PrepareForm(this);
        // Needs the labels and editors in place, since it uses their pointers unchecked; it also
        // hides the editors if no edit is running.
        Refresh();
    }

    void ShowModal() override { exec(); }
    void EndModal() override { done(1); }
    void Refresh() override
    {
        // The row index is valid for both m_values and kValueRows, because the constructor added
        // one label for each entry.
        for (std::size_t i = 0; i < std::size(kValueRows); ++i)
            m_values[i]->setText(m_model.*kValueRows[i].field);
        for (int n = 0; n < kOperatingCounters; ++n) {
            m_totals[n]->setText(m_model.total[n]);
            m_sessions[n]->setText(m_model.session[n]);
        }
        for (QWidget* w : {static_cast<QWidget*>(editHour), static_cast<QWidget*>(editMin),
                           static_cast<QWidget*>(editSec), static_cast<QWidget*>(EditYes),
                           static_cast<QWidget*>(EditNo)})
            w->setVisible(m_model.editing);
        // The model's texts go into the editors only while an edit runs; otherwise the editors are
        // hidden and keep their old contents.
        if (m_model.editing) {
            editHour->setText(m_model.editHour);
            editMin->setText(m_model.editMin);
            editSec->setText(m_model.editSec);
        }
    }

    TVarEdit *editHour = nullptr, *editMin = nullptr, *editSec = nullptr;
    QPushButton *EditYes = nullptr, *EditNo = nullptr, *BitBtn1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The editors hand F1 on to here as well.
        if (event->key() == Qt::Key_F1)
            OpenFormHelp(kSteuerungHelpPage);
        // Escape is not held back here, unlike in the motor and signal test windows: QDialog
        // rejects, and the window closes.
        QDialog::keyPressEvent(event);
    }

private:
    QLabel* MakeLabel(const char* name, int tag)
    {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        SetWidgetTag(label, tag);
        return label;
    }
    // The editor's number, read through its mask ("___45" is 45); an emptied
    // editor reads as 0.
    static int64_t Number(TVarEdit* edit)
    {
        if (edit->text().trimmed().isEmpty())
            return 0;
        // Text that is no whole number gives 0 from toLongLong(), and a negative value is raised
        // to 0, so the result is never below 0: "-3" gives 0, "45" gives 45.
        const qlonglong v = edit->GetErgebnis().toLongLong();
        return v > 0 ? v : 0;
    }

    StatusWindowModel& m_model;
    // Parallel to kValueRows, whereas m_totals and m_sessions are indexed by counter number. The
    // labels belong to the dialog as their Qt parent; these are plain pointers.
    std::vector<ClickLabel*> m_values;
    ClickLabel* m_totals[kOperatingCounters] = {};
    QLabel* m_sessions[kOperatingCounters] = {};
};

} // namespace

std::unique_ptr<SonderWindow> NewSteuerungWindow(StatusWindowModel& model)
{
    return std::make_unique<TSteuerung>(model);
}
