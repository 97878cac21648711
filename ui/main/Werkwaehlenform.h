// The tool selection window: tells the program which tool is in the spindle
// and drives the changer by hand (select, measure, grab, release, collet,
// stop). Every button either selects a tool at once or hands a request to the
// tool-change sequence and returns; the window stays open while the sequence
// runs and its Stop and OK follow whether a change is running.
#pragma once

#include <QDialog>
#include <cstdint>
#include "ui/dialogs/UiForms.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;
class QToolButton;
class TKeyGrabber;

// The tool selection window is open; its collet button follows the spindle then.
bool& ToolSelectionOpen();

class Twerkwaehlenform : public QDialog {
    Q_OBJECT
public:
    explicit Twerkwaehlenform(QWidget* owner = nullptr);
    ~Twerkwaehlenform() override;
    // Open and not yet closing: the sequence may close it (the views' CloseToolDialog).
    bool ClosesOnRequest() const { return !m_Closed; }

    // Every tool button, number label and the collet button end here.
    void SpeedBtn1Click(QObject* sender);
    void StopBtnClick();
    void OkBtnClick();
    void rb1bis10Click();
    void rb11bis20Click();
    void rb21bis30Click();
    // F1 opens the window's help; true when the key was used.
    bool FormKeyDown(unsigned short key);

    // Stop and OK follow the running change, the collet button the spindle.
    void FollowChange();

    // The tool number before the first tool of the shown bank: 0, 10 or 20.
    int32_t ToolBank = 0;

    QGroupBox* GroupBox1;
    QGroupBox* GroupBox2;
    QGroupBox* GroupBox4;
    QLabel* Label1_10[10];     // Label1 .. Label10: the names of the bank's tools
    QLabel* Label11_20[10];    // Label11 .. Label20: their numbers
    QPushButton* BitBtn11_20[10];  // measure
    QPushButton* BitBtn31_40[10];  // grab
    QPushButton* BitBtn1;      // release
    QToolButton* SpeedBtn1;    // collet
    QPushButton* StopBtn;
    QPushButton* OkBtn;
    QRadioButton* rb1bis10;
    QRadioButton* rb11bis20;
    QRadioButton* rb21bis30;
    TKeyGrabber* KeyGrabber1;

public slots:
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void ShowBank(int32_t bank);
    // The request of a button; -1 for a control that is none of them.
    int32_t RequestOf(QObject* sender) const;
    // A click that needs the machine: the request goes to the tool change,
    // with a homing or a reference reset first where the machine needs one.
    void StartChange(int32_t n);
    void FormClose();

    QTimer* m_Follow;
    bool m_Closed = false;
};

// Opens the window modally over the main window and frees it when it closes.
void ShowToolSelectionDialog();
