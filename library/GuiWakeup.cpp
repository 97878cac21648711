#include "GuiWakeup.h"

#include <QSocketNotifier>
#include <fcntl.h>
#include <unistd.h>

namespace dralbex {

GuiWakeup::GuiWakeup(std::function<void()> drain, QObject* parent) : QObject(parent), m_drain(std::move(drain))
{
    if (::pipe2(m_fd, O_NONBLOCK | O_CLOEXEC) != 0) {
        m_fd[0] = m_fd[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { Drain(); });
}

GuiWakeup::~GuiWakeup()
{
    delete m_notifier;
    for (int fd : m_fd)
        if (fd >= 0)
            ::close(fd);
}

void GuiWakeup::Wake()
{
    // One byte per round: the flag is cleared before the drain reads the queue,
    // so a wake that comes meanwhile is never lost.
    if (m_fd[1] < 0 || m_pending.exchange(true))
        return;
    const char byte = 1;
    // A full pipe already holds a wake; a non-blocking write never stalls the caller.
    [[maybe_unused]] ssize_t n = ::write(m_fd[1], &byte, 1);
}

void GuiWakeup::Drain()
{
    char buffer[64];
    while (::read(m_fd[0], buffer, sizeof buffer) > 0) {
    }
    m_pending.store(false);
    if (m_drain)
        m_drain();
}

} // namespace dralbex
