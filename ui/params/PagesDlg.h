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
//   ParamAccessories.cpp  the accessory boxes and the small switches
//   ParamVisibility.cpp   the optional pages and controls from those boxes
//   ParamPages.cpp        the pages' own show handlers, F1 help, the close
//   ParamLanguage.cpp     window style and size, taking effect when chosen
//   ParamButtons.cpp      service controls, message pictures, external editor
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>

#include "PagesDlgTables.h"

class QTabWidget;
class QAbstractButton;
class TKeyGrabber;

// What the dialog asks of the main window, which it may not include: the main
// window installs these when it is built. Empty entries do nothing.
struct PagesDlgMainWindow {
    std::function<void(bool)> setGraphicsTimerEnabled;
    std::function<bool()> leaveOrbitMode;           // true when the orbit mode was on
    std::function<bool()> takeOpenOnTechnologyPage;  // the one-shot request, cleared
    std::function<void(const char*, bool)> setItemEnabled;  // a menu item or button by name
    std::function<void(const char*, const QString&)> setItemCaption;
    std::function<void()> sendImmediateLine;        // "@-" on the in-process link
    std::function<void()> reloadCurrentJob;         // the job drawn again, as after a style change
};
extern PagesDlgMainWindow g_PagesDlgMainWindow;

// The number of the page shown last (1..37) and the page the next opening
// restores; the dialog's shown and scaled marks.
extern int g_ParamPage;
extern int g_ParamStartPage;
extern bool g_ParamDialogScaled;
extern bool g_ParamDialogShown;  // set by the first opening, never cleared
// Set when the fill filled the tool pages; apply takes the tool names and
// colours back only then.
extern bool g_ToolPageFilled;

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

private:
    void Build();
    void FillRow(int row, bool wholeDialog);
    void FillCommon(bool wholeDialog);
    void FillSheet(FillGroup group, bool wholeDialog);
    void FillRotaryTangential(bool wholeDialog);
    void FillMultipleZeroPoints(bool wholeDialog);
    void FillCommonEnd();
    void CopyWorkingValues();
    void EnableNamed(std::initializer_list<const char*> names, bool on);

    QHash<QString, QWidget*> m_controls;
    QHash<const QObject*, int> m_rowOf;
    std::vector<FilledUnit> m_filled;
    QHash<QWidget*, int> m_sheetNumbers;
    bool m_tabShowBound = false;
};

extern TPagesDlg* PagesDlg;
