#include "NumLockKeyboard.h"

#include <QGuiApplication>

#include <memory>

#ifdef KORVANT_HAVE_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#endif

#ifdef KORVANT_HAVE_X11
namespace {

// A connection of its own, so that nothing depends on how Qt talks to the
// server; closed with the last access that uses it.
struct XkbNumLock {
    Display* display = nullptr;
    unsigned mask = 0;  // the modifier NumLock locks

    ~XkbNumLock()
    {
        if (display)
            XCloseDisplay(display);
    }

    bool Open()
    {
        int major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
        display = XkbOpenDisplay(nullptr, nullptr, nullptr, &major, &minor, &reason);
        if (!display)
            return false;
        mask = XkbKeysymToModifiers(display, XK_Num_Lock);
        return mask != 0;
    }

    bool Get() const
    {
        XkbStateRec state{};
        if (XkbGetState(display, XkbUseCoreKbd, &state) != Success)
            return false;
        return (state.locked_mods & mask) != 0;
    }

    void Set(bool on) const
    {
        // Manual mode forces it on every tick: no round trip to the server.
        XkbLockModifiers(display, XkbUseCoreKbd, mask, on ? mask : 0);
        XFlush(display);
    }
};

} // namespace
#endif

NumLockAccess MakeNumLockAccess(const QString& platformName)
{
#ifdef KORVANT_HAVE_X11
    if (platformName != QLatin1String("xcb"))
        return {};
    auto keyboard = std::make_shared<XkbNumLock>();
    if (!keyboard->Open())
        return {};
    return {[keyboard] { return keyboard->Get(); }, [keyboard](bool on) { keyboard->Set(on); }};
#else
    (void)platformName;
    return {};
#endif
}

void InstallNumLockAccess() { SetNumLockAccess(MakeNumLockAccess(QGuiApplication::platformName())); }

void RemoveNumLockAccess() { SetNumLockAccess({}); }
