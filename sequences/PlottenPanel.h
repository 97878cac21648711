// The job panel ("Arbeitsprozeß"): the small window beside the main window
// while a job runs. It shows progress and the overrides and offers Stop,
// Weiter (Fortsetzen), Neustart, the override buttons and single step.
//
// The run writes what the panel shows and offers into the plain fields below
// (labels, captions, enabled states); Refresh() puts them into the controls.
// The handlers are plain functions too, so tests and keys drive the panel
// without a display; every action goes through the operations of JobRun.h.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

class TPlottenPanel : public QDialog {
public:
    struct Button {
        QString caption;  // empty: the designed or language caption stays
        bool enabled = false;
        bool focused = false;
        bool isDefault = false;
    };

    QString Label1;            // first label: state and hints
    bool Label1LeftAligned = false;
    QString Label2;            // progress
    QString StatusLabel;       // state of the run (Label7)
    QString FeedLabel;         // "%d%%" of the feed override
    QString SpindleLabel;      // "%d%%" of the spindle override
    bool SpindleControlsEnabled = true;  // caption, percentage, override buttons
    bool SpindleOverrideButtonsEnabled = true;
    Button Stop, Weiter, Neustart;
    bool CBEinzelschritt = false;  // single step
    bool ShowRequest = false;      // the run wants it visible ("Wanted"; cleared on close)
    bool Visible = false;
    bool AllowClose = false;       // set by Stop: only then may the window close
    bool CBEinzelschrittEnabled = false;

    // The controls, named as in the form (objectName).
    struct Controls {
        QPushButton* StopBtn = nullptr;
        QPushButton* WeiterBtn = nullptr;
        QPushButton* ResetBtn = nullptr;
        QPushButton* BtnFOMinus = nullptr;
        QPushButton* BtnFOPlus = nullptr;
        QPushButton* BtnSOMinus = nullptr;
        QPushButton* BtnSOPlus = nullptr;
        QLabel* Label1 = nullptr;  // status line of the run
        QLabel* Label2 = nullptr;  // progress
        QLabel* Label3 = nullptr;  // "Vorschub"
        QLabel* Label4 = nullptr;  // feed override
        QLabel* Label5 = nullptr;  // "Spindel"
        QLabel* Label6 = nullptr;  // spindle override
        QLabel* Label7 = nullptr;  // "Arbeitsprozeß läuft..."
        QCheckBox* CBEinzelschritt = nullptr;
        QTimer* SetInvisible = nullptr;
    } ui;

    // Creates the window as the run wants it at its start (FormCreate).
    explicit TPlottenPanel(QWidget* owner = nullptr);
    // Stores the window position and logs the end (FormDestroy).
    ~TPlottenPanel() override;

    // Puts the fields above into the controls.
    void Refresh();
    // True while one of the panel's own handlers runs (the panel must then not
    // be freed under it).
    bool InHandler() const { return m_handlerDepth > 0; }

    // Handlers, callable without a display.
    void FormShow();
    void SetInvisibleTimer();
    void FormClose();
    bool FormCloseQuery() const;
    void StopBtnClick();
    void WeiterBtnClick();
    void ResetBtnClick();
    // Shared by the four override buttons; `sender` names the button pressed.
    void BtnFOMinusClick(QPushButton* sender);
    void BtnSOPlusMouseDown(bool leftButton);
    void BtnSOMinusMouseDown(bool leftButton);
    void BtnSOPlusMouseUp();
    void BtnSOMinusMouseUp();
    void CBEinzelschrittClick(bool checked);
    // Keys with the codes of a PC keyboard (VirtualKeys.h); true when used.
    bool FormKeyDown(int key);
    void FormKeyUp(int key);
    // Keys of external keypads that a focused control hands to the form
    // (layouts 1 and 3); true when used.
    bool ChildKey(int key);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void reject() override;

private:
    bool TakeKey(int key);
    friend class PanelHandlerScope;
    int m_handlerDepth = 0;
    const QEvent* m_previewed = nullptr;  // key event the form already saw through a control
};

// The panel of the running job; null while none exists.
extern TPlottenPanel* PlottenPanel;
