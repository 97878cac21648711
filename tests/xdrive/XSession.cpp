/*
 * Runs a private X server with a window manager and drives it over one Xlib connection, so that a
 * program started on that display meets key presses, pointer moves and focus changes as it would
 * from real hardware. Start must succeed before the input and query calls, since they use the
 * connection it opens. Input goes out through XTest without waiting for its effect, so a caller
 * polls the focus, or the program itself, to learn when it has arrived. The windows are found and
 * measured through what the window manager publishes and what the server reports.
 */
#include "XSession.h"

#include <QDeadlineTimer>
#include <QStandardPaths>
#include <QThread>

#include "TestHome.h"

// After every Qt header: Xlib defines names Qt uses.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace {

// Waits, with the event loop running, until `done` holds or `ms` passed.
template <class F>
bool Within(int ms, F done)
{
    return WaitUntil(done, ms);
}

// Tries the UTF-8 title first and falls back to the older WM_NAME. The length of 1024 counts
// 32-bit units, so up to 4096 bytes of title are read. A window with neither property gives an
// empty string.
QString WindowTitle(Display* d, Window w)
{
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
    const Atom netName = XInternAtom(d, "_NET_WM_NAME", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    QString title;
    if (XGetWindowProperty(d, w, netName, 0, 1024, False, utf8, &type, &format, &count, &after, &data) == Success && data) {
        title = QString::fromUtf8(reinterpret_cast<const char*>(data), int(count));
        XFree(data);
    }
    if (title.isEmpty()) {
        char* name = nullptr;
        if (XFetchName(d, w, &name) && name) {
            title = QString::fromLocal8Bit(name);
            XFree(name);
        }
    }
    return title;
}

} // namespace

// The order matters: the connection closes while the server still runs, because Xlib ends the
// whole process when it finds its server gone. The window manager, itself a client of that server,
// goes before it too. This also cleans up after a Start that gave up halfway, where some of the
// members are still null.
XSession::~XSession()
{
    CloseOtherClient();
    if (m_display)
        XCloseDisplay(m_display);
    for (auto* p : {m_wm.get(), m_server.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(5000)) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }
}

// On failure `why` is written without a null check, so the caller must pass a string. What was
// started by then stays in the members for the destructor to end.
bool XSession::Start(QString* why)
{
    const QString server = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    const QString wm = QStandardPaths::findExecutable(QStringLiteral("openbox"));
    if (server.isEmpty() || wm.isEmpty()) {
        *why = QStringLiteral("needs Xvfb and openbox (scripts/deps)");
        return false;
    }
    // The server names a free display itself and writes its number.
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::SeparateChannels);
    m_server->start(server, {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                             QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                             QStringLiteral("tcp")});
    // The number may arrive in pieces, so it is gathered until its newline: "99\n" becomes the
    // display name ":99". The wait also ends when the server exits, hence the second look for the
    // newline.
    QByteArray number;
    if (!Within(60000, [&] {
            number += m_server->readAllStandardOutput();
            return number.contains('\n') || m_server->state() == QProcess::NotRunning;
        }) || !number.contains('\n')) {
        *why = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server->readAllStandardError());
        return false;
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    m_display = XOpenDisplay(m_name.toLatin1().constData());
    if (!m_display) {
        *why = QStringLiteral("cannot open display ") + m_name;
        return false;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(m_display, &event, &error, &major, &minor)) {
        *why = QStringLiteral("the X server has no XTest extension");
        return false;
    }
    m_wm = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), m_name);
    m_wm->setProcessEnvironment(env);
    m_wm->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_wm->setStandardOutputFile(QProcess::nullDevice());
    m_wm->start(wm, {QStringLiteral("--sm-disable")});
    // The window manager is there once it has named itself on the root window.
    const Atom check = XInternAtom(m_display, "_NET_SUPPORTING_WM_CHECK", False);
    // For an absent property the call still reports success, with a count of 0, so only a count of
    // 1 shows that the manager has set it. The wait ends early if the manager exits, and its state
    // is therefore checked again below.
    const bool managed = Within(60000, [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool there = XGetWindowProperty(m_display, DefaultRootWindow(m_display), check, 0, 1, False, XA_WINDOW,
                                              &type, &format, &count, &after, &data) == Success &&
                           count == 1;
        if (data)
            XFree(data);
        return there || m_wm->state() == QProcess::NotRunning;
    });
    if (!managed || m_wm->state() == QProcess::NotRunning) {
        *why = QStringLiteral("openbox did not start");
        return false;
    }
    return true;
}

// Xkb takes the interval between repeats in milliseconds, so 25 a second becomes 1000 / 25 = 40.
// The division drops the remainder (30 a second gives 33), and `perSecond` must not be 0. The
// values are read back, and true means the server really holds them.
bool XSession::SetKeyRepeat(int delayMs, int perSecond)
{
    XAutoRepeatOn(m_display);
    XKeyboardControl control{};
    control.auto_repeat_mode = AutoRepeatModeOn;
    XChangeKeyboardControl(m_display, KBAutoRepeatMode, &control);
    if (!XkbSetAutoRepeatRate(m_display, XkbUseCoreKbd, unsigned(delayMs), unsigned(1000 / perSecond)))
        return false;
    unsigned delay = 0, interval = 0;
    XSync(m_display, False);
    return XkbGetAutoRepeatRate(m_display, XkbUseCoreKbd, &delay, &interval) && int(delay) == delayMs &&
           int(interval) == 1000 / perSecond;
}

// The server treats the key as held from here on and makes the repeats itself until KeyUp. The
// flush is needed because Xlib buffers requests and nothing here waits for a reply. Only the key
// is pressed, no modifier: a keysym that needs Shift would arrive as its unshifted one.
void XSession::KeyDown(unsigned long keysym)
{
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), True, CurrentTime);
    XFlush(m_display);
}

void XSession::KeyUp(unsigned long keysym)
{
    XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, keysym), False, CurrentTime);
    XFlush(m_display);
}

// Press and release follow each other without a pause, well within a repeat delay such as 660 ms,
// so a tap gives a single press.
void XSession::Tap(unsigned long keysym)
{
    KeyDown(keysym);
    KeyUp(keysym);
}

void XSession::PointerTo(QPoint screen)
{
    // Screen -1 means the one the pointer is already on; the coordinates are absolute, from the
    // root window's corner.
    XTestFakeMotionEvent(m_display, -1, screen.x(), screen.y(), CurrentTime);
    XFlush(m_display);
}

// The button stays down until ButtonUp, so PointerTo calls in between make a drag.
void XSession::ButtonDown(int button)
{
    XTestFakeButtonEvent(m_display, unsigned(button), True, CurrentTime);
    XFlush(m_display);
}

void XSession::ButtonUp(int button)
{
    XTestFakeButtonEvent(m_display, unsigned(button), False, CurrentTime);
    XFlush(m_display);
}

// Returns the first managed window whose title contains `title`, or 0. An empty `title` matches
// whichever window is listed first, and `where` is left untouched when nothing is found.
unsigned long XSession::FindWindow(const QString& title, QRect* where) const
{
    const Window root = DefaultRootWindow(m_display);
    const Atom clients = XInternAtom(m_display, "_NET_CLIENT_LIST", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(m_display, root, clients, 0, 1024, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) != Success || !data)
        return 0;
    Window found = 0;
    // Xlib hands out 32-bit property items as longs, 8 bytes each on 64-bit Linux, so reading them
    // as 32-bit integers would split the window ids.
    const auto* list = reinterpret_cast<const unsigned long*>(data);
    for (unsigned long i = 0; i < count && !found; ++i)
        if (WindowTitle(m_display, list[i]).contains(title))
            found = list[i];
    XFree(data);
    if (found && where)
        *where = WindowRect(found);
    return found;
}

// Can also return 0 (no focus) or 1 (focus follows the pointer), which are not windows; callers
// waiting for a real one ask for more than 1.
unsigned long XSession::FocusWindow() const
{
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(m_display, &focus, &revert);
    return focus;
}

QRect XSession::WindowRect(unsigned long window) const
{
    XWindowAttributes a{};
    if (!window || !XGetWindowAttributes(m_display, window, &a))
        return {};
    // A window manager may put the window inside a frame, and then a.x and a.y count from that
    // frame. Translating the window's own corner to the root gives its place on the screen.
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(m_display, window, DefaultRootWindow(m_display), 0, 0, &x, &y, &child);
    return QRect(x, y, a.width, a.height);
}

// The window belongs to this connection, so to the program under test it is a foreign client. It
// may not have the focus yet on return; the caller waits until FocusWindow gives the returned id.
// One window is remembered at a time, so close it before opening another.
unsigned long XSession::OpenOtherClient(const QRect& where)
{
    const int screen = DefaultScreen(m_display);
    m_other = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), where.x(), where.y(), unsigned(where.width()),
                                  unsigned(where.height()), 1, BlackPixel(m_display, screen),
                                  WhitePixel(m_display, screen));
    XStoreName(m_display, m_other, "other client");
    XSizeHints hints{};
    // Marks place and size as the user's choice, which asks the window manager to keep them
    // instead of placing the window itself.
    hints.flags = USPosition | USSize;
    hints.x = where.x();
    hints.y = where.y();
    hints.width = where.width();
    hints.height = where.height();
    XSetWMNormalHints(m_display, m_other, &hints);
    XSelectInput(m_display, m_other, KeyPressMask | KeyReleaseMask | FocusChangeMask);
    XMapRaised(m_display, m_other);
    XFlush(m_display);
    return m_other;
}

// May be called again, or with no window open: the id is cleared, so the destructor's call after a
// test's own does nothing.
void XSession::CloseOtherClient()
{
    if (m_display && m_other) {
        XDestroyWindow(m_display, m_other);
        XFlush(m_display);
    }
    m_other = 0;
}

QImage XSession::Screenshot() const
{
    const Window root = DefaultRootWindow(m_display);
    XWindowAttributes a{};
    XGetWindowAttributes(m_display, root, &a);
    XImage* image = XGetImage(m_display, root, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage out(a.width, a.height, QImage::Format_RGB32);
    // A pixel of the 24-bit screen leaves the top byte empty, while RGB32 expects it to be 0xff:
    // 0x336699 is stored as 0xff336699.
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            out.setPixel(x, y, uint(XGetPixel(image, x, y)) | 0xff000000u);
    XDestroyImage(image);
    return out;
}
