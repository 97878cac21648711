#include "FirstInstance.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QEventLoop>
#include <QWidget>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "GuiWakeup.h"

#include <unistd.h>

namespace {

constexpr int NAME_LENGTH = 60;
constexpr int WAIT_MS = 1000;

QString ServerName(const QString& className, const QString& caption)
{
    const QByteArray key = className.toUtf8() + '\0' + caption.toUtf8();
    return QStringLiteral("korvant-first-%1-%2")
        .arg(getuid())
        .arg(QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(32)));
}

QByteArray Identity(const QString& className, const QString& caption)
{
    return className.toUtf8().toBase64() + ' ' + caption.toUtf8().toBase64() + ' ' +
           QByteArray::number(QCoreApplication::applicationPid()) + '\n';
}

QByteArray ReadLine(QLocalSocket& socket)
{
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(WAIT_MS))
            return {};
    return socket.readLine().trimmed();
}

} // namespace

TFirstInstance::TFirstInstance(QWidget* window, QObject* parent)
    : QObject(parent), Terminate([] { QCoreApplication::quit(); }), m_window(window)
{
}

TFirstInstance::~TFirstInstance()
{
    if (m_listener.joinable()) {
        {
            std::lock_guard lock(m_stopLock);
            if (m_stop)
                m_stop->Wake();
        }
        m_listener.join();
    }
}

void TFirstInstance::Loaded()
{
    FWindow = quint32(QCoreApplication::applicationPid());
    FClassName = m_window ? QString::fromLatin1(m_window->metaObject()->className()).left(NAME_LENGTH) : QString();
    FCaption = m_window ? m_window->windowTitle().left(NAME_LENGTH) : QString();
    FFound = false;
    if (FCaption.isEmpty())
        return;
    const QString server = ServerName(FClassName, FCaption);
    quint32 handle = 0;
    if (!FirstInstanceEnumProc(server, &handle)) {
        Listen(server);
        return;
    }
    FWindow = handle;
    FFound = true;
    bool showFirst = true;
    if (OnFoundInstance)
        OnFoundInstance(this, handle, showFirst);
    if (!showFirst) {
        FFound = false;
        return;
    }
    QLocalSocket socket;
    socket.connectToServer(server);
    if (socket.waitForConnected(WAIT_MS)) {
        socket.write("raise\n");
        socket.waitForBytesWritten(WAIT_MS);
        ReadLine(socket);
    }
    if (Terminate)
        Terminate();
}

bool TFirstInstance::FirstInstanceEnumProc(const QString& server, quint32* handle)
{
    QLocalSocket socket;
    socket.connectToServer(server);
    if (!socket.waitForConnected(WAIT_MS))
        return false;
    socket.write("who\n");
    socket.waitForBytesWritten(WAIT_MS);
    const QList<QByteArray> fields = ReadLine(socket).split(' ');
    if (fields.size() != 3)
        return false;
    // Exact and case-sensitive: the name of the socket alone could collide.
    if (QString::fromUtf8(QByteArray::fromBase64(fields[0])) != FClassName ||
        QString::fromUtf8(QByteArray::fromBase64(fields[1])) != FCaption)
        return false;
    bool ok = false;
    *handle = fields[2].toUInt(&ok);
    return ok;
}

// The first instance answers on a thread of its own, so that a second start never
// waits for this one's GUI thread; the window is restored in the GUI thread.
void TFirstInstance::Listen(const QString& server)
{
    const QByteArray identity = Identity(FClassName, FCaption);
    // The listener thread only wakes the GUI thread, which alone looks at the
    // window: it may be gone by then.
    QPointer<QWidget> window = m_window;
    auto* raise = new dralbex::GuiWakeup(
        [window] {
            if (!window)
                return;
            if (window->windowState() & Qt::WindowMinimized)
                window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            else
                window->raise();
            window->activateWindow();
        },
        this);
    // A plain thread and hand-overs of our own, so that the start and the end of the
    // listener are steps a thread checker can follow.
    bool ready = false;
    m_listener = std::thread([this, server, identity, raise, &ready] {
        QEventLoop loop;
        QLocalServer listener;
        dralbex::GuiWakeup stop([&loop] { loop.quit(); }, nullptr);
        auto started = [&](bool listening) {
            std::lock_guard lock(m_stopLock);
            m_stop = listening ? &stop : nullptr;
            ready = true;
            m_stopChanged.notify_all();
        };
        listener.setSocketOptions(QLocalServer::UserAccessOption);
        if (!listener.listen(server)) {
            // A socket left by an instance that crashed; nobody answered on it.
            QLocalServer::removeServer(server);
            if (!listener.listen(server)) {
                started(false);
                return;
            }
        }
        QObject::connect(&listener, &QLocalServer::newConnection, &listener, [&listener, identity, raise] {
            while (QLocalSocket* socket = listener.nextPendingConnection()) {
                QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, identity, raise] {
                    while (socket->canReadLine()) {
                        const QByteArray request = socket->readLine().trimmed();
                        if (request == "raise")
                            raise->Wake();
                        socket->write(identity);
                        socket->flush();
                    }
                });
            }
        });
        started(true);
        loop.exec();   // ended through `stop` by the destructor
        std::lock_guard lock(m_stopLock);
        m_stop = nullptr;
    });
    // Answering from the moment Loaded returns.
    std::unique_lock lock(m_stopLock);
    m_stopChanged.wait(lock, [&ready] { return ready; });
}
