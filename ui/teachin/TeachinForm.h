// The teach-in form: the program list, the format, tool and mode choices and
// the buttons that record points. It shows TheTeachin().program; its buttons call
// the sequence (sequences/teachin/Teachin.h). The sequence creates, closes and
// frees it through the program's views, which call the functions below.
#pragma once

#include <QDialog>
#include <functional>
#include "ui/dialogs/UiForms.h"

class QCheckBox;
class QFrame;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;
class TVarEdit;
class TFCameraForm2;

class TTeachinForm : public QDialog {
    Q_OBJECT
public:
    explicit TTeachinForm(QWidget* owner = nullptr);
    ~TTeachinForm() override;

    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    void Button7Click();
    void BitBtn1Click();
    void EndeBtnClick();
    void RadioButton1Click(QObject* sender);
    void VarEdit1Change();
    void Timer1Timer();
    void cbUseMessgeraetClick();
    // The list follows the program.
    void ShowProgram();
    // Closes the form (and the camera view with it) with `result`.
    void done(int result) override;

    QFrame* Panel1;
    QRadioButton* rbHPGL;
    QRadioButton* rbBohren;
    QRadioButton* rbDINISO;
    QPushButton* Button1;
    QPushButton* Button2;
    QListWidget* ListBox1;
    QFrame* Panel2;
    QRadioButton* ToolButtons[10];
    QPushButton* Button3;
    QPushButton* Button4;
    QPushButton* Button5;
    QPushButton* Button6;
    QPushButton* Button7;
    QFrame* Panel3;
    QRadioButton* RadioButton11;  // "Heben"
    QRadioButton* RadioButton12;  // "Senken"
    QFrame* Panel4;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QFrame* Panel5;
    QLabel* Label1;
    TVarEdit* VarEdit1;
    QPushButton* BitBtn1;
    QPushButton* EndeBtn;
    QCheckBox* cbUseMessgeraet;
    QTimer* Timer1;

    // The camera view for aiming while it is open.
    TFCameraForm2* CameraView = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void CloseCameraView();
    bool m_inMeasuringClick = false;
    bool m_showingProgram = false;
};

// The form's side of teach-in, which the program's views call: a new form
// (its timer shows it), closed with a modal result while shown, freed; its
// list follows TheTeachin().program; the save dialog.
void CreateTeachinForm();
void CloseTeachinForm(int result);
void FreeTeachinForm();
void TeachinProgramChanged();
QString ChooseTeachinSaveFile(const QString& folder, const QString& name, const QString& title);
