/*
 * Takes a one-time snapshot of the primary screen's rectangle and of the whole virtual desktop
 * into the shared metrics table, so a later screen change shows only after another call.
 */
#include "ScreenMetrics.h"

#include <QGuiApplication>
#include <QScreen>

#include "core/ParamTable.h"

void StoreScreenMetrics()
{
    const QScreen* screen = qobject_cast<QGuiApplication*>(QCoreApplication::instance())
                                ? QGuiApplication::primaryScreen()
                                : nullptr;
    if (!screen)
        return;
    const QRect virt = screen->virtualGeometry();
    const QRect primary = screen->geometry();
    TheScreenMetrics().values[SCREEN_VIRTUAL_WIDTH] = virt.width();
    TheScreenMetrics().values[SCREEN_VIRTUAL_HEIGHT] = virt.height();
    TheScreenMetrics().values[SCREEN_PRIMARY_WIDTH] = primary.width();
    TheScreenMetrics().values[SCREEN_PRIMARY_HEIGHT] = primary.height();
    // Negative when a screen lies left of or above the origin.
    TheScreenMetrics().values[SCREEN_VIRTUAL_LEFT] = virt.left();
    TheScreenMetrics().values[SCREEN_VIRTUAL_TOP] = virt.top();
}
