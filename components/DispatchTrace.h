#pragma once
// What the GUI thread's event loop spends its own CPU on, for the window
// benchmarks: each stretch from the loop's waking to its next wait, timed in
// the thread's CPU time (so a stretch does not grow while the thread waits
// for a core on a busy machine), with the events delivered in it and the CPU
// each took until the next one began. Switched on by KORVANT_DISPATCH_TRACE
// naming the file the stretches are written to (longest first) when the loop ends.
#include <QObject>
#include <QString>
#include <cstdint>
#include <vector>

class DispatchTrace : public QObject {
public:
    // Starts tracing the calling (GUI) thread's loop when the variable is set;
    // null otherwise. The report is written when the returned object goes.
    static DispatchTrace* FromEnvironment(QObject* parent);
    ~DispatchTrace() override;

    struct Event {
        int64_t cpuNs = 0;  // thread CPU time when it was delivered
        QString what;
    };
    struct Stretch {
        int64_t monoBeginNs = 0, monoEndNs = 0;  // CLOCK_MONOTONIC, to match profiler samples
        int64_t cpuBeginNs = 0, cpuEndNs = 0;
        std::vector<Event> events;
    };
    // Writes the `count` longest stretches (by thread CPU) to `path`.
    static bool WriteReport(const QString& path, std::vector<Stretch> stretches, int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DispatchTrace(const QString& path, QObject* parent);
    void Awake();
    void AboutToBlock();
    bool HookGlibPoll();
    static int Poll(void* fds, unsigned count, int timeoutMs);

    bool m_hooked = false;

    QString m_path;
    bool m_open = false;
    Stretch m_now;
    std::vector<Stretch> m_kept;
};
