// The main window's operation commands, keys, parameter menus, view buttons and
// display timers: everything the operator starts from the main window, kept
// apart from the widgets so that it runs and is tested without a display.
// TKorvant inherits it and overrides the hooks with its controls; a test
// overrides them with a few flags.
#pragma once

#include <QString>
#include <cstdint>

#include "ui/preview/JobView.h"

class QWidget;
class TEditForm;

// Who called a handler: menu and tool-bar handlers look at it in a few places.
enum CommandSender : int {
    SENDER_MAIN_WINDOW = 0,  // keys, keypads, the display timer
    SENDER_MENU,
    SENDER_TOOLBAR,
    SENDER_REFBTN,           // the homing tool-bar button (asks for confirmation)
    SENDER_APPLICATION,
};

// What the start-from dialog returned: the chosen radio button (1..4) and the
// results of its three edits, and which choices it offered.
struct StartFromChoice {
    bool markedLineAllowed = false;  // RadioButton2
    bool stopPositionAllowed = false;  // RadioButton3, RadioButton4, VarEdit2, VarEdit3
    int radioButton = 1;
    int32_t percent = 0;        // VarEdit1, hundredths of a percent
    int32_t stopPercent = 0;    // VarEdit2
    int32_t stopLines = 0;      // VarEdit3
};

// Parameter dialog pages the menus open (object names of its tab pages).
enum class MachineTabRule { Standard, AlwaysVisible, HideOnly, HideOnlyBasic };

// Keypad kinds of USBKEYPAD that the main window serves.
constexpr int KEYPAD_BRANNOW = 1;
constexpr int KEYPAD_NUMERIC = 3;
constexpr int KEYPAD_TALDEX = 4;

// What a keypad key does on the main window, by kind.
enum class KeypadAction {
    Pass, Taken, Prefix, Manual, ManualIf4thAxis, Start, Homing, Park, XyZero,
    PrefixXyZero,        // with KeypadPrefix: XY zero; taken either way
    NumericBackspace,    // kind 3 Backspace
    NumericEnter,        // kind 3 Enter: stop a manual move
    BrannowSpace,        // kind 1 Space: stop a move
    BrannowS,            // kind 1 'S': homing or manual
};

class TKorvantOperations {
public:
    virtual ~TKorvantOperations() = default;

    // --- state of these handlers (members of the main window) --------------
    int HomingQuestionOpen = 0;   // the open homing question may be answered by keys
    bool KeypadPrefix = false;    // a keypad modifier was pressed
    bool DeferredStart = false;   // start or homing asked for by the manual panel,
    bool DeferredHoming = false;  // carried out by the display timer
    int DeferredStartTicks = 0;
    // The job view's own switches under the window's names: one variable each.
    int& ToolBankOffset = TheJobPreview().view.toolPage;        // first tool of werk1..werk10
    bool& ShowIdleMoves = TheJobPreview().view.idlePaths;       // CBLeerWege
    bool& AllToolsShown = TheJobPreview().view.tool0;           // werk0
    bool& ViewRebuildPending = TheJobPreview().view.rebuildWanted;
    struct ViewSnapshot {
        int32_t sx = 0, sy = 0, ux = 0, uy = 0, viewMode = 0;  // sx 0: empty
    } ViewUndoSnapshot;
    TEditForm* EditForm = nullptr;  // the program text editor while it is open

    // --- operation commands ----------------------------------------------------
    void Start1Click(CommandSender sender = SENDER_MAIN_WINDOW);
    void StartEinzelschritt1Click(CommandSender sender = SENDER_MAIN_WINDOW);
    void Startab1Click(CommandSender sender = SENDER_MAIN_WINDOW);
    void Referenz1Click(CommandSender sender = SENDER_MAIN_WINDOW);
    void rehomingClick(CommandSender sender = SENDER_MAIN_WINDOW);
    void Manuell1Click(CommandSender sender = SENDER_MAIN_WINDOW);
    void joystickbtnClick(CommandSender sender = SENDER_MAIN_WINDOW);
    void joycal1Click(CommandSender sender = SENDER_MAIN_WINDOW);
    void NullpunktXY1Click(CommandSender sender = SENDER_MAIN_WINDOW);
    void Parken1Click(CommandSender sender = SENDER_MAIN_WINDOW);
    void Steuerung1Click(CommandSender sender = SENDER_MAIN_WINDOW);
    void SIGNALTEST1Click(CommandSender sender = SENDER_MAIN_WINDOW);
    void Motortest1Click(CommandSender sender = SENDER_MAIN_WINDOW);
    void flaecheClick(CommandSender sender = SENDER_MAIN_WINDOW);
    void teachinClick(CommandSender sender = SENDER_MAIN_WINDOW);
    void werkwaehlenbtnClick(CommandSender sender = SENDER_MAIN_WINDOW);
    void SpannzangebtnClick(CommandSender sender = SENDER_MAIN_WINDOW);
    void paramresetClick(CommandSender sender = SENDER_MAIN_WINDOW);

    // --- keyboard, keypads, key timer ---------------------------------------
    // A key of a focused child control (the keypads); true when it was taken.
    bool ChildKey(unsigned key);
    // Key-down on the form (F1, the numeric keypad) and on the focus sink.
    // The form's handler sets `key` to 0 when it used the key up (the help
    // key), so that the control with the focus does not act on it again.
    void FormKeyDown(unsigned& key);
    void KeyGrabber1KeyDown(unsigned key);
    // Key-up on the form: releasing NumLock ends the numeric keypad's prefix.
    void FormKeyUp(unsigned key);
    // A typed character (Ctrl+N is 14).
    void FormKeyPress(int character);
    // Every key that reaches the shortcut processing; never handles it.
    void FormShortCut(int key);
    // Every 50 ms.
    void KeyTimerTimer();
    void JoystickButton1(bool pressed);
    void JoystickButton2(bool pressed);
    void JoystickJoyMove(int x, int y);

    // --- parameter menus, view and tool buttons, help -------------------------
    void ParameterBtnClick();
    void Koordinaten1Click();
    void Sonstige1Click();
    void Technologie1Click();
    void Maschine1Click();
    void Werkzeuge1Click();
    void ParameterFormatClick();
    void Signale1Click();
    void Schnittstelle1Click();
    void Makro1Click();
    // Colour button n: 1..10 werk1..werk10, 0 werk0, -1 CBLeerWege.
    void werk1Click(int button);
    void drehbtnClick();
    void zoombtnClick();
    // ansichtbtn, acenterbtn, a90btn, a100btn and aundobtn share one handler.
    enum ViewButton { VIEW_CYCLE, VIEW_CENTER, VIEW_FIT90, VIEW_FIT100, VIEW_UNDO };
    void ansichtbtnClick(ViewButton sender);
    void Editor1Click();
    void ProfilBtnClick(CommandSender sender = SENDER_MAIN_WINDOW);
    void CAMbtnClick();
    void HelpBtnClick();
    void Index1Click();
    void Haftung1Click();

    // --- display timers (100 ms each) ------------------------------------------
    void ShowTimerW1Timer();
    void ShowTimerW2Timer();

protected:
    // --- hooks into the window; the defaults are those of a window without
    // controls ------------------------------------------------------------------
    // The 3D view's orbit button is down; leaving calls sbOrbitClick and sets it up.
    virtual bool OrbitModeOn() const { return false; }
    virtual void LeaveOrbitButton() {}
    virtual void SetViewHold(bool) {}
    // Switches the view's set-position and move mouse modes off.
    virtual void SwitchOffViewMouseModes() {}
    // The second SuppressClicks flag with TheMainTick().lastDialogClickTick := TheProtocolLog().msClock.
    virtual void MarkSuppressClicks() {}
    virtual bool ClicksSuppressed() const { return false; }
    virtual bool StartButtonEnabled() const { return true; }
    // The main tick's re-entry counter `act`.
    virtual int MainTickDepth() const { return 0; }
    virtual bool ParamDialogVisible() const;
    virtual void DisableMultipleZeroButton() {}
    // The start-from dialog; returns 1 for OK.
    virtual int RunStartFromDialog(StartFromChoice& choice);
    virtual void RunToolSelectionDialog();
    // Shows the parameter dialog modally with `page` (empty: keep its page) in
    // front; `machineTab` says what happens to the machine page's tab.
    virtual void ShowParameterDialog(const QString& page, MachineTabRule machineTab);
    // After the parameter dialog: its graphics-acceleration box, the caption
    // of Sonstige1, the window title, the id hints, the captions.
    virtual void AfterParameterDialog(bool takeAcceleration, bool reloadTexts, bool refreshWindow);
    // The window's part of it: its captions again (reloadTexts), and the
    // caption of Sonstige1, the title and the id hints (refreshWindow).
    virtual void RefreshAfterParameterDialog(bool reloadTexts, bool refreshWindow) {}
    virtual QString WindowCaption() const { return QStringLiteral("Korvant"); }
    // The machine-setting dialog; returns 1 when a setting was loaded.
    virtual int RunMachineSettingDialog();
    virtual bool GraphicsViewExists() const { return false; }
    virtual bool JobViewReady() const { return false; }
    virtual void RunProgramEditor();
    // Shows the program text editor modally; its owner window.
    virtual void ShowProgramEditor(TEditForm& form);
    virtual QWidget* EditorOwner() { return nullptr; }
    // The job-run panel exists; its stop button.
    virtual bool RunPanelExists() const;
    virtual void StopRunPanel();
    // The loaded job may be started (the hand-over steps agree).
    virtual bool AcceptLoadedJob() { return true; }
    // A pending controller error of 400 and above is shown (100 ms display task).
    virtual void ShowPendingLinkError() {}
    // The view's rotation, pan and zoom back to their defaults (GraphicsBusy).
    virtual void ResetView() {}
    // The view buttons' look and the view's modes: zoom, follow and measuring
    // off, the hint of sbDrehenOben, zoombtn and cbMove up, sbOrbit enabled
    // and up, GraphicsBusy set.
    virtual void ResetViewButtons() {}
    virtual bool LimitsBoxChecked() const { return false; }  // cbDefiniereGrenzen
    virtual void SetMachineCoordinatesView(bool) {}
    virtual void ZoomPreview(int) {}
    virtual void CalcViewExtents() {}
    virtual void SetGraphicsBusy(bool) {}
    virtual void SetUndoButtonEnabled(bool) {}
    virtual void SetViewButtonDown(bool) {}
    // Zoom mode of the view: on, and switching it (with the cursors and the
    // other mouse modes).
    virtual bool ZoomModeOn() const { return false; }
    virtual void SetZoomMode(bool) {}
    // An empty caption gets the program's window title again.
    virtual void EnsureWindowTitle() {}
    // After a setting was loaded: the job's own parameter files, the dialog's
    // fields and the job again.
    virtual void AfterMachineSetting() {}

    // --- shared steps ------------------------------------------------------------
    // Leaves orbit mode; with `hold` also sets ViewHold.
    void LeaveOrbitMode(bool hold);

private:
    struct StartOptions {
        enum SingleStep { KEEP_OFF, ON_UNLESS_PRINTER, ON };
        SingleStep singleStep = KEEP_OFF;
        bool viewModesOff = false;    // Start switches the view's mouse modes off
        bool suppressClicks = false;  // No and Cancel set SuppressClicks (Start)
        bool fromKeys = false;        // keys, keypads, controller messages, handwheel
        bool atHandwheel = false;     // the handwheel's keys answer the homing question
        QString logLine;              // empty: Start's F3 or menu line
    };
    void StartJob(const StartOptions& options);
    int WorkAreaAnswer();
    // The homing question; answer 1 pushes `mode` and MODE_HOMING. Returns the answer.
    int AskHoming(int mode, bool disableNo);
    void RunMenu(const QString& page, MachineTabRule tab, bool takeAcceleration,
                 bool reloadTexts, bool refreshWindow);
    // A start by a key, a controller message or the handwheel; singleStep 1
    // starts in single-step mode.
    void KeyStart(const QString& logLine, int singleStep, bool atHandwheel = false);
    void KeyHoming();
    void OpenManualByKey(int code);
    void HandwheelPart();
    void HandwheelHomingDecision(int mode);
    // The homing question of the decision, answered on the screen or at the handwheel.
    void HandwheelHomingQuestion(int mode);
    void FullKeyPath();
    void ShortKeyPath();
    void QuestionKey();
    void ErrorBoxKey();
    void DoKeypadAction(KeypadAction action, int kind, unsigned key);
};

// The main window's loose state that its handlers share.
struct MainWindowFlags {
    // The virtual-key code of the last key seen by the shortcut processing.
    int lastShortCutKey = 0;
    // A start or homing asked for by the machine-setting request of the sequencer.
    int32_t settingDialogRequest = 0;
    // The dialog's "no graphics acceleration" box as the menus last took it.
    bool noGraphicsAcceleration = false;
    // The font size saved by the presentation before it scaled the window.
    int32_t savedFontSize = 0;
};
MainWindowFlags& TheMainWindowFlags();

// The tab of the machine page after a parameter menu's rule.
bool MachineTabVisible(MachineTabRule rule, bool visibleNow);


// --- tables --------------------------------------------------------------------
// Key code of the key action of that key-file name (KeyActionTable).
int KeyActionCode(const char* name);
// A key code equal to one of the manual-mode key actions.
bool IsManualKeyAction(int code);
// Protocol prefix of a keypad kind ("" for kinds the main window does not serve).
QString KeypadPrefixText(int kind);
KeypadAction KeypadActionOf(int kind, unsigned key);
