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

int32_t g_TransferKind = 0;
int32_t g_TransferResult = 0;
int32_t g_TransferState = 200;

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

int64_t Now() { return g_MsClock; }

void Send(const QByteArray& line)
{
    if (SerialLink)
        SerialLink->SendString(line.constData());
}

void SendByte(uint8_t byte)
{
    if (SerialLink)
        SerialLink->SendByte(byte);
}

QString TransferFilePath() { return ProgramFilePath(QStringLiteral("CCC")); }

// The step watchdog: `limit` ms in one state end the transfer with result 4.
void CheckTransferTimeout(int32_t limit)
{
    if (g_TransferState == s.watchState && limit >= 1) {
        if (s.watchTime + limit < Now()) {
            s.result = TRANSFER_TIMEOUT;
            g_TransferState = kEnd;
        }
        return;
    }
    s.watchState = g_TransferState;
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
    const int32_t kind = g_TransferKind;
    if (kind >= 0 && kind <= 3)
        g_TransferState = kUploadStart;
    else if (kind >= 10 && kind <= 13)
        g_TransferState = kDownloadStart;
    else if (kind >= 21 && kind <= 23)
        g_TransferState = kDelete;
    else
        g_TransferState = kEnd;
}

// --- upload ------------------------------------------------------------------

void UploadStart()
{
    s.file.setFileName(TransferFilePath());
    if (!s.file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        s.result = TRANSFER_NO_FILE;
        g_TransferState = kEnd;
        return;
    }
    RearmWatchdog();
    g_TransferMode = 1;
    s.sum = 0;
    s.blockStart = 0;
    s.refusals = 0;
    g_RawBlockReceived = 0;
    g_ReplyLineReceived = 0;
    Send(QByteArray(":U") + ControllerFileName(g_TransferKind) + '\r');
    g_TransferState = kUploadBlocks;
}

void TakeBlock()
{
    g_RawBlockReceived = 0;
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
        switch (g_TransferKind) {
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
        g_TransferState = kEnd;
    }
}

void UploadBlocks()
{
    if (g_RawBlockReceived) {
        TakeBlock();
        if (g_TransferState != kUploadBlocks)
            return;
    } else {
        CheckTransferTimeout(kWatchdogMs);
        if (g_TransferState != kUploadBlocks)
            return;
    }
    if (g_ReplyLineReceived)
        g_TransferState = kUploadEnd;
}

void UploadEnd()
{
    g_TransferMode = 0;
    s.file.close();
    // Only a plain end is a fetched file: a status the controller reports
    // instead is a refusal of the transfer, not an empty file.
    if (g_ControllerStatus == 54)
        s.result = TRANSFER_MISSING;
    else if (g_ControllerStatus != 0)
        s.result = TRANSFER_TIMEOUT;
    else
        s.result = TRANSFER_DONE;
    g_ControllerStatus = 0;
    g_TransferState = kEnd;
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
        g_TransferState = kEnd;
        return;
    }
    const QDateTime written = info.lastModified().toLocalTime();
    const QByteArray start = QByteArray(":D") + ControllerFileName(g_TransferKind) + ',' +
                             QByteArray::number(DosDate(written)) + ',' + QByteArray::number(DosTime(written)) +
                             '\r';
    s.sum = 0;
    s.file.setFileName(info.filePath());
    if (!s.file.open(QIODevice::ReadOnly)) {
        s.result = TRANSFER_MISSING;
        g_TransferState = kEnd;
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
    g_TransferState = kDownloadBlock;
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
        if (g_TransferKind == 11) {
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
        if (g_TransferKind == 13 && byte == 10)
            continue;
        block += HexDigitChar(byte >> 4);
        block += HexDigitChar(byte & 0xF);
        AddToSum(byte);
        ++s.count;
    }
    block += ',' + SumText(s.sum) + ',';
    Send(block);
    g_ControllerNak = 0;
    g_ControlEvent[6] = 0;
    s.count = 0;
    s.sum = 0;
    RearmWatchdog();
    g_TransferState = kDownloadAnswer;
}

void DownloadAnswer()
{
    const bool accepted = g_ControlEvent[6] != 0;
    const bool refused = g_ControllerNak != 0;
    if (!accepted && !refused) {
        if (g_ControllerStatus == 0) {
            CheckTransferTimeout(kWatchdogMs);
        } else {
            s.result = TRANSFER_TIMEOUT;
            g_ControllerStatus = 0;
            g_TransferState = kEnd;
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
            g_TransferState = kEnd;
        } else {
            g_TransferState = kDownloadBlock;
        }
        return;
    }
    s.result = TRANSFER_DONE;
    g_ReplyLineReceived = 0;
    Send("\r");
    g_TransferState = kDownloadClose;
}

void DownloadClose()
{
    if (!g_ReplyLineReceived) {
        CheckTransferTimeout(kWatchdogMs);
        return;
    }
    const char* line = GetReplyLine();
    s.file.close();
    if (line[0] == ':' && line[1] == 'D') {
        s.stamp = Now();
        g_TransferState = kDownloadPause;
    } else {
        s.result = TRANSFER_TIMEOUT;
        g_TransferState = kEnd;
    }
}

// --- end ---------------------------------------------------------------------

void End()
{
    if (s.file.isOpen())
        s.file.close();
    s.stamp = Now();
    g_TransferMode = 0;
    g_ReplyLineReceived = 0;
    s.ended = false;
    Send("@M0\r");
    g_TransferState = kEndAnswer;
}

void EndAnswer()
{
    if (s.ended || (!g_ReplyLineReceived && s.stamp + 1000 >= Now()))
        return;
    s.ended = true;
    g_TransferState = kIdle;
    g_TransferResult = s.result;
    const int mode = g_CurrentMode;
    if (mode == MODE_FILES_SAVE || mode == MODE_FILES_LOAD)
        Zustand(ZUSTAND_POP);
    if (g_ErrorBox)
        g_ErrorBox->SetModalResult(1);
}

bool TransferRuns() { return g_TransferState != kIdle; }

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
    switch (g_TransferState) {
    case kIdle:
        g_TransferMode = 0;
        s.result = TRANSFER_NOTHING;
        s.ended = false;
        g_ReplyLineReceived = 0;
        g_ControllerStatus = 0;
        Send("@M9\r");
        s.stamp = Now();
        g_TransferState = kAwaitEntry;
        RearmWatchdog();
        break;
    case kAwaitEntry:
        if (!g_ReplyLineReceived) {
            CheckTransferTimeout(kWatchdogMs);
        } else if (g_ControllerStatus != 0) {
            // A status instead of the entry answer: this controller does not
            // take part in the transfer.
            g_ControllerStatus = 0;
            s.result = TRANSFER_TIMEOUT;
            g_TransferState = kEnd;
        } else {
            g_TransferState = kChoose;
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
            g_TransferState = kEnd;
        break;
    case kStop:
        s.stamp = Now();
        s.result = TRANSFER_STOPPED;
        g_TransferState = kStopPause;
        break;
    case kStopPause:
        if (s.stamp + 250 < Now())
            g_TransferState = kEnd;
        break;
    case kDelete:
        g_RawBlockReceived = 0;
        g_ReplyLineReceived = 0;
        Send(QByteArray(":L") + ControllerFileName(g_TransferKind) + '\r');
        RearmWatchdog();
        g_TransferState = kDeleteAnswer;
        break;
    case kDeleteAnswer:
        if (!g_ReplyLineReceived) {
            CheckTransferTimeout(kWatchdogMs);
            break;
        }
        if (g_ControllerStatus == 54)
            g_ControllerStatus = 0;
        g_TransferState = kEnd;
        break;
    case kEnd: End(); break;
    case kEndAnswer: EndAnswer(); break;
    default: g_TransferState = kEnd; break;
    }
}

void AbortControllerFileTransfer()
{
    // Once the end is under way there is nothing left to stop.
    if (!TransferRuns() || g_TransferState == kEnd || g_TransferState == kEndAnswer ||
        g_TransferState == kStopPause)
        return;
    g_TransferState = kStop;
}

void ShowTransferProgress()
{
    // The window closes when the transfer ends; a Stop (or Escape) closes it
    // earlier while the transfer still winds down, so it is shown again until
    // the end has popped the mode. A seam that never waits gives up after a
    // few rounds rather than spin.
    const int mode = g_CurrentMode;
    for (int round = 0; round < 100 && ModeOnStack(mode); ++round) {
        auto* box = new TFahrMeldung;
        g_ErrorBox = box;
        box->Image1.setVisible(false);
        box->BitBtn2.setVisible(false);
        box->spannzangebtn.setVisible(false);
        box->ManuellBtn.setVisible(false);
        box->BitBtn1.setVisible(true);
        box->Label1.setText(GetText(5, mode == MODE_FILES_SAVE ? 30 : 29));
        box->Label2.setText(GetText(5, 31));
        box->ShowModal();
        if (g_ErrorBox == box)
            g_ErrorBox = nullptr;
        delete box;
    }
}

int32_t RunControllerFileTransfer(int32_t kind)
{
    g_TransferKind = kind;
    g_TransferResult = TRANSFER_NOTHING;
    g_TransferState = kIdle;
    Zustand(ZUSTAND_PUSH, kind >= 0 && kind <= 3 ? MODE_FILES_SAVE : MODE_FILES_LOAD);
    ShowTransferProgress();
    return g_TransferResult;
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
    g_MachineSetupHooks.transferControllerFile = RunControllerFileTransfer;
}

void ResetControllerFileTransfer()
{
    if (s.file.isOpen())
        s.file.close();
    s.result = 0;
    s.count = 0;
    s.sum = 0;
    s.watchState = -1;
    s.ended = false;
    g_TransferState = kIdle;
    g_TransferResult = 0;
    g_TransferKind = 0;
    g_TransferMode = 0;
}
