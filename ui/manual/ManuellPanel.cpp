#include "ManuellPanel.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ManualMode.h"
#include "core/ControllerFlags.h"

QWidget* ManuellPanel = nullptr;

TManuellPanel::TManuellPanel(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ManuellPanel"));
    auto* grid = new QGridLayout;
    QLabel* abs[4] = {&AbsPosX, &AbsPosY, &AbsPosZ, &AbsPos4};
    QLabel* rel[4] = {&RelPosX, &RelPosY, &RelPosZ, &RelPos4};
    static const char* const kAbs[4] = {"AbsPosX", "AbsPosY", "AbsPosZ", "AbsPos4"};
    static const char* const kRel[4] = {"RelPosX", "RelPosY", "RelPosZ", "RelPos4"};
    static const char* const kAxes[4] = {"X", "Y", "Z", "U"};
    for (int axis = 0; axis < 4; ++axis) {
        abs[axis]->setObjectName(QString::fromLatin1(kAbs[axis]));
        rel[axis]->setObjectName(QString::fromLatin1(kRel[axis]));
        auto* name = axis == 3 ? &lManuellAchsbezeichnungAchse4 : new QLabel;
        name->setText(QString::fromLatin1(kAxes[axis]));
        grid->addWidget(name, axis, 0);
        grid->addWidget(abs[axis], axis, 1);
        grid->addWidget(rel[axis], axis, 2);
    }
    lManuellAchsbezeichnungAchse4.setObjectName(QStringLiteral("lManuellAchsbezeichnungAchse4"));

    // Design captions of the direction labels; SetXyCaptions turns them.
    struct Jog {
        QLabel* label;
        const char* name;
        const char* caption;
        QPushButton* button;
        const char* buttonName;
        int axis, positive;
    };
    const Jog jogs[] = {
        {&Label1, "Label1", "X-", &BtnXMinus, "BtnXMinus", 0, 0},
        {&Label2, "Label2", "X+", &BtnXPlus, "BtnXPlus", 0, 1},
        {&Label3, "Label3", "Y+", &BtnYPlus, "BtnYPlus", 1, 1},
        {&Label4, "Label4", "Y-", &BtnYMinus, "BtnYMinus", 1, 0},
        {&Label5, "Label5", "Z+", &BtnZPlus, "BtnZPlus", 2, 1},
        {&Label6, "Label6", "Z-", &BtnZMinus, "BtnZMinus", 2, 0},
        {&lManuellAchsbezeichnungPlusAchse4, "lManuellAchsbezeichnungPlusAchse4", "U+", &Btn4PlusSlow,
         "Btn4PlusSlow", 3, 1},
        {&lManuellAchsbezeichnungMinusAchse4, "lManuellAchsbezeichnungMinusAchse4", "U-", &Btn4MinusSlow,
         "Btn4MinusSlow", 3, 0},
    };
    auto* jogRow = new QGridLayout;
    int column = 0;
    for (const Jog& j : jogs) {
        j.label->setObjectName(QString::fromLatin1(j.name));
        j.label->setText(QString::fromLatin1(j.caption));
        j.button->setObjectName(QString::fromLatin1(j.buttonName));
        j.button->setFocusPolicy(Qt::StrongFocus);
        jogRow->addWidget(j.label, 0, column);
        jogRow->addWidget(j.button, 1, column);
        JogButton(*j.button, j.axis, j.positive);
        ++column;
    }

    RasterBox.setObjectName(QStringLiteral("RasterBox"));
    for (const char* item : {"--", "0.01", "0.1", "1", "10", "100", "0.01\"", "0.1\"", "1\"", "10\""})
        RasterBox.addItem(QString::fromUtf8(item));
    connect(&RasterBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        stepItem = index;
        SetStepIndex(index < 0 ? 0 : index);
    });
    cbEndlosReset.setObjectName(QStringLiteral("cbEndlosReset"));
    cbUseMessgeraet.setObjectName(QStringLiteral("cbUseMessgeraet"));
    connect(&cbUseMessgeraet, &QCheckBox::toggled, this, [this](bool on) { useMeasuringDevice = on; });
    SpindelSignal.setObjectName(QStringLiteral("SpindelSignal"));
    KuehlerSignal.setObjectName(QStringLiteral("KuehlerSignal"));
    connect(&SpindelSignal, &QCheckBox::clicked, this, [this] { SpindelSignalClick(); });
    connect(&KuehlerSignal, &QCheckBox::clicked, this, [this] { KuehlerSignalClick(); });
    BitBtn1.setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1.setText(QStringLiteral("OK"));
    connect(&BitBtn1, &QPushButton::clicked, this, [] { LeaveManual(); });

    Timer1.setObjectName(QStringLiteral("Timer1"));
    Timer1.setInterval(50);
    connect(&Timer1, &QTimer::timeout, this, [this] {
        Timer1.stop();
        RunManualPanelModal();
    });

    auto* options = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{&RasterBox, &cbEndlosReset, &cbUseMessgeraet, &SpindelSignal,
                                                      &KuehlerSignal, &BitBtn1})
        options->addWidget(w);
    auto* column1 = new QVBoxLayout(this);
    column1->addLayout(grid);
    column1->addLayout(jogRow);
    column1->addLayout(options);
}

void TManuellPanel::JogButton(QPushButton& button, int axis, int positive)
{
    connect(&button, &QPushButton::pressed, this, [this, &button, axis, positive] {
        m_HeldJogControl = &button;
        JogSlow(axis, positive);
    });
    connect(&button, &QPushButton::released, this, [this] {
        m_HeldJogControl = nullptr;
        StopMan();
    });
}

// The boxes follow the outputs: a click switches the output to the box's state.
void TManuellPanel::SpindelSignalClick()
{
    spindleBoxChecked = SpindelSignal.isChecked();
    if (spindleBoxChecked != g_SpindleOn)
        ToggleOutput(1);
}

void TManuellPanel::KuehlerSignalClick()
{
    coolantBoxChecked = KuehlerSignal.isChecked();
    if (coolantBoxChecked != g_CoolantOn)
        ToggleOutput(2);
}

void TManuellPanel::DisableFunctionButtons()
{
    for (QWidget* w : std::initializer_list<QWidget*>{&RasterBox, &SpindelSignal, &KuehlerSignal, &BitBtn1,
                                                      &cbEndlosReset, &cbUseMessgeraet})
        w->setEnabled(false);
}

void TManuellPanel::EnableFunctionButtons(const ManualOptionalButtons&)
{
    for (QWidget* w : std::initializer_list<QWidget*>{&RasterBox, &SpindelSignal, &KuehlerSignal, &BitBtn1,
                                                      &cbEndlosReset, &cbUseMessgeraet})
        w->setEnabled(true);
}

void TManuellPanel::SetEndButtonEnabled(bool enabled) { BitBtn1.setEnabled(enabled); }
bool TManuellPanel::EndButtonEnabled() const { return BitBtn1.isEnabled(); }

void TManuellPanel::ShowAxisTexts(int axis, const QString& machine, const QString& workpiece)
{
    QLabel* abs[4] = {&AbsPosX, &AbsPosY, &AbsPosZ, &AbsPos4};
    QLabel* rel[4] = {&RelPosX, &RelPosY, &RelPosZ, &RelPos4};
    if (axis < 0 || axis > 3)
        return;
    abs[axis]->setText(machine);
    rel[axis]->setText(workpiece);
    abs[axis]->repaint();
    rel[axis]->repaint();
}

void TManuellPanel::SetXyCaptions(const char* l1, const char* l2, const char* l3, const char* l4)
{
    Label1.setText(QString::fromLatin1(l1));
    Label2.setText(QString::fromLatin1(l2));
    Label3.setText(QString::fromLatin1(l3));
    Label4.setText(QString::fromLatin1(l4));
}

void TManuellPanel::SwapZCaptions()
{
    const QString five = Label5.text();
    Label5.setText(Label6.text());
    Label6.setText(five);
}

void TManuellPanel::SetFourthAxisLetter(const QString& letter)
{
    lManuellAchsbezeichnungAchse4.setText(letter);
    lManuellAchsbezeichnungPlusAchse4.setText(letter + QLatin1Char('+'));
    lManuellAchsbezeichnungMinusAchse4.setText(letter + QLatin1Char('-'));
}

void TManuellPanel::HideFourthAxis()
{
    for (QWidget* w : std::initializer_list<QWidget*>{&Btn4PlusSlow, &Btn4MinusSlow, &lManuellAchsbezeichnungAchse4,
                                                      &lManuellAchsbezeichnungPlusAchse4,
                                                      &lManuellAchsbezeichnungMinusAchse4, &AbsPos4, &RelPos4})
        w->hide();
}

void TManuellPanel::SetStepItem(int item)
{
    stepItem = item;
    const QSignalBlocker block(RasterBox);
    RasterBox.setCurrentIndex(item >= 0 && item < RasterBox.count() ? item : 0);
    RasterBox.repaint();
}

void TManuellPanel::SetEndlessReset(bool checked) { cbEndlosReset.setChecked(checked); }

void TManuellPanel::SetBusyCursor(bool busy)
{
    if (busy)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void TManuellPanel::LockAllButZ()
{
    for (QWidget* w : std::initializer_list<QWidget*>{&BtnXMinus, &BtnXPlus, &BtnYPlus, &BtnYMinus, &Btn4PlusSlow,
                                                      &Btn4MinusSlow})
        w->setEnabled(false);
}

void TManuellPanel::UncheckSpindleBoxes()
{
    SpindelSignal.setChecked(false);
    spindleBoxChecked = false;
}

void TManuellPanel::UncheckCoolantBoxes()
{
    KuehlerSignal.setChecked(false);
    coolantBoxChecked = false;
}

// A key toggles a box as a click would, with its handler.
void TManuellPanel::ToggleSpindleBox()
{
    SpindelSignal.setChecked(!SpindelSignal.isChecked());
    SpindelSignalClick();
}

void TManuellPanel::ToggleCoolantBox()
{
    KuehlerSignal.setChecked(!KuehlerSignal.isChecked());
    KuehlerSignalClick();
}

void TManuellPanel::StartShowTimer() { Timer1.start(); }

void TManuellPanel::CloseModal()
{
    done(1);
    update();
}

bool TManuellPanel::HeldJogControlLostFocus() const { return m_HeldJogControl && !m_HeldJogControl->hasFocus(); }

void RunManualPanelModal()
{
    auto* panel = dynamic_cast<TManuellPanel*>(ManualPanelView());
    if (!panel || !TakeManualPanelPending())
        return;
    panel->exec();
    ManualPanelClosed();
}

void InstallManualPanel()
{
    ManualPanelFactory f;
    f.create = [] {
        auto* panel = new TManuellPanel;
        ManuellPanel = panel;
        return static_cast<ManualView*>(panel);
    };
    // The panel goes once its modal loop has returned to the event loop.
    f.release = [](ManualView* view) {
        auto* panel = dynamic_cast<TManuellPanel*>(view);
        if (ManuellPanel == panel)
            ManuellPanel = nullptr;
        if (panel)
            panel->deleteLater();
    };
    SetManualPanelFactory(std::move(f));
}

void RemoveManualPanel() { SetManualPanelFactory(ManualPanelFactory()); }
