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
    g_ScreenMetrics[SCREEN_VIRTUAL_WIDTH] = virt.width();
    g_ScreenMetrics[SCREEN_VIRTUAL_HEIGHT] = virt.height();
    g_ScreenMetrics[SCREEN_PRIMARY_WIDTH] = primary.width();
    g_ScreenMetrics[SCREEN_PRIMARY_HEIGHT] = primary.height();
    g_ScreenMetrics[SCREEN_VIRTUAL_LEFT] = virt.left();
    g_ScreenMetrics[SCREEN_VIRTUAL_TOP] = virt.top();
}
