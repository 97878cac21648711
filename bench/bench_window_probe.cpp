// The real program as its user sees it: started under an X display (run under
// xvfb-run -a -s "-screen 0 1600x1000x24"), handed the ~1 M-line G-code program
// through the remote-control value NewFile, while this process pings its main
// window every 2 ms from outside (the window manager's _NET_WM_PING, which the
// program answers from its event loop). Reports, per run, the longest time a
// ping went unanswered from the hand-over until the job is loaded and its
// picture drawn (at least five seconds after the load, and on a busy machine
// until the program has come to rest), the load time, and the CPU share the
// program takes afterwards while nothing happens (the job shown, the machine
// at rest). The probe asks for real-time priority, so that its own waits for
// a core do not count as gaps; the program and the X server keep theirs.
//
//   bench_window_probe [runs] [job file | --ten-million]
//
// --ten-million hands over the ~1 M-line program ten times over (about 10 M
// lines, the program end only at the end), written into a temporary folder.
// Each run then reports besides the figures above the time from the hand-over
// until the program came to rest (the end of the last quarter second in which
// it took a fifth of a core or more), its resident memory before the
// hand-over, at rest and at its peak, the bytes per element the whole program
// holds for the job at rest (its resident memory at rest less that before the
// hand-over, as bench_load counts it; the whole process's divided by the
// elements beside it), and the memory the program's pre-load check expected
// the load to take beside what the load really added to the program's peak. The element count comes from
// korvant-jobinfo on the same parameters, read before the runs. Such a job
// takes gigabytes: the probe says how much the machine has available first.
//
// KORVANT_PROBE_VERBOSE=1 prints every gap over the goal as it is seen, with
// what the program's main thread did meanwhile (its run time and its wait for
// a core; a gap that is neither was spent blocked, or in the X server), the
// CPU each kind of thread took from the hand-over until the program came to
// rest (threads without a name of their own go under the program's), and the
// idle share thread by thread.
//
// KORVANT_PROBE_TRACE=DIR keeps, per run N, what the program's event loop
// spent its CPU on (DIR/dispatch-N.txt, every loop stretch of 2 ms CPU or
// more, see components/DispatchTrace.h), the span from the hand-over until the
// program came to rest (DIR/span-N.txt, CLOCK_MONOTONIC ns, with the X server's
// CPU over it), and a profile of the program and the X server over that span
// with call graphs on the monotonic clock, its main thread and the X server (DIR/perf-N.data; needs perf).
//
// Exits 1 when a run fails (the program ended, the job was not loaded) or
// when a figure misses its goal: a longest gap over 50 ms, an idle share over
// 0.05 of a core; with --ten-million also loaded and at rest later than 5 s
// after the hand-over, over 48 bytes per element, or an estimate more than 20 %
// off the load's peak.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchProgramHome.h"
#include "BenchXcb.h"
#include "BenchImport.h"
#include "job/JobFileCheck.h"

namespace {
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr double kGapGoalMs = 50;
constexpr double kIdleGoalCores = 0.05;
// The program counts as come to rest after its load below this share of a core.
constexpr double kSettledCores = 0.2;
// The large job's goals: loaded and at rest within this time of the hand-over,
// the whole program's resident memory per element, the pre-load estimate's
// distance from the load's real peak.
constexpr double kRestGoalMs = 5000;
constexpr double kBytesPerElementGoal = 48;
constexpr double kEstimateGoal = 0.20;

// A value of kB from /proc/PID/status ("VmRSS", "VmHWM"), 0 when absent.
long StatusKb(pid_t pid, const char* field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(in, line))
        if (line.compare(0, key.size(), key) == 0)
            return std::stol(line.substr(key.size()));
    return 0;
}

// The elements korvant-jobinfo counts in `job` on the probe's parameters
// (the shipped template), -1 when it could not tell.
long long JobElements(const std::string& job)
{
    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    if (!dir.isValid() || !WriteMachineFile(home, "100"))
        return -1;
    int out[2];
    if (pipe(out) != 0)
        return -1;
    const std::string info = BuildDir() + "/bin/korvant-jobinfo";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("KORVANT_HOME", home.c_str(), 1);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(info.c_str(), info.c_str(), job.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    ssize_t n;
    while ((n = read(out[0], buf, sizeof buf)) > 0)
        text.append(buf, size_t(n));
    close(out[0]);
    waitpid(pid, nullptr, 0);
    const std::string key = "\"elements\": ";
    const size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size());
}

// CPU seconds (user and system) the process (or one thread's /proc path) has used so far.
double CpuSecondsAt(const std::string& statPath)
{
    std::ifstream in(statPath);
    std::string s;
    std::getline(in, s);
    const size_t close = s.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    // Fields 3.. after the name; utime and stime are fields 14 and 15.
    for (int i = 3; i <= 13; ++i)
        rest >> field;
    double utime = 0, stime = 0;
    rest >> utime >> stime;
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double CpuSeconds(pid_t pid) { return CpuSecondsAt("/proc/" + std::to_string(pid) + "/stat"); }

// The CPU seconds of each thread of `pid`, by thread id, with the thread's name.
std::map<std::string, std::pair<std::string, double>> ThreadCpu(pid_t pid)
{
    std::map<std::string, std::pair<std::string, double>> out;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const std::string base = (tasks + '/' + tid).toStdString();
        std::ifstream comm(base + "/comm");
        std::string name;
        std::getline(comm, name);
        out[tid.toStdString()] = {name, CpuSecondsAt(base + "/stat")};
    }
    return out;
}

// Where the CPU went from the hand-over until the program came to rest, by
// thread name (the renderer's numbered threads together): on a busy machine
// the wall time says little, the CPU each part took says what to look at.
// Threads that ended within the span (the reader, the preview's builder) are
// counted together from what the process used.
void PrintSpanThreads(const std::map<std::string, std::pair<std::string, double>>& before,
                      const std::map<std::string, std::pair<std::string, double>>& after, double processCpu)
{
    std::map<std::string, double> byName;
    double listed = 0;
    for (const auto& [tid, named] : after) {
        const auto old = before.find(tid);
        const double used = named.second - (old != before.end() ? old->second.second : 0);
        std::string name = named.first;
        const size_t dash = name.find_last_of('-');
        if (dash != std::string::npos && dash + 1 < name.size() &&
            name.find_first_not_of("0123456789", dash + 1) == std::string::npos)
            name = name.substr(0, dash) + "-*";
        byName[name] += used;
        listed += used;
    }
    std::printf("     CPU from the hand-over until at rest: %.2f s\n", processCpu);
    for (const auto& [name, used] : byName)
        if (used >= 0.005)
            std::printf("       %-20s %7.2f s\n", name.c_str(), used);
    std::printf("       %-20s %7.2f s\n", "(threads ended)", std::max(0.0, processCpu - listed));
}

int64_t MonoNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The X server this probe talks to (an Xvfb whose command line names the display), or 0.
pid_t XServerPid()
{
    const QByteArray display = qgetenv("DISPLAY");
    const int dot = display.indexOf('.');
    const QByteArray name = dot > 0 ? display.left(dot) : display;
    if (name.isEmpty())
        return 0;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const int pid = entry.toInt(&number);
        if (!number)
            continue;
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmd.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> args = cmd.readAll().split('\0');
        if (!args.isEmpty() && args[0].endsWith("Xvfb") && args.contains(name))
            return pid;
    }
    return 0;
}

// A profiler attached to the program and the X server for a span (KORVANT_PROBE_TRACE).
class SpanProfile {
public:
    SpanProfile(const std::string& dir, int run, pid_t program) : m_dir(dir), m_run(run)
    {
        if (m_dir.empty())
            return;
        m_xserver = XServerPid();
        std::string pids = std::to_string(program);
        if (m_xserver)
            pids += "," + std::to_string(m_xserver);
        const std::string out = m_dir + "/perf-" + std::to_string(run) + ".data";
        m_perf = fork();
        if (m_perf == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            // The main threads only (the program's event loop, the X server),
            // with stacks unwound from their debug information.
            execlp("perf", "perf", "record", "-q", "-k", "CLOCK_MONOTONIC", "-F", "1000", "--call-graph",
                   "dwarf,16384", "-t", pids.c_str(),
                   "-o", out.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // perf needs a moment to attach before the span begins.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        m_xCpu0 = m_xserver ? CpuSeconds(m_xserver) : 0;
        m_begin = MonoNs();
    }
    void End()
    {
        if (m_dir.empty() || m_ended)
            return;
        m_ended = true;
        const int64_t end = MonoNs();
        const double xCpu = m_xserver ? CpuSeconds(m_xserver) - m_xCpu0 : -1;
        if (m_perf > 0) {
            kill(m_perf, SIGINT);
            waitpid(m_perf, nullptr, 0);
        }
        std::ofstream span(m_dir + "/span-" + std::to_string(m_run) + ".txt");
        span << m_begin << ' ' << end << ' ' << xCpu << ' ' << m_xserver << '\n';
    }
    ~SpanProfile() { End(); }

private:
    std::string m_dir;
    int m_run = 0;
    pid_t m_xserver = 0, m_perf = 0;
    double m_xCpu0 = 0;
    int64_t m_begin = 0;
    bool m_ended = false;
};

class Probe : public XcbWindows {
public:
    void Ping(xcb_window_t w)
    {
        SendPing(w);
        m_sent[m_serial] = Clock::now();
    }

    // Takes the answers that arrived; returns the longest wait of a ping that
    // has been answered or is still waiting now.
    double Collect()
    {
        double longestNow = 0;
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_c)) {
            if (e->response_type == 0 && reinterpret_cast<xcb_generic_error_t*>(e)->error_code == XCB_WINDOW) {
                // The window was made anew (a native window is replaced when
                // its kind changes): the pings in flight went nowhere.
                m_windowGone = true;
                if (m_verbose)
                    std::printf("     the window went away %.0f ms after the start of the count\n",
                                Ms(Clock::now() - m_since));
            } else if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (cm->type == m_protocols && cm->data.data32[0] == m_ping) {
                    const uint32_t serial = cm->data.data32[1];
                    if (m_verbose && m_lastAnswered && serial != m_lastAnswered + 1)
                        std::printf("     answer %u after %u (%.0f ms after the start of the count)\n", serial,
                                    m_lastAnswered, Ms(Clock::now() - m_since));
                    m_lastAnswered = serial;
                    const auto it = m_sent.find(cm->data.data32[1]);
                    if (it != m_sent.end()) {
                        const double wait = Ms(Clock::now() - it->second);
                        longestNow = std::max(longestNow, wait);
                        m_longest = std::max(m_longest, wait);
                        m_sent.erase(m_sent.begin(), std::next(it));
                    }
                }
            }
            free(e);
        }
        if (m_verbose && m_watched) {
            m_sched.push_back({Clock::now(), MainThreadSchedStat()});
            while (m_sched.size() > 2 && m_sched.front().at < Clock::now() - std::chrono::seconds(2))
                m_sched.pop_front();
        }
        if (m_verbose && longestNow > kGapGoalMs) {
            std::printf("     gap %.1f ms, answered %.0f ms after the start of the count", longestNow,
                        Ms(Clock::now() - m_since));
            // Whether the event loop was busy or waited for a core: the main
            // thread's run time and run-queue wait over the gap.
            const auto from = Clock::now() - std::chrono::microseconds(int64_t(longestNow * 1000));
            const auto it = std::find_if(m_sched.begin(), m_sched.end(),
                                         [&](const SchedSample& x) { return x.at >= from; });
            if (it != m_sched.end() && !m_sched.empty()) {
                const SchedStat& a = it->stat;
                const SchedStat& b = m_sched.back().stat;
                std::printf(" (main thread: ran %.1f ms, waited for a core %.1f ms)", (b.run - a.run) / 1e6,
                            (b.wait - a.wait) / 1e6);
            }
            std::printf("\n");
        }
        if (!m_sent.empty()) {
            const double waiting = Ms(Clock::now() - m_sent.begin()->second);
            if (m_verbose && waiting > 1000 && !m_reportedLong) {
                m_reportedLong = true;
                std::printf("     a ping waits %.0f ms, %zu unanswered, %.0f ms after the start of the count\n",
                            waiting, m_sent.size(), Ms(Clock::now() - m_since));
            }
            m_longest = std::max(m_longest, waiting);
        }
        return m_longest;
    }

    // The program whose main thread's scheduling is followed (verbose only).
    void Watch(pid_t pid)
    {
        m_watched = pid;
        m_sched.clear();
    }

    void Restart()
    {
        Collect();
        m_sent.clear();
        m_longest = 0;
        m_since = Clock::now();
        m_reportedLong = false;
    }

    bool Broken() const { return xcb_connection_has_error(m_c) != 0; }

    // The window to ping: found anew when the last one went away, the pings
    // to the old one forgotten (the time until the new one answers counts).
    xcb_window_t Window(pid_t pid, xcb_window_t w)
    {
        if (!m_windowGone)
            return w;
        const xcb_window_t now = MainWindow(pid);
        if (!now)
            return w;
        m_windowGone = false;
        if (!m_sent.empty()) {
            const auto oldest = m_sent.begin()->second;
            m_sent.clear();
            m_sent[m_serial] = oldest;
        }
        return now;
    }

private:
    std::map<uint32_t, Clock::time_point> m_sent;
    double m_longest = 0;
    Clock::time_point m_since = Clock::now();
    bool m_reportedLong = false;
    uint32_t m_lastAnswered = 0;
    bool m_windowGone = false;
    struct SchedStat {
        uint64_t run = 0, wait = 0;  // ns on a core, ns runnable waiting for one
    };
    struct SchedSample {
        Clock::time_point at;
        SchedStat stat;
    };
    SchedStat MainThreadSchedStat() const
    {
        SchedStat s;
        std::ifstream in("/proc/" + std::to_string(m_watched) + "/task/" + std::to_string(m_watched) +
                         "/schedstat");
        in >> s.run >> s.wait;
        return s;
    }
    pid_t m_watched = 0;
    std::deque<SchedSample> m_sched;
    // KORVANT_PROBE_VERBOSE=1: every gap over the goal as it is seen.
    const bool m_verbose = qEnvironmentVariableIntValue("KORVANT_PROBE_VERBOSE") != 0;
};

struct RunResult {
    bool ok = false;
    std::string why;
    double loadMs = 0, gapMs = 0, idleCores = 0, startGapMs = 0, settleMs = 0;
    double restMs = 0;          // from the hand-over until the program came to rest
    long baseKb = 0;            // resident before the hand-over
    long heldKb = 0, peakKb = 0;  // resident at rest, and at the peak
};

// Pings `w` every 2 ms until `done` says so or `limit` passes; false on the limit.
template <class Done>
bool PingUntil(Probe& probe, pid_t pid, xcb_window_t& w, Clock::duration limit, Done done)
{
    const auto end = Clock::now() + limit;
    auto nextCheck = Clock::now();
    while (Clock::now() < end) {
        w = probe.Window(pid, w);
        probe.Ping(w);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        probe.Collect();
        if (Clock::now() >= nextCheck) {
            if (done())
                return true;
            nextCheck = Clock::now() + std::chrono::milliseconds(50);
        }
    }
    return false;
}

RunResult OneRun(const std::string& job, int run)
{
    const std::string traceDir = qEnvironmentVariable("KORVANT_PROBE_TRACE").toStdString();
    RunResult r;
    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    if (!dir.isValid() || !WriteMachineFile(home, "100")) {
        r.why = "no home folder";
        return r;
    }
    const std::string korvant = BuildDir() + "/bin/korvant";
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("KORVANT_HOME", home.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (!traceDir.empty())
            setenv("KORVANT_DISPATCH_TRACE", (traceDir + "/dispatch-" + std::to_string(run) + ".txt").c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execl(korvant.c_str(), korvant.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    auto finish = [&] {
        if (waitpid(pid, nullptr, WNOHANG) == 0) {
            SetValue(home, "Stat", "99");
            for (int i = 0; i < 100 && waitpid(pid, nullptr, WNOHANG) == 0; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (waitpid(pid, nullptr, WNOHANG) == 0) {
                kill(pid, SIGKILL);
                waitpid(pid, nullptr, 0);
            }
        }
    };
    auto alive = [&] { return waitpid(pid, nullptr, WNOHANG) == 0; };
    Probe probe;
    probe.Watch(pid);
    if (!probe.Connect()) {
        r.why = "no X display (run under xvfb-run)";
        finish();
        return r;
    }
    xcb_window_t w = 0;
    for (int i = 0; i < 600 && alive() && !(w = probe.MainWindow(pid)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!w) {
        r.why = "the main window did not appear";
        finish();
        return r;
    }
    // The start-up check's box (error 9 on the built-in engine) confirmed as a
    // supervising program does; then the program rests without a job.
    auto answerBoxes = [&] {
        const std::string error = IniValue(home, "ErrorNo");
        if ((!error.empty() && error != "0") || IniValue(home, "State") == "14")
            SetValue(home, "ErrorQuit", "1");
    };
    const bool idle = PingUntil(probe, pid, w, std::chrono::seconds(60), [&] {
        answerBoxes();
        return alive() && IniValue(home, "State") == "0" && IniValue(home, "ErrorNo") == "0" &&
               IniValue(home, "MachineReady") == "1";
    });
    if (!idle) {
        r.why = "the program did not come to rest after its start";
        finish();
        return r;
    }
    r.startGapMs = probe.Collect();
    // A second of rest, then the hand-over.
    PingUntil(probe, pid, w, std::chrono::seconds(1), [] { return false; });
    r.baseKb = StatusKb(pid, "VmRSS");
    SpanProfile profile(traceDir, run, pid);
    probe.Restart();
    const bool verboseSpan = qEnvironmentVariableIntValue("KORVANT_PROBE_VERBOSE") != 0;
    const auto spanThreads0 = verboseSpan ? ThreadCpu(pid) : decltype(ThreadCpu(pid)){};
    const double spanCpu0 = CpuSeconds(pid);
    const auto t0 = Clock::now();
    if (!SetValue(home, "NewFile", job)) {
        r.why = "korvant-set failed";
        finish();
        return r;
    }
    // The end of the last quarter second in which the program was busy.
    auto lastBusy = t0;
    double busyMark = CpuSeconds(pid);
    auto busyAt = t0;
    auto followBusy = [&] {
        if (Clock::now() - busyAt < std::chrono::milliseconds(250))
            return;
        const double now = CpuSeconds(pid);
        const double share = (now - busyMark) / std::chrono::duration<double>(Clock::now() - busyAt).count();
        busyMark = now;
        busyAt = Clock::now();
        if (share >= kSettledCores)
            lastBusy = busyAt;
    };
    const bool loaded = PingUntil(probe, pid, w, std::chrono::seconds(120), [&] {
        followBusy();
        return !alive() || (IniValue(home, "State") == "1" && IniValue(home, "CurrentNCFile") == job);
    });
    r.loadMs = Ms(Clock::now() - t0);
    if (!loaded || !alive()) {
        r.why = alive() ? "the job was not loaded within 120 s" : "the program ended";
        finish();
        return r;
    }
    // The picture is drawn in steps after the load: keep pinging while it is,
    // five seconds at least and on a busy machine until the program has come
    // to rest (a second in which it took under a fifth of a core), so that
    // the idle share is not the tail of the drawing.
    PingUntil(probe, pid, w, std::chrono::seconds(5), [&] {
        followBusy();
        return false;
    });
    double cpuMark = CpuSeconds(pid);
    auto markAt = Clock::now();
    PingUntil(probe, pid, w, std::chrono::seconds(120), [&] {
        followBusy();
        if (Clock::now() - markAt < std::chrono::seconds(1))
            return false;
        const double now = CpuSeconds(pid);
        const double share = (now - cpuMark) / std::chrono::duration<double>(Clock::now() - markAt).count();
        cpuMark = now;
        markAt = Clock::now();
        return share < kSettledCores;
    });
    r.settleMs = Ms(Clock::now() - t0) - r.loadMs;
    r.restMs = Ms(lastBusy - t0);
    profile.End();
    if (verboseSpan)
        PrintSpanThreads(spanThreads0, ThreadCpu(pid), CpuSeconds(pid) - spanCpu0);
    r.gapMs = probe.Collect();
    // At rest: the CPU the program takes over five seconds without pings
    // (answering 500 a second would cost it about a tenth of a core).
    const bool verbose = qEnvironmentVariableIntValue("KORVANT_PROBE_VERBOSE") != 0;
    const auto threads0 = verbose ? ThreadCpu(pid) : decltype(ThreadCpu(pid)){};
    const double cpu0 = CpuSeconds(pid);
    const auto c0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const double idleSeconds = std::chrono::duration<double>(Clock::now() - c0).count();
    r.idleCores = (CpuSeconds(pid) - cpu0) / idleSeconds;
    r.heldKb = StatusKb(pid, "VmRSS");
    r.peakKb = StatusKb(pid, "VmHWM");
    if (verbose) {
        // Where the idle share goes, thread by thread.
        for (const auto& [tid, named] : ThreadCpu(pid)) {
            const auto before = threads0.find(tid);
            const double used = named.second - (before != threads0.end() ? before->second.second : 0);
            if (used > 0)
                std::printf("     idle: thread %s (%s) %.3f of a core\n", tid.c_str(), named.first.c_str(),
                            used / idleSeconds);
        }
    }
    r.ok = alive() && !probe.Broken();
    if (!r.ok)
        r.why = "the program ended";
    finish();
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // On a busy machine the probe itself may wait for a core longer than the
    // goal, and a ping answered in time would count as a gap: it runs at
    // real-time priority where the system allows (the program it starts, and
    // the X server, keep theirs).
    sched_param rt{};
    rt.sched_priority = 10;
    const bool realTime = sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &rt) == 0;
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const bool large = argc > 2 && std::strcmp(argv[2], "--ten-million") == 0;
    std::string job;
    if (large) {
        const bench_import::Input in = bench_import::TenMillionLineProgram();
        if (in.path.empty()) {
            std::fprintf(stderr, "bench_window_probe: %s\n", in.why.c_str());
            return 2;
        }
        job = in.path;
    } else if (argc > 2) {
        job = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath().toStdString();
    } else {
        const bench_import::Input in = bench_import::MillionLineProgram(true);
        if (in.path.empty()) {
            std::fprintf(stderr, "bench_window_probe: %s\n", in.why.c_str());
            return 2;
        }
        job = in.path;
    }
    std::printf("job %s%s\n", job.c_str(), realTime ? "" : " (the probe runs at normal priority)");
    struct stat jobStat {};
    const int64_t jobBytes = ::stat(job.c_str(), &jobStat) == 0 ? int64_t(jobStat.st_size) : 0;
    long long elements = -1;
    const int64_t estimate = JobMemoryEstimate(jobBytes, SampleJobFile(QString::fromStdString(job)));
    if (large) {
        elements = JobElements(job);
        std::printf("%lld bytes, %lld elements (korvant-jobinfo); the pre-load check expects %.0f MB; "
                    "%.0f MB available now\n",
                    static_cast<long long>(jobBytes), elements, estimate / 1048576.0,
                    AvailableMemory() / 1048576.0);
    }
    std::printf("%4s %12s %18s %16s %14s %14s", "run", "load ms", "longest gap ms", "idle cores", "start gap ms",
                "settled ms");
    if (large)
        std::printf(" %10s %9s %9s %9s %9s %9s %8s", "rest ms", "base MB", "held MB", "peak MB", "B/elem",
                    "RSS/elem", "est/pk");
    std::printf("\n");
    bool ok = true;
    for (int i = 1; i <= runs; ++i) {
        const RunResult r = OneRun(job, i);
        if (!r.ok) {
            std::printf("%4d failed: %s\n", i, r.why.c_str());
            ok = false;
            continue;
        }
        bool met = r.gapMs <= kGapGoalMs && r.idleCores <= kIdleGoalCores;
        std::printf("%4d %12.0f %18.1f %16.3f %14.1f %14.0f", i, r.loadMs, r.gapMs, r.idleCores, r.startGapMs,
                    r.settleMs);
        if (large) {
            // The estimate stands for what the load adds to the program as it was.
            const double added = double(r.peakKb - r.baseKb) * 1024;
            const double estimateRatio = added > 0 ? double(estimate) / added : 0;
            const double perElement = elements > 0 ? double(r.heldKb - r.baseKb) * 1024 / double(elements) : 0;
            const double rssPerElement = elements > 0 ? double(r.heldKb) * 1024 / double(elements) : 0;
            std::printf(" %10.0f %9.0f %9.0f %9.0f %9.1f %9.1f %8.2f", r.restMs, r.baseKb / 1024.0,
                        r.heldKb / 1024.0, r.peakKb / 1024.0, perElement, rssPerElement, estimateRatio);
            met = met && r.restMs <= kRestGoalMs && elements > 0 && perElement <= kBytesPerElementGoal &&
                  std::abs(estimateRatio - 1) <= kEstimateGoal;
        }
        std::printf("  %s\n", met ? "ok" : "below goal");
        std::fflush(stdout);
        ok = ok && met;
    }
    std::printf("(goals: longest gap <= %.0f ms from the hand-over until the picture is drawn; "
                "idle <= %.2f of a core with the job shown; settled: from the end of the load until the "
                "program took under %.1f of a core for a second, at least 5 s)\n",
                kGapGoalMs, kIdleGoalCores, kSettledCores);
    if (large)
        std::printf("(the large job's goals: loaded and at rest <= %.0f ms after the hand-over; <= %.0f bytes "
                    "per element held for the job by the whole program at rest, B/elem; the pre-load estimate "
                    "within %.0f %% of what the load added to the program's peak, est/pk)\n",
                    kRestGoalMs, kBytesPerElementGoal, kEstimateGoal * 100);
    return ok ? 0 : 1;
}
