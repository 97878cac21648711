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

// The engine thread and the host thread hand lines over here; the GUI thread
// takes them. Held only for a push or a swap, never while a widget works.
std::mutex g_QueueLock;
Handover g_Pending;
int g_LinesSinceOpen = 0;
TMainform* g_Target = nullptr;   // the window the queue hands over to; under g_QueueLock
GuiWakeup* g_TargetWakeup = nullptr;  // the window's; under g_QueueLock
QPointer<TMainform> g_Mainform;  // GUI thread
std::atomic<int> g_ListLimit{LOG_LIST_LIMIT};
EnginePanelHooks g_PanelOwn{};   // the panel's own hooks, wrapped below
EnginePanelHooks g_PanelHooks{};
// The output pins the engine thread hands over for the panel, newest state per
// pin; the wake-up goes with the panel, so nothing of the library is left queued
// in the host's event loop (a host may unload the library while it runs).
std::mutex g_PinLock;
GuiWakeup* g_PinWakeup = nullptr;
std::map<int, bool> g_PendingPins;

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

int ListLimit() { return std::max(g_ListLimit.load(), LOG_BANNER_LINES + 1); }

void FlushQueue()
{
    Handover batch;
    {
        std::lock_guard lock(g_QueueLock);
        std::swap(batch, g_Pending);
    }
    TMainform* w = g_Mainform.data();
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
    std::lock_guard lock(g_QueueLock);
    if (!g_Target)
        return;
    if (!text) {
        g_Pending.show = true;
    } else {
        std::string line = detail ? std::string("    ") + text : std::string(text);
        if (g_LinesSinceOpen < LOG_BANNER_LINES) {
            ++g_LinesSinceOpen;
            g_Pending.banner.push_back(std::move(line));
        } else {
            g_Pending.lines.push_back(std::move(line));
            if (g_Pending.lines.size() > size_t(ListLimit() - LOG_BANNER_LINES))
                g_Pending.lines.pop_front();
        }
    }
    // One hand-over per batch: the GUI thread takes all that queued meanwhile.
    if (!g_Pending.posted) {
        g_Pending.posted = true;
        g_TargetWakeup->Wake();
    }
}

// Called by the engine's writers under the debug file's lock.
void Sink(const char* text, bool detail) { Enqueue(text, detail); }

void OpenLogWindow()
{
    if (!HasWidgets())
        return;
    RunInGui([] {
        delete g_Mainform.data();
        auto* w = new TMainform;
        g_Mainform = w;
        auto* wakeup = new GuiWakeup(FlushQueue, w);
        // Freed by someone else (an application going down): nothing is handed to it
        // then. Its children, the wake-up among them, go after this signal.
        QObject::connect(w, &QObject::destroyed, [w] {
            std::lock_guard lock(g_QueueLock);
            if (g_Target == w) {
                g_Target = nullptr;
                g_TargetWakeup = nullptr;
            }
        });
        std::lock_guard lock(g_QueueLock);
        g_Pending = Handover();
        g_LinesSinceOpen = 0;
        g_Target = w;
        g_TargetWakeup = wakeup;
    });
    SetEngineLogSink(Sink);
}

void ShowLogWindow() { Enqueue(nullptr, false); }

void LogWindowOpened()
{
    RunInGui([] {
        if (g_Mainform)
            g_Mainform->setWindowState(g_Mainform->windowState() | Qt::WindowMinimized);
    });
}

void CloseLogWindow()
{
    // After this no writer is inside the sink: nothing posts to the window any more.
    SetEngineLogSink(nullptr);
    {
        std::lock_guard lock(g_QueueLock);
        g_Target = nullptr;
        g_TargetWakeup = nullptr;
        g_Pending = Handover();
    }
    RunInGui([] {
        delete g_Mainform.data();
        g_Mainform = nullptr;
    });
}

// GUI thread: the pins handed over since the last look.
void ShowPendingPins()
{
    std::map<int, bool> pins;
    {
        std::lock_guard lock(g_PinLock);
        std::swap(pins, g_PendingPins);
    }
    if (Tinfo* panel = EngineInfoPanel())
        for (const auto& [pin, on] : pins)
            panel->ShowOutputPin(pin, on);
}

bool CreatePanel()
{
    if (!HasWidgets() || !g_PanelOwn.create)
        return false;
    bool created = false;
    RunInGui([&created] {
        created = g_PanelOwn.create();
        Tinfo* panel = EngineInfoPanel();
        if (!created || !panel)
            return;
        {
            std::lock_guard lock(g_PinLock);
            if (!g_PinWakeup)
                g_PinWakeup = new GuiWakeup(ShowPendingPins, nullptr);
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
    if (g_PanelOwn.show)
        RunInGui(g_PanelOwn.show);
}

void DestroyPanel()
{
    // The panel's own close stores its position in DralbexLeft and DralbexTop.
    RunInGui([] {
        GuiWakeup* wakeup = nullptr;
        {
            std::lock_guard lock(g_PinLock);
            std::swap(wakeup, g_PinWakeup);
            g_PendingPins.clear();
        }
        delete wakeup;
        if (g_PanelOwn.destroy)
            g_PanelOwn.destroy();
    });
}

// Engine thread: hands the pin over to the GUI thread, never waits for it.
void PostOutputPin(int pin, bool on)
{
    std::lock_guard lock(g_PinLock);
    if (!g_PinWakeup)
        return;
    g_PendingPins[pin] = on;
    g_PinWakeup->Wake();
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
        if (const EnginePanelHooks* own = EnginePanel())
            g_PanelOwn = *own;
        g_PanelHooks = {CreatePanel, ShowPanel, DestroyPanel, PostOutputPin};
        SetEnginePanelHooks(&g_PanelHooks);
        SetEngineShellHooks(&SHELL_HOOKS);
    }
} g_InstallShell;

} // namespace

void LogLine(const char* text) { EngineLog(text); }

void LogDetail(const char* text) { EngineLogDetail(text); }

TMainform* Mainform() { return g_Mainform.data(); }

void SetLogListLimit(int lines) { g_ListLimit.store(lines); }

} // namespace dralbex
