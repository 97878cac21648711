/*
 * Keeps two pieces of program state as parts of the current root: the recent-file list, read from
 * a small text file and written back by a worker thread, and the operating counters, which gather
 * milliseconds, carry them into seconds and go to the settings store. A save turns the list into
 * bytes on the calling thread and hands them to the writer, so the worker does not touch the list
 * itself. LoadOperatingCounters has to run before CarryOperatingTime and SaveOperatingCounters do
 * anything.
 */
#include "RecentFiles.h"
#include "ProgramRoot.h"

#include <QFile>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "ConnectionStatus.h"
#include "MachineStatusView.h"
#include "ProtocolLog.h"
#include "Registry.h"
#include "SafeWrite.h"

RecentFileList& TheRecentFiles()
{
    return ProgramRoot::Current().Part<RecentFileList>();
}

namespace {
// Only the head of the list file is read: ten paths fit in it.
constexpr qint64 kListFileHead = 1000;

QString TrimBlanksAndControls(const QString& s)
{
    int begin = 0, end = s.size();
    while (begin < end && s[begin].unicode() <= ' ')
        ++begin;
    while (end > begin && s[end - 1].unicode() <= ' ')
        --end;
    return s.mid(begin, end - begin);
}
} // namespace

namespace {
// Searches entries 0 to 8 and leaves out the last one: a name standing there counts as new, and
// the shift in NoteRecentFile pushes it out, so it is not listed twice. Empty entries do not
// match, so an empty name gives -1.
int FindRecent(const QString& name)
{
    for (int i = 0; i < RECENT_FILE_COUNT - 1; ++i)
        if (!TheRecentFiles().files[i].isEmpty() && TheRecentFiles().files[i] == name)
            return i;
    return -1;
}
} // namespace

void NoteRecentFile(const QString& name)
{
    const int found = FindRecent(name);
    const int last = found < 0 ? RECENT_FILE_COUNT - 1 : found;
    // Runs from the back so that no entry is overwritten before it is copied. With A, B, C and the
    // name C, last is 2: B goes to 2, A to 1, and C then takes 0.
    for (int i = last; i >= 1; --i)
        TheRecentFiles().files[i] = TheRecentFiles().files[i - 1];
    TheRecentFiles().files[0] = name;
    // A new name raises the count to 9 at most; a move within the list leaves it alone.
    if (found < 0 && TheRecentFiles().count < RECENT_FILE_COUNT - 1)
        ++TheRecentFiles().count;
}

void ForgetRecentFile(const QString& name)
{
    const int found = FindRecent(name);
    if (found >= 0) {
        for (int k = found; k < RECENT_FILE_COUNT - 1; ++k)
            TheRecentFiles().files[k] = TheRecentFiles().files[k + 1];
        --TheRecentFiles().count;
    }
}

void ClearRecentFileCount() { TheRecentFiles().count = 0; }

void LoadRecentFiles(const QString& fileName)
{
    // Cleared before the file is opened, so names of an earlier load do not remain when there is
    // no file.
    for (QString& entry : TheRecentFiles().files)
        entry.clear();
    QFile file(fileName);
    if (!OpenCompanionFile(file))
        return;
    QString text = QString::fromLocal8Bit(file.read(kListFileHead));
    bool ok = false;
    // Without a carriage return indexOf gives -1, and left then takes the whole text as the
    // number.
    const int count = text.left(text.indexOf('\r')).trimmed().toInt(&ok);
    TheRecentFiles().count = ok ? qBound(0, count, RECENT_FILE_COUNT) : 0;
    const int lineEnd = text.indexOf('\n');
    text = lineEnd >= 0 ? text.mid(lineEnd + 1) : QString();
    // The line break after a semicolon stays at the front of the next piece and is trimmed off
    // there. With a count of 3 but two names, the third piece is just that line break and becomes
    // an empty entry.
    for (int i = 0; i < TheRecentFiles().count; ++i) {
        const int end = text.indexOf(';');
        TheRecentFiles().files[i] = TrimBlanksAndControls(end >= 0 ? text.left(end) : text);
        text = end >= 0 ? text.mid(end + 1) : QString();
    }
}

namespace {
QByteArray RecentListContent()
{
    const int count = qBound(0, TheRecentFiles().count, RECENT_FILE_COUNT);
    QByteArray content = QByteArray::number(count) + "\r\n";
    for (int i = 0; i < count; ++i)
        content += TheRecentFiles().files[i].toLocal8Bit() + ";\r\n";
    return content;
}

// The list file is replaced with a sync to the disk, which can hold the
// caller far longer than a frame when the disk is busy: File > Open hands it
// to this thread rather than keep the window from answering. At most one
// list waits (the newest), so the file never goes back to an older one.
struct RecentListWriter {
    // Guards the path, the content and the three flags; the worker lets go of it while it writes
    // the file.
    std::mutex lock;
    std::condition_variable wake, done;
    QString path;
    QByteArray content;
    bool waiting = false;  // a list waits to be written
    bool writing = false;
    bool stop = false;
    std::thread worker;

    ~RecentListWriter()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            stop = true;
        }
        wake.notify_all();
        // What waits is written first: the list must outlive the program.
        if (worker.joinable())
            worker.join();
    }

    void Hand(const QString& file, QByteArray list)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            path = file;
            content = std::move(list);
            waiting = true;
            // The thread starts with the first list handed over, so a run that saves nothing has
            // none.
            if (!worker.joinable())
                worker = std::thread([this] { Run(); });
        }
        wake.notify_all();
    }

    void WaitUntilWritten()
    {
        std::unique_lock<std::mutex> g(lock);
        // Both flags are needed: waiting is already false while the worker is still busy with the
        // disk.
        done.wait(g, [this] { return !waiting && !writing; });
    }

    void Run()
    {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            wake.wait(g, [this] { return waiting || stop; });
            // Waking without a waiting list means stop. When both are set, the list is written
            // first and the next round ends the thread.
            if (!waiting)
                return;
            // Copies, because Hand may replace both while the lock is free. A list handed over
            // during the write sets waiting again and gets a round of its own.
            const QString file = path;
            const QByteArray list = content;
            waiting = false;
            writing = true;
            g.unlock();
            WriteCompanionFile(file, list);
            g.lock();
            writing = false;
            done.notify_all();
        }
    }
};

RecentListWriter& TheRecentListWriter()
{
    return ProgramRoot::Current().Part<RecentListWriter>();
}
} // namespace

void SaveRecentFiles(const QString& fileName)
{
    // Through the writer, so that a list handed to it before cannot land after this one.
    RecentListWriter& w = TheRecentListWriter();
    w.Hand(fileName, RecentListContent());
    w.WaitUntilWritten();
}

void SaveRecentFilesInBackground(const QString& fileName)
{
    TheRecentListWriter().Hand(fileName, RecentListContent());
}

// --- operating counters -------------------------------------------------------

OperatingCounters& TheOperatingCounters()
{
    return ProgramRoot::Current().Part<OperatingCounters>();
}

namespace {

// The order is an index: all five pick from accumulator and kTimeCounter, the first three also
// from the status bits, wasOn and kSwitchCounter.
enum Kind { SPINDLE, COOLANT, THIRD, BUSY, PROGRAM };
constexpr int kTotalFirst = 900, kSessionFirst = 1900;
// Counter numbers (offset from 900 / 1900) of each time kind and of each
// switch-on count.
constexpr int kTimeCounter[5] = {2, 3, 4, 1, 0};
constexpr int kSwitchCounter[3] = {5, 6, 7};
constexpr int kJobRuns = 8, kJobTime = 9;

} // namespace

void CountOperatingTime(uint32_t ms)
{
    OperatingCounters& c = TheOperatingCounters();
    for (int output = SPINDLE; output <= THIRD; ++output) {
        const MachineStatus& status = TheMachineStatus();
        const uint8_t bits[3] = {status.statusBit1, status.statusBit2, status.statusBit3};
        const bool on = bits[output] != 0;
        if (on) {
            c.accumulator[output] += ms;
            // Counts the change from off to on, not the calls: on for three calls of 100 ms gives
            // 300 ms and one switch-on.
            if (!c.wasOn[output]) {
                ++c.total[kSwitchCounter[output]];
                ++c.session[kSwitchCounter[output]];
                c.wasOn[output] = true;
            }
        } else {
            c.wasOn[output] = false;
        }
    }
    if (TheConnectionStatus().machineBusy)
        c.accumulator[BUSY] += ms;
    c.accumulator[PROGRAM] += ms;
    // The reset comes first and returns, so a finished run noted together with it is counted by
    // the next call, starting from 0. The job time becomes 4294967295, which SaveOperatingCounters
    // writes as -1.
    if (TheOperatingCounters().jobCounterResetFlag) {
        TheOperatingCounters().jobCounterResetFlag = false;
        c.total[kJobRuns] = 0;
        c.total[kJobTime] = static_cast<uint32_t>(-1);
        return;
    }
    if (TheOperatingCounters().jobFinishedFlag) {
        TheOperatingCounters().jobFinishedFlag = false;
        ++c.total[kJobRuns];
        if (TheOperatingCounters().jobStopwatchSeconds > 0)
            c.total[kJobTime] = static_cast<uint32_t>(TheOperatingCounters().jobStopwatchSeconds);
    }
}

void CarryOperatingTime()
{
    // Until the load the time stays in the accumulators, since LoadOperatingCounters would
    // overwrite seconds already added to the totals.
    if (!TheOperatingCounters().loaded)
        return;
    OperatingCounters& c = TheOperatingCounters();
    for (int kind = SPINDLE; kind <= PROGRAM; ++kind) {
        // 12345 ms add 12 seconds to both the session and the total; 345 ms stay for the next
        // carry.
        const uint32_t seconds = c.accumulator[kind] / 1000;
        c.session[kTimeCounter[kind]] += seconds;
        c.total[kTimeCounter[kind]] += seconds;
        c.accumulator[kind] %= 1000;
    }
}

void SaveOperatingCounters()
{
    // Without this check a save before the load would replace the stored totals with those of a
    // fresh start.
    if (!TheOperatingCounters().loaded)
        return;
    RegistryBatch batch;
    for (int i = 0; i < 10; ++i)
        RegistryWrite(kTotalFirst + i, 0, static_cast<int32_t>(TheOperatingCounters().total[i]));
}

void LoadOperatingCounters()
{
    // Reads 900 to 907; the job's run count and time, 908 and 909, are saved but not read back.
    for (int number = kTotalFirst; number <= kTotalFirst + kSwitchCounter[THIRD]; ++number) {
        int32_t value = 0;
        if (!RegistryRead(number, nullptr, &value))
            value = 0;
        SetOperatingCounter(number, static_cast<uint32_t>(value));
        ProtocolLog(QStringLiteral("BDZ %1 : %2").arg(number).arg(value));
    }
    TheOperatingCounters().loaded = true;
}

// 1902, for example, is session[2], the spindle seconds since start. An unknown number gives 0,
// the same as a counter that stands at zero.
uint32_t GetOperatingCounter(int number)
{
    if (number >= kTotalFirst && number <= kTotalFirst + kJobTime)
        return TheOperatingCounters().total[number - kTotalFirst];
    if (number >= kSessionFirst && number <= kSessionFirst + kSwitchCounter[THIRD])
        return TheOperatingCounters().session[number - kSessionFirst];
    return 0;
}

void SetOperatingCounter(int number, uint32_t value)
{
    if (number >= kTotalFirst && number <= kTotalFirst + kSwitchCounter[THIRD])
        TheOperatingCounters().total[number - kTotalFirst] = value;
}

uint32_t OperatingAccumulator(int which)
{
    return which >= 0 && which < 5 ? TheOperatingCounters().accumulator[which] : 0;
}

void NoteJobFinished(int32_t stopwatchSeconds)
{
    TheOperatingCounters().jobStopwatchSeconds = stopwatchSeconds;
    TheOperatingCounters().jobFinishedFlag = true;
}

void NoteJobCounterReset() { TheOperatingCounters().jobCounterResetFlag = true; }

void ResetOperatingCounters()
{
    // This clears loaded too, so carrying and saving do nothing until the next load.
    TheOperatingCounters() = OperatingCounters();
}
