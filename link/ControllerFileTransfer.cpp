// States of ControllerFileTransferStep:
//   200 idle: announce the transfer ("@M9")        201 wait for its answer
//   202 pick the direction by kind
//   230 upload start (":U")  231 take blocks        232 upload end
//   240 download start (":D") 241 send one block    242 wait for its answer
//   243 wait for the closing answer                 244 short pause
//   270 operator's stop       271 short pause
//   280 delete command (":L") 281 wait for its answer
//   252 end ("@M0")           253 wait for its answer, pop the mode
// Every waiting state runs under the 300 ms watchdog (the last two under their
// own 1,000 ms limit), so a controller that falls silent never holds the
// program in the wait window.
#include "ControllerFileTransfer.h"
#include "ProgramRoot.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "LinkState.h"
#include "ReplyParser.h"
#include "Serial.h"
#include "core/TextHelpers.h"
#include "core/FahrMeldung.h"
#include "core/ModeRegistry.h"
#include "core/ProgramMode.h"
#include "core/ProtocolLog.h"
#include "core/Texts.h"
#include "files/FileLines.h"
#include "files/MachineSetupFiles.h"
#include "core/SafeWrite.h"

namespace {

enum : int32_t {
    kIdle = 200,
    kAwaitEntry = 201,
    kChoose = 202,
    kUploadStart = 230,
    kUploadBlocks = 231,
    kUploadEnd = 232,
    kDownloadStart = 240,
    kDownloadBlock = 241,
    kDownloadAnswer = 242,
    kDownloadClose = 243,
    kDownloadPause = 244,
    kEnd = 252,
    kEndAnswer = 253,
    kStop = 270,
    kStopPause = 271,
    kDelete = 280,
    kDeleteAnswer = 281,
};

constexpr int kBlockUnits = 256;   // bytes (or characters of kind 11) per block
constexpr int kMaxRefusals = 5;
constexpr int32_t kWatchdogMs = 300;
constexpr const char* kFileNames[4] = {"TAVRIX.SYS", "TAVRIX.PLO", "TAVRIX.AWL", "TAVRIX.STR"};

struct Transfer {
    int32_t kind = 0;          // what RunControllerFileTransfer was asked for
    int32_t state = kIdle;
    int32_t finalResult = 0;   // what the caller gets once the mode is popped
    QFile file;
    int32_t result = 0;
    int32_t sum = 0;
    int count = 0;
    qint64 blockStart = 0;
    int refusals = 0;
    int endCount = 0;
    bool hitEnd = false;   // the current block reached the end of the file
    int64_t stamp = 0;
    int32_t watchState = -1;
    int64_t watchTime = 0;
    bool ended = false;    // state 253 has done its work once
};

// The transfer of this program's controller; one runs at a time.
Transfer& Xfer()
{
    return ProgramRoot::Current().Part<Transfer>();
}

int64_t Now() { return TheProtocolLog().msClock; }

void Send(const QByteArray& line) { Controller().Tell(line.constData()); }

void SendByte(uint8_t byte)
{
    if (LinkSession().serialLink)
        LinkSession().serialLink->SendByte(byte);
}

QString TransferFilePath() { return ProgramFilePath(QStringLiteral("CCC")); }

// The step watchdog: `limit` ms in one state end the transfer with result 4.
void CheckTransferTimeout(int32_t limit)
{
    if (Xfer().state == Xfer().watchState && limit >= 1) {
        if (Xfer().watchTime + limit < Now()) {
            Xfer().result = TRANSFER_TIMEOUT;
            Xfer().state = kEnd;
        }
        return;
    }
    Xfer().watchState = Xfer().state;
    Xfer().watchTime = Now();
}
void RearmWatchdog() { CheckTransferTimeout(0); }

void AddToSum(int byteValue) { Xfer().sum += static_cast<int8_t>(static_cast<uint8_t>(byteValue)); }

QByteArray SumText(int32_t sum)
{
    QByteArray t(4, '0');
    const unsigned low = static_cast<unsigned>(sum) & 0xFFFFu;
    for (int i = 0; i < 4; ++i)
        t[i] = HexDigitChar((low >> (12 - 4 * i)) & 0xF);
    return t;
}

const char* ControllerFileName(int32_t kind)
{
    const int n = kind >= 20 ? kind - 20 : kind >= 10 ? kind - 10 : kind;
    return n >= 0 && n < 4 ? kFileNames[n] : "";
}

void Choose()
{
    const int32_t kind = Xfer().kind;
    if (kind >= 0 && kind <= 3)
        Xfer().state = kUploadStart;
    else if (kind >= 10 && kind <= 13)
        Xfer().state = kDownloadStart;
    else if (kind >= 21 && kind <= 23)
        Xfer().state = kDelete;
    else
        Xfer().state = kEnd;
}

// --- upload ------------------------------------------------------------------

void UploadStart()
{
    Xfer().file.setFileName(TransferFilePath());
    // The file is written as it arrives: a link in its place goes first, so
    // that nothing is written where it leads.
    RemoveLinkOutOfFolder(TransferFilePath());
    if (!Xfer().file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        Xfer().result = TRANSFER_NO_FILE;
        Xfer().state = kEnd;
        return;
    }
    RearmWatchdog();
    LinkSession().transferMode = 1;
    Xfer().sum = 0;
    Xfer().blockStart = 0;
    Xfer().refusals = 0;
    Controller().ForgetRawBlock();
    Controller().Ask((QByteArray(":U") + ControllerFileName(Xfer().kind) + '\r').constData());
    Xfer().state = kUploadBlocks;
}

void TakeBlock()
{
    Controller().ForgetRawBlock();
    Xfer().sum = 0;
    const char* p = GetReplyLine();
    if (p[0] == ':')
        p += p[1] ? 2 : 1;
    QByteArray data;
    for (int pairs = 0; pairs < kBlockUnits; ++pairs) {
        if (p[0] == ',' || p[0] == '\r' || p[0] == 0 || p[1] == '\r' || p[1] == 0 || p[1] == ',')
            break;
        const int value = 16 * HexCharToInt(p[0]) + HexCharToInt(p[1]);
        AddToSum(value);
        switch (Xfer().kind) {
        case 1:  // the PLC program as text, one byte per line
            data += p[0];
            data += p[1];
            data += "\r\n";
            break;
        case 3:
            data += static_cast<char>(value);
            if (value == 13)
                data += '\n';
            break;
        default:
            data += static_cast<char>(value);
            break;
        }
        p += 2;
    }
    while (*p && *p != ',' && *p != '\r')
        ++p;
    unsigned received = 0;
    if (*p == ',')
        for (++p; *p && *p != '\r' && *p != ','; ++p)
            received = received * 16 + HexCharToInt(*p);
    Xfer().file.write(data);
    if ((static_cast<unsigned>(Xfer().sum) & 0xFFFFu) == (received & 0xFFFFu)) {
        Xfer().file.flush();
        Xfer().blockStart = Xfer().file.pos();
        Xfer().refusals = 0;
        SendByte(6);
    } else {
        // The repetition writes from the start of the refused block; nothing
        // of the refused one may stay behind it.
        Xfer().file.flush();
        Xfer().file.resize(Xfer().blockStart);
        Xfer().file.seek(Xfer().blockStart);
        ++Xfer().refusals;
        SendByte(21);
    }
    RearmWatchdog();
    if (Xfer().refusals >= kMaxRefusals) {
        Xfer().result = TRANSFER_REFUSED;
        Xfer().state = kEnd;
    }
}

void UploadBlocks()
{
    if (Controller().RawBlockReceived()) {
        TakeBlock();
        if (Xfer().state != kUploadBlocks)
            return;
    } else {
        CheckTransferTimeout(kWatchdogMs);
        if (Xfer().state != kUploadBlocks)
            return;
    }
    if (Controller().Answered())
        Xfer().state = kUploadEnd;
}

void UploadEnd()
{
    LinkSession().transferMode = 0;
    Xfer().file.close();
    // Only a plain end is a fetched file: a status the controller reports
    // instead is a refusal of the transfer, not an empty file.
    if (TheMachineStatus().controllerStatus == 54)
        Xfer().result = TRANSFER_MISSING;
    else if (TheMachineStatus().controllerStatus != 0)
        Xfer().result = TRANSFER_TIMEOUT;
    else
        Xfer().result = TRANSFER_DONE;
    LinkMachineStatus().controllerStatus = 0;
    Xfer().state = kEnd;
}

// --- download ----------------------------------------------------------------

// The 16-bit date and time words of a file time, local time.
uint16_t DosDate(const QDateTime& t)
{
    const QDate d = t.date();
    const int year = qBound(1980, d.year(), 1980 + 127);
    return static_cast<uint16_t>(((year - 1980) << 9) | (d.month() << 5) | d.day());
}
uint16_t DosTime(const QDateTime& t)
{
    const QTime c = t.time();
    return static_cast<uint16_t>((c.hour() << 11) | (c.minute() << 5) | (c.second() / 2));
}

void DownloadStart()
{
    const QFileInfo info(TransferFilePath());
    if (!info.exists()) {
        Xfer().state = kEnd;
        return;
    }
    const QDateTime written = info.lastModified().toLocalTime();
    const QByteArray start = QByteArray(":D") + ControllerFileName(Xfer().kind) + ',' +
                             QByteArray::number(DosDate(written)) + ',' + QByteArray::number(DosTime(written)) +
                             '\r';
    Xfer().sum = 0;
    Xfer().file.setFileName(info.filePath());
    if (!Xfer().file.open(QIODevice::ReadOnly)) {
        Xfer().result = TRANSFER_MISSING;
        Xfer().state = kEnd;
        return;
    }
    Send(start);
    Xfer().count = 0;
    Xfer().blockStart = 0;
    Xfer().endCount = 0;
    Xfer().hitEnd = false;
    Xfer().refusals = 0;
    RearmWatchdog();
    LinkSession().transferMode = 1;
    Xfer().state = kDownloadBlock;
}

void DownloadBlock()
{
    QByteArray block;
    bool highDigit = true;
    int pending = 0;
    while (Xfer().count < kBlockUnits) {
        char c = 0;
        if (!Xfer().file.getChar(&c)) {
            Xfer().hitEnd = true;
            Xfer().count = kBlockUnits;
            break;
        }
        const uint8_t byte = static_cast<uint8_t>(c);
        if (Xfer().kind == 11) {
            if (byte == '\r' || byte == '\n')
                continue;
            block += c;
            ++Xfer().count;
            if (highDigit) {
                pending = HexCharToInt(c);
            } else {
                AddToSum(16 * pending + HexCharToInt(c));
            }
            highDigit = !highDigit;
            continue;
        }
        if (Xfer().kind == 13 && byte == 10)
            continue;
        block += HexDigitChar(byte >> 4);
        block += HexDigitChar(byte & 0xF);
        AddToSum(byte);
        ++Xfer().count;
    }
    block += ',' + SumText(Xfer().sum) + ',';
    Send(block);
    Controller().ForgetRefusal();
    Controller().ForgetEvent(6);
    Xfer().count = 0;
    Xfer().sum = 0;
    RearmWatchdog();
    Xfer().state = kDownloadAnswer;
}

void DownloadAnswer()
{
    const bool accepted = Controller().Event(6) != 0;
    const bool refused = Controller().Refused();
    if (!accepted && !refused) {
        if (TheMachineStatus().controllerStatus == 0) {
            CheckTransferTimeout(kWatchdogMs);
        } else {
            Xfer().result = TRANSFER_TIMEOUT;
            LinkMachineStatus().controllerStatus = 0;
            Xfer().state = kEnd;
        }
        return;
    }
    if (accepted) {
        Xfer().blockStart = Xfer().file.pos();
        if (Xfer().hitEnd)
            ++Xfer().endCount;
        Xfer().refusals = 0;
    } else {
        Xfer().file.seek(Xfer().blockStart);
        Xfer().hitEnd = false;
        ++Xfer().refusals;
    }
    if (Xfer().endCount == 0) {
        if (Xfer().refusals >= kMaxRefusals) {
            Xfer().result = TRANSFER_REFUSED;
            Xfer().state = kEnd;
        } else {
            Xfer().state = kDownloadBlock;
        }
        return;
    }
    Xfer().result = TRANSFER_DONE;
    Controller().Ask("\r");
    Xfer().state = kDownloadClose;
}

void DownloadClose()
{
    if (!Controller().Answered()) {
        CheckTransferTimeout(kWatchdogMs);
        return;
    }
    const char* line = GetReplyLine();
    Xfer().file.close();
    if (line[0] == ':' && line[1] == 'D') {
        Xfer().stamp = Now();
        Xfer().state = kDownloadPause;
    } else {
        Xfer().result = TRANSFER_TIMEOUT;
        Xfer().state = kEnd;
    }
}

// --- end ---------------------------------------------------------------------

void End()
{
    if (Xfer().file.isOpen())
        Xfer().file.close();
    Xfer().stamp = Now();
    LinkSession().transferMode = 0;
    Controller().Forget();
    Xfer().ended = false;
    Send("@M0\r");
    Xfer().state = kEndAnswer;
}

void EndAnswer()
{
    if (Xfer().ended || (!Controller().Answered() && Xfer().stamp + 1000 >= Now()))
        return;
    Xfer().ended = true;
    Xfer().state = kIdle;
    Xfer().finalResult = Xfer().result;
    const int mode = TheModes().currentMode;
    if (mode == MODE_FILES_SAVE || mode == MODE_FILES_LOAD)
        Zustand(ZUSTAND_POP);
    if (TheMessageWindows().errorBox)
        TheMessageWindows().errorBox->SetModalResult(1);
}

bool TransferRuns() { return Xfer().state != kIdle; }

} // namespace

char HexDigitChar(int value)
{
    if (value >= 0 && value <= 9)
        return static_cast<char>('0' + value);
    if (value >= 10 && value <= 15)
        return static_cast<char>('A' + value - 10);
    return '0';
}

void ControllerFileTransferStep()
{
    switch (Xfer().state) {
    case kIdle:
        LinkSession().transferMode = 0;
        Xfer().result = TRANSFER_NOTHING;
        Xfer().ended = false;
        Controller().Forget();
        LinkMachineStatus().controllerStatus = 0;
        Send("@M9\r");
        Xfer().stamp = Now();
        Xfer().state = kAwaitEntry;
        RearmWatchdog();
        break;
    case kAwaitEntry:
        if (!Controller().Answered()) {
            CheckTransferTimeout(kWatchdogMs);
        } else if (TheMachineStatus().controllerStatus != 0) {
            // A status instead of the entry answer: this controller does not
            // take part in the transfer.
            LinkMachineStatus().controllerStatus = 0;
            Xfer().result = TRANSFER_TIMEOUT;
            Xfer().state = kEnd;
        } else {
            Xfer().state = kChoose;
        }
        break;
    case kChoose: Choose(); break;
    case kUploadStart: UploadStart(); break;
    case kUploadBlocks: UploadBlocks(); break;
    case kUploadEnd: UploadEnd(); break;
    case kDownloadStart: DownloadStart(); break;
    case kDownloadBlock: DownloadBlock(); break;
    case kDownloadAnswer: DownloadAnswer(); break;
    case kDownloadClose: DownloadClose(); break;
    case kDownloadPause:
        if (Xfer().stamp + 100 < Now())
            Xfer().state = kEnd;
        break;
    case kStop:
        Xfer().stamp = Now();
        Xfer().result = TRANSFER_STOPPED;
        Xfer().state = kStopPause;
        break;
    case kStopPause:
        if (Xfer().stamp + 250 < Now())
            Xfer().state = kEnd;
        break;
    case kDelete:
        Controller().ForgetRawBlock();
        Controller().Ask((QByteArray(":L") + ControllerFileName(Xfer().kind) + '\r').constData());
        RearmWatchdog();
        Xfer().state = kDeleteAnswer;
        break;
    case kDeleteAnswer:
        if (!Controller().Answered()) {
            CheckTransferTimeout(kWatchdogMs);
            break;
        }
        if (TheMachineStatus().controllerStatus == 54)
            LinkMachineStatus().controllerStatus = 0;
        Xfer().state = kEnd;
        break;
    case kEnd: End(); break;
    case kEndAnswer: EndAnswer(); break;
    default: Xfer().state = kEnd; break;
    }
}

void AbortControllerFileTransfer()
{
    // Once the end is under way there is nothing left to stop.
    if (!TransferRuns() || Xfer().state == kEnd || Xfer().state == kEndAnswer ||
        Xfer().state == kStopPause)
        return;
    Xfer().state = kStop;
}

void ShowTransferProgress()
{
    // The window closes when the transfer ends; a Stop (or Escape) closes it
    // earlier while the transfer still winds down, so it is shown again until
    // the end has popped the mode. A seam that never waits gives up after a
    // few rounds rather than spin.
    const int mode = TheModes().currentMode;
    for (int round = 0; round < 100 && ModeOnStack(mode); ++round) {
        auto* box = new TFahrMeldung;
        NameErrorBox(box);
        box->Image1.setVisible(false);
        box->BitBtn2.setVisible(false);
        box->spannzangebtn.setVisible(false);
        box->ManuellBtn.setVisible(false);
        box->BitBtn1.setVisible(true);
        box->Label1.setText(GetText(5, mode == MODE_FILES_SAVE ? 30 : 29));
        box->Label2.setText(GetText(5, 31));
        box->ShowModal();
        delete box;
    }
}

void StartControllerFileTransfer(int32_t kind)
{
    Xfer().kind = kind;
    Xfer().finalResult = TRANSFER_NOTHING;
    Xfer().state = kIdle;
    Zustand(ZUSTAND_PUSH, kind >= 0 && kind <= 3 ? MODE_FILES_SAVE : MODE_FILES_LOAD);
}

int32_t ControllerFileTransferResult() { return Xfer().finalResult; }

int32_t RunControllerFileTransfer(int32_t kind)
{
    StartControllerFileTransfer(kind);
    ShowTransferProgress();
    return Xfer().finalResult;
}

void RegisterControllerFileTransfer()
{
    // Only the wait window's Stop stops a transfer: Escape, the guard hood and
    // remote commands leave it to its end, which is never far off.
    for (int mode : {MODE_FILES_SAVE, MODE_FILES_LOAD}) {
        ModeRecord record(mode, mode == MODE_FILES_SAVE ? "controller files save" : "controller files load",
                          ModeFlags{}, ModeHandler(ControllerFileTransferStep), [](StopCause cause) {
                              if (cause == StopCause::StopButton)
                                  AbortControllerFileTransfer();
                          });
        RegisterMode(std::move(record));
    }
}

int32_t ControllerFileTransferState() { return Xfer().state; }

void ResetControllerFileTransfer()
{
    if (Xfer().file.isOpen())
        Xfer().file.close();
    Xfer().result = 0;
    Xfer().count = 0;
    Xfer().sum = 0;
    Xfer().watchState = -1;
    Xfer().ended = false;
    Xfer().state = kIdle;
    Xfer().finalResult = 0;
    Xfer().kind = 0;
    LinkSession().transferMode = 0;
}
