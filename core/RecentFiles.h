// The recent-file list of the File menu and the operating-hour and switch
// counters.
#pragma once

#include <QString>
#include <cstdint>

// --- recent files -------------------------------------------------------------
constexpr int RECENT_FILE_COUNT = 10;
struct RecentFileList {
    QString files[RECENT_FILE_COUNT];  // entry 0: the current job file
    int32_t count = 0;
};
// The program's recent-file list.
RecentFileList& TheRecentFiles();

// Fills the list from the list file (count line, then one "name;" per line). A
// missing file leaves it empty; a count that is not a number gives no entries,
// a count above 10 gives 10 entries.
void LoadRecentFiles(const QString& fileName);
// Writes the list file; nothing when it cannot be written. Returns when it is
// written, after any write handed over before it.
void SaveRecentFiles(const QString& fileName);
// The same without waiting for the disk: the list as it is now is written on
// a thread of its own (a newer list handed over meanwhile replaces it), and
// by the end of the program at the latest.
void SaveRecentFilesInBackground(const QString& fileName);
// Puts `name` at the head of the list (moving it up when it is in the list).
void NoteRecentFile(const QString& name);
// Takes `name` out of the list.
void ForgetRecentFile(const QString& name);
// Empties the list (the entries stay until overwritten, as a load leaves them).
void ClearRecentFileCount();

// --- operating counters -----------------------------------------------------------
// Totals 900..909 (kept in the settings store) and session values 1900..1907.
struct OperatingCounters {
    // Inputs read every 100 ms (besides the spindle, coolant and third output
    // as the controller's "@X" status reports them, TheMachineStatus()):
    bool jobFinishedFlag = false;      // set by the job run at the end of each run
    bool jobCounterResetFlag = false;  // set whenever a job file is loaded
    int32_t jobStopwatchSeconds = 0;   // elapsed seconds of the job run
    bool loaded = false;               // the totals have been read at start

    // The counters themselves (see the functions below).
    uint32_t total[10] = {};
    uint32_t session[8] = {};
    uint32_t accumulator[5] = {};
    bool wasOn[3] = {};
};
// The program's operating counters.
OperatingCounters& TheOperatingCounters();

void CountOperatingTime(uint32_t ms);
void CarryOperatingTime();
void SaveOperatingCounters();
void LoadOperatingCounters();
uint32_t GetOperatingCounter(int number);
void SetOperatingCounter(int number, uint32_t value);
// Milliseconds not yet carried into seconds: 0 spindle, 1 coolant, 2 third
// output, 3 busy, 4 program.
uint32_t OperatingAccumulator(int which);
// Back to a program that has just started.
void ResetOperatingCounters();
// A job run finished after `stopwatchSeconds`: the counters count it at their next update.
void NoteJobFinished(int32_t stopwatchSeconds);
// A job was loaded: its run count starts again.
void NoteJobCounterReset();
