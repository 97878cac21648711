// Wakes the GUI thread from any thread without Qt's event posting: the caller
// writes one byte into a pipe whose read end a socket notifier of the GUI thread
// watches. A writer thread (the engine's timer thread above all) then touches
// nothing of Qt, never allocates for the hand-over and never waits; several wakes
// before the GUI thread looks are one call of the drain.
#pragma once

#include <QObject>
#include <atomic>
#include <functional>

class QSocketNotifier;

namespace dralbex {

class GuiWakeup : public QObject {
public:
    // GUI thread. `drain` runs there after one or more wakes.
    GuiWakeup(std::function<void()> drain, QObject* parent);
    ~GuiWakeup() override;
    GuiWakeup(const GuiWakeup&) = delete;
    GuiWakeup& operator=(const GuiWakeup&) = delete;

    // Any thread. The caller keeps this object alive meanwhile (under the lock
    // that also guards its own queue).
    void Wake();

private:
    void Drain();

    int m_fd[2] = {-1, -1};
    std::atomic<bool> m_pending{false};
    QSocketNotifier* m_notifier = nullptr;
    std::function<void()> m_drain;
};

} // namespace dralbex
