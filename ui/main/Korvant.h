// The main window: menus, tool bars, status bars, the main tick and the ways a
// job file arrives. One instance for the whole run (KorvantForm).
//
// The window's code is spread over the files of this folder by concern; each
// file (or the header of its own name) opens with what it holds.
//
// Handlers of commands whose subsystem is built elsewhere are declared here
// and defined by their owners (stand-ins until they land).
#pragma once

#include <optional>
#include <QMargins>

#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "KorvantOperations.h"
#include "link/LinkState.h"
#include "ui/dialogs/UiForms.h"

class QAction;
class QLabel;
class QMenu;
class QStatusBar;
class QTimer;
class QToolBar;
class QPushButton;
class QLayout;
class QToolButton;
class QWidget;
class TGraphicsView;
class TJoystick;
class TKeyGrabber;
class TOpenGl;
class TThreadedTimer;
enum class CommandKind;  // core/ModeRegistry.h

// A job or parameter file chooser. Execute() shows it modally; tests and the
// remote-control interface replace the way it asks through TheDialogSeams().fileDialog.
struct TOpenDialog {
    QString InitialDir;
    QString Filter;        // "text|patterns|text|patterns..." as the filter lists give it
    int FilterIndex = 1;   // 1-based
    QString Title;
    QString FileName;
    bool Save = false;
    bool Execute(QWidget* parent);
    // The dialog shown last, kept hidden until the next one opens (or its
    // parent goes): a file dialog saves its own state with a sync to the
    // disk as it goes, which after Return would hold the window while the
    // chosen file is taken.
    QPointer<QObject> Closed;
};
class TProfilform;
class TFProfilSelect;
// Where tests answer the main window's dialogs in place of the operator.
struct DialogSeams {
    // Answers a file dialog instead of the desktop: returns false for cancel,
    // or true with `dialog.FileName` (and FilterIndex) set.
    std::function<bool(TOpenDialog& dialog)> fileDialog;
    // The machine-setting dialogs: the function gets the dialog set up and
    // returns its modal result (1 for OK).
    std::function<int(TProfilform& dialog)> profilForm;
    std::function<int(TFProfilSelect& dialog)> profilSelect;
};
DialogSeams& TheDialogSeams();

// A tool-bar button that starts a mode, added after the program's own rows
// while the program runs (an add-on, a test): the main windows made while it
// lives carry it at the end of its bar's rows, with its caption and hint texts
// and under the lock a running job puts on the commands, as a row of their
// own. Its strings must outlive it.
struct ModeButtonSpec {
    int bar;              // 1 commands, 2 view and tools
    const char* name;
    const char* caption;  // the design caption the language text replaces
    int mode;             // what a click pushes; the mode's record does the rest
    int captionTag = 0;   // section * 10000 + id, 0: none
    int hintSection = 0;  // with hintId: the hint's text, 0: none
    int hintId = 0;
};
class AddedModeButton {
public:
    explicit AddedModeButton(const ModeButtonSpec& button);
    ~AddedModeButton();
    AddedModeButton(const AddedModeButton&) = delete;
    AddedModeButton& operator=(const AddedModeButton&) = delete;

private:
    const char* m_name;
};

class TKorvant : public QMainWindow, public TKorvantOperations {
    Q_OBJECT
public:
    explicit TKorvant(QWidget* parent = nullptr);
    ~TKorvant() override;

    // --- menu items ------------------------------------------------------------
    QMenu* Datei1 = nullptr;            // File menu
    QAction* Oeffnen1 = nullptr;
    QAction* Oeffnen2 = nullptr;        // open without the job's parameter files
    QMenu* Zuletztgeoeffnet = nullptr;  // recent files
    std::array<QAction*, 10> LetzteDatei{};  // LetzteDatei1 .. LetzteDatei10
    QAction* Beenden1 = nullptr;
    QAction* Start1 = nullptr;
    QAction* Startab1 = nullptr;
    QAction* StartEinzelschritt1 = nullptr;
    QAction* Referenz1 = nullptr;
    QAction* rehoming = nullptr;
    QAction* Manuell1 = nullptr;
    QAction* NullpunktXY1 = nullptr;
    QAction* Parken1 = nullptr;
    QAction* Werkzeugwaehlen1 = nullptr;
    QAction* JoystickFahren1 = nullptr;
    QAction* joycal1 = nullptr;
    QAction* Editor1 = nullptr;
    QAction* DateiInfo = nullptr;
    QMenu* Parameter1 = nullptr;
    QAction* Maschine1 = nullptr;
    QAction* Werkzeuge1 = nullptr;
    QAction* Technologie1 = nullptr;
    QAction* Koordinaten1 = nullptr;
    QAction* Sonstige1 = nullptr;
    QAction* Makro1 = nullptr;
    QAction* ParameterFormat = nullptr;
    QAction* Laden1 = nullptr;
    QAction* ParamSichern = nullptr;
    QAction* ParamSichernals = nullptr;
    QAction* MaschineLaden = nullptr;
    QAction* MaschineSichern = nullptr;
    QAction* MaschineLadenSelektiv = nullptr;
    QAction* paramreset = nullptr;
    QMenu* Service1 = nullptr;
    QAction* Steuerung1 = nullptr;
    QAction* SIGNALTEST1 = nullptr;
    QAction* Motortest1 = nullptr;
    QAction* Lasertest1 = nullptr;
    QAction* Laserschneidtest1 = nullptr;
    QAction* flaeche = nullptr;
    QAction* teachin = nullptr;
    QAction* N2DCAM1 = nullptr;
    QMenu* Hilfe1 = nullptr;
    QAction* Index1 = nullptr;
    QAction* WasIstNeu = nullptr;
    QAction* Installationsverzeichnisanzeigen1 = nullptr;
    QAction* Haftung1 = nullptr;
    QAction* UeberKorvant1 = nullptr;

    // --- tool-bar buttons --------------------------------------------------------
    QToolBar* ToolBar1 = nullptr;       // commands
    QToolBar* ToolBar2 = nullptr;       // view
    QToolBar* ToolBar3 = nullptr;       // the tools' buttons, on a line of their own where ToolBar2 leaves no room
    QToolButton* FileOpenBtn = nullptr;
    QToolButton* ExitBtn = nullptr;
    QToolButton* StartBtn = nullptr;
    QToolButton* RefBtn = nullptr;
    QToolButton* ManuellBtn = nullptr;
    QToolButton* sbNullFahren = nullptr;
    QToolButton* sbParkPosition = nullptr;
    QToolButton* werkwaehlenbtn = nullptr;
    QToolButton* Spannzangebtn = nullptr;
    QToolButton* joystickbtn = nullptr;
    QToolButton* EditBtn = nullptr;
    QToolButton* ParameterBtn = nullptr;
    QToolButton* ProfilBtn = nullptr;
    QToolButton* CAMbtn = nullptr;
    QToolButton* HelpBtn = nullptr;
    QToolButton* InfoBtn = nullptr;
    QToolButton* bMultipleZero = nullptr;
    QToolButton* sbActualFunction = nullptr;
    QToolButton* ansichtbtn = nullptr;
    QToolButton* vollbtn = nullptr;
    QToolButton* zoombtn = nullptr;
    QToolButton* sbOrbit = nullptr;
    QToolButton* cbMove = nullptr;
    QToolButton* posbtn = nullptr;
    QToolButton* movebtn = nullptr;
    QToolButton* drehbtn = nullptr;
    QToolButton* sbDrehenOben = nullptr;
    QToolButton* sbScale = nullptr;
    QToolButton* sbWinkelSkalierung = nullptr;
    QToolButton* acenterbtn = nullptr;
    QToolButton* a90btn = nullptr;
    QToolButton* a100btn = nullptr;
    QToolButton* aundobtn = nullptr;
    QToolButton* sbBackColor = nullptr;
    QToolButton* sbGitter = nullptr;
    QToolButton* sbZAxis = nullptr;
    QToolButton* cbNextWerkzeugGroup = nullptr;
    QToolButton* SimBtn = nullptr;       // the plot's replay, one speed faster per click
    QToolButton* SimResetBtn = nullptr;  // the plot's replay from the job's start
    std::array<QToolButton*, 11> werk{};  // tool colour buttons werk0 .. werk10
    QToolButton* CBLeerWege = nullptr;    // pen-up moves drawn or not

    // --- status bars and panels ----------------------------------------------------
    // StatusBar: panel 0 link, 2 machine / link text, 5 job time, 6 hints.
    static constexpr int STATUS_PANELS = 7;
    QStatusBar* StatusBar = nullptr;
    std::array<QLabel*, STATUS_PANELS> StatusPanels{};
    // FileStatusBar: panel 0 job file, panel 1 machine-setup profile.
    QStatusBar* FileStatusBar = nullptr;
    std::array<QLabel*, 2> FileStatusPanels{};
    QWidget* PanelOpenGl = nullptr;  // graphics view (or its placeholder)
    QWidget* Panel1 = nullptr;       // handwheel raw reports
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QWidget* Panel2 = nullptr;       // plot area
    QWidget* Panel3 = nullptr;
    QWidget* Panel4 = nullptr;       // machine picture
    QLabel* Image1 = nullptr;
    QWidget* Koordinaten = nullptr;  // the 2-D plot control, put in by the graphics code
    TGraphicsView* View = nullptr;   // the graphics view inside PanelOpenGl
    QWidget* cbStartStopRender = nullptr;
    // The two-point measurement's instruction panel and its points
    // (M1X, M1Y, G1X, G1Y, M2X, M2Y, G2X, G2Y).
    QWidget* PanelAnleitung = nullptr;
    QLabel* lWinkelSkalierungAnweisung = nullptr;
    QPushButton* bWinkelSkalierungStart = nullptr;
    QPushButton* bWinkelSkalierungAbbrechen = nullptr;
    std::array<double, 8> AngleMeasurePoints{};
    QWidget* vRenderCount = nullptr;

    // --- dialogs and timers ----------------------------------------------------------
    TOpenDialog OpenDialog;   // job files
    TOpenDialog OpenDialogP;  // parameter and setup files
    TOpenDialog SaveDialogP;
    QTimer* ShowTimerW1 = nullptr;  // 100 ms display timers
    QTimer* ShowTimerW2 = nullptr;
    QTimer* KeyTimerW = nullptr;    // 50 ms key timer
    // The window's active control: keys no other control takes end here.
    TKeyGrabber* KeyGrabber1 = nullptr;
    TJoystick* Joystick = nullptr;  // the game-port joystick (SetupJoystick)

    // --- members the rest of the program reads or writes ----------------------------------
    QString SelectedRecentFile;
    bool StatusHintLocked = false;
    int RenderDivider = 0;
    TThreadedTimer* MainTimer = nullptr;
    TThreadedTimer* GraphicsTimer = nullptr;
    int LastScreenSize = -1;
    QString ProfileName;
    QString TemplateName;
    // Read by the engine's timer thread too.
    std::atomic<bool> Closing{false};
    int act = 0;
    bool BlockedTickLogged = false;  // the wait behind a box opened in a tick is logged
    QString RecentListPath;
    bool GraphicsBusy = false;
    TOpenGl* OpenGl = nullptr;
    int ToolShown = 0;
    bool ViewHold = false;
    bool ViewHold2 = false;
    bool SuppressClicks = false;
    bool SuppressStopClicks = false;
    bool JobLoaded = false;  // a job is accepted and its view exists
    bool JobPanelShown = false;
    int JobProgress = 0;
    bool HidFormFromDialog = false;
    bool PendingFileLoad = false;
    QString FileListLineText;
    int JobTimeMinutes = 0;
    int JobTimeSeconds = 0;
    int FileListLine = 0;
    QString SelectiveSaveName;
    int ProfileSaveKind = 0;
    int LastManualPage = -1;
    int HoverState = 0;
    bool KeypadShift = false;
    bool OrbitInterrupted = false;
    // The parameter dialog opens on the page of the active technology.
    bool OpenOnActiveFunction = false;
    QObject* HidForm = nullptr;
    // Screen scaling.
    bool ScreenSettingChanged = false;
    double ScreenScale = 0.0;
    double FontSizeReduction = 0.0;
    // The Z conversion of the graphics tick rounds marker points (QUADRATPOINT 0).
    bool RoundMarkerPoints = true;
    // What the window last showed of the job loader's state.
    struct {
        std::string status5, status6, title = "\x01";
        int startEnabled = -1;
        int32_t startCommandsTurnedOff = 0;  // the loader's count the commands last followed
    } LoaderShown;

    // Runs a menu item's or button's handler unless a running job locks a
    // command of its kind (CommandLocked); `control` names it in the log.
    // False when it was refused.
    bool RunCommand(QObject* control, CommandKind kind, const std::function<void(TKorvant*)>& handler);

    // --- status panels ------------------------------------------------------------------
    void SetStatusText(int panel, const QString& text);
    QString StatusText(int panel) const;
    void SetFileStatusText(int panel, const QString& text);
    QString FileStatusText(int panel) const;

    // --- the main tick (KorvantTimer.cpp) --------------------------------------------------
    void TimerFunc(QObject* sender);

    // A tool-bar button shown or hidden through its place in the bar: the bar's
    // layout shows again a button hidden by itself.
    void SetToolButtonVisible(QToolButton* button, bool visible);
    // PRELLO: the machine commands lose their menu keys.
    void RemoveMenuShortcuts();
    // The machine maker's picture <program>.JPG in Image1 on Panel4.
    void ShowLogo(bool show);
    // File status panel 1 with the change marker after the setting's name.
    void MarkMachineSettingChanged();

    // --- life of the window -----------------------------------------------------------------
    void FormCreate();
    void FormShow();
    void FormDestroy();
    // Part of the close: false refuses it.
    bool FormCloseQuery();
    void FormClose();
    // The program's own arrow cursor on the window's widgets.
    void RestoreArrowCursor();

public slots:
    // File menu (KorvantLoading.cpp, KorvantStartup.cpp).
    void Datei1Click();
    void Oeffnen1Click();
    void Oeffnen2Click();
    void LetzteDateiClick(int n);  // n = 1 .. 10
    void Beenden1Click();
    // Commands of other windows and sequences (the operation commands, keys,
    // parameter menus and display timers are TKorvantOperations').
    void sbNullFahrenClick();
    void sbParkPositionClick();
    // The two tool-bar moves by the button (asks with MOVEBCONFIRM) or by a
    // remote-control command (SENDER_APPLICATION, asks nothing).
    void sbNullFahrenClick(CommandSender sender);
    void sbParkPositionClick(CommandSender sender);
    void DateiInfoClick();
    void Laden1Click();
    // Saves the parameters; a file that could not be written is told in a box.
    void ParamSichernClick();
    // The save the end of the program makes: when a file could not be
    // written, the operator tries again or ends without saving.
    void SaveParametersAtTheEnd();
    bool SaveParametersNow(QStringList* failed);
    void ParamSichernalsClick();
    void MaschineLadenClick();
    void MaschineSichernClick();
    void MaschineLadenSelektivClick();
    void Lasertest1Click();
    void Laserschneidtest1Click();
    void N2DCAM1Click();
    void WasIstNeuClick();
    void Installationsverzeichnisanzeigen1Click();
    void UeberKorvant1Click();
    void bMultipleZeroClick();
    void cbNextWerkzeugGroupClick();
    void sbActualFunctionClick();
    // View buttons (graphics view).
    void ansichtbtnClick();
    void vollbtnClick();
    void zoombtnClick();
    void sbOrbitClick();
    void cbMoveClick();
    void posbtnClick();
    void movebtnClick();
    void sbDrehenObenClick();
    void sbScaleClick();
    void sbWinkelSkalierungClick();
    // The two-point measurement's instruction panel (AngleMeasurement.cpp).
    void bWinkelSkalierungStartClick();
    void bWinkelSkalierungAbbrechenClick();
    // A drawing point clicked in the view (µm) in step 98 or 99.
    void CaptureAnglePoint(int step, double y, double x);
    void acenterbtnClick();
    void a90btnClick();
    void a100btnClick();
    void aundobtnClick();
    void sbBackColorClick();
    void sbGitterClick();
    void sbZAxisClick();
    void SimBtnClick();
    void SimResetBtnClick();

protected:
    // --- the hooks of the operation commands, answered by the controls ---------------------
    bool OrbitModeOn() const override;
    QWidget* EditorOwner() override { return this; }
    void LeaveOrbitButton() override;
    void SetViewHold(bool hold) override;
    void SwitchOffViewMouseModes() override;
    void MarkSuppressClicks() override;
    bool ClicksSuppressed() const override;
    bool StartButtonEnabled() const override;
    int MainTickDepth() const override;
    bool ParamDialogVisible() const override;
    void RefreshAfterParameterDialog(bool reloadTexts, bool refreshWindow) override;
    void DisableMultipleZeroButton() override;
    QString WindowCaption() const override;
    bool GraphicsViewExists() const override;
    int RunMachineSettingDialog() override;
    void AfterMachineSetting() override;
    bool JobViewReady() const override;
    bool RunPanelExists() const override;
    bool AcceptLoadedJob() override;
    void ShowPendingLinkError() override;
    void ResetView() override;
    void EnsureWindowTitle() override;
    // The start-from dialog (KorvantOperatorCommands.cpp).
    int RunStartFromDialog(StartFromChoice& choice) override;
    // Answered by the graphics view (KorvantGraphics.cpp).
    void ResetViewButtons() override;
    bool LimitsBoxChecked() const override;
    void SetMachineCoordinatesView(bool on) override;
    void ZoomPreview(int op) override;
    void CalcViewExtents() override;
    void SetGraphicsBusy(bool busy) override;
    void SetUndoButtonEnabled(bool on) override;
    void SetViewButtonDown(bool down) override;
    bool ZoomModeOn() const override;
    void SetZoomMode(bool on) override;
    void RunViewCommand(bool allowed, void (TGraphicsView::*command)());
    // KorvantOperatorCommands.cpp: a tool-bar move, asking the question
    // whose second half is text (section, id); a laser test window.
    void ToolbarMove(CommandSender sender, int section, int id, void (TKorvant::*move)(CommandSender));
    void RunLaserTest(bool cutting);

    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
public:
    // Keeps the whole frame, not only the client area, on the screen's free
    // area: a window manager frames the window only after it is shown, so
    // this runs again whenever the frame's margins change.
    void FitFrameToScreenArea(const QMargins& frame);
protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    void BuildAnglePanel(QLayout* column);
    void PrepareAngleWindow();
    void BindAngleClicks();
    void RestoreAngleWindow();
    void BuildMenus();
    void BuildToolBars();
    void BuildStatusBars();
    void BuildPanels();
    void InstallHooks();
    void RemoveHooks();
    // The sequences' modes and what they ask of the window (KorvantSequences.cpp).
    void InstallSequences();
    void RemoveSequences();
    void LockRunControls(bool locked);
    void EnableRunWindowControls(bool on);
    bool RunControlsLocked = false;
    bool CamButtonWasEnabled = false;
    bool m_shown = false;
    // The frame the window was last fitted to the screen with (none yet).
    std::optional<QMargins> m_fittedFrame;
    bool m_destroyed = false;
    // Set while the window takes the views' calls meant for it.
    bool m_takesViewCalls = false;
    friend class MainViews;
};

// --- start-up (KorvantStartup.cpp) ----------------------------------------------------------
struct MainStartup {
    bool paramLoad = false;            // parameter files read during start-up
    int32_t openPortNumber = -1;       // -1: no link object open
    bool oemPictureFileFound = false;
};
MainStartup& TheMainStartup();
// (Re)creates and opens the link object LinkSession().serialLink and starts the controller check.
void InitCOMPort(TKorvant* form);
void SetupJoystick(TKorvant* form);
void ApplyVisualStyle(TKorvant* form, int index);
void ShowApplicationHint(TKorvant* form, const QString& hint);
void ApplicationIdle(TKorvant* form);
// Asks the window to close (the command sequencer's "quit").
void CloseMainWindow();

// --- the main tick (KorvantTimer.cpp) ----------------------------------------------------------
// What the main tick remembers between its runs.
struct MainTickState {
    uint32_t last10msTick = 0, last100msTick = 0, last1000msTick = 0;
    bool lastDrivesNotReady = true;
    uint32_t lastStatusExportTick = 0;
    int32_t lastBusyExported = 1;
    int32_t lastReferencedExported = 1;
    std::atomic<bool> previewBuildDone{false};
    int64_t lastDialogClickTick = 0;
};
MainTickState& TheMainTick();
void RunPeriodicTasks();
void ExportLiveStatus();
void StopTimers(TKorvant* form);
void ShowDeferredControllerError();
void ClampAllParameters();
// The live-status export remembers what it wrote; a new run starts afresh.
void ResetLiveStatusExport();

// --- job files (KorvantLoading.cpp) -------------------------------------------------------------
// What the job-file polls and the load remember between ticks.
struct JobFileWatch {
    int32_t newFilePollCount = 0;
    int32_t handoverPollCount = 0;
    int64_t handoverFileAge = 0;
    int32_t chunkedImportDone = 0;
    int32_t jobRunCountReset = 0;
};
JobFileWatch& TheJobFileWatch();
void OpenJobFile(TKorvant* form, const QString& name);
void ReopenCurrentFile(TKorvant* form);
void ReloadCurrentJob(TKorvant* form);
void PollRegistryNewFile(TKorvant* form);
void PollHandoverFile(TKorvant* form);
void LoadPendingFile(TKorvant* form);
bool AcceptLoadedFile(TKorvant* form);
void AddRecentFile(TKorvant* form, const QString& name);
void RemoveRecentFile(TKorvant* form, const QString& name);
void LoadRecentJobFile(TKorvant* form, const QString& name);
// The program is the application the operator works in.
bool IsActiveApplication();

// --- presentation (KorvantPresentation.cpp) ---------------------------------------------------------
QString BuildJobFileFilter();
void SetJobFileFilters(TKorvant* form);
int GlyphSetForStyle(int style);
void SelectToolbarGlyphs(TKorvant* form, int style);
void LoadToolbarGlyphs(TKorvant* form, int set);
void ScaleMainWindow(TKorvant* form);
// ScreenScale and FontSizeReduction of a SCREEN setting; false for a setting
// without an entry (both stay as they are).
bool ScreenScaleFor(int screen, double& scale, double& fontReduction);
// The job loader's state on the window: title, start commands, status panels,
// the 2D-CAM commands and the plot's axis captions.
void ShowLoaderState(TKorvant* form);

// --- graphics view (KorvantGraphics.cpp) ------------------------------------------------------------
// Puts the view into PanelOpenGl (a plain 2-D plot where no OpenGL context can
// be had) and hands it the window's view buttons.
void BuildGraphicsView(TKorvant* form);
void InitGraphicsView(TKorvant* form, bool noAcceleration);
void FreeGraphicsView(TKorvant* form);
void ResetViewState(TKorvant* form);
void CalcViewExtents(TKorvant* form);

// --- OEM modes (KorvantOemMode.cpp) ----------------------------------------------------------------
// Hides or disables what the machine builder's OEM mode keeps from the operator;
// run at the end of every controller start-up check.
void SetOEMMode(TKorvant* form);
// Commands whose window or mode is not built yet: visible, not usable, and
// kept disabled whatever else would enable them.
void DisableCommandsNotBuilt(TKorvant* form);
// Marks a command's control (action or widget) as built or not; a control
// marked not built is disabled at once and stays so until marked built.
void SetCommandBuilt(QObject* control, bool built);
bool CommandBuilt(const QObject* control);
// The editor commands follow EXTEDIT (checked by the 100 ms display tick).
void FollowEditorSetting(TKorvant* form);

// --- profiles and texts -----------------------------------------------------------------------------------
void ApplyProfileFile(TKorvant* form, const QString& name);
// The tool-bar hints in the current language (KorvantPresentation.cpp).
void ApplyLanguageTexts(TKorvant* form);
// Gives the menus and tool-bar buttons the tags of their captions, those the
// loaded language files know.
void SetCaptionTags(TKorvant* form);

// --- what the start-up asks of the neighbouring windows ------------------------------------------------------
// The handwheel form of HANDRAD, owned by the main window (HidForm). Creating
// replaces a form that exists; with HidFormFromDialog set the new form takes the
// dialog's working copy of HANDRAD. FreeHidForm drops it (HidForm null).
void CreateHidForm(TKorvant* form);
void FreeHidForm(TKorvant* form);
// The parameter dialog: rebuild the signal lists; fill the dialog from the
// parameters and show its pages and technology button as they say.
void RebuildSignalLists();
// What the parameter dialog asks of the main window; installed once both exist.
void InstallParamDialogMainWindow(TKorvant* form);
// The windows that exist once for the program's run, in TheForms(): the main
// window, the parameter dialog installed on it and the machine-setup choice.
// Made in that order at the start, freed in the reverse order at the end.
TKorvant& MakeProgramWindows();
void FreeProgramWindows();
void RefreshParamDialog();
// The zero-point edits of the parameter dialog.
void SetZeroPointEditsEnabled(bool enabled);
// Deletes the working files <program>.FIL, .RDY and .LEN that the command
// sequencer or the tool-length measurement left behind.
void CloseWorkingFiles();
// The program listing window: loading, shown or hidden after a job load.
void OpenFileList();
void CloseFileList();
