/*
 * Lets the operator edit the three macro offsets in millimetres, while the run cursor keeps them
 * in micrometres. RunMakroOffsetDialog builds the dialog, fills the edits from the run cursor and
 * blocks in exec until the dialog closes. OK converts the edits and stores them, Cancel stores
 * nothing, and either one ends the modal loop so that the dialog can be deleted. Meanwhile a timer
 * started by the constructor keeps polling the machine input.
 */
#include "FMakroOffsetXYZ.h"

#include <QLabel>
#include <QPushButton>
#include <cmath>

#include "Korvant.h"
#include "components/ThreadedTimer.h"
#include "components/VarEdit.h"
#include "core/Views.h"
#include "job/RunCursor.h"
#include "link/ReplyParser.h"
#include "sequences/Makro.h"
#include "ui/dialogs/FormTexts.h"

namespace {

constexpr int kFormTag = 40445;

TVarEdit* MakeEdit(QWidget* form, const char* name, int top)
{
    auto* edit = new TVarEdit(form);
    edit->setObjectName(QLatin1String(name));
    edit->SetTyp(typReal);
    edit->SetVorKommaStellen(5);
    edit->SetNachKommaStellen(2);
    edit->SetVorzeichen(true);
    edit->SetInitialWert(0.0);
    edit->setGeometry(120, top, 113, 21);
    return edit;
}

QLabel* MakeLabel(QWidget* form, const char* name, int tag, int top)
{
    auto* label = new QLabel(form);
    label->setObjectName(QLatin1String(name));
    SetWidgetTag(label, tag);
    // Three pixels lower than the edit, so the 16-pixel caption sits about midway beside the
    // 21-pixel field.
    label->setGeometry(16, top + 3, 100, 16);
    return label;
}

// Micrometres from the millimetres an edit holds, to the nearest micrometre.
int32_t Micrometres(TVarEdit* edit) { return int32_t(std::llround(edit->GetErgebnis().toDouble() * 1000.0)); }

} // namespace

TFMakroOffsetXYZ::TFMakroOffsetXYZ(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("FMakroOffsetXYZ"));
    SetWidgetTag(this, kFormTag);
    resize(259, 139);
    lOffsetX = MakeLabel(this, "lOffsetX", 40221, 12);
    lOffsetY = MakeLabel(this, "lOffsetY", 40222, 40);
    lOffsetZ = MakeLabel(this, "lOffsetZ", 40223, 68);
    OffsetX = MakeEdit(this, "OffsetX", 12);
    OffsetY = MakeEdit(this, "OffsetY", 40);
    OffsetZ = MakeEdit(this, "OffsetZ", 68);
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    SetWidgetTag(BitBtn1, 30000);
    BitBtn1->setGeometry(40, 100, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(QStringLiteral("Abbrechen"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    SetWidgetTag(BitBtn2, 30003);
    BitBtn2->setGeometry(144, 100, 75, 25);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });

    // FormCreate: font, scaling, centred on the main window.
    SetFormFontName(this, QStringLiteral("Arial"));
    // Held by reference, so ScaleForm gets the values as they stand after ComputeScaleTarget.
    const FormScaling& scaling = TheFormScaling();
    if (scaling.on) {
        ComputeScaleTarget();
        ScaleForm(this, true, scaling.toWidth, scaling.toHeight, scaling.fromWidth, scaling.fromHeight);
    }
    // Comes after the scaling because half the final size is subtracted: unscaled, a main window
    // centred at (800, 500) puts the top left corner at (671, 431).
    if (QWidget* main = TheForms().KorvantForm)
        move(main->geometry().center() - rect().center());

    KorvantTimerCall = new TThreadedTimer(this);
    KorvantTimerCall->SetInterval(2);
    KorvantTimerCall->SetOnTimer([this](QObject*) { KorvantTimerCallTimer(); });
    KorvantTimerCall->SetEnabled(true);

    TheForms().FMakroOffsetXYZ = this;
    NoteMakroOffsetDialog(true);
}

TFMakroOffsetXYZ::~TFMakroOffsetXYZ()
{
    // Stopped first because its callback captures this, and the timer, being a child, is freed
    // only after this body has run.
    KorvantTimerCall->SetEnabled(false);
    // Only the dialog still registered clears the entry, so one built later would keep its own.
    if (TheForms().FMakroOffsetXYZ == this) {
        TheForms().FMakroOffsetXYZ = nullptr;
        NoteMakroOffsetDialog(false);
    }
}

void TFMakroOffsetXYZ::SetOffsets(int32_t x, int32_t y, int32_t z)
{
    // Millimetres with their decimals: whole millimetres would change an
    // offset the operator only confirms.
    OffsetX->SetInitialWert(x / 1000.0);
    OffsetY->SetInitialWert(y / 1000.0);
    OffsetZ->SetInitialWert(z / 1000.0);
}

void TFMakroOffsetXYZ::showEvent(QShowEvent* event)
{
    // FormShow: texts and hints.
    LoadTexte(this);
    ShowTextIdHints(this);
    QDialog::showEvent(event);
}

void TFMakroOffsetXYZ::BitBtn1Click()
{
    // Indices 0, 1 and 2 are X, Y and Z, in the order RunMakroOffsetDialog reads them; 12.34 mm is
    // passed on as 12340 and -0.5 mm as -500.
    SetMacroOffset(0, Micrometres(OffsetX));
    SetMacroOffset(1, Micrometres(OffsetY));
    SetMacroOffset(2, Micrometres(OffsetZ));
    TheViews().MarkDialogClick();
    accept();
}

void TFMakroOffsetXYZ::BitBtn2Click()
{
    TheViews().MarkDialogClick();
    reject();
}

// The main tick stands still while this dialog is open: the link's
// supervision, the reply parser and the message queue go on from here. No
// sequence advances.
void TFMakroOffsetXYZ::KorvantTimerCallTimer() { PollMachineInput(); }

void RunMakroOffsetDialog()
{
    auto* dialog = new TFMakroOffsetXYZ(TheForms().KorvantForm);
    dialog->SetOffsets(TheRunCursor().macroOffset[0], TheRunCursor().macroOffset[1], TheRunCursor().macroOffset[2]);
    // The result is not needed: BitBtn1Click has already stored the offsets when exec returns, and
    // a cancel stores none.
    dialog->exec();
    delete dialog;
}
