// The main window's graphics view: the view widget inside PanelOpenGl, and the
// window's view commands and the hooks of the operation commands answered by
// it. The window's own tool-bar buttons show the view's state; the view's
// built-in tool bar stays hidden. Each command has one handler: the window's
// checks (run panel, click suppression, parameter lock) come first, then the
// view's rule.
#include "Korvant.h"

#include <QLayout>
#include <QToolButton>

#include "GraphicsView.h"
#include "SettingsLock.h"
#include "components/OpenGl.h"
#include "NamedControls.h"
#include "ParamTable.h"
#include "Settings.h"
#include "ui/preview/JobView.h"
#include "Views.h"
#include "ProtocolLog.h"
#include "WorkOffsets.h"

namespace {

// The view's own buttons are replaced by the window's; the hidden ones lose
// their names so that lookups by name find only the window's.
void TakeWindowButtons(TKorvant* form, TGraphicsView* v)
{
    const std::pair<QToolButton* TGraphicsView::*, QToolButton* TKorvant::*> pairs[] = {
        {&TGraphicsView::vollbtn, &TKorvant::vollbtn},       {&TGraphicsView::ansichtbtn, &TKorvant::ansichtbtn},
        {&TGraphicsView::zoombtn, &TKorvant::zoombtn},       {&TGraphicsView::sbOrbit, &TKorvant::sbOrbit},
        {&TGraphicsView::cbMove, &TKorvant::cbMove},         {&TGraphicsView::posbtn, &TKorvant::posbtn},
        {&TGraphicsView::movebtn, &TKorvant::movebtn},       {&TGraphicsView::sbDrehenOben, &TKorvant::sbDrehenOben},
        {&TGraphicsView::sbScale, &TKorvant::sbScale},       {&TGraphicsView::sbBackColor, &TKorvant::sbBackColor},
        {&TGraphicsView::sbGitter, &TKorvant::sbGitter},     {&TGraphicsView::sbZAxis, &TKorvant::sbZAxis},
        {&TGraphicsView::cbNextWerkzeugGroup, &TKorvant::cbNextWerkzeugGroup},
        {&TGraphicsView::SimBtn, &TKorvant::SimBtn},         {&TGraphicsView::SimResetBtn, &TKorvant::SimResetBtn},
    };
    v->Panel2->hide();
    for (QWidget* w : v->Panel2->findChildren<QWidget*>())
        w->setObjectName(QString());
    for (const auto& [mine, window] : pairs)
        v->*mine = form->*window;
}

// The tool buttons' looks, shown on the window's colour buttons.
void ShowToolButtons(TKorvant* form)
{
    for (int i = 0; i < TOOL_BUTTON_COUNT; ++i) {
        QToolButton* b = i == TOOL_BUTTON_LEERWEGE ? form->CBLeerWege : form->werk[size_t(i)];
        const ToolButtonLook& l = TheJobPreview().view.buttons[i];
        const QString look = QStringLiteral("background:%1;color:%2;border-style:%3")
                                 .arg(l.color.name(), l.fontColor.name(),
                                      l.bevel == 0 ? QStringLiteral("inset") : QStringLiteral("outset"));
        // Setting a style sheet polishes the button again even when it is the
        // same one, and a job's load asks for the looks several times.
        if (b->styleSheet() != look)
            b->setStyleSheet(look);
        if (i >= 1 && i <= 10)
            b->setText(QString::number(TheJobPreview().view.toolPage + i));
        else
            b->setEnabled(l.enabled);
    }
}

} // namespace

void BuildGraphicsView(TKorvant* form)
{
    auto* v = new TGraphicsView(form->PanelOpenGl);
    v->setObjectName(QStringLiteral("GraphicsView"));
    form->PanelOpenGl->layout()->addWidget(v);
    TakeWindowButtons(form, v);
    v->OnStatusText = [form](int panel, const QString& text) { form->SetStatusText(panel, text); };
    v->OnToolButtons = [form] { ShowToolButtons(form); };
    // Each build decides the fit buttons with the turning ones: none for a
    // flat job, and only with a defined workpiece.
    v->OnViewButtons = [form] {
        form->acenterbtn->setEnabled(TheJobPreview().view.viewButtonEnabled[VB_ACENTER]);
        form->a90btn->setEnabled(TheJobPreview().view.viewButtonEnabled[VB_A90]);
        form->a100btn->setEnabled(TheJobPreview().view.viewButtonEnabled[VB_A100]);
    };
    form->View = v;
    form->Koordinaten = v->Placeholder;
}

void InitGraphicsView(TKorvant* form, bool)
{
    form->View->InitGraphicsView();
    form->OpenGl = form->View->OpenGl;
    form->GraphicsTimer = form->View->GraphicsTimer;
}

void FreeGraphicsView(TKorvant* form)
{
    form->View->FreeGraphicsView();
    form->OpenGl = nullptr;
    form->JobLoaded = false;
}

void ResetViewState(TKorvant* form)
{
    form->View->ResetViewState();
    form->GraphicsBusy = true;
}

void CalcViewExtents(TKorvant* form) { form->View->CalcViewExtents(); }

// --- the view commands ----------------------------------------------------------------

void TKorvant::ansichtbtnClick() { TKorvantOperations::ansichtbtnClick(VIEW_CYCLE); }
void TKorvant::acenterbtnClick() { TKorvantOperations::ansichtbtnClick(VIEW_CENTER); }
void TKorvant::a90btnClick() { TKorvantOperations::ansichtbtnClick(VIEW_FIT90); }
void TKorvant::a100btnClick() { TKorvantOperations::ansichtbtnClick(VIEW_FIT100); }
void TKorvant::aundobtnClick() { TKorvantOperations::ansichtbtnClick(VIEW_UNDO); }
void TKorvant::zoombtnClick() { TKorvantOperations::zoombtnClick(); }

// Mouse modes and display switches of the view: not while a dialog's closing
// click is still under way; the point modes not while the job panel is up; the
// background colour only for a job's view and behind the parameter lock.
void TKorvant::RunViewCommand(bool allowed, void (TGraphicsView::*command)())
{
    if (allowed && View)
        (View->*command)();
}

void TKorvant::vollbtnClick() { RunViewCommand(!ClicksSuppressed(), &TGraphicsView::vollbtnClick); }
void TKorvant::sbOrbitClick() { RunViewCommand(true, &TGraphicsView::sbOrbitClick); }
void TKorvant::cbMoveClick() { RunViewCommand(!ClicksSuppressed(), &TGraphicsView::cbMoveClick); }
void TKorvant::posbtnClick() { RunViewCommand(!RunPanelExists(), &TGraphicsView::posbtnClick); }
void TKorvant::movebtnClick() { RunViewCommand(!RunPanelExists(), &TGraphicsView::movebtnClick); }
void TKorvant::sbDrehenObenClick() { RunViewCommand(!ClicksSuppressed(), &TGraphicsView::sbDrehenObenClick); }
void TKorvant::sbScaleClick() { RunViewCommand(!ClicksSuppressed(), &TGraphicsView::sbScaleClick); }
void TKorvant::sbGitterClick() { RunViewCommand(!ClicksSuppressed(), &TGraphicsView::sbGitterClick); }
void TKorvant::sbZAxisClick() { RunViewCommand(!ClicksSuppressed(), &TGraphicsView::sbZAxisClick); }
void TKorvant::sbBackColorClick()
{
    RunViewCommand(!ClicksSuppressed() && JobViewReady() && ParameterLock(), &TGraphicsView::sbBackColorClick);
}

void TKorvant::SimBtnClick() { RunViewCommand(!ClicksSuppressed() && JobViewReady(), &TGraphicsView::SimBtnClick); }

void TKorvant::SimResetBtnClick()
{
    RunViewCommand(!ClicksSuppressed() && JobViewReady(), &TGraphicsView::SimResetBtnClick);
}

void TKorvant::cbNextWerkzeugGroupClick()
{
    if (!View || RunPanelExists() || ClicksSuppressed())
        return;
    View->NextToolPage();
    ToolBankOffset = TheJobPreview().view.toolPage;
    ApplyLanguageTexts(this);
}

// The next of the six work offsets becomes the zero point; the view returns to
// its plain state around the new zero.
void TKorvant::bMultipleZeroClick()
{
    // Without several zero points the offsets hold nothing to apply: the
    // operator's zero point must not be replaced by them.
    if (Param(P_USEMULTIPLE0) == 0)
        return;
    const int next = ((TheWorkOffsets().selectedZeroPoint % 6) + 7) % 6;
    NoteSelectedWorkOffset(next);
    ChangeSettings().Value(P_NULLC, next);
    ChangeSettings().Changed();
    SetNullpunkt(next);
    // Without a job there is no drawing to move.
    if (JobLoaded) {
        RebuildJobView();
        CalcViewExtents();
    }
    bMultipleZero->setText(QStringLiteral("G%1").arg(54 + next));
    ProtocolLogF("Nullpunkt-Button G%d", 54 + next);
    TakeZeroFromParameters();
    TheViews().PosInfoUpdateAll();
    SetGraphicsBusy(true);
    if (!JobPanelShown)
        OrbitInterrupted = false;
    View->ReturnToPlainInteraction();
    SetGraphicsBusy(false);
}

// --- hooks of the operation commands, answered by the view ------------------------------------

void TKorvant::ResetViewButtons()
{
    TGraphicsViewState& s = View->State;
    s.ZoomMode = s.MoveMode = s.MeasureMode = s.OrbitMode = false;
    s.buttons.zoomDown = s.buttons.moveDown = s.buttons.orbitDown = s.buttons.scaleDown = false;
    s.buttons.orbitEnabled = true;
    s.buttons.drehenHint = 54;
    s.measureHint.clear();
    s.cursor = "C_Arrow";
    sbOrbit->setEnabled(true);
    SetGraphicsBusy(true);
    View->ResetViewState();
}

void TKorvant::SetMachineCoordinatesView(bool on) { View->State.WindowView = on; }
void TKorvant::ZoomPreview(int op) { ::ZoomPreview(op); }
void TKorvant::CalcViewExtents() { View->CalcViewExtents(); }

void TKorvant::SetGraphicsBusy(bool busy)
{
    GraphicsBusy = busy;
    View->State.GraphicsBusy = busy;
    if (View->PanelOpenGl)
        View->PanelOpenGl->update();
}

void TKorvant::SetUndoButtonEnabled(bool on) { aundobtn->setEnabled(on); }

void TKorvant::SetViewButtonDown(bool down)
{
    View->State.buttons.ansichtDown = down;
    ansichtbtn->setChecked(down);
}

bool TKorvant::ZoomModeOn() const { return View && View->State.ZoomMode; }

void TKorvant::SetZoomMode(bool on)
{
    if (View && View->State.ZoomMode != on)
        View->zoombtnClick();
}

bool TKorvant::LimitsBoxChecked() const { return DlgChecked("cbDefiniereGrenzen"); }
