// The way out: the close query, the close and FormDestroy.
#include "Korvant.h"
#include "core/ProgramRoot.h"
#include "EnginePanelHost.h"
#include "core/ModeRegistry.h"
#include "core/MachineSettings.h"

#include "JobLoader.h"
#include "ZeroPoints.h"
#include "ui/preview/JobView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <QWidget>

#include "EngineCore.h"
#include "Frage.h"
#include "ParamChangeLog.h"
#include "ParamTable.h"
#include "Settings.h"
#include "PathHelpers.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "Serial.h"
#include "Startup.h"
#include "link/CommandQueue.h"
#include "link/LinkChoice.h"
#include "link/LinkState.h"

namespace {

// Asks question n with a box of its own; the box is freed after the answer.
int Ask(TKorvant* form, int n)
{
    TFrage box(form);
    return box.Frage(n);
}

// A controller that stopped answering does not hold the end of the program
// longer than this; the sequencer's own time-outs end the request sooner.
constexpr int kControllerTransferLimitMs = 20000;

// Set while a close waits for the controller: a second close asked for
// meanwhile is the same one.
struct CloseWait {
    bool waiting = false;
};

bool& CloseWaitsForController()
{
    return ProgramRoot::Current().Part<CloseWait>().waiting;
}

// What OK or the save handed to the controller may still be on its way, and
// the controller keeps the only copy of some of it (the signal assignment).
// The link and the main tick stay until it is through; the sequencer's wait
// box shows meanwhile.
void FinishControllerTransfers()
{
    if (!LinkSession().serialLink || !ControllerSettingsInTransit())
        return;
    ProtocolLog(QStringLiteral("Mainform : close waits for the controller transfer"));
    CloseWaitsForController() = true;
    QElapsedTimer waited;
    waited.start();
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!LinkSession().serialLink || !ControllerSettingsInTransit() || waited.elapsed() > kControllerTransferLimitMs)
            loop.quit();
    });
    poll.start(10);
    loop.exec();
    CloseWaitsForController() = false;
    if (LinkSession().serialLink && ControllerSettingsInTransit())
        ProtocolLog(QStringLiteral("Mainform : controller transfer not finished at the close"));
}

} // namespace

// Nothing here keeps the working files open between uses: each is written and
// closed at once. What the run left of them goes with the program, so that no
// other program takes a ready file of a run that has ended.
void CloseWorkingFiles()
{
    for (const QString& path : {TheStartup().filPath, TheStartup().rdyPath, TheStartup().lenPath})
        if (!path.isEmpty() && QFile::exists(path))
            QFile::remove(path);
}

bool TKorvant::FormCloseQuery()
{
    if (JobPanelShown || CommandLocked() || CloseWaitsForController())
        return false;
    if (Param(P_CLOSECONFIRM) != 0 && Ask(this, 23) == OPERATOR_NO)
        return false;
    const int32_t oem = Param(P_OEM);
    if (oem == 6 || oem == 7 || Param(P_CLOSEANDSAVE) != 0)
        SaveParametersAtTheEnd();
    TheMachineSettings().SetOn(Setting::CloseConfirm, Param(P_CLOSECONFIRM) > 0);
    TheMachineSettings().SetOn(Setting::CloseAndSave, Param(P_CLOSEANDSAVE) > 0);
    for (int index : {P_BACKGRND, P_GRID, P_SHOWAXIS}) {
        if (ParamTable[index].value != ParamTable[index].working) {
            for (int i : {P_BACKGRND, P_GRID, P_SHOWAXIS})
                ChangeSettings().Value(i, ParamTable[i].working);
            break;
        }
    }
    if (ParamsChanged() && Param(P_PCC) == 0) {
        const int answer = Ask(this, 1);
        if (answer == OPERATOR_CANCEL)
            return false;
        if (answer == OPERATOR_OK)
            SaveParametersAtTheEnd();
    }
    FinishControllerTransfers();
    // Only now that the window is sure to close: a cancelled question keeps
    // the view of the loaded job.
    FreeGraphicsView(this);
    return true;
}

void TKorvant::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    ProtocolLog(QStringLiteral("Mainform : FormDestroy"));
    Closing = true;
    // A job read on its worker thread must not outlive what it uses; with the
    // window gone nothing would swap a read job in, so reads run in one step.
    AbandonJobRead();
    SetJobReadInBackground(false);
    CancelJobViewBuild();
    SetJobViewBuildInBackground(false);
    RemoveEnginePanelHost();
    EngineSetHostClosing(true);
    WriteLogLine(QStringLiteral("End session"));
    DropLink();
    TheMainStartup().openPortNumber = -1;
    NoteInProcessLink(false);

    {
        RegistryBatch batch;
        int state = 0;
        if (isMinimized())
            state = 1;
        else if (isMaximized())
            state = 2;
        const QRect g = normalGeometry().isValid() ? normalGeometry() : geometry();
        RegistryWrite(REG_MAIN_STATE, state);
        RegistryWrite(REG_MAIN_WIDTH, g.width());
        RegistryWrite(REG_MAIN_LEFT, g.left());
        RegistryWrite(REG_MAIN_HEIGHT, g.height());
        RegistryWrite(REG_MAIN_TOP, g.top());
        RegistryWrite(REG_VIEWPORT, TheJobZeroPoints().viewMode);
        RegistryWrite(REG_SCREEN_SIZE, Param(P_SCREEN));
    }
    ProtocolLog(QStringLiteral("SavePositionMainWindow ok"));
    RegistryWrite(REG_STATE, 999);
    ProtocolLog(QStringLiteral("CloseMainform ok"));
    ProtocolFlush();
    RegistryWrite(REG_IS_LIVE, 0);
    // No machine is ready for anyone once the program has gone.
    RegistryWrite(REG_MACHINE_READY, 0);
    CloseWorkingFiles();
    DeleteTempFile();
    StopTimers(this);
}
