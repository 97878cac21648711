/*
 * Keeps the machine messages' table and shows the pending ones. Setters fill a record,
 * RaiseMachineMessage marks it pending, and ShowMachineMessages either shows each pending record
 * in a modal box or only tells whether one stops the job. A shown message with its quit flag moves
 * its mark to lastPending, from which RaiseShownMachineMessages brings it back.
 */
#include "MachineMessages.h"
#include "ProgramRoot.h"

#include <QFileInfo>
#include <QTextCodec>
#include <algorithm>
#include <cstring>

#include "Views.h"
#include "FahrMeldung.h"
#include "Frage.h"
#include "OperatorSeam.h"

MachineMessageBoxes& TheMachineMessageBoxes()
{
    return ProgramRoot::Current().Part<MachineMessageBoxes>();
}

void EnableInputMessages(bool enabled) { TheMachineMessageBoxes().inputMessagesEnabled = enabled; }

namespace {
// Keeps the first size - 1 bytes and clears the rest: the text always ends in the field.
void StoreMessageText(char* dest, size_t size, const QByteArray& text)
{
    // Clearing first also removes the tail of a longer earlier text; a 120-byte text in the
    // 100-byte field keeps 99 bytes and a zero.
    std::memset(dest, 0, size);
    std::memcpy(dest, text.constData(), std::min(size - 1, static_cast<size_t>(text.size())));
}

// k is used unchecked as the table index, so callers must pass 0 to 19.
MachineMessageRecord& Message(int k) { return TheMachineMessageBoxes().machineMessages[k]; }
} // namespace

void SetMachineMessageText(int k, const QByteArray& text) { StoreMessageText(Message(k).text, sizeof Message(k).text, text); }

void SetMachineMessagePicture(int k, const QByteArray& path)
{
    StoreMessageText(Message(k).picture, sizeof Message(k).picture, path);
}

void SetMachineMessageStop(int k, int32_t stop) { Message(k).stopFlag = stop; }

void SetMachineMessageQuit(int k, int32_t quit) { Message(k).quitFlag = quit; }

void SetMachineMessageInput(int k, int32_t input) { Message(k).input = input; }

void RaiseMachineMessage(int k) { Message(k).pending = 1; }

void WithdrawMachineMessage(int k)
{
    Message(k).pending = 0;
    Message(k).lastPending = 0;
}

void RaiseShownMachineMessages()
{
    // lastPending stays set here, so later calls raise the message again until it is withdrawn.
    for (MachineMessageRecord& m : TheMachineMessageBoxes().machineMessages)
        if (m.lastPending)
            m.pending = m.lastPending;
}

namespace {
QString FromCodePage(const char* text, int size)
{
    // The search for the closing zero stops at size, so a full field is not read past its end.
    const int length = static_cast<int>(qstrnlen(text, size));
    if (QTextCodec* codec = QTextCodec::codecForName("Windows-1252"))
        return codec->toUnicode(text, length);
    return QString::fromLatin1(text, length);
}
} // namespace

TEMeldForm::TEMeldForm()
{
    title = TagText(kFormTag);
    Label1.setText(TagText(kTextTag));
    OKBtn.setText(ButtonTagText(kOkTag));
    OKBtn.onClick = [] { TheViews().MarkDialogClick(); };
}

TEMeldForm::~TEMeldForm()
{
    // The pointer is cleared only if it still names this box, so another box's entry survives.
    if (TheMachineMessageBoxes().eMeldForm == this)
        TheMachineMessageBoxes().eMeldForm = nullptr;
}

bool TEMeldForm::LoadPicture(const QString& path)
{
    m_picture.clear();
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return false;
    m_picture = path;
    Changed();
    return true;
}

int TEMeldForm::ShowModal()
{
    OperatorRequest request;
    request.kind = OperatorBoxKind::Message;
    request.title = title;
    request.heading = Label1.text();
    request.buttons = {{OPERATOR_OK, OKBtn.text()}};
    request.escapeResult = OPERATOR_OK;
    request.box = this;
    return AskOperator(request);
}

bool ShowMachineMessages(bool show)
{
    if (!TheMachineMessageBoxes().inputMessagesEnabled)
        return false;
    for (int k = 0; k < MACHINE_MESSAGE_COUNT; ++k) {
        MachineMessageRecord& m = TheMachineMessageBoxes().machineMessages[k];
        if (!m.pending)
            continue;
        if (!show) {
            // A pending message without the stop flag does not end the scan, as a later one may
            // still stop the job.
            if (m.stopFlag)
                return true;
            continue;
        }
        TEMeldForm box;
        TheMachineMessageBoxes().eMeldForm = &box;
        box.LoadPicture(FromCodePage(m.picture, sizeof m.picture));
        box.Label1.setText(FromCodePage(m.text, sizeof m.text));
        box.ShowModal();
        TheMachineMessageBoxes().eMeldForm = nullptr;
        // Without the quit flag the record stays pending and is shown again on the next call.
        if (m.quitFlag) {
            m.lastPending = m.pending;
            m.pending = 0;
        }
    }
    return false;
}
