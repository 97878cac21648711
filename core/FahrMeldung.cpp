#include "FahrMeldung.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "CommandRequest.h"
#include "CoreServices.h"
#include "FormTexts.h"
#include "ModeRegistry.h"
#include "ParamTable.h"
#include "ProgramMode.h"
#include "Registry.h"
#include "RemoteControl.h"
#include "Startup.h"

TFahrMeldung* g_ErrorBox = nullptr;
TFahrMeldung* FahrMeldung = nullptr;
TFahrMeldung* RefFahrMeldung = nullptr;
bool g_MessageBoxOpen = false;

namespace {

constexpr int KEY_ENTER = 13, KEY_ESC = 27;
constexpr int kKeypadEnterSlot = 24;

// Stop and Escape stop the current mode by its record.
void StopByMode(bool byEscape) { StopCurrentMode(byEscape ? StopCause::Escape : StopCause::StopButton); }

void StyleLed(QPushButton* led)
{
    led->setStyleSheet(QStringLiteral(
        "QPushButton { background: black; border-radius: 6px; min-width: 12px; max-width: 12px;"
        " min-height: 12px; max-height: 12px; }"
        "QPushButton:checked { background: red; }"));
}

} // namespace

TFahrMeldung::TFahrMeldung(QWidget* owner) : QDialog(owner)
{
    g_MessageBoxOpen = true;
    setWindowTitle(QStringLiteral("Meldung"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    SetWidgetTag(this, 50004);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(QStringLiteral("Referenzfahrt läuft..."), this);
    SetWidgetTag(Label1, 60000);
    Label2 = new QLabel(this);
    Image1 = new QLabel(this);
    Image1->hide();
    spannzangebtn = new QPushButton(this);
    spannzangebtn->setCheckable(true);
    spannzangebtn->setToolTip(QStringLiteral("Spannzange auf/zu"));
    spannzangebtn->hide();
    ManuellBtn = new QPushButton(this);
    ManuellBtn->setToolTip(QStringLiteral("Manuell fahren (F5)"));
    ManuellBtn->setStatusTip(QStringLiteral(
        "Aktiviert die Funktion Manuell Fahren zur direkten Ansteuerung der Maschine"));
    ManuellBtn->hide();
    BitBtn1 = new QPushButton(QStringLiteral("Stop"), this);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("OK"), this);
    SetWidgetTag(BitBtn2, 30000);  // "OK"; (3,1) is the Stop of the other windows
    BitBtn2->hide();
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->hide();
    for (QLabel* label : {Label1, Label2}) {
        QFont bold = label->font();
        bold.setBold(true);
        label->setFont(bold);
        label->setAlignment(Qt::AlignCenter);
    }
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(Image1);
    auto* ledRow = new QHBoxLayout;
    for (int i = 0; i < 5; ++i) {
        const int pin = kLedPins[i];
        m_leds[i] = new QPushButton(this);
        m_leds[i]->setObjectName(QStringLiteral("AL%1").arg(pin));
        m_leds[i]->setCheckable(true);
        StyleLed(m_leds[i]);
        m_ledLabels[i] = new QLabel(QStringLiteral("Pin%1").arg(pin), this);
        m_leds[i]->hide();
        m_ledLabels[i]->hide();
        // The click itself toggles nothing: AL10Click decides the new state.
        connect(m_leds[i], &QPushButton::clicked, this, [this, i, pin] {
            m_leds[i]->setChecked(!m_leds[i]->isChecked());
            AL10Click(pin);
        });
        ledRow->addWidget(m_leds[i]);
        ledRow->addWidget(m_ledLabels[i]);
    }
    layout->addLayout(ledRow);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(spannzangebtn);
    buttons->addWidget(ManuellBtn);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn2);
    layout->addLayout(buttons);
    layout->addWidget(ProgressBar1);
    Ms100Timer = new QTimer(this);
    Ms100Timer->setInterval(100);
    connect(Ms100Timer, &QTimer::timeout, this, [this] { Ms100TimerTimer(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] {
        StopButtonClick();
        if (m_request.open)
            Operator().Close(m_request, OPERATOR_CANCEL);
    });
    connect(BitBtn2, &QPushButton::clicked, this, [this] {
        CallService(g_Services.MarkDialogClick);
        if (m_request.open)
            Operator().Close(m_request, OPERATOR_OK);
        else
            done(OPERATOR_OK);
    });
    connect(spannzangebtn, &QPushButton::clicked, this, [this] { spannzangebtnClick(); });
    connect(ManuellBtn, &QPushButton::clicked, this, [this] { ManuellBtnClick(); });
    setMinimumSize(442, 141);
    LoadTexte(this);
    ShowTextIdHints(this);
}

TFahrMeldung::~TFahrMeldung()
{
    if (g_ErrorBox == this)
        g_ErrorBox = nullptr;
    g_MessageBoxOpen = false;
}

QPushButton* TFahrMeldung::Led(int pin) const
{
    for (int i = 0; i < 5; ++i)
        if (kLedPins[i] == pin)
            return m_leds[i];
    return nullptr;
}

QLabel* TFahrMeldung::LedLabel(int pin) const
{
    for (int i = 0; i < 5; ++i)
        if (kLedPins[i] == pin)
            return m_ledLabels[i];
    return nullptr;
}

void TFahrMeldung::ShowLeds(bool show)
{
    for (int i = 0; i < 5; ++i) {
        const bool on = g_Services.SimInputPin && g_Services.SimInputPin(kLedPins[i]);
        m_leds[i]->setChecked(on);
        m_leds[i]->setVisible(show);
        m_ledLabels[i]->setVisible(show);
    }
}

int TFahrMeldung::ShowModal()
{
    m_request = OperatorRequest();
    m_request.kind = kind;
    m_request.number = number;
    m_request.argument = argument;
    m_request.title = windowTitle();
    m_request.heading = Label1->text();
    m_request.text = Label2->text();
    m_request.buttons = {{OPERATOR_CANCEL, BitBtn1->text(), !BitBtn1->isHidden()},
                         {OPERATOR_OK, BitBtn2->text(), !BitBtn2->isHidden()}};
    m_request.escapeResult = BitBtn1->isHidden() ? OPERATOR_NONE : OPERATOR_CANCEL;
    m_request.form = this;
    return AskOperator(m_request);
}

void TFahrMeldung::SetModalResult(int result) { Operator().Close(m_request, result); }

void TFahrMeldung::StopButtonClick() { StopByMode(false); }

void TFahrMeldung::FormKeyDown(int key)
{
    const bool keypadEnter = Param(P_USBKEYPAD) == 3 && key == KEY_ENTER;
    if (key == KEY_ESC || keypadEnter)
        StopByMode(true);
}

void TFahrMeldung::spannzangebtnClick()
{
    RequestControllerCommand(CMD_COLLET);
}

void TFahrMeldung::ManuellBtnClick() { Zustand(ZUSTAND_PUSH, MODE_MANUAL); }

void TFahrMeldung::AL10Click(int pin)
{
    QPushButton* led = Led(pin);
    if (!led)
        return;
    // Toggle the LED; the simulated pin and the engine panel follow it.
    const bool on = !led->isChecked();
    led->setChecked(on);
    CallService(g_Services.SetSimInputPin, pin, on);
}

void TFahrMeldung::Ms100TimerTimer()
{
    if (Param(P_REGCONTROL) == 0)
        return;
    int32_t ack = 0;
    if (RegistryRead(REG_ERROR_QUIT, &ack) && ack > 0) {
        Ms100Timer->stop();
        RegistryWrite(REG_ERROR_QUIT, 0);
        CloseErrorBox();
    }
}

void TFahrMeldung::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (g_NoMessageWindow)
        QTimer::singleShot(1, this, [this] { HideModalBox(this); });
}

void TFahrMeldung::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        FormKeyDown(KEY_ESC);
        if (!BitBtn1->isHidden() && m_request.open)
            Operator().Close(m_request, OPERATOR_CANCEL);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        FormKeyDown(KEY_ENTER);
    QDialog::keyPressEvent(event);
}
