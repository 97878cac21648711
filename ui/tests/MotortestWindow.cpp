// The motor-test window: axis, speed, ramp, travel, pause and the starting
// direction, with Fahren, Pause, Stop and Ende, drawn from the motor test's
// model; the edits go back into the model, the buttons to the setters.
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "SonderWindows.h"
#include "components/VarEdit.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "sequences/special/SonderViews.h"
#include "ui/dialogs/FormTexts.h"

namespace {

// Data runs both ways through m_model: Refresh() copies the model into the widgets, while the axis
// box and the direction buttons write a change back at once. The four number fields are different:
// their contents reach the model in TakeEdits(), when Fahren is clicked. The class keeps a
// reference, so the model must outlive the window.
class TMotortestform : public QDialog, public SonderWindow {
public:
    explicit TMotortestform(MotorTestModel& model) : m_model(model)
    {
        setObjectName(QStringLiteral("Motortestform"));
        setWindowTitle(QStringLiteral("Motortest"));
        SetWidgetTag(this, 50008);
        // CustomizeWindowHint drops the default title bar buttons and WindowTitleHint brings back
        // the title alone, so the window has no close button that would go round MotorTestStop().
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        auto* grid = new QGridLayout(this);
        grid->addWidget(MakeLabel("Label1", 80012), 0, 0, 1, 4);

        achse = new QComboBox(this);
        achse->setObjectName(QStringLiteral("achse"));
        achse->setEditable(false);
        // The position in this list is the value kept in m_model.achse: X is 0, Y 1, Z 2, XY 3,
        // and the optional "4" is 4. A new item therefore belongs at the end.
        for (const char* item : {"X", "Y", "Z", "XY"})
            achse->addItem(QString::fromLatin1(item));
        if (m_model.fourthAxis)
            achse->addItem(QStringLiteral("4"));
        grid->addWidget(MakeLabel("Label2", 80013), 1, 0);
        grid->addWidget(achse, 1, 1);
        // Connected after the items are in, because the first addItem() on an empty box already
        // moves the current index to 0 and would overwrite the model's axis.
        connect(achse, &QComboBox::currentIndexChanged, this, [this](int i) {
            if (!m_refreshing)
                m_model.achse = i;
        });

        ges = MakeEdit("ges", typReal, 4, 2);
        rampe = MakeEdit("rampe", typInteger, 4, 0);
        weg = MakeEdit("weg", typReal, 4, 2);
        pause = MakeEdit("pause", typInteger, 4, 0);
        int row = 2;
        // The first entry spells out std::tuple so that the list's element type can be deduced;
        // the others convert to it. The fields land on grid rows 2 to 5, which leaves row at 6 for
        // the direction buttons.
        for (auto [label, tag, edit] : {std::tuple{"Label3", 80014, ges}, {"Label4", 80015, rampe},
                                        {"Label5", 80016, weg}, {"Label6", 80017, pause}}) {
            grid->addWidget(MakeLabel(label, tag), row, 0);
            grid->addWidget(edit, row++, 1);
        }
        rbpos = new QRadioButton(QStringLiteral("pos"), this);
        rbpos->setObjectName(QStringLiteral("rbpos"));
        rbneg = new QRadioButton(QStringLiteral("neg"), this);
        rbneg->setObjectName(QStringLiteral("rbneg"));
        grid->addWidget(MakeLabel("Label7", 80059), row, 0);
        grid->addWidget(rbpos, row, 1);
        grid->addWidget(rbneg, row++, 2);
        // One connection serves both buttons: they share a parent and are exclusive, so checking
        // rbpos unchecks rbneg and arrives here with on = false.
        connect(rbneg, &QRadioButton::toggled, this, [this](bool on) {
            if (!m_refreshing)
                m_model.rbneg = on;
        });

        FahrBtn = MakeButton("FahrBtn", 30006, "Fahren");
        HaltBtn = MakeButton("HaltBtn", 30047, "Pause");
        StopBtn = MakeButton("StopBtn", 30001, "Stop");
        EndeBtn = MakeButton("EndeBtn", 30004, "Ende");
        EndeBtn->setDefault(true);
        // A window larger than the design keeps the fields under the title
        // and the buttons at their own width: the room left goes to an empty
        // line above the buttons and to the right of the fields.
        grid->setRowStretch(row++, 1);
        grid->setColumnStretch(3, 1);
        auto* buttons = new QHBoxLayout;
        for (QPushButton* b : {FahrBtn, HaltBtn, StopBtn, EndeBtn})
            buttons->addWidget(b);
        buttons->addStretch(1);
        grid->addLayout(buttons, row, 0, 1, 4);
        connect(FahrBtn, &QPushButton::clicked, this, [this] {
            Clicked();
            // The typed values must be in the model before MotorTestStart() runs, since the number
            // fields have no change handler of their own.
            TakeEdits();
            MotorTestStart();
        });
        connect(HaltBtn, &QPushButton::clicked, this, [this] {
            Clicked();
            MotorTestHalt();
        });
        connect(StopBtn, &QPushButton::clicked, this, [this] {
            Clicked();
            MotorTestBreak();
        });
        connect(EndeBtn, &QPushButton::clicked, this, [this] {
            Clicked();
            // The test is told to stop first; done(1) then ends the exec() that ShowModal() is
            // waiting in.
            MotorTestStop();
            done(1);
        });
        setMinimumSize(392, 293);
        PrepareForm(this);
        SetFormFontName(this, QStringLiteral("Arial"));
        // Comes last because Refresh() uses the widget pointers without a null check, so each of
        // them has to be built by now.
        Refresh();
    }

    // Blocks in the dialog's own event loop until done() is called, either by Ende or from outside
    // through EndModal().
    void ShowModal() override { exec(); }
    void EndModal() override { done(1); }
    void Refresh() override
    {
        // The setters below emit the same signals as a click by the operator. While this flag is
        // set, the handlers leave the model alone, so drawing it cannot change it.
        m_refreshing = true;
        // An index the box doesn't have shows as no selection: without a fourth axis count() is 4,
        // so an achse of 4 becomes -1 here, while 3 still selects XY.
        achse->setCurrentIndex(m_model.achse < achse->count() ? m_model.achse : -1);
        achse->setEnabled(m_model.axisEnabled);
        // While the test is idle, the number fields are filled just once, at the first drawing.
        // Later refreshes would otherwise wipe out what the operator has typed but not yet
        // started. While busy, the fields follow the model again.
        if (!m_shownOnce || m_model.busy) {
            ges->SetInitialWert(m_model.ges);
            rampe->SetInitialWert(m_model.rampe);
            weg->SetInitialWert(m_model.weg);
            pause->SetInitialWert(m_model.pause);
            m_shownOnce = true;
        }
        (m_model.rbneg ? rbneg : rbpos)->setChecked(true);
        FahrBtn->setEnabled(m_model.fahrEnabled);
        EndeBtn->setEnabled(m_model.endeEnabled);
        StopBtn->setEnabled(m_model.stopEnabled);
        HaltBtn->setEnabled(m_model.haltEnabled);
        if (m_model.busy)
            setCursor(Qt::WaitCursor);
        else
            unsetCursor();
        m_refreshing = false;
    }

    QComboBox* achse = nullptr;
    TVarEdit *ges = nullptr, *rampe = nullptr, *weg = nullptr, *pause = nullptr;
    QRadioButton *rbpos = nullptr, *rbneg = nullptr;
    QPushButton *FahrBtn = nullptr, *HaltBtn = nullptr, *StopBtn = nullptr, *EndeBtn = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F1)
            OpenFormHelp(kMotortestHelpPage);
        else if (event->key() == Qt::Key_Escape)
            return;  // only Ende ends the test
        QDialog::keyPressEvent(event);
    }

private:
    static void Clicked() { TheViews().MarkDialogClick(); }
    void TakeEdits()
    {
        m_model.ges = ges->GetErgebnis().toDouble();
        m_model.rampe = rampe->GetErgebnis().toInt();
        m_model.weg = weg->GetErgebnis().toDouble();
        m_model.pause = pause->GetErgebnis().toInt();
        m_model.achse = achse->currentIndex();
        m_model.rbneg = rbneg->isChecked();
    }
    QLabel* MakeLabel(const char* name, int tag)
    {
        auto* label = new QLabel(this);
        label->setObjectName(QString::fromLatin1(name));
        SetWidgetTag(label, tag);
        return label;
    }
    TVarEdit* MakeEdit(const char* name, TEditTyp typ, int before, int after)
    {
        auto* edit = new TVarEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->SetTyp(typ);
        edit->SetVorKommaStellen(before);
        edit->SetNachKommaStellen(after);
        return edit;
    }
    QPushButton* MakeButton(const char* name, int tag, const char* text)
    {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QString::fromLatin1(name));
        SetWidgetTag(b, tag);
        return b;
    }

    MotorTestModel& m_model;
    bool m_refreshing = false;
    // Set by the first Refresh(), which the constructor calls; from then on idle refreshes spare
    // the number fields.
    bool m_shownOnce = false;
};

} // namespace

std::unique_ptr<SonderWindow> NewMotortestWindow(MotorTestModel& model)
{
    return std::make_unique<TMotortestform>(model);
}
