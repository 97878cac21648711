// The parameter menus behind the settings lock, the tool colour buttons, the
// rotate button, the editor, machine-setting, contour-optimiser and help items.
#include "KorvantOperations.h"
#include "core/JobFile.h"
#include "core/MachineSettings.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTabWidget>
#include <QWidget>

#include "DocumentOpening.h"
#include "KorvantNeeds.h"
#include "GuiOperatorSeam.h"
#include "core/Views.h"
#include "core/Frage.h"
#include "core/PreviewState.h"
#include "core/ProtocolLog.h"
#include "core/MachineState.h"
#include "core/OperatorSeam.h"
#include "core/ParamChangeLog.h"
#include "core/ParamTable.h"
#include "core/Settings.h"
#include "core/ZeroPoint.h"
#include "core/Startup.h"
#include "files/SettingsLock.h"
#include "job/JobLoader.h"
#include "job/WorkArea.h"
#include "job/ZeroPoints.h"
#include "job/WorkArea.h"
#include "job/ZeroPoints.h"
#include "ui/cam/ContourDialog.h"
#include "ui/editor/EditForm.h"
#include "ui/params/PagesDlg.h"
#include "files/ParamFiles.h"

namespace {

// What each parameter menu shows and does after the dialog closes.
struct MenuRow {
    const char* page;          // tab page made active; "" keeps the dialog's page
    const char* subPage;       // its sheet made active as well; "" none
    // Applied to the TSMaschine tab on each opening, whichever page the row itself brings to the
    // front.
    MachineTabRule machineTab;
    bool takeAcceleration;     // A: the dialog's graphics-acceleration box
    bool reloadTexts;          // E: the main window's captions again
    bool refreshWindow;        // B, C, D: Sonstige1's caption, title, id hints
};

// The one row without a window refresh; its empty page leaves the dialog on the page it would show
// by itself.
constexpr MenuRow kParameterBtn = {"", "", MachineTabRule::Standard, true, false, false};
constexpr MenuRow kKoordinaten = {"TSKoord", "", MachineTabRule::Standard, true, false, true};
constexpr MenuRow kSonstige = {"TSSonst", "", MachineTabRule::Standard, false, true, true};
constexpr MenuRow kTechnologie = {"TSTechnologie", "", MachineTabRule::Standard, false, false, true};
// The row opens TSMaschine itself, so its tab has to be visible even where the Standard rule would
// hide it.
constexpr MenuRow kMaschine = {"TSMaschine", "", MachineTabRule::AlwaysVisible, false, false, true};
constexpr MenuRow kWerkzeuge = {"TSWerk", "", MachineTabRule::HideOnly, true, false, true};
constexpr MenuRow kFormat = {"TSFormat", "", MachineTabRule::HideOnlyBasic, false, false, true};
// The machine sheet opened on its interfaces or its monitoring signals. The
// dialog's own page restore replaces the sheet by the remembered one.
constexpr MenuRow kSchnittstelle = {"TSMaschine", "TSMaschineSchnittstellen", MachineTabRule::AlwaysVisible, false, false, true};
constexpr MenuRow kSignale = {"TSMaschine", "TSMaschineUeberwachung", MachineTabRule::AlwaysVisible, false, false, true};
constexpr MenuRow kMakro = {"TSMakro", "", MachineTabRule::HideOnly, false, false, true};

} // namespace


// Standard and AlwaysVisible decide afresh, while the two HideOnly rules can only take the tab
// away: a tab that is already hidden stays hidden, because visibleNow is handed back. With
// P_BASICSET 1 and P_OEM 3, Standard and HideOnly give false, AlwaysVisible gives true and
// HideOnlyBasic keeps visibleNow, since it does not look at P_OEM.
bool MachineTabVisible(MachineTabRule rule, bool visibleNow)
{
    const bool basic = Param(P_BASICSET) >= 1;
    const bool plainOem = Param(P_OEM) == 0;
    switch (rule) {
    case MachineTabRule::Standard: return basic && plainOem;
    case MachineTabRule::AlwaysVisible: return true;
    case MachineTabRule::HideOnly: return (!basic || !plainOem) ? false : visibleNow;
    case MachineTabRule::HideOnlyBasic: return !basic ? false : visibleNow;
    }
    return visibleNow;
}

// The common path of the menu clicks. When ParameterLock refuses, neither the dialog nor the
// follow-up steps run, so no setting or caption is touched. Both steps are virtual, so a window or
// a test can replace either one alone.
void TKorvantOperations::RunMenu(const QString& page, MachineTabRule tab, bool takeAcceleration,
                                 bool reloadTexts, bool refreshWindow)
{
    if (!ParameterLock())
        return;
    ShowParameterDialog(page, tab);
    AfterParameterDialog(takeAcceleration, reloadTexts, refreshWindow);
}

namespace {
// A QTabWidget keeps its pages in an inner stacked widget, so the tab widget is the grandparent of
// the sheet; with any other nesting the cast gives null and the sheet is left alone. RunMenu is
// private, which is why the click handlers, as members, form the pointer and pass it in.
void Run(TKorvantOperations& w, const MenuRow& row,
         void (TKorvantOperations::*run)(const QString&, MachineTabRule, bool, bool, bool))
{
    // The sheet inside the page goes first; showing the page keeps it.
    if (TheForms().PagesDlg && *row.subPage)
        if (QWidget* sheet = TheForms().PagesDlg->Control(row.subPage))
            if (auto* tabs = qobject_cast<QTabWidget*>(sheet->parentWidget() ? sheet->parentWidget()->parentWidget() : nullptr))
                tabs->setCurrentWidget(sheet);
    (w.*run)(QString::fromLatin1(row.page), row.machineTab, row.takeAcceleration, row.reloadTexts, row.refreshWindow);
}
} // namespace

void TKorvantOperations::ParameterBtnClick() { Run(*this, kParameterBtn, &TKorvantOperations::RunMenu); }
void TKorvantOperations::Koordinaten1Click() { Run(*this, kKoordinaten, &TKorvantOperations::RunMenu); }
void TKorvantOperations::Sonstige1Click() { Run(*this, kSonstige, &TKorvantOperations::RunMenu); }
void TKorvantOperations::Technologie1Click() { Run(*this, kTechnologie, &TKorvantOperations::RunMenu); }
void TKorvantOperations::Maschine1Click() { Run(*this, kMaschine, &TKorvantOperations::RunMenu); }
void TKorvantOperations::Werkzeuge1Click() { Run(*this, kWerkzeuge, &TKorvantOperations::RunMenu); }
void TKorvantOperations::ParameterFormatClick() { Run(*this, kFormat, &TKorvantOperations::RunMenu); }
void TKorvantOperations::Makro1Click() { Run(*this, kMakro, &TKorvantOperations::RunMenu); }
// Behind the settings lock like every other way into the dialog: the signal
// assignment changes what the machine does on its inputs and outputs.
void TKorvantOperations::Signale1Click() { Run(*this, kSignale, &TKorvantOperations::RunMenu); }
void TKorvantOperations::Schnittstelle1Click() { Run(*this, kSchnittstelle, &TKorvantOperations::RunMenu); }

// Prepares the tabs, runs the dialog through AskOperator and applies an OK that did not come from
// the button. It returns nothing, so RunMenu goes on to AfterParameterDialog after OK, Cancel and
// the close box alike, and also when there is no dialog.
void TKorvantOperations::ShowParameterDialog(const QString& page, MachineTabRule machineTab)
{
    if (!TheForms().PagesDlg)
        return;
    if (auto* tabs = TheForms().PagesDlg->findChild<QTabWidget*>(QStringLiteral("ParamFenster"))) {
        if (QWidget* machine = tabs->findChild<QWidget*>(QStringLiteral("TSMaschine"))) {
            // findChild searches at any depth, but indexOf knows only the direct pages of this tab
            // widget and gives -1 for others, which must not reach setTabVisible.
            const int index = tabs->indexOf(machine);
            if (index >= 0)
                tabs->setTabVisible(index, MachineTabVisible(machineTab, tabs->isTabVisible(index)));
        }
        // The tab rule has been applied by now, so a row that opens TSMaschine with AlwaysVisible
        // selects a tab that can be seen. A page name that is not found leaves the current page in
        // front.
        if (!page.isEmpty())
            if (QWidget* front = tabs->findChild<QWidget*>(page))
                tabs->setCurrentWidget(front);
    }
    TheForms().PagesDlg->FormShow();
    // Through the operator seam, so that a script can close it. The close
    // box answers neither OK nor Cancel.
    OperatorRequest request;
    request.title = TheForms().PagesDlg->windowTitle();
    request.buttons = {{TPagesDlg::kOkResult, QStringLiteral("OK")}, {TPagesDlg::kCancelResult, QString()}};
    request.escapeResult = TPagesDlg::kClosedResult;
    DialogBox dialog(TheForms().PagesDlg);
    request.box = &dialog;
    // Cleared before the question, so that a flag left from an earlier opening cannot make a
    // scripted OK look as if it had been applied already.
    TheForms().PagesDlg->AppliedByButton = false;
    const int result = AskOperator(request);
    // An OK answered without the button (a script, a remote answer) applies
    // as the button does; the button has applied already.
    if (result == TPagesDlg::kOkResult && !TheForms().PagesDlg->AppliedByButton)
        TheForms().PagesDlg->ParamFormOK(TheForms().PagesDlg);
    TheForms().PagesDlg->AppliedByButton = false;
    // Comes after ParamFormOK, so the values are applied while the dialog has not yet been closed
    // and hidden.
    TheForms().PagesDlg->FormClose();
    TheForms().PagesDlg->FormHide();
    // OK and Cancel remember the page shown for the next opening.
    if (result == TPagesDlg::kOkResult || result == TPagesDlg::kCancelResult)
        TheParamDialog().startPage = TheParamDialog().page;
}

void TKorvantOperations::AfterParameterDialog(bool takeAcceleration, bool reloadTexts, bool refreshWindow)
{
    // Only rows with takeAcceleration copy the box into the window's flag; after the others the
    // flag keeps its old value. The value comes from the machine settings, not from the dialog's
    // answer.
    if (takeAcceleration)
        TheMainWindowFlags().noGraphicsAcceleration = TheMachineSettings().On(Setting::NoGraphicsAcceleration);
    RefreshAfterParameterDialog(reloadTexts, refreshWindow);
}

// --- tool colour buttons and the rotate button ----------------------------------------

void TKorvantOperations::werk1Click(int button)
{
    // ParameterLock stands last because the checks short-circuit: it is not consulted when the run
    // panel, suppressed clicks or a view that is not ready already rule the click out.
    if (RunPanelExists() || ClicksSuppressed() || !JobViewReady() || !ParameterLock())
        return;
    if (button >= 1 && button <= 10) {
        // The buttons show one bank of ten tools at a time. With ToolBankOffset 10, button 3
        // switches tool 13; with offset 0 it switches tool 3.
        ToggleToolEnabled(ToolBankOffset + button);
    } else if (button < 0) {
        ShowIdleMoves = !ShowIdleMoves;
        ViewRebuildPending = true;
        // The number after the last tool stands for the idle moves: with toolCount 10 the call
        // gets 11. ShowIdleMoves is a reference into the job preview, so the view's own switch has
        // changed before this call.
        ToggleToolEnabled(TheMachineState().toolCount + 1);
    } else {
        // Reached by button 0, and also by numbers above 10, which no tool button uses.
        AllToolsShown = !AllToolsShown;
        ToggleToolEnabled(0);
    }
    // The three speed groups are asked for again after each accepted click, including those for
    // idle moves and tool 0.
    ChangeSettings().Resend(Resend::ToolLiftSpeeds);
    ChangeSettings().Resend(Resend::ToolFeedSpeeds);
    ChangeSettings().Resend(Resend::ToolPlungeSpeeds);
    ResetJobPosition();
}

// Turns the job by a quarter. The view is reset before the lock is asked, so a refused lock still
// leaves the view at its defaults but the angle as it was.
void TKorvantOperations::drehbtnClick()
{
    if (!RunPanelExists())
        SetViewHold(false);
    ResetView();
    if (!ParameterLock())
        return;
    // Read before the change, because the log line needs the old angle and Param gives the new one
    // afterwards.
    const int32_t old = Param(P_NCDREHEN);
    // The remainder keeps the angle below a full turn: 0 becomes 90, and 270 becomes 0 instead of
    // 360.
    ChangeSettings().Value(P_NCDREHEN, (old + 90) % 360);
    LogParameterChange(P_NCDREHEN, old, Param(P_NCDREHEN));
    MarkPreviewStale();
    ChangeSettings().Changed();
    MarkJobModified();
    ResetJobPosition();
}

void TKorvantOperations::zoombtnClick() { SetZoomMode(!ZoomModeOn()); }

// Serves five buttons. ResetView and ResetViewButtons run for each of them, before any lock, and
// the last line sets the view button from the resulting view mode, also after a refused fit.
void TKorvantOperations::ansichtbtnClick(ViewButton sender)
{
    ResetView();
    ResetViewButtons();
    switch (sender) {
    case VIEW_CYCLE:
        // Steps 0, 1, 2 and back to 0. Mode 1 needs a nonzero P_AD and the limits box ticked;
        // otherwise it is skipped at once, and the cycle is 0, 2, 0.
        SetJobViewMode((TheJobZeroPoints().viewMode + 1) % 3);
        if (TheJobZeroPoints().viewMode == 1 && !(Param(P_AD) != 0 && LimitsBoxChecked()))
            SetJobViewMode(2);
        ComputeJobReferencePoint();
        SetMachineCoordinatesView(TheJobZeroPoints().viewMode >= 1);
        ZoomPreview(7);
        RebuildJobView();
        CalcViewExtents();
        SetGraphicsBusy(false);
        break;
    case VIEW_CENTER:
    case VIEW_FIT90:
    case VIEW_FIT100: {
        if (!ParameterLock())
            break;
        // Taken only while the snapshot is empty, so several fits in a row keep the values from
        // before the first one, and a single undo goes back to them. It has to precede
        // FitJobToTable, which may change these parameters.
        if (ViewUndoSnapshot.sx == 0) {
            ViewUndoSnapshot = {Param(P_SX), Param(P_SY), Param(P_UX), Param(P_UY), TheJobZeroPoints().viewMode};
            SetUndoButtonEnabled(true);
        }
        const int mode = sender == VIEW_CENTER ? 1 : sender == VIEW_FIT90 ? 2 : 3;
        // A nonzero answer means the fit did not succeed: the snapshot is emptied, undo is
        // disabled and no parameter change is announced. The view is rebuilt in both cases.
        if (FitJobToTable(mode) != 0) {
            ViewUndoSnapshot.sx = 0;
            SetUndoButtonEnabled(false);
        } else {
            // The fits with mode 2 and 3 are followed by a second call that centres the job; mode
            // 1 has done that already.
            if (mode != 1)
                FitJobToTable(1);
            SetViewButtonDown(false);
            ZoomPreview(7);
            ChangeSettings().Changed();
        }
        RebuildJobView();
        break;
    }
    case VIEW_UNDO:
        if (ViewUndoSnapshot.sx != 0) {
            ChangeSettings().Value(P_SX, ViewUndoSnapshot.sx);
            ChangeSettings().Value(P_SY, ViewUndoSnapshot.sy);
            ChangeSettings().Value(P_UX, ViewUndoSnapshot.ux);
            ChangeSettings().Value(P_UY, ViewUndoSnapshot.uy);
            // Marks the snapshot as used by clearing sx alone. Its viewMode must survive, since it
            // is read after this block to set the view mode.
            ViewUndoSnapshot.sx = 0;
            SetUndoButtonEnabled(false);
            MarkZeroPointChanged();
        }
        SetJobViewMode(ViewUndoSnapshot.viewMode);
        ZoomPreview(7);
        RebuildJobView();
        break;
    }
    SetViewButtonDown(TheJobZeroPoints().viewMode >= 1);
}

// --- editor, machine setting, contour optimiser ------------------------------------------

void TKorvantOperations::Editor1Click()
{
    LeaveOrbitMode(false);
    if (!ParameterLock())
        return;
    // Without a path to an external editor the built-in one runs, which reads a changed job again
    // when it closes.
    if (TheParamFiles().externalEditorPath.isEmpty()) {
        RunProgramEditor();
        return;
    }
    // Started directly with an argument list: the file name never passes a shell.
    QStringList arguments;
    if (!JobFilePath().isEmpty())
        arguments << JobFilePath();
    // Returns at once and keeps no tie to the started program, so nothing here waits for it or
    // reloads the job afterwards.
    QProcess::startDetached(TheParamFiles().externalEditorPath, arguments);
}

void TKorvantOperations::RunProgramEditor()
{
    // The form lives on the stack, so EditForm is valid only while ShowProgramEditor runs and is
    // set back to null before the form is destroyed. The file is loaded before the pointer is set,
    // so users of EditForm find the form already filled.
    TEditForm form(EditorOwner());
    if (!JobFilePath().isEmpty())
        form.LoadEditorFile(JobFilePath());
    EditForm = &form;
    ShowProgramEditor(form);
    EditForm = nullptr;
    // A save in the editor marked the job as changed: read it again.
    if (TheJobLoader().modified) {
        // The preview is marked stale first, so that it does not count as current while the job is
        // read again.
        MarkPreviewStale();
        LoadJobFile();
    }
}

void TKorvantOperations::ShowProgramEditor(TEditForm& form) { form.exec(); }

void TKorvantOperations::ProfilBtnClick(CommandSender)
{
    LeaveOrbitMode(false);
    // The dialog runs first; AfterMachineSetting follows only on OPERATOR_OK and only if there is
    // a graphics view to work with.
    if (RunMachineSettingDialog() == OPERATOR_OK && GraphicsViewExists())
        AfterMachineSetting();
}

// The answer of a window without this dialog: Cancel makes ProfilBtnClick stop without reloading
// anything.
int TKorvantOperations::RunMachineSettingDialog() { return OPERATOR_CANCEL; }

void TKorvantOperations::CAMbtnClick()
{
    if (!ParameterLock())
        return;
    // The hook captures this object, so it is set just for the dialog call and cleared right after
    // it; a hook left in place could call into a window that no longer exists.
    ContourDialogCancelHook() = [this] { MarkSuppressClicks(); };
    ShowContourOptimiserDialog();
    ContourDialogCancelHook() = nullptr;
}

// --- help ---------------------------------------------------------------------------------

void TKorvantOperations::HelpBtnClick()
{
    LeaveOrbitMode(false);
    // The name is appended without a separator, so programDir has to end with one; the same holds
    // for helpDir in Haftung1Click.
    OpenHelpDocument(TheStartup().programDir + QStringLiteral("Korvant.pdf"));
}

void TKorvantOperations::Index1Click() { HelpBtnClick(); }

void TKorvantOperations::Haftung1Click()
{
    LeaveOrbitMode(false);
    OpenHelpDocument(TheStartup().helpDir + QStringLiteral("2.pdf"));
}
