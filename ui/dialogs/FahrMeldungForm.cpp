// The window of the motion and error message box, bound to its TFahrMeldung.
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "FormTexts.h"
#include "core/Texts.h"
#include "GuiOperatorSeam.h"
#include "OperatorForms.h"
#include "core/FahrMeldung.h"
#include "core/Startup.h"

namespace {

// Both Enter keys reach the box as this one code.
constexpr int KEY_ENTER = 13;

// The checked state is the lamp: red when checked, black when not.
void StyleLed(QPushButton* led)
{
    led->setStyleSheet(QStringLiteral(
        "QPushButton { background: black; border-radius: 6px; min-width: 12px; max-width: 12px;"
        " min-height: 12px; max-height: 12px; }"
        "QPushButton:checked { background: red; }"));
}

// Refresh uses this for the controls, so that the box decides what is shown and what can be used.
void Mirror(QWidget* control, const BoxPart& part)
{
    control->setVisible(part.isVisible());
    control->setEnabled(part.isEnabled());
}

// A view of the box: clicks and keys are passed to it, and Refresh copies its state back into the
// controls. What the controls show is only a copy, overwritten at the next Refresh. The box is
// held by reference and must outlive the window.
class TFahrMeldungForm : public QDialog {
public:
    explicit TFahrMeldungForm(TFahrMeldung& box) : m_box(box)
    {
        setObjectName(QStringLiteral("FahrMeldung"));
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
        SetWidgetTag(this, TFahrMeldung::kFormTag);
        auto* layout = new QVBoxLayout(this);
        m_label1 = new QLabel(this);
        m_label1->setObjectName(QStringLiteral("Label1"));
        SetWidgetTag(m_label1, TFahrMeldung::kHeadingTag);
        m_label2 = new QLabel(this);
        m_label2->setObjectName(QStringLiteral("Label2"));
        m_image = new QLabel(this);
        m_collet = new QPushButton(this);
        m_collet->setObjectName(QStringLiteral("spannzangebtn"));
        m_collet->setCheckable(true);
        m_collet->setToolTip(GetText(6, 474));
        m_manual = new QPushButton(this);
        m_manual->setObjectName(QStringLiteral("ManuellBtn"));
        m_manual->setToolTip(GetText(6, 472));
        m_manual->setStatusTip(GetText(6, 473));
        m_stop = new QPushButton(this);
        m_stop->setObjectName(QStringLiteral("BitBtn1"));
        m_stop->setDefault(true);
        m_ok = new QPushButton(this);
        m_ok->setObjectName(QStringLiteral("BitBtn2"));
        SetWidgetTag(m_ok, TFahrMeldung::kOkTag);  // "OK"; (3,1) is the Stop of the other windows
        m_progress = new QProgressBar(this);
        for (QLabel* label : {m_label1, m_label2}) {
            QFont bold = label->font();
            bold.setBold(true);
            label->setFont(bold);
            label->setAlignment(Qt::AlignCenter);
        }
        layout->addWidget(m_label1);
        layout->addWidget(m_label2);
        layout->addWidget(m_image);
        auto* ledRow = new QHBoxLayout;
        for (int i = 0; i < 5; ++i) {
            // The pin, not the position in the row, identifies an LED to the box; the object names
            // are built from it too.
            const int pin = TFahrMeldung::kLedPins[i];
            m_leds[i] = new QPushButton(this);
            m_leds[i]->setObjectName(QStringLiteral("AL%1").arg(pin));
            m_leds[i]->setCheckable(true);
            StyleLed(m_leds[i]);
            m_ledLabels[i] = new QLabel(this);
            m_ledLabels[i]->setObjectName(QStringLiteral("LAL%1").arg(pin));
            // The click itself toggles nothing: the box decides the new state.
            connect(m_leds[i], &QPushButton::clicked, this, [this, pin] {
                // Qt has already flipped the checkable button when this runs. If the box leaves
                // the LED unchecked, Refresh turns the button black again.
                m_box.Led(pin)->click();
                Refresh();
            });
            ledRow->addWidget(m_leds[i]);
            ledRow->addWidget(m_ledLabels[i]);
        }
        layout->addLayout(ledRow);
        auto* buttons = new QHBoxLayout;
        buttons->addWidget(m_collet);
        buttons->addWidget(m_manual);
        buttons->addWidget(m_stop);
        buttons->addWidget(m_ok);
        layout->addLayout(buttons);
        layout->addWidget(m_progress);
        auto* ackTimer = new QTimer(this);
        ackTimer->setInterval(100);
        // The window supplies the ticks: its own timer runs for as long as it lives, and the box's
        // routine is called only while the box's timer is active. Switching that one on or off
        // thus takes effect at the next tick, within about 100 ms.
        connect(ackTimer, &QTimer::timeout, this, [this] {
            if (m_box.Ms100Timer.isActive())
                m_box.Ms100TimerTimer();
        });
        ackTimer->start();
        // Stop and OK only pass the click on; neither closes the window here. What the box changes
        // is shown through its changed hook.
        connect(m_stop, &QPushButton::clicked, this, [this] { m_box.BitBtn1.click(); });
        connect(m_ok, &QPushButton::clicked, this, [this] { m_box.BitBtn2.click(); });
        connect(m_collet, &QPushButton::clicked, this, [this] {
            // As with the LEDs, Qt flips this checkable button first and Refresh then sets it to
            // the box's state.
            m_box.spannzangebtn.click();
            Refresh();
        });
        connect(m_manual, &QPushButton::clicked, this, [this] { m_box.ManuellBtn.click(); });
        setMinimumSize(442, 141);
        // Fills in the texts before the scaling below, which takes the form's least size from the
        // layout and so from these texts.
        Refresh();
        ShowTextIdHints(this);
        ScaleLaidOutFormWhenOn(this);
        // Hooked up last, when every control Refresh touches exists. The box has a single hook, so
        // a second window on the same box would take it over.
        m_box.changed = [this] { Refresh(); };
    }

    // The hook captures this window, so it is cleared before the window goes.
    ~TFahrMeldungForm() override { m_box.changed = nullptr; }

protected:
    void showEvent(QShowEvent* event) override
    {
        QDialog::showEvent(event);
        // Hidden from the event loop and not from inside the show event, so that showing is
        // finished first. With this window as context the call is dropped if the window is gone by
        // then.
        if (TheStartup().noMessageWindow)
            QTimer::singleShot(1, this, [this] { HideModalBox(this); });
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        // Kept from QDialog, which would close the window on Escape; the box is told instead.
        if (event->key() == Qt::Key_Escape) {
            m_box.EscapePressed();
            return;
        }
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            m_box.FormKeyDown(KEY_ENTER);
        // Enter comes here as well, after the box has seen it: QDialog then clicks the default
        // button if that is visible and enabled.
        QDialog::keyPressEvent(event);
    }

private:
    // Can run at any time without starting an action: setChecked does not emit clicked, the signal
    // the handlers are connected to.
    void Refresh()
    {
        setWindowTitle(m_box.title);
        m_label1->setText(m_box.Label1.text());
        Mirror(m_label1, m_box.Label1);
        m_label2->setText(m_box.Label2.text());
        Mirror(m_label2, m_box.Label2);
        Mirror(m_image, m_box.Image1);
        for (auto [button, part] : {std::pair{m_collet, &m_box.spannzangebtn},
                                    std::pair{m_manual, &m_box.ManuellBtn},
                                    std::pair{m_stop, &m_box.BitBtn1}, std::pair{m_ok, &m_box.BitBtn2}}) {
            button->setText(part->text());
            // Has an effect only on the collet button, the one of the four that is checkable.
            button->setChecked(part->isChecked());
            Mirror(button, *part);
        }
        // The range goes first, because QProgressBar ignores a value outside it: with 0 to 100
        // still set, a value of 300 meant for 0 to 500 would be lost.
        m_progress->setRange(m_box.ProgressBar1.minimum(), m_box.ProgressBar1.maximum());
        m_progress->setValue(m_box.ProgressBar1.value());
        Mirror(m_progress, m_box.ProgressBar1);
        for (int i = 0; i < 5; ++i) {
            const BoxPart* led = m_box.Led(TFahrMeldung::kLedPins[i]);
            m_leds[i]->setChecked(led->isChecked());
            Mirror(m_leds[i], *led);
            m_ledLabels[i]->setText(led->text());
            // The LED shows no caption: the label beside it names its pin.
            m_leds[i]->setAccessibleName(led->text());
            m_ledLabels[i]->setVisible(led->isVisible());
        }
    }

    TFahrMeldung& m_box;
    QLabel* m_label1;
    QLabel* m_label2;
    QLabel* m_image;
    QPushButton* m_collet;
    QPushButton* m_manual;
    QPushButton* m_stop;
    QPushButton* m_ok;
    QProgressBar* m_progress;
    // Entry i here and in m_ledLabels belongs to kLedPins[i].
    QPushButton* m_leds[5];
    QLabel* m_ledLabels[5];
};

} // namespace

// Created without a parent, so the caller owns the window.
QDialog* NewFahrMeldungForm(TFahrMeldung& box) { return new TFahrMeldungForm(box); }
