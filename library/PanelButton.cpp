/*
 * Draws a tool button and lays a coloured triangle with three edge lines over its top-right
 * corner. The setters bring the flag's size in step with the mode, then go through Paint, which
 * counts the request and repaints at once. paintEvent lets the base class draw first and picks the
 * raised or the sunken flag from the button's state.
 */
#include "PanelButton.h"

#include <QPainter>
#include <QPolygon>

TPanelButton::TPanelButton(QWidget* parent) : QToolButton(parent)
{
    FPanelColor = Qt::red;
    FPanelMode = pmAutoSize;
    FPanelHeight = FPanelWidth = height() / 2;
}

void TPanelButton::Paint()
{
    ++m_redraws;
    repaint();
}

void TPanelButton::SetPanelMode(PANELMODE mode)
{
    FPanelMode = mode;
    // Manual mode keeps the size that the previous mode left.
    if (mode == pmAutoSize)
        FPanelHeight = FPanelWidth = height() / 2;
    else if (mode == pmAutoWidth)
        FPanelWidth = FPanelHeight;
    Paint();
}

void TPanelButton::SetPanelHeight(int value)
{
    if (FPanelMode == pmAutoWidth)
        FPanelHeight = FPanelWidth = value;
    else if (FPanelMode == pmManual)
        FPanelHeight = value;
    Paint();
}

void TPanelButton::SetPanelWidth(int value)
{
    // Outside manual mode the value is ignored, yet the redraw still happens and is counted.
    if (FPanelMode == pmManual)
        FPanelWidth = value;
    Paint();
}

void TPanelButton::SetHeight(int value)
{
    if (FPanelMode == pmAutoSize)
        FPanelHeight = FPanelWidth = value / 2;
    resize(width(), value);
    Paint();
}

int TPanelButton::GetHeight() const { return height(); }

void TPanelButton::SetPanelColor(const QColor& colour)
{
    // An unchanged colour asks for no redraw, so RedrawCount stays as it was.
    if (colour == FPanelColor)
        return;
    FPanelColor = colour;
    Paint();
}

void TPanelButton::paintEvent(QPaintEvent* event)
{
    QToolButton::paintEvent(event);
    if (autoRaise())
        return;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    if (isDown() || isChecked())
        PaintDown(p);
    else
        PaintUp(p);
}

namespace {

void Flag(QPainter& p, const QColor& colour, const QPolygon& corners)
{
    p.setPen(QPen(colour, 1));
    p.setBrush(colour);
    p.drawPolygon(corners);
}

void Edge(QPainter& p, const QColor& colour, int width, QPoint from, QPoint to)
{
    p.setPen(QPen(colour, width));
    p.drawLine(from, to);
}

} // namespace

void TPanelButton::PaintUp(QPainter& p)
{
    const int W = width(), PW = FPanelWidth, PH = FPanelHeight;
    // With W = 40 and PW = PH = 20 the corners are (24,2), (36,2) and (36,14).
    Flag(p, FPanelColor, QPolygon({QPoint(W - PW + 4, 2), QPoint(W - 4, 2), QPoint(W - 4, PH - 6)}));
    Edge(p, QColor(0x80, 0x80, 0x80), 2, {W - PW + 1, 1}, {W - 1, PH - 1});
    Edge(p, Qt::black, 1, {W - PW, 0}, {W, PH});
    Edge(p, Qt::white, 1, {W - PW + 3, 1}, {W - 2, PH - 4});
}

void TPanelButton::PaintDown(QPainter& p)
{
    const int W = width(), PW = FPanelWidth, PH = FPanelHeight;
    // One pixel right and down from the raised flag: (25,3), (37,3) and (37,15) for the same
    // sizes.
    Flag(p, FPanelColor, QPolygon({QPoint(W - PW + 5, 3), QPoint(W - 3, 3), QPoint(W - 3, PH - 5)}));
    Edge(p, Qt::white, 1, {W - PW + 2, 2}, {W - 1, PH - 1});
    Edge(p, QColor(0x80, 0x80, 0x80), 1, {W - PW + 3, 1}, {W - 2, PH - 4});
    Edge(p, Qt::black, 1, {W - PW + 4, 2}, {W - 1, PH - 3});
}
