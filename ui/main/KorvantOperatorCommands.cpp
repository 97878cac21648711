// Commands of the main window that hand over to another window or to the
// desktop: the two tool-bar moves, the laser tests, the active technology's
// page, the program folder, the release notes and the start-from dialog.
#include "Korvant.h"
#include "DocumentOpening.h"

#include <QDialog>
#include <QFileInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <memory>

#include "DialogBox.h"
#include "ui/tests/LaserTestWindows.h"
#include "OperatorSeam.h"
#include "SettingsLock.h"
#include "components/VarEdit.h"
#include "core/ConnectionStatus.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/Frage.h"
#include "core/MachineState.h"
#include "core/ParamTable.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Startup.h"
#include "core/Texts.h"
#include "link/LinkState.h"
#include "ui/operator/StartFrom.h"
#include "core/MachineStatusView.h"

namespace {

constexpr int kQuestionWithCallersText = 25;
constexpr int kQuestionHomingFirst = 3;
constexpr int kErrorGuardHoodOpen = 12;

// A window shown modally through the operator seam, so that a script can
// answer it as it answers any box.
int ShowThroughSeam(QDialog& dialog, std::vector<OperatorButton> buttons)
{
    OperatorRequest request;
    request.title = dialog.windowTitle();
    request.buttons = std::move(buttons);
    request.escapeResult = OPERATOR_CANCEL;
    DialogBox box(&dialog);
    request.box = &box;
    return AskOperator(request);
}

} // namespace

// --- the two tool-bar moves ------------------------------------------------------------

void TKorvant::sbNullFahrenClick() { sbNullFahrenClick(SENDER_TOOLBAR); }
void TKorvant::sbParkPositionClick() { sbParkPositionClick(SENDER_TOOLBAR); }
void TKorvant::sbNullFahrenClick(CommandSender sender)
{
    ToolbarMove(sender, TEXT_FORM_LABELS, 31, &TKorvant::NullpunktXY1Click);
}
void TKorvant::sbParkPositionClick(CommandSender sender)
{
    ToolbarMove(sender, TEXT_MESSAGES, 15, &TKorvant::Parken1Click);
}

// Only a click of the button itself asks (and only with MOVEBCONFIRM); the
// remote-control commands move at once. Orbit mode ends before the move is
// asked for, whether or not the move then starts.
void TKorvant::ToolbarMove(CommandSender sender, int section, int id, void (TKorvant::*move)(CommandSender))
{
    if (sender == SENDER_TOOLBAR && Param(P_MOVEBCONFIRM) != 0) {
        TFrage box;
        box.LFrage = GetText(TEXT_FORM_LABELS, 23) + QLatin1Char(' ') + GetText(section, id);
        if (box.Frage(kQuestionWithCallersText) != OPERATOR_OK)
            return;
    }
    if (OrbitModeOn())
        LeaveOrbitButton();
    (this->*move)(sender);
}

// --- laser tests -------------------------------------------------------------------------

void TKorvant::Lasertest1Click() { RunLaserTest(false); }
void TKorvant::Laserschneidtest1Click() { RunLaserTest(true); }

// An unreferenced machine on a live link homes first: the test window opens
// on a later click, whatever the answer.
void TKorvant::RunLaserTest(bool cutting)
{
    if (!TheMachineState().machineReferenced && !TheConnectionStatus().linkOffline) {
        TFrage box;
        const int answer = box.Frage(kQuestionHomingFirst);
        if (answer == OPERATOR_OK) {
            if (TheMachineStatus().guardHoodOpen)
                ShowErrorMessage(kErrorGuardHoodOpen, 0, 0);
            else
                Zustand(ZUSTAND_PUSH, MODE_HOMING);
        } else if (answer == OPERATOR_NO) {
            ProtocolLog(QStringLiteral("Reject reference move"));
        }
        return;
    }
    const std::vector<OperatorButton> close = {{OPERATOR_CANCEL, QString()}};
    if (cutting) {
        TheForms().FormLaserSchneidTest = new TFormLaserSchneidTest(this);
        ShowThroughSeam(*TheForms().FormLaserSchneidTest, close);
        delete TheForms().FormLaserSchneidTest;
        TheForms().FormLaserSchneidTest = nullptr;
    } else {
        TheForms().FormLaserTest = new TFormLaserTest(this);
        ShowThroughSeam(*TheForms().FormLaserTest, close);
        delete TheForms().FormLaserTest;
        TheForms().FormLaserTest = nullptr;
    }
}

// --- parameter dialog on the active technology --------------------------------------------

void TKorvant::sbActualFunctionClick()
{
    if (!ParameterLock())
        return;
    OpenOnActiveFunction = true;
    ShowParameterDialog(QString(), MachineTabRule::Standard);
}

// --- documents -------------------------------------------------------------------------------

void TKorvant::Installationsverzeichnisanzeigen1Click()
{
    const QString folder = QFileInfo(TheStartup().programPath).absolutePath();
    OpenDocumentOrTell(folder);
}

void TKorvant::WasIstNeuClick()
{
    const QString name = Param(P_TX) == 0 ? QStringLiteral("NeueVersion.pdf") : QStringLiteral("NewVersion.pdf");
    OpenHelpDocument(TheStartup().programDir + name);
}

// --- start from a chosen point ----------------------------------------------------------------

int TKorvant::RunStartFromDialog(StartFromChoice& choice)
{
    Tstartab dialog(this);
    dialog.RadioButton2->setEnabled(choice.markedLineAllowed);
    for (QWidget* w : std::initializer_list<QWidget*>{dialog.RadioButton3, dialog.RadioButton4, dialog.VarEdit2,
                                                     dialog.VarEdit3})
        w->setEnabled(choice.stopPositionAllowed);
    const int result = ShowThroughSeam(
        dialog, {{OPERATOR_OK, dialog.BitBtn1->text()}, {OPERATOR_CANCEL, dialog.BitBtn2->text()}});
    choice.radioButton = dialog.Choice();
    choice.percent = dialog.VarEdit1->GetErgebnis().toInt();
    choice.stopPercent = dialog.VarEdit2->GetErgebnis().toInt();
    choice.stopLines = dialog.VarEdit3->GetErgebnis().toInt();
    return result;
}
