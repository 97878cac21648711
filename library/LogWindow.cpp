#include "LogWindow.h"

#include <QApplication>
#include <QListWidget>
#include <QPointer>
#include <QThread>
#include <atomic>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "EngineCore.h"
#include "EngineLog.h"
#include "EngineParams.h"
#include "GuiWakeup.h"
#include "Mainform.h"
#include "Tinfo.h"
#include "WindowSettings.h"

namespace dralbex {

namespace {

// What waits for the GUI thread: the open's banner (never dropped), the newest
// lines after it (the oldest dropped beyond the list's cap, so that a GUI thread
// that falls behind costs neither memory nor a writer's time) and a show request.
struct Handover {
    std::vector<std::string> banner;
    std::deque<std::string> lines;
    bool show = false;
    bool posted = false;
};

// The log window and the I/O panel of the library's one engine. The library
// keeps a single engine behind its exports, so its shell is single too; it is
// made when the library is loaded (InstallShell below) and goes with it.
struct LogWindowShell {
    // The engine thread and the host thread hand lines over here; the GUI thread
    // takes them. Held only for a push or a swap, never while a widget works.
    std::mutex queueLock;
    Handover pending;                    // under queueLock
    int linesSinceOpen = 0;              // under queueLock
    TMainform* target = nullptr;         // the window the queue hands over to; under queueLock
    GuiWakeup* targetWakeup = nullptr;   // the window's; under queueLock
    QPointer<TMainform> mainform;        // GUI thread
    std::atomic<int> listLimit{LOG_LIST_LIMIT};
    EnginePanelHooks panelOwn{};         // the panel's own hooks, wrapped below
    EnginePanelHooks panelHooks{};
    // The output pins the engine thread hands over for the panel, newest state per
    // pin; the wake-up goes with the panel, so nothing of the library is left queued
    // in the host's event loop (a host may unload the library while it runs).
    std::mutex pinLock;
    GuiWakeup* pinWakeup = nullptr;      // under pinLock
    std::map<int, bool> pendingPins;     // under pinLock
};

LogWindowShell& Shell()
{
    static LogWindowShell shell;
    return shell;
}

bool HasWidgets() { return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr; }

// Widgets belong to the GUI thread: a host that opens the channel elsewhere waits
// here until the GUI thread has done the step.
template <typename F>
void RunInGui(F&& f)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread())
        f();
    else
        QMetaObject::invokeMethod(app, std::forward<F>(f), Qt::BlockingQueuedConnection);
}

int ListLimit() { return std::max(Shell().listLimit.load(), LOG_BANNER_LINES + 1); }

void FlushQueue()
{
    LogWindowShell& shell = Shell();
    Handover batch;
    {
        std::lock_guard lock(shell.queueLock);
        std::swap(batch, shell.pending);
    }
    TMainform* w = shell.mainform.data();
    if (!w)
        return;
    QListWidget* list = w->List;
    const bool shown = batch.show;
    if (shown)
        w->show();
    QStringList items;
    items.reserve(qsizetype(batch.banner.size() + batch.lines.size()));
    for (const std::string& t : batch.banner)
        items << QString::fromLocal8Bit(t.data(), qsizetype(t.size()));
    for (const std::string& t : batch.lines)
        items << QString::fromLocal8Bit(t.data(), qsizetype(t.size()));
    list->addItems(items);
    const int limit = ListLimit();
    if (list->count() > limit)
        list->model()->removeRows(LOG_BANNER_LINES, list->count() - limit);
    // The list makes its first line current as it fills: showing clears that.
    if (shown)
        list->setCurrentRow(-1);
    list->scrollToItem(list->item(list->count() - 1), QAbstractItemView::PositionAtTop);
    list->viewport()->update();
}

// `text` null: the request to show the window.
void Enqueue(const char* text, bool detail)
{
    LogWindowShell& shell = Shell();
    std::lock_guard lock(shell.queueLock);
    if (!shell.target)
        return;
    Handover& pending = shell.pending;
    if (!text) {
        pending.show = true;
    } else {
        std::string line = detail ? std::string("    ") + text : std::string(text);
        if (shell.linesSinceOpen < LOG_BANNER_LINES) {
            ++shell.linesSinceOpen;
            pending.banner.push_back(std::move(line));
        } else {
            pending.lines.push_back(std::move(line));
            if (pending.lines.size() > size_t(ListLimit() - LOG_BANNER_LINES))
                pending.lines.pop_front();
        }
    }
    // One hand-over per batch: the GUI thread takes all that queued meanwhile.
    if (!pending.posted) {
        pending.posted = true;
        shell.targetWakeup->Wake();
    }
}

// Called by the engine's writers under the debug file's lock.
void Sink(const char* text, bool detail) { Enqueue(text, detail); }

void OpenLogWindow()
{
    if (!HasWidgets())
        return;
    RunInGui([] {
        LogWindowShell& shell = Shell();
        delete shell.mainform.data();
        auto* w = new TMainform;
        shell.mainform = w;
        auto* wakeup = new GuiWakeup(FlushQueue, w);
        // Freed by someone else (an application going down): nothing is handed to it
        // then. Its children, the wake-up among them, go after this signal.
        QObject::connect(w, &QObject::destroyed, [w] {
            LogWindowShell& shell = Shell();
            std::lock_guard lock(shell.queueLock);
            if (shell.target == w) {
                shell.target = nullptr;
                shell.targetWakeup = nullptr;
            }
        });
        std::lock_guard lock(shell.queueLock);
        shell.pending = Handover();
        shell.linesSinceOpen = 0;
        shell.target = w;
        shell.targetWakeup = wakeup;
    });
    SetEngineLogSink(Sink);
}

void ShowLogWindow() { Enqueue(nullptr, false); }

void LogWindowOpened()
{
    RunInGui([] {
        if (TMainform* w = Shell().mainform.data())
            w->setWindowState(w->windowState() | Qt::WindowMinimized);
    });
}

void CloseLogWindow()
{
    // After this no writer is inside the sink: nothing posts to the window any more.
    SetEngineLogSink(nullptr);
    LogWindowShell& shell = Shell();
    {
        std::lock_guard lock(shell.queueLock);
        shell.target = nullptr;
        shell.targetWakeup = nullptr;
        shell.pending = Handover();
    }
    RunInGui([] {
        LogWindowShell& shell = Shell();
        delete shell.mainform.data();
        shell.mainform = nullptr;
    });
}

// GUI thread: the pins handed over since the last look.
void ShowPendingPins()
{
    LogWindowShell& shell = Shell();
    std::map<int, bool> pins;
    {
        std::lock_guard lock(shell.pinLock);
        std::swap(pins, shell.pendingPins);
    }
    if (Tinfo* panel = EngineInfoPanel())
        for (const auto& [pin, on] : pins)
            panel->ShowOutputPin(pin, on);
}

bool CreatePanel()
{
    if (!HasWidgets() || !Shell().panelOwn.create)
        return false;
    bool created = false;
    RunInGui([&created] {
        LogWindowShell& shell = Shell();
        created = shell.panelOwn.create();
        Tinfo* panel = EngineInfoPanel();
        if (!created || !panel)
            return;
        {
            std::lock_guard lock(shell.pinLock);
            if (!shell.pinWakeup)
                shell.pinWakeup = new GuiWakeup(ShowPendingPins, nullptr);
        }
        int left = 1;
        int top = 1;
        if (!ReadWindowSetting(WS_LEFT, left))
            left = 1;
        if (!ReadWindowSetting(WS_TOP, top))
            top = 1;
        panel->move(left, top);
    });
    return created;
}

void ShowPanel()
{
    if (const auto show = Shell().panelOwn.show)
        RunInGui(show);
}

void DestroyPanel()
{
    // The panel's own close stores its position in DralbexLeft and DralbexTop.
    RunInGui([] {
        LogWindowShell& shell = Shell();
        GuiWakeup* wakeup = nullptr;
        {
            std::lock_guard lock(shell.pinLock);
            std::swap(wakeup, shell.pinWakeup);
            shell.pendingPins.clear();
        }
        delete wakeup;
        if (shell.panelOwn.destroy)
            shell.panelOwn.destroy();
    });
}

// Engine thread: hands the pin over to the GUI thread, never waits for it.
void PostOutputPin(int pin, bool on)
{
    LogWindowShell& shell = Shell();
    std::lock_guard lock(shell.pinLock);
    if (!shell.pinWakeup)
        return;
    shell.pendingPins[pin] = on;
    shell.pinWakeup->Wake();
}

// Another thread's open or close may be handing its window steps to this thread
// (RunInGui): the GUI thread takes them while it waits for its own turn.
void WaitForSession()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
}

const EngineShellHooks SHELL_HOOKS = {OpenLogWindow, ShowLogWindow, LogWindowOpened, CloseLogWindow,
                                      WaitForSession};

// The library's engine gets its shell and panel when the library is loaded.
struct InstallShell {
    InstallShell()
    {
        // The library has no program windows; its panel's pins are its only view.
        static EnginePanelViews views;
        InstallViews(&views);
        InstallEnginePanel();
        LogWindowShell& shell = Shell();
        if (const EnginePanelHooks* own = EnginePanel())
            shell.panelOwn = *own;
        shell.panelHooks = {CreatePanel, ShowPanel, DestroyPanel, PostOutputPin};
        SetEnginePanelHooks(&shell.panelHooks);
        SetEngineShellHooks(&SHELL_HOOKS);
    }
} g_InstallShell;

} // namespace

void LogLine(const char* text) { EngineLog(text); }

void LogDetail(const char* text) { EngineLogDetail(text); }

TMainform* Mainform() { return Shell().mainform.data(); }

void SetLogListLimit(int lines) { Shell().listLimit.store(lines); }

} // namespace dralbex
