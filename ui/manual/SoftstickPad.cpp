/*
 * Turns mouse drags on a pad into per-mille axis values and hands them to an owner through
 * callbacks, each tested for being set before its call. A left press in the central half starts a
 * drag, each move then stores the knob, repaints and reports the pad's axes, and the release
 * centres the knob and reports the end per axis. The drag flag ties these together: moves and
 * releases without an accepted press are ignored.
 */
#include "SoftstickPad.h"

#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

SoftstickPad::SoftstickPad(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

void SoftstickPad::SetKind(Kind kind)
{
    m_kind = kind;
    update();
}

std::vector<int> SoftstickPad::Axes() const
{
    switch (m_kind) {
    case XY: return {1, 2};
    case Z: return {3};
    default: return {4};
    }
}

std::vector<PadAxisValue> SoftstickPad::Deflection(Kind kind, QSize size, QPoint knob)
{
    // A pad less than two pixels wide or high has a half size of 0; the minimum of 1 keeps the
    // divisions below defined.
    const int hw = std::max(size.width() / 2, 1), hh = std::max(size.height() / 2, 1);
    // Multiplying before dividing keeps the fraction. With a width of 101 the half is 50, so a
    // knob at 101 gives 51 * 1000 / 50 = 1020.
    const int dx = (knob.x() - size.width() / 2) * 1000 / hw;
    const int dy = (knob.y() - size.height() / 2) * 1000 / hh;
    switch (kind) {
    case XY: return {{1, dx}, {2, -dy}};
    case Z: return {{3, dy}};
    default: return {{4, dx}};
    }
}

bool SoftstickPad::InCentralHalf(Kind kind, QSize size, QPoint at)
{
    const int w = size.width(), h = size.height();
    const bool inX = w / 4 <= at.x() && at.x() <= 3 * w / 4;
    const bool inY = h / 4 <= at.y() && at.y() <= 3 * h / 4;
    switch (kind) {
    case XY: return inX && inY;
    case Z: return inY;
    default: return inX;
    }
}

void SoftstickPad::ResetKnob()
{
    m_knob = Centre();
    m_dragged = false;
    update();
}

int SoftstickPad::Radius() const { return centreRadius ? centreRadius() : 5; }

void SoftstickPad::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, false);
    const int w = width(), h = height();
    const QPoint c = Centre();
    // An unset callback counts as active. While painting, the state matters to the fourth-axis
    // slider alone, which loses its grey bar when inactive.
    const bool on = !active || active();

    // The ground: a disc for X/Y, the middle half of a slider.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(192, 192, 192));
    if (m_kind == XY)
        p.drawEllipse(0, 0, w, h);
    else if (m_kind == Z)
        p.drawRect(w / 4, 0, w / 2, h);
    else if (on)
        p.drawRect(0, h / 4, w, h / 2);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(64, 64, 64), 2));
    p.drawLine(w / 2, 0, w / 2, h);
    p.drawLine(0, h / 2, w, h / 2);

    const int r = Radius();
    p.setPen(QPen(Qt::black, 1));
    p.drawEllipse(c, r, r);

    // The stick from the centre to the knob, then the knob over it.
    if (m_knob != c) {
        p.setPen(QPen(Qt::black, 8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(c, m_knob);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(m_knob, r, r);
    }
}

void SoftstickPad::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || (active && !active()))
        return;
    if (!InCentralHalf(m_kind, size(), event->position().toPoint()))
        return;
    m_dragged = true;
    // The drag starts from rest, so the pointer is warped to the knob. Without a warp the knob
    // jumps to the pointer on the first move.
    m_knob = Centre();
    if (warpPointer)
        warpPointer(mapToGlobal(Centre()));
}

void SoftstickPad::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragged)
        return;
    QPoint at = event->position().toPoint();
    switch (m_kind) {
    case XY:
        // A lock holds the knob's last coordinate, not the centre, so a locked axis keeps
        // reporting the deflection it had.
        if (lockX && lockX())
            at.setX(m_knob.x());
        if (lockY && lockY())
            at.setY(m_knob.y());
        break;
    case Z: at.setX(width() / 2); break;
    case Fourth: at.setY(height() / 2); break;
    }
    // Qt keeps sending moves to the pressed widget when the pointer leaves it, hence the clamp.
    at.setX(std::clamp(at.x(), 0, width()));
    at.setY(std::clamp(at.y(), 0, height()));
    m_knob = at;
    update();
    if (deflect)
        for (const PadAxisValue& v : Deflection(m_kind, size(), at))
            deflect(v.axis, v.permille);
}

void SoftstickPad::mouseReleaseEvent(QMouseEvent*)
{
    if (!m_dragged)
        return;
    // The state is reset before the callbacks run, so an owner asking for the knob inside released
    // already sees a pad at rest.
    m_dragged = false;
    m_knob = Centre();
    update();
    if (released)
        for (int axis : Axes())
            released(axis);
}

void SoftstickPad::resizeEvent(QResizeEvent*)
{
    // A pad at rest keeps its knob in the middle of its new size.
    if (!m_dragged)
        m_knob = Centre();
}

void WarpPointer(QPoint global)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        QCursor::setPos(global);
}
