// Ends a second start of an application and brings the first one to the front.
// The first instance answers on a local socket whose name is made of its window's
// class name and caption (another process's windows cannot be listed everywhere,
// Wayland among them); the answer names both again, and only an exact match counts.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class QWidget;

namespace dralbex {
class GuiWakeup;
}

class TFirstInstance : public QObject {
    Q_OBJECT
public:
    // Sender, the other instance (its process id) and whether to hand over to it.
    using TFirstInstanceEvent = std::function<void(TFirstInstance* Sender, quint32 Handle, bool& ShowFirst)>;

    // `window` is the application's own window: its class name and caption identify
    // the application.
    explicit TFirstInstance(QWidget* window, QObject* parent = nullptr);
    ~TFirstInstance() override;

    // The search, once the window is set up. A first instance starts answering.
    virtual void Loaded();

    TFirstInstanceEvent OnFoundInstance;
    // Ends this instance after the hand-over; quits the application by default.
    std::function<void()> Terminate;

    quint32 FWindow = 0;   // this process, or the instance found
    QString FClassName;    // at most 60 characters
    QString FCaption;      // at most 60 characters
    bool FFound = false;   // another instance was found and is being shown

private:
    // Asks a running instance who it is; true with its process id when it matches.
    bool FirstInstanceEnumProc(const QString& server, quint32* handle);
    void Listen(const QString& server);

    QPointer<QWidget> m_window;
    std::thread m_listener;
    std::mutex m_stopLock;
    std::condition_variable m_stopChanged;
    dralbex::GuiWakeup* m_stop = nullptr;   // the listener's own; under m_stopLock
};
