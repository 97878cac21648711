#include "DispatchTrace.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QMetaEnum>
#include <QTextStream>
#include <QThread>
#include <algorithm>
#include <dlfcn.h>
#include <time.h>

namespace {

int64_t ClockNs(clockid_t id)
{
    timespec ts{};
    clock_gettime(id, &ts);
    return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Stretches below this much CPU are not kept: the report is about stalls.
constexpr int64_t kKeepNs = 2000000;
// A stretch keeps at most this many events (a busy stretch is named by its first ones).
constexpr size_t kEventsPerStretch = 200;

QString Describe(const QObject* o)
{
    if (!o)
        return QStringLiteral("-");
    QString s = QString::fromLatin1(o->metaObject()->className());
    if (!o->objectName().isEmpty())
        s += QLatin1Char('(') + o->objectName() + QLatin1Char(')');
    return s;
}

// The loop waits in its main context's poll: glib's, found at run time so
// that the program does not link it for a benchmark's sake.
struct GPollFd {
    int fd;
    unsigned short events, revents;
};
using GPollFunc = int (*)(GPollFd*, unsigned, int);
DispatchTrace*& TraceSlot()
{
    static DispatchTrace* trace = nullptr;
    return trace;
}
GPollFunc& GlibPoll()
{
    static GPollFunc poll = nullptr;
    return poll;
}

} // namespace

int DispatchTrace::Poll(void* fds, unsigned count, int timeoutMs)
{
    DispatchTrace* t = TraceSlot();
    // Every poll, one that only looks too, is where the loop can take input:
    // a stretch is the work of one pass of the loop.
    if (t)
        t->AboutToBlock();
    const int n = GlibPoll()(static_cast<GPollFd*>(fds), count, timeoutMs);
    if (t)
        t->Awake();
    return n;
}

bool DispatchTrace::HookGlibPoll()
{
    using ContextFn = void* (*)();
    using SetPollFn = void (*)(void*, GPollFunc);
    using GetPollFn = GPollFunc (*)(void*);
    auto context = reinterpret_cast<ContextFn>(dlsym(RTLD_DEFAULT, "g_main_context_default"));
    auto setPoll = reinterpret_cast<SetPollFn>(dlsym(RTLD_DEFAULT, "g_main_context_set_poll_func"));
    auto getPoll = reinterpret_cast<GetPollFn>(dlsym(RTLD_DEFAULT, "g_main_context_get_poll_func"));
    if (!context || !setPoll || !getPoll || !context())
        return false;
    GlibPoll() = getPoll(context());
    if (!GlibPoll())
        return false;
    TraceSlot() = this;
    setPoll(context(), reinterpret_cast<GPollFunc>(&DispatchTrace::Poll));
    return true;
}

DispatchTrace* DispatchTrace::FromEnvironment(QObject* parent)
{
    const QString path = qEnvironmentVariable("KORVANT_DISPATCH_TRACE");
    if (path.isEmpty() || !QAbstractEventDispatcher::instance())
        return nullptr;
    return new DispatchTrace(path, parent);
}

DispatchTrace::DispatchTrace(const QString& path, QObject* parent) : QObject(parent), m_path(path)
{
    // Where the loop waits: in glib's poll (the usual dispatcher), else between
    // the dispatcher's own signals.
    m_hooked = HookGlibPoll();
    if (!m_hooked) {
        QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance();
        connect(d, &QAbstractEventDispatcher::awake, this, &DispatchTrace::Awake, Qt::DirectConnection);
        connect(d, &QAbstractEventDispatcher::aboutToBlock, this, &DispatchTrace::AboutToBlock,
                Qt::DirectConnection);
    }
    QCoreApplication::instance()->installEventFilter(this);
    Awake();
}

DispatchTrace::~DispatchTrace()
{
    // The hook stays (the context outlives this object) but does nothing.
    if (TraceSlot() == this)
        TraceSlot() = nullptr;
    if (QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    // All of them: the benchmark picks the ones inside its span by their monotonic times.
    const int all = int(m_kept.size());
    WriteReport(m_path, std::move(m_kept), all);
}

void DispatchTrace::Awake()
{
    if (m_open)
        return;
    m_open = true;
    m_now = Stretch{};
    m_now.monoBeginNs = ClockNs(CLOCK_MONOTONIC);
    m_now.cpuBeginNs = ClockNs(CLOCK_THREAD_CPUTIME_ID);
}

void DispatchTrace::AboutToBlock()
{
    if (!m_open)
        return;
    m_open = false;
    m_now.cpuEndNs = ClockNs(CLOCK_THREAD_CPUTIME_ID);
    m_now.monoEndNs = ClockNs(CLOCK_MONOTONIC);
    if (m_now.cpuEndNs - m_now.cpuBeginNs >= kKeepNs)
        m_kept.push_back(std::move(m_now));
}

bool DispatchTrace::eventFilter(QObject* watched, QEvent* event)
{
    // Only the traced thread's own loop; a nested loop (a box) opens no stretch of its own.
    if (m_open && thread() == QThread::currentThread() && m_now.events.size() < kEventsPerStretch) {
        QString what = QString::number(int(event->type()));
        const char* name = QMetaEnum::fromType<QEvent::Type>().valueToKey(event->type());
        if (name)
            what = QString::fromLatin1(name);
        what += QLatin1Char(' ') + Describe(watched);
        if (watched && watched->parent())
            what += QStringLiteral(" in ") + Describe(watched->parent());
        m_now.events.push_back({ClockNs(CLOCK_THREAD_CPUTIME_ID), what});
    }
    return false;
}

bool DispatchTrace::WriteReport(const QString& path, std::vector<Stretch> stretches, int count)
{
    std::sort(stretches.begin(), stretches.end(), [](const Stretch& a, const Stretch& b) {
        return a.cpuEndNs - a.cpuBeginNs > b.cpuEndNs - b.cpuBeginNs;
    });
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "# GUI-thread loop stretches by thread CPU (ms), longest first; mono in ns (CLOCK_MONOTONIC)\n";
    for (int i = 0; i < count && i < int(stretches.size()); ++i) {
        const Stretch& s = stretches[size_t(i)];
        out << QStringLiteral("stretch %1: cpu %2 ms, wall %3 ms, mono %4 %5\n")
                   .arg(i + 1)
                   .arg((s.cpuEndNs - s.cpuBeginNs) / 1e6, 0, 'f', 1)
                   .arg((s.monoEndNs - s.monoBeginNs) / 1e6, 0, 'f', 1)
                   .arg(s.monoBeginNs)
                   .arg(s.monoEndNs);
        // Each event with the CPU until the next one began (a nested event's
        // time is its own, not its sender's); the biggest first.
        std::vector<std::pair<int64_t, QString>> costs;
        int64_t mark = s.cpuBeginNs;
        QString before = QStringLiteral("(loop before the first event)");
        for (const Event& e : s.events) {
            costs.push_back({e.cpuNs - mark, before});
            mark = e.cpuNs;
            before = e.what;
        }
        costs.push_back({s.cpuEndNs - mark, before});
        std::stable_sort(costs.begin(), costs.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        for (size_t k = 0; k < costs.size() && k < 6; ++k)
            if (costs[k].first >= 500000)
                out << QStringLiteral("    %1 ms  %2\n").arg(costs[k].first / 1e6, 0, 'f', 1).arg(costs[k].second);
        out << QStringLiteral("    (%1 events)\n").arg(s.events.size());
    }
    out << QStringLiteral("# %1 stretches of %2 ms CPU or more\n").arg(stretches.size()).arg(kKeepNs / 1e6);
    return true;
}
