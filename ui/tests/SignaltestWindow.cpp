// The signal-test window: thirty LED rows in three columns, the analog bar and
// Ende, drawn from the signal test's model. Clicks go back to the sequencer's
// setters; nothing here talks to the controller.
#include <QDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include "SonderWindows.h"
#include "components/AutoLed.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "sequences/special/SonderViews.h"
#include "ui/dialogs/FormTexts.h"

namespace {

// Rows per column: left 1..11, middle 12..22, right 23..30.
constexpr int kColumnStarts[] = {1, 12, 23};

// The constructor builds the rows from kSignalRowDefs, and Refresh() then redraws them from
// m_model.rows; both use the same index, so the two tables must keep the same order. Clicks and
// bar movements go out through the SignalTest functions, and their effect shows at the next
// Refresh(). The model is held by reference and must outlive the window.
class TSignaltestform : public QDialog, public SonderWindow {
public:
    explicit TSignaltestform(SignalTestModel& model) : m_model(model)
    {
        setObjectName(QStringLiteral("Signaltestform"));
        setWindowTitle(QStringLiteral("Signaltest"));
        SetWidgetTag(this, 50007);
        setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
        auto* grid = new QGridLayout(this);
        auto* title = new QLabel(this);
        title->setObjectName(QStringLiteral("Label1"));
        SetWidgetTag(title, 80000);
        grid->addWidget(title, 0, 0, 1, 6);
        // Rows count from 1 here, as SignalTestLedClick() gets them, while the definition table,
        // m_leds and m_labels count from 0; hence the row - 1.
        for (int row = 1; row <= kSignalRows; ++row) {
            const SignalRowDef& def = kSignalRowDefs[row - 1];
            const int column = row >= 23 ? 2 : row >= 12 ? 1 : 0;
            const int line = 1 + row - kColumnStarts[column];
            auto* led = new TAutoLed(this);
            led->setObjectName(QString::fromLatin1(def.led));
            led->ChangeBlink(false);
            // Beside its caption, however wide the window makes its cell.
            led->SetStandsRight(true);
            // The row is captured by value, because the loop variable is gone by the time of a
            // click.
            led->OnClick = [row](QObject*) { SignalTestLedClick(row); };
            auto* label = new QLabel(this);
            label->setObjectName(QString::fromLatin1(def.label));
            SetWidgetTag(label, def.tag);
            m_leds[row - 1] = led;
            m_labels[row - 1] = label;
            grid->addWidget(led, line, column * 2);
            grid->addWidget(label, line, column * 2 + 1);
        }
        Label28 = new QLabel(this);
        Label28->setObjectName(QStringLiteral("Label28"));
        SetWidgetTag(Label28, 80051);
        ScrollBar1 = new QScrollBar(Qt::Horizontal, this);
        ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
        ScrollBar1->setRange(0, 100);
        Label29 = new QLabel(this);
        Label29->setObjectName(QStringLiteral("Label29"));
        grid->addWidget(Label28, 10, 4);
        // Centred in its line: the bar keeps its own height, the lamps beside
        // it take the line's.
        grid->addWidget(ScrollBar1, 11, 4, Qt::AlignVCenter);
        grid->addWidget(Label29, 11, 5);
        // Passes on the operator's movements only: Refresh() moves the bar too, and without the
        // flag each redraw would come back as a new position.
        connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int position) {
            if (!m_refreshing)
                SignalTestScroll(position);
        });
        BitBtn1 = new QPushButton(QStringLiteral("Ende"), this);
        BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
        SetWidgetTag(BitBtn1, 30004);
        BitBtn1->setDefault(true);
        grid->addWidget(BitBtn1, 12, 0, 1, 6, Qt::AlignRight);
        connect(BitBtn1, &QPushButton::clicked, this, [this] {
            TheViews().MarkDialogClick();
            // Called before done(1), so the test is finished while the window is still in its
            // exec().
            SignalTestFinish();
            done(1);
        });
        setMinimumSize(464, 374);
        PrepareForm(this);
        Refresh();
    }

    void ShowModal() override { exec(); }
    void EndModal() override { done(1); }
    void Refresh() override
    {
        // Keeps setValue() further down from reporting the model's own position back through
        // SignalTestScroll().
        m_refreshing = true;
        for (int i = 0; i < kSignalRows; ++i) {
            const SignalRowState& s = m_model.rows[i];
            TAutoLed* led = m_leds[i];
            // Silver wins over the direction for the unlit colour: a silver output is grey when
            // off, a plain output blue, an input black. The lit colour looks at the direction
            // alone, green for an output and red for an input.
            const QColor off = s.silver ? QColor(192, 192, 192) : s.output ? QColor(Qt::blue) : QColor(Qt::black);
            const QColor on = s.output ? QColor(Qt::green) : QColor(Qt::red);
            // Colours and value are set only where they differ, so a refresh leaves unchanged
            // lamps untouched.
            if (led->FalseColor() != off)
                led->SetFalseColor(off);
            if (led->TrueColor() != on)
                led->SetTrueColor(on);
            if (led->Value() != s.on)
                led->ChangeValue(s.on);
            led->setVisible(s.visible);
            m_labels[i]->setVisible(s.visible);
            m_labels[i]->setEnabled(!s.silver);
            // Rows without a caption of their own keep the text they already have; the model's
            // caption field is not read for them.
            if (s.ownCaption)
                m_labels[i]->setText(s.caption);
        }
        // The casts give the list one element type, as a label and a scroll bar have no common
        // type to deduce.
        for (QWidget* w : {static_cast<QWidget*>(Label28), static_cast<QWidget*>(ScrollBar1),
                           static_cast<QWidget*>(Label29)}) {
            w->setVisible(m_model.analogVisible);
            w->setEnabled(m_model.analogEnabled);
        }
        // The bar holds 0 to 100, and setValue() pulls a position outside that range to the nearer
        // end.
        if (ScrollBar1->value() != m_model.position)
            ScrollBar1->setValue(m_model.position);
        Label29->setText(m_model.Label29);
        m_refreshing = false;
    }

    QLabel *Label28 = nullptr, *Label29 = nullptr;
    QScrollBar* ScrollBar1 = nullptr;
    QPushButton* BitBtn1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_F1)
            OpenFormHelp(kSignaltestHelpPage);
        else if (event->key() == Qt::Key_Escape)
            return;  // only Ende ends the test
        QDialog::keyPressEvent(event);
    }

private:
    SignalTestModel& m_model;
    // Both arrays are filled by the constructor before its Refresh(), which uses the entries
    // without a null check.
    TAutoLed* m_leds[kSignalRows] = {};
    QLabel* m_labels[kSignalRows] = {};
    bool m_refreshing = false;
};

} // namespace

std::unique_ptr<SonderWindow> NewSignaltestWindow(SignalTestModel& model)
{
    return std::make_unique<TSignaltestform>(model);
}
