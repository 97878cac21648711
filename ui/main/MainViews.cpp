/*
 * Passes each view call on to a window, a free function or the run's state. Calls that need the
 * main window ask Main() first and are dropped, or answered with a fixed fallback, when it gives
 * null. Calls for the parameter dialog's work offsets, the manual panel and the tool dialog look
 * those up in TheForms() and work without the main window. Where a method shares its name with a
 * free function, the leading :: is essential: without it the name would resolve to the method
 * itself.
 */
#include "MainViews.h"

#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>

#include "AngleCorrection.h"
#include "GraphicsView.h"
#include "FileList.h"
#include "FMakroOffsetXYZ.h"
#include "Korvant.h"
#include "MainWindowInput.h"
#include "Werkwaehlenform.h"
#include "MachineStatusPanel.h"
#include "core/ErrorReporter.h"
#include "core/ProtocolLog.h"
#include "files/MachineSetupFiles.h"
#include "files/ParamFiles.h"
#include "link/CommandQueue.h"
#include "link/ControllerFileTransfer.h"
#include "link/LinkState.h"
#include "link/MessageQueue.h"
#include "sequences/jobrun/JobRun.h"
#include "sequences/manual/Manual.h"
#include "sequences/special/Sonder.h"
#include "ui/dialogs/FormTexts.h"
#include "ui/manual/ManualMode.h"
#include "ui/manual/ManuellPanel.h"
#include "ui/operator/PosInfo.h"
#include "core/Texts.h"
#include "core/UiHelpers.h"
#include "ui/jobpanel/PlottenPanel.h"
#include "ui/machine/TypwahlForm.h"
#include "ui/teachin/TeachinForm.h"
#include "ui/tests/MessForm.h"
#include "ui/operator/Stopwatch.h"
#include "ui/params/PagesDlg.h"
#include "ui/enginepanel/Tinfo.h"

TKorvant* MainViews::Main()
{
    // The pointer alone is not enough: it can be set while the window is still being wired up or
    // already going, and m_takesViewCalls excludes both. Ask again for each call rather than
    // keeping the result.
    TKorvant* main = TheForms().KorvantForm;
    return main && main->m_takesViewCalls ? main : nullptr;
}

void MainViews::SetMainCaption(const QString& caption)
{
    if (TKorvant* form = Main())
        form->setWindowTitle(caption);
}

void MainViews::ParamSichernClick()
{
    if (TKorvant* form = Main())
        form->ParamSichernClick();
}

void MainViews::posbtnClick()
{
    if (TKorvant* form = Main())
        form->posbtnClick();
}

void MainViews::CloseMainWindow()
{
    if (Main())
        ::CloseMainWindow();
}

bool MainViews::JobPanelShown()
{
    TKorvant* form = Main();
    return form && form->JobPanelShown;
}

void MainViews::MarkDialogClick()
{
    if (TKorvant* form = Main()) {
        form->SuppressClicks = true;
        // The time is taken from the protocol log's millisecond clock, so whatever compares
        // against it has to use that same clock.
        TheMainTick().lastDialogClickTick = TheProtocolLog().msClock;
    }
}

void MainViews::BringMainWindowToFront()
{
    if (TKorvant* form = Main()) {
        form->raise();
        form->activateWindow();
    }
}

void MainViews::SetStatusPanel(int panel, const QString& text, bool ownerDrawn)
{
    if (TKorvant* form = Main()) {
        form->SetStatusText(panel, text);
        // Only panel 2 has a drawn form, so ownerDrawn has no effect for other panels. While the
        // panel is drawn, the text set above stays hidden, and the painter replaces it once the
        // drives are ready.
        if (panel == 2)
            SetMachinePanelOwnerDrawn(form, ownerDrawn);
    }
}

void MainViews::RepaintStatusBar()
{
    if (TKorvant* form = Main())
        form->StatusBar->update();
}

void MainViews::ClearAngleOptions()
{
    // Main() serves only as a gate here: the two flags belong to the angle points, not to the
    // window.
    if (Main())
        TheAnglePoints().point1ByDevice = TheAnglePoints().point2ByDevice = false;
}

void MainViews::SetAngleInstruction(const QString& text)
{
    if (TKorvant* form = Main())
        form->lWinkelSkalierungAnweisung->setText(text);
}

void MainViews::EndAngleScalingUi()
{
    if (TKorvant* form = Main()) {
        // The graphics view may not exist; the buttons and the angle window are still put back to
        // their state before scaling.
        if (form->View)
            form->View->ReturnToPlainInteraction();
        form->bWinkelSkalierungAbbrechen->setEnabled(false);
        form->bWinkelSkalierungStart->setEnabled(true);
        form->RestoreAngleWindow();
    }
}

void MainViews::SaveParameterFiles(const QString& job)
{
    if (Main()) {
        ::SaveParameterFiles(job);
        // Comes after the files are written, and is skipped together with them when there is no
        // main window.
        RequestParameterStore();
    }
}

void MainViews::SaveMachineSetup(const QString& path)
{
    if (Main())
        ::SaveMachineSetup(path, true);
}

// A result of 100 can simply mean that no main window takes calls, so it is no proof of what the
// system reported.
int MainViews::GetWindowsVersion() { return Main() ? ::GetWindowsVersion() : 100; }

// The run's own position, whether or not the main window is there.
void MainViews::ResetJobPosition() { ::ResetJobPosition(); }

void MainViews::CopyWorkOffsetEditsToZeroEdits(int n)
{
    // Needs only the parameter dialog; unlike the technology button and page visibility calls
    // below, it does not ask for the main window.
    if (TheForms().PagesDlg)
        TheForms().PagesDlg->CopyWorkOffsetEditsToZeroEdits(n);
}

void MainViews::ShowWorkOffsetInDialog(int n, double x, double y, double z, double u)
{
    // The dialog takes the axes by index, 0 for x up to 3 for u. The array lives only until this
    // method returns.
    const double mm[4] = {x, y, z, u};
    if (TheForms().PagesDlg)
        TheForms().PagesDlg->ShowWorkOffsetInDialog(n, mm);
}

void MainViews::ShowManualPanelWorkOffset(int n, int axis, double value)
{
    // The cast gives null both when there is no panel and when the object is of another type, so
    // one test covers the two cases.
    if (auto* panel = dynamic_cast<TManuellPanel*>(TheForms().ManuellPanel))
        panel->ShowWorkOffset(n, axis, value);
}

void MainViews::PosInfoUpdate(int axis, int32_t position)
{
    if (Main())
        ::PosInfoUpdate(axis, position);
}

void MainViews::PosInfoUpdateAll()
{
    if (Main())
        ::PosInfoUpdateAll();
}

void MainViews::PushBackMessage(int message)
{
    if (Main())
        ::PushBackMessage(message);
}

void MainViews::NullFahrenClick()
{
    // The click handler runs directly, with SENDER_APPLICATION in place of a button as its sender.
    if (TKorvant* form = Main())
        form->sbNullFahrenClick(SENDER_APPLICATION);
}

void MainViews::ParkPositionClick()
{
    if (TKorvant* form = Main())
        form->sbParkPositionClick(SENDER_APPLICATION);
}

void MainViews::MultipleZeroClick()
{
    if (TKorvant* form = Main())
        form->bMultipleZeroClick();
}

void MainViews::LoadParameterFiles()
{
    if (Main())
        ::LoadParameterFiles();
}

// The message box's LEDs are the built-in engine's simulated input pins, as
// the engine's own panel's are; with an outside controller nothing reads them.
void MainViews::SetSimInputPin(int pin, bool on) { SwitchSimInputPin(pin, on); }

bool MainViews::SimInputPin(int pin) { return SimInputPinOn(pin); }

// The path has to become a file URL first: parsed as a plain URL, the drive letter in
// C:/jobs/a.txt would be taken for the scheme.
bool MainViews::ShellOpen(const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

void MainViews::ShowPosInfo()
{
    if (Main())
        ::ShowPosInfo();
}

void MainViews::ShowStopwatch()
{
    if (Main())
        ::ShowStopwatch();
}

void MainViews::ShowFileListLine(int32_t line)
{
    if (Main())
        ::ShowFileListLine(line);
}

// The link switches the collet's bit itself; the byte goes out with the run's
// next change.
void MainViews::SelectTool(int tool)
{
    if (Main())
        ::SelectTool(tool);
}

void MainViews::SetJobOutputBit(int bit)
{
    if (Main())
        ::SetJobOutputBit(bit, false);
}

// The manual and special-function modes answer these for the link, with or
// without the main window.
int32_t MainViews::GetHandwheelAxis() { return GetHandwheelSpindleValue(); }

int32_t MainViews::GetTestAnalogOutput() { return ::GetTestAnalogOutput(); }

void MainViews::LoadTexte()
{
    if (TKorvant* form = Main())
        ::LoadTexte(form);
}

void MainViews::AcceptLoadedFile()
{
    if (TKorvant* form = Main())
        ::AcceptLoadedFile(form);
}

// The start-up check ends with the OEM rules: the link is confirmed then.
void MainViews::SetOEMMode()
{
    if (TKorvant* form = Main()) {
        ReleaseLinkLoss();
        ::SetOEMMode(form);
    }
}

void MainViews::ApplyOemBrandToTexts()
{
    // The order matters: the texts are loaded before they are applied to the window, and the title
    // is looked after last.
    if (TKorvant* form = Main()) {
        ::LoadTexte(form);
        ApplyLanguageTexts(form);
        form->EnsureWindowTitle();
    }
}

void MainViews::RemoveMenuShortcuts()
{
    if (TKorvant* form = Main())
        form->RemoveMenuShortcuts();
}

void MainViews::ShowLogo(bool show)
{
    if (TKorvant* form = Main())
        form->ShowLogo(show);
}

void MainViews::UpdateTechnologyButton()
{
    // Both windows are required: the parameter dialog alone is not enough while the main window
    // takes no calls.
    if (Main() && TheForms().PagesDlg)
        TheForms().PagesDlg->UpdateTechnologyButton();
}

void MainViews::UpdateParamPageVisibility()
{
    if (Main() && TheForms().PagesDlg)
        TheForms().PagesDlg->UpdateParamPageVisibility();
}

void MainViews::CBEinAusAlleClick()
{
    if (Main())
        RebuildSignalLists();
}

void MainViews::EnableMainWindowControls(bool on)
{
    if (TKorvant* form = Main())
        form->EnableRunWindowControls(on);
}

void MainViews::ShowZeroPointButton(const QString& text)
{
    if (TKorvant* form = Main())
        form->bMultipleZero->setText(text);
}

void MainViews::StopwatchCommand(int command)
{
    if (Main() && TheForms().uhrform)
        TheForms().uhrform->StopwatchCommand(command);
}

// Each call builds a new panel and hands it over without giving it a parent here. The caller must
// be ready for null.
JobPanelView* MainViews::CreatePanelWindow(JobPanel& panel) { return Main() ? new TPlottenPanel(panel) : nullptr; }

void MainViews::JobMainTick()
{
    if (TKorvant* form = Main()) {
        // Runs the window's timer handler directly, with act set to 0 each time, so the tick can
        // also be driven from elsewhere, as ShowMachineTypeChoice does.
        form->act = 0;
        form->TimerFunc(qApp);
    }
}

// The fallback is true, unlike the other yes-or-no calls that depend on the main window: having no
// window must not read as being in the background.
bool MainViews::IsActiveApplication() { return Main() ? ::IsActiveApplication() : true; }

void MainViews::LoadJobParameterFiles(const std::string& jobPath)
{
    // fromStdString reads the bytes as UTF-8, so a job path in another encoding would lose its
    // umlauts.
    if (Main())
        ::LoadParameterFiles(QString::fromStdString(jobPath));
}

void MainViews::ShowJobListing(bool show)
{
    if (!Main())
        return;
    if (show)
        OpenFileList();
    else
        CloseFileList();
}

// The run's tool, once the run's mode is there, with or without the window.
int32_t MainViews::JobTool() { return TheJobRun().jobTool; }

// The collet buttons show the collet: down while it is open (the spindle off).
void MainViews::ColletButtonsSynced()
{
    // setChecked does not emit clicked, so showing the state here does not set off a handler bound
    // to that signal; one bound to toggled would run if the state changes.
    if (TKorvant* form = Main(); form && form->Spannzangebtn)
        form->Spannzangebtn->setChecked(TheColletButtons().main.down);
    // Updated even without a main window. A disabled button keeps the state it has.
    if (Twerkwaehlenform* tools = TheForms().werkwaehlenform; tools && tools->SpeedBtn1->isEnabled())
        tools->SpeedBtn1->setChecked(TheColletButtons().toolSelect.down);
}

void MainViews::MachineSettingChanged()
{
    if (TKorvant* form = Main())
        form->MarkMachineSettingChanged();
}

void MainViews::RunMakroOffsetDialog()
{
    if (Main())
        ::RunMakroOffsetDialog();
}

MessView* MainViews::CreateMessWindow() { return Main() ? ::CreateMessWindow() : nullptr; }

// The window's timer runs the main tick while it is up.
bool MainViews::ShowMachineTypeChoice()
{
    // False tells the caller that no choice could be offered; true says only that it ran, not what
    // was picked.
    if (!Main())
        return false;
    // The callback goes through TheViews() instead of holding the form, so JobMainTick asks Main()
    // again at each tick and does nothing once the window has stopped taking calls.
    RunMachineTypeChoice([] { TheViews().JobMainTick(); });
    return true;
}

void MainViews::MachineSettingNamed(const QString& name)
{
    if (TKorvant* form = Main()) {
        form->ProfileName = name;
        // For a setting named Demo the panel shows text (1, 132), a blank, Demo and eight trailing
        // blanks.
        form->SetFileStatusText(1, GetText(1, 132) + QLatin1Char(' ') + name + QString(8, QLatin1Char(' ')));
        // No profile after a machine-type choice: every item is part of the setting.
        ApplyProfileFile(form, QStringLiteral("0"));
    }
}

void MainViews::CloseToolDialog()
{
    // The dialog may refuse through ClosesOnRequest and then stays open; the caller is not told.
    if (TheForms().werkwaehlenform && TheForms().werkwaehlenform->ClosesOnRequest())
        TheForms().werkwaehlenform->done(1);
}

bool MainViews::CreateTeachinForm()
{
    if (!Main())
        return false;
    ::CreateTeachinForm();
    return true;
}

void MainViews::CloseTeachinForm(int result)
{
    if (Main())
        ::CloseTeachinForm(result);
}

void MainViews::FreeTeachinForm()
{
    if (Main())
        ::FreeTeachinForm();
}

void MainViews::TeachinProgramChanged()
{
    if (Main())
        ::TeachinProgramChanged();
}

void MainViews::ToggleTeachinOutput(int output)
{
    if (Main())
        ToggleOutput(output);
}

QString MainViews::ChooseTeachinSaveFile(const QString& folder, const QString& name, const QString& title)
{
    // Without a main window no dialog opens and the name comes back empty, so an empty result must
    // not be used as a path.
    return Main() ? ::ChooseTeachinSaveFile(folder, name, title) : QString();
}

// Here -1 stands for a transfer that was never started because no main window takes calls.
int32_t MainViews::TransferControllerFile(int32_t kind) { return Main() ? RunControllerFileTransfer(kind) : -1; }

void MainViews::ShowProfileStatus(const QString& text)
{
    if (TKorvant* form = Main()) {
        // The text goes in as given, so the caller supplies the complete line; MachineSettingNamed
        // writes to the same panel but adds its own label and padding.
        form->SetFileStatusText(1, text);
        form->FileStatusBar->update();
    }
}
