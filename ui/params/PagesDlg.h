// The parameter dialog: one instance for the whole run, created right after
// the main window. Its sheets and controls are generated from the tables of
// PagesDlgTables.h; every control carries its table name as object name. The
// dialog is a view over the parameter table's working copies and the machine
// settings model: nothing outside ui/ reads a control of it.
//
// The dialog's code is spread over several files by concern:
//   PagesDlg.cpp        construction from the tables, finding controls
//   PagesDlgFill.cpp    the conversions, SetParam and FillParamDialog
//   PagesDlgShow.cpp    create, show, hide, the page numbers and their restore
//   ParamTechnology*.cpp the technology use boxes, the active-technology
//                        caption, the technology pages and the grey levels
//   ParamChoiceLists.cpp the choice lists in the current language
//   MacroEditor.cpp     the macro page
//   ParamUnits*.cpp     unit captions, the fourth axis' letter, speed rewrites
//   ParamTools.cpp      the tool sheets and their banks
//   ParamZeroPoints.cpp zero points, work offsets, work-area limits
//   ParamAccessories.cpp  the accessory boxes and the small switches
//   ParamVisibility.cpp   the optional pages and controls from those boxes
//   ParamPages.cpp        the pages' own show handlers, F1 help, the close
//   ParamLanguage.cpp     window style and size, taking effect when chosen
//   ParamLanguageTexts.cpp the language and the language-text editor
//   ParamButtons.cpp      service controls, message pictures, external editor
#pragma once

#include <QDialog>
#include <QColor>
#include <QHash>
#include <QString>
#include <functional>

#include "MacroEditor.h"
#include "PagesDlgTables.h"
#include "ParamUnits.h"
#include "ui/dialogs/UiForms.h"

class QTabWidget;
class QAbstractButton;
class QComboBox;
class TKeyGrabber;

// What the dialog asks of the main window, which it may not include: the main
// window installs these when it is built. Empty entries do nothing.
struct PagesDlgMainWindow {
    std::function<void(bool)> setGraphicsTimerEnabled;
    std::function<bool()> leaveOrbitMode;           // true when the orbit mode was on
    std::function<bool()> takeOpenOnTechnologyPage;  // the one-shot request, cleared
    std::function<void(const char*, bool)> setItemEnabled;  // a menu item or button by name
    std::function<void(const char*, const QString&)> setItemCaption;
    std::function<void(const char*, bool)> setItemVisible;  // a button by name
    std::function<void()> sendImmediateLine;        // "@-" on the in-process link
    // The handwheel form: replaced by a new one that takes its model from the
    // dialog's HANDRAD, or dropped (true when there was one to drop).
    std::function<void()> openHandwheelForm;
    std::function<bool()> dropHandwheelForm;
    // What the apply asks of the main window.
    std::function<void(bool)> showStopwatch;
    std::function<void(bool)> showPositionWindow;
    std::function<void()> closeFileList;
    std::function<bool()> jobLoaded;
    std::function<void()> rebuildGraphicsView;
    std::function<void(bool thirty)> setToolGroupButton;
    std::function<void()> reopenLink;
    std::function<void()> setupJoystick;
    std::function<void()> markSetupModified;  // the "*" of the machine setup
    std::function<void(const QString& layout, const QString& rotary)> setStatusPanels;
    std::function<bool()> storingZeroPoint;  // the manual panel stores a zero point now
    std::function<void()> reloadCurrentJob;
    std::function<void()> suppressClicks;
    std::function<void()> saveParameters;
    std::function<bool(int)> toolUsedInJob;         // tool 1..30 in the loaded job
    // What a language or style change carries to the other windows.
    std::function<void()> relabelMainWindow;  // captions by tag, then menus, hints and panels
    // The operator window of that object name while it is shown ("uhrform",
    // "PosInfo", "FileList"), else null.
    std::function<QWidget*(const char* name)> shownWindow;
    std::function<void(int panel, const QString& text)> setStatusText;
    std::function<void()> openTextEditor;  // the language-text editor, modal
    // Tool-bar glyphs, the shown position window's colours and the menu bar
    // drawn by the program in the style of that index.
    std::function<void(int style)> restyleMainWindow;
};

// What an apply raised for whoever follows it up (the dialog's opener).
struct ApplyChanges {
    uint8_t graphicsDirty = 0;       // the job preview must be rebuilt
    uint8_t jobPostPassPending = 0;  // the loader repeats its DSAUS post-pass
    bool paramsAtController = false; // parameters are kept at the controller
};

// What the parameter dialog keeps between its openings.
struct ParamDialogState {
    PagesDlgMainWindow mainWindow;
    // The number of the page shown last (1..37) and the page the next opening
    // restores; the dialog's shown and scaled marks.
    int page = 1;
    int startPage = 33;
    bool scaled = false;
    bool shown = false;  // set by the first opening, never cleared
    // Set when the fill filled the tool pages; apply takes the tool names and
    // colours back only then.
    bool toolPageFilled = false;
};
ParamDialogState& TheParamDialog();

// The unit system and kind in which the fill wrote a converted control's
// value, so that the exit reads it back with exactly that.
struct FilledUnit {
    int unitSystem = -1;  // EINH as it stood; -1: not filled (or not converted)
    bool angular = false;
};

class TPagesDlg : public QDialog {
    Q_OBJECT
public:
    // The results of a modal opening: OK, Cancel and the window's close box.
    static constexpr int kOkResult = 1;
    static constexpr int kCancelResult = 2;
    static constexpr int kClosedResult = 3;

    explicit TPagesDlg(QWidget* parent = nullptr);
    ~TPagesDlg() override;

    // The control of the tables named `name`, or null.
    QWidget* Control(const char* name) const;
    template <class T>
    T* Find(const char* name) const { return qobject_cast<T*>(Control(name)); }
    // The binding row of a bound control, -1 for any other object.
    int BindingRowOf(const QObject* control) const { return m_rowOf.value(control, -1); }
    FilledUnit FilledUnitOf(const QObject* control) const;

    // Fill (PagesDlgFill.cpp).
    void SetParam(QObject* sender);
    Q_INVOKABLE void FillParamDialog();
    // The combo entries that the fill selects, until the pages fill them
    // in the current language.
    void FillParamComboLists();

    // Create, show, hide (PagesDlgShow.cpp). Whoever opens the dialog runs
    // FormShow before and FormHide after the modal call.
    void FormCreate();
    void FormShow();
    void FormHide();
    // The least of the close handler the opening relies on: the main window's
    // graphics timer, paused by FormShow, runs again.
    void FormClose();
    void TabShow(QObject* sender);
    void BindTabShowHandlers();
    void RestoreStartPage();

    // The neighbours' handlers that the core calls; until the pages are
    // built they do the least their callers rely on.
    Q_INVOKABLE void CBEinAusAlleClick();
    Q_INVOKABLE void UpdateParamPageVisibility();
    Q_INVOKABLE void UpdateTechnologyButton();
    Q_INVOKABLE void UpdateUnitCaptions();
    void RBZHKKeineClick();
    void CheckTechnologieClick(QObject* sender);
    void FillToolTable(int bank);
    void LPT1EditExit(QObject* sender);

    // --- Signal page (ParamSignals*.cpp): signal rows, pin lists, port
    // addresses, pin assignment, I/O configuration and the pin test.
    // CBEinAusAlleClick and LPT1EditExit above belong to it too.
    void BuildSignalPage();
    // A row with one blank on each side of its first "=" (two blanks in
    // front when it has none), for captions on other pages.
    static QString PadSignalRowText(const QString& text);
    void TSMaschineSignalAssistentShow();
    // The captions on other pages that show a signal row.
    void RefreshSignalLabels();
    void RefreshOutputSignalLabels();
    void RefreshInputSignalLabel(int row);
    void Button45Click();  // assigns the chosen output pin
    void Button47Click();  // assigns the chosen input pin
    void RBCPUMouseDown(QObject* sender);  // chooses the I/O configuration
    void EATestBtnClick();
    // The text of data row `row` of a value list ("<key>=<value>"), empty
    // when the list has no such row.
    QString SignalRowText(const char* list, int row) const;
    // The marker of a row whose pin the lists in force do not offer.
    static constexpr const char* kUnknownPin = "?";
    // Technology pages, selection and caption, grey levels
    // (ParamTechnology*.cpp).
    void EnableRotaryControls(bool on);
    void EnableTangentialControls(bool on);
    void EnableDosingControls(bool on);
    void EnablePlasmaControls(bool on);
    void UpdateTechnologyButtonAfterLoad();
    void UpdateTechnologyButtonFromDialog();
    void TSTechnologiePlasmaShow(QObject* sender);
    void TSTechnologieLaserShow(QObject* sender);
    void TSTechnologieSchleifenShow(QObject* sender);
    void rbLaserGraustufenPWMClick(QObject* sender);
    void rbLaserGraustufenPWMInvertiertClick(QObject* sender);
    void rbSchleifenGraustufenPWMClick(QObject* sender);
    void rbSchleifenGraustufenPWMInvertiertClick(QObject* sender);
    void tbWeissChange(QObject* sender);
    void tbGrauChange(QObject* sender);
    void tbSchwarzChange(QObject* sender);
    void vWeissChange(QObject*) {}
    void vGrauChange(QObject*) {}
    void vSchwarzChange(QObject*) {}
    void cbGrauStufenClick(QObject* sender);
    void vAbtastSpeedXChange(QObject* sender);
    void BindTechnologyHandlers();
    bool GreyBarsUpdating = false;
    // The macro page (MacroEditor.cpp).
    void ListBox1Click(QObject* sender);
    void ListBox2Click(QObject* sender);
    void ListBox3DblClick(QObject* sender);
    void ListBox2DblClick(QObject* sender);
    void EinfuegBtnClick(QObject* sender);
    void ErsetzBtnClick(QObject* sender);
    void AnhaengBtnClick(QObject* sender);
    void LoeschBtnClick(QObject* sender);
    void NeuladenBtnClick(QObject* sender);
    void SetupMacroValueEditors(int textId);
    void BindMacroHandlers();
    bool TakeMacroValues();
    MacroCommandNode* NewMacroNode() const;
    void FinishMacroStore(int selectRow);
    MacroEditState MacroEdit;

    // --- Exit check (ParamCheck.cpp) ---
    // Takes the value of `sender` into the working copy or model field it is
    // bound to, when the operator leaves it; any other sender changes nothing.
    void CheckParam(QObject* sender);
    // Binds CheckParam to the controls it serves (leaving, or the click or
    // change that stands for it).
    void BindCheckParam();
    // Code that rewrites a converted control records the unit it wrote in,
    // and what the control shows, so that leaving it untouched keeps its value.
    void NoteShown(QObject* control, FilledUnit unit);
    // Writes a bound edit's number together with the unit it is written in
    // and the text it then shows: every rewrite of a converted edit goes
    // through here, so that leaving it reads back what was written and an
    // edit left untouched takes nothing.
    void WriteBound(QWidget* control, const QVariant& value, FilledUnit unit);

    // --- Small commands (ParamCommands.cpp) ---
    // A tool colour button of the tool table: the colour chosen goes into
    // the working copy of the tool's colour; a cancelled choice changes nothing.
    void wfarb1Click(QObject* sender);
    // "store all params" (storenow) and "load all params" (loadnow).
    void storenowClick(QObject* sender);
    void paramccClick(QObject* sender);
    void logfiledeleteClick(QObject* sender);
    void BindSmallCommands();
    // The compact panel's texts, the caption and bottom buttons in the
    // current language; the language list is filled once per run.
    void LoadParamDialogTexts();
    bool LanguagesListed = false;  // the compact panel's language list, once per run
    // Asks the operator for a colour starting at `colour`; false when cancelled.
    std::function<bool(QColor& colour)> ChooseColour;

    // --- Apply (ParamApply.cpp) ---
    // OK: commits every dialog parameter in its fixed order with its
    // side effects and hands the controller side to the command sequencer.
    void ParamFormOK(QObject* sender);
    // Save: apply, then write the parameter files; the dialog stays open.
    void SaveParam(QObject* sender);
    void CancelClick(QObject* sender);
    void BindApply();
    // The check boxes, radio sets, integer edits and machine messages that
    // have no exit check write their working copies when they change.
    void BindWorkingCopies();
    ApplyChanges LastApply;
    // Raised when an OK button applied; whoever opens the dialog clears it
    // before and applies an OK answered without a button (a script, a remote
    // answer) itself.
    bool AppliedByButton = false;
    // The machine messages have no working copy in the table: what the
    // operator changed since the fill, committed by the next OK.
    struct MessageEdit {
        bool textChanged = false;
        QByteArray text;   // Latin-1, at most 99 characters
        int8_t stop = -1;  // -1: not changed
        int8_t quit = -1;
    };
    MessageEdit MessageEdits[10];
    // The technology use boxes the operator changed since the fill, by use
    // record: the fill may leave a box unchecked over a set working copy.
    QHash<int, bool> UseBoxEdits;
    void ForgetControlEdits();
    // Unit captions, the fourth axis' letter and the speed and length
    // rewrites after a change of either (ParamUnits*.cpp).
    void einheitChange(QObject* sender);
    void x4progChange(QObject* sender);
    void cbx4progLinkChange(QObject* sender);
    void x4progClick(QObject* sender);
    void CBTangensClick(QObject* sender);
    void SetNewSpeeds();
    void BindUnitHandlers();

    // The tool sheets' banks and the 10/30-tool switch (ParamTools.cpp).
    void rb1bis10Click(QObject* sender);
    void rb11bis20Click(QObject* sender);
    void rb21bis30Click(QObject* sender);
    void cb30WerkzeugeClick(QObject* sender);
    void BindToolHandlers();
    // Raised while one bank button checks its twins on the other sheets.
    bool BankSyncActive = false;

    // Zero points and work limits (ParamZeroPoints.cpp).
    void cbUseMultipleZeroPointsClick(QObject* sender);
    void vNull1XChange(QObject* sender);
    void cbDefiniereGrenzenClick(QObject* sender);
    void CopyWorkOffsetEditsToZeroEdits(int n);
    void ShowWorkOffsetInDialog(int n, const double (&mm)[4]);
    void BindZeroPointHandlers();
    // Accessory switches and page visibility (ParamAccessories.cpp,
    // ParamVisibility.cpp).
    void BindAccessoryHandlers();
    // The operator's toggle of one of the eighteen accessory boxes.
    void CBMMakroMouseUp(QObject* sender);
    void CBM4AchseClick(QObject* sender);
    void cbAutomatischerWechslerClick(QObject* sender);
    void cbAutomatischerWechslerMitAchse4Click(QObject* sender);
    void CBMMeldungClick(QObject* sender);
    void GBFarbAusClick(QObject* sender);  // also rbKeine's
    void cbLaserClick(QObject* sender);
    void cbKameraClick(QObject* sender);
    void cbUseGlobalBrakeAngleClick(QObject* sender);
    void cbBasicSettingsClick(QObject* sender);
    bool BoxChecked(const char* name) const;
    // Sets a check box or radio button as a click would (its click handler
    // runs on a real change); whether it changed.
    bool CheckBox(const char* name, bool on);
    void SetEdit(const char* name, double value);
    // The tangential knife's tool choice for SCHNENA2 (1 odd, 2 even, else all).
    void CheckToolSelection(int32_t schnena2, bool on);
    // Page tracking and F1 help (ParamPages.cpp).
    void BindPageHandlers();
    void PageShow(QWidget* sheet);
    // The help file for the page shown: the key grabber's variant ignores the
    // focused control; empty never.
    QString HelpPath(bool fromKeyGrabber) const;
    void HelpKey(bool fromKeyGrabber);
    // A window style was chosen: the next close draws the job again.
    bool StyleChangeReload = false;
    // Window style and size (ParamLanguage.cpp). The seventeen style names are
    // approximated by one application style with a palette per name.
    static QString VisualStyleName(int index);
    static void ApplyVisualStyle(int index);
    void BindDisplayHandlers();
    void CBStylesChange(QObject* sender);
    void CBWindowSizeChange(QObject* sender);
    // The language, committed and carried to every window at once
    // (ParamLanguageTexts.cpp); the compact panel has a language choice of its own.
    void texteChange(QObject* sender);
    void P2TexteChange(QObject* sender);
    void bTexteEditClick(QObject* sender);
    void UpdateStopwatchTexts();
    void SwitchLanguage(int language);
    // The compact panel's service controls, hidden until the service word
    // was given (ParamButtons.cpp).
    void BindServiceButton();
    void StSysBntClick(QObject* sender);
    // The picture of a machine message and the external editor, each taking
    // effect at once. The file choice is replaceable (tests); by default a
    // file-open dialog. An empty result means cancelled.
    std::function<QString(const QString& title, const QString& dir, const QString& filter)> ChooseFile;
    void Button26Click(QObject* sender);
    void Button49Click(QObject* sender);

    // Members of the edit protocol.
    bool Preparing = false;
    bool Filling = false;
    bool TrackBarSync = false;
    bool ViewRebuildPending = false;
    bool MultipleZeroAtFill = false;
    bool ZeroPointsEdited = false;
    bool ToolCountChanged = false;
    int ToolBank = 0;
    QString ProfileFileName;

    QTabWidget* ParamFenster = nullptr;
    QWidget* ParamFenster2 = nullptr;
    TKeyGrabber* KeyGrabber1 = nullptr;

protected:
    // Enter does nothing here: it neither closes the dialog nor drops the
    // number being typed.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RelabelZeroPointLabels();
    void RelabelOperatorWindows();
    void Build();
    void FillRow(int row, bool wholeDialog);
    void FillCommon(bool wholeDialog);
    void FillSheet(FillGroup group, bool wholeDialog);
    void FillRotaryTangential(bool wholeDialog);
    void FillMultipleZeroPoints(bool wholeDialog);
    void FillCommonEnd();
    void CopyWorkingValues();
    void EnableNamed(std::initializer_list<const char*> names, bool on);
    // Unit captions and rewrites (ParamUnits*.cpp).
    void RewriteConverted(QWidget* control, int record, ShownKind kind);
    // The port addresses and pin lists of the signal page (LPT1EditExit
    // without its hand-over to the exit check).
    void RebuildPortLists();
    bool m_portRebuildRunning = false;
    void RewriteLengths();
    void ShowFourthAxisLetter();
    void TakeFourthAxisLetter(QComboBox* from, QComboBox* twin);
    // The tool sheets (ParamTools.cpp): sheet 0..4, column 0..2 (the bank).
    QAbstractButton* BankButton(int sheet, int column) const;
    void BankClick(int column, QObject* sender);

    QHash<QString, QWidget*> m_controls;
    QHash<const QObject*, int> m_rowOf;
    std::vector<FilledUnit> m_filled;
    // What each bound edit showed when the dialog last wrote it: an exit with
    // the same text takes nothing.
    std::vector<QString> m_shownText;
    void NoteShownRow(int row);
    friend class ExitCheck;
    void ShowWorking(int row, int32_t working);
    QHash<QWidget*, int> m_sheetNumbers;
    bool m_tabShowBound = false;
};

// The active-technology button's caption from the committed parameters, and
// its twin after a machine-setup or template load; both do nothing without
// the dialog.
void UpdateTechnologyButton(TPagesDlg* dialog);
void UpdateTechnologyButtonAfterLoad(TPagesDlg* dialog);
