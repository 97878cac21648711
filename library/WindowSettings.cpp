/*
 * Maps the two window setting codes to panel edges and passes reads and writes on to the edge
 * store, with an upper limit for reads taken from the primary screen.
 */
#include "WindowSettings.h"

#include <QGuiApplication>
#include <QScreen>

#include "PanelPosition.h"

namespace dralbex {

namespace {

bool EdgeOf(int code, PanelEdge* edge)
{
    if (code == WS_LEFT)
        *edge = PanelEdge::Left;
    else if (code == WS_TOP)
        *edge = PanelEdge::Top;
    else
        return false;
    return true;
}

} // namespace

bool WriteWindowSetting(int code, int value)
{
    PanelEdge edge;
    // An unknown code stops here, before the unset edge is used.
    return EdgeOf(code, &edge) && WritePanelEdge(edge, value);
}

bool ReadWindowSetting(int code, int& value)
{
    PanelEdge edge;
    if (!EdgeOf(code, &edge))
        return false;
    // The whole desktop's resolution; without a screen only 0 fits.
    QSize screen;
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        if (QScreen* primary = gui->primaryScreen())
            screen = primary->geometry().size();
    // A screen 1920 pixels wide gives 1870 as the largest left edge.
    const int extent = edge == PanelEdge::Left ? screen.width() : screen.height();
    return ReadPanelEdge(edge, extent - WS_SCREEN_MARGIN, &value);
}

} // namespace dralbex
