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
//   ParamUnits*.cpp     unit captions, the fourth axis' letter, speed rewrites
//   ParamTools.cpp      the tool sheets and their banks
//   ParamZeroPoints.cpp zero points, work offsets, work-area limits
#pragma once

#include <QDialog>
#include <QHash>
#include <QString>
#include <functional>

#include "PagesDlgTables.h"
#include "ParamUnits.h"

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
    std::function<void()> sendImmediateLine;        // "@-" on the in-process link
    std::function<bool()> jobLoaded;                // a job is accepted and shown
    std::function<bool(int)> toolUsedInJob;         // tool 1..30 in the loaded job
    std::function<void(const char*, bool)> setItemVisible;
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
    void UnbindZeroPointServices();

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
    // Unit captions and rewrites (ParamUnits*.cpp).
    void RewriteConverted(QWidget* control, int record, ShownKind kind);
    void RewriteLengths();
    void ShowFourthAxisLetter();
    void TakeFourthAxisLetter(QComboBox* from, QComboBox* twin);
    // The tool sheets (ParamTools.cpp): sheet 0..4, column 0..2 (the bank).
    QAbstractButton* BankButton(int sheet, int column) const;
    void BankClick(int column, QObject* sender);

    QHash<QString, QWidget*> m_controls;
    QHash<const QObject*, int> m_rowOf;
    std::vector<FilledUnit> m_filled;
    QHash<QWidget*, int> m_sheetNumbers;
    bool m_tabShowBound = false;
};

extern TPagesDlg* PagesDlg;
