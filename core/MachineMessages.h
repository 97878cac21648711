// Operator messages raised by the machine's message inputs (table
// MachineMessage, SharedState.h) and their box.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// The controller reports the message inputs (set from its configuration).
extern bool g_InputMessagesEnabled;

// show true: shows every pending message in turn, each in its own modal box,
// and returns false; a message with its quit flag is acknowledged by being
// shown. show false: shows nothing and returns true when a pending message
// must stop the job.
bool ShowMachineMessages(bool show);

class TEMeldForm : public QDialog {
public:
    explicit TEMeldForm(QWidget* owner = nullptr);
    ~TEMeldForm() override;

    QLabel* Label1;     // the message text
    QPushButton* OKBtn;
    QLabel* Image1;     // a fixed symbol
    QLabel* EMeldBild;  // the message's picture, 280 x 280

    // Loads the picture; false (and no picture) when the file is missing or unreadable.
    bool LoadPicture(const QString& path);
    // Shows the box through the operator seam.
    int ShowModal();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// The open message box, or null.
extern TEMeldForm* EMeldForm;
