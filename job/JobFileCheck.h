// Whether a file may be opened as a job, decided before the job is read.
//
// Only a regular file is a job: a FIFO or a device would block the reader or
// never end. A job is refused as well when loading it would take more memory
// than the machine has available: its size is known before it is read, and
// the elements, the listing and the preview built from it take a few times
// that. Where the memory matters, the check looks at the file's head (its
// format and how long its lines are) to estimate what the load will take.
#pragma once

#include <QString>
#include <cstdint>

enum class JobFileProblem {
    None,
    Missing,     // no such file, or a dangling link
    LinkLoop,    // the name runs into a loop of symbolic links
    NotRegular,  // a folder, FIFO, socket or device
    Unreadable,  // no right to read, or the system refused to open it
    TooLarge,    // more than the memory there is to load it
};

struct JobFileVerdict {
    JobFileProblem problem = JobFileProblem::None;
    QString reason;  // one line for the operator; empty when the file is fine
    int64_t size = 0;
    bool ok() const { return problem == JobFileProblem::None; }
};

// Bytes of memory a job takes while loaded, per byte of its file, where
// nothing better is known of it: the dense formats make an element of about
// ten bytes, and an element with its listing line and preview share takes
// over a hundred.
constexpr int64_t kJobMemoryPerFileByte = 16;

// What the head of a job file tells of the whole: the format the detection
// suggests (-1: none), and the bytes and line ends of the head.
struct JobFileSample {
    int format = -1;
    int64_t headBytes = 0;
    int64_t headLines = 0;
};

// Looks at the first megabyte of `path` (without ever blocking).
JobFileSample SampleJobFile(const QString& path);

// Memory a job file of `fileBytes` whose head is `sample` is expected to take
// while it loads, at its peak (beside what the program held before): what the
// pre-load check compares with the memory available.
int64_t JobMemoryEstimate(int64_t fileBytes, const JobFileSample& sample);

// Memory the system can still give this process (bytes); 0 when unknown.
int64_t AvailableMemory();

// Looks at `path` without ever blocking, reading at most its head. The second
// form takes the memory to compare with; 0 means no limit (the file's content
// is then not read).
JobFileVerdict CheckJobFile(const QString& path);
JobFileVerdict CheckJobFile(const QString& path, int64_t availableMemory);

// The longest job file name the program takes: the name buffers of its files
// (recent list, hand-over, settings values) hold 499 characters.
constexpr int JOB_FILE_NAME_MAX = 499;

// CheckJobFile for a name as the operator or another program gives it: a name
// longer than JOB_FILE_NAME_MAX is refused without looking at the file.
JobFileVerdict CheckJobFileName(const QString& name);

// The job that another program names in the settings value NewFile, as the
// main tick polls it: the value is set back to "nul" at once, so that it is
// taken once. False when it names none (absent, "nul", or the store is off);
// otherwise `name` and the verdict on the file.
bool TakeNewFileRequest(QString* name, JobFileVerdict* verdict);
