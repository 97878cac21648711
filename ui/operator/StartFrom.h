// The start-from dialog: where a job run starts (a percentage of the job, the
// line marked in the program listing, or a percentage or a number of lines
// before the place where the last run stopped). It holds no logic beyond its
// layout, its help key and the click bookkeeping of its buttons; the main
// window's "Start ab..." command offers the choices and reads the result.
#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QRadioButton;
class TVarEdit;

class Tstartab : public QDialog {
    Q_OBJECT
public:
    explicit Tstartab(QWidget* owner = nullptr);

    QLabel* Label1;
    QFrame* Panel1;
    QRadioButton* RadioButton1;  // percent
    TVarEdit* VarEdit1;          // hundredths of a percent
    QRadioButton* RadioButton2;  // the marked line
    QRadioButton* RadioButton3;  // stop position less a percentage
    TVarEdit* VarEdit2;
    QRadioButton* RadioButton4;  // stop position less a number of lines
    TVarEdit* VarEdit3;
    QPushButton* BitBtn1;        // Start: result 1
    QPushButton* BitBtn2;        // cancel: result 2

    void FormCreate();
    // F1 opens the dialog's help page; other keys do nothing here.
    void FormKeyDown(unsigned key);
    void BitBtn1Click();
    void BitBtn2Click();

    // The chosen radio button, 1..4.
    int Choice() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};
