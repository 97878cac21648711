// A job run against a scripted controller that answers as the built-in one
// does: a CR for every "@", "#" and "$" line, the status for "@X", the count
// of "E" lines for "@N" ("@N<n>" sets it); path lines are taken without an answer.
#pragma once

#include <QByteArray>
#include <QFile>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "TestHome.h"
#include "core/OperatorSeam.h"
#include "link/ByteRoute.h"
#include "link/Serial.h"

// As after the parameter files were read: every speed set goes out with the
// start queue; and a quick machine, 100 mm/s for the tool, 200 mm/s rapid.
void PrepareQuickMachineSpeeds();

struct AutoController : ByteRoute {
    QByteArray incoming;
    QByteArray pending;              // a line being written
    std::vector<std::string> lines;  // every line received, without its CR
    int blocks = 0;                  // "E" lines seen
    int busyPolls = 0;               // "@X" answers that still report motion
    bool silent = false;             // answers nothing
    // A line starting with this prefix is answered with "*<status>".
    std::string failOn;
    int failStatus = 0;
    bool Open(int, int) override { return true; }
    bool Close() override { return true; }
    bool Write(const char* data, int length) override;
    bool BytesAvailable() override { return !incoming.isEmpty(); }
    bool Read(uint8_t* byte) override
    {
        *byte = static_cast<uint8_t>(incoming.at(0));
        incoming.remove(0, 1);
        return true;
    }
    void Answer(const std::string& line);
};

class JobRunTest : public HomeTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a job in the program's own data format and loads it.
    void LoadDataJob(const QByteArray& content);
    // Writes a job in data format `format` (parameter SP) and loads it.
    void LoadJob(const QByteArray& content, int format);
    // Either of the two, by `format` (DATA_FORMAT_DATAFILE: the program's own).
    void LoadJobOfFormat(const QByteArray& content, int format);
    // A data job with `lines` cutting moves on one contour.
    static QByteArray ContourJob(int lines);
    // Pushes mode 7 (as the start command does) and runs its ticks.
    void StartRun();
    // One main tick of 2 ms: the link's poll, then the program mode; every
    // 100 ms the run's message window is shown as the display timer does.
    void Tick();
    // Ticks until `done` holds or `limit` ticks passed; whether it holds.
    bool RunUntil(const std::function<bool()>& done, int limit = 200000);
    bool RunToEnd(int limit = 200000);
    // The protocol log so far.
    QByteArray Log();
    // Index of the first line equal to `line` at or after `from`; -1 if none.
    int Find(const std::string& line, int from = 0) const;
    int Count(const std::string& line) const;
    // The first `n` lines sent from the first equal to `first` at or after
    // `from` on, block marks ("E") left out.
    std::vector<std::string> LinesFrom(const std::string& first, size_t n, int from = 0) const;
    std::vector<int> ErrorCodes() const;
    // Every box asked so far (the scripted seam answers each at once).
    const std::vector<OperatorRequest>& Asked() const;
    // The results the next boxes give, in order (then each box gives none).
    void Answer(std::initializer_list<int> results);

    AutoController* controller = nullptr;
    int ticks = 0;
    bool displayTimer = true;  // Tick shows the run's pending message window
    std::unique_ptr<Serial> link;
};
