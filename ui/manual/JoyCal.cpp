/*
 * Shows the four calibration steps as pairs of labels and the buttons that end the dialog. The
 * calibration sequence drives it through JoystickCalibrationView: EnableStep lights up the steps
 * one after another, and ShowDone opens Ok and Save. Saving itself is a function installed from
 * outside through JoyCalSaveParameters.
 */
#include "JoyCal.h"
#include "core/ProgramRoot.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "FormTexts.h"

namespace {
struct JoyCalSave {
    std::function<void()> save{};
};
} // namespace

std::function<void()>& JoyCalSaveParameters()
{
    return ProgramRoot::Current().Part<JoyCalSave>().save;
}

namespace {

struct LabelRow {
    int tag;
    const char* caption;
};
// Two lines per step, in step order, because EnableStep works out the label index from the step
// number. The captions hold umlauts and are decoded as UTF-8.
constexpr LabelRow kLabels[8] = {
    {60030, "1. Joystick in Mittelstellung bringen"},    {60031, "und einen Knopf drücken."},
    {60032, "2. Joystick in linke obere Ecke schieben"}, {60033, "und einen Knopf drücken."},
    {60034, "3. Joystick in rechte untere Ecke"},        {60035, "schieben und einen Knopf drücken."},
    {60036, "4. Joystick nochmal in Mittelstellung"},    {60037, "bringen und einen Knopf drücken."},
};

} // namespace

Tjoycal::Tjoycal(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("joycal"));
    SetWidgetTag(this, 10048);
    setWindowTitle(QStringLiteral("Joystick calibrieren"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    TheForms().joycal = this;
    auto* top = new QVBoxLayout(this);
    for (int i = 0; i < 8; ++i) {
        Label[i] = new QLabel(QString::fromUtf8(kLabels[i].caption), this);
        Label[i]->setObjectName(QStringLiteral("Label%1").arg(i + 1));
        SetWidgetTag(Label[i], kLabels[i].tag);
        // Only the first step's two lines start enabled.
        Label[i]->setEnabled(i < 2);
        top->addWidget(Label[i]);
    }
    okbtn = new QPushButton(QStringLiteral("Ok"), this);
    okbtn->setObjectName(QStringLiteral("okbtn"));
    SetWidgetTag(okbtn, 30000);
    okbtn->setEnabled(false);
    cancelbtn = new QPushButton(QStringLiteral("Abbruch"), this);
    cancelbtn->setObjectName(QStringLiteral("cancelbtn"));
    SetWidgetTag(cancelbtn, 30003);
    savebtn = new QPushButton(QStringLiteral("&Sichern"), this);
    savebtn->setObjectName(QStringLiteral("savebtn"));
    SetWidgetTag(savebtn, 30007);
    savebtn->setEnabled(false);
    connect(okbtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelbtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(savebtn, &QPushButton::clicked, this, &Tjoycal::savebtnClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(okbtn);
    buttons->addWidget(cancelbtn);
    buttons->addWidget(savebtn);
    top->addLayout(buttons);
    setMinimumSize(392, 293);
    PrepareForm(this);
}

// Clears the shared pointer only while it still names this dialog, so another one's entry
// survives.
Tjoycal::~Tjoycal()
{
    if (TheForms().joycal == this)
        TheForms().joycal = nullptr;
}

// Step 3 enables labels 4 and 5 of the array. Earlier steps stay enabled, and a step outside 1 to
// 4 is ignored, which keeps the index within the eight labels.
void Tjoycal::EnableStep(int step)
{
    if (step < 1 || step > 4)
        return;
    Label[2 * step - 2]->setEnabled(true);
    Label[2 * step - 1]->setEnabled(true);
}

// Cancel goes off as Ok and Save come on.
void Tjoycal::ShowDone()
{
    okbtn->setEnabled(true);
    cancelbtn->setEnabled(false);
    savebtn->setEnabled(true);
}

void Tjoycal::savebtnClick()
{
    // Calling an empty std::function would throw, so without an installed save the click does
    // nothing. The dialog stays open after saving.
    if (JoyCalSaveParameters())
        JoyCalSaveParameters()();
}
