// Start-up of the main window: FormCreate before it is shown, FormShow when it
// first appears, the link object and the joystick set-up.
#include "core/JobFile.h"
#include "Korvant.h"
#include "ProgramRoot.h"
#include "ui/params/PagesDlg.h"

#include <QAbstractEventDispatcher>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPixmap>
#include <QScreen>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTimer>
#include <QToolButton>

#include "EngineCore.h"
#include "EnginePanelHost.h"
#include "ErrorReporter.h"
#include "FormTexts.h"
#include "Joystick.h"
#include "KeypadKeys.h"
#include "Frage.h"
#include "CommandQueue.h"
#include "LinkChoice.h"
#include "MacroFiles.h"
#include "MachineState.h"
#include "ParamChangeLog.h"
#include "ParamFiles.h"
#include "ParamTable.h"
#include "Settings.h"
#include "PathHelpers.h"
#include "ProgramMode.h"
#include "ProtocolLog.h"
#include "RecentFiles.h"
#include "Registry.h"
#include "ReplyParser.h"
#include "Serial.h"
#include "Startup.h"
#include "Texts.h"
#include "ThreadedTimer.h"
#include "ControllerIdentity.h"
#include "JobSelectionFile.h"
#include "UiHelpers.h"
#include "FileList.h"
#include "WindowStandIns.h"
#include "WindowCheck.h"
#include "WorkOffsets.h"
#include "ZeroPoints.h"
#include "ui/editor/EditForm.h"
#include "link/LinkState.h"
#include "link/MachineFacts.h"
#include "core/MachineStatusView.h"

MainStartup& TheMainStartup()
{
    return ProgramRoot::Current().Part<MainStartup>();
}

namespace {

void RemoveIfReadable(const QString& path)
{
    QFile f(path);
    if (f.open(QIODevice::ReadOnly)) {
        f.close();
        QFile::remove(path);
    }
}

// Window geometry of the previous run (step 19 of the creation).
void RestoreGeometry(TKorvant* form)
{
    form->LastScreenSize = -1;
    LoadStoredVirtualScreen();
    int32_t screenSize = 0;
    if (RegistryRead(REG_SCREEN_SIZE, &screenSize)) {
        form->LastScreenSize = screenSize;
        QRect g = form->geometry();
        int32_t v = 0;
        if (RegistryRead(REG_MAIN_WIDTH, &v) && v > 0)
            g.setWidth(v);
        if (RegistryRead(REG_MAIN_LEFT, &v) && CheckWindowPosition(true, v))
            g.moveLeft(v);
        if (RegistryRead(REG_MAIN_HEIGHT, &v) && v > 0)
            g.setHeight(v);
        if (RegistryRead(REG_MAIN_TOP, &v) && CheckWindowPosition(false, v))
            g.moveTop(v);
        // Only what lies on the screen the window opens on: a stored size
        // that does not fit there (another screen, a damaged file) is dropped.
        const QRect free = CurrentFormScreen().available;
        const std::optional<QRect> fitted = free.isValid() ? FitStoredGeometry(g, free) : std::optional<QRect>(g);
        if (fitted)
            form->setGeometry(*fitted);
        else
            ProtocolLog(QStringLiteral("Stored window geometry dropped: it does not fit the screen"));
    } else {
        form->LastScreenSize = -1;
        ChangeSettings().Value(P_SCREEN, 5);
        form->ParamSichernClick();
    }
}

} // namespace

void TKorvant::FormCreate()
{
    LatchLinkLoss();  // IsLive only once the start-up check has confirmed the link
    RenderDivider = -1;
    NoteMainFormStarting(true);
    EngineSetHostClosing(false);
    ProtocolLog(QStringLiteral("Mainform : FormCreate"));
    cbStartStopRender->setVisible(false);
    vRenderCount->setVisible(false);
    RestoreArrowCursor();
    HomingQuestionOpen = 0;

    MainTimer = new TThreadedTimer(this);
    MainTimer->SetEnabled(false);
    MainTimer->SetInterval(5);
    MainTimer->SetThreadPriority(tpTimeCritical);
    MainTimer->SetOnTimer([this](QObject* sender) { TimerFunc(sender); });

    sbScale->setVisible(TheStartup().scaleSwitch);
    ResetViewState(this);
    GraphicsBusy = false;
    ShowIdleMoves = false;
    TheFormScaling().busy = true;

    RecentListPath = TheStartup().programDir + QStringLiteral("Korvant.001");
    ClearRecentFileCount();
    TheParamDialog().shown = false;
    LoadRecentFiles(RecentListPath);
    Datei1Click();

    ProtocolLog(QStringLiteral("Start GetRegistry"));
    TheMainStartup().paramLoad = true;
    LoadParameterFiles();
    // The program's own files: a job named on the command line is not loaded
    // yet, and nothing may be written beside it.
    SaveParameterFiles();
    RequestParameterStore();
    SetDefaultKeypadKeys();
    ReadJobSelectionFile();

    NoteSelectedWorkOffset(Param(P_NULLC));
    if (Param(P_WERK30)) {
        NoteToolCount(30);
        cbNextWerkzeugGroup->setEnabled(true);
        cbNextWerkzeugGroup->setStyleSheet(QString());
    } else {
        NoteToolCount(10);
        cbNextWerkzeugGroup->setEnabled(false);
        cbNextWerkzeugGroup->setStyleSheet(QStringLiteral("background-color: rgb(128,128,128);"));
    }
    const int32_t post = Param(P_POSTOREGISTRY);
    if (post >= 1 && post <= 49)
        ChangeSettings().Value(P_POSTOREGISTRY, 50);
    if (Param(P_USEMULTIPLE0)) {
        TakeZeroFromParameters();
    }
    if (!TheStartup().startMinimized) {
        ApplyVisualStyle(this, Param(P_WINST));
        SelectToolbarGlyphs(this, Param(P_WINST));
    }
    TheFormScaling().designWidth = TheFormScaling().fromWidth = width();
    TheFormScaling().designHeight = TheFormScaling().fromHeight = height();
    RestoreGeometry(this);

    // A command left from before the start (a close, a park, a reload, a step
    // of the feed override) was meant for a run that has ended: this one
    // starts without it.
    // Both command values go: the one not read now is read once SELPING
    // changes.
    int32_t command = 0;
    if (RegistryRead(REG_COMMAND, &command))
        RegistryWrite(REG_COMMAND, 0);
    int32_t step = 0;
    if (RegistryRead(REG_INC_DEC_SPD_OVR, &step) && step != 0)
        RegistryWrite(REG_INC_DEC_SPD_OVR, 0);
    {
        RegistryBatch batch;
        RegistryWrite(REG_ERROR_NO, 0);
        RegistryWrite(REG_ERROR_QUIT, 0);
        RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("nul"));
        RegistryWrite(REG_STATE, 0);
        RegistryWrite(REG_MACHINE_READY, 0);
    }
    drehbtn->setChecked(TheJobZeroPoints().viewMode == 1);
    ProtocolLog(QStringLiteral("GetPositionMainWindow ok"));

    TheMainStartup().oemPictureFileFound = QFileInfo(TheStartup().logoPicturePath).isReadable();
    if (TheStartup().showOemPicture != 0 && TheMainStartup().oemPictureFileFound) {
        Image1->setPixmap(QPixmap(TheStartup().logoPicturePath));
        Panel4->setVisible(true);
    }
    if (TheStartup().startMinimized)
        setWindowState(windowState() | Qt::WindowMinimized);
    if (TheStartup().noQuit) {
        setWindowFlag(Qt::WindowCloseButtonHint, false);
        setWindowFlag(Qt::WindowSystemMenuHint, false);
        ExitBtn->setEnabled(false);
        Beenden1->setEnabled(false);
    }

    // Taken before the language files are read, and only once.
    EditorUntitledName() = GetText(6, 23);
    LoadLanguageFiles();
    ProtocolLog(QStringLiteral("GetMessages ok"));
    LoadMacroFiles();
    ProtocolLog(QStringLiteral("GetParameters ok"));
    SetStatusText(2, GetText(6, 28));

    // The built-in engine shows its I/O panel when the link opens it.
    InstallEnginePanelHost();
    InitCOMPort(this);
    ProtocolLog(QStringLiteral("InitCOMPort ok"));
    SetupJoystick(this);

    if (TheStartup().inProcessLink)
        MainTimer->SetInterval(2);
    MainTimer->SetEnabled(true);
    ShowTimerW2->start();
    ShowTimerW1->start();
    KeyTimerW->start();

    RemoveIfReadable(TheStartup().filPath);
    RemoveIfReadable(TheStartup().lenPath);
    RemoveIfReadable(TheStartup().rdyPath);
    DeleteTempFile();
    // A job that a second start handed over since the reset above is kept:
    // clearing the value again here would lose it.
    if (!TheModes().dispatchStopped) {
        QString handedOver;
        if (!RegistryRead(REG_NEW_FILE, nullptr, nullptr, &handedOver) || handedOver.isEmpty())
            RegistryWrite(REG_NEW_FILE, 0, 0, QStringLiteral("nul"));
    }
    if (!QFileInfo(TheStartup().templateDir).isDir())
        QDir().mkpath(TheStartup().templateDir);
    if (Param(P_PRELLO))
        RemoveMenuShortcuts();
    HidFormFromDialog = false;
    if (Param(P_HANDRAD) != 0) {
        ProtocolLog(QStringLiteral("Start HidForm"));
        CreateHidForm(this);
    }
    RoundMarkerPoints = Param(P_QUADRATPOINT) == 0;
    // The application's idle handler: whenever the event loop has nothing
    // left to do, the collet buttons catch up with the collet.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            [this] { ApplicationIdle(this); });
    TheFormScaling().on = true;
    ScaleMainWindow(this);
}

void TKorvant::FormShow()
{
    ShowTextIdHints(this);
    ProtocolLog(QStringLiteral("Mainform : FormShow"));
    {
        RegistryBatch batch;
        RegistryWrite(REG_CURRENT_NC_FILE, 0, 0, JobFilePath());
        RegistryWrite(REG_CURRENT_JOB_PROGRESS, JobProgress);
        RegistryWrite(REG_CURRENT_JOB_TIME_MIN, JobTimeMinutes);
        RegistryWrite(REG_CURRENT_JOB_TIME_SEC, JobTimeSeconds);
        RegistryWrite(REG_CURRENT_JOB_COMMAND_NO, FileListLine);
        RegistryWrite(REG_CURRENT_JOB_COMMAND, 0, 0, FileListLineText);
    }

    const QString eightBlanks(8, QLatin1Char(' '));
    QString profile;
    const bool stored = RegistryRead(REG_LAST_OPENED_PROFILE, nullptr, nullptr, &profile);
    if (stored) {
        while (profile.endsWith(QLatin1Char(' ')))
            profile.chop(1);
        ProfileName = profile;
        RebuildSignalLists();
    }
    if (stored && !ProfileName.contains(QLatin1Char('*'))) {
        SelectiveSaveName = ProfileName;
        SetFileStatusText(1, GetText(1, 132) + " " + ProfileName + eightBlanks);
        QString templateName;
        RegistryRead(REG_LAST_USED_TEMPLATE, nullptr, nullptr, &templateName);
        if (!templateName.isEmpty()) {
            TemplateName = templateName;
            ApplyProfileFile(this, templateName);
        } else {
            SelectiveSaveName.clear();
            TemplateName.clear();
            ApplyProfileFile(this, QStringLiteral("0"));
        }
    } else {
        ProfileName = QStringLiteral("default");
        SetFileStatusText(1, GetText(1, 132) + " " + ProfileName + eightBlanks);
        ApplyProfileFile(this, QStringLiteral("0"));
    }

    if (Param(P_TX) > TheTexts().lastLanguageIndex && TheTexts().lastLanguageIndex >= 0)
        ChangeSettings().Value(P_TX, TheTexts().lastLanguageIndex);
    SetLanguageIndex(Param(P_TX));
    LoadTexte(this);
    if (!QFileInfo(TheStartup().helpDir).isDir()) {
        TFrage box(this);
        box.Frage(16);
    }
    if (TheMachineState().controllerFamily == 4)
        Sonstige1->setText(GetText(4, 0));
    ApplyLanguageTexts(this);
    RefreshParamDialog();
    NoteSelectedWorkOffset(Param(P_NULLC));
    if (!Param(P_USEMULTIPLE0)) {
        SetToolButtonVisible(bMultipleZero, false);
        SetZeroPointEditsEnabled(true);
    } else {
        SetToolButtonVisible(bMultipleZero, true);
        bMultipleZero->setEnabled(true);
        SetZeroPointEditsEnabled(false);
        SetNullpunkt(TheWorkOffsets().selectedZeroPoint);
        ::CalcViewExtents(this);
        if (TheWorkOffsets().selectedZeroPoint >= 0 && TheWorkOffsets().selectedZeroPoint <= 5)
            bMultipleZero->setText(QStringLiteral("G%1").arg(54 + TheWorkOffsets().selectedZeroPoint));
        ProtocolLogF("Nullpunkt-Button G%d", 54 + TheWorkOffsets().selectedZeroPoint);
    }
    TheMainStartup().paramLoad = false;
    ClampAllParameters();
    NoteMainFormStarting(false);
}

void InitCOMPort(TKorvant* form)
{
    (void)form;
    if (TheMainStartup().openPortNumber != -1 || LinkSession().serialLink) {
        DropLink();
        TheMainStartup().openPortNumber = -1;
    }
    const CommandLine& options = StartupCommandLine();
    const LinkChoice choice = ChooseLink(Param(P_CC), Param(P_CB), options.serialDevice, options.baudRate.toInt());
    NoteInProcessLink(choice.engine);
    Serial& link = InstallLink(CreateLink(choice));
    const bool opened = link.Open(Param(P_CC), choice.baud);
    const QString openError = link.OpenError();
    ProtocolLog(LinkChoiceLogLine(choice, opened, openError));
    // The log line is cut to its slot: the reason gets a line of its own.
    if (!opened)
        ProtocolLog(openError);
    RememberLinkChoice(choice, opened, openError);
    TheMainStartup().openPortNumber = Param(P_CC);
    RequestReconnect();
}

void SetupJoystick(TKorvant* form)
{
    TJoystick* stick = form->Joystick;
    const int32_t kind = Param(P_JSTCK);
    if (kind == 0) {
        // No joystick: nothing is polled any more.
        stick->DeActivate();
        stick->SetGamePort(None);
        form->joycal1->setEnabled(false);
        form->joystickbtn->setEnabled(false);
        form->JoystickFahren1->setEnabled(false);
        return;
    }
    if (kind != 4) {
        // Port, range and rate take only while the stick is inactive; a
        // second set-up after a parameter change applies the new ones.
        stick->DeActivate();
        stick->SetGamePort(kind == 1 || kind == 3 ? One : Two);
        stick->SetNotifyRange(Param(P_JSNR));
        // A rate of 0 would never poll: the component's own 50 ms instead.
        stick->SetPollRate(Param(P_JSPR) > 0 ? Param(P_JSPR) : kDefaultJoystickPollRate);
        stick->Activate();
        stick->InUse = false;
        if (Param(P_JCX) != 0 || Param(P_JCY) != 0) {
            const int32_t values[6] = {Param(P_JCX), Param(P_JCY), Param(P_DPX),
                                       Param(P_DPY), Param(P_DNX), Param(P_DNY)};
            for (int no = 0; no < 6; ++no)
                stick->SetValue(no, no >= 2 && values[no] == 0 ? 1 : values[no]);
            ProtocolLog(QStringLiteral("Set joystick parameters"));
            ProtocolLogF("Center %d %d", Param(P_JCX), Param(P_JCY));
            ProtocolLogF("DeltaP %d %d", Param(P_DPX), Param(P_DPY));
            ProtocolLogF("DeltaN %d %d", Param(P_DNX), Param(P_DNY));
        } else {
            ProtocolLog(QStringLiteral("No joystick parameters set"));
        }
        form->joycal1->setEnabled(true);
    }
    form->joystickbtn->setEnabled(true);
    form->JoystickFahren1->setEnabled(true);
}

void ApplyVisualStyle(TKorvant* form, int index)
{
    (void)form;
    // One style routine for the start-up and the dialog's style choice.
    TPagesDlg::ApplyVisualStyle(index);
}

void ShowApplicationHint(TKorvant* form, const QString& hint)
{
    if (!form->StatusHintLocked)
        form->SetStatusText(6, hint);
}

void ApplicationIdle(TKorvant*)
{
    if (!TheFileListState().loading)
        SyncColletButtonsFrom(!TheConnectionStatus().linkOffline, TheMachineStatus().spindleWasOn, ToolSelectionOpen());
}

void CloseMainWindow()
{
    if (TheForms().KorvantForm)
        TheForms().KorvantForm->close();
}

void TKorvant::Beenden1Click()
{
    if (!TheStartup().noQuit)
        close();
}
