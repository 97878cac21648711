// The two-point measurement's window side: the tool-bar button, the
// instruction panel with Start and Cancel, and the capture of the clicked
// drawing points. Program mode 23 (core) steps the measurement and reaches
// this side through the three angle entries of the views (MainViews).
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>

#include "AngleCorrection.h"
#include "GraphicsView.h"
#include "Korvant.h"
#include "core/CoreModes.h"
#include "core/ConnectionStatus.h"
#include "core/MachineStatusView.h"
#include "core/Views.h"
#include "core/ErrorReporter.h"
#include "core/Frage.h"
#include "core/MachineState.h"
#include "core/ModeRegistry.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "core/CommandRequest.h"
#include "link/CommandQueue.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "ui/dialogs/FormTexts.h"
#include "ui/manual/ManualMode.h"

namespace {

// The error number shown when the guard hood is open as homing is about to start.
constexpr int kGuardHoodError = 12;

} // namespace

// The panel starts hidden with Cancel disabled; PrepareAngleWindow shows it and enables Cancel.
// The widgets belong to their Qt parents, so nothing here is deleted by hand.
void TKorvant::BuildAnglePanel(QLayout* column)
{
    PanelAnleitung = new QWidget(this);
    PanelAnleitung->setObjectName(QStringLiteral("PanelAnleitung"));
    auto* row = new QHBoxLayout(PanelAnleitung);
    lWinkelSkalierungAnweisung = new QLabel(PanelAnleitung);
    lWinkelSkalierungAnweisung->setObjectName(QStringLiteral("lWinkelSkalierungAnweisung"));
    bWinkelSkalierungStart = new QPushButton(QStringLiteral("Start"), PanelAnleitung);
    bWinkelSkalierungStart->setObjectName(QStringLiteral("bWinkelSkalierungStart"));
    SetWidgetTag(bWinkelSkalierungStart, 30023);
    bWinkelSkalierungAbbrechen = new QPushButton(QStringLiteral("Abbrechen"), PanelAnleitung);
    bWinkelSkalierungAbbrechen->setObjectName(QStringLiteral("bWinkelSkalierungAbbrechen"));
    SetWidgetTag(bWinkelSkalierungAbbrechen, 60173);
    bWinkelSkalierungAbbrechen->setEnabled(false);
    row->addWidget(lWinkelSkalierungAnweisung, 1);
    row->addWidget(bWinkelSkalierungStart);
    row->addWidget(bWinkelSkalierungAbbrechen);
    PanelAnleitung->setVisible(false);
    column->addWidget(PanelAnleitung);
    connect(bWinkelSkalierungStart, &QPushButton::clicked, this, [this] { bWinkelSkalierungStartClick(); });
    connect(bWinkelSkalierungAbbrechen, &QPushButton::clicked, this, [this] { bWinkelSkalierungAbbrechenClick(); });
}

// Locks the tool bars, the menus and the measurement's own button while the panel is up.
// RestoreAngleWindow is the counterpart: whatever is disabled here must be enabled again there.
void TKorvant::PrepareAngleWindow()
{
    ChangeSettings().Value(P_NP, 0);
    for (QWidget* bar : {static_cast<QWidget*>(ToolBar1), static_cast<QWidget*>(ToolBar2), static_cast<QWidget*>(ToolBar3)})
        if (bar)
            bar->setEnabled(false);
    for (QAction* menu : menuBar()->actions())
        menu->setEnabled(false);
    bWinkelSkalierungAbbrechen->setEnabled(true);
    PanelAnleitung->setVisible(true);
    sbWinkelSkalierung->setEnabled(false);
    lWinkelSkalierungAnweisung->setText(GetText(TEXT_MESSAGES, 170));
    BindAngleClicks();
    // The panel takes space from the drawing's column, so the viewport is fitted anew, here and
    // again when the panel goes.
    if (View)
        View->ResizeGlViewport();
}

void TKorvant::RestoreAngleWindow()
{
    PanelAnleitung->setVisible(false);
    if (View)
        View->ResizeGlViewport();
    EndAngleScaling();
    sbWinkelSkalierung->setEnabled(true);
    // The bars may not have been created, hence the null check. They are all switched on, whatever
    // their state was before the measurement.
    for (QWidget* bar : {static_cast<QWidget*>(ToolBar1), static_cast<QWidget*>(ToolBar2), static_cast<QWidget*>(ToolBar3)})
        if (bar)
            bar->setEnabled(true);
    for (QAction* menu : menuBar()->actions())
        menu->setEnabled(true);
}

// A referenced machine, or an offline link, goes straight to the panel. Otherwise a machine
// without reference switches gets its soft limits turned off and a reference reset requested, and
// no panel appears on this click. One with switches is homed first, if the operator agrees.
void TKorvant::sbWinkelSkalierungClick()
{
    if (!TheMachineState().machineReferenced && !TheConnectionStatus().linkOffline) {
        if (!TheMachineStatus().hasReferenceSwitches) {
            ProtocolLog(QStringLiteral("No reference switches"));
            SoftLimitsOff();
            RequestCommand(CMD_REFERENCE_RESET);
            return;
        }
        TFrage box;
        // The operator may stand at the handwheel: its start key answers yes,
        // its stop key no, while this question waits.
        HomingQuestionOpen = 1;
        const int answer = box.Frage(3);
        HomingQuestionOpen = 0;
        if (answer != OPERATOR_OK)
            return;
        // The hood is checked after the question, since it may have been opened while the question
        // waited.
        if (TheMachineStatus().guardHoodOpen) {
            ShowErrorMessage(kGuardHoodError, 0, 0);
            return;
        }
        // The window is locked before homing is pushed, so the panel already stands during the
        // homing run. The measurement itself still waits for Start.
        PrepareAngleWindow();
        Zustand(ZUSTAND_PUSH, MODE_HOMING);
        return;
    }
    PrepareAngleWindow();
}

// The view reports x before y while CaptureAnglePoint takes y before x, so the lambda swaps them.
// Both are plain numbers, so a mix-up would compile and silently exchange the axes of the drawing
// points.
void TKorvant::BindAngleClicks()
{
    // The drawing's clicks in steps 98 and 99 report to this measurement.
    if (View)
        View->OnAnglePoint = [this](int32_t x, int32_t y, int step) { CaptureAnglePoint(step, y, x); };
}

void TKorvant::bWinkelSkalierungStartClick()
{
    BindAngleClicks();
    StartAngleScaling();
    bWinkelSkalierungAbbrechen->setEnabled(true);
    // Start is disabled so that a second click cannot push the mode on the stack twice.
    bWinkelSkalierungStart->setEnabled(false);
    Zustand(ZUSTAND_PUSH, MODE_ANGLE_SCALING);
}

// While the measurement mode is the current one, it is only told to stop, and the window is not
// restored from here. In any other mode, for example before Start was pressed, the panel is put
// away at once.
void TKorvant::bWinkelSkalierungAbbrechenClick()
{
    if (Zustand(ZUSTAND_REQUEST) == MODE_ANGLE_SCALING) {
        StopCurrentMode(StopCause::StopButton);  // ends in the mode's next tick
        return;
    }
    RestoreAngleWindow();
}

// Fills the eight values in the order ComputeAngleCorrection takes them: machine point 1, drawing
// point 1, machine point 2, drawing point 2. The machine position is read at the moment of the
// click, so the machine must already stand at the point being clicked. Other steps store nothing.
void TKorvant::CaptureAnglePoint(int step, double y, double x)
{
    // The machine points in µm as the controller reports them, like the
    // drawing points: the result is the same in either display unit.
    std::array<double, 8>& p = AngleMeasurePoints;
    if (step == 98) {
        p[0] = TheMachineStatus().livePosX;
        p[1] = TheMachineStatus().livePosY;
        p[2] = x;
        p[3] = y;
    } else if (step == 99) {
        p[4] = TheMachineStatus().livePosX;
        p[5] = TheMachineStatus().livePosY;
        p[6] = x;
        p[7] = y;
        // Uses the values kept from step 98. With no device offset and no earlier rotation,
        // machine points (0, 0) and (100000, 10000) for drawing points (0, 0) and (100000, 0)
        // differ by 9.967 hundredths of a radian, which gives a WTAST of 571. The zero point is
        // set from the live position too, so the machine must still be at point 2.
        ComputeAngleCorrection(TheAnglePoints().point1ByDevice, TheAnglePoints().point2ByDevice, p[0], p[1], p[2], p[3], p[4], p[5],
                               p[6], p[7]);
    }
}
