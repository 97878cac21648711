// The job panel window ("Arbeitsprozeß"): the small window beside the main
// window while a job runs. It shows progress and the overrides and offers
// Stop, Weiter (Fortsetzen), Neustart, the override buttons and single step.
//
// The run writes what the panel shows and offers into its JobPanel; Refresh()
// puts those fields into the controls. The handlers are plain functions too,
// so tests and keys drive the window without a display; every action goes
// through the operations of JobRun.h.
#pragma once

#include <QDialog>
#include <QString>

#include "sequences/jobrun/JobPanel.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;

class TPlottenPanel : public QDialog, public JobPanelView {
public:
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

    // Creates the window showing `panel` (FormCreate).
    explicit TPlottenPanel(JobPanel& panel, QWidget* owner = nullptr);
    // Stores the window position and logs the end (FormDestroy).
    ~TPlottenPanel() override;

    // The panel shown; null once the run has released the window.
    JobPanel* Panel() const { return m_panel; }

    // JobPanelView
    void Refresh() override;
    void Show() override;
    bool IsShown() const override;
    void Raise() override;
    bool InHandler() const override { return m_handlerDepth > 0; }
    void Release() override;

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
    JobPanel* m_panel;
    int m_handlerDepth = 0;
    const QEvent* m_previewed = nullptr;  // key event the form already saw through a control
};

// The window of the running job's panel; null while there is none.
TPlottenPanel* JobPanelWindow();
