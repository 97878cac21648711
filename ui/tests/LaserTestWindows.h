// The laser test windows: the speed and grey-scale test and the cutting test.
// Each pushes the special-function mode when it is made, shows the test's
// settings, passes its buttons to the sequence's setters and shows the button
// states the sequence gives it. Made, shown modally and freed by the main
// window's menu commands.
#pragma once

#include <QDialog>

#include "sequences/special/SonderViews.h"
#include "ui/dialogs/UiForms.h"

class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;
class TVarEdit;

// What the two windows share: the edits the sequence reads, the buttons it
// sets, the place kept in the settings, F1.
class TLaserTestWindowBase : public QDialog, public SonderWindow {
public:
    ~TLaserTestWindowBase() override;

    void ShowModal() override { exec(); }
    void EndModal() override
    {
        m_leaving = true;
        done(1);
    }
    void Refresh() override;
    // Only Ende leaves the window: a close by the window frame or by a script
    // acts as Ende while Ende can be pressed, and does nothing while a run
    // keeps Ende disabled (the test would otherwise go on without its window).
    void done(int result) override;

    // Set from construction until the window has been filled: the change
    // handlers do nothing meanwhile.
    bool LaserWindowFilling = true;

    TVarEdit *vTestGMin = nullptr, *vTestGMax = nullptr, *vWeg = nullptr;
    TVarEdit *vFreiFahrWegX = nullptr, *vFreiFahrWegY = nullptr;
    TVarEdit *vGeschwindigkeitTest2 = nullptr, *vGeschwindigkeitTest2a = nullptr;
    QPushButton *FahrBtn = nullptr, *bZNull = nullptr, *ManuellBtn = nullptr;
    QPushButton *HaltBtn = nullptr, *StopBtn = nullptr, *bbUebernehmen = nullptr, *EndeBtn = nullptr;
    QWidget* PanelTest1 = nullptr;

protected:
    TLaserTestWindowBase(QWidget* owner, const char* name, int leftCode, int topCode, int helpPage);
    // The edits as the sequence reads them.
    virtual void SyncModel();
    void keyPressEvent(QKeyEvent* event) override;

    QLabel* MakeLabel(QWidget* parent, const char* name, int tag, const QString& text);
    TVarEdit* MakeEdit(QWidget* parent, const char* name, bool real, int before, int after, bool sign = false);
    QPushButton* MakeButton(QWidget* parent, const char* name, int tag, const QString& text);
    void SetUnitLabels(std::initializer_list<QLabel*> speeds, std::initializer_list<QLabel*> lengths);
    // The settings panel's rows: caption, edit (a second one beside it) and unit
    // label; returns the next free row.
    struct EditRow {
        const char* label;
        int tag;
        const char* text;
        QWidget *edit, *second, *unit;
    };
    int AddEditRows(QGridLayout* grid, std::initializer_list<EditRow> rows);
    void RestorePlace();
    void StorePlace();
    void EnableFahrenBySettings();
    static void MarkClick();
    // The window's Ende, which closes it.
    virtual void Ende() = 0;

    QList<TVarEdit*> m_edits;
    bool m_leaving = false;  // Ende (or the sequence) closes the window

private:
    int m_leftCode, m_topCode, m_helpPage;
};

class TFormLaserTest : public TLaserTestWindowBase {
public:
    explicit TFormLaserTest(QWidget* owner);

    void FormShow();
    void CheckParam(QObject* sender);
    void vTestGMinChange();
    void vTestGMaxChange();
    void vGeschwindigkeitTest2Change();
    void vGeschwindigkeitTest2aChange();
    void tbWeissChange();
    void tbGrauChange();
    void tbSchwarzChange();
    void FahrBtnClick();
    void FahrBtnGraustufenClick();
    void HaltBtnClick(QObject* sender);
    void ManuellBtnClick();
    void bZNullClick();
    void EndeBtnClick();
    void Refresh() override;

    bool GreyTestSelected = false;
    bool TrackBarUpdating = false;

    TVarEdit *vFokusDurchmesser = nullptr, *vWeiss = nullptr, *vGrau = nullptr, *vSchwarz = nullptr;
    QSlider *tbWeiss = nullptr, *tbGrau = nullptr, *tbSchwarz = nullptr;
    QPushButton* FahrBtnGraustufen = nullptr;
    QWidget *PanelTest2 = nullptr, *gbGraustufen = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void SyncModel() override;
    void Ende() override { EndeBtnClick(); }
};

class TFormLaserSchneidTest : public TLaserTestWindowBase {
public:
    explicit TFormLaserSchneidTest(QWidget* owner);

    void FormShow();
    void vTestGMinChange();
    void vTestGMaxChange();
    void vGeschwindigkeitTest2Change();
    void vAnzahlFahrtProSchnittChange();
    void bbUebernehmenClick(QObject* sender);
    void FahrBtnClick(QObject* sender);
    void ManuellBtnClick();
    void bZNullClick();
    void EndeBtnClick();

    TVarEdit *vAnzahlFahrtProSchnitt = nullptr, *vAbstandschnitte = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void SyncModel() override;
    void Ende() override { EndeBtnClick(); }
};
