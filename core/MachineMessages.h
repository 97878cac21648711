// Operator messages raised by the machine's message inputs (table
// TheSharedState().machineMessages, SharedState.h) and their box.
#pragma once

#include <QString>

#include "BoxParts.h"
#include "OperatorSeam.h"

class TEMeldForm;

struct MachineMessageBoxes {
    // The controller reports the message inputs (set from its configuration).
    bool inputMessagesEnabled = false;
    // The open message box, or null.
    TEMeldForm* eMeldForm = nullptr;
};
// The program's machine-message inputs and box.
MachineMessageBoxes& TheMachineMessageBoxes();
// The controller's configuration says whether it reports the message inputs.
void EnableInputMessages(bool enabled);

// show true: shows every pending message in turn, each in its own modal box,
// and returns false; a message with its quit flag is acknowledged by being
// shown. show false: shows nothing and returns true when a pending message
// must stop the job.
bool ShowMachineMessages(bool show);

// The box of one machine message: its text, an OK button and the message's
// picture (280 x 280). Its window lives on the view side.
class TEMeldForm : public OperatorBox {
public:
    static constexpr int kFormTag = 50004;
    static constexpr int kTextTag = 40270;
    static constexpr int kOkTag = 30000;

    TEMeldForm();
    ~TEMeldForm() override;

    QString title;
    BoxPart Label1{this};  // the message text
    BoxPart OKBtn{this};

    // Takes the picture; false (and no picture) when the file is missing. The
    // window shows nothing for a file it cannot read as a picture.
    bool LoadPicture(const QString& path);
    // The picture the window shows; empty when none.
    QString PicturePath() const { return m_picture; }
    // Shows the box through the operator seam.
    int ShowModal();

private:
    QString m_picture;
};

