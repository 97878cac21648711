// The start as its user sees it: `korvant data/demo/demo.nc` started under an
// X display (run under xvfb-run -a -s "-screen 0 1600x1000x24") in a fresh
// home folder that holds the shipped machine template (data/korvant.KTI, with
// the remote interface on and the live status exported every 10 ms so that it
// can be followed from outside), timed from the fork until the demo is loaded
// and the main window has answered a ping after that (the event loop turned
// once with the job in place, so its picture is on the screen). Every error
// box the start opens is confirmed as a supervising program would (ErrorQuit)
// and counted. Reports, per run, the time until the main window was mapped,
// until the job was shown, the boxes, and the median over the runs; the first
// run warms the caches and is not in the median.
//
//   bench_startup_probe [runs] [job file]
//
// Exits 1 when a run fails or the median misses its goal (1.0 s, one box).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "BenchProgramHome.h"
#include "BenchXcb.h"

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr double kStartGoalMs = 1000;
constexpr int kBoxGoal = 1;

class Display : public XcbWindows {
public:
    // Pings `w` and waits for its answer up to `limit`; true when it came.
    bool PingAnswered(xcb_window_t w, Clock::duration limit)
    {
        SendPing(w);
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
                bool answer = false;
                if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                    const auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
                    answer = cm->type == m_protocols && cm->data.data32[0] == m_ping &&
                             cm->data.data32[1] == m_serial;
                }
                free(e);
                if (answer)
                    return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        return false;
    }

private:
};

struct RunResult {
    bool ok = false;
    std::string why;
    double mappedMs = 0, shownMs = 0;
    int boxes = 0;
    std::vector<std::string> boxNumbers;
};

RunResult OneRun(const std::string& job)
{
    RunResult r;
    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    if (!dir.isValid() || !WriteMachineFile(home, "10")) {
        r.why = "no home folder";
        return r;
    }
    Display display;
    if (!display.Connect()) {
        r.why = "no X display (run under xvfb-run)";
        return r;
    }
    const std::string korvant = BuildDir() + "/bin/korvant";
    const auto t0 = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("KORVANT_HOME", home.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(korvant.c_str(), korvant.c_str(), job.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    auto alive = [&] { return waitpid(pid, nullptr, WNOHANG) == 0; };
    auto finish = [&] {
        if (!alive())
            return;
        SetValue(home, "Stat", "99");
        for (int i = 0; i < 100 && alive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (alive()) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    };
    xcb_window_t w = 0;
    std::string lastError = "0";
    const auto limit = t0 + std::chrono::seconds(60);
    while (Clock::now() < limit) {
        if (!alive()) {
            r.why = "the program ended";
            return r;
        }
        if (!w && (w = display.MainWindow(pid)))
            r.mappedMs = Ms(Clock::now() - t0);
        auto ini = IniValues(home);
        const std::string error = ini.count("ErrorNo") ? ini["ErrorNo"] : "0";
        if (error != "0" && error != lastError) {
            ++r.boxes;
            r.boxNumbers.push_back(error);
            SetValue(home, "ErrorQuit", "1");
        }
        lastError = error;
        if (w && ini["State"] == "1" && ini["CurrentNCFile"] == job && display.PingAnswered(w, limit - Clock::now())) {
            r.shownMs = Ms(Clock::now() - t0);
            // A box that comes after the job counts too: half a second more.
            const auto tail = Clock::now() + std::chrono::milliseconds(500);
            while (Clock::now() < tail) {
                ini = IniValues(home);
                const std::string later = ini.count("ErrorNo") ? ini["ErrorNo"] : "0";
                if (later != "0" && later != lastError) {
                    ++r.boxes;
                    r.boxNumbers.push_back(later);
                    SetValue(home, "ErrorQuit", "1");
                }
                lastError = later;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            r.ok = alive();
            if (!r.ok)
                r.why = "the program ended";
            finish();
            return r;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    r.why = "the job was not shown within 60 s";
    finish();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
    const std::string job = argc > 2 ? QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath().toStdString()
                                     : SourceDir() + "/data/demo/demo.nc";
    std::printf("job %s, home: the shipped template (data/korvant.KTI, remote on, status every 10 ms)\n",
                job.c_str());
    std::printf("%4s %12s %12s %6s %s\n", "run", "mapped ms", "shown ms", "boxes", "(errors)");
    std::vector<double> shown;
    int mostBoxes = 0;
    bool ok = true;
    for (int i = 0; i <= runs; ++i) {
        const RunResult r = OneRun(job);
        if (!r.ok) {
            std::printf("%4d failed: %s\n", i, r.why.c_str());
            ok = false;
            continue;
        }
        std::string numbers;
        for (const std::string& n : r.boxNumbers)
            numbers += (numbers.empty() ? "" : " ") + n;
        std::printf("%4d %12.0f %12.0f %6d %s%s\n", i, r.mappedMs, r.shownMs, r.boxes, numbers.c_str(),
                    i == 0 ? "  (warm-up, not counted)" : "");
        std::fflush(stdout);
        if (i > 0) {
            shown.push_back(r.shownMs);
            mostBoxes = std::max(mostBoxes, r.boxes);
        }
    }
    if (shown.empty())
        return 1;
    std::sort(shown.begin(), shown.end());
    const double median = shown[shown.size() / 2];
    const bool met = median <= kStartGoalMs && mostBoxes <= kBoxGoal;
    std::printf("median shown %.0f ms over %zu runs, at most %d box(es)  %s\n", median, shown.size(), mostBoxes,
                met ? "ok" : "below goal");
    std::printf("(goals: the job's picture within %.0f ms of the start on a warm cache, at most %d box)\n",
                kStartGoalMs, kBoxGoal);
    return ok && met ? 0 : 1;
}
