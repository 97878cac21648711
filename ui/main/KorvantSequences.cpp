// The sequences the window drives: their program modes are installed when the
// window starts, and the window answers what the job run and the command
// sequencer ask of it (locking the run controls for a mode whose record asks
// for it while its panel is up, the zero-point caption, the parameter dialog's
// format selector).
#include "Korvant.h"
#include "ManualPanelWiring.h"
#include "ui/params/PagesDlg.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <iterator>

#include "Views.h"
#include "FahrMeldung.h"
#include "JobImport.h"
#include "MessageQueue.h"
#include "NamedControls.h"
#include "ModeRegistry.h"
#include "ProgramMode.h"
#include "Startup.h"
#include "FMakroOffsetXYZ.h"
#include "ui/tests/MessForm.h"
#include "sequences/Homing.h"
#include "sequences/Makro.h"
#include "sequences/jobrun/JobRun.h"
#include "ui/jobpanel/PlottenPanel.h"
#include "core/ProtocolLog.h"
#include "ui/manual/JoyCal.h"
#include "ui/manual/JoystickWindows.h"
#include "ui/manual/ManualMode.h"
#include "ui/manual/NumLockKeyboard.h"
#include "ui/tests/SonderFunctions.h"
#include "sequences/MoveToPosition.h"
#include "sequences/SequenceModes.h"
#include "sequences/teachin/Teachin.h"
#include "ui/teachin/TeachinForm.h"

namespace {

// The format page's radio buttons of the built-in formats, by number. The
// loader passes only formats with a record; one the page has no button for
// checks none rather than passing for HP-GL.
constexpr const char* kFormatButtons[] = {"rbHPGL",       "RadioButton2", "RadioButton3", "rbDinIso",
                                          "RadioButton5", "rbMulticam2d", "rbIsel",       "RadioButton8",
                                          "RadioButton9", "RadioButton10"};

void SelectFormatButton(int format)
{
    if (format >= 0 && format < int(std::size(kFormatButtons)))
        DlgCheck(kFormatButtons[format], true);
}

void SetEnabled(std::initializer_list<QToolButton*> buttons, bool on)
{
    for (QToolButton* b : buttons)
        if (b)
            b->setEnabled(on);
}

} // namespace

void TKorvant::InstallSequences()
{
    InstallSequenceModes();
    // A mode whose record locks the run controls locks them through here.
    SetRunControlsLock([this](bool locked) { LockRunControls(locked); });
    InstallManualPanel();
    InstallNumLockAccess();
    InstallJoystickWindows(Joystick);
    JoyCalSaveParameters() = [this] { ParamSichernClick(); };
    // The pilot laser is the auxiliary output that manual mode switches.
    InstallSonderWindows();
    TheManualPanelHooks().lastPage = [this] { return LastManualPage; };
    TheManualPanelHooks().setLastPage = [this](int page) { LastManualPage = page; };
    TheManualPanelHooks().pointerOverDialog = [this] { HoverState = 1; };
    TheManualPanelHooks().suppressClicks = [this] {
        TheMainTick().lastDialogClickTick = TheProtocolLog().msClock;
        SuppressClicks = true;
    };
    WireManualPanelHooks(*this);
    TheManualPanelHooks().jobStartPossible = [this] { return StartBtn && StartBtn->isEnabled(); };
    // The display timer carries out what the panel's keys hand over once
    // the panel has gone.
    TheManualPanelHooks().requestJobStart = [this] {
        DeferredStartTicks = 0;
        DeferredStart = true;
    };
    TheManualPanelHooks().requestHoming = [this] { DeferredHoming = true; };
    SetFormatSelector(SelectFormatButton);
}

void TKorvant::RemoveSequences()
{
    RemoveSequenceModes();
    RemoveManualPanel();
    RemoveNumLockAccess();
    RemoveJoystickWindows();
    JoyCalSaveParameters() = nullptr;
    TheManualPanelHooks() = ManualPanelHooks();
    SetRunControlsLock(nullptr);
    SetFormatSelector(nullptr);
}

void TKorvant::LockRunControls(bool locked)
{
    if (locked) {
        JobPanelShown = true;
        RunControlsLocked = true;
        SetEnabled({posbtn, movebtn}, false);
        CamButtonWasEnabled = CAMbtn->isEnabled();
        CAMbtn->setEnabled(false);
        N2DCAM1->setEnabled(false);
        SetEnabled({bMultipleZero, sbWinkelSkalierung}, false);
        RestoreArrowCursor();
        return;
    }
    JobPanelShown = false;
    if (!RunControlsLocked)
        return;
    RunControlsLocked = false;
    SetEnabled({sbWinkelSkalierung, vollbtn, zoombtn, posbtn, movebtn, bMultipleZero}, true);
    zoombtn->setChecked(false);
    CAMbtn->setEnabled(CamButtonWasEnabled);
    N2DCAM1->setEnabled(CamButtonWasEnabled);
    if (!GraphicsBusy)
        sbDrehenOben->setEnabled(true);
    if (OrbitModeOn() && !GraphicsBusy)
        SetEnabled({sbOrbit, vollbtn}, true);
    // The view keeps the cursor of its mouse mode on its own widget.
    if (!TheStartup().startMinimized)
        activateWindow();
}

void TKorvant::EnableRunWindowControls(bool on)
{
    // The command bar goes grey as one: its buttons keep their own states
    // for afterwards.
    ToolBar1->setEnabled(on);
    Panel1->setEnabled(on);
    for (QAction* menu : menuBar()->actions())
        menu->setEnabled(on);
    SetEnabled({posbtn, drehbtn, movebtn, sbScale}, on);
    if (!GraphicsBusy)
        ansichtbtn->setEnabled(on);
    const bool limits = on && LimitsBoxChecked();
    SetEnabled({acenterbtn, a90btn, a100btn, aundobtn}, limits);
}
