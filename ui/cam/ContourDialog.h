// The "2D-CAM" dialog: the contour optimiser's tasks and per-tool values over
// the working copies of its parameters, a run started from it, whose result
// lines it shows, and the way back to the job from before the run.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>

#include "job/optimiser/ContourModel.h"
#include "ui/dialogs/UiForms.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QTabWidget;
class TKeyGrabber;
class TVarEdit;

class TKonturform : public QDialog, public OptimiserProgressSink {
public:
    static constexpr int kRows = OPT_SLOTS;

    explicit TKonturform(QWidget* owner = nullptr);
    ~TKonturform() override;

    QTabWidget* PageControl1 = nullptr;
    QWidget* TSAufgaben = nullptr;
    QWidget* TSEinstellungen = nullptr;
    QWidget* TSErgebnisse = nullptr;

    QCheckBox* CBKMBereinigen = nullptr;
    QCheckBox* CBKMSkalieren = nullptr;
    QCheckBox* CBKMKonturenSuchen = nullptr;
    QCheckBox* CBKMNesting = nullptr;
    QCheckBox* CBKMKonturenEFertig = nullptr;
    QCheckBox* CBKMRadien = nullptr;
    QCheckBox* CBKMAlteKontur = nullptr;
    QCheckBox* CBKMSchleppmesser = nullptr;
    QCheckBox* CBKMLeerwege = nullptr;
    TVarEdit* KMSkalX = nullptr;
    TVarEdit* KMSkalY = nullptr;
    TVarEdit* KMFang = nullptr;
    TVarEdit* KMAnfahr = nullptr;
    TVarEdit* KMSchleppmesser = nullptr;
    TVarEdit* steps = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr;
    QLabel *Label9 = nullptr, *Label10 = nullptr, *Label11 = nullptr, *Label12 = nullptr;
    QLabel *Label23 = nullptr, *Label24 = nullptr;

    // Row n (1..10) of the settings page; index 0 is unused.
    QLabel* RowNumber[kRows + 1] = {};
    TVarEdit* KMWerk[kRows + 1] = {};
    TVarEdit* KMRadius[kRows + 1] = {};
    QCheckBox* KMInnen[kRows + 1] = {};
    QCheckBox* KMUZS[kRows + 1] = {};
    TVarEdit* KMReihe[kRows + 1] = {};

    // Result line n (1..9).
    QLabel* KMErgebnis[10] = {};
    QLabel* KMWert[10] = {};

    QPushButton* KMOkBtn = nullptr;
    QPushButton* KMResetBtn = nullptr;
    QPushButton* KMFertigBtn = nullptr;
    QPushButton* KMCancelBtn = nullptr;
    TKeyGrabber* KeyGrabber1 = nullptr;

    // The handlers, as the controls call them.
    void CBKMClick(QCheckBox* box);
    void KMSkalXExit(TVarEdit* edit);
    void KMWerk1Exit(TVarEdit* edit);
    void KMInnen1Click(QCheckBox* box);
    void KMOkBtnClick();
    void KMCancelBtnClick();
    void KMResetBtnClick();
    // `key` a virtual key code (F1 is 112).
    void FormKeyDown(unsigned key);

    bool Running() const { return m_running; }

    // The result page.
    void ResetLines(const QString& title) override;
    void ShowLine(int line, const QString& text) override;
    void ShowValue(int line, const QString& value) override;

    // A close while a run goes on cancels it and closes once it has ended.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildTasksPage();
    void BuildSettingsPage();
    void BuildResultsPage();
    void FillTasksPage();
    void ApplyCreationRules();
    void FillSettingsPage();
    void ZeroApproach();
    // A check box's rule or a per-tool box setting parameter `index`: at
    // once when the operator clicks, only the dialog's copy while the dialog
    // fills itself (opening changes no setting).
    void SetValue(int index, int32_t v);
    void SetBusyCursor(bool busy);

    bool m_running = false;
    bool m_opening = true;
    bool m_closeAfterRun = false;
};

// Opens the dialog modally and frees it when it closes.
void ShowContourOptimiserDialog();

// The tool number a machine of controller family 4 (two tools) can take: 1 for
// n below 1, n for 1 and 2, larger n brought down by steps of 2. Other
// families take n as it is.
int32_t LimitToTwoTools(int32_t n);

// Called when Cancel is pressed, before the run is told: the main window uses
// it to keep that click from reaching its own buttons.
std::function<void()>& ContourDialogCancelHook();
