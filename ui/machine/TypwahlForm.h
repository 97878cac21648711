// The window of the machine-type choice (program mode 17): the operator picks
// the language and the machine type; the form's own 2 ms timer keeps the main
// tick running while it is modal and drives the choice's steps.
#pragma once

#include <QDialog>
#include <functional>

class QComboBox;
class QEventLoop;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;
class MachineTypeChoice;

class TTypwahlForm : public QDialog {
public:
    // `mainTick` resets the main window's re-entry guard and runs its tick.
    TTypwahlForm(MachineTypeChoice& choice, std::function<void()> mainTick, QWidget* parent = nullptr);

    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;  // language prompts, German and English
    QLabel* Label2 = nullptr;  // and French
    QComboBox* CBSprache = nullptr;
    QLabel* Label3 = nullptr;  // machine-type prompts, German and English
    QLabel* Label4 = nullptr;  // and French
    QComboBox* CBMaschine = nullptr;
    QTimer* MTTimer = nullptr;

    void CBMaschineChange();
    void OkBtnClick();
    void CancelBtnClick();
    void MTTimerTimer();
    // Shows the form application-modal and returns when the choice has ended.
    // The form hides itself on OK and Cancel while the steps go on, so it runs
    // a loop of its own rather than exec(), which a hide would end.
    void RunModal();

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    MachineTypeChoice& m_Choice;
    std::function<void()> m_MainTick;
    QEventLoop* m_Loop = nullptr;
};

// Shows mode 17's form modally until it closes (the program's views do it);
// `mainTick` as above.
void RunMachineTypeChoice(std::function<void()> mainTick);
