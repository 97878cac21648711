// Operator messages raised by the machine's message inputs, their table and
// their box. The parameter files and the parameter dialog set a message's
// text, picture and flags, the link what its input raised; each through the
// functions below.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "BoxParts.h"
#include "OperatorSeam.h"

class TEMeldForm;

// One machine message; the texts are 8-bit, as in the parameter files.
struct MachineMessageRecord {
    char text[100];
    char picture[500];
    int32_t stopFlag;
    int32_t pending;
    int32_t lastPending;
    int32_t quitFlag;
    int32_t input;
};
constexpr int MACHINE_MESSAGE_COUNT = 20;

struct MachineMessageBoxes {
    // The controller reports the message inputs (set from its configuration).
    bool inputMessagesEnabled = false;
    // The open message box, or null.
    TEMeldForm* eMeldForm = nullptr;
    MachineMessageRecord machineMessages[MACHINE_MESSAGE_COUNT] = {};
};
// The program's machine-message inputs and box.
MachineMessageBoxes& TheMachineMessageBoxes();
// The controller's configuration says whether it reports the message inputs.
void EnableInputMessages(bool enabled);

// What the parameter files and the parameter dialog set for message k: a text
// or picture path keeps its first 99 (499) bytes.
void SetMachineMessageText(int k, const QByteArray& text);
void SetMachineMessagePicture(int k, const QByteArray& path);
void SetMachineMessageStop(int k, int32_t stop);
void SetMachineMessageQuit(int k, int32_t quit);
// The input that raises message k (181 + k), 0 when none is assigned.
void SetMachineMessageInput(int k, int32_t input);
// The controller raised message k, or took it back (then it is not raised
// again at the next job start either).
void RaiseMachineMessage(int k);
void WithdrawMachineMessage(int k);
// A job start raises again the messages that were acknowledged by being shown.
void RaiseShownMachineMessages();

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

