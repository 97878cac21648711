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
} s;

int64_t Now() { return TheProtocolLog().msClock; }

void Send(const QByteArray& line) { Controller().Tell(line.constData()); }

void SendByte(uint8_t byte)
{
    if (SerialLink)
        SerialLink->SendByte(byte);
}

QString TransferFilePath() { return ProgramFilePath(QStringLiteral("CCC")); }

// The step watchdog: `limit` ms in one state end the transfer with result 4.
void CheckTransferTimeout(int32_t limit)
{
    if (s.state == s.watchState && limit >= 1) {
        if (s.watchTime + limit < Now()) {
            s.result = TRANSFER_TIMEOUT;
            s.state = kEnd;
        }
        return;
    }
    s.watchState = s.state;
    s.watchTime = Now();
}
void RearmWatchdog() { CheckTransferTimeout(0); }

void AddToSum(int byteValue) { s.sum += static_cast<int8_t>(static_cast<uint8_t>(byteValue)); }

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
    const int32_t kind = s.kind;
    if (kind >= 0 && kind <= 3)
        s.state = kUploadStart;
    else if (kind >= 10 && kind <= 13)
        s.state = kDownloadStart;
    else if (kind >= 21 && kind <= 23)
        s.state = kDelete;
    else
        s.state = kEnd;
}

// --- upload ------------------------------------------------------------------

void UploadStart()
{
    s.file.setFileName(TransferFilePath());
    if (!s.file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        s.result = TRANSFER_NO_FILE;
        s.state = kEnd;
        return;
    }
    RearmWatchdog();
    g_TransferMode = 1;
    s.sum = 0;
    s.blockStart = 0;
    s.refusals = 0;
    Controller().ForgetRawBlock();
    Controller().Ask((QByteArray(":U") + ControllerFileName(s.kind) + '\r').constData());
    s.state = kUploadBlocks;
}

void TakeBlock()
{
    Controller().ForgetRawBlock();
    s.sum = 0;
    const char* p = GetReplyLine();
    if (p[0] == ':')
        p += p[1] ? 2 : 1;
    QByteArray data;
    for (int pairs = 0; pairs < kBlockUnits; ++pairs) {
        if (p[0] == ',' || p[0] == '\r' || p[0] == 0 || p[1] == '\r' || p[1] == 0 || p[1] == ',')
            break;
        const int value = 16 * HexCharToInt(p[0]) + HexCharToInt(p[1]);
        AddToSum(value);
        switch (s.kind) {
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
    s.file.write(data);
    if ((static_cast<unsigned>(s.sum) & 0xFFFFu) == (received & 0xFFFFu)) {
        s.file.flush();
        s.blockStart = s.file.pos();
        s.refusals = 0;
        SendByte(6);
    } else {
        // The repetition writes from the start of the refused block; nothing
        // of the refused one may stay behind it.
        s.file.flush();
        s.file.resize(s.blockStart);
        s.file.seek(s.blockStart);
        ++s.refusals;
        SendByte(21);
    }
    RearmWatchdog();
    if (s.refusals >= kMaxRefusals) {
        s.result = TRANSFER_REFUSED;
        s.state = kEnd;
    }
}

void UploadBlocks()
{
    if (Controller().RawBlockReceived()) {
        TakeBlock();
        if (s.state != kUploadBlocks)
            return;
    } else {
        CheckTransferTimeout(kWatchdogMs);
        if (s.state != kUploadBlocks)
            return;
    }
    if (Controller().Answered())
        s.state = kUploadEnd;
}

void UploadEnd()
{
    g_TransferMode = 0;
    s.file.close();
    // Only a plain end is a fetched file: a status the controller reports
    // instead is a refusal of the transfer, not an empty file.
    if (TheMachineStatus().controllerStatus == 54)
        s.result = TRANSFER_MISSING;
    else if (TheMachineStatus().controllerStatus != 0)
        s.result = TRANSFER_TIMEOUT;
    else
        s.result = TRANSFER_DONE;
    LinkMachineStatus().controllerStatus = 0;
    s.state = kEnd;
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
        s.state = kEnd;
        return;
    }
    const QDateTime written = info.lastModified().toLocalTime();
    const QByteArray start = QByteArray(":D") + ControllerFileName(s.kind) + ',' +
                             QByteArray::number(DosDate(written)) + ',' + QByteArray::number(DosTime(written)) +
                             '\r';
    s.sum = 0;
    s.file.setFileName(info.filePath());
    if (!s.file.open(QIODevice::ReadOnly)) {
        s.result = TRANSFER_MISSING;
        s.state = kEnd;
        return;
    }
    Send(start);
    s.count = 0;
    s.blockStart = 0;
    s.endCount = 0;
    s.hitEnd = false;
    s.refusals = 0;
    RearmWatchdog();
    g_TransferMode = 1;
    s.state = kDownloadBlock;
}

void DownloadBlock()
{
    QByteArray block;
    bool highDigit = true;
    int pending = 0;
    while (s.count < kBlockUnits) {
        char c = 0;
        if (!s.file.getChar(&c)) {
            s.hitEnd = true;
            s.count = kBlockUnits;
            break;
        }
        const uint8_t byte = static_cast<uint8_t>(c);
        if (s.kind == 11) {
            if (byte == '\r' || byte == '\n')
                continue;
            block += c;
            ++s.count;
            if (highDigit) {
                pending = HexCharToInt(c);
            } else {
                AddToSum(16 * pending + HexCharToInt(c));
            }
            highDigit = !highDigit;
            continue;
        }
        if (s.kind == 13 && byte == 10)
            continue;
        block += HexDigitChar(byte >> 4);
        block += HexDigitChar(byte & 0xF);
        AddToSum(byte);
        ++s.count;
    }
    block += ',' + SumText(s.sum) + ',';
    Send(block);
    Controller().ForgetRefusal();
    Controller().ForgetEvent(6);
    s.count = 0;
    s.sum = 0;
    RearmWatchdog();
    s.state = kDownloadAnswer;
}

void DownloadAnswer()
{
    const bool accepted = Controller().Event(6) != 0;
    const bool refused = Controller().Refused();
    if (!accepted && !refused) {
        if (TheMachineStatus().controllerStatus == 0) {
            CheckTransferTimeout(kWatchdogMs);
        } else {
            s.result = TRANSFER_TIMEOUT;
            LinkMachineStatus().controllerStatus = 0;
            s.state = kEnd;
        }
        return;
    }
    if (accepted) {
        s.blockStart = s.file.pos();
        if (s.hitEnd)
            ++s.endCount;
        s.refusals = 0;
    } else {
        s.file.seek(s.blockStart);
        s.hitEnd = false;
        ++s.refusals;
    }
    if (s.endCount == 0) {
        if (s.refusals >= kMaxRefusals) {
            s.result = TRANSFER_REFUSED;
            s.state = kEnd;
        } else {
            s.state = kDownloadBlock;
        }
        return;
    }
    s.result = TRANSFER_DONE;
    Controller().Ask("\r");
    s.state = kDownloadClose;
}

void DownloadClose()
{
    if (!Controller().Answered()) {
        CheckTransferTimeout(kWatchdogMs);
        return;
    }
    const char* line = GetReplyLine();
    s.file.close();
    if (line[0] == ':' && line[1] == 'D') {
        s.stamp = Now();
        s.state = kDownloadPause;
    } else {
        s.result = TRANSFER_TIMEOUT;
        s.state = kEnd;
    }
}

// --- end ---------------------------------------------------------------------

void End()
{
    if (s.file.isOpen())
        s.file.close();
    s.stamp = Now();
    g_TransferMode = 0;
    Controller().Forget();
    s.ended = false;
    Send("@M0\r");
    s.state = kEndAnswer;
}

void EndAnswer()
{
    if (s.ended || (!Controller().Answered() && s.stamp + 1000 >= Now()))
        return;
    s.ended = true;
    s.state = kIdle;
    s.finalResult = s.result;
    const int mode = TheModes().currentMode;
    if (mode == MODE_FILES_SAVE || mode == MODE_FILES_LOAD)
        Zustand(ZUSTAND_POP);
    if (TheMessageWindows().errorBox)
        TheMessageWindows().errorBox->SetModalResult(1);
}

bool TransferRuns() { return s.state != kIdle; }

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
    switch (s.state) {
    case kIdle:
        g_TransferMode = 0;
        s.result = TRANSFER_NOTHING;
        s.ended = false;
        Controller().Forget();
        LinkMachineStatus().controllerStatus = 0;
        Send("@M9\r");
        s.stamp = Now();
        s.state = kAwaitEntry;
        RearmWatchdog();
        break;
    case kAwaitEntry:
        if (!Controller().Answered()) {
            CheckTransferTimeout(kWatchdogMs);
        } else if (TheMachineStatus().controllerStatus != 0) {
            // A status instead of the entry answer: this controller does not
            // take part in the transfer.
            LinkMachineStatus().controllerStatus = 0;
            s.result = TRANSFER_TIMEOUT;
            s.state = kEnd;
        } else {
            s.state = kChoose;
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
        if (s.stamp + 100 < Now())
            s.state = kEnd;
        break;
    case kStop:
        s.stamp = Now();
        s.result = TRANSFER_STOPPED;
        s.state = kStopPause;
        break;
    case kStopPause:
        if (s.stamp + 250 < Now())
            s.state = kEnd;
        break;
    case kDelete:
        Controller().ForgetRawBlock();
        Controller().Ask((QByteArray(":L") + ControllerFileName(s.kind) + '\r').constData());
        RearmWatchdog();
        s.state = kDeleteAnswer;
        break;
    case kDeleteAnswer:
        if (!Controller().Answered()) {
            CheckTransferTimeout(kWatchdogMs);
            break;
        }
        if (TheMachineStatus().controllerStatus == 54)
            LinkMachineStatus().controllerStatus = 0;
        s.state = kEnd;
        break;
    case kEnd: End(); break;
    case kEndAnswer: EndAnswer(); break;
    default: s.state = kEnd; break;
    }
}

void AbortControllerFileTransfer()
{
    // Once the end is under way there is nothing left to stop.
    if (!TransferRuns() || s.state == kEnd || s.state == kEndAnswer ||
        s.state == kStopPause)
        return;
    s.state = kStop;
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
        TheMessageWindows().errorBox = box;
        box->Image1.setVisible(false);
        box->BitBtn2.setVisible(false);
        box->spannzangebtn.setVisible(false);
        box->ManuellBtn.setVisible(false);
        box->BitBtn1.setVisible(true);
        box->Label1.setText(GetText(5, mode == MODE_FILES_SAVE ? 30 : 29));
        box->Label2.setText(GetText(5, 31));
        box->ShowModal();
        if (TheMessageWindows().errorBox == box)
            TheMessageWindows().errorBox = nullptr;
        delete box;
    }
}

void StartControllerFileTransfer(int32_t kind)
{
    s.kind = kind;
    s.finalResult = TRANSFER_NOTHING;
    s.state = kIdle;
    Zustand(ZUSTAND_PUSH, kind >= 0 && kind <= 3 ? MODE_FILES_SAVE : MODE_FILES_LOAD);
}

int32_t ControllerFileTransferResult() { return s.finalResult; }

int32_t RunControllerFileTransfer(int32_t kind)
{
    StartControllerFileTransfer(kind);
    ShowTransferProgress();
    return s.finalResult;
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

int32_t ControllerFileTransferState() { return s.state; }

void ResetControllerFileTransfer()
{
    if (s.file.isOpen())
        s.file.close();
    s.result = 0;
    s.count = 0;
    s.sum = 0;
    s.watchState = -1;
    s.ended = false;
    s.state = kIdle;
    s.finalResult = 0;
    s.kind = 0;
    g_TransferMode = 0;
}
