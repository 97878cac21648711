// The main tick: every 2 ms the link is read, the program mode advances one
// step, the periodic tasks run and the live status reaches the settings store.
#include "Korvant.h"
#include "ProgramRoot.h"

#include <QTimer>

#include "ConnectionStatus.h"
#include "ErrorReporter.h"
#include "FahrMeldung.h"
#include "MilliClock.h"
#include "link/LinkState.h"
#include "ParamChangeLog.h"
#include "ParamTable.h"
#include "Settings.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"
#include "RecentFiles.h"
#include "Registry.h"
#include "ReplyParser.h"
#include "ThreadedTimer.h"
#include "GraphicsView.h"
#include "sequences/jobrun/JobRun.h"
#include "core/MachineStatusView.h"

MainTickState& TheMainTick()
{
    return ProgramRoot::Current().Part<MainTickState>();
}


namespace {

// Runs a sub-task when its period has passed; its stamp becomes the clock, not
// stamp + period, so a late tick does not make the next run come early.
bool Due(uint32_t& stamp, uint32_t period, uint32_t now)
{
    if (stamp + period < now) {
        stamp = now;
        return true;
    }
    return false;
}

// Writes an integer value only when the store holds something else: each
// write replaces the file, and most exports change nothing.
// Against what the file holds: the exported values are never read back, so
// RegistryRead would leave the comparison at 0 and a 0 would never go out.
void WriteIfChanged(int code, int32_t value)
{
    QString stored;
    if (!RegistryStoredText(code, &stored) || stored != QString::number(value))
        RegistryWrite(code, value);
}

void WriteTextIfChanged(int code, const QString& value)
{
    QString stored;
    if (!RegistryStoredText(code, &stored) || stored != value)
        RegistryWrite(code, 0, 0, value);
}

// The job-run panel exists: shown by a run, or made and not yet gone. Asked on
// every export, so from the forms' own record: looking the windows up by name
// walks every widget of the program each time.
bool JobPanelExists()
{
    return TheForms().PlottenPanel || (TheForms().KorvantForm && TheForms().KorvantForm->JobPanelShown);
}

bool CommandSequenceOnStack() { return ModeOnStack(MODE_COMMANDS); }

// A box is open (the ticks go on behind it): its mode must stay on top.
bool BoxOpen() { return ModeOnStack(MODE_ERROR_BOX) || ModeOnStack(MODE_QUESTION); }

} // namespace

void TKorvant::TimerFunc(QObject*)
{
    if (Closing.load())
        return;
    // A command-line job waits for the start-up check to end, and for any box
    // on top (the ticks run behind an open box): loading now would replace the
    // box's mode.
    if (PendingFileLoad && !CommandSequenceOnStack() && !BoxOpen()) {
        PendingFileLoad = false;
        LoadPendingFile(this);
    }
    SetProgramClock(GetMilliClock());
    const auto now = static_cast<uint32_t>(TheProtocolLog().msClock);
    if ((SuppressClicks || SuppressStopClicks) &&
        static_cast<int32_t>(now - static_cast<uint32_t>(TheMainTick().lastDialogClickTick)) > 200) {
        SuppressClicks = false;
        SuppressStopClicks = false;
    }
    RunPeriodicTasks();
    if (TheMainTick().previewBuildDone.exchange(false)) {
        RestartLinkSupervision();
        GraphicsBusy = false;
    }
    if (act != 0) {
        // A box opened inside the outer tick's step: this tick comes from its
        // loop. Logged once for the whole wait, not 500 times a second.
        if (!BlockedTickLogged)
            ProtocolLogF("TimerFunc blockiert, act=%d", act);
        BlockedTickLogged = true;
        DispatchOpenBox();
    } else {
        BlockedTickLogged = false;
        ++act;
        PollMachineInput();
        DispatchZustand();
        act = 0;
    }
    const int32_t period = Param(P_POSTOREGISTRY);
    if (period >= 1 && static_cast<int32_t>(now - TheMainTick().lastStatusExportTick) > period) {
        TheMainTick().lastStatusExportTick = now;
        // The window's progress field shows what the job run last reported.
        JobProgress = TheJobRun().jobProgressPercent;
        ExportLiveStatus();
    }
}

void RunPeriodicTasks()
{
    const auto now = static_cast<uint32_t>(TheProtocolLog().msClock);
    Due(TheMainTick().last10msTick, 10, now);
    if (Due(TheMainTick().last100msTick, 100, now)) {
        if (TheMachineStatus().drivesNotReady && !TheMainTick().lastDrivesNotReady)
            RegistryWrite(REG_MACHINE_READY, 0);
        else if (!TheMachineStatus().drivesNotReady && TheMainTick().lastDrivesNotReady)
            RegistryWrite(REG_MACHINE_READY, 1);
        TheMainTick().lastDrivesNotReady = TheMachineStatus().drivesNotReady;
        CountOperatingTime(100);
        if (TheForms().KorvantForm) {
            ShowLoaderState(TheForms().KorvantForm);
            FollowEditorSetting(TheForms().KorvantForm);
        }
    }
    if (Due(TheMainTick().last1000msTick, 1000, now)) {
        CarryOperatingTime();
        SaveOperatingCounters();
    }
}

void ExportLiveStatus()
{
    // One replacement of the settings file for the whole export.
    RegistryBatch batch;
    const int32_t busy = TheConnectionStatus().machineBusy ? 1 : 0;
    if (busy && !TheMainTick().lastBusyExported)
        RegistryWrite(REG_CURRENT_MOVE, 1);
    else if (!busy && TheMainTick().lastBusyExported)
        RegistryWrite(REG_CURRENT_MOVE, 0);
    TheMainTick().lastBusyExported = busy;

    const int32_t referenced = TheMachineState().machineReferenced ? 1 : 0;
    if (referenced && !TheMainTick().lastReferencedExported)
        RegistryWrite(REG_REF_NEEDED, 0);
    else if (!referenced && TheMainTick().lastReferencedExported)
        RegistryWrite(REG_REF_NEEDED, 1);
    TheMainTick().lastReferencedExported = referenced;

    int32_t isLive = 0;
    RegistryRead(REG_IS_LIVE, &isLive);
    if (isLive == 0 && !TheLinkLoss().latched && !TheMachineStatus().drivesNotReady)
        RegistryWrite(REG_IS_LIVE, 1);

    WriteIfChanged(REG_POS_X, TheMachineStatus().livePosX);
    WriteIfChanged(REG_POS_Y, TheMachineStatus().livePosY);
    WriteIfChanged(REG_POS_Z, TheMachineStatus().livePosZ);
    WriteIfChanged(REG_POS_4, TheMachineStatus().livePosU);

    if (TheForms().KorvantForm && JobPanelExists()) {
        WriteIfChanged(REG_CURRENT_JOB_PROGRESS, TheForms().KorvantForm->JobProgress);
        WriteIfChanged(REG_CURRENT_JOB_TIME_MIN, TheForms().KorvantForm->JobTimeMinutes);
        WriteIfChanged(REG_CURRENT_JOB_TIME_SEC, TheForms().KorvantForm->JobTimeSeconds);
        if (TheForms().FileList) {
            WriteTextIfChanged(REG_CURRENT_JOB_COMMAND, TheForms().KorvantForm->FileListLineText);
            WriteIfChanged(REG_CURRENT_JOB_COMMAND_NO, TheForms().KorvantForm->FileListLine);
        }
    }
}

void ResetLiveStatusExport()
{
    TheMainTick().last10msTick = TheMainTick().last100msTick = TheMainTick().last1000msTick = 0;
    TheMainTick().lastDrivesNotReady = true;
    TheMainTick().lastStatusExportTick = 0;
    TheMainTick().lastBusyExported = 1;
    TheMainTick().lastReferencedExported = 1;
    TheMainTick().previewBuildDone = false;
}

void StopTimers(TKorvant* form)
{
    if (form->GraphicsTimer) {
        if (form->GraphicsTimer->Enabled())
            form->GraphicsTimer->SetEnabled(false);
        delete form->GraphicsTimer;
        form->GraphicsTimer = nullptr;
        if (form->View)
            form->View->GraphicsTimer = nullptr;
    }
    if (form->MainTimer && form->MainTimer->Enabled())
        form->MainTimer->SetEnabled(false);
    for (QTimer* t : {form->ShowTimerW1, form->ShowTimerW2, form->KeyTimerW})
        if (t && t->isActive())
            t->stop();
}

void ShowDeferredControllerError()
{
    if (TheMessageWindows().messageBoxOpen || TheMachineStatus().controllerStatus < 400)
        return;
    const int32_t state = TheMachineStatus().controllerStatus;
    // Cleared before the box: the box runs ticks, and a state that arrives
    // meanwhile is a new one.
    AcknowledgeControllerStatus();
    if (state == 402 && !TheConnectionStatus().linkOffline)
        SetConnectionOffline();
    else
        ShowErrorMessage(state, 0, 0);
}

void ClampAllParameters()
{
    for (int i = 0; ParamTable[i].key; ++i) {
        const ParamEntry& p = ParamTable[i];
        if (p.value < p.minValue) {
            LogParameterChange(i, p.value, p.minValue);
            ChangeSettings().Value(i, p.minValue);
        }
        if (p.value > p.maxValue) {
            LogParameterChange(i, p.value, p.maxValue);
            ChangeSettings().Value(i, p.maxValue);
        }
    }
}
