// A display of the test's own: Xvfb with a window manager, the server's key
// repeat on as an operator's keyboard has it, and hands that act on it
// through the XTest extension as a keyboard and a mouse would.
#pragma once

#include <QImage>
#include <QProcess>
#include <QRect>
#include <QString>
#include <memory>

struct _XDisplay;

class XSession {
public:
    XSession() = default;
    ~XSession();
    XSession(const XSession&) = delete;
    XSession& operator=(const XSession&) = delete;

    // Starts the server and the window manager; false with the reason when
    // no X server can start here.
    bool Start(QString* why);
    // ":N", for the programs started on it.
    QString Name() const { return m_name; }

    // The server's key repeat: first repeat after `delayMs`, then `perSecond`.
    bool SetKeyRepeat(int delayMs, int perSecond);

    // Keyboard (an X keysym) and mouse, as the hardware would send them.
    void KeyDown(unsigned long keysym);
    void KeyUp(unsigned long keysym);
    void Tap(unsigned long keysym);
    void PointerTo(QPoint screen);
    void ButtonDown(int button = 1);
    void ButtonUp(int button = 1);

    // The top-level window of the managed clients whose title contains
    // `title`, with its place on the screen (frame excluded); 0 when none.
    unsigned long FindWindow(const QString& title, QRect* where = nullptr) const;
    // The window that has the keyboard focus.
    unsigned long FocusWindow() const;
    // A window's place on the screen (its frame excluded).
    QRect WindowRect(unsigned long window) const;

    // A second client: a plain window of its own, mapped at `where`.
    unsigned long OpenOtherClient(const QRect& where);
    void CloseOtherClient();

    QImage Screenshot() const;

private:
    _XDisplay* m_display = nullptr;
    unsigned long m_other = 0;
    QString m_name;
    std::unique_ptr<QProcess> m_server, m_wm;
};
