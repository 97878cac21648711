// File ▸ Open as its user does it: the real program started under an X display
// (run under xvfb-run -a -s "-screen 0 1600x1000x24") in a fresh home on the
// shipped machine template, at rest without a job; then, through the X
// server's test extension, the keys an operator presses: F2 (File ▸ Open), the
// job's path typed into the file dialog, Return. From that Return on, this
// process pings the main window every 2 ms (the window manager's
// _NET_WM_PING, answered from the program's event loop; sent and taken by a
// thread with an X connection of its own, which times each answer as it
// arrives, so that the probe's own reading of the view is not counted as the
// program's) and reads the view's window back from the X server about every
// 20 ms, until the program has loaded the job and come to rest; the view's
// picture then is the whole one.
// Reports, per run, the time from Return until the view first showed a piece
// of the job (a hundredth of the whole picture's job lines), until it showed
// the whole picture (and did not change again), until the program's exported
// state said the job was taken (State 1 with the file's name: the loader's
// mode, whose read may still run), and the longest unanswered
// ping from Return until the program came to rest; and the medians over the
// runs after a first one that warms the caches.
//
//   bench_fileopen_probe [runs] [job file]
//
// Without a job file it opens the 1 M-line G-code program made from the
// samples (../shared/samples, or KORVANT_SAMPLES), as bench_window_probe does.
// KORVANT_PROBE_SHOTS=DIR keeps the pictures of each run as PPM files: the
// screen with the dialog before Return (DIR/run-N-dialog.ppm) and the view's
// pictures after it (DIR/run-N-MS.ppm, every one that differs from the one
// before).
//
// KORVANT_PROBE_VERBOSE=1 prints every ping that waited over 50 ms, when it
// was answered.
//
// KORVANT_PROBE_PERF=DIR starts the program under perf (DIR/perf-N.data, every
// thread, on the monotonic clock) and writes the span from Return until it came
// to rest (DIR/span-N.txt, ns), for `perf report --time`.
//
// KORVANT_PROBE_TRACE=DIR keeps, per run N, what the program's event loop
// spent its CPU on (DIR/dispatch-N.txt, see components/DispatchTrace.h) and the
// span from Return until rest (DIR/span-N.txt); with KORVANT_PROBE_PERF naming
// the same folder, `scripts/probe-stretches DIR N` names the functions of the
// longest stretches.
//
// Exits 1 when a run fails (the dialog did not open, the job was not loaded,
// the program ended) or the medians miss their goals: the whole picture
// within 1.0 s of Return, no unanswered ping longer than 50 ms.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sched.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchImport.h"
#include "BenchProgramHome.h"
#include "BenchXcb.h"

// After every Qt header: Xlib defines names Qt uses.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

namespace {
using Clock = std::chrono::steady_clock;

int64_t MonoNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

constexpr double kWholeGoalMs = 1000;
constexpr double kGapGoalMs = 50;
// The program counts as come to rest below this share of a core over a second.
constexpr double kSettledCores = 0.2;

// CPU seconds (user and system) process `pid` has used so far.
double CpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string s;
    std::getline(in, s);
    const size_t close = s.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream rest(s.substr(close + 2));
    std::string field;
    for (int i = 3; i <= 13; ++i)
        rest >> field;
    double utime = 0, stime = 0;
    rest >> utime >> stime;
    return (utime + stime) / double(sysconf(_SC_CLK_TCK));
}

struct Picture;
void WritePpm(const std::string& path, const Picture& p);

// A picture of a window as the X server holds it: 0xRRGGBB per pixel.
struct Picture {
    int w = 0, h = 0;
    std::vector<uint32_t> px;
    bool operator==(const Picture& o) const { return w == o.w && h == o.h && px == o.px; }
    bool operator!=(const Picture& o) const { return !(*this == o); }
};

// The probe's side of the X server: windows and pings through XCB, the
// operator's keys through Xlib's test extension.
// The pings sent and not yet answered, and the longest wait of one since
// the last Restart.
struct PingWaits {
    std::map<uint32_t, Clock::time_point> sent;
    double longest = 0;
    Clock::time_point since = Clock::now();
    // KORVANT_PROBE_VERBOSE=1: every unanswered ping over 50 ms as it is answered.
    const bool verbose = qEnvironmentVariableIntValue("KORVANT_PROBE_VERBOSE") != 0;

    void Sent(uint32_t serial) { sent[serial] = Clock::now(); }
    // Takes the pings' answers among the events that arrived on `c`.
    void Take(xcb_connection_t* c, xcb_atom_t protocols, xcb_atom_t ping)
    {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            if ((e->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* cm = reinterpret_cast<xcb_client_message_event_t*>(e);
                if (cm->type == protocols && cm->data.data32[0] == ping) {
                    const auto it = sent.find(cm->data.data32[1]);
                    if (it != sent.end()) {
                        const double wait = Ms(Clock::now() - it->second);
                        if (verbose && wait > 50 && it == sent.begin())
                            std::printf("     gap %.0f ms, answered %.0f ms after Return\n", wait,
                                        Ms(Clock::now() - since));
                        longest = std::max(longest, wait);
                        sent.erase(sent.begin(), std::next(it));
                    }
                }
            }
            free(e);
        }
    }
    // The longest wait, a ping still unanswered counted up to now.
    double Longest()
    {
        if (!sent.empty())
            longest = std::max(longest, Ms(Clock::now() - sent.begin()->second));
        return longest;
    }
    void Restart(Clock::time_point at = Clock::now())
    {
        sent.clear();
        longest = 0;
        since = at;
    }
};

class Operator : public XcbWindows {
public:
    ~Operator()
    {
        if (m_x)
            XCloseDisplay(m_x);
    }
    bool Open()
    {
        if (!Connect())
            return false;
        m_x = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        return m_x && XTestQueryExtension(m_x, &event, &error, &major, &minor);
    }

    xcb_window_t Root() const { return m_root; }
    // The mapped top-level windows of `pid`, top of the stack last.
    std::vector<xcb_window_t> TopWindows(pid_t pid)
    {
        std::vector<xcb_window_t> out;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return out;
        const xcb_window_t* kids = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            if (WindowPid(kids[i]) == uint32_t(pid) && Viewable(kids[i]))
                out.push_back(kids[i]);
        free(tree);
        return out;
    }

    // The view: the largest mapped window inside `top` that holds no other.
    xcb_window_t ViewWindow(xcb_window_t top)
    {
        xcb_window_t best = 0;
        uint32_t bestArea = 0;
        Leaves(top, true, best, bestArea);
        return best;
    }

    bool Grab(xcb_window_t w, Picture& p)
    {
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        if (!g)
            return false;
        const int width = g->width, height = g->height;
        free(g);
        xcb_get_image_reply_t* img = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, 0, uint16_t(width), uint16_t(height), ~0u),
            nullptr);
        if (!img)
            return false;
        const int bytes = xcb_get_image_data_length(img);
        bool ok = bytes == width * height * 4;
        if (ok) {
            p.w = width;
            p.h = height;
            p.px.resize(size_t(width) * height);
            const auto* src = reinterpret_cast<const uint32_t*>(xcb_get_image_data(img));
            for (size_t i = 0; i < p.px.size(); ++i)
                p.px[i] = src[i] & 0xffffffu;
        }
        free(img);
        return ok;
    }

    // Focus as a window manager gives it to the window clicked on.
    void Focus(xcb_window_t w)
    {
        XSetInputFocus(m_x, w, RevertToParent, CurrentTime);
        XSync(m_x, False);
    }

    unsigned long FocusNow()
    {
        Window f = 0;
        int revert = 0;
        XGetInputFocus(m_x, &f, &revert);
        return f;
    }
    void Tap(KeySym sym)
    {
        const KeyCode code = XKeysymToKeycode(m_x, sym);
        const bool shift = XkbKeycodeToKeysym(m_x, code, 0, 0) != sym;
        const KeyCode shiftCode = XKeysymToKeycode(m_x, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(m_x, shiftCode, True, CurrentTime);
        XTestFakeKeyEvent(m_x, code, True, CurrentTime);
        XTestFakeKeyEvent(m_x, code, False, CurrentTime);
        if (shift)
            XTestFakeKeyEvent(m_x, shiftCode, False, CurrentTime);
        XSync(m_x, False);
    }

    // Types `text` (printable ASCII).
    void Type(const std::string& text)
    {
        for (char ch : text) {
            char name[2] = {ch, 0};
            KeySym sym = XStringToKeysym(name);
            if (sym == NoSymbol)
                sym = KeySym(static_cast<unsigned char>(ch));
            Tap(sym);
        }
    }

    // Pings `w`; the answers are taken by Collect.
    void Ping(xcb_window_t w)
    {
        SendPing(w);
        m_pings.Sent(m_serial);
    }

    // Takes the answers that arrived; returns the longest wait of a ping
    // answered or still waiting since the last Restart.
    double Collect()
    {
        m_pings.Take(m_c, m_protocols, m_ping);
        return m_pings.Longest();
    }
    // True when every ping sent has been answered.
    bool AllAnswered()
    {
        Collect();
        return m_pings.sent.empty();
    }
    void Restart()
    {
        Collect();
        m_pings.Restart();
    }
    bool Broken() const { return xcb_connection_has_error(m_c) != 0; }

private:
    bool Viewable(xcb_window_t w)
    {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr);
        const bool mapped = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        return mapped;
    }
    void Leaves(xcb_window_t w, bool top, xcb_window_t& best, uint32_t& bestArea)
    {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr);
        if (!tree)
            return;
        const int n = xcb_query_tree_children_length(tree);
        std::vector<xcb_window_t> kids(xcb_query_tree_children(tree), xcb_query_tree_children(tree) + n);
        free(tree);
        bool anyKid = false;
        for (xcb_window_t k : kids)
            if (Viewable(k)) {
                anyKid = true;
                Leaves(k, false, best, bestArea);
            }
        if (top || anyKid)
            return;
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr);
        const uint32_t area = g ? uint32_t(g->width) * g->height : 0;
        free(g);
        if (area > bestArea) {
            best = w;
            bestArea = area;
        }
    }

    Display* m_x = nullptr;
    PingWaits m_pings;
};

void WritePpm(const std::string& path, const Picture& p)
{
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << p.w << ' ' << p.h << "\n255\n";
    std::string row(size_t(p.w) * 3, '\0');
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            const uint32_t v = p.px[size_t(y) * p.w + x];
            row[size_t(x) * 3] = char(v >> 16);
            row[size_t(x) * 3 + 1] = char(v >> 8);
            row[size_t(x) * 3 + 2] = char(v);
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
}

// Pings a window every 2 ms from a thread and a connection of its own and
// times each answer as it arrives. Reading the view's picture through the X
// server takes the probe tens of milliseconds on a busy machine; pings taken
// only between those readings would count that time as the program's.
class Pinger : public XcbWindows {
public:
    ~Pinger() { Stop(); }
    bool Start(xcb_window_t w, Clock::time_point since)
    {
        if (!Connect())
            return false;
        m_window = w;
        m_pings.Restart(since);
        m_thread = std::thread([this] { Run(); });
        // On a busy machine the pinger's own wait for a core would count as
        // a gap. Only this thread runs ahead of others: the thread that
        // reads the view back would, at that priority, keep the X server
        // (woken on its core) from running while it compares pictures, and
        // the pings would wait for the probe instead of the program.
        sched_param rt{};
        rt.sched_priority = 10;
        m_realTime = pthread_setschedparam(m_thread.native_handle(), SCHED_FIFO, &rt) == 0;
        return true;
    }
    bool RealTime() const { return m_realTime; }
    // Stops pinging; returns the longest wait of a ping, answered or still
    // waiting, since the start.
    double Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_pings.longest;
    }

private:
    void Run()
    {
        const int fd = xcb_get_file_descriptor(m_c);
        while (!m_stop) {
            SendPing(m_window);
            m_pings.Sent(m_serial);
            const auto next = Clock::now() + std::chrono::milliseconds(2);
            while (Clock::now() < next) {
                pollfd p{fd, POLLIN, 0};
                poll(&p, 1, 1);
                m_pings.Take(m_c, m_protocols, m_ping);
            }
        }
        m_pings.Take(m_c, m_protocols, m_ping);
        m_pings.Longest();
    }
    xcb_window_t m_window = 0;
    std::thread m_thread;
    bool m_realTime = false;
    std::atomic<bool> m_stop{false};
    PingWaits m_pings;
};

struct RunResult {
    bool ok = false;
    std::string why;
    double firstMs = -1, wholeMs = -1, gapMs = 0, loadedMs = 0;
    int pictures = 0;
    bool pingsAhead = false;  // the pinger ran at real-time priority
};

// One picture of the view after Return and when it was read.
struct Shot {
    double ms;
    Picture picture;
};

RunResult OneRun(const std::string& job, int run)
{
    const std::string shotsDir = qEnvironmentVariable("KORVANT_PROBE_SHOTS").toStdString();
    const std::string perfDir = qEnvironmentVariable("KORVANT_PROBE_PERF").toStdString();
    const std::string traceDir = qEnvironmentVariable("KORVANT_PROBE_TRACE").toStdString();
    RunResult r;
    QTemporaryDir dir;
    const std::string home = dir.path().toStdString();
    if (!dir.isValid() || !WriteMachineFile(home, "100")) {
        r.why = "no home folder";
        return r;
    }
    Operator op;
    if (!op.Open()) {
        r.why = "no X display with the test extension (run under xvfb-run)";
        return r;
    }
    const std::string korvant = BuildDir() + "/bin/korvant";
    const pid_t child = fork();
    if (child == 0) {
        setenv("KORVANT_HOME", home.c_str(), 1);
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        if (!traceDir.empty())
            setenv("KORVANT_DISPATCH_TRACE", (traceDir + "/dispatch-" + std::to_string(run) + ".txt").c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        if (!perfDir.empty()) {
            const std::string out = perfDir + "/perf-" + std::to_string(run) + ".data";
            execlp("perf", "perf", "record", "-q", "-k", "CLOCK_MONOTONIC", "-F", "1000", "--call-graph",
                   "dwarf,16384", "-o", out.c_str(), "--", korvant.c_str(), static_cast<char*>(nullptr));
        } else {
            execl(korvant.c_str(), korvant.c_str(), static_cast<char*>(nullptr));
        }
        _exit(127);
    }
    auto alive = [&] { return waitpid(child, nullptr, WNOHANG) == 0; };
    auto finish = [&] {
        if (!alive())
            return;
        SetValue(home, "Stat", "99");
        for (int i = 0; i < 100 && alive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (alive()) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
    };
    // The program: the child, or under perf the child's child.
    pid_t pid = child;
    for (int i = 0; i < 200 && !perfDir.empty() && pid == child && alive(); ++i) {
        std::ifstream kids("/proc/" + std::to_string(child) + "/task/" + std::to_string(child) + "/children");
        pid_t k = 0;
        if (kids >> k)
            pid = k;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    auto fail = [&](const std::string& why) {
        r.why = why;
        finish();
        return r;
    };
    xcb_window_t main = 0;
    for (int i = 0; i < 600 && alive() && !(main = op.MainWindow(pid)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!main)
        return fail("the main window did not appear");
    // The start-up check's box (error 9 on the built-in engine) confirmed as a
    // supervising program does; then the program rests without a job.
    const auto restLimit = Clock::now() + std::chrono::seconds(60);
    while (true) {
        if (!alive())
            return fail("the program ended");
        if (Clock::now() > restLimit)
            return fail("the program did not come to rest after its start");
        const std::string error = IniValue(home, "ErrorNo");
        if ((!error.empty() && error != "0") || IniValue(home, "State") == "14")
            SetValue(home, "ErrorQuit", "1");
        else if (IniValue(home, "State") == "0" && IniValue(home, "MachineReady") == "1")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::this_thread::sleep_for(std::chrono::seconds(1));
    main = op.MainWindow(pid);

    // File ▸ Open: F2 on the main window, the dialog, the path, Return.
    // The dialog is the top-level window that F2 maps.
    const std::vector<xcb_window_t> shown = op.TopWindows(pid);
    auto newWindow = [&] {
        for (xcb_window_t w : op.TopWindows(pid))
            if (std::find(shown.begin(), shown.end(), w) == shown.end())
                return w;
        return xcb_window_t(0);
    };
    op.Focus(main);
    op.Tap(XK_F2);
    xcb_window_t dialog = 0;
    for (int i = 0; i < 500 && alive() && !(dialog = newWindow()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!dialog)
        return fail("the file dialog did not open");
    // Let the dialog list its folder, as the operator looks at it.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The keys of the path one by one, each taken before the next (an
    // answered ping comes after them), then a moment for the dialog to
    // complete the name.
    op.Focus(dialog);
    for (char ch : job) {
        op.Type(std::string(1, ch));
        op.Restart();
        op.Ping(main);
        for (int i = 0; i < 2000 && !op.AllAnswered(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (!shotsDir.empty()) {
        Picture screen;
        if (op.Grab(op.Root(), screen))
            WritePpm(shotsDir + "/run-" + std::to_string(run) + "-dialog.ppm", screen);
    }
    std::vector<Shot> shots;
    xcb_window_t view = 0;
    op.Restart();
    Pinger pinger;
    const auto t0 = Clock::now();
    const int64_t returnNs = MonoNs();
    if (!pinger.Start(main, t0))
        return fail("no second connection to the X display");
    r.pingsAhead = pinger.RealTime();
    op.Tap(XK_Return);
    auto nextShot = Clock::now();
    Shot reading;  // read into the same memory each time: only a changed picture is kept
    auto nextCheck = Clock::now();
    bool loaded = false;
    double cpuMark = 0;
    auto markAt = Clock::now();
    const auto limit = t0 + std::chrono::seconds(120);
    while (true) {
        if (Clock::now() > limit)
            return fail("the job was not loaded and shown within 120 s");
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (Clock::now() >= nextShot) {
            nextShot = Clock::now() + std::chrono::milliseconds(20);
            if (!view || (shots.size() % 16) == 0)
                view = op.ViewWindow(main);
            if (view && op.Grab(view, reading.picture)) {
                reading.ms = Ms(Clock::now() - t0);
                if (shots.empty() || shots.back().picture != reading.picture)
                    shots.push_back(reading);
            }
        }
        if (Clock::now() < nextCheck)
            continue;
        nextCheck = Clock::now() + std::chrono::milliseconds(50);
        if (!alive())
            return fail("the program ended");
        if (!loaded) {
            loaded = IniValue(home, "State") == "1" && IniValue(home, "CurrentNCFile") == job;
            if (loaded) {
                r.loadedMs = Ms(Clock::now() - t0);
                cpuMark = CpuSeconds(pid);
                markAt = Clock::now();
            }
            continue;
        }
        if (Clock::now() - markAt < std::chrono::seconds(1))
            continue;
        const double now = CpuSeconds(pid);
        const double share = (now - cpuMark) / std::chrono::duration<double>(Clock::now() - markAt).count();
        cpuMark = now;
        markAt = Clock::now();
        if (share < kSettledCores)
            break;
    }
    // The X server's CPU and pid are not taken here (-1, 0): the fields keep
    // the window probe's layout, which scripts/probe-stretches reads.
    const int64_t restNs = MonoNs();
    for (const std::string& d : {perfDir, traceDir})
        if (!d.empty()) {
            std::ofstream span(d + "/span-" + std::to_string(run) + ".txt");
            span << returnNs << ' ' << restNs << " -1 0\n";
        }
    if (shots.empty())
        return fail("the view was never seen");
    // The whole picture: what the view shows at rest, read again to be sure
    // no frame was caught half drawn.
    Picture whole;
    for (int i = 0; i < 50; ++i) {
        Shot s;
        if (!op.Grab(op.ViewWindow(main), s.picture))
            return fail("the view could not be read at rest");
        s.ms = Ms(Clock::now() - t0);
        if (s.picture == shots.back().picture) {
            whole = s.picture;
            break;
        }
        shots.push_back(std::move(s));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (whole.px.empty())
        return fail("the view did not come to rest");
    // Until the whole picture: the last change before the view came to it.
    size_t lastChange = shots.size();
    while (lastChange > 0 && shots[lastChange - 1].picture == whole)
        --lastChange;
    if (lastChange == shots.size())
        return fail("the view at rest differs from its last picture");
    r.wholeMs = shots[lastChange].ms;
    r.pictures = int(shots.size());
    r.gapMs = pinger.Stop();
    // The job's pixels: those of the whole picture that are neither its
    // background (its most frequent colour) nor grey (the grid, the rulers,
    // the machine's marker, drawn before any of the job is). A piece of the
    // job is on the screen once a picture shows a hundredth of them as the
    // whole picture does.
    std::map<uint32_t, size_t> colours;
    for (uint32_t v : whole.px)
        ++colours[v];
    const uint32_t background =
        std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) { return a.second < b.second; })->first;
    auto grey = [](uint32_t v) {
        const int r = int(v >> 16) & 255, g = int(v >> 8) & 255, b = int(v) & 255;
        return std::max({r, g, b}) - std::min({r, g, b}) < 24;
    };
    std::vector<size_t> jobPixels;
    for (size_t i = 0; i < whole.px.size(); ++i)
        if (whole.px[i] != background && !grey(whole.px[i]))
            jobPixels.push_back(i);
    for (size_t n = 0; n < shots.size() && r.firstMs < 0; ++n) {
        const Picture& p = shots[n].picture;
        if (p.w != whole.w || p.h != whole.h)
            continue;
        size_t shown = 0;
        for (size_t i : jobPixels)
            shown += p.px[i] == whole.px[i];
        if (shown > 0 && shown * 100 >= jobPixels.size())
            r.firstMs = shots[n].ms;
    }
    if (!shotsDir.empty()) {
        for (const Shot& s : shots) {
            char name[64];
            std::snprintf(name, sizeof name, "/run-%d-%05.0f.ppm", run, s.ms);
            WritePpm(shotsDir + name, s.picture);
        }
    }
    r.ok = alive() && !op.Broken();
    if (!r.ok)
        r.why = "the program ended";
    finish();
    return r;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Each reading of the view brings a reply of several megabytes; kept by
    // the allocator it is read into memory already there, where a fresh
    // mapping would cost the probe a page fault per page at every reading.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    std::string job;
    if (argc > 2) {
        job = QFileInfo(QString::fromLocal8Bit(argv[2])).absoluteFilePath().toStdString();
    } else {
        const bench_import::Input in = bench_import::MillionLineProgram(true);
        if (in.path.empty()) {
            std::fprintf(stderr, "bench_fileopen_probe: %s\n", in.why.c_str());
            return 2;
        }
        job = in.path;
    }
    std::printf("job %s, home: the shipped template (data/korvant.KTI)\n", job.c_str());
    std::printf("%4s %12s %12s %12s %16s %9s\n", "run", "first ms", "whole ms", "state 1 ms", "longest gap ms",
                "pictures");
    std::vector<double> first, whole, gap;
    bool ok = true;
    for (int i = 0; i <= runs; ++i) {
        const RunResult r = OneRun(job, i);
        if (!r.ok) {
            std::printf("%4d failed: %s\n", i, r.why.c_str());
            ok = false;
            continue;
        }
        std::printf("%4d %12.0f %12.0f %12.0f %16.1f %9d%s%s\n", i, r.firstMs, r.wholeMs, r.loadedMs, r.gapMs,
                    r.pictures, i == 0 ? "  (warm-up, not counted)" : "",
                    r.pingsAhead ? "" : "  (pings at normal priority)");
        std::fflush(stdout);
        if (i > 0) {
            first.push_back(r.firstMs);
            whole.push_back(r.wholeMs);
            gap.push_back(r.gapMs);
        }
    }
    if (whole.empty())
        return 1;
    const bool met = Median(whole) <= kWholeGoalMs && Median(gap) <= kGapGoalMs;
    std::printf("median over %zu runs: first piece %.0f ms, whole picture %.0f ms, longest gap %.1f ms  %s\n",
                whole.size(), Median(first), Median(whole), Median(gap), met ? "ok" : "below goal");
    std::printf("(goals: the whole picture within %.0f ms of Return, the window answering within %.0f ms "
                "throughout)\n",
                kWholeGoalMs, kGapGoalMs);
    return ok && met ? 0 : 1;
}
