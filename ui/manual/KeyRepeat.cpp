#include "KeyRepeat.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#ifdef KORVANT_HAVE_XCB_XKB
#include <xcb/xcb.h>
// The C header names a field "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#endif

bool SetDetectableKeyRepeat(bool on)
{
#if defined(KORVANT_HAVE_XCB_XKB) && QT_CONFIG(xcb)
    // The flag belongs to the connection the key events come through: Qt's.
    // No waiting for the answer here: a reply read on this thread can leave
    // the events that came with it unseen until the next ones arrive (a key
    // press then acts only at its release).
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    const xcb_query_extension_reply_t* xkb = xcb_get_extension_data(connection, &xcb_xkb_id);
    if (!xkb || !xkb->present)
        return false;
    const uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    const xcb_xkb_per_client_flags_cookie_t cookie =
        xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, on ? flag : 0, 0, 0, 0);
    xcb_discard_reply(connection, cookie.sequence);
    xcb_flush(connection);
    return on;
#else
    (void)on;
    return false;
#endif
}
