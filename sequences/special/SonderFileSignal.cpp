// The file-driven signal test (request 2 with the signal-test file present):
// up to 30 inputs and outputs named in the file take the signal window's
// rows. The unassigned ones are greyed, the outputs' states are read once,
// then the inputs are polled in turn and a click on an output row switches it.
// No step has a time limit; Ende ends it.
//
//   300 window -> 301 read the file, "@M0" -> 302 shown and answered
//   -> 303/304 assignment queries -> 305 "@M1" -> 306
//   -> 307 next: a click (or the start-up sweep) 310..312, else an input 308 -> 309 -> 307
//   (a click during 310..312 is kept for the next 307)
#include <QFile>
#include <cstdio>
#include <cstdlib>

#include "SonderRun.h"
#include "core/ProtocolLog.h"
#include "link/ControllerIdentity.h"
#include "link/LinkState.h"
#include "sequences/SequenceSupport.h"
#include "core/SafeWrite.h"

namespace {

enum FileSignalState : int32_t {
    SONDER_FILE_OPEN = 300,
    SONDER_FILE_READ = 301,
    SONDER_FILE_SHOW_WAIT = 302,
    SONDER_FILE_ASSIGN_QUERY = 303,
    SONDER_FILE_ASSIGN_READ = 304,
    SONDER_FILE_POINT_MODE = 305,
    SONDER_FILE_POINT_WAIT = 306,
    SONDER_FILE_NEXT = 307,
    SONDER_FILE_INPUT_READ = 308,
    SONDER_FILE_INPUT_NEXT = 309,
    SONDER_FILE_OUTPUT_QUERY = 310,
    SONDER_FILE_OUTPUT_READ = 311,
    SONDER_FILE_OUTPUT_WAIT = 312,
};

constexpr int kRows = 30;
constexpr int kLineBuffer = 90;  // a line is read with at most 89 characters
constexpr int kHighestSignal = 255;

SonderRun& R() { return Sonder(); }
SignalRowState& Row(int row) { return R().signalModel.rows[row - 1]; }

void SendF(const char* format, int n)
{
    char line[kSonderLineSize];
    std::snprintf(line, sizeof line, format, n);
    Controller().Ask(line);
}

// An answer of the form "<kind><number>,..." for signal `n`: the answer to
// this row's line and no other.
bool AnswerFor(char a, char b, int n)
{
    const std::string& reply = R().reply;
    return reply.size() > 2 && reply[0] == a && reply[1] == b && SonderLeadingNumber(reply.c_str() + 2) == n;
}

// Waits for the answer to the line about signal `n`; others are dropped.
bool AwaitAnswer(char a, char b, int n)
{
    if (!SonderAwaitUnlimited())
        return false;
    if (AnswerFor(a, b, n))
        return true;
    Controller().Forget();
    return false;
}

// The last character of the answer (the reply is kept without its CR).
char LastChar() { return R().reply.empty() ? 0 : R().reply.back(); }

void ReadSignalFile()
{
    SonderRun& r = R();
    for (int& e : r.fileSignals)
        e = 0;
    for (int i = 0; i < kRows; ++i)
        r.assigned[i] = false;
    r.fileErrors = 0;
    QFile file(SonderSignalFilePath());
    if (!OpenCompanionFile(file))
        return;
    int row = 0;
    while (r.fileErrors == 0 && row < kRows && !file.atEnd()) {
        QByteArray line = file.readLine(kLineBuffer);
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty()) {
            ++r.fileErrors;
            break;
        }
        const int number = SonderLeadingNumber(line.mid(1, 3).constData());
        const char kind = line[0];
        // A number no signal has is a bad line, as a wrong kind is.
        if ((kind != 'I' && kind != 'Q') || number > kHighestSignal) {
            ++r.fileErrors;
        } else {
            r.fileSignals[row] = kind == 'I' ? number : -number;
            Row(row + 1).output = kind == 'Q';
        }
        Row(row + 1).ownCaption = true;
        Row(row + 1).caption = QString::fromLatin1(line.mid(5));
        ++row;
    }
}

void Open()
{
    SonderRun& r = R();
    ProtocolLog(QStringLiteral("Signal test 2"));
    r.signalModel = SignalTestModel();
    // The analog bar is no part of this test: its move would reach the
    // output switch as a click on row 1.
    r.signalModel.analogEnabled = false;
    r.analog = 0;
    r.analogSent = 1;
    r.previousPosition = 0;
    r.scrollSwitched = false;
    r.signalEnding = false;
    r.offWaiting = false;
    r.outputs = 0;
    r.fileClickedRow = 0;
    r.fileServedRow = 0;
    r.fileSweep = 0;
    for (bool& on : r.fileOutputOn)
        on = false;
    r.signalWindow.view = r.views.signalTest ? r.views.signalTest(r.signalModel) : nullptr;
    r.signalWindow.exists = true;
    r.state = SONDER_FILE_READ;
}

int Entry(int index) { return index >= 0 && index < kRows ? R().fileSignals[index] : 0; }

} // namespace

bool SonderFileOutputsOn() { return SonderNextFileOutputOn() > 0; }

int SonderNextFileOutputOn()
{
    for (int n = 1; n < 256; ++n)
        if (R().fileOutputOn[n])
            return n;
    return 0;
}

void SonderFileSignalStep()
{
    SonderRun& r = R();
    switch (r.state) {
    case SONDER_FILE_OPEN:
        Open();
        break;
    case SONDER_FILE_READ:
        ReadSignalFile();
        for (int row = 1; row <= kRows; ++row)
            if (r.fileSignals[row - 1] == 0)
                Row(row).visible = false;
        SendF("@M0\r", 0);
        r.signalWindow.showPending = true;
        r.signalWindow.Refresh();
        r.state = SONDER_FILE_SHOW_WAIT;
        break;
    case SONDER_FILE_SHOW_WAIT:
        if (!r.signalWindow.showPending && SonderAwaitUnlimited()) {
            r.listIndex = 0;
            r.state = SONDER_FILE_ASSIGN_QUERY;
        }
        break;
    case SONDER_FILE_ASSIGN_QUERY: {
        const int e = Entry(r.listIndex);
        Controller().Forget();
        if (e > 0)
            SendF("&I%03d\r", e);
        else if (e < 0)
            SendF("&Q%03d\r", -e);
        r.state = e != 0 ? SONDER_FILE_ASSIGN_READ : SONDER_FILE_POINT_MODE;
        break;
    }
    case SONDER_FILE_ASSIGN_READ: {
        const int e = Entry(r.listIndex);
        if (!AwaitAnswer('&', e > 0 ? 'I' : 'Q', std::abs(e)))
            break;
        if (r.reply.find(",000h,0,0") != std::string::npos) {
            r.fileSignals[r.listIndex] = 0;
            Row(r.listIndex + 1).silver = true;
            r.signalWindow.Refresh();
        }
        ++r.listIndex;
        r.state = r.listIndex >= kRows ? SONDER_FILE_POINT_MODE : SONDER_FILE_ASSIGN_QUERY;
        break;
    }
    case SONDER_FILE_POINT_MODE:
        SendF("@M1\r", 0);
        r.state = SONDER_FILE_POINT_WAIT;
        break;
    case SONDER_FILE_POINT_WAIT:
        if (!SonderAwaitUnlimited())
            break;
        r.fileSweep = 1;
        r.listIndex = 0;
        r.state = SONDER_FILE_NEXT;
        break;
    case SONDER_FILE_NEXT:
        if (r.fileSweep < 31) {
            r.fileClickedRow = r.fileSweep;
            ++r.fileSweep;
        }
        if (r.fileClickedRow != 0) {
            // The row is taken from the click here: a click on another row
            // while this one's query is unanswered waits for its own turn
            // instead of changing the answer awaited.
            r.fileServedRow = r.fileClickedRow;
            r.fileClickedRow = 0;
            r.state = SONDER_FILE_OUTPUT_QUERY;
        } else if (Entry(r.listIndex) > 0) {
            SendF("@I%03d\r", Entry(r.listIndex));
            r.state = SONDER_FILE_INPUT_READ;
        } else {
            r.state = SONDER_FILE_INPUT_NEXT;
        }
        break;
    case SONDER_FILE_INPUT_READ:
        if (!AwaitAnswer('@', 'I', Entry(r.listIndex)))
            break;
        Row(r.listIndex + 1).on = LastChar() == '1';
        r.signalWindow.Refresh();
        r.state = SONDER_FILE_INPUT_NEXT;
        break;
    case SONDER_FILE_INPUT_NEXT:
        r.listIndex = r.listIndex >= kRows - 1 ? 0 : r.listIndex + 1;
        r.state = SONDER_FILE_NEXT;
        break;
    case SONDER_FILE_OUTPUT_QUERY: {
        const int e = Entry(r.fileServedRow - 1);
        if (e < 0) {
            SendF("@Q%03d\r", -e);
            r.state = SONDER_FILE_OUTPUT_READ;
        } else {
            Controller().TakeAsAnswered();
            r.state = SONDER_FILE_OUTPUT_WAIT;
        }
        break;
    }
    case SONDER_FILE_OUTPUT_READ: {
        const int row = r.fileServedRow;
        const int n = -Entry(row - 1);
        if (!AwaitAnswer('@', 'Q', n))
            break;
        const char c = LastChar();
        if (r.fileSweep <= 31) {
            Row(row).on = c == '1';
        } else {
            const bool on = c == '0';
            SendF(on ? "@Q%03d,1\r" : "@Q%03d,0\r", n);
            Row(row).on = on;
            r.fileOutputOn[n] = on;
        }
        r.signalWindow.Refresh();
        r.state = SONDER_FILE_OUTPUT_WAIT;
        break;
    }
    case SONDER_FILE_OUTPUT_WAIT:
        if (!SonderAwaitUnlimited())
            break;
        r.fileServedRow = 0;
        if (r.fileSweep == 31)
            r.fileSweep = 32;
        r.state = SONDER_FILE_NEXT;
        break;
    default:
        break;
    }
}
